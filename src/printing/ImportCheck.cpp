#include "printing/ImportCheck.h"

#include "customers/OrderColumns.h"

#include <QHash>
#include <QStringList>

namespace ImportCheck {

namespace {
// Rows known by all their fields that agree on every field two of them fill.
bool isLineItemOrder(const QList<TRow> &rows, const QList<int> &indexes)
{
    QList<QStringList> group;
    for (int i : indexes) {
        if (rows.at(i).fields.isEmpty())
            return false;
        group << rows.at(i).fields;
    }
    return OrderRows::oneOrder(group);
}
} // namespace

QString TResult::Summary() const
{
    QStringList parts{QStringLiteral("共 %1 行").arg(total)};
    if (emptyRows > 0)
        parts << QStringLiteral("跳过 %1 个空行").arg(emptyRows);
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
    if (Problems() == 0)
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

TResult Check(const QList<TRow> &rows)
{
    TResult result;
    result.total = int(rows.size());
    QHash<QString, QList<int>> byCode;
    for (int i = 0; i < result.total; ++i) {
        const TRow &row = rows.at(i);
        if (row.receiverName.trimmed().isEmpty()) {
            ++result.emptyNames;
            result.problemRows.insert(i);
        }
        const QString code = row.dealCode.trimmed();
        if (code.isEmpty()) {
            ++result.emptyCodes;
            result.problemRows.insert(i);
        } else {
            byCode[code].append(i);
        }
    }
    for (auto it = byCode.cbegin(); it != byCode.cend(); ++it) {
        if (it.value().size() < 2)
            continue;
        if (isLineItemOrder(rows, it.value()))
            ++result.lineItemOrders;
        else
            ++result.repeatedCodes;
        for (int i : it.value())
            result.problemRows.insert(i);
    }
    return result;
}

} // namespace ImportCheck
