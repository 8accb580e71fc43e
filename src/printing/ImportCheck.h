#pragma once

#include <QList>
#include <QSet>
#include <QString>

// Checks the recipients read from an order sheet before a task is made of them: a letter without
// a name cannot be addressed, and the order code is what marks a letter printed, so an empty or
// repeated code makes letters go missing or twice.
namespace ImportCheck {

struct TRow
{
    QString dealCode;
    QString receiverName;
};

struct TResult
{
    int total = 0;
    int emptyNames = 0;   // rows without a receiver name
    int emptyCodes = 0;   // rows without an order code
    int repeatedCodes = 0; // order codes that occur on more than one row
    QSet<int> problemRows; // indexes of every row with a problem (all rows of a repeated code)

    // One count per row without a name or code and one per repeated code.
    int Problems() const { return emptyNames + emptyCodes + repeatedCodes; }
    // "共 120 行，2 行收货人姓名为空，1 个订单编码重复"; "共 N 行，未发现问题" when clean.
    QString Summary() const;
    // "存在 3 个问题，是否继续？"
    QString Question() const;
};

// A name or code of blanks is empty. Codes repeat only when equal as stored: " A1" and "A1" are
// two orders to the printed marks, so they are two here too.
TResult Check(const QList<TRow> &rows);

} // namespace ImportCheck
