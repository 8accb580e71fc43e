#include "maintenance/DataMaintenance.h"

#include "data/FileSafety.h"
#include "data/Schema.h"
#include "data/SheetColumns.h"
#include "data/SqlFormat.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "maintenance/MaintenanceLog.h"
#include "printing/TaskStore.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cerrno>
#include <memory>
#include <sqlite3.h>

Q_LOGGING_CATEGORY(lcMaintenance, "scrivora.maintenance", QtCriticalMsg)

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
        if (readOnly && Database::cannotWriteBeside(path)) {
            m_open = m_readOnly.open(db, path, &m_error);
            return;
        }
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        m_open = db.open();
        if (!m_open)
            m_error = DriverMessage(db.lastError());
    }
    ~PrivateConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        m_readOnly.release();
    }
    bool isOpen() const { return m_open; }
    QString error() const { return m_error; }
    bool exec(const QString &sql, QStringList *rows = nullptr)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(sql)) {
            m_error = DriverMessage(q.lastError());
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
    TReadOnlyDatabase m_readOnly;
};

void setError(QString *error, const QString &text)
{
    qCWarning(lcMaintenance) << text;
    if (error)
        *error = text;
}

// The engine's handle of an open connection: the online backup works on it directly.
sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

// The source file of a restore, open read-only; closed with the object.
class SourceFile
{
public:
    explicit SourceFile(const QString &path)
    {
        m_rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        if (m_db)
            sqlite3_busy_timeout(m_db, 10000);
    }
    ~SourceFile() { sqlite3_close(m_db); }
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;
    sqlite3 *get() const { return m_rc == SQLITE_OK ? m_db : nullptr; }
    QString error() const
    {
        return m_db ? EngineMessage(sqlite3_extended_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db)))
                    : EngineMessage(m_rc, QString::fromUtf8(sqlite3_errstr(m_rc)));
    }

private:
    sqlite3 *m_db = nullptr;
    int m_rc = SQLITE_ERROR;
};

int pageSizeOf(sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    int size = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        size = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return size;
}

// A copy of `source` in `folder` whose pages have `pageSize` bytes. The online backup copies
// pages as they are, and a database in write-ahead mode cannot change the size of its own.
QString copyWithPageSize(const QString &source, int pageSize, const QTemporaryDir &folder, QString *error)
{
    const QString copy = folder.filePath(Database::fileName());
    const QString journal = source + QStringLiteral("-wal");
    if (!FileSafety::copyNew(source, copy, error) ||
        (QFileInfo(journal).size() > 0 &&
         !FileSafety::copyNew(journal, copy + QStringLiteral("-wal"), error)))
        return {};
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray sql = QByteArrayLiteral("PRAGMA journal_mode=DELETE; PRAGMA page_size=") +
                               QByteArray::number(pageSize) + QByteArrayLiteral("; VACUUM;");
        rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK && error)
        *error = db ? EngineMessage(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)))
                    : EngineMessage(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    sqlite3_close(db);
    return rc == SQLITE_OK ? copy : QString();
}

// The engine says "unable to open database file" for every failure to write a new file; the
// folder's state tells the real cause.
QString readableEngineError(const QSqlError &engineError, const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir())
        return FileSafety::reasonText(ENOENT) + QStringLiteral("：") + folder;
    if (!FileSafety::isWritable(folder))
        return FileSafety::reasonText(EACCES) + QStringLiteral("：") + folder;
    if (FileSafety::isNearlyFull(folder))
        return FileSafety::reasonText(ENOSPC);
    return DriverMessage(engineError);
}
} // namespace

QString TempFileName()
{
    return QStringLiteral("temp.mdb");
}

QString ReadOnlyFile()
{
    return DatabaseReadOnlyMessage();
}

bool Backup(TADOConnection &con, const QString &target, QString *error)
{
    if (target.isEmpty() || QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        setError(error, QStringLiteral("文件已存在：") + target);
        return false;
    }
    QString openError;
    if (!con.ensureOpen(&openError)) {
        setError(error, openError);
        return false;
    }
    // A consistent snapshot written under a scratch name and given the chosen name only when it
    // is complete: a full disk leaves no partial file to block the next try.
    const QString folder = QFileInfo(target).absolutePath();
    Database::removeLeftovers(QFileInfo(con.filePath()).absolutePath());
    FileSafety::removeStaleScratch(folder);
    QString reason;
    const QString scratch = FileSafety::createScratch(QFileInfo(target).absoluteFilePath(), &reason);
    if (scratch.isEmpty()) {
        setError(error, reason);
        return false;
    }
    const auto removeScratch = [&scratch] {
        for (const char *suffix : {"", "-journal"})
            QFile::remove(scratch + QLatin1String(suffix));
    };
    bool ok = false;
    {
        QSqlQuery q(con.database());
        ok = q.exec(QStringLiteral("VACUUM INTO ") + quoted(scratch));
        if (!ok)
            setError(error, readableEngineError(q.lastError(), scratch));
    }
    ok = ok && FileSafety::syncFile(scratch, error) && FileSafety::linkNew(scratch, target, error);
    removeScratch();
    return ok;
}

bool IsProgramDatabase(const QString &path, QString *error)
{
    if (!QFileInfo::exists(path)) {
        setError(error, QStringLiteral("文件不存在：") + path);
        return false;
    }
    if (QString reason; !FileSafety::isRegularFile(path, &reason)) {
        setError(error, reason);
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
        qCWarning(lcMaintenance) << "integrity check of" << path << check;
        setError(error, db->error().isEmpty() ? QStringLiteral("数据库文件已损坏") : db->error());
        return false;
    }
    return true;
}

bool Restore(TADOConnection &con, const QString &source, QString *error)
{
    if (!IsProgramDatabase(source, error))
        return false;
    const QString target = con.filePath();
    Database::removeLeftovers(QFileInfo(target).absolutePath());
    if (QFileInfo::exists(target) && !FileSafety::isWritable(target)) {
        setError(error, ReadOnlyFile());
        return false;
    }
    QString openError;
    if (!con.ensureOpen(&openError)) {
        setError(error, openError);
        return false;
    }
    if (con.isReadOnly()) {
        const bool full = FileSafety::isNearlyFull(QFileInfo(target).absolutePath());
        setError(error, full ? FileSafety::reasonText(ENOSPC) : ReadOnlyFile());
        return false;
    }
    // The engine's online backup copies the source into the live database as one transaction:
    // every connection, also those of other programs, sees the old data or the new, whole. The
    // file keeps its owner and mode.
    sqlite3 *live = handleOf(con.database());
    QTemporaryDir convertFolder;
    QString sourcePath = source;
    if (live) {
        const SourceFile probe(source);
        if (probe.get() && pageSizeOf(probe.get()) != pageSizeOf(live)) {
            QString reason;
            sourcePath = copyWithPageSize(source, pageSizeOf(live), convertFolder, &reason);
            if (sourcePath.isEmpty()) {
                setError(error, QStringLiteral("备份文件的页大小与当前数据库不同，转换失败：") + reason);
                return false;
            }
        }
    }
    SourceFile from(sourcePath);
    if (!live || !from.get()) {
        setError(error, live ? from.error() : QStringLiteral("无法访问数据库"));
        return false;
    }
    sqlite3_backup *copy = sqlite3_backup_init(live, "main", from.get(), "main");
    if (!copy) {
        setError(error,
                 EngineMessage(sqlite3_extended_errcode(live), QString::fromUtf8(sqlite3_errmsg(live))));
        return false;
    }
    int rc = SQLITE_OK;
    for (int tries = 0; tries < 200; ++tries) {
        rc = sqlite3_backup_step(copy, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        sqlite3_sleep(50);
    }
    sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE) {
        setError(error, EngineMessage(rc, QString::fromUtf8(sqlite3_errstr(rc))));
        return false;
    }
    // The restored tables may declare other columns: read them afresh.
    con.close();
    // The restore itself is done; a connection that cannot open now says so at its next use.
    if (QString reopenError; !con.ensureOpen(&reopenError))
        qCWarning(lcMaintenance) << "restored, but the database does not open again:" << reopenError;
    return true;
}

CompactResult Compact(TADOConnection &con, QString *error)
{
    const QString target = con.filePath();
    // Nothing uses the intermediate file any more; one left by an older version goes.
    QFile::remove(QFileInfo(target).dir().filePath(TempFileName()));
    Database::removeLeftovers(QFileInfo(target).absolutePath());
    if (!QFileInfo::exists(target)) {
        setError(error, QStringLiteral("文件不存在：") + target);
        return CompactResult::EngineFailed;
    }
    if (!FileSafety::isWritable(target)) {
        setError(error, ReadOnlyFile());
        return CompactResult::ReadOnly;
    }
    if (!IsProgramDatabase(target, error))
        return CompactResult::EngineFailed;
    QString openError;
    if (!con.ensureOpen(&openError)) {
        setError(error, openError);
        return CompactResult::EngineFailed;
    }
    // In place, as one transaction of the engine: a kill leaves the old or the compacted data,
    // and other connections wait on their busy timeout instead of writing to a replaced file.
    QSqlQuery q(con.database());
    if (!q.exec(QStringLiteral("VACUUM"))) {
        setError(error, DriverMessage(q.lastError()));
        return CompactResult::EngineFailed;
    }
    // Gives the freed pages back to the file system; with readers still busy the next checkpoint
    // does it.
    q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return CompactResult::Compacted;
}

bool ClearTasks(TADOConnection &con, const QDateTime &start, const QDateTime &end, QString *error)
{
    // Both statements or neither: a task never loses its recipients and stays behind.
    TDbTransaction transaction(con);
    TADOData data;
    const auto fail = [&](const QString &reason) {
        transaction.rollback();
        setError(error, reason);
        return false;
    };
    if (!transaction.begin())
        return fail(transaction.error());
    // Recipients first, while their tasks still select them.
    const QStringList columns = SheetColumns::deleteStatements(
        con,
        FormatSQL(QStringLiteral("select XH from Tab_Task where CreateDay between %f and %f"), {start, end}));
    for (const QString &statement : columns) {
        data.setSQLText(statement);
        if (!data.ExecSQL(con))
            return fail(data.ErrMsg());
    }
    data.setSQLText(
        FormatSQL(QStringLiteral("delete from Tab_Client where TaskID in (select XH from Tab_Task "
                                 "where CreateDay between %f and %f)"),
                  {start, end}));
    if (!data.ExecSQL(con))
        return fail(data.ErrMsg());
    data.setSQLText(
        FormatSQL(QStringLiteral("delete from Tab_Task where CreateDay between %f and %f"), {start, end}));
    if (!data.ExecSQL(con))
        return fail(data.ErrMsg());
    if (!transaction.commit())
        return fail(transaction.error());
    return true;
}

} // namespace DataMaintenance
