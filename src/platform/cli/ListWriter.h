#pragma once

#include <QStringList>
#include <QStringView>
#include <QTextStream>

// The one output form of every command, for scripts:
//  - by default one line per row, fields separated by tabs; a tab, line break, carriage return or
//    backslash inside a value is written \t, \n, \r, \\, so a row is always one line;
//  - with --json one JSON array (UTF-8) of objects whose keys are the column names given here, in
//    the same order as the fields of a line.
// Rows are written as they come: a list of any length takes no more memory than one row.
class ListWriter
{
public:
    ListWriter(QTextStream &out, bool json, const QStringList &keys);

    // The fields of one row, in the order of the keys.
    void field(qint64 number);
    void field(QStringView text);
    // true/false in both forms.
    void flag(bool value);
    // A JSON array of texts; in a line the texts joined by ", ".
    void list(const QStringList &texts);
    void endRow();
    // Ends the output; in the JSON form the array, "[]" when there were no rows.
    void finish();

    // A text as one field of a line.
    static QString escaped(QStringView text);
    static void appendEscaped(QString &line, QStringView text);
    // A text as a JSON string, quotes included.
    static void appendJson(QString &line, QStringView text);

private:
    void beginRow();
    void beginField();

    QTextStream &m_out;
    bool m_json;
    // `"key":` for each column, ready to write.
    QStringList m_keys;
    QString m_line;
    qsizetype m_fields = 0;
    qint64 m_rows = 0;
};
