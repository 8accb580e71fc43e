#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The eight order fields of a recipient and where a sheet keeps them. Shops export their own
// columns in their own order; the header row tells which column holds which field.
namespace OrderFields {

constexpr int Count = 8;
enum Field { DealCode, ReceiverName, ReceiverAddress, Postcode, Mobile, BuyerUin, CreateTime, PayTime };

// "订单编码", "收货人姓名" ...: how the seller sees a field.
QString caption(int field);
// The header texts that name a field, the preferred one first.
const QStringList &names(int field);
// A header as compared with the names: blanks gone, a trailing colon gone, Latin letters lowered.
QString normalized(const QString &header);
// Spreadsheet column letters: 1 is "A", 27 "AA"; empty for 0.
QString columnLetters(int column);

} // namespace OrderFields

// Which sheet column (1-based, 0 for none) feeds each order field.
class TOrderColumns
{
public:
    enum class Source { Positional, Header, Remembered, Chosen };

    // Columns A to H in field order, as the layout of the order sheet has them.
    static TOrderColumns positional();
    // From the texts of sheet row 1 (index 0 is column A). Without a receiver's name and one other
    // field among the headers this is the positional layout.
    static TOrderColumns recognise(const QStringList &header);
    // A remembered choice (see toText) laid on this sheet; none when a remembered header is missing.
    static std::optional<TOrderColumns> restore(const QString &text, const QStringList &header);

    int column(int field) const { return m_columns.at(size_t(field)); }
    void setColumn(int field, int column);
    Source source() const { return m_source; }
    bool isPositional() const;
    bool operator==(const TOrderColumns &other) const { return m_columns == other.m_columns; }

    // "收货人姓名 ← F「收件人」" for one field; "收货人姓名 ← （未选择）" when it has no column.
    QString describe(int field, const QStringList &header) const;
    // A drop-down entry for a column: "F「收件人」", or "F" when its header is empty.
    static QString columnLabel(int column, const QStringList &header);
    // The choice as stored for a customer group: each field by its column's header, so the shop's
    // next export with its columns moved still maps the same way.
    QString toText(const QStringList &header) const;

private:
    std::array<int, OrderFields::Count> m_columns{};
    Source m_source = Source::Positional;
};

// Orders of a sheet in field order, after the mapping.
namespace OrderRows {

// A field of spaces only counts as empty.
bool isBlank(QStringView text);
// A row whose eight fields are all blank: no recipient.
bool isEmpty(const QStringList &fields);
// Rows that share a code belong to one order when every field filled on two of them holds the
// same text: the product lines of one order. Differing values mean different recipients.
bool agree(const QStringList &merged, const QStringList &next);
// Whether rows of one code agree with each other, each with the blanks of the earlier ones filled.
bool oneOrder(const QList<QStringList> &rows);
// The codes of `rows` that stand for one order on several rows (code empty after trimming never does).
// Each entry lists the row indexes of one such order, in sheet order.
QList<QList<int>> lineItemOrders(const QList<QStringList> &rows);
// Puts each such order into its first row: blanks filled from later rows, the later rows dropped.
// Returns the number of orders merged.
int mergeLineItems(QList<QStringList> &rows);

} // namespace OrderRows
