/*
 * Reads and writes customer groups in Tab_Dir through the shared connection. Every failing path
 * goes through fail, which logs the reason under lcData and copies it into the optional error
 * string. Insert leaves the choice of the next free number to InsertNumbered, starting at 0.
 * Update is an insert-or-update on ID, so it rewrites a group deleted in the meantime. Delete
 * removes the row and then the group's remembered columns.
 */
#include "customers/GroupStore.h"

#include "customers/ColumnMemory.h"
#include "data/DataLog.h"
#include "data/NumberedInsert.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"

#include <QSqlError>
#include <QSqlQuery>

namespace GroupStore {

namespace {
// Always returns false, so a caller can write "return fail(...)".
bool fail(QString *error, const QString &reason)
{
    qCWarning(lcData) << "customer groups:" << reason;
    if (error)
        *error = reason;
    return false;
}

// Trimmed, and never NULL: a group without a remark has an empty one.
QString stored(const QString &text)
{
    const QString trimmed = text.trimmed();
    // A null QString binds as SQL NULL. Swapping in a non-null empty string stores '' instead.
    return trimmed.isNull() ? QString(QLatin1String("")) : trimmed;
}

QString emptyNameText()
{
    return QStringLiteral("分组名称不能为空");
}

// Runs a statement with bound values; false with the driver's reason.
bool exec(TADOConnection &con, const QString &sql, const QVariantList &values, QString *error)
{
    QString openError;
    if (!con.ensureOpen(&openError))
        return fail(error, openError);
    QSqlQuery query(con.database());
    if (!query.prepare(sql))
        return fail(error, con.errorText(query.lastError()));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return fail(error, con.errorText(query.lastError()));
    return true;
}
} // namespace

bool List(TADOConnection &con, QList<TGroup> *groups, QString *error)
{
    // The list is cleared first, so on any failure the caller is left with an empty list rather
    // than stale groups.
    groups->clear();
    QString openError;
    if (!con.ensureOpen(&openError))
        return fail(error, openError);
    QSqlQuery query(con.database());
    // Forward-only is enough because rows are read once, in ID order.
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("select ID, DirName, Remark from Tab_Dir order by ID")))
        return fail(error, con.errorText(query.lastError()));
    while (query.next())
        groups->append({query.value(0).toInt(), query.value(1).toString(), query.value(2).toString()});
    // next() also returns false when reading stops on an error. That case is caught here, and the
    // partial list is discarded.
    if (query.lastError().isValid()) {
        groups->clear();
        return fail(error, con.errorText(query.lastError()));
    }
    return true;
}

int Insert(TADOConnection &con, const QString &name, const QString &remark, QString *error)
{
    // Only an empty or all-blank name is refused. Duplicate names are not checked.
    if (name.trimmed().isEmpty()) {
        fail(error, emptyNameText());
        return -1;
    }
    // The first group of an empty table gets 0.
    return InsertNumbered(
        con,
        {QStringLiteral("Tab_Dir"),
         QStringLiteral("ID"),
         0,
         {{QStringLiteral("DirName"), name.trimmed()}, {QStringLiteral("Remark"), remark.trimmed()}}},
        error);
}

bool Update(TADOConnection &con, const TGroup &group, QString *error)
{
    if (group.name.trimmed().isEmpty())
        return fail(error, emptyNameText());
    // On an existing ID only DirName and Remark change. A missing ID inserts a new row with that
    // number.
    return exec(con,
                QStringLiteral("INSERT INTO Tab_Dir (ID, DirName, Remark) VALUES (?, ?, ?) ON CONFLICT (ID) "
                               "DO UPDATE SET DirName = excluded.DirName, Remark = excluded.Remark"),
                {group.id, stored(group.name), stored(group.remark)}, error);
}

bool Delete(TADOConnection &con, int id, QString *error)
{
    // When the group cannot be deleted, its column memory is left as it is.
    if (!exec(con, QStringLiteral("DELETE from tab_Dir WHERE ID = ?"), {id}, error))
        return false;
    // forget ignores its own failures, so Delete reports success once the group row is gone.
    ColumnMemory::forget(con, id);
    return true;
}

} // namespace GroupStore
