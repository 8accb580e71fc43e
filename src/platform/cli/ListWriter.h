#pragma once

#include <QJsonArray>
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
    // Ends the output; in the JSON form the array, "[]" when there were no rows.
    void finish();

private:
    QTextStream &m_out;
    bool m_json;
    QStringList m_keys;
    QJsonArray m_rows;
};
