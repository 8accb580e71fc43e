#include "printing/ImportCheck.h"

#include <QHash>
#include <QStringList>

namespace ImportCheck {

QString TResult::Summary() const
{
    QStringList parts{QStringLiteral("共 %1 行").arg(total)};
    if (emptyNames > 0)
        parts << QStringLiteral("%1 行收货人姓名为空").arg(emptyNames);
    if (emptyCodes > 0)
        parts << QStringLiteral("%1 行订单编码为空").arg(emptyCodes);
    if (repeatedCodes > 0)
        parts << QStringLiteral("%1 个订单编码重复").arg(repeatedCodes);
    if (parts.size() == 1)
        parts << QStringLiteral("未发现问题");
    return parts.join(QStringLiteral("，"));
}

QString TResult::Question() const
{
    return QStringLiteral("存在 %1 个问题，是否继续？").arg(Problems());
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
        // Printing marks letters by the code exactly as stored, blanks included: only codes
        // equal to the letter are one order.
        if (row.dealCode.trimmed().isEmpty()) {
            ++result.emptyCodes;
            result.problemRows.insert(i);
        } else {
            byCode[row.dealCode].append(i);
        }
    }
    for (auto it = byCode.cbegin(); it != byCode.cend(); ++it) {
        if (it.value().size() < 2)
            continue;
        ++result.repeatedCodes;
        for (int i : it.value())
            result.problemRows.insert(i);
    }
    return result;
}

} // namespace ImportCheck
