#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTextStream>
#include <QVariantList>

// The rows of a list command: tab-separated lines by default, or with --json one JSON array of
// objects (UTF-8) whose keys are the column names given here.
class ListWriter
{
public:
    ListWriter(QTextStream &out, bool json, QStringList keys);

    // A caption line, written only in the tab-separated form.
    void header(const QStringList &captions);
    void row(const QVariantList &values);
    // The same row field by field, for lists of thousands of rows: no list of variants per row.
    // In the tab-separated form a text stays on its line: tabs and line breaks become spaces,
    // carriage returns go.
    void field(qint64 number);
    void field(QStringView text);
    void endRow();
    // Ends the output; in the JSON form the array, "[]" when there were no rows.
    void finish();

private:
    QTextStream &m_out;
    bool m_json;
    QStringList m_keys;
    QJsonArray m_rows;
    // The row being written by field(): its line or its object.
    QString m_line;
    QJsonObject m_object;
    qsizetype m_fields = 0;
};
