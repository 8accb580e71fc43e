#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <utility>

class TADOConnection;

// A new row of a table whose key is the next number, MAX(key)+1 (groups, templates, fonts).
struct TNumberedRow
{
    // The program's own table and column names, never text from outside.
    QString table;
    QString key;
    // The number of the first row of an empty table.
    int firstNumber = 0;
    // The other columns, bound as parameters; text is never stored as NULL, only empty.
    QList<std::pair<QString, QVariant>> values;
};

// Reads the next number and inserts the row under it in one write transaction, so that no other
// program can take the number in between and the row never replaces another. The number stored,
// or -1 with the reason (nothing is stored then).
[[nodiscard]] int InsertNumbered(TADOConnection &con, const TNumberedRow &row, QString *error);
