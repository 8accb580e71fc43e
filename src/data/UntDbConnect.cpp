#include "data/UntDbConnect.h"

#include "data/DataLog.h"
#include "data/FileSafety.h"
#include "data/Schema.h"
#include "data/UntADOData.h"
#include "platform/ui/AppPaths.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <cerrno>

TfrmDbConnect *frmDbConnect = nullptr;

namespace {
QString newConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("scrivora-%1").arg(counter.fetchAndAddRelaxed(1));
}

// Opens `db` and reads from it: the engine opens files only at the first statement. On failure
// *error is the user's message for the engine's reason (a file that is no database, say).
bool openAndRead(QSqlDatabase &db, QString *error = nullptr)
{
    if (!db.open()) {
        if (error)
            *error = DriverMessage(db.lastError());
        return false;
    }
    QSqlQuery read(db);
    if (read.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        return true;
    if (error)
        *error = DriverMessage(read.lastError());
    return false;
}

const QString BusyTimeout = QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000");

void applyPragmas(QSqlDatabase &db)
{
    QSqlQuery q(db);
    // WAL lets a print run write while the lists read; the busy timeout makes the two wait for
    // each other instead of failing.
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
}
} // namespace

namespace Database {

QString fileName()
{
    return QStringLiteral("Quillpost.mdb");
}

bool createDatabase(const QString &path, QString *error)
{
    // The tables are built in a scratch file beside the database and linked into place only when
    // complete, so a start-up killed half-way leaves no database rather than an empty one. link()
    // refuses a name that exists: a database another process created meanwhile is kept as it is.
    const QString staged = FileSafety::createScratch(path, error);
    if (staged.isEmpty())
        return QFileInfo::exists(path);
    const QString name = newConnectionName();
    bool ok = true;
    const auto setError = [error](const QString &text) {
        if (error)
            *error = text;
    };
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(staged);
        if (!db.open()) {
            ok = false;
            setError(DriverMessage(db.lastError()));
        } else {
            QSqlQuery q(db);
            // WAL from the first byte on, so the file needs no change when it is first used.
            ok = q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && db.transaction();
            if (!ok)
                setError(DriverMessage(q.lastError().isValid() ? q.lastError() : db.lastError()));
            const QStringList statements = Schema::createStatements();
            for (qsizetype i = 0; ok && i < statements.size(); ++i) {
                if (!q.exec(statements.at(i))) {
                    ok = false;
                    setError(DriverMessage(q.lastError()));
                }
            }
            if (ok && !db.commit()) {
                ok = false;
                setError(DriverMessage(db.lastError()));
            }
            if (!ok)
                db.rollback();
            // Everything into the main file: the journal files carry the scratch name.
            if (ok && !q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"))) {
                ok = false;
                setError(DriverMessage(q.lastError()));
            }
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (ok)
        ok = FileSafety::syncFile(staged, error) && FileSafety::linkNew(staged, path, error);
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(staged + QLatin1String(suffix));
    return ok || QFileInfo::exists(path);
}

bool checkUsable(TADOConnection &con, QString *error)
{
    QString reason;
    if (!con.ensureOpen(&reason)) {
        if (error)
            *error = QStringLiteral("数据库无法打开：") + reason;
        return false;
    }
    QSqlQuery q(con.database());
    QStringList tables;
    if (q.exec(QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type = 'table'")))
        while (q.next())
            tables << q.value(0).toString();
    for (const QString &table : Schema::tableNames()) {
        if (!tables.contains(table.toLower())) {
            if (error)
                *error = QStringLiteral("数据库已损坏：缺少数据表 ") + table;
            return false;
        }
    }
    return true;
}

void removeLeftovers(const QString &folder)
{
    FileSafety::removeStaleScratch(folder);
    // Older versions staged a new database under this name.
    static const QRegularExpression older(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(fileName()) + QStringLiteral("\\.new-(\\d+)(-wal|-shm|-journal)?")));
    const QDir dir(folder);
    for (const QString &name :
         dir.entryList({fileName() + QStringLiteral(".new-*")}, QDir::Files | QDir::System)) {
        const QRegularExpressionMatch match = older.match(name);
        if (match.hasMatch() && !FileSafety::isProcessRunning(match.captured(1).toLongLong()))
            QFile::remove(dir.filePath(name));
    }
}

bool cannotWriteBeside(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    return !FileSafety::isWritable(folder) || (info.exists() && !FileSafety::isWritable(path)) ||
           FileSafety::isNearlyFull(folder);
}

} // namespace Database

bool TReadOnlyDatabase::open(QSqlDatabase &db, const QString &path, QString *error)
{
    m_copy.reset();
    const QFileInfo journal(path + QStringLiteral("-wal"));
    const bool committedInJournal = journal.exists() && journal.size() > 0;
    if (committedInJournal && !QFileInfo::exists(path + QStringLiteral("-shm")))
        // Without the shared index the engine cannot read the journal of a file it may not
        // change; a copy it may change reads the same rows.
        return openPrivateCopy(db, path, error);
    const QString uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    // Without a journal the file is all there is and is read as it stands; "immutable" would skip
    // the journal's rows, so it is used only then.
    db.setDatabaseName(uri +
                       (committedInJournal ? QStringLiteral("?mode=ro") : QStringLiteral("?immutable=1")));
    db.setConnectOptions(BusyTimeout + QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    if (openAndRead(db, error))
        return true;
    if (!committedInJournal) {
        db.close();
        return false;
    }
    db.close();
    return openPrivateCopy(db, path, error);
}

bool TReadOnlyDatabase::openPrivateCopy(QSqlDatabase &db, const QString &path, QString *error)
{
    m_copy = std::make_unique<QTemporaryDir>();
    if (!m_copy->isValid()) {
        if (error)
            *error = QStringLiteral("无法创建临时文件夹：") + FileSafety::reasonText(errno);
        m_copy.reset();
        return false;
    }
    const QString copy = m_copy->filePath(Database::fileName());
    if (!FileSafety::copyNew(path, copy, error) ||
        !FileSafety::copyNew(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal"), error)) {
        m_copy.reset();
        return false;
    }
    db.setDatabaseName(copy);
    db.setConnectOptions(BusyTimeout + QStringLiteral(";QSQLITE_OPEN_READONLY"));
    if (openAndRead(db, error))
        return true;
    db.close();
    m_copy.reset();
    return false;
}

TADOConnection::TADOConnection(const QString &filePath) : m_filePath(filePath), m_name(newConnectionName()) {}

TADOConnection::~TADOConnection()
{
    close();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

void TADOConnection::setFilePath(const QString &path)
{
    close();
    m_filePath = path;
}

bool TADOConnection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase TADOConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool TADOConnection::ensureOpen(QString *error)
{
    if (isOpen())
        return true;
    if (m_filePath.isEmpty()) {
        if (error)
            *error = QStringLiteral("未指定数据库文件");
        return false;
    }
    if (!QFileInfo::exists(m_filePath) && !Database::createDatabase(m_filePath, error))
        return false;
    QSqlDatabase db = QSqlDatabase::contains(m_name)
                          ? QSqlDatabase::database(m_name, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(m_filePath);
    db.setConnectOptions(BusyTimeout);
    QString reason;
    bool ok = openAndRead(db, &reason);
    if (!ok && Database::cannotWriteBeside(m_filePath)) {
        // A folder that cannot be written, or a full disk, still serves reading.
        db.close();
        m_readOnly.emplace();
        m_readOnlyForSpace = FileSafety::isNearlyFull(QFileInfo(m_filePath).absolutePath());
        QString readError;
        ok = m_readOnly->open(db, m_filePath, &readError);
        if (!ok) {
            m_readOnly.reset();
            qCWarning(lcData) << "database" << m_filePath << "opens neither for writing:" << reason
                              << "nor for reading:" << readError;
            // The disk's state says more than the engine's word for it.
            if (FileSafety::isNearlyFull(QFileInfo(m_filePath).absolutePath()))
                reason = FileSafety::reasonText(ENOSPC);
        }
    }
    // The engine says only that it cannot open the file; a folder or a device of that name is the
    // cause the user can act on.
    if (QString why; !ok && !FileSafety::isRegularFile(m_filePath, &why))
        reason = QStringLiteral("无法打开数据库文件：") + why;
    if (!ok) {
        if (error)
            *error = reason.isEmpty() ? QStringLiteral("无法打开数据库：") + m_filePath : reason;
        db.close();
        return false;
    }
    if (!m_readOnly)
        applyPragmas(db);
    readColumnTypes();
    return true;
}

void TADOConnection::close()
{
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    m_readOnly.reset();
    m_dateTimeColumns.clear();
}

QString TADOConnection::errorText(const QSqlError &error) const
{
    constexpr int ReadOnlyResult = 8;
    bool isCode = false;
    const int code = error.nativeErrorCode().toInt(&isCode);
    if (m_readOnly && m_readOnlyForSpace && isCode && (code & 0xff) == ReadOnlyResult) {
        qCWarning(lcData) << "write refused on a full disk:" << error.text();
        return FileSafety::reasonText(ENOSPC);
    }
    return DriverMessage(error);
}

bool TADOConnection::isDateTimeColumn(const QString &name) const
{
    return m_dateTimeColumns.contains(name.toLower());
}

void TADOConnection::readColumnTypes()
{
    m_dateTimeColumns.clear();
    QSqlDatabase db = database();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT p.name, p.type FROM sqlite_master m, pragma_table_info(m.name) p "
                               "WHERE m.type = 'table'")))
        return;
    while (q.next()) {
        if (q.value(1).toString().compare(QLatin1String("DATETIME"), Qt::CaseInsensitive) == 0)
            m_dateTimeColumns.insert(q.value(0).toString().toLower());
    }
}

TfrmDbConnect::TfrmDbConnect(QObject *parent) : QObject(parent), con(QString())
{
    setObjectName(QStringLiteral("frmDbConnect"));
    FormCreate();
}

void TfrmDbConnect::FormCreate()
{
    con.setFilePath(databasePath());
    Database::removeLeftovers(QFileInfo(databasePath()).absolutePath());
}

QString TfrmDbConnect::databasePath() const
{
    return AppPaths::file(Database::fileName());
}
