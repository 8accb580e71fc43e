#pragma once

// Order sheets as a shop platform exports them, written by a real spreadsheet writer. Only for
// tests that link libxlsxwriter.
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <xlsxwriter.h>

// Row 0 is the header; an empty text leaves the cell out; "#123" is written as a number.
inline void writeOrderXlsx(const QString &path, const QList<QStringList> &rows)
{
    lxw_workbook *wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const QString &text = rows.at(r).at(c);
            if (text.startsWith(QLatin1Char('#')))
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), text.mid(1).toDouble(), nullptr);
            else if (!text.isEmpty())
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), text.toUtf8().constData(), nullptr);
        }
    }
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
}
