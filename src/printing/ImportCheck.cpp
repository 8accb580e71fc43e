/*
 * Counts the problems of imported recipient rows from three row accessors. Any row storage can be
 * adapted into a TRowSource. Names and codes are read for every row, while the eight order fields
 * are read only for the rows that share a code, to tell one order's product lines from a code that
 * is truly repeated.
 */
#include "printing/ImportCheck.h"

#include "customers/OrderColumns.h"
#include "customers/RecipientTable.h"
#include "platform/grid/TColumnTable.h"

#include <QHash>
#include <QStringList>
#include <array>

namespace ImportCheck {

namespace {
// Rows known by all their fields that agree on every field two of them fill.
bool isLineItemOrder(const TRowSource &rows, const QList<int> &indexes)
{
    // Without a fields reader, or when any row of the group returns no fields, the group cannot be
    // shown to be one order and counts as a repeated code.
    if (!rows.fields)
        return false;
    QList<QStringList> group;
    group.reserve(indexes.size());
    for (int i : indexes) {
        QStringList fields = rows.fields(i);
        if (fields.isEmpty())
            return false;
        group << std::move(fields);
    }
    return OrderRows::oneOrder(group);
}
} // namespace

QString TResult::Summary() const
{
    QStringList parts{QStringLiteral("共 %1 行").arg(total)};
    if (emptyRows > 0)
        parts << QStringLiteral("跳过 %1 个空行").arg(emptyRows);
    if (summaryRows > 0)
        parts << QStringLiteral("跳过 %1 个合计行").arg(summaryRows);
    if (mergedOrders > 0)
        parts << QStringLiteral("已合并 %1 个订单的多行商品").arg(mergedOrders);
    if (emptyNames > 0)
        parts << QStringLiteral("%1 行收货人姓名为空").arg(emptyNames);
    if (emptyCodes > 0)
        parts << QStringLiteral("%1 行订单编码为空").arg(emptyCodes);
    if (repeatedCodes > 0)
        parts << QStringLiteral("%1 个订单编码重复").arg(repeatedCodes);
    if (lineItemOrders > 0)
        parts << QStringLiteral("%1 个订单有多行商品").arg(lineItemOrders);
    parts << timeNotes;
    // The "no problems" note is added only when nothing was counted and the reader reported no
    // times, so a sheet with only time notes shows just those.
    if (Problems() == 0 && timeNotes.isEmpty())
        parts << QStringLiteral("未发现问题");
    return parts.join(QStringLiteral("，"));
}

QString TResult::Question() const
{
    return QStringLiteral("存在 %1 个问题，是否继续？").arg(Problems());
}

QString TResult::MergeQuestion() const
{
    return QStringLiteral("%1 个订单有多行商品，是否把每个订单合并为一位收信人？").arg(lineItemOrders);
}

TResult Check(const TRowSource &rows)
{
    TResult result;
    result.total = rows.count;
    // First row of each code; the rows of codes met again. Views into the rows: no copies.
    QHash<QStringView, int> firstRow;
    firstRow.reserve(rows.count);
    QHash<QStringView, QList<int>> repeated;
    for (int i = 0; i < result.total; ++i) {
        if (rows.receiverName(i).trimmed().isEmpty()) {
            ++result.emptyNames;
            result.problemRows.insert(i);
        }
        // Printing marks letters by the code exactly as stored, blanks included: only codes
        // equal to the letter are one order.
        const QStringView code = rows.dealCode(i);
        if (code.trimmed().isEmpty()) {
            ++result.emptyCodes;
            result.problemRows.insert(i);
            // A row with an empty code is left out of the duplicate search: ten coded rows that
            // are all empty count as ten empty codes, not as one repeated code.
            continue;
        }
        const auto first = firstRow.constFind(code);
        if (first == firstRow.constEnd()) {
            firstRow.insert(code, i);
            continue;
        }
        // For codes A, B, A, A: firstRow holds A at 0 and B at 1. Row 2 opens A's group as [0, 2]
        // and row 3 makes it [0, 2, 3], which is one repeated code covering three problem rows.
        QList<int> &group = repeated[code];
        if (group.isEmpty())
            group << first.value();
        group << i;
    }
    // Every row of a group is marked as a problem, whether the group turns out to be one order's
    // products or a repeated code.
    for (auto it = repeated.cbegin(); it != repeated.cend(); ++it) {
        if (isLineItemOrder(rows, it.value()))
            ++result.lineItemOrders;
        else
            ++result.repeatedCodes;
        for (int i : it.value())
            result.problemRows.insert(i);
    }
    return result;
}

TResult Check(const QList<TRow> &rows)
{
    // The lambdas capture `rows` by reference. Check runs them before it returns and the result
    // keeps none of them, so the references never outlive the list.
    return Check(TRowSource{int(rows.size()), [&rows](int i) { return QStringView(rows.at(i).dealCode); },
                            [&rows](int i) { return QStringView(rows.at(i).receiverName); },
                            [&rows](int i) { return rows.at(i).fields; }});
}

TResult Check(const TColumnTable &rows)
{
    const int code = RecipientTable::indexIn(rows, RecipientTable::DealCode);
    const int name = RecipientTable::indexIn(rows, RecipientTable::ReceiverName);
    std::array<int, OrderFields::Count> fieldColumns{};
    for (int f = 0; f < OrderFields::Count; ++f)
        fieldColumns[size_t(f)] = RecipientTable::indexIn(rows, RecipientTable::ofField(f));
    // The field columns are looked up once, outside the lambdas. Because fields are read only for
    // rows whose code repeats, the eight-column copy is made just for those rows.
    return Check(TRowSource{rows.rowCount(), [&rows, code](int row) { return rows.view(row, code); },
                            [&rows, name](int row) { return rows.view(row, name); },
                            [&rows, &fieldColumns](int row) {
                                QStringList fields;
                                fields.reserve(OrderFields::Count);
                                for (const int column : fieldColumns)
                                    fields << rows.text(row, column);
                                return fields;
                            }});
}

} // namespace ImportCheck
