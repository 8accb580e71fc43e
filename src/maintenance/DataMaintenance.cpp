#include "maintenance/DataMaintenance.h"

#include "data/Schema.h"
#include "data/SqlFormat.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <memory>

namespace DataMaintenance {

namespace {
QString quoted(const QString &path)
{
    QString text = path;
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// A short-lived private connection, for work that must not go through the shared one.
class PrivateConnection
{
public:
    PrivateConnection(const QString &path, bool readOnly)
    {
        static QAtomicInt counter;
        m_name = QStringLiteral("maintenance-%1").arg(counter.fetchAndAddRelaxed(1));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        m_open = db.open();
        if (!m_open)
            m_error = db.lastError().text();
    }
    ~PrivateConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool isOpen() const { return m_open; }
    QString error() const { return m_error; }
    bool exec(const QString &sql, QStringList *rows = nullptr)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(sql)) {
            m_error = q.lastError().text();
            return false;
        }
        while (rows && q.next())
            *rows << q.value(0).toString();
        return true;
    }

private:
    QString m_name;
    QString m_error;
    bool m_open = false;
};

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Renames `from` over `to` in one step (POSIX rename replaces the target atomically).
bool replaceFile(const QString &from, const QString &to, QString *error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        setError(error, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return true;
}

// Journal files left beside a database belong to it alone; a new file put in its place must not
// inherit them.
void removeJournals(const QString &path)
{
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}
} // namespace

QString TempFileName()
{
    return QStringLiteral("temp.mdb");
}

bool Backup(TADOConnection &con, const QString &target, QString *error)
{
    if (target.isEmpty() || QFileInfo::exists(target)) {
        setError(error, QStringLiteral("文件已存在：") + target);
        return false;
    }
    QString openError;
    if (!con.ensureOpen(&openError)) {
        setError(error, openError);
        return false;
    }
    QSqlQuery q(con.database());
    if (!q.exec(QStringLiteral("VACUUM INTO ") + quoted(QFileInfo(target).absoluteFilePath()))) {
        setError(error, q.lastError().text());
        return false;
    }
    return true;
}

bool IsProgramDatabase(const QString &path, QString *error)
{
    if (!QFileInfo(path).isFile()) {
        setError(error, QStringLiteral("文件不存在：") + path);
        return false;
    }
    const QString listTables = QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type = 'table'");
    QStringList tables;
    auto db = std::make_unique<PrivateConnection>(path, true);
    if (!db->isOpen() || !db->exec(listTables, &tables)) {
        // A journal left by a program that was killed must be rolled into the file first, which a
        // read-only connection may not do.
        db = std::make_unique<PrivateConnection>(path, false);
        tables.clear();
        if (!db->isOpen() || !db->exec(listTables, &tables)) {
            setError(error, db->error());
            return false;
        }
    }
    const QStringList needed = Schema::tableNames();
    for (const QString &table : needed) {
        if (!tables.contains(table.toLower())) {
            setError(error, QStringLiteral("缺少数据表 ") + table);
            return false;
        }
    }
    QStringList check;
    if (!db->exec(QStringLiteral("PRAGMA quick_check"), &check) || check.value(0) != QLatin1String("ok")) {
        setError(error, db->error().isEmpty() ? check.join(QLatin1Char('\n')) : db->error());
        return false;
    }
    return true;
}

bool Restore(TADOConnection &con, const QString &source, QString *error)
{
    if (!IsProgramDatabase(source, error))
        return false;
    const QString target = con.filePath();
    const QString staged = target + QStringLiteral(".restore");
    QFile::remove(staged);
    // A consistent copy of the source, whatever journal it carries.
    {
        PrivateConnection db(source, true);
        if (!db.isOpen() || !db.exec(QStringLiteral("VACUUM INTO ") + quoted(staged))) {
            setError(error, db.error());
            QFile::remove(staged);
            return false;
        }
    }
    con.close();
    removeJournals(target);
    const bool replaced = replaceFile(staged, target, error);
    if (!replaced)
        QFile::remove(staged);
    con.ensureOpen();
    return replaced;
}

CompactResult Compact(TADOConnection &con, QString *error)
{
    const QString target = con.filePath();
    const QString temp = QFileInfo(target).dir().filePath(TempFileName());
    con.close();
    QFile::remove(temp);
    {
        PrivateConnection db(target, false);
        if (!QFileInfo::exists(target) || !db.isOpen() || !db.exec(QStringLiteral("VACUUM INTO ") + quoted(temp))) {
            setError(error, db.error());
            QFile::remove(temp);
            con.ensureOpen();
            return CompactResult::EngineFailed;
        }
    }
    removeJournals(target);
    const bool replaced = replaceFile(temp, target, error);
    if (!replaced)
        QFile::remove(temp);
    con.ensureOpen();
    return replaced ? CompactResult::Compacted : CompactResult::ReplaceFailed;
}

bool ClearTasks(TADOConnection &con, const QDateTime &start, const QDateTime &end, QString *error)
{
    TADOData data;
    // Recipients first, while their tasks still select them.
    data.setSQLText(FormatSQL(QStringLiteral("delete from Tab_Client where TaskID in (select XH from Tab_Task "
                                             "where CreateDay between %f and %f)"),
                              {start, end}));
    bool ok = data.ExecSQL(con);
    if (ok) {
        data.setSQLText(FormatSQL(QStringLiteral("delete from Tab_Task where CreateDay between %f and %f"),
                                  {start, end}));
        ok = data.ExecSQL(con);
    }
    if (!ok)
        setError(error, data.ErrMsg());
    return ok;
}

} // namespace DataMaintenance
