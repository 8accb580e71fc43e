#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Writers of small real spreadsheet files for the reader's tests.
namespace SheetFixtures {

using Parts = QList<QPair<QString, QByteArray>>;

// A zip package of the given parts (deflated), as a spreadsheet program stores it.
void writeZip(const QString &path, const Parts &parts);

// An OpenDocument spreadsheet with the given table XML (the <table:table> elements) and, when
// not empty, the name of the active table in settings.xml.
void writeOds(const QString &path, const QByteArray &tables, const QString &activeTable = {});

// A minimal OOXML workbook written by hand, for what libxlsxwriter does not write:
// `workbookExtra` goes into <workbook> before <sheets>, each sheet XML is the <sheetData> content.
void writeXlsx(const QString &path, const QByteArray &workbookExtra, const QList<QByteArray> &sheetData,
               const QByteArray &sharedStrings = {}, const QByteArray &styles = {});

// A BIFF8 workbook (.xls) in an OLE compound file, with one sheet of the given cells.
struct XlsCell
{
    int row;    // 0-based
    int column; // 0-based
    enum Kind { Text, Number, Date, DateTime, Time } kind;
    QString text;
    double number = 0;
};
QByteArray xlsWorkbook(const QList<XlsCell> &cells, const QStringList &sheetNames);

} // namespace SheetFixtures
