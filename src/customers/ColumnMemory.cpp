/*
 * Reads, writes and deletes a customer group's remembered order-sheet column choice in
 * Tab_DirColumns, keyed by DirID. load and forget treat every failure, including an absent table,
 * as "nothing stored" and stay silent. save creates the table on demand and reports why it failed.
 * columnsFor does its one database read when called and captures the text by value, so the
 * function it returns uses only TOrderColumns and never the connection.
 */
#include "customers/ColumnMemory.h"

#include "data/Schema.h"
#include "data/UntDbConnect.h"

#include <QSqlError>
#include <QSqlQuery>

namespace ColumnMemory {

QString load(TADOConnection &con, int dirID)
{
    // A connection that cannot open reads as an empty choice, the same as a group with none
    // stored.
    if (!con.ensureOpen())
        return {};
    QSqlQuery q(con.database());
    // An older database has no table: the query fails and there is no choice to offer.
    if (!q.prepare(QStringLiteral("SELECT ColumnMap FROM Tab_DirColumns WHERE DirID = ?")))
        return {};
    q.addBindValue(dirID);
    // No row for the group also gives an empty string, which restore then rejects in favour of
    // recognition.
    if (!q.exec() || !q.next())
        return {};
    return q.value(0).toString();
}

bool save(TADOConnection &con, int dirID, const QString &text, QString *error)
{
    QString openError;
    if (!con.ensureOpen(&openError)) {
        if (error)
            *error = openError;
        return false;
    }
    QSqlQuery q(con.database());
    QString create = Schema::dirColumnsStatement();
    // Turning the schema's statement into CREATE TABLE IF NOT EXISTS lets the first save add the
    // table to an older database and leaves an existing one untouched. The replace only takes
    // effect if the statement contains "CREATE TABLE " with exactly that spacing.
    create.replace(QStringLiteral("CREATE TABLE "), QStringLiteral("CREATE TABLE IF NOT EXISTS "));
    // INSERT OR REPLACE overwrites an existing row when DirID is the table's key, so each save
    // supersedes the last.
    if (!q.exec(create) || !q.prepare(QStringLiteral(
                               "INSERT OR REPLACE INTO Tab_DirColumns (DirID, ColumnMap) VALUES (?, ?)"))) {
        if (error)
            *error = con.errorText(q.lastError());
        return false;
    }
    q.addBindValue(dirID);
    q.addBindValue(text);
    if (!q.exec()) {
        if (error)
            *error = con.errorText(q.lastError());
        return false;
    }
    return true;
}

std::function<TOrderColumns(const QStringList &header)> columnsFor(TADOConnection &con, int dirID)
{
    const QString memory = load(con, dirID);
    // An empty or unfitting memory makes restore return nothing, and the header is then recognised
    // afresh.
    return [memory](const QStringList &header) {
        const std::optional<TOrderColumns> remembered = TOrderColumns::restore(memory, header);
        return remembered ? *remembered : TOrderColumns::recognise(header);
    };
}

void forget(TADOConnection &con, int dirID)
{
    if (!con.ensureOpen())
        return;
    QSqlQuery q(con.database());
    if (q.prepare(QStringLiteral("DELETE FROM Tab_DirColumns WHERE DirID = ?"))) {
        q.addBindValue(dirID);
        // The result is ignored: a missing table or a failed delete leaves nothing to undo.
        q.exec(); // no table, nothing to forget
    }
}

} // namespace ColumnMemory
