#include "data/UntDbConnect.h"

#include "data/Schema.h"
#include "platform/ui/AppPaths.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

TfrmDbConnect *frmDbConnect = nullptr;

namespace {
QString newConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("scrivora-%1").arg(counter.fetchAndAddRelaxed(1));
}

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
    const QString name = newConnectionName();
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            ok = false;
            if (error)
                *error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            db.transaction();
            const QStringList statements = Schema::createStatements();
            for (const QString &sql : statements) {
                if (!q.exec(sql)) {
                    ok = false;
                    if (error)
                        *error = q.lastError().text();
                    break;
                }
            }
            ok ? db.commit() : db.rollback();
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace Database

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
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                     : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(m_filePath);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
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
    m_dateTimeColumns.clear();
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
}

QString TfrmDbConnect::databasePath() const
{
    return AppPaths::file(Database::fileName());
}
