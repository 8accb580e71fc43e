/*
 * Checks how the sheet reader turns the cells of each supported format into text: CellText's
 * number and date formatting, xlsx files written by libxlsxwriter or assembled by hand, ODS, the
 * XML spreadsheet format and CSV in several encodings. It also checks files that must be refused,
 * for markup bounds or passwords. Each test writes a file into one temporary directory shared by
 * the whole run, then opens it with TSheetReader::open or reads it through readOrders and compares
 * the text with fixed strings. As the expectations show, readOrders yields every row from the
 * second to the last used one, padded or cut to eight columns, so cells past the eighth column
 * never appear in its results. Several tests reuse a file name, so each case writes its file
 * before reading it.
 */
#include "SheetFixtures.h"
#include "SheetOrders.h"

#include "customers/OrderSheet.h"
#include "platform/sheet/CellText.h"
#include "platform/sheet/SheetReader.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <iconv.h>
#include <optional>
#include <xlsxwriter.h>

using namespace SheetFixtures;
using namespace SheetOrders;

namespace {

// Builds a libxlsxwriter date-time with the time parts defaulting to zero, so a call with only a
// date gives midnight. The reader prints a midnight value as a date alone.
lxw_datetime dt(int y, int mo, int d, int h = 0, int mi = 0, double s = 0)
{
    return lxw_datetime{y, mo, d, h, mi, s};
}

} // namespace

// QtTest suite. Each private slot is one test, and a slot ending in _data supplies the rows its
// namesake runs once per row.
class TestSheetFormats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before any test. If the temporary directory could not be made, no test can write
    // its file, so the run stops here.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void numberText_data();
    void numberText();
    void dateText_data();
    void dateText();
    void isoDates_data();
    void isoDates();
    void dateFormats_data();
    void dateFormats();

    void xlsxConversions();
    void xlsxInlineStringsAndActiveSheet();
    void xlsxHandWritten();
    void chartSheetActive();
    void usedRangeStartingBelowRowOne();
    void headerOnlyAndEmptySheet();
    void kindToldByContent();
    void backslashEntryNames();
    void markupOutOfBounds_data();
    void markupOutOfBounds();
    void markupWithinBounds();
    void ods();
    void odsWithPassword();
    void xmlSpreadsheet();
    void xmlSpreadsheetVariants_data();
    void xmlSpreadsheetVariants();
    void csv_data();
    void csv();
    void csvFieldsCutAtTheBound();
    void gb18030AsIconvDecodesIt();

private:
    // Every fixture file lives in m_dir. A later test that uses the same name overwrites the
    // earlier file.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
};

// Rows pin CellText::number. It rounds to 15 significant digits and writes fixed notation for
// magnitudes from 1E-4 up to below 1E15, as the 0.0001 and 999999999999999 rows show. Outside that
// range it writes a mantissa with trailing zeros dropped, then "E" and the exponent, with no plus
// sign and no leading zeros.
void TestSheetFormats::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("mobile") << 13812345678.0 << "13812345678";
    // Rounding to 15 significant digits: 1.234567890123456|789 rounds the fifteenth digit up,
    // giving 1.23456789012346, and the exponent is 18.
    QTest::newRow("19-digit code") << 1234567890123456789.0 << "1.23456789012346E18";
    QTest::newRow("15 digits stay") << 999999999999999.0 << "999999999999999";
    // 1e15 needs sixteen digits in fixed form, so it leaves the fixed range and becomes "1E15".
    QTest::newRow("16 digits") << 1e15 << "1E15";
    QTest::newRow("1E-5") << 0.00001 << "1E-5";
    QTest::newRow("0.0001 stays fixed") << 0.0001 << "0.0001";
    QTest::newRow("0.00012") << 0.00012 << "0.00012";
    QTest::newRow("negative small") << -0.00002 << "-2E-5";
    QTest::newRow("negative") << -42.0 << "-42";
    QTest::newRow("decimals") << -12.5 << "-12.5";
    // The double sum is 0.30000000000000004, and rounding to 15 significant digits removes the
    // binary noise.
    QTest::newRow("binary noise") << 0.1 + 0.2 << "0.3";
    QTest::newRow("15 significant") << 3.14159265358979 << "3.14159265358979";
    QTest::newRow("rounded to 15") << 2.0 / 3.0 << "0.666666666666667";
    QTest::newRow("postcode") << 100000.0 << "100000";
    QTest::newRow("zero") << 0.0 << "0";
    // Negative zero must not print a minus sign.
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("large exponent") << 1.5e300 << "1.5E300";
    QTest::newRow("tiny") << 1e-10 << "1E-10";
    QTest::newRow("carry") << 9.9999999999999999 << "10";
}

// Each row's value must come out as exactly the row's text.
void TestSheetFormats::numberText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(CellText::number(value), text);
}

// Serials are day counts, with the fraction being the time of day. A whole serial prints as a
// date, a serial below 1 as a time only, and anything else as date and time, rounded to the
// nearest second.
void TestSheetFormats::dateText_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("text");
    // In the 1900 system, 45292 is 2024-01-01.
    QTest::newRow("midnight: date only") << 45292.0 << false << "2024-01-01";
    QTest::newRow("noon") << 45292.5 << false << "2024-01-01 12:00:00";
    QTest::newRow("time only") << 0.75 << false << "18:00:00";
    QTest::newRow("day 0 midnight") << 0.0 << false << "00:00:00";
    // 0.999999 of a day is 86399.9136 seconds. That rounds to 86400, which carries into the next
    // day at midnight, so only the date is printed.
    QTest::newRow("rounds to the next day") << 45292.999999 << false << "2024-01-02";
    QTest::newRow("rounds half a second") << 45292.0 + 10.6 / 86400 << false << "2024-01-01 00:00:11";
    QTest::newRow("1900-01-01") << 1.0 << false << "1900-01-01";
    // Serial 60 stands for a 29 February 1900 that never existed. Serial 59 must stay 28 February
    // and serial 61 must be 1 March.
    QTest::newRow("before the 1900 leap bug") << 59.0 << false << "1900-02-28";
    QTest::newRow("after the 1900 leap bug") << 61.0 << false << "1900-03-01";
    // The 1904 system counts 1462 days fewer: 45292 - 1462 = 43830 also gives 2024-01-01.
    QTest::newRow("1904 system") << 43830.0 << true << "2024-01-01";
    QTest::newRow("1904 time only") << 0.25 << true << "06:00:00";
}

void TestSheetFormats::dateText()
{
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(QString, text);
    // serialToDays moves a serial onto the day scale that dateTime formats. isoToDays produces the
    // same scale, so both paths share one formatter.
    QCOMPARE(CellText::dateTime(CellText::serialToDays(serial, date1904)), text);
}

// Fixes the rules of isoToDays as the rows show. Surrounding whitespace is trimmed. A Z or ±hh:mm
// or ±hhmm suffix is accepted but not applied. Fractions of a second are rounded. Time 24:00:00
// rolls over to the next day, and second 60 rolls over to the next minute. Rows are rejected for
// unpadded fields, impossible dates, a bare offset hour, years longer than four digits, non-ASCII
// digits or trailing characters.
void TestSheetFormats::isoDates_data()
{
    // The ISO date-times that ODS, OOXML "d" cells and Excel 2003 XML write, and what is not one.
    QTest::addColumn<QString>("iso");
    QTest::addColumn<QString>("text"); // empty: not a date
    const QList<QPair<const char *, const char *>> cases{
        {"2024-05-01T10:20:30", "2024-05-01 10:20:30"},
        {"2024-05-01T10:20:30.000", "2024-05-01 10:20:30"},
        {"2024-05-01T10:20:30.6", "2024-05-01 10:20:31"},
        {"2024-05-01 10:20", "2024-05-01 10:20:00"},
        {"2024-05-01", "2024-05-01"},
        {" \t2024-05-01T10:20:30Z \r\n", "2024-05-01 10:20:30"},
        {"2024-05-01T10:20:30+08:00", "2024-05-01 10:20:30"},
        {"2024-05-01T10:20:30-0500", "2024-05-01 10:20:30"},
        {"2024-05-01-05:00", "2024-05-01"},
        {"2024-05-01Z", "2024-05-01"},
        {"2024-05-01T10:20Z", "2024-05-01 10:20:00"},
        {"2024-05-01T24:00:00", "2024-05-02"},
        {"2024-05-01T10:20:60", "2024-05-01 10:21:00"},
        {"9999-12-31T23:59:59", "9999-12-31 23:59:59"},
        {"0999-01-01", "0999-01-01"},
        {"2024-05-01T10:60", ""},
        {"2024-05-01T10:20:61", ""},
        {"2024-02-30", ""},
        {"2024-5-1", ""},
        {"2024-05-01T10:20:3", ""},
        {"2024-05-01T", ""},
        {"2024-05-01T10:20:30.", ""},
        {"2024-05-01T10:20:30+08", ""},
        {"99999999999-01-01", ""},
        {"２０２４-05-01", ""},
        {"2024-05-01x", ""},
        {"abc", ""},
        {"", ""},
    };
    // Each input string doubles as its row's name, so a failing case reports the exact text that
    // was parsed.
    for (const auto &[iso, text] : cases)
        QTest::newRow(iso) << QString::fromUtf8(iso) << QString::fromUtf8(text);
}

void TestSheetFormats::isoDates()
{
    QFETCH(QString, iso);
    QFETCH(QString, text);
    // dateTime is called only when isoToDays accepts the input. A rejected input becomes an empty
    // string, which matches the rows marked as not a date.
    double days = 0;
    const bool isDate = CellText::isoToDays(iso, &days);
    QCOMPARE(isDate ? CellText::dateTime(days) : QString(), text);
}

// isDateFormatCode must find date or time tokens only in the live part of a code. Tokens inside
// quotes, after a backslash or inside brackets such as a colour do not count. An elapsed-hours
// bracket or a locale prefix does not stop a date from being found.
void TestSheetFormats::dateFormats_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("isDate");
    QTest::newRow("iso") << "yyyy-mm-dd hh:mm:ss" << true;
    QTest::newRow("chinese") << "yyyy\"年\"m\"月\"d\"日\"" << true;
    QTest::newRow("time") << "h:mm AM/PM" << true;
    QTest::newRow("elapsed") << "[h]:mm:ss" << true;
    // The bracketed locale prefix is skipped, and the date tokens after it make the code a date.
    QTest::newRow("locale prefix") << "[$-804]yyyy/m/d" << true;
    QTest::newRow("general") << "General" << false;
    QTest::newRow("decimals") << "0.00" << false;
    QTest::newRow("colour") << "[Red]#,##0.00" << false;
    // The letters of "days" are inside quotes and so are literal text, not tokens.
    QTest::newRow("quoted letters") << "0\" days\"" << false;
    QTest::newRow("escaped letter") << "0\\d" << false;
    QTest::newRow("padding") << "#,##0_);(#,##0)" << false;
    QTest::newRow("scientific") << "0.00E+00" << false;
    QTest::newRow("text") << "@" << false;
}

void TestSheetFormats::dateFormats()
{
    QFETCH(QString, code);
    QFETCH(bool, isDate);
    QCOMPARE(CellText::isDateFormatCode(code), isDate);
    // The built-in id checks do not depend on the row, so they run again for every data row. Each
    // id listed here must be classed the way it is asserted, whatever the format code column
    // holds.
    QVERIFY(CellText::isDateFormatId(14) && CellText::isDateFormatId(22) && CellText::isDateFormatId(31) &&
            CellText::isDateFormatId(57) && CellText::isDateFormatId(46));
    QVERIFY(!CellText::isDateFormatId(0) && !CellText::isDateFormatId(2) && !CellText::isDateFormatId(49) &&
            !CellText::isDateFormatId(37));
}

// Writes a real xlsx with libxlsxwriter, with shared strings, number formats and cached formula
// results. It then checks the text of each cell type. Number formats decide only whether a value
// is a date; a date is always printed in ISO form, whatever pattern its format holds.
void TestSheetFormats::xlsxConversions()
{
    const QString file = path(QStringLiteral("orders.xlsx"));
    lxw_workbook *wb = workbook_new(file.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "订单");
    lxw_format *dateTime = workbook_add_format(wb);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    lxw_format *builtinDate = workbook_add_format(wb);
    // Built-in format index 14 carries no format code in the file, so only the id tells the reader
    // that this cell is a date.
    format_set_num_format_index(builtinDate, 14);
    lxw_format *timeOnly = workbook_add_format(wb);
    format_set_num_format(timeOnly, "hh:mm:ss");
    lxw_format *chineseDate = workbook_add_format(wb);
    format_set_num_format(chineseDate, "yyyy\"年\"m\"月\"d\"日\"");
    lxw_format *twoDecimals = workbook_add_format(wb);
    format_set_num_format(twoDecimals, "0.00");
    lxw_format *textFormat = workbook_add_format(wb);
    format_set_num_format(textFormat, "@");

    writeHeader(ws);
    // A ninth column in both header and data. readOrders stops at eight columns, so the ninth
    // never shows up in the expected rows.
    worksheet_write_string(ws, 0, 8, "备注", nullptr);
    // Order 1: numbers as the shop's export often has them, dates with formats.
    worksheet_write_number(ws, 1, 0, 1234567890123456789.0, nullptr);
    // Surrounding spaces in strings must survive, as the expected first row keeps them.
    worksheet_write_string(ws, 1, 1, "张三", nullptr);
    worksheet_write_string(ws, 1, 2, "  北京市朝阳区 1 号  ", nullptr);
    worksheet_write_number(ws, 1, 3, 100000, nullptr);
    worksheet_write_number(ws, 1, 4, 13812345678.0, nullptr);
    worksheet_write_string(ws, 1, 5, "buyer_01", nullptr);
    lxw_datetime t1 = dt(2024, 5, 1, 10, 20, 30);
    worksheet_write_datetime(ws, 1, 6, &t1, dateTime);
    lxw_datetime t2 = dt(2024, 5, 2);
    worksheet_write_datetime(ws, 1, 7, &t2, builtinDate);
    worksheet_write_string(ws, 1, 8, "第九列", nullptr);
    // Order 2: text that looks like numbers, formulas, booleans, small and negative numbers.
    worksheet_write_string(ws, 2, 0, "1234567890123456789", textFormat);
    // Formulas are read through their cached results: this one's string result and the next one's
    // number 3. The formulas themselves are not read.
    worksheet_write_formula_str(ws, 2, 1, "=\"李\"&\"四\"", nullptr, "李四");
    worksheet_write_formula_num(ws, 2, 2, "=1+2", nullptr, 3);
    worksheet_write_number(ws, 2, 3, -12.5, nullptr);
    worksheet_write_number(ws, 2, 4, 0.00001, nullptr);
    worksheet_write_boolean(ws, 2, 5, 1, nullptr);
    worksheet_write_number(ws, 2, 6, 0.75, timeOnly);
    lxw_datetime t3 = dt(2024, 1, 1);
    worksheet_write_datetime(ws, 2, 7, &t3, chineseDate);
    // Order 3: a date number without a date format, a time that rounds into the next day.
    worksheet_write_string(ws, 3, 0, "00123", nullptr);
    // The unwritten columns of this row come back as empty strings, and a false boolean reads as
    // "False".
    worksheet_write_boolean(ws, 3, 5, 0, nullptr);
    // 59.6 seconds rounds up to midnight, so the expected cell is the next day's date with no
    // time.
    lxw_datetime t4 = dt(2024, 5, 1, 23, 59, 59.6);
    worksheet_write_datetime(ws, 3, 6, &t4, dateTime);
    // 45292 is a date serial, but "0.00" is no date format, so it prints as the plain number
    // "45292". The format's two decimals are not applied.
    worksheet_write_number(ws, 3, 7, 45292, twoDecimals);
    // Closing writes the file and frees the workbook; the file can be read only after this
    // succeeds.
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

    QString error;
    // Three data rows are expected, since reading starts below the header.
    const auto rows = readOrders(file, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0], (QStringList{"1.23456789012346E18", "张三", "  北京市朝阳区 1 号  ", "100000",
                                   "13812345678", "buyer_01", "2024-05-01 10:20:30", "2024-05-02"}));
    QCOMPARE(rows[1], (QStringList{"1234567890123456789", "李四", "3", "-12.5", "1E-5", "True", "18:00:00",
                                   "2024-01-01"}));
    // Blank cells in the middle of a row are padded to empty strings so that every row keeps eight
    // fields.
    QCOMPARE(rows[2], (QStringList{"00123", "", "", "", "", "False", "2024-05-02", "45292"}));

    // The same file named .xlsm, or with no telling name at all, reads the same.
    for (const QString &name : {QStringLiteral("orders.xlsm"), QStringLiteral("orders.dat")}) {
        // QFile::copy refuses to overwrite, so an older copy is removed first. The .dat name shows
        // that the kind is found from the content, not from the extension.
        QFile::remove(path(name));
        QVERIFY(QFile::copy(file, path(name)));
        QCOMPARE(readOrders(path(name)), rows);
    }
}

// Constant-memory workbooks write strings inline instead of into a shared-strings part. The second
// sheet is saved as active, so the reader must open that sheet and not the first one.
void TestSheetFormats::xlsxInlineStringsAndActiveSheet()
{
    // Constant-memory mode writes every string inline, as many exporters do.
    const QString file = path(QStringLiteral("inline.xlsx"));
    // Zero-initialised so that every option other than constant_memory keeps libxlsxwriter's
    // default.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(file.toUtf8().constData(), &options);
    lxw_worksheet *first = workbook_add_worksheet(wb, "说明");
    worksheet_write_string(first, 0, 0, "这不是订单", nullptr);
    worksheet_write_string(first, 5, 0, "也不是", nullptr);
    lxw_worksheet *orders = workbook_add_worksheet(wb, "订单");
    writeHeader(orders);
    worksheet_write_string(orders, 1, 0, "D001", nullptr);
    worksheet_write_string(orders, 1, 1, "王五", nullptr);
    worksheet_write_number(orders, 1, 4, 13900000000.0, nullptr);
    // Marks the orders sheet as the active tab. The reader follows it past the first sheet, as
    // sheetName shows.
    worksheet_activate(orders);
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

    QString error;
    // open reports the whole sheet list, but sheetName is the sheet it chose to read.
    const auto sheet = TSheetReader::open(file, &error);
    QVERIFY2(sheet, qPrintable(error));
    QCOMPARE(sheet->sheetNames(), (QStringList{"说明", "订单"}));
    QCOMPARE(sheet->sheetName(), QStringLiteral("订单"));
    QCOMPARE(sheet->kind(), TSheetReader::Kind::Xlsx);
    // row8 pads the five given fields to eight with empty strings.
    QCOMPARE(readOrders(file), (QList<QStringList>{row8({"D001", "王五", "", "", "13900000000"})}));
}

// The workbook, shared strings and styles are built by hand through writeXlsx. That covers what
// libxlsxwriter never writes: cells without references take the next column, and a row without r
// takes the next row. The phonetic run is left out of the rich string, the _x000D_/_x000A_ escapes
// become CR and LF, and an error value stays as text.
void TestSheetFormats::xlsxHandWritten()
{
    // What other writers do: the 1904 date system, cells without references, ISO date cells,
    // error values, rich shared strings with phonetic runs, escaped control characters, a
    // styled empty cell that still belongs to the used range, and the second sheet active.
    const QString file = path(QStringLiteral("hand.xlsx"));
    // Style 1 uses custom format 170 and style 2 uses built-in format 14. The cells pick them by
    // their s index.
    const QByteArray styles =
        "<numFmts count=\"1\"><numFmt numFmtId=\"170\" formatCode=\"yyyy/m/d h:mm\"/></numFmts>"
        "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"170\"/><xf numFmtId=\"14\"/>"
        "</cellXfs>";
    // Shared strings are indexed from zero by the cells' t="s" values. String 1 joins its two runs
    // and keeps the preserved trailing space.
    const QByteArray strings = "<si><t>订单</t></si>"
                               "<si><r><t>赵</t></r><r><t xml:space=\"preserve\">六 </t></r>"
                               "<rPh sb=\"0\" eb=\"1\"><t>ZHAO</t></rPh></si>"
                               "<si><t>第一行_x000D__x000A_第二行</t></si>";
    // The first sheet has one cell, so that the active-tab choice can be told apart from falling
    // back to the first sheet.
    const QByteArray other = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>别的表</t></is></c></row>";
    // Row 2 has no r, so it follows row 1. Its eight unreferenced cells fill columns 1 to 8, which
    // gives lastColumn 8. The empty styled C4 still extends the used range to row 4.
    const QByteArray data = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                            "<row><c t=\"inlineStr\"><is><t>X1</t></is></c><c t=\"s\"><v>1</v></c>"
                            "<c t=\"s\"><v>2</v></c><c s=\"1\"><v>43830.5</v></c><c s=\"2\"><v>1</v></c>"
                            "<c t=\"e\"><v>#N/A</v></c><c t=\"d\"><v>2024-03-04T05:06:07</v></c>"
                            "<c t=\"str\"><v>公式</v></c></row>"
                            "<row r=\"4\"><c r=\"C4\" s=\"1\"/></row>";
    // date1904 moves every serial onto the 1904 system: 43830.5 becomes 2024-01-01 12:00:00, and
    // serial 1 becomes 1904-01-02. activeTab is zero-based, so 1 picks the second sheet.
    writeXlsx(file, "<workbookPr date1904=\"1\"/><bookViews><workbookView activeTab=\"1\"/></bookViews>",
              {other, data}, strings, styles);
    QString error;
    const auto sheet = TSheetReader::open(file, &error);
    QVERIFY2(sheet, qPrintable(error));
    QCOMPARE(sheet->sheetName(), QStringLiteral("Sheet2"));
    // The used range is 1-based and comes from cell references and rows, not from which cells hold
    // values.
    const TSheetRange range = sheet->usedRange();
    QCOMPARE(range.firstRow, 1);
    QCOMPARE(range.lastRow, 4);
    QCOMPARE(range.lastColumn, 8);
    const auto rows = readOrders(file);
    // Rows 2 to 4 are returned, because the styled empty cell in row 4 belongs to the used range.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0], (QStringList{"X1", "赵六 ", "第一行\r\n第二行", "2024-01-01 12:00:00", "1904-01-02",
                                   "#N/A", "2024-03-04 05:06:07", "公式"}));
    // Row 3 was never written and row 4 holds only an empty cell, so both come back as eight empty
    // fields.
    QCOMPARE(rows[1], row8({}));
    QCOMPARE(rows[2], row8({}));

    // activeTab pointing nowhere: the first sheet.
    writeXlsx(file, "<bookViews><workbookView activeTab=\"7\"/></bookViews>", {other, data}, strings, styles);
    QCOMPARE(TSheetReader::open(file, &error)->sheetName(), QStringLiteral("Sheet1"));
}

// A chart sheet saved as the active tab has no cells. The reader then passes over it and over the
// empty worksheet, takes the worksheet with data and reports the chart in passedOver. With no such
// worksheet, open fails and the error names the chart. The command-line paths are checked for both
// outcomes as well.
void TestSheetFormats::chartSheetActive()
{
    // The chart saved as the shown tab, an empty worksheet before it: the orders beside it are read.
    for (const bool withOrders : {true, false}) {
        // The loop flag is part of the file name, so the two passes write different files.
        const QString file = path(QStringLiteral("chart-%1.xlsx").arg(withOrders));
        lxw_workbook *wb = workbook_new(file.toUtf8().constData());
        workbook_add_worksheet(wb, "空表");
        // Added between the empty worksheet and the orders sheet, so the fallback has to look
        // beyond it.
        lxw_chartsheet *cs = workbook_add_chartsheet(wb, "图表1");
        if (withOrders) {
            lxw_worksheet *ws = workbook_add_worksheet(wb, "订单");
            writeHeader(ws);
            worksheet_write_string(ws, 1, 0, "C1", nullptr);
            worksheet_write_number(ws, 1, 4, 13700000000.0, nullptr);
        }
        // The chart is given a series on the empty sheet so that it has something to plot and the
        // chart sheet can be written.
        lxw_chart *chart = workbook_add_chart(wb, LXW_CHART_COLUMN);
        chart_add_series(chart, nullptr, "='空表'!$A$1:$A$2");
        QCOMPARE(chartsheet_set_chart(cs, chart), LXW_NO_ERROR);
        // Makes the chart sheet the active tab.
        chartsheet_activate(cs);
        QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

        QString error;
        // open and runReadSheet each open the file on their own. The error from open and the
        // command's status are checked separately below.
        const auto sheet = TSheetReader::open(file, &error);
        QString out, err;
        QTextStream o(&out), e(&err);
        // runReadSheet writes to the two streams and returns the process status: 1 when no sheet
        // can be read, 0 otherwise.
        const int status = OrderSheet::runReadSheet({QStringLiteral("--show-map"), file}, o, e);
        if (!withOrders) {
            // Nothing to fall back to: the chart is named.
            QVERIFY(!sheet);
            // The message names the active chart sheet, since there is nothing to fall back to.
            QCOMPARE(error, QStringLiteral("当前工作表“图表1”是图表，没有数据"));
            QCOMPARE(status, 1);
            continue;
        }
        QVERIFY2(sheet, qPrintable(error));
        QCOMPARE(sheet->sheetName(), QStringLiteral("订单"));
        // passedOver names the active sheet that was skipped, here the chart.
        QCOMPARE(sheet->passedOver(), QStringLiteral("图表1"));
        QCOMPARE(readOrders(file), (QList<QStringList>{row8({"C1", "", "", "", "13700000000"})}));
        QCOMPARE(status, 0);
        // Line index 1 of the --show-map output, the second line, reports which sheet was chosen
        // and why the active one was skipped.
        QCOMPARE(out.section(QLatin1Char('\n'), 1, 1),
                 QStringLiteral("工作表 ← “订单”（当前工作表“图表1”是图表，没有数据）"));
        out.clear();
        // The read command prints each data row as eight tab-separated fields ending in a newline,
        // with the header left out.
        QCOMPARE(readSheetCommand(file, &out, &err), 0);
        QCOMPARE(out, QStringLiteral("C1\t\t\t\t13700000000\t\t\t\n"));
    }
}

// The header sits in row 3, not row 1. readOrders still returns every row from row 2 to the last
// used row, so the header appears as data and the empty row above it is included. That keeps the
// final orders from being cut off.
void TestSheetFormats::usedRangeStartingBelowRowOne()
{
    // Rows 1 and 2 empty, the header in row 3, four orders in rows 4 to 7, a ninth-column note in row 8.
    const QString file = path(QStringLiteral("low.xlsx"));
    lxw_workbook *wb = workbook_new(file.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    // The second argument is libxlsxwriter's 0-based row, so the header lands in 1-based row 3.
    writeHeader(ws, 2);
    for (int i = 0; i < 4; ++i)
        worksheet_write_string(ws, lxw_row_t(3 + i), 0, QStringLiteral("O%1").arg(i + 1).toUtf8().constData(),
                               nullptr);
    // 0-based row 7, column 8 is 1-based row 8, column 9. That cell alone makes row 8 the last
    // used row.
    worksheet_write_string(ws, 7, 8, "只在第九列", nullptr);
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

    const auto sheet = TSheetReader::open(file, nullptr);
    QVERIFY(sheet);
    // The used range reports 1-based rows, from the first row that holds something.
    QCOMPARE(sheet->usedRange().firstRow, 3);
    QCOMPARE(sheet->usedRange().lastRow, 8);
    // Every row from 2 to the last used row: no order is lost at the end.
    const auto rows = readOrders(file);
    // Rows 2 to 8, which makes seven rows: one empty, the header, four orders and the row with
    // only a ninth-column note.
    QCOMPARE(rows.size(), 7);
    QCOMPARE(rows[0], row8({}));
    // readOrders does not look for the header, so the header row here is returned like any other
    // row.
    QCOMPARE(rows[1], header);
    QCOMPARE(rows[2].first(), QStringLiteral("O1"));
    QCOMPARE(rows[5].first(), QStringLiteral("O4"));
    QCOMPARE(rows[6], row8({})); // the ninth column is not read, but its row is
}

// A header with no rows under it, and a sheet with no cells at all, both read as no orders and no
// error. Opening an empty sheet still succeeds.
void TestSheetFormats::headerOnlyAndEmptySheet()
{
    const QString file = path(QStringLiteral("header.xlsx"));
    lxw_workbook *wb = workbook_new(file.toUtf8().constData());
    writeHeader(workbook_add_worksheet(wb, nullptr));
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
    QString error;
    // No error is reported here: a header with nothing under it is an empty result, not a failure.
    QVERIFY(readOrders(file, &error).isEmpty());
    QVERIFY(error.isEmpty());

    const QString blank = path(QStringLiteral("blank.xlsx"));
    wb = workbook_new(blank.toUtf8().constData());
    workbook_add_worksheet(wb, nullptr);
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
    const auto sheet = TSheetReader::open(blank, &error);
    QVERIFY2(sheet, qPrintable(error));
    // A worksheet with no cells opens with an empty used range; it is not refused.
    QVERIFY(sheet->usedRange().isEmpty());
    QVERIFY(readOrders(blank).isEmpty());
}

// The format is told from the bytes, not from the extension: CSV text named .xlsx and an ODS
// package named .xls are each read by their own reader.
void TestSheetFormats::kindToldByContent()
{
    // A CSV named .xlsx and an ODS named .xls are read by what they are.
    QFile csv(path(QStringLiteral("really-csv.xlsx")));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("h\nA,B\n");
    csv.close();
    auto sheet = TSheetReader::open(csv.fileName(), nullptr);
    QVERIFY(sheet);
    QCOMPARE(sheet->kind(), TSheetReader::Kind::Csv);
    // cellText takes 1-based row and column. Row 2, column 2 is the second field of the second
    // line, even though the header line has only one field.
    QCOMPARE(sheet->cellText(2, 2), QStringLiteral("B"));

    // writeOds wraps the given table markup in a complete ODS package.
    writeOds(path(QStringLiteral("really-ods.xls")),
             "<table:table table:name=\"T\"><table:table-row><table:table-cell office:value-type=\"string\">"
             "<text:p>h</text:p></table:table-cell></table:table-row></table:table>");
    sheet = TSheetReader::open(path(QStringLiteral("really-ods.xls")), nullptr);
    QVERIFY(sheet);
    // Only the kind is checked here; the content detection is what this case covers.
    QCOMPARE(sheet->kind(), TSheetReader::Kind::Ods);
}

// Zip entry names stored with backslashes must be read as folder separators. Two passes check
// this: one with every entry renamed and one with only the worksheet entries renamed, so mixed
// separators within one package are also covered.
void TestSheetFormats::backslashEntryNames()
{
    // Writers on Windows that store xl\workbook.xml: read as folders, whether every name or only some.
    const QString sound = path(QStringLiteral("slashes.xlsx"));
    lxw_workbook *wb = workbook_new(sound.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "订单");
    writeHeader(ws);
    worksheet_write_string(ws, 1, 0, "B1", nullptr);
    worksheet_write_number(ws, 1, 4, 13800000000.0, nullptr);
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
    const QList<QStringList> orders{row8({"B1", "", "", "", "13800000000"})};
    for (const bool every : {true, false}) {
        // zipParts returns the package as name and bytes pairs, taken again from the unaltered
        // file on each pass.
        Parts parts = zipParts(sound);
        // Makes sure the package was read at all, so that the renaming below has entries to act
        // on.
        QVERIFY(parts.size() > 3);
        // With every unset, only the entries under xl/worksheets get backslashes.
        for (auto &part : parts)
            if (every || part.first.startsWith(QLatin1String("xl/worksheets")))
                part.first.replace(QLatin1Char('/'), QLatin1Char('\\'));
        const QString file = path(QStringLiteral("backslashes.xlsx"));
        // Both passes write the same output name, so the second pass replaces the first file.
        writeZip(file, parts);
        QString error;
        QCOMPARE(readOrders(file, &error), orders);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
}

// Each row puts one kind of excess markup into one part of a package that is otherwise valid. Open
// must refuse it, and the error must contain a reason word for the kind of excess and the name of
// the part. Attributes are checked in the workbook, in a sheet root, in a row and in an ODS table.
// Element counts, namespaces in scope and a document type declaration are checked too.
void TestSheetFormats::markupOutOfBounds_data()
{
    // Markup no spreadsheet program writes, each kind in a part read by each kind of reader: the
    // file is refused, in time linear in its size, naming what is out of bounds.
    QTest::addColumn<QString>("part");
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("reason");
    // Forty thousand distinct attributes on one start tag, enough to pass whatever bound the
    // parser keeps on attributes.
    QByteArray attributes;
    for (int i = 0; i < 40000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"1\"";
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray sheetData = "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>";
    QTest::newRow("attributes in the workbook")
        << "xl/workbook.xml"
        << "<workbook " + ns + "><workbookPr" + attributes + "/></workbook>"
        << "属性";
    QTest::newRow("attributes in a sheet")
        << "xl/worksheets/sheet1.xml"
        << "<worksheet " + ns + attributes + ">" + sheetData + "</worksheet>"
        << "属性";
    QTest::newRow("attributes in a plain row")
        << "xl/worksheets/sheet1.xml"
        << "<worksheet " + ns + "><sheetData><row" + attributes + "/></sheetData></worksheet>"
        << "属性";
    QTest::newRow("attributes in an ODS table") << "content.xml"
                                                << "<table:table table:name=\"T\"" + attributes + "/>"
                                                << "属性";
    // Seventy thousand empty elements, far more than a relationships part lists.
    QByteArray relationships =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int i = 0; i < 70000; ++i)
        relationships += "<a/>";
    QTest::newRow("elements in the relationships")
        << "xl/_rels/workbook.xml.rels" << relationships + "</Relationships>"
        << "元素";
    // One element more than SheetLimits::maxPartElements, since the loop runs up to and including
    // the bound. The limit is exceeded by exactly one.
    QByteArray styles = "<styleSheet " + ns + ">";
    // Five MiB is reserved up front so that building the long string does not keep reallocating.
    styles.reserve(5 << 20);
    for (int i = 0; i <= SheetLimits::maxPartElements; ++i)
        styles += "<a/>";
    QTest::newRow("elements in the styles") << "xl/styles.xml" << styles + "</styleSheet>"
                                            << "元素";
    // Three hundred nested elements, each declaring its own prefix. All of these declarations are
    // in scope at once at the innermost level.
    QByteArray nested;
    for (int i = 0; i < 300; ++i)
        nested += "<p" + QByteArray::number(i) + ":x xmlns:p" + QByteArray::number(i) + "=\"u" +
                  QByteArray::number(i) + "\">";
    QTest::newRow("namespaces in scope") << "xl/workbook.xml"
                                         << "<workbook " + ns + ">" + nested + "</workbook>"
                                         << "命名空间";
    // The entity expands into markup. A file with a document type declaration must be refused
    // before any expansion happens.
    QTest::newRow("document type") << "xl/workbook.xml"
                                   << "<!DOCTYPE workbook [<!ENTITY s \"<sheet name='x'/>\">]><workbook " +
                                          ns + ">&s;&s;</workbook>"
                                   << "文档类型";
}

// Builds a sound package of the kind the row's part belongs to and swaps that part's bytes for the
// row's markup. It then checks that the package is refused for the stated reason.
void TestSheetFormats::markupOutOfBounds()
{
    QFETCH(QString, part);
    QFETCH(QByteArray, xml);
    QFETCH(QString, reason);
    // content.xml belongs to ODS, and every other part to xlsx, so the sound file takes that
    // suffix.
    const QString sound =
        path(QStringLiteral("sound.") + (part == QLatin1String("content.xml") ? "ods" : "xlsx"));
    // The placeholder table is replaced in content.xml below. The xlsx package is given styles so
    // that the styles row has a part to replace.
    if (part == QLatin1String("content.xml"))
        writeOds(sound, "<table:table table:name=\"T\"/>");
    else
        writeXlsx(sound, {}, {"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}, {}, "<cellXfs/>");
    Parts parts = zipParts(sound);
    // Makes sure the named part exists, so that the refusal comes from the injected markup and not
    // from the part being absent.
    bool replaced = false;
    // QByteArray::replace edits p.second in place and returns it, so the ODS branch keeps the rest
    // of the document around the new table.
    for (auto &p : parts) {
        if (p.first != part)
            continue;
        // ODS tables go inside the document's body.
        p.second = part == QLatin1String("content.xml")
                       ? p.second.replace("<table:table table:name=\"T\"/>", xml)
                       : xml;
        replaced = true;
    }
    // Checks the flag set when the named part was found and replaced.
    QVERIFY(replaced);
    const QString file = path(QStringLiteral("hostile.") + QFileInfo(sound).suffix());
    writeZip(file, parts);
    QString error;
    // Failing to open is not enough on its own. The error is checked below for both the reason and
    // the part.
    QVERIFY(!TSheetReader::open(file, &error));
    // The error must name both the reason and the part, so that an unrelated failure does not pass
    // as the expected refusal.
    QVERIFY2(error.contains(reason) && error.contains(part), qPrintable(error));
}

// Only real markup counts toward the bounds. Attributes inside a processing instruction, a comment
// or CDATA add nothing. A '>' or '/' inside an attribute value is not a tag boundary. Namespace
// declarations on siblings are counted only while those siblings are open.
void TestSheetFormats::markupWithinBounds()
{
    // What the bounds count is what the parser reads as markup: many attributes inside a comment,
    // CDATA or an instruction, '>' and '/' in values, and many declarations that are never in
    // scope at once all pass.
    QByteArray attributes;
    for (int i = 0; i < 400; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"1\"";
    // Four sibling extLst elements, each declaring 200 prefixes: 800 in total, but never more than
    // 200 in scope at once. The 300 nested declarations in the refusal test are all in scope
    // together.
    QByteArray siblings;
    for (int s = 0; s < 4; ++s) {
        siblings += "<extLst";
        for (int i = 0; i < 200; ++i)
            siblings += " xmlns:p" + QByteArray::number(i) + "=\"u\"";
        // Alternates self-closing and open/close forms, so that scope ends correctly both ways.
        siblings += (s % 2 ? "/>" : "><ext/></extLst>");
    }
    const QString file = path(QStringLiteral("bounds.xlsx"));
    // The first argument goes into the workbook part, so all of this markup sits in
    // xl/workbook.xml beside the sheet.
    writeXlsx(file,
              "<?pi" + attributes + " ?><!--<x" + attributes +
                  "/>--><definedNames><definedName name=\"a\" "
                  "comment=\"x > y / z\"><![CDATA[<x" +
                  attributes + "/>]]></definedName></definedNames>" + siblings,
              {"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>定单编码</t></is></c></row>"});
    QString error;
    const auto sheet = TSheetReader::open(file, &error);
    QVERIFY2(sheet, qPrintable(error));
    QCOMPARE(sheet->cellText(1, 1), QStringLiteral("定单编码"));
}

// ODS cells come from their office attributes, not from their displayed text. The float value
// replaces the rounded display, and an annotation's text is left out. A text:s with c=3 becomes
// three spaces, paragraphs are joined by newlines and text:tab becomes a tab. Repeated rows and
// columns are expanded, and a covered cell takes up its column. Trailing repeated empty cells and
// rows stay outside the used range.
void TestSheetFormats::ods()
{
    const QString file = path(QStringLiteral("orders.ods"));
    const QByteArray first = "<table:table table:name=\"说明\"><table:table-row><table:table-cell "
                             "office:value-type=\"string\"><text:p>不是订单</text:p></table:table-cell>"
                             "</table:table-row></table:table>";
    // The 1024 repeated column declarations describe columns only and must not widen the used
    // range.
    const QByteArray orders =
        "<table:table table:name=\"订单\">"
        "<table:table-column table:number-columns-repeated=\"1024\"/>"
        "<table:table-header-rows><table:table-row><table:table-cell office:value-type=\"string\" "
        "table:number-columns-repeated=\"8\"><text:p>头</text:p></table:table-cell></table:table-row>"
        "</table:table-header-rows>"
        "<table:table-row>"
        "<table:table-cell office:value-type=\"float\" office:value=\"1234567890123456789\" "
        "calcext:value-type=\"float\">"
        "<text:p>1.23457E+018</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p>孙<text:s text:c=\"3\"/>七</text:p>"
        "<office:annotation><text:p>批注不算</text:p></office:annotation></table:table-cell>"
        "<table:table-cell "
        "office:value-type=\"string\"><text:p>第一段</text:p><text:p>第二段<text:tab/>末</text:p>"
        "</table:table-cell>"
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"><text:p>TRUE</text:p>"
        "</table:table-cell>"
        "<table:table-cell office:value-type=\"float\" "
        "office:value=\"13812345678\"><text:p>13812345678</text:p>"
        "</table:table-cell>"
        "<table:covered-table-cell/>"
        "<table:table-cell office:value-type=\"date\" "
        "office:date-value=\"2024-05-01T10:20:30\"><text:p>x</text:p>"
        "</table:table-cell>"
        "<table:table-cell office:value-type=\"time\" office:time-value=\"PT18H00M00S\"><text:p>x</text:p>"
        "</table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p>第九列</text:p></table:table-cell>"
        "<table:table-cell table:number-columns-repeated=\"16000\"/>"
        "</table:table-row>"
        "<table:table-row table:number-rows-repeated=\"2\">"
        "<table:table-cell office:value-type=\"string\" "
        "table:number-columns-repeated=\"2\"><text:p>重复</text:p>"
        "</table:table-cell>"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-05-02\"/>"
        "<table:table-cell office:value-type=\"percentage\" office:value=\"0.00001\"/>"
        "<table:table-cell office:value-type=\"currency\" office:value=\"-12.5\"/>"
        "</table:table-row>"
        // The empty rest of the sheet, as spreadsheet programs write it.
        "<table:table-row table:number-rows-repeated=\"1048572\"><table:table-cell "
        "table:number-columns-repeated=\"1024\"/></table:table-row>"
        "</table:table>";
    // The third argument names the active table in the settings, which is why the second table is
    // read.
    writeOds(file, first + orders, QStringLiteral("订单"));

    QString error;
    const auto sheet = TSheetReader::open(file, &error);
    QVERIFY2(sheet, qPrintable(error));
    QCOMPARE(sheet->sheetNames(), (QStringList{"说明", "订单"}));
    QCOMPARE(sheet->sheetName(), QStringLiteral("订单"));
    // Row 1 is the header row, row 2 holds the data, and the twice-repeated row gives rows 3 and
    // 4. The 1048572 empty repeated rows after them do not count.
    QCOMPARE(sheet->usedRange().lastRow, 4);
    // Nine cells carry content or cover a column: the ninth is the string in column 9. The 16000
    // trailing empty repeats are not counted.
    QCOMPARE(sheet->usedRange().lastColumn, 9);
    const auto rows = readOrders(file);
    QCOMPARE(rows.size(), 3);
    // The covered cell is column 6 and comes back empty. The time value PT18H00M00S prints as a
    // time only.
    QCOMPARE(rows[0], (QStringList{"1.23456789012346E18", "孙   七", "第一段\n第二段\t末", "True",
                                   "13812345678", "", "2024-05-01 10:20:30", "18:00:00"}));
    // Repeating the row copies every cell, including the two-times repeated string. Percentage and
    // currency values print as plain numbers.
    const QStringList repeated{"重复", "重复", "2024-05-02", "1E-5", "-12.5", "", "", ""};
    QCOMPARE(rows[1], repeated);
    QCOMPARE(rows[2], repeated);

    // Without settings the first table is read.
    writeOds(file, first + orders);
    // Without a settings part the first table is chosen.
    QCOMPARE(TSheetReader::open(file, nullptr)->sheetName(), QStringLiteral("说明"));
    // Settings naming a table that is not there: also the first.
    writeOds(file, first + orders, QStringLiteral("没有这张表"));
    // A settings part naming a table that does not exist also falls back to the first table.
    QCOMPARE(TSheetReader::open(file, nullptr)->sheetName(), QStringLiteral("说明"));
}

// The encrypted bytes are opaque to the XML parser. Only encryption data in the manifest separates
// a password-protected file, which gets a message asking for the password to be removed, from a
// damaged one. A manifest with no encryption must not stop reading.
void TestSheetFormats::odsWithPassword()
{
    // Encrypted parts are noise to the XML parser; only the manifest tells a password from damage.
    const QByteArray noise = QByteArray::fromHex("8f3a11d2e07c5b9a4461f0c3") + QByteArray(64, '\x9c');
    // Wraps the given entries in a manifest that also has the root entry declaring the spreadsheet
    // media type.
    const auto manifest = [](const QByteArray &entries) -> QByteArray {
        return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
                          "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
                          "manifest:version=\"1.3\"><manifest:file-entry manifest:full-path=\"/\" "
                          "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>") +
               entries + "</manifest:manifest>";
    };
    // Encryption data inside a file entry is what marks that entry as encrypted.
    const QByteArray encrypted =
        "<manifest:encryption-data "
        "manifest:checksum-type=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0#"
        "sha256-1k\" manifest:checksum=\"AAAA\"><manifest:algorithm "
        "manifest:algorithm-name=\"http://www.w3.org/"
        "2001/04/xmlenc#aes256-cbc\" manifest:initialisation-vector=\"AAAA\"/></manifest:encryption-data>";
    const QByteArray mimetype = "application/vnd.oasis.opendocument.spreadsheet";
    const QString locked = QStringLiteral("文件设有打开密码，请先在表格程序中去掉密码再读取");
    const QByteArray table = "<table:table table:name=\"T\"><table:table-row><table:table-cell "
                             "office:value-type=\"string\"><text:p>h</text:p></table:table-cell>"
                             "</table:table-row></table:table>";
    // A normal package is written first, so that the last case can reuse its content part.
    const QString plain = path(QStringLiteral("plain.ods"));
    writeOds(plain, table);
    // Takes the bytes of the second entry of the plain package's parts to use as the readable
    // content.
    const QByteArray content = zipParts(plain).value(1).second;

    // A case with an empty error must open and read, and any other case must fail with exactly
    // that error.
    const struct
    {
        const char *name;
        Parts parts;
        QString error; // empty: reads
    } cases[] = {
        {"each part encrypted",
         {{"mimetype", mimetype},
          {"content.xml", noise},
          {"META-INF/manifest.xml",
           manifest(
               "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\" "
               "manifest:size=\"900\">" +
               encrypted + "</manifest:file-entry>")}},
         locked},
        {"whole package encrypted, no content.xml",
         {{"mimetype", mimetype},
          {"encrypted-package", noise},
          {"META-INF\\manifest.xml",
           manifest("<manifest:file-entry manifest:full-path=\"encrypted-package\" "
                    "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\">" +
                    encrypted + "</manifest:file-entry>")}},
         locked},
        {"manifest without a password",
         {{"mimetype", mimetype},
          {"content.xml", content},
          {"META-INF/manifest.xml", manifest("<manifest:file-entry manifest:full-path=\"content.xml\" "
                                             "manifest:media-type=\"text/xml\"/>")}},
         {}},
    };
    // Every case writes the same file name, replacing the previous case's package.
    for (const auto &c : cases) {
        const QString file = path(QStringLiteral("locked.ods"));
        writeZip(file, c.parts);
        QString error;
        const auto sheet = TSheetReader::open(file, &error);
        // Success or failure must match the case, and the whole error string must match as well.
        // On success that means the error stays empty.
        QVERIFY2(bool(sheet) == c.error.isEmpty(), c.name);
        QCOMPARE(error, c.error);
        if (sheet)
            QCOMPARE(sheet->cellText(1, 1), QStringLiteral("h"));
    }
}

// XML spreadsheet files are detected despite the .xls name. The ActiveSheet index is zero-based,
// and ss:Index moves both cells and rows. ss:MergeAcross makes a cell take up the columns after
// it, and inline html markup inside Data adds its text.
void TestSheetFormats::xmlSpreadsheet()
{
    // The Excel 2003 XML format, as shop back ends export it under an .xls name.
    const QByteArray xml =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:html=\"http://www.w3.org/TR/REC-html40\">"
        "<ExcelWorkbook "
        "xmlns=\"urn:schemas-microsoft-com:office:excel\"><ActiveSheet>1</ActiveSheet></ExcelWorkbook>"
        "<Worksheet ss:Name=\"说明\"><Table><Row><Cell><Data "
        "ss:Type=\"String\">x</Data></Cell></Row></Table></Worksheet>"
        "<Worksheet ss:Name=\"订单\"><Table>"
        "<Row><Cell><Data ss:Type=\"String\">定单编码</Data></Cell></Row>"
        "<Row><Cell><Data ss:Type=\"Number\">1234567890123456789</Data></Cell>"
        "<Cell><ss:Data ss:Type=\"String\"><html:B>张</html:B>三</ss:Data></Cell>"
        "<Cell ss:Index=\"4\" ss:MergeAcross=\"1\"><Data ss:Type=\"Number\">100000</Data></Cell>"
        "<Cell><Data ss:Type=\"Boolean\">1</Data></Cell>"
        "<Cell><Data ss:Type=\"DateTime\">2024-05-01T10:20:30.000</Data></Cell>"
        "<Cell><Data ss:Type=\"DateTime\">2024-05-02T00:00:00.000</Data></Cell>"
        "<Cell><Data ss:Type=\"String\">第九列</Data></Cell></Row>"
        "<Row ss:Index=\"4\"><Cell><Data ss:Type=\"String\">D3</Data></Cell></Row>"
        "</Table></Worksheet></Workbook>";
    // Truncate, so that no bytes left from an older file remain after the shorter content.
    QFile f(path(QStringLiteral("export.xls")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml);
    f.close();
    QString error;
    const auto sheet = TSheetReader::open(f.fileName(), &error);
    QVERIFY2(sheet, qPrintable(error));
    // Detection goes by the content despite the BOM and the instructions in front of the root
    // element.
    QCOMPARE(sheet->kind(), TSheetReader::Kind::XmlSpreadsheet);
    QCOMPARE(sheet->sheetName(), QStringLiteral("订单"));
    // In the second row, ss:Index="4" leaves column 3 empty. MergeAcross="1" makes that cell also
    // take column 5, so the boolean lands in column 6. The data row ss:Index="4" skips row 3,
    // which comes back empty.
    QCOMPARE(readOrders(f.fileName()), (QList<QStringList>{{"1.23456789012346E18", "张三", "", "100000", "",
                                                            "True", "2024-05-01 10:20:30", "2024-05-02"},
                                                           row8({}),
                                                           row8({"D3"})}));
}

// Variants of the XML spreadsheet format. An ActiveSheet block before or after the sheets picks
// the same sheet, and an index with no sheet falls back to the first. A declared GBK encoding is
// honoured. Broken files are refused, and each error row gives only the start of the message.
void TestSheetFormats::xmlSpreadsheetVariants_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("sheetName");
    QTest::addColumn<QList<QStringList>>("orders");
    QTest::addColumn<QString>("error");
    // Empty error column: the file opens, and the sheet name and orders are checked instead.
    const QByteArray open = "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                            "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">";
    const QByteArray two =
        "<Worksheet ss:Name=\"一\"><Table><Row><Cell><Data ss:Type=\"String\">h</Data></Cell></Row>"
        "<Row><Cell><Data ss:Type=\"String\">A</Data></Cell></Row></Table></Worksheet>"
        "<Worksheet ss:Name=\"二\"><Table><Row><Cell><Data ss:Type=\"String\">h</Data></Cell></Row>"
        "<Row><Cell><Data ss:Type=\"String\">B</Data></Cell></Row></Table></Worksheet>";
    // ActiveSheet 1 is zero-based and selects the second sheet.
    const QByteArray active = "<ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\"><ActiveSheet>1"
                              "</ActiveSheet></ExcelWorkbook>";
    QTest::newRow("active sheet named before the sheets")
        << open + active + two + "</Workbook>"
        << "二" << QList<QStringList>{row8({"B"})} << QString();
    QTest::newRow("active sheet named after the sheets")
        << open + two + active + "</Workbook>"
        << "二" << QList<QStringList>{row8({"B"})} << QString();
    // Index 7 has no sheet, so the first sheet is read.
    QTest::newRow("active sheet that is not there")
        << open + QByteArray(active).replace(">1<", ">7<") + two + "</Workbook>"
        << "一" << QList<QStringList>{row8({"A"})} << QString();
    // Only the data of a cell is its text; a comment's data is not, nor a cell inside it.
    QTest::newRow("comment, markup and entities")
        << open + "<Worksheet ss:Name=\"S\"><Table><Row/><Row><Cell><Comment><Data>注</Data></Comment>"
                  "<Data ss:Type=\"String\">a&amp;<Font>b</Font><![CDATA[<c>]]></Data></Cell>"
                  "<Cell><Data ss:Type=\"Number\"> 007 </Data></Cell></Row></Table></Worksheet></Workbook>"
        << "S" << QList<QStringList>{row8({"a&b<c>", "7"})} << QString();
    // The sheet name and the cell text are written in GBK bytes; the declaration tells the reader
    // to decode them that way.
    QByteArray gbk =
        "<?xml version=\"1.0\" encoding=\"GBK\"?>" + open +
        "<Worksheet ss:Name=\"\xB6\xA9\xB5\xA5\"><Table><Row/><Row><Cell><Data ss:Type=\"String\">"
        "\xD5\xC5\xC8\xFD</Data></Cell></Row></Table></Worksheet></Workbook>";
    QTest::newRow("declared GBK") << gbk << "订单" << QList<QStringList>{row8({"张三"})} << QString();
    // Cutting the sheets short leaves the XML unfinished. Only the start of the message is fixed,
    // since the parser's detail follows it.
    QTest::newRow("cut off") << open + two.left(120) << QString() << QList<QStringList>{}
                             << "XML 表格文件已损坏（";
    QTest::newRow("no sheets") << open + "</Workbook>" << QString() << QList<QStringList>{}
                               << "表格文件中没有工作表";
    // A document type declaration is refused outright, even one whose entity is harmless.
    QTest::newRow("document type") << "<!DOCTYPE x [<!ENTITY a \"aaaa\">]>" + open + two + "</Workbook>"
                                   << QString() << QList<QStringList>{}
                                   << "XML 表格文件含有文档类型声明，无法读取";
}

// Writes the row's bytes as an .xls file. Error rows must fail with a message that starts with the
// given text; the other rows must read the given sheet and orders.
void TestSheetFormats::xmlSpreadsheetVariants()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, sheetName);
    QFETCH(QList<QStringList>, orders);
    QFETCH(QString, error);
    QFile f(path(QStringLiteral("variant.xls")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    QString why;
    const auto sheet = TSheetReader::open(f.fileName(), &why);
    // On error rows only the refusal and the message prefix are checked, then the row ends.
    if (!error.isEmpty()) {
        QVERIFY(!sheet);
        QVERIFY2(why.startsWith(error), qPrintable(why));
        return;
    }
    QVERIFY2(sheet, qPrintable(why));
    QCOMPARE(sheet->sheetName(), sheetName);
    QCOMPARE(readOrders(f.fileName()), orders);
}

// CSV rows cover the encoding, the separator and quoting. Fields are kept as written text, never
// turned into numbers or dates. Every record after the first line is an order, and rows are padded
// or cut to eight fields.
void TestSheetFormats::csv_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QStringList>>("orders");
    // The first data record has more fields than the header, and all of them are kept.
    QTest::newRow("utf-8 with BOM, CRLF")
        << QByteArray("\xEF\xBB\xBF"
                      "a,b\r\nD1,张三,地址\r\nD2,李四\r\n")
        << QList<QStringList>{row8({"D1", "张三", "地址"}), row8({"D2", "李四"})};
    QTest::newRow("quotes, doubled quotes, line breaks")
        << QByteArray("h\n\"D,1\",\"他说\"\"好\"\"\",\"第一行\n第二行\"\n")
        << QList<QStringList>{row8({"D,1", "他说\"好\"", "第一行\n第二行"})};
    QTest::newRow("numbers stay as written")
        << QByteArray("h\n00123,1234567890123456789,13812345678,2024/5/1 10:20,1E-5\n")
        << QList<QStringList>{
               row8({"00123", "1234567890123456789", "13812345678", "2024/5/1 10:20", "1E-5"})};
    QTest::newRow("GBK bytes") << QByteArray("\xB6\xA9\xB5\xA5,\xD0\xD5\xC3\xFB\nD1,\xD5\xC5\xC8\xFD\n")
                               << QList<QStringList>{row8({"D1", "张三"})};
    QTest::newRow("tab separated") << QByteArray("h\th\nD1\ta,b\n")
                                   << QList<QStringList>{row8({"D1", "a,b"})};
    QTest::newRow("semicolon separated")
        << QByteArray("h;h;h\nD1;x;y\n") << QList<QStringList>{row8({"D1", "x", "y"})};
    // A blank line inside the data is an empty order row, and the last record needs no newline. D3
    // has nine fields, so the ninth is dropped.
    QTest::newRow("blank line inside, none at the end")
        << QByteArray("h\nD1\n\nD3,,,,,,,,9") << QList<QStringList>{row8({"D1"}), row8({}), row8({"D3"})};
    // Trailing records that are blank or hold only separators are not orders, so nothing is
    // returned.
    QTest::newRow("header only") << QByteArray("a,b,c\n\n,,\n") << QList<QStringList>{};
    // The ="..." form keeps its text. Inside quotes, doubled quotes still collapse first. =1+2 is
    // no quoted text and stays as written. ="" gives an empty field, and a lone =" is kept
    // literally.
    QTest::newRow("=\"text\" protects long numbers")
        << QByteArray("h\n=\"6933232123456789012\",\"=\"\"00123\"\"\",=\"a\"\"b\",=1+2,\"=\"\"\"\"\",=\"\n")
        << QList<QStringList>{row8({"6933232123456789012", "00123", "a\"b", "=1+2", "", "=\""})};
    // An unclosed quote keeps the rest of its line as the field, with doubled quotes not
    // collapsed. The next line starts a new record.
    QTest::newRow("a quote never closed holds the rest of its line")
        << QByteArray("h\nD1,\"张三,\"\"地址\nD2,李四\n")
        << QList<QStringList>{row8({"D1", "张三,\"\"地址"}), row8({"D2", "李四"})};
    // The length is given explicitly because the UTF-16 bytes hold NULs, which would otherwise end
    // the literal: a 2-byte BOM plus nine 2-byte units is 20.
    QTest::newRow("utf-16 with BOM (Unicode text)")
        << QByteArray("\xFF\xFEh\0\t\0h\0\n\0D\0\x31\0\t\0\x20\x5F\n\0", 20)
        << QList<QStringList>{row8({"D1", "张"})};
}

// SheetFormats::decodeText must decode GB18030 exactly as iconv does. It must give the same text
// on every input iconv accepts and fail on every input iconv refuses. That includes a full sweep
// of two-byte codes and a set of mixed and cut-off sequences.
void TestSheetFormats::gb18030AsIconvDecodesIt()
{
    // The text iconv makes of the bytes, or none when it refuses them.
    const auto iconvText = [](const QByteArray &bytes) -> std::optional<QString> {
        // UTF-16LE output can be copied straight into QString's storage of 16-bit units.
        iconv_t cd = iconv_open("UTF-16LE", "GB18030");
        // Each GB18030 code of one, two or four bytes gives at most as many UTF-16 units as it has
        // bytes, so this buffer always has room.
        QString out(bytes.size() + 1, Qt::Uninitialized);
        char *in = const_cast<char *>(bytes.constData());
        size_t inLeft = size_t(bytes.size());
        char *dst = reinterpret_cast<char *>(out.data());
        // iconv counts the space left in bytes, two for each 16-bit unit.
        size_t outLeft = size_t(out.size()) * 2;
        // Both checks are needed. iconv returns -1 on a bad sequence and also on a sequence cut
        // off at the end, and inLeft == 0 confirms that every byte was consumed.
        const bool ok = iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1) && inLeft == 0;
        iconv_close(cd);
        if (!ok)
            return std::nullopt;
        // Shrinks the string to the bytes iconv wrote, halved to get 16-bit units.
        out.truncate((dst - reinterpret_cast<char *>(out.data())) / 2);
        return out;
    };
    // Every two-byte code, in one text that is no UTF-8, against iconv's text of it.
    QByteArray pairs("\xB6\xA9");
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F)
                pairs.append(char(lead)).append(char(trail)).append(lead % 7 == 0 ? "a," : "");
    QString text;
    // The bytes are not valid UTF-8, so decodeText has to choose GB18030 and must succeed on the
    // whole sweep.
    QVERIFY(SheetFormats::decodeText(pairs, &text));
    QCOMPARE(text, iconvText(pairs).value());
    // Four-byte codes (BMP and beyond) among two-byte ones, and what iconv refuses.
    const QList<QByteArray> samples{
        QByteArray("\xB6\xA9\x81\x30\x81\x30x\x95\x32\x82\x36\xD5\xC5"),
        QByteArray("\x84\x31\xA4\x39\x90\x30\x81\x30"),
        QByteArray("ab\xB6\xA9\x80"),
        QByteArray("\xB6\xA9\xFF"),
        QByteArray("\xB6\xA9\x81"),
        QByteArray("\xB6\xA9\x81\x30\x81"),
        QByteArray("\xB6\xA9\x81\x20xx"),
        QByteArray("\xB6\xA9\x81\x30\x20\x30"),
        QByteArray("\xB6\xA9\xFE\x39\xFE\x39"),
    };
    // The decoder's success must match iconv's for each sample. The text is compared only on
    // success, since on failure it may still hold an earlier value.
    for (const QByteArray &bytes : samples) {
        const std::optional<QString> expected = iconvText(bytes);
        QCOMPARE(SheetFormats::decodeText(bytes, &text), expected.has_value());
        if (expected)
            QCOMPARE(text, *expected);
    }
}

// Writes the row's bytes as orders.csv, which must read as the row's orders without an error.
void TestSheetFormats::csv()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QStringList>, orders);
    // Truncate, because rows of different lengths share this one file name.
    QFile f(path(QStringLiteral("orders.csv")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    QString error;
    QCOMPARE(readOrders(f.fileName(), &error), orders);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// A field longer than 2^20 units is cut, not refused, and the units are counted in the file's
// bytes. The cut falls before any character that would pass the bound, and the records after the
// long field still read normally. Plain, quoted and unclosed fields are each checked, and so are
// characters of two, three and four bytes.
void TestSheetFormats::csvFieldsCutAtTheBound()
{
    // A field keeps its first 2^20 units (bytes of UTF-8 and GB18030), cut before a character that
    // would pass them; the records after it are read as usual.
    const qsizetype bound = qsizetype(1) << 20;
    const QByteArray zhang = QStringLiteral("张").toUtf8();
    const QByteArray zhangGb("\xD5\xC5");
    // Four UTF-8 bytes per character, so the cut has to fall on a character boundary.
    const QByteArray emoji = QStringLiteral("😀").toUtf8();
    // kept is the exact text expected in row 2, column 2 after cutting.
    struct Case
    {
        const char *name;
        QByteArray field;
        QString kept;
    } cases[] = {
        {"plain", QByteArray(3 << 20, 'x'), QString(bound, QLatin1Char('x'))},
        {"quoted", '"' + QByteArray(3 << 20, 'y') + "\"\"\"", QString(bound, QLatin1Char('y'))},
        {"quote never closed", '"' + QByteArray(3 << 20, 'z'), QString(bound, QLatin1Char('z'))},
        {"UTF-8", zhang.repeated(400000), QStringLiteral("张").repeated(bound / 3)},
        {"GB18030", "\xB6\xA9" + zhangGb.repeated(600000),
         QStringLiteral("订") + QStringLiteral("张").repeated(bound / 2 - 1)},
        {"UTF-8 four-byte", "a" + emoji.repeated(300000),
         "a" + QStringLiteral("😀").repeated((bound - 1) / 4)},
    };
    // Every case rewrites long.csv with the header, D1 with the long field, and D2.
    for (const Case &c : cases) {
        QFile f(path(QStringLiteral("long.csv")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The quoted field ends in an escaped quote and a closing quote, both past the bound, so
        // only y's are kept. The unclosed field runs to its line end, so D2 is still a record of
        // its own.
        f.write("h,h\nD1," + c.field + "\nD2,after\n");
        f.close();
        QString error;
        const auto sheet = TSheetReader::open(f.fileName(), &error);
        QVERIFY2(sheet, qPrintable(error));
        // Worked cuts for the multi-byte cases. For UTF-8, 349525 three-byte characters use
        // 1048575 bytes, and one more would pass the bound. For GB18030, one leading two-byte code
        // plus 524287 more use exactly 1048576 bytes. For the four-byte case, "a" plus 262143
        // characters use 1048573 bytes.
        QVERIFY2(sheet->cellText(2, 2) == c.kept, c.name);
        // The record after the long field must be intact in both its columns.
        QCOMPARE(sheet->cellText(3, 1), QStringLiteral("D2"));
        QCOMPARE(sheet->cellText(3, 2), QStringLiteral("after"));
    }
}

// Creates the application object and runs every test slot. The .moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestSheetFormats)
#include "tst_sheet_formats.moc"
