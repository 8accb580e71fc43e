/*
 * Keeps the order-sheet column texts of tasks and clients, each list stored as one tab-separated,
 * escaped string. encode and decode convert between a list and that string. exist and ensure check
 * for and create the two tables. header, texts and recentHeaders read them back, returning empty
 * lists when the tables or rows are missing. deleteStatements gives the matching deletes for tasks
 * being removed.
 */
#include "data/SheetColumns.h"

#include "data/Schema.h"
#include "data/UntDbConnect.h"

#include <QSqlError>
#include <QSqlQuery>
#include <utility>

namespace SheetColumns {

// Separators and escapes never clash: {"a<tab>b", "c"} becomes a, backslash, t, b, tab, c, and a
// lone backslash is written as two.
QString encode(const QStringList &texts)
{
    QString out;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += u'\t';
        for (const QChar c : texts.at(i)) {
            switch (c.unicode()) {
            case u'\t':
                out += QLatin1String("\\t");
                break;
            case u'\n':
                out += QLatin1String("\\n");
                break;
            case u'\r':
                out += QLatin1String("\\r");
                break;
            case u'\\':
                out += QLatin1String("\\\\");
                break;
            default:
                out += c;
            }
        }
    }
    return out;
}

// An empty string gives no texts at all, so a list holding one empty text comes back empty.
QStringList decode(QStringView stored)
{
    QStringList texts;
    if (stored.isEmpty())
        return texts;
    QString text;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored[i];
        if (c == u'\t') {
            texts << std::exchange(text, {});
        } else if (c == u'\\' && i + 1 < stored.size()) {
            const QChar next = stored[++i];
            text += next == u't'   ? QChar(u'\t')
                    : next == u'n' ? QChar(u'\n')
                    : next == u'r' ? QChar(u'\r')
                                   : next;
        } else {
            text += c;
        }
    }
    // The last piece is always added, so n tabs give n+1 texts.
    texts << text;
    return texts;
}

bool exist(TADOConnection &con)
{
    if (!con.ensureOpen())
        return false;
    QSqlQuery q(con.database());
    // Names are compared in lower case, and both tables must exist for a true result.
    return q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                 "lower(name) IN ('tab_taskcolumns', 'tab_clientcolumns')")) &&
           q.next() && q.value(0).toInt() == 2;
}

bool ensure(TADOConnection &con, QString *error)
{
    QString openError;
    if (!con.ensureOpen(&openError)) {
        if (error)
            *error = openError;
        return false;
    }
    QSqlQuery q(con.database());
    // The statements run in order and stop at the first failure; those already run stay applied.
    for (const QString &statement : Schema::sheetColumnsStatements()) {
        if (!q.exec(statement)) {
            if (error)
                *error = con.errorText(q.lastError());
            return false;
        }
    }
    return true;
}

namespace {
// The one text a query on a single key gives; empty without the tables or a row.
QString storedText(TADOConnection &con, const QString &sql, int key)
{
    if (!con.ensureOpen())
        return {};
    QSqlQuery q(con.database());
    if (!q.prepare(sql))
        return {};
    q.addBindValue(key);
    // A missing table fails the prepare, and a missing row fails next, so both give an empty text.
    if (!q.exec() || !q.next())
        return {};
    return q.value(0).toString();
}
} // namespace

QStringList header(TADOConnection &con, int taskXH)
{
    return decode(
        storedText(con, QStringLiteral("SELECT Header FROM Tab_TaskColumns WHERE TaskID = ?"), taskXH));
}

QStringList texts(TADOConnection &con, int clientID)
{
    return decode(
        storedText(con, QStringLiteral("SELECT Texts FROM Tab_ClientColumns WHERE ClientID = ?"), clientID));
}

QStringList recentHeaders(TADOConnection &con)
{
    QStringList names;
    if (!con.ensureOpen())
        return names;
    QSqlQuery q(con.database());
    // A missing table fails the query: no sheet has been kept yet.
    if (!q.exec(QStringLiteral("SELECT c.Header FROM Tab_TaskColumns c WHERE c.TaskID IN (SELECT max(t.XH) "
                               "FROM Tab_Task t JOIN Tab_TaskColumns k ON k.TaskID = t.XH GROUP BY t.DirID) "
                               "ORDER BY c.TaskID DESC")))
        return names;
    while (q.next()) {
        for (const QString &name : decode(q.value(0).toString())) {
            if (!name.trimmed().isEmpty() && !names.contains(name))
                names << name;
        }
    }
    return names;
}

// taskXHs is pasted in as a comma-separated list. Without the tables no statements are returned,
// so deleting tasks in an older database does not fail; client rows are deleted before task rows.
QStringList deleteStatements(TADOConnection &con, const QString &taskXHs)
{
    if (!exist(con))
        return {};
    return {QStringLiteral("DELETE FROM Tab_ClientColumns WHERE TaskID IN (%1)").arg(taskXHs),
            QStringLiteral("DELETE FROM Tab_TaskColumns WHERE TaskID IN (%1)").arg(taskXHs)};
}

} // namespace SheetColumns
