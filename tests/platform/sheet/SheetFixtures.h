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

// The parts of a zip package, in their stored order.
Parts zipParts(const QString &path);

// An OpenDocument spreadsheet with the given table XML (the <table:table> elements) and, when
// not empty, the name of the active table in settings.xml.
void writeOds(const QString &path, const QByteArray &tables, const QString &activeTable = {});

// A minimal OOXML workbook written by hand, for what libxlsxwriter does not write:
// `workbookExtra` goes into <workbook> before <sheets>, each sheet XML is the <sheetData> content.
void writeXlsx(const QString &path, const QByteArray &workbookExtra, const QList<QByteArray> &sheetData,
               const QByteArray &sharedStrings = {}, const QByteArray &styles = {});

// A BIFF8 workbook (.xls) in an OLE compound file. The cells go into sheet `activeSheet`, which the
// workbook marks active; the other sheets get one text cell "other".
struct XlsCell
{
    int row;    // 0-based
    int column; // 0-based
    // Formula kinds carry the formula's saved result (text, number, boolean as number, date).
    enum Kind {
        Text,
        Number,
        Date,
        DateTime,
        Time,
        FormulaText,
        FormulaNumber,
        FormulaBool,
        FormulaDate
    } kind;
    QString text;
    double number = 0;
};
// `small` leaves out the padding that keeps the workbook out of the compound file's mini stream;
// `passwordSet` marks the workbook encrypted (a FILEPASS record; the cells stay readable bytes).
QByteArray xlsWorkbook(const QList<XlsCell> &cells, const QStringList &sheetNames, int activeSheet = 0,
                       bool small = false, bool passwordSet = false);

} // namespace SheetFixtures
