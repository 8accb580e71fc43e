#include "data/NumberedInsert.h"

#include "data/DbTransaction.h"
#include "data/UntDbConnect.h"

#include <QSqlError>
#include <QSqlQuery>
#include <limits>

namespace {
bool numberTaken(TADOConnection &con, const TNumberedRow &row, qint64 number)
{
    QSqlQuery query(con.database());
    query.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(row.table, row.key));
    query.addBindValue(number);
    return query.exec() && query.next();
}
} // namespace

int InsertNumbered(TADOConnection &con, const TNumberedRow &row, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return -1;
    };
    TDbTransaction transaction(con);
    if (!transaction.begin())
        return fail(transaction.error());

    QSqlQuery query(con.database());
    if (!query.exec(QStringLiteral("SELECT MAX(%1) FROM %2").arg(row.key, row.table)))
        return fail(DriverMessage(query.lastError()));
    qint64 number = row.firstNumber;
    if (query.next() && !query.isNull(0))
        number = query.value(0).toLongLong() + 1;
    query.finish();

    QStringList columns{row.key};
    for (const auto &[column, value] : row.values)
        columns << column;
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(row.table, columns.join(QLatin1Char(',')),
                                    QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    // Under the write lock the number is free; only a writer that numbers outside such a
    // transaction could have taken it.
    constexpr int MaxAttempts = 100;
    for (int attempt = 1;; ++attempt) {
        if (number > std::numeric_limits<int>::max())
            return fail(QStringLiteral("编号已用完，无法再新增"));
        if (!query.prepare(insert))
            return fail(DriverMessage(query.lastError()));
        query.addBindValue(number);
        for (const auto &[column, value] : row.values)
            query.addBindValue(value);
        if (query.exec())
            break;
        const QString reason = DriverMessage(query.lastError());
        if (attempt == MaxAttempts || !numberTaken(con, row, number))
            return fail(reason);
        ++number;
    }
    if (!transaction.commit())
        return fail(transaction.error());
    return int(number);
}
