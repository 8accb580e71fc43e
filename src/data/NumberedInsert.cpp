/*
 * Stores a new row under the key MAX(key)+1. Inside one transaction it reads the largest key,
 * checks that the next number fits an int, builds an INSERT naming the key and every listed
 * column, binds the values, and commits. Any failure is logged and returns -1 with the reason.
 */
#include "data/NumberedInsert.h"

#include "data/DataLog.h"
#include "data/DbTransaction.h"
#include "data/UntDbConnect.h"

#include <QSqlError>
#include <QSqlQuery>
#include <limits>

int InsertNumbered(TADOConnection &con, const TNumberedRow &row, QString *error)
{
    const auto fail = [error, &row](const QString &reason) {
        qCWarning(lcData) << "new row of" << row.table << "not stored:" << reason;
        if (error)
            *error = reason;
        return -1;
    };
    TDbTransaction transaction(con);
    if (!transaction.begin())
        return fail(transaction.error());

    // Under the write lock nobody else can take the number between the read and the insert.
    QSqlQuery query(con.database());
    // The table and key names are pasted into the statement, not bound.
    if (!query.exec(QStringLiteral("SELECT MAX(%1) FROM %2").arg(row.key, row.table)))
        return fail(con.errorText(query.lastError()));
    qint64 number = row.firstNumber;
    // An empty table gives one row holding NULL, so the first number is used.
    if (query.next() && !query.isNull(0))
        number = query.value(0).toLongLong() + 1;
    // The read's result is released before the same query object prepares the insert.
    query.finish();
    // The number is returned as an int, so a key past its range is refused.
    if (number > std::numeric_limits<int>::max())
        return fail(QStringLiteral("编号已用完，无法再新增"));

    QStringList columns{row.key};
    for (const auto &[column, value] : row.values)
        columns << column;
    // With key XH and columns name and comment this builds "INSERT INTO t (XH,name,comment) VALUES
    // (?,?,?)".
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(row.table, columns.join(QLatin1Char(',')),
                                    QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    if (!query.prepare(insert))
        return fail(con.errorText(query.lastError()));
    query.addBindValue(number);
    // A null QString is bound as an empty string, so text columns get '' and not NULL.
    for (const auto &[column, value] : row.values)
        query.addBindValue(value.typeId() == QMetaType::QString && value.toString().isNull()
                               ? QVariant(QString(QLatin1String("")))
                               : value);
    if (!query.exec())
        return fail(con.errorText(query.lastError()));
    query.finish();
    if (!transaction.commit())
        return fail(transaction.error());
    return int(number);
}
