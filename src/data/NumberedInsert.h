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
    // The other columns, bound as parameters.
    QList<std::pair<QString, QVariant>> values;
};

// Reads the next number and inserts the row under it in one write transaction, so that no other
// program can take the number in between. The row never replaces another: a number found taken
// all the same is passed over for the next one. The number stored, or -1 with the reason.
[[nodiscard]] int InsertNumbered(TADOConnection &con, const TNumberedRow &row, QString *error);
