/*
 * Wraps one SQLite prepared statement taken from the raw handle under a Qt SQLite connection, so
 * that values are bound and read without the driver's conversions. The statement is prepared once
 * and then reused: run() steps it once and rewinds it with its parameters cleared, while next()
 * walks the result rows and rewinds only at their end. Errors are read back from the connection.
 */
#include "printing/EngineStatement.h"

#include "data/DatabaseError.h"
#include "data/UntADOData.h"

#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

TEngineStatement::TEngineStatement(const QSqlDatabase &db, const QString &sql)
{
    // Only a QVariant named sqlite3* that holds a non-null pointer is the handle of an open SQLite
    // connection. Any other driver, or a closed connection, throws before the pointer is used.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0 ||
        !*static_cast<sqlite3 *const *>(handle.constData()))
        throw EDatabaseError(QStringLiteral("数据库没有打开"));
    m_db = *static_cast<sqlite3 *const *>(handle.constData());
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &m_statement, nullptr) != SQLITE_OK)
        throw EDatabaseError(message());
}

TEngineStatement::~TEngineStatement()
{
    sqlite3_finalize(m_statement);
}

void TEngineStatement::bind(int index, int value)
{
    // SQLite counts parameters from 1 and this class counts from 0, so index 0 binds ?1.
    sqlite3_bind_int(m_statement, index + 1, value);
}

void TEngineStatement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(m_statement, index + 1, value);
}

void TEngineStatement::bind(int index, double value)
{
    sqlite3_bind_double(m_statement, index + 1, value);
}

void TEngineStatement::bind(int index, QStringView text)
{
    // With SQLITE_STATIC the engine keeps a pointer to the caller's characters instead of a copy.
    // The length is in bytes, two per UTF-16 unit, so "abc" binds 6.
    if (text.isEmpty())
        bindNull(index);
    else
        sqlite3_bind_text16(m_statement, index + 1, text.utf16(), int(text.size() * 2), SQLITE_STATIC);
}

void TEngineStatement::bindNull(int index)
{
    sqlite3_bind_null(m_statement, index + 1);
}

bool TEngineStatement::run(QString *error)
{
    const int rc = sqlite3_step(m_statement);
    const bool done = rc == SQLITE_DONE || rc == SQLITE_ROW;
    if (!done && error)
        *error = message();
    // Clearing the bindings after each step means that a parameter left unbound on the next row
    // runs as NULL, not as the value of the row before.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    return done;
}

qint64 TEngineStatement::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

bool TEngineStatement::next(QString *error)
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE && error)
        *error = message();
    // The statement is rewound only when the rows end or a step fails, and the bindings are kept,
    // so the next call runs the same query again.
    sqlite3_reset(m_statement);
    return false;
}

int TEngineStatement::column(const QString &name) const
{
    const int n = sqlite3_column_count(m_statement);
    for (int c = 0; c < n; ++c)
        if (name.compare(QString::fromUtf8(sqlite3_column_name(m_statement, c)), Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

bool TEngineStatement::isNumber(int column) const
{
    const int type = sqlite3_column_type(m_statement, column);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

double TEngineStatement::number(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

QString TEngineStatement::text(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_FLOAT:
        // 1.0/3 reads as 0.333333333333333 and 2.5 reads as 2.5.
        return QString::number(sqlite3_column_double(m_statement, column), 'g', 15);
    default:
        break;
    }
    const auto *chars = static_cast<const char16_t *>(sqlite3_column_text16(m_statement, column));
    if (!chars)
        return {};
    // The byte count is asked after the UTF-16 conversion, so it measures that form. Halving it
    // gives the number of characters.
    return QString(reinterpret_cast<const QChar *>(chars), sqlite3_column_bytes16(m_statement, column) / 2);
}

int TEngineStatement::integer(int column) const
{
    if (sqlite3_column_type(m_statement, column) == SQLITE_INTEGER)
        return sqlite3_column_int(m_statement, column);
    return TextToIntOrZero(text(column));
}

QString TEngineStatement::message() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}
