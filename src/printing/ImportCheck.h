#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

class TColumnTable;

// Checks the recipients read from an order sheet before a task is made of them: a letter without
// a name cannot be addressed, and the order code is what marks a letter printed, so an empty or
// repeated code makes letters go missing or twice.
namespace ImportCheck {

struct TRow
{
    QString dealCode;
    QString receiverName;
    // All eight order fields, when known: rows of one code that agree on them are one order's
    // product lines rather than a repeated code.
    QStringList fields{};
};

struct TResult
{
    int total = 0;
    int emptyNames = 0;     // rows without a receiver name
    int emptyCodes = 0;     // rows without an order code
    int repeatedCodes = 0;  // order codes that occur on more than one row
    int lineItemOrders = 0; // orders on several rows that agree: one order's products
    QSet<int> problemRows;  // indexes of every row with a problem (all rows of a repeated code)
    // Told by the reader: rows left out for holding no field, orders merged from product rows.
    int emptyRows = 0;
    int summaryRows = 0;
    int mergedOrders = 0;
    // Told by the reader too: "3 行的下单时间无法识别，已留空" for the times stored empty.
    QStringList timeNotes;

    // One count per row without a name or code, one per repeated code and one per order that
    // would get a letter for each of its products.
    int Problems() const { return emptyNames + emptyCodes + repeatedCodes + lineItemOrders; }
    // "共 120 行，跳过 2 个空行，2 行收货人姓名为空，1 个订单编码重复"; "共 N 行，未发现问题" when clean.
    // Times stored empty are told but ask nothing: no letter prints them.
    QString Summary() const;
    // "3 个订单有多行商品，是否把每个订单合并为一位收信人？"
    QString MergeQuestion() const;
    // "存在 3 个问题，是否继续？"
    QString Question() const;
};

// The rows to check, read where they are kept: code and name of every row; all eight fields only
// of the rows that share a code (an unset or empty answer: not known).
struct TRowSource
{
    int count = 0;
    std::function<QStringView(int row)> dealCode;
    std::function<QStringView(int row)> receiverName;
    std::function<QStringList(int row)> fields;
};

// A name or code of blanks is empty. Codes repeat only when equal as stored: " A1" and "A1" are
// two orders to the printed marks, so they are two here too.
TResult Check(const TRowSource &rows);
TResult Check(const QList<TRow> &rows);
// The rows of a table of the recipient columns, read where they are.
TResult Check(const TColumnTable &rows);

} // namespace ImportCheck
