#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The header names of the shop platforms' order exports: which order field (or part of one) a
// column holds, told by its header text alone. The names themselves are one table of data in
// OrderHeaders.cpp.
namespace OrderHeaders {

// What a column holds. The first eight are the order fields (OrderFields::Field); the parts are
// joined into a field when the export splits it; Other is a column of an export that no letter
// uses (a product, a price), which still tells that the row is an export's header.
enum class Role {
    DealCode,
    ReceiverName,
    ReceiverAddress,
    Postcode,
    Mobile,
    BuyerUin,
    CreateTime,
    PayTime,
    // 省 / 市 / 区(县) / 街道(乡镇) / 详细地址
    Province,
    City,
    District,
    Street,
    AddressDetail,
    // Address1 / Address2 / City / State / Zip / Country
    Address1,
    Address2,
    Address3,
    TownOrCity,
    State,
    Zip,
    Country,
    // First + Last, 姓 + 名
    FirstName,
    LastName,
    Surname,
    GivenName,
    Other,
    Count
};

struct TMatch
{
    Role role;
    int rank; // place among the role's names: 0 is the preferred name
};

// A header as compared with the names: full-width forms as ASCII, Latin letters lowered, blanks,
// "-", "_", "(", ")", "*" and a trailing colon gone.
QString normalized(const QString &header);
// The roles a header names. A header "A/B" names what A or B names.
QList<TMatch> match(const QString &header);
// How many cells of a row name a known column: the header row scores highest.
int score(const QStringList &row);
// The header texts of a role, the preferred first, as the table writes them.
QStringList names(Role role);

} // namespace OrderHeaders
