#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringView>

struct sqlite3;
struct sqlite3_stmt;

// A prepared statement on the database engine under a Qt connection, for the statements run once
// per row over large tables: the driver layer would copy and convert every value. Texts are bound
// without a copy and must stay unchanged until run() or next() returns. Parameters and result
// columns count from 0.
class TEngineStatement
{
public:
    // Throws EDatabaseError when the connection is not open or the statement is wrong.
    TEngineStatement(const QSqlDatabase &db, const QString &sql);
    ~TEngineStatement();
    TEngineStatement(const TEngineStatement &) = delete;
    TEngineStatement &operator=(const TEngineStatement &) = delete;

    void bind(int index, int value);
    void bind(int index, qint64 value);
    void bind(int index, double value);
    // Empty text is bound as NULL.
    void bind(int index, QStringView text);
    void bindNull(int index);
    // Runs a statement without rows once; false with the engine's message.
    [[nodiscard]] bool run(QString *error);
    // The row key the connection's last insert gave.
    qint64 lastInsertId() const;

    // The next row of a query; false at the end (error left alone) or on failure (error set).
    [[nodiscard]] bool next(QString *error);
    // -1 for a name the result has not, compared without regard to case.
    int column(const QString &name) const;
    bool isNumber(int column) const;
    double number(int column) const;
    // As the program reads any value: NULL as empty text and 0, a real number in up to 15
    // significant digits, text that is no whole number as 0.
    QString text(int column) const;
    int integer(int column) const;

private:
    QString message() const;

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
};
