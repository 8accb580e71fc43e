/*
 * Qt Test suite for the spreadsheet reader and the order reading built on it. Fixtures are made
 * with libxlsxwriter, hand-written XML through SheetFixtures, raw bytes and, where installed, xlwt
 * and ssconvert, all in a temporary directory that initTestCase checks. Each test then compares
 * TSheetReader's cells, used range and sheet choice, OrderSheet's eight-column orders or
 * read-sheet's output with exact texts. CellText's number, date and format rules are tested on
 * their own first. Later tests hold a plain-markup reading against the XML parser's, damage files
 * so that every failure must carry a reason, and drive the grid and dialog readers with TTestEnv
 * collecting messages.
 */
#include "SheetFixtures.h"
#include "TestEnv.h"

#include "customers/OrderSheet.h"
#include "customers/OrderSheetGrid.h"
#include "platform/grid/TDataGrid.h"
#include "platform/sheet/CellText.h"
#include "platform/sheet/SheetReader.h"
#include "printing/UntAddTask.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <functional>
#include <iconv.h>
#include <optional>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <xlsxwriter.h>

using namespace SheetFixtures;

namespace {

// The eight order column titles in sheet order; writeHeader writes them from column A, and
// usedRangeStartingBelowRowOne expects them back unchanged as an order row.
const QStringList header{QStringLiteral("定单编码"),   QStringLiteral("收货人姓名"),
                         QStringLiteral("收货人地址"), QStringLiteral("收货人邮编"),
                         QStringLiteral("手机号码"),   QStringLiteral("帐号"),
                         QStringLiteral("下单时间"),   QStringLiteral("付款时间")};

// Opens the file as the order reader does and collects OrderSheet::order for each index below
// orderCount; a failed open gives an empty list, which callers tell apart from a header-only sheet
// only by the reason left in `error`.
QList<QStringList> readOrders(const QString &path, QString *error = nullptr)
{
    QString why;
    const auto sheet = OrderSheet::open(path, &why);
    if (error)
        *error = why;
    QList<QStringList> rows;
    if (!sheet)
        return rows;
    for (int i = 0; i < OrderSheet::orderCount(*sheet); ++i)
        rows << OrderSheet::order(*sheet, i);
    return rows;
}

// Pads expected cells with empty strings up to the eight order columns, so a test names only the
// leading cells of an order; a longer list is left as it is.
QStringList row8(const QStringList &cells)
{
    QStringList r = cells;
    while (r.size() < 8)
        r << QString();
    return r;
}

// Writes the titles as strings from column A of the given 0-based row: row 2 puts the header on
// sheet row 3.
void writeHeader(lxw_worksheet *ws, int row = 0)
{
    for (int c = 0; c < header.size(); ++c)
        worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(c), header[c].toUtf8().constData(), nullptr);
}

// Builds libxlsxwriter's date-time struct in field order; the seconds are a double so fractions
// such as 59.6 can test rounding.
lxw_datetime dt(int y, int mo, int d, int h = 0, int mi = 0, double s = 0)
{
    return lxw_datetime{y, mo, d, h, mi, s};
}

// read-sheet's output for a file, with its exit status.
int readSheetCommand(const QString &path, QString *out, QString *err)
{
    // The streams write into `out` and `err`; their destructors flush any buffered text as the
    // function returns, so callers see all of it.
    QTextStream o(out), e(err);
    return OrderSheet::runReadSheet({path}, o, e);
}

// Builds a grid laid out like the client grid the order readers fill: an icon picture column,
// eleven text columns keyed by field name, then a printed check box column and an ID column.
TDataGrid *makeClientGrid(QWidget *parent)
{
    auto *grid = new TDataGrid(parent);
    grid->setObjectName(QStringLiteral("gridClient"));
    grid->AddColumn(QStringLiteral("C_ICON"), QString(), TColumnKind::Picture, 20);
    const QStringList names{QStringLiteral("dealCode"),        QStringLiteral("receiverName"),
                            QStringLiteral("receiverAddress"), QStringLiteral("receiverPostcode"),
                            QStringLiteral("receiverMobile"),  QStringLiteral("buyerUin"),
                            QStringLiteral("buyerName"),       QStringLiteral("dealState"),
                            QStringLiteral("createTime"),      QStringLiteral("payTime"),
                            QStringLiteral("tenpayCode")};
    for (const QString &n : names)
        grid->AddColumn(n, n, TColumnKind::Text);
    grid->AddColumn(QStringLiteral("printed"), QString(), TColumnKind::CheckBox, 60, false);
    grid->AddColumn(QStringLiteral("ID"), QString(), TColumnKind::Text, -1, false);
    return grid;
}

} // namespace

// Each private slot is one test run by QTEST_MAIN, and each *_data slot feeds rows to the slot of
// the same name; every fixture lives under m_dir, which QTemporaryDir removes with the object.
class TestSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test writes its fixtures under m_dir, so none can run when the temporary directory
    // could not be made.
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
    void usedRangeStartingBelowRowOne();
    void headerOnlyAndEmptySheet();
    void kindToldByContent();
    void ods();
    void xmlSpreadsheet();
    void xmlSpreadsheetVariants_data();
    void xmlSpreadsheetVariants();
    void csv_data();
    void csv();
    void gb18030AsIconvDecodesIt();
    void xls();
    void xlsByRealWriters();
    void xlsDamagedContainers();
    void htmlTables_data();
    void htmlTables();
    void badFiles_data();
    void badFiles();
    void readSheetEscapes();

private:
    // Reads both files: the same sheet, cell for cell, or the same error.
    void compareReadings(const QString &plainFile, const QString &parsedFile);

private Q_SLOTS:
    void readSheetConvertsOnlyMappedColumns();
    void wideXlsxCutsUnusedCells();
    void plainRowsReadAsTheParserReadsThem_data();
    void plainRowsReadAsTheParserReadsThem();
    void plainStringsReadAsTheParserReadsThem_data();
    void plainStringsReadAsTheParserReadsThem();
    void plainXmlRowsReadAsTheParserReadsThem_data();
    void plainXmlRowsReadAsTheParserReadsThem();
    void rowsHandedOn_data();
    void rowsHandedOn();
    void mutatedFilesFailCleanly();
    void readIntoGrid();
    void dialogClosedWhileReading();
    void taskDialogReadsSheet();

private:
    // Full path of a fixture in the temporary directory; reusing a name overwrites the earlier
    // file, which several tests rely on to rewrite one file between cases.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// Cases for CellText::number: up to 15 significant digits stay fixed, more switch to an E form
// rounded to 15 digits (1234567890123456789 gives 1.23456789012346E18), as do magnitudes below
// 0.0001 (0.00001 gives 1E-5); negative zero prints as 0, and 0.1 + 0.2 prints 0.3 because
// rounding to 15 digits drops the binary error.
void TestSheet::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("mobile") << 13812345678.0 << "13812345678";
    QTest::newRow("19-digit code") << 1234567890123456789.0 << "1.23456789012346E18";
    QTest::newRow("15 digits stay") << 999999999999999.0 << "999999999999999";
    // 1e15 has sixteen digits, one more than fit, so it takes the E form with its trailing zeros
    // dropped.
    QTest::newRow("16 digits") << 1e15 << "1E15";
    QTest::newRow("1E-5") << 0.00001 << "1E-5";
    QTest::newRow("0.0001 stays fixed") << 0.0001 << "0.0001";
    QTest::newRow("0.00012") << 0.00012 << "0.00012";
    QTest::newRow("negative small") << -0.00002 << "-2E-5";
    QTest::newRow("negative") << -42.0 << "-42";
    QTest::newRow("decimals") << -12.5 << "-12.5";
    QTest::newRow("binary noise") << 0.1 + 0.2 << "0.3";
    QTest::newRow("15 significant") << 3.14159265358979 << "3.14159265358979";
    // Two thirds rounds at the fifteenth significant digit, so the last printed digit is 7, not 6.
    QTest::newRow("rounded to 15") << 2.0 / 3.0 << "0.666666666666667";
    QTest::newRow("postcode") << 100000.0 << "100000";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("large exponent") << 1.5e300 << "1.5E300";
    QTest::newRow("tiny") << 1e-10 << "1E-10";
    QTest::newRow("carry") << 9.9999999999999999 << "10";
}

void TestSheet::numberText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(CellText::number(value), text);
}

// Serials count days from the workbook's epoch, with the time as the fraction of a day: 45292.5 is
// noon on 2024-01-01. A whole serial prints only the date and a serial below 1 only the time, so 0
// itself prints 00:00:00; times round to the nearest second, so 45292.999999 lands on midnight of
// the next day.
void TestSheet::dateText_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("text");
    QTest::newRow("midnight: date only") << 45292.0 << false << "2024-01-01";
    QTest::newRow("noon") << 45292.5 << false << "2024-01-01 12:00:00";
    QTest::newRow("time only") << 0.75 << false << "18:00:00";
    QTest::newRow("day 0 midnight") << 0.0 << false << "00:00:00";
    QTest::newRow("rounds to the next day") << 45292.999999 << false << "2024-01-02";
    // 10.6 seconds after midnight rounds up to 11.
    QTest::newRow("rounds half a second") << 45292.0 + 10.6 / 86400 << false << "2024-01-01 00:00:11";
    QTest::newRow("1900-01-01") << 1.0 << false << "1900-01-01";
    // The 1900 system counts a 29 February 1900 that never was, serial 60; so 59 is 28 February
    // and 61 is 1 March.
    QTest::newRow("before the 1900 leap bug") << 59.0 << false << "1900-02-28";
    QTest::newRow("after the 1900 leap bug") << 61.0 << false << "1900-03-01";
    // In the 1904 system the same date has a serial 1462 lower: 45292 - 1462 = 43830.
    QTest::newRow("1904 system") << 43830.0 << true << "2024-01-01";
    QTest::newRow("1904 time only") << 0.25 << true << "06:00:00";
}

// Converts in two steps: serialToDays removes the date-system difference, then dateTime formats
// the resulting day count.
void TestSheet::dateText()
{
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(QString, text);
    QCOMPARE(CellText::dateTime(CellText::serialToDays(serial, date1904)), text);
}

void TestSheet::isoDates_data()
{
    // The ISO date-times that ODS, OOXML "d" cells and Excel 2003 XML write, and what is not one.
    QTest::addColumn<QString>("iso");
    QTest::addColumn<QString>("text"); // empty: not a date
    // Accepted: an optional fraction rounded to the second, surrounding whitespace, and a Z,
    // +hh:mm or -hhmm zone that is dropped, not applied; 24:00:00 rolls to the next day and a 60th
    // second to the next minute. Refused: out-of-range fields, single-digit parts, a bare T or
    // dot, an hour-only zone, fullwidth digits, trailing text and an eleven-digit year.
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
    // The ISO text doubles as the row name, so a failing case is reported by its input.
    for (const auto &[iso, text] : cases)
        QTest::newRow(iso) << QString::fromUtf8(iso) << QString::fromUtf8(text);
}

void TestSheet::isoDates()
{
    QFETCH(QString, iso);
    QFETCH(QString, text);
    double days = 0;
    // `days` is read only when isoToDays returns true; a refused text must compare as an empty
    // string.
    const bool isDate = CellText::isoToDays(iso, &days);
    QCOMPARE(isDate ? CellText::dateTime(days) : QString(), text);
}

// A code counts as a date when it holds date or time letters outside quotes, escapes and brackets:
// [h] elapsed time and the [$-804] prefix still count, while a [Red] colour, days in quotes, an
// escaped d, the _) padding and 0.00E+00 do not.
void TestSheet::dateFormats_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("isDate");
    QTest::newRow("iso") << "yyyy-mm-dd hh:mm:ss" << true;
    QTest::newRow("chinese") << "yyyy\"年\"m\"月\"d\"日\"" << true;
    QTest::newRow("time") << "h:mm AM/PM" << true;
    QTest::newRow("elapsed") << "[h]:mm:ss" << true;
    QTest::newRow("locale prefix") << "[$-804]yyyy/m/d" << true;
    QTest::newRow("general") << "General" << false;
    QTest::newRow("decimals") << "0.00" << false;
    QTest::newRow("colour") << "[Red]#,##0.00" << false;
    QTest::newRow("quoted letters") << "0\" days\"" << false;
    QTest::newRow("escaped letter") << "0\\d" << false;
    QTest::newRow("padding") << "#,##0_);(#,##0)" << false;
    QTest::newRow("scientific") << "0.00E+00" << false;
    QTest::newRow("text") << "@" << false;
}

void TestSheet::dateFormats()
{
    QFETCH(QString, code);
    QFETCH(bool, isDate);
    QCOMPARE(CellText::isDateFormatCode(code), isDate);
    // Built-in format ids are checked beside each code, repeated on every data row: 14, 22, 31, 46
    // and 57 must count as dates, 0, 2, 37 and 49 must not.
    QVERIFY(CellText::isDateFormatId(14) && CellText::isDateFormatId(22) && CellText::isDateFormatId(31) &&
            CellText::isDateFormatId(57) && CellText::isDateFormatId(46));
    QVERIFY(!CellText::isDateFormatId(0) && !CellText::isDateFormatId(2) && !CellText::isDateFormatId(49) &&
            !CellText::isDateFormatId(37));
}

// Writes one workbook holding every conversion an order column meets, then checks the exact texts
// OrderSheet gives for each of its three orders.
void TestSheet::xlsxConversions()
{
    const QString file = path(QStringLiteral("orders.xlsx"));
    lxw_workbook *wb = workbook_new(file.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "订单");
    lxw_format *dateTime = workbook_add_format(wb);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    lxw_format *builtinDate = workbook_add_format(wb);
    // Built-in format 14 is given by index only, so the reader must know it as a date without a
    // format code in the styles.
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
    // A ninth column beyond the header; readOrders returns eight cells, so its text must not show
    // up.
    worksheet_write_string(ws, 0, 8, "备注", nullptr);
    // Order 1: numbers as the shop's export often has them, dates with formats.
    worksheet_write_number(ws, 1, 0, 1234567890123456789.0, nullptr);
    worksheet_write_string(ws, 1, 1, "张三", nullptr);
    // Leading and trailing spaces must survive as written.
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
    // Formulas with a saved result: the reader gives the result (李四, 3), not the formula text.
    worksheet_write_formula_str(ws, 2, 1, "=\"李\"&\"四\"", nullptr, "李四");
    worksheet_write_formula_num(ws, 2, 2, "=1+2", nullptr, 3);
    worksheet_write_number(ws, 2, 3, -12.5, nullptr);
    worksheet_write_number(ws, 2, 4, 0.00001, nullptr);
    // Booleans read as True and False.
    worksheet_write_boolean(ws, 2, 5, 1, nullptr);
    // 0.75 with a time-only format gives 18:00:00; with no whole day the date is left out.
    worksheet_write_number(ws, 2, 6, 0.75, timeOnly);
    lxw_datetime t3 = dt(2024, 1, 1);
    // A date format with quoted CJK literals still counts as a date, so the cell reads as the ISO
    // 2024-01-01.
    worksheet_write_datetime(ws, 2, 7, &t3, chineseDate);
    // Order 3: a date number without a date format, a time that rounds into the next day.
    worksheet_write_string(ws, 3, 0, "00123", nullptr);
    worksheet_write_boolean(ws, 3, 5, 0, nullptr);
    lxw_datetime t4 = dt(2024, 5, 1, 23, 59, 59.6);
    // 23:59:59.6 rounds up to the next midnight, so only the date 2024-05-02 remains.
    worksheet_write_datetime(ws, 3, 6, &t4, dateTime);
    // A date-sized serial with a plain 0.00 format is just a number: 45292, without the format's
    // decimals.
    worksheet_write_number(ws, 3, 7, 45292, twoDecimals);
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

    QString error;
    const auto rows = readOrders(file, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The header row is no order, so three data rows give three orders.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0], (QStringList{"1.23456789012346E18", "张三", "  北京市朝阳区 1 号  ", "100000",
                                   "13812345678", "buyer_01", "2024-05-01 10:20:30", "2024-05-02"}));
    QCOMPARE(rows[1], (QStringList{"1234567890123456789", "李四", "3", "-12.5", "1E-5", "True", "18:00:00",
                                   "2024-01-01"}));
    QCOMPARE(rows[2], (QStringList{"00123", "", "", "", "", "False", "2024-05-02", "45292"}));

    // The same file named .xlsm, or with no telling name at all, reads the same.
    for (const QString &name : {QStringLiteral("orders.xlsm"), QStringLiteral("orders.dat")}) {
        // QFile::copy fails when the target exists, so a copy left by an earlier run is removed
        // first.
        QFile::remove(path(name));
        QVERIFY(QFile::copy(file, path(name)));
        // The reader tells the kind by content, not by the .xlsm or .dat name.
        QCOMPARE(readOrders(path(name)), rows);
    }
}

void TestSheet::xlsxInlineStringsAndActiveSheet()
{
    // Constant-memory mode writes every string inline, as many exporters do.
    const QString file = path(QStringLiteral("inline.xlsx"));
    // Zero-initialised so that only constant_memory differs from the default options.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(file.toUtf8().constData(), &options);
    // The first sheet has cells but no orders; worksheet_activate on the second must make the
    // reader pick it by the workbook's active tab, not by position.
    lxw_worksheet *first = workbook_add_worksheet(wb, "说明");
    worksheet_write_string(first, 0, 0, "这不是订单", nullptr);
    worksheet_write_string(first, 5, 0, "也不是", nullptr);
    lxw_worksheet *orders = workbook_add_worksheet(wb, "订单");
    writeHeader(orders);
    worksheet_write_string(orders, 1, 0, "D001", nullptr);
    worksheet_write_string(orders, 1, 1, "王五", nullptr);
    worksheet_write_number(orders, 1, 4, 13900000000.0, nullptr);
    worksheet_activate(orders);
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

    QString error;
    const auto sheet = TSheetReader::open(file, &error);
    QVERIFY2(sheet, qPrintable(error));
    // sheetNames lists every sheet in workbook order, sheetName only the one chosen.
    QCOMPARE(sheet->sheetNames(), (QStringList{"说明", "订单"}));
    QCOMPARE(sheet->sheetName(), QStringLiteral("订单"));
    QCOMPARE(sheet->kind(), TSheetReader::Kind::Xlsx);
    // Columns C and D were never written, so they come back empty between 王五 and the mobile
    // number.
    QCOMPARE(readOrders(file), (QList<QStringList>{row8({"D001", "王五", "", "", "13900000000"})}));
}

void TestSheet::xlsxHandWritten()
{
    // What other writers do: the 1904 date system, cells without references, ISO date cells,
    // error values, rich shared strings with phonetic runs, escaped control characters, a
    // styled empty cell that still belongs to the used range, and the second sheet active.
    const QString file = path(QStringLiteral("hand.xlsx"));
    // Style 1 uses custom format 170 with a date code, style 2 built-in id 14; style 0 is general.
    const QByteArray styles =
        "<numFmts count=\"1\"><numFmt numFmtId=\"170\" formatCode=\"yyyy/m/d h:mm\"/></numFmts>"
        "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"170\"/><xf numFmtId=\"14\"/>"
        "</cellXfs>";
    // String 1 is split into runs whose texts join to 赵六 with its trailing space, while the
    // phonetic rPh text ZHAO is left out; string 2 carries _x000D__x000A_, which must decode to CR
    // LF.
    const QByteArray strings = "<si><t>订单</t></si>"
                               "<si><r><t>赵</t></r><r><t xml:space=\"preserve\">六 </t></r>"
                               "<rPh sb=\"0\" eb=\"1\"><t>ZHAO</t></rPh></si>"
                               "<si><t>第一行_x000D__x000A_第二行</t></si>";
    // The first sheet holds only a placeholder; activeTab=1 in the workbook picks the second.
    const QByteArray other = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>别的表</t></is></c></row>";
    // Row 2 has no r attribute and its cells no references, so they follow row 1 and fill A to H
    // in order; the styled empty C4 extends the used range to row 4 without giving any text.
    const QByteArray data = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                            "<row><c t=\"inlineStr\"><is><t>X1</t></is></c><c t=\"s\"><v>1</v></c>"
                            "<c t=\"s\"><v>2</v></c><c s=\"1\"><v>43830.5</v></c><c s=\"2\"><v>1</v></c>"
                            "<c t=\"e\"><v>#N/A</v></c><c t=\"d\"><v>2024-03-04T05:06:07</v></c>"
                            "<c t=\"str\"><v>公式</v></c></row>"
                            "<row r=\"4\"><c r=\"C4\" s=\"1\"/></row>";
    // date1904 shifts every serial: 43830.5 reads as 2024-01-01 12:00:00 and serial 1 with format
    // 14 as 1904-01-02.
    writeXlsx(file, "<workbookPr date1904=\"1\"/><bookViews><workbookView activeTab=\"1\"/></bookViews>",
              {other, data}, strings, styles);
    QString error;
    const auto sheet = TSheetReader::open(file, &error);
    QVERIFY2(sheet, qPrintable(error));
    // The hand-written sheets are named Sheet1 and Sheet2, so the active one is known by that
    // name.
    QCOMPARE(sheet->sheetName(), QStringLiteral("Sheet2"));
    const TSheetRange range = sheet->usedRange();
    QCOMPARE(range.firstRow, 1);
    QCOMPARE(range.lastRow, 4);
    QCOMPARE(range.lastColumn, 8);
    const auto rows = readOrders(file);
    QCOMPARE(rows.size(), 3);
    // The error cell gives its code as text, the t="d" cell its ISO value reformatted, and the
    // t="str" formula its saved string.
    QCOMPARE(rows[0], (QStringList{"X1", "赵六 ", "第一行\r\n第二行", "2024-01-01 12:00:00", "1904-01-02",
                                   "#N/A", "2024-03-04 05:06:07", "公式"}));
    // Rows 3 and 4 lie in the used range and become empty orders, though row 3 has no cells at
    // all.
    QCOMPARE(rows[1], row8({}));
    QCOMPARE(rows[2], row8({}));

    // activeTab pointing nowhere: the first sheet.
    writeXlsx(file, "<bookViews><workbookView activeTab=\"7\"/></bookViews>", {other, data}, strings, styles);
    // An activeTab past the last sheet falls back to the first sheet instead of failing the open.
    QCOMPARE(TSheetReader::open(file, &error)->sheetName(), QStringLiteral("Sheet1"));
}

void TestSheet::usedRangeStartingBelowRowOne()
{
    // Rows 1 and 2 empty, the header in row 3, four orders in rows 4 to 7, a ninth-column note in row 8.
    const QString file = path(QStringLiteral("low.xlsx"));
    lxw_workbook *wb = workbook_new(file.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    // writeHeader's 0-based row 2 is sheet row 3.
    writeHeader(ws, 2);
    for (int i = 0; i < 4; ++i)
        worksheet_write_string(ws, lxw_row_t(3 + i), 0, QStringLiteral("O%1").arg(i + 1).toUtf8().constData(),
                               nullptr);
    worksheet_write_string(ws, 7, 8, "只在第九列", nullptr);
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

    const auto sheet = TSheetReader::open(file, nullptr);
    QVERIFY(sheet);
    // firstRow is the first row with a cell, 3, yet readOrders still starts at row 2, so the blank
    // row 2 and the header row both come back as orders: 7 rows for rows 2 to 8.
    QCOMPARE(sheet->usedRange().firstRow, 3);
    QCOMPARE(sheet->usedRange().lastRow, 8);
    // Every row from 2 to the last used row: no order is lost at the end.
    const auto rows = readOrders(file);
    QCOMPARE(rows.size(), 7);
    QCOMPARE(rows[0], row8({}));
    QCOMPARE(rows[1], header);
    QCOMPARE(rows[2].first(), QStringLiteral("O1"));
    QCOMPARE(rows[5].first(), QStringLiteral("O4"));
    QCOMPARE(rows[6], row8({})); // the ninth column is not read, but its row is
}

void TestSheet::headerOnlyAndEmptySheet()
{
    const QString file = path(QStringLiteral("header.xlsx"));
    lxw_workbook *wb = workbook_new(file.toUtf8().constData());
    writeHeader(workbook_add_worksheet(wb, nullptr));
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
    QString error;
    // Header only: an empty list and an empty error, which is how a caller tells it from a failed
    // open.
    QVERIFY(readOrders(file, &error).isEmpty());
    QVERIFY(error.isEmpty());

    const QString blank = path(QStringLiteral("blank.xlsx"));
    wb = workbook_new(blank.toUtf8().constData());
    workbook_add_worksheet(wb, nullptr);
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
    const auto sheet = TSheetReader::open(blank, &error);
    QVERIFY2(sheet, qPrintable(error));
    // A blank sheet still opens; usedRange().isEmpty() marks that it has no cells, and no orders
    // follow.
    QVERIFY(sheet->usedRange().isEmpty());
    QVERIFY(readOrders(blank).isEmpty());
}

void TestSheet::kindToldByContent()
{
    // A CSV named .xlsx and an ODS named .xls are read by what they are.
    QFile csv(path(QStringLiteral("really-csv.xlsx")));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    // Two lines of comma text are enough to be read as CSV; cell (2, 2) is B, so rows and columns
    // count from 1.
    csv.write("h\nA,B\n");
    csv.close();
    auto sheet = TSheetReader::open(csv.fileName(), nullptr);
    QVERIFY(sheet);
    QCOMPARE(sheet->kind(), TSheetReader::Kind::Csv);
    QCOMPARE(sheet->cellText(2, 2), QStringLiteral("B"));

    // An OpenDocument package written under an .xls name must be recognised by content as Ods.
    writeOds(path(QStringLiteral("really-ods.xls")),
             "<table:table table:name=\"T\"><table:table-row><table:table-cell office:value-type=\"string\">"
             "<text:p>h</text:p></table:table-cell></table:table-row></table:table>");
    sheet = TSheetReader::open(path(QStringLiteral("really-ods.xls")), nullptr);
    QVERIFY(sheet);
    QCOMPARE(sheet->kind(), TSheetReader::Kind::Ods);
}

void TestSheet::ods()
{
    const QString file = path(QStringLiteral("orders.ods"));
    const QByteArray first = "<table:table table:name=\"说明\"><table:table-row><table:table-cell "
                             "office:value-type=\"string\"><text:p>不是订单</text:p></table:table-cell>"
                             "</table:table-row></table:table>";
    // The order table exercises ODS shorthand: a 1024-column declaration, header rows inside
    // table-header-rows, a float whose office:value wins over the shown 1.23457E+018, text:s
    // spaces, an annotation, two paragraphs and a tab element, a covered cell, date and time
    // values, a trailing 16000-cell repeat, a row repeated twice, and a blank repeat filling the
    // sheet to 1048576 rows.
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
    // The active table name goes into settings.xml; the first table holds no orders, so reading 订单
    // proves the setting is used.
    writeOds(file, first + orders, QStringLiteral("订单"));

    QString error;
    const auto sheet = TSheetReader::open(file, &error);
    QVERIFY2(sheet, qPrintable(error));
    QCOMPARE(sheet->sheetNames(), (QStringList{"说明", "订单"}));
    QCOMPARE(sheet->sheetName(), QStringLiteral("订单"));
    // Blank repeats do not count: the used range ends at row 4 (header, order, two repeated rows)
    // and column 9 (the ninth-column text), not where the repeats reach.
    QCOMPARE(sheet->usedRange().lastRow, 4);
    QCOMPARE(sheet->usedRange().lastColumn, 9);
    const auto rows = readOrders(file);
    QCOMPARE(rows.size(), 3);
    // text:c="3" expands to three spaces, the paragraphs join with a newline, the covered cell
    // gives an empty sixth column, PT18H00M00S reads as 18:00:00, and the annotation's text is
    // dropped.
    QCOMPARE(rows[0], (QStringList{"1.23456789012346E18", "孙   七", "第一段\n第二段\t末", "True",
                                   "13812345678", "", "2024-05-01 10:20:30", "18:00:00"}));
    // Column repetition copies the value into both cells and row repetition copies the row;
    // percentage and currency cells read by office:value, so 0.00001 gives 1E-5.
    const QStringList repeated{"重复", "重复", "2024-05-02", "1E-5", "-12.5", "", "", ""};
    QCOMPARE(rows[1], repeated);
    QCOMPARE(rows[2], repeated);

    // Without settings the first table is read.
    writeOds(file, first + orders);
    QCOMPARE(TSheetReader::open(file, nullptr)->sheetName(), QStringLiteral("说明"));
    // Settings naming a table that is not there: also the first.
    writeOds(file, first + orders, QStringLiteral("没有这张表"));
    QCOMPARE(TSheetReader::open(file, nullptr)->sheetName(), QStringLiteral("说明"));
}

void TestSheet::xmlSpreadsheet()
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
    QFile f(path(QStringLiteral("export.xls")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml);
    f.close();
    QString error;
    const auto sheet = TSheetReader::open(f.fileName(), &error);
    QVERIFY2(sheet, qPrintable(error));
    QCOMPARE(sheet->kind(), TSheetReader::Kind::XmlSpreadsheet);
    // ActiveSheet counts from 0, so 1 names the second worksheet.
    QCOMPARE(sheet->sheetName(), QStringLiteral("订单"));
    // The html:B markup is dropped but its text kept; MergeAcross=1 makes the cell at column 4
    // span column 5, so the Boolean lands in column 6; Row ss:Index=4 leaves row 3 as an empty
    // order.
    QCOMPARE(readOrders(f.fileName()), (QList<QStringList>{{"1.23456789012346E18", "张三", "", "100000", "",
                                                            "True", "2024-05-01 10:20:30", "2024-05-02"},
                                                           row8({}),
                                                           row8({"D3"})}));
}

void TestSheet::xmlSpreadsheetVariants_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("sheetName");
    QTest::addColumn<QList<QStringList>>("orders");
    QTest::addColumn<QString>("error");
    // An empty `error` means the file must open; otherwise the open must fail with a reason
    // starting with it.
    const QByteArray open = "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                            "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">";
    const QByteArray two = "<Worksheet ss:Name=\"一\"><Table><Row><Cell><Data ss:Type=\"String\">h</Data></Cell></Row>"
                           "<Row><Cell><Data ss:Type=\"String\">A</Data></Cell></Row></Table></Worksheet>"
                           "<Worksheet ss:Name=\"二\"><Table><Row><Cell><Data ss:Type=\"String\">h</Data></Cell></Row>"
                           "<Row><Cell><Data ss:Type=\"String\">B</Data></Cell></Row></Table></Worksheet>";
    const QByteArray active = "<ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\"><ActiveSheet>1"
                              "</ActiveSheet></ExcelWorkbook>";
    // ActiveSheet may come before or after the worksheets; the second sheet must be chosen either
    // way.
    QTest::newRow("active sheet named before the sheets")
        << open + active + two + "</Workbook>" << "二" << QList<QStringList>{row8({"B"})} << QString();
    QTest::newRow("active sheet named after the sheets")
        << open + two + active + "</Workbook>" << "二" << QList<QStringList>{row8({"B"})} << QString();
    // ActiveSheet 7 names no sheet, so the first one is read.
    QTest::newRow("active sheet that is not there")
        << open + QByteArray(active).replace(">1<", ">7<") + two + "</Workbook>" << "一"
        << QList<QStringList>{row8({"A"})} << QString();
    // Only the data of a cell is its text; a comment's data is not, nor a cell inside it.
    QTest::newRow("comment, markup and entities")
        << open + "<Worksheet ss:Name=\"S\"><Table><Row/><Row><Cell><Comment><Data>注</Data></Comment>"
                  "<Data ss:Type=\"String\">a&amp;<Font>b</Font><![CDATA[<c>]]></Data></Cell>"
                  "<Cell><Data ss:Type=\"Number\"> 007 </Data></Cell></Row></Table></Worksheet></Workbook>"
        << "S" << QList<QStringList>{row8({"a&b<c>", "7"})} << QString();
    // The declaration names GBK, so the raw bytes of the sheet name and the cell must be decoded
    // by it to match the expected texts.
    QByteArray gbk = "<?xml version=\"1.0\" encoding=\"GBK\"?>" + open +
                     "<Worksheet ss:Name=\"\xB6\xA9\xB5\xA5\"><Table><Row/><Row><Cell><Data ss:Type=\"String\">"
                     "\xD5\xC5\xC8\xFD</Data></Cell></Row></Table></Worksheet></Workbook>";
    QTest::newRow("declared GBK") << gbk << "订单" << QList<QStringList>{row8({"张三"})} << QString();
    // Cut to 120 bytes of the sheets, the XML ends mid-element; the reason starts with the
    // damaged-file message.
    QTest::newRow("cut off") << open + two.left(120) << QString() << QList<QStringList>{}
                             << "XML 表格文件已损坏（";
    QTest::newRow("no sheets") << open + "</Workbook>" << QString() << QList<QStringList>{}
                               << "表格文件中没有工作表";
    // A document type declaration makes the open fail with its own message, though the workbook
    // after it is complete.
    QTest::newRow("document type") << "<!DOCTYPE x [<!ENTITY a \"aaaa\">]>" + open + two + "</Workbook>"
                                   << QString() << QList<QStringList>{} << "XML 表格文件含有文档类型声明，无法读取";
}

void TestSheet::xmlSpreadsheetVariants()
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
    // Failure rows check only the start of the reason; the text after it may carry details.
    if (!error.isEmpty()) {
        QVERIFY(!sheet);
        QVERIFY2(why.startsWith(error), qPrintable(why));
        return;
    }
    QVERIFY2(sheet, qPrintable(why));
    QCOMPARE(sheet->sheetName(), sheetName);
    QCOMPARE(readOrders(f.fileName()), orders);
}

void TestSheet::csv_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QStringList>>("orders");
    // Row 1 is the header, so each case's first line never becomes an order.
    QTest::newRow("utf-8 with BOM, CRLF")
        << QByteArray("\xEF\xBB\xBF"
                      "a,b\r\nD1,张三,地址\r\nD2,李四\r\n")
        << QList<QStringList>{row8({"D1", "张三", "地址"}), row8({"D2", "李四"})};
    QTest::newRow("quotes, doubled quotes, line breaks")
        << QByteArray("h\n\"D,1\",\"他说\"\"好\"\"\",\"第一行\n第二行\"\n")
        << QList<QStringList>{row8({"D,1", "他说\"好\"", "第一行\n第二行"})};
    // CSV cells are never converted: leading zeros, long digit strings and date-like text stay as
    // written.
    QTest::newRow("numbers stay as written")
        << QByteArray("h\n00123,1234567890123456789,13812345678,2024/5/1 10:20,1E-5\n")
        << QList<QStringList>{
               row8({"00123", "1234567890123456789", "13812345678", "2024/5/1 10:20", "1E-5"})};
    QTest::newRow("GBK bytes") << QByteArray("\xB6\xA9\xB5\xA5,\xD0\xD5\xC3\xFB\nD1,\xD5\xC5\xC8\xFD\n")
                               << QList<QStringList>{row8({"D1", "张三"})};
    // Tabs and semicolons serve as delimiters too; once tab is chosen, the comma in a,b is plain
    // text.
    QTest::newRow("tab separated") << QByteArray("h\th\nD1\ta,b\n")
                                   << QList<QStringList>{row8({"D1", "a,b"})};
    QTest::newRow("semicolon separated")
        << QByteArray("h;h;h\nD1;x;y\n") << QList<QStringList>{row8({"D1", "x", "y"})};
    // A blank line between orders stays as an empty order; the ninth field of the D3 line lies
    // past the eight order columns.
    QTest::newRow("blank line inside, none at the end")
        << QByteArray("h\nD1\n\nD3,,,,,,,,9") << QList<QStringList>{row8({"D1"}), row8({}), row8({"D3"})};
    // Only empty fields after the header: no cell below it has text, so no orders are read.
    QTest::newRow("header only") << QByteArray("a,b,c\n\n,,\n") << QList<QStringList>{};
    // A field written as ="..." yields its quoted text with doubled quotes undone, whether or not
    // the field is itself quoted; =1+2 stays as written, and a lone =" is kept literally.
    QTest::newRow("=\"text\" protects long numbers")
        << QByteArray("h\n=\"6933232123456789012\",\"=\"\"00123\"\"\",=\"a\"\"b\",=1+2,\"=\"\"\"\"\",=\"\n")
        << QList<QStringList>{row8({"6933232123456789012", "00123", "a\"b", "=1+2", "", "=\""})};
    // A UTF-16LE byte order mark switches the decoding; the explicit length 20 keeps the NUL bytes
    // at which a plain literal would end.
    QTest::newRow("utf-16 with BOM (Unicode text)")
        << QByteArray("\xFF\xFEh\0\t\0h\0\n\0D\0\x31\0\t\0\x20\x5F\n\0", 20)
        << QList<QStringList>{row8({"D1", "张"})};
}

void TestSheet::gb18030AsIconvDecodesIt()
{
    // The text iconv makes of the bytes, or none when it refuses them.
    const auto iconvText = [](const QByteArray &bytes) -> std::optional<QString> {
        iconv_t cd = iconv_open("UTF-16LE", "GB18030");
        // One UTF-16 unit per input byte plus one is always enough: a GB18030 character of one to
        // four bytes gives at most two units.
        QString out(bytes.size() + 1, Qt::Uninitialized);
        char *in = const_cast<char *>(bytes.constData());
        size_t inLeft = size_t(bytes.size());
        char *dst = reinterpret_cast<char *>(out.data());
        size_t outLeft = size_t(out.size()) * 2;
        // Success needs iconv to report no error and to consume every byte, so a partial sequence
        // at the end is refused as well.
        const bool ok = iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1) && inLeft == 0;
        iconv_close(cd);
        if (!ok)
            return std::nullopt;
        // The output length is the bytes written divided by two, one UTF-16 unit each.
        out.truncate((dst - reinterpret_cast<char *>(out.data())) / 2);
        return out;
    };
    // Every two-byte code, in one text that is no UTF-8, against iconv's text of it.
    QByteArray pairs("\xB6\xA9");
    // Each lead from 0x81 to 0xFE with each trail from 0x40 to 0xFE except 0x7F; after every pair
    // whose lead is a multiple of 7 an ASCII a and comma are mixed in.
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F)
                pairs.append(char(lead)).append(char(trail)).append(lead % 7 == 0 ? "a," : "");
    QString text;
    // decodeText must accept the whole text and give exactly iconv's characters.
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
    // Each sample is checked both ways: decodeText must fail exactly when iconv refuses the bytes,
    // and otherwise give the same text.
    for (const QByteArray &bytes : samples) {
        const std::optional<QString> expected = iconvText(bytes);
        // `text` is compared only when iconv succeeded, so what it holds after a failure does not
        // matter.
        QCOMPARE(SheetFormats::decodeText(bytes, &text), expected.has_value());
        if (expected)
            QCOMPARE(text, *expected);
    }
}

void TestSheet::csv()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QStringList>, orders);
    QFile f(path(QStringLiteral("orders.csv")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    QString error;
    // `error` must stay empty for every case, header-only included.
    QCOMPARE(readOrders(f.fileName(), &error), orders);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestSheet::xls()
{
    const QString file = path(QStringLiteral("orders.xls"));
    QList<XlsCell> cells;
    // Row 0 holds the header; XlsCell rows and columns are 0-based while the reader counts from 1.
    for (int c = 0; c < header.size(); ++c)
        cells << XlsCell{0, c, XlsCell::Text, header[c]};
    cells << XlsCell{1, 0, XlsCell::Number, {}, 1234567890123456789.0} << XlsCell{1, 1, XlsCell::Text, "张三"}
          << XlsCell{1, 3, XlsCell::Number, {}, -12.5} << XlsCell{1, 4, XlsCell::Number, {}, 13812345678.0}
          << XlsCell{1, 5, XlsCell::Number, {}, 0.00001}
          << XlsCell{1, 6, XlsCell::DateTime, {}, 45413.430902777778} // 2024-05-01 10:20:30
          << XlsCell{1, 7, XlsCell::Date, {}, 45414}                  // 2024-05-02
          << XlsCell{1, 8, XlsCell::Text, "第九列"} << XlsCell{2, 0, XlsCell::Text, "D2"}
          << XlsCell{2, 6, XlsCell::DateTime, {}, 45414}
          << XlsCell{2, 7, XlsCell::Time, {}, 0.75}
          // Formula cells, read by their saved results.
          << XlsCell{3, 0, XlsCell::FormulaText, "公式文本"}
          << XlsCell{3, 1, XlsCell::FormulaNumber, {}, 13812345678.0}
          << XlsCell{3, 2, XlsCell::FormulaBool, {}, 1} << XlsCell{3, 3, XlsCell::FormulaDate, {}, 45414};
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The orders are on the second sheet, which the workbook marks active.
    f.write(xlsWorkbook(cells, {QStringLiteral("说明"), QStringLiteral("订单")}, 1));
    f.close();

    QString error;
    const auto sheet = TSheetReader::open(file, &error);
    QVERIFY2(sheet, qPrintable(error));
    QCOMPARE(sheet->kind(), TSheetReader::Kind::Xls);
    QCOMPARE(sheet->sheetNames(), (QStringList{"说明", "订单"}));
    QCOMPARE(sheet->sheetName(), QStringLiteral("订单"));
    const auto rows = readOrders(file);
    QCOMPARE(rows.size(), 3);
    // Three orders from rows 1 to 3: row 1 has nothing in column C, and its ninth-column text is
    // past the eight order columns.
    QCOMPARE(rows[0], (QStringList{"1.23456789012346E18", "张三", "", "-12.5", "13812345678", "1E-5",
                                   "2024-05-01 10:20:30", "2024-05-02"}));
    // A DateTime cell with a whole serial, 45414, still prints only 2024-05-02 because its time is
    // midnight; the Time cell 0.75 gives 18:00:00.
    QCOMPARE(rows[1], row8({"D2", "", "", "", "", "", "2024-05-02", "18:00:00"}));
    // Formula cells read by their saved results: text, number, the boolean as True and the date.
    QCOMPARE(rows[2], row8({"公式文本", "13812345678", "True", "2024-05-02"}));

    // The first sheet when the workbook marks it active.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // With the cells on sheet 0 and that sheet active, the same three orders come from the first
    // sheet.
    f.write(xlsWorkbook(cells, {QStringLiteral("订单"), QStringLiteral("其他")}, 0));
    f.close();
    QCOMPARE(TSheetReader::open(file, &error)->sheetName(), QStringLiteral("订单"));
    QCOMPARE(readOrders(file).size(), 3);

    // A small workbook is kept in the compound file's mini stream.
    const QList<XlsCell> few{XlsCell{0, 0, XlsCell::Text, "h"}, XlsCell{1, 0, XlsCell::Text, "小"},
                             XlsCell{1, 1, XlsCell::FormulaNumber, {}, 7}};
    // `small` drops the padding, so the workbook stream stays below the compound file's
    // mini-stream size limit and is read from the mini stream; the whole file is under 4096 bytes.
    const QByteArray small = xlsWorkbook(few, {QStringLiteral("甲"), QStringLiteral("乙")}, 1, true);
    QVERIFY(small.size() < 4096);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(small);
    f.close();
    QCOMPARE(readOrders(file, &error), (QList<QStringList>{row8({"小", "7"})}));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

namespace {

// Every kind of value a writer stores, with the text each reader must give for it.
struct ValueCase
{
    const char *kind; // text, number, date (a number with a date format), bool
    // The string written for text cases; empty for the others.
    QString text;
    // The value for number, date and bool cases; a bool case writes true for anything but 0.
    double number;
    // A number format code, or an empty string for none; both writers add a format only when it is
    // not empty.
    const char *format;
    // The text every reader must give for the written cell.
    QString expected;
};

// Covers text kept exactly (spaces, accents, leading zeros, a 5001-character string), the number
// rules of CellText::number, and dates that read as the full date-time whatever part their format
// shows, including serial 59 before the 1900 gap.
QList<ValueCase> valueCases()
{
    const QString longText = QString(5000, QChar(0x8BA2)) + QStringLiteral("尾"); // crosses record limits
    return {
        {"text", QStringLiteral("张三"), 0, "", QStringLiteral("张三")},
        {"text", QStringLiteral("  北京市 1 号  "), 0, "", QStringLiteral("  北京市 1 号  ")},
        {"text", QStringLiteral("café"), 0, "", QStringLiteral("café")},
        {"text", longText, 0, "", longText},
        {"text", QStringLiteral("00123"), 0, "", QStringLiteral("00123")},
        {"number", {}, 1234567890123456789.0, "", QStringLiteral("1.23456789012346E18")},
        {"number", {}, 13812345678.0, "", QStringLiteral("13812345678")},
        {"number", {}, -12.5, "", QStringLiteral("-12.5")},
        {"number", {}, 0.00001, "", QStringLiteral("1E-5")},
        {"number", {}, 123, "", QStringLiteral("123")},
        {"number", {}, 45292, "0.00", QStringLiteral("45292")},
        {"date", {}, 45413.430902777778, "yyyy-mm-dd hh:mm:ss", QStringLiteral("2024-05-01 10:20:30")},
        // The full date-time, whatever part of it the format shows.
        {"date", {}, 45413.430902777778, "hh:mm", QStringLiteral("2024-05-01 10:20:30")},
        {"date", {}, 45413.430902777778, "yyyy-mm-dd", QStringLiteral("2024-05-01 10:20:30")},
        {"date", {}, 45414, "yyyy/m/d", QStringLiteral("2024-05-02")},
        {"date", {}, 0.75, "hh:mm:ss", QStringLiteral("18:00:00")},
        {"date", {}, 45292, "yyyy\"年\"m\"月\"d\"日\"", QStringLiteral("2024-01-01")},
        {"date", {}, 59, "yyyy-mm-dd", QStringLiteral("1900-02-28")},
        {"bool", {}, 1, "", QStringLiteral("True")},
        {"bool", {}, 0, "", QStringLiteral("False")},
    };
}

// Runs a program; false (with its output) when it cannot be run or fails.
bool run(const QString &program, const QStringList &args, QString *output)
{
    QProcess p;
    // Merged channels put standard error into `output` too, so a failing tool's message reaches
    // the assertion.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Up to three minutes for the converters; a process that has not finished by then yields only
    // a note, not its output.
    if (!p.waitForFinished(180000)) {
        *output = QStringLiteral("%1 did not finish").arg(program);
        return false;
    }
    *output = QString::fromUtf8(p.readAll());
    // A crash or a non-zero exit code counts as failure even when output was read.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Every cell of the active sheet, row by row.
QList<QStringList> allCells(const QString &file, QString *error)
{
    // Reads from row 1 and column 1 whatever the used range's start, so leading blank rows or
    // columns appear as empty cells; a failed open returns no rows and leaves the reason in
    // `error`.
    QList<QStringList> rows;
    const auto sheet = TSheetReader::open(file, error);
    if (!sheet)
        return rows;
    const TSheetRange r = sheet->usedRange();
    for (int row = 1; row <= r.lastRow; ++row) {
        QStringList cells;
        for (int c = 1; c <= r.lastColumn; ++c)
            cells << sheet->cellText(row, c);
        rows << cells;
    }
    return rows;
}

// Walks the records of the workbook stream of an xlsWorkbook() file (which starts in the first
// sector) and hands the body of the `nth` record of `type` to `patch`.
void patchRecord(QByteArray &file, int type, int nth, const std::function<void(char *body, int length)> &patch)
{
    // Records are walked from offset 512 as a 2-byte type, a 2-byte length and the body; the walk
    // assumes the stream's sectors follow one another in the file.
    qsizetype at = 512;
    while (at + 4 <= file.size()) {
        const int t = qFromLittleEndian<quint16>(file.constData() + at);
        const int length = qFromLittleEndian<quint16>(file.constData() + at + 2);
        // `nth` counts down only on records of the wanted type, so nth 0 patches the first such
        // record and nth 1 the second.
        if (t == type && nth-- == 0) {
            patch(file.data() + at + 4, length);
            return;
        }
        at += 4 + length;
    }
    // A missing record marks the test failed; QFAIL returns only from this helper.
    QFAIL("record not found");
}

} // namespace

void TestSheet::xlsByRealWriters()
{
    // The same values written by xlwt (BIFF8), by a spreadsheet program (gnumeric's BIFF8 and
    // Excel 5.0/95 BIFF5 of that file) and by libxlsxwriter read the same, cell for cell.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    QString out;
    // The test is skipped, not failed, when xlwt cannot be imported or ssconvert is missing.
    if (python.isEmpty() || !run(python, {QStringLiteral("-c"), QStringLiteral("import xlwt")}, &out) ||
        ssconvert.isEmpty())
        QSKIP("python3-xlwt or gnumeric (ssconvert) is not installed; scripts/setup.sh installs them");

    const QList<ValueCase> cases = valueCases();
    // Row 1 is a header; case i sits in row i + 2, column A, and again (as text) in column B.
    QJsonArray json;
    const QString xlsxFile = path(QStringLiteral("kinds.xlsx"));
    lxw_workbook *wb = workbook_new(xlsxFile.toUtf8().constData());
    lxw_worksheet *other = workbook_add_worksheet(wb, "说明");
    worksheet_write_string(other, 0, 0, "other", nullptr);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "订单");
    // The order sheet is second and active here, while the xlwt script adds it first; the reader
    // must pick it both ways.
    worksheet_activate(ws);
    worksheet_write_string(ws, 0, 0, "值", nullptr);
    worksheet_write_string(ws, 0, 1, "说明", nullptr);
    for (int i = 0; i < cases.size(); ++i) {
        const ValueCase &c = cases[i];
        const lxw_row_t row = lxw_row_t(i + 1);
        lxw_format *format = nullptr;
        // `*c.format` is the first character: an empty format string means no format object and
        // the default number display.
        if (*c.format) {
            format = workbook_add_format(wb);
            format_set_num_format(format, c.format);
        }
        if (QByteArray(c.kind) == "text")
            worksheet_write_string(ws, row, 0, c.text.toUtf8().constData(), nullptr);
        else if (QByteArray(c.kind) == "bool")
            worksheet_write_boolean(ws, row, 0, c.number != 0, nullptr);
        else
            worksheet_write_number(ws, row, 0, c.number, format);
        // Column B holds the case's kind, written as a string.
        worksheet_write_string(ws, row, 1, c.kind, nullptr);
        // The same cases go to JSON for the xlwt script, so both writers get identical values and
        // formats.
        json.append(QJsonObject{{"kind", c.kind}, {"text", c.text}, {"number", c.number}, {"format", c.format}});
    }
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

    QFile cellsFile(path(QStringLiteral("kinds.json")));
    QVERIFY(cellsFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cellsFile.write(QJsonDocument(json).toJson());
    cellsFile.close();
    // Mirrors the loop above: text as a string, bool as a Python boolean, others as numbers with
    // an easyxf format when one is given.
    const QString script = QStringLiteral(R"(
import json, sys, xlwt
cases = json.load(open(sys.argv[1], encoding='utf-8'))
wb = xlwt.Workbook(encoding='utf-8')
ws = wb.add_sheet('订单')
ws.write(0, 0, '值'); ws.write(0, 1, '说明')
for i, c in enumerate(cases):
    style = xlwt.easyxf(num_format_str=c['format']) if c['format'] else xlwt.Style.default_style
    value = c['text'] if c['kind'] == 'text' else (c['number'] != 0 if c['kind'] == 'bool' else c['number'])
    ws.write(i + 1, 0, value, style)
    ws.write(i + 1, 1, c['kind'])
wb.add_sheet('说明').write(0, 0, 'other')
wb.save(sys.argv[2])
)");
    const QString xlwtFile = path(QStringLiteral("kinds-xlwt.xls"));
    // The script goes in with -c, so sys.argv[1] and sys.argv[2] are the JSON path and the output
    // path.
    QVERIFY2(run(python, {QStringLiteral("-c"), script, cellsFile.fileName(), xlwtFile}, &out), qPrintable(out));
    const QString biff8 = path(QStringLiteral("kinds-biff8.xls"));
    const QString biff5 = path(QStringLiteral("kinds-biff5.xls"));
    // ssconvert rewrites the xlwt file as BIFF8, so the same values also arrive as another program
    // stores them.
    QVERIFY2(run(ssconvert, {QStringLiteral("-T"), QStringLiteral("Gnumeric_Excel:excel_biff8"), xlwtFile, biff8},
                 &out),
             qPrintable(out));
    // BIFF5 keeps 8-bit text in a code page (here Windows-1252: Chinese text does not survive).
    QVERIFY2(run(ssconvert, {QStringLiteral("-T"), QStringLiteral("Gnumeric_Excel:excel_biff7"), xlsxFile, biff5},
                 &out),
             qPrintable(out));

    QString error;
    // The libxlsxwriter reading is the reference: checked first against each case's expected text
    // in column A, then every xls reading must equal it cell for cell.
    const QList<QStringList> expected = allCells(xlsxFile, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // One extra row for the header.
    QCOMPARE(expected.size(), cases.size() + 1);
    for (int i = 0; i < cases.size(); ++i)
        QCOMPARE(expected[i + 1].value(0), cases[i].expected);
    for (const QString &file : {xlwtFile, biff8, biff5}) {
        const auto sheet = TSheetReader::open(file, &error);
        QVERIFY2(sheet, qPrintable(file + QLatin1Char(' ') + error));
        QCOMPARE(sheet->kind(), TSheetReader::Kind::Xls);
        const QList<QStringList> rows = allCells(file, &error);
        QCOMPARE(rows.size(), expected.size());
        for (int r = 0; r < expected.size(); ++r) {
            // In the BIFF5 file rows holding any character above U+00FF are skipped, since its
            // code page cannot keep them; the header row is among them.
            const bool latin = std::all_of(expected[r].begin(), expected[r].end(), [](const QString &t) {
                return std::all_of(t.begin(), t.end(), [](QChar c) { return c.unicode() <= 0xFF; });
            });
            if (file == biff5 && !latin)
                continue;
            QVERIFY2(rows.value(r) == expected[r],
                     qPrintable(QStringLiteral("%1 row %2: %3").arg(file).arg(r + 1).arg(rows.value(r).join(u'|'))));
        }
    }
    // xlwt adds 订单 before 说明, and sheetNames keeps that file order.
    QCOMPARE(TSheetReader::open(xlwtFile, &error)->sheetNames(), (QStringList{"订单", "说明"}));

    // Formula results (number, text, boolean, error) as the spreadsheet program saved them.
    lxw_workbook *fb = workbook_new(path(QStringLiteral("formulas.xlsx")).toUtf8().constData());
    lxw_worksheet *fs = workbook_add_worksheet(fb, nullptr);
    // libxlsxwriter does not compute formula results, so ssconvert's --recalc below calculates
    // them before the xls is written.
    worksheet_write_formula(fs, 0, 0, "=1+2", nullptr);
    worksheet_write_formula(fs, 0, 1, "=\"caf\"&\"é\"", nullptr);
    worksheet_write_formula(fs, 0, 2, "=1=1", nullptr);
    worksheet_write_formula(fs, 0, 3, "=1/0", nullptr);
    worksheet_write_formula(fs, 0, 4, "=NA()", nullptr);
    lxw_format *shortTime = workbook_add_format(fb);
    format_set_num_format(shortTime, "hh:mm");
    // An hh:mm format on a date-time result still reads as the full stamp, as in valueCases.
    worksheet_write_formula(fs, 0, 5, "=DATE(2024,5,1)+TIME(10,20,30)", shortTime);
    QCOMPARE(workbook_close(fb), LXW_NO_ERROR);
    // In column order: a number, text, a boolean as True, two error codes and the date-time.
    const QStringList results{"3", "café", "True", "#DIV/0!", "#N/A", "2024-05-01 10:20:30"};
    for (const QString &type : {QStringLiteral("excel_biff8"), QStringLiteral("excel_biff7")}) {
        const QString file = path(QStringLiteral("formulas-%1.xls").arg(type));
        QVERIFY2(run(ssconvert, {QStringLiteral("--recalc"), QStringLiteral("-T"),
                                 QStringLiteral("Gnumeric_Excel:") + type, path(QStringLiteral("formulas.xlsx")),
                                 file},
                     &out),
                 qPrintable(out));
        const QList<QStringList> rows = allCells(file, &error);
        QVERIFY2(!rows.isEmpty(), qPrintable(error));
        QCOMPARE(rows[0], results);
    }
}

void TestSheet::xlsDamagedContainers()
{
    QList<XlsCell> cells{XlsCell{0, 0, XlsCell::Text, "定单编码"}, XlsCell{1, 0, XlsCell::Text, "D1"},
                         XlsCell{1, 1, XlsCell::Number, {}, 7}};
    // 198 more rows, so the sheet has 200 rows and usedRange().lastRow must be 200 whenever a
    // damaged copy still reads.
    for (int r = 2; r < 200; ++r)
        cells << XlsCell{r, 0, XlsCell::Text, QStringLiteral("D%1").arg(r)};
    // The first sheet holds no orders; sheet 1 is active and holds the cells.
    const QByteArray sound = xlsWorkbook(cells, {QStringLiteral("图表"), QStringLiteral("订单")}, 1);
    // Offset 76 of the compound file header starts the list of allocation-table sectors; its first
    // entry is the sector number of the first one.
    const quint32 firstFat = qFromLittleEndian<quint32>(sound.constData() + 76);

    // Each case damages a copy of the sound file. Four must still read D1 in row 2: a capitalised
    // stream name, a string count of 0x7FFFFFFF, an active tab on a chart, and a wrong offset in
    // the second sheet's entry. The rest must fail with a reason: sector n starts at byte 512 * (n
    // + 1), so the table entries at 512 * (firstFat + 1) are patched to send sector 1 back to 0 or
    // sector 0 past the file; an allocation table placed outside the file; and a version field for
    // Excel 4.0.
    const struct
    {
        const char *name;
        std::function<void(QByteArray &)> damage;
        const char *reads; // the first cell of row 2 when the file still reads, else part of the reason
    } cases[] = {
        {"stream name in capitals",
         [](QByteArray &f) {
             // The directory stores stream names in UTF-16, so 16 bytes cover the eight characters
             // of Workbook; the reader must still find the stream by its capitalised name.
             const QString lower = QStringLiteral("Workbook"), upper = QStringLiteral("WORKBOOK");
             f.replace(QByteArray(reinterpret_cast<const char *>(lower.utf16()), 16),
                       QByteArray(reinterpret_cast<const char *>(upper.utf16()), 16));
         },
         "D1"},
        {"string count far too large",
         [](QByteArray &f) { patchRecord(f, 0x00FC, 0, [](char *b, int) { qToLittleEndian<quint32>(0x7FFFFFFF, b + 4); }); },
         "D1"},
        {"active tab is a chart",
         [](QByteArray &f) {
             patchRecord(f, 0x0085, 0, [](char *b, int) { b[5] = 2; });
             patchRecord(f, 0x003D, 0, [](char *b, int) { qToLittleEndian<quint16>(0, b + 10); });
         },
         "D1"},
        {"wrong sheet offset",
         [](QByteArray &f) { patchRecord(f, 0x0085, 1, [](char *b, int) { qToLittleEndian<quint32>(3, b); }); },
         "D1"},
        {"cyclic sector chain",
         [firstFat](QByteArray &f) { qToLittleEndian<quint32>(0, f.data() + 512 * (firstFat + 1) + 4); },
         "损坏"},
        {"chain into nowhere",
         [firstFat](QByteArray &f) { qToLittleEndian<quint32>(0x00FFFFFF, f.data() + 512 * (firstFat + 1)); },
         "损坏"},
        {"allocation table outside the file",
         [](QByteArray &f) { qToLittleEndian<quint32>(0x7FFFFFF0, f.data() + 76); },
         "损坏"},
        {"old Excel 4.0 stream",
         [](QByteArray &f) { patchRecord(f, 0x0809, 0, [](char *b, int) { qToLittleEndian<quint16>(0x0400, b); }); },
         "Excel 4.0"},
    };
    for (const auto &c : cases) {
        QByteArray bytes = sound;
        c.damage(bytes);
        QFile f(path(QStringLiteral("damaged.xls")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        QString error;
        const auto sheet = TSheetReader::open(f.fileName(), &error);
        const QString reads = QString::fromUtf8(c.reads);
        // A `reads` starting with D names the expected cell text; anything else is a fragment of
        // the failure reason.
        if (reads.startsWith(u'D')) {
            QVERIFY2(sheet, qPrintable(QStringLiteral("%1: %2").arg(c.name, error)));
            QCOMPARE(sheet->cellText(2, 1), reads);
            QCOMPARE(sheet->usedRange().lastRow, 200);
        } else {
            QVERIFY2(!sheet && error.contains(reads), qPrintable(QStringLiteral("%1: %2").arg(c.name, error)));
        }
    }
}

void TestSheet::htmlTables_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QList<QStringList>>("rows");
    // Declared gb2312 page: the style block is no cell text, th cells count as cells, numeric
    // references resolve, the escaped &lt;b&gt; stays as text, the &nbsp; before <br> leaves only
    // the newline, and only the first table is read.
    QTest::newRow("declared GBK, entities, line breaks")
        << QByteArray("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                      "<style>td { color: red }</style></head><body><table border=1>"
                      "<tr><th>\xB6\xA9\xB5\xA5</th><th>\xD0\xD5\xC3\xFB</th></tr>\n"
                      "<tr><td style=\"mso-number-format:'\\@'\">6933232123456789012</td>"
                      "<td>\xD5\xC5&amp;\xC8\xFD&nbsp;<br>\xB5\xDA\xB6\xFE\xD0\xD0 &#24352;&#x4E09; &lt;b&gt;</td></tr>"
                      "</table><table><tr><td>second table</td></tr></table></body></html>")
        << QList<QStringList>{{"订单", "姓名"}, {"6933232123456789012", "张&三\n第二行 张三 <b>"}};
    // Without a declared charset, bytes that are not UTF-8 are read as GB18030.
    QTest::newRow("no charset: GB18030 bytes")
        << QByteArray("<table><tr><td>\xD5\xC5\xC8\xFD</td><td>1</td></tr></table>")
        << QList<QStringList>{{"张三", "1"}};
    // A commented-out table is ignored and tag case does not matter; ROWSPAN=2 leaves the cell
    // below A empty and colspan=2 the cell after B, so D, E and F shift right; whitespace runs
    // collapse, edges are trimmed, and a nested table's text becomes its cell's text.
    QTest::newRow("no charset: UTF-8, spans leave covered cells empty")
        << QByteArray("<!DOCTYPE html><html><body><!-- <table><tr><td>comment</td></tr></table> -->"
                      "<TABLE><TR><TD ROWSPAN=2>A</TD><TD colspan=\"2\">B</TD><td>C</td></TR>"
                      "<tr><td>D</td><td>E</td><td>F</td></tr>"
                      "<tr><td>\n  多个   空格 \n</td><td><table><tr><td>内</td></tr></table></td></tr></table>")
        << QList<QStringList>{{"A", "B", "", "C"}, {"", "D", "E", "F"}, {"多个 空格", "内", "", ""}};
}

void TestSheet::htmlTables()
{
    // Web pages that platforms export under an .xls name: the first table is the sheet.
    QFETCH(QByteArray, page);
    QFETCH(QList<QStringList>, rows);
    QFile f(path(QStringLiteral("export-page.xls")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(page);
    f.close();
    QString error;
    const auto sheet = TSheetReader::open(f.fileName(), &error);
    QVERIFY2(sheet, qPrintable(error));
    QCOMPARE(sheet->kind(), TSheetReader::Kind::Html);
    // allCells reads from row 1, so the header row of th cells is among the expected rows.
    QCOMPARE(allCells(f.fileName(), &error), rows);
}

void TestSheet::badFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    // Writes one fixture; the QFile is closed when the lambda returns.
    auto write = [this](const QString &name, const QByteArray &bytes) {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    write(QStringLiteral("empty.xlsx"), {});
    // 4096 pseudo-random bytes from a fixed seed, the same on every run, so the unrecognised-file
    // case is reproducible.
    QByteArray noise(4096, '\0');
    quint32 seed = 12345;
    for (char &c : noise) {
        seed = seed * 1103515245 + 12345;
        c = char(seed >> 16);
    }
    write(QStringLiteral("noise.xlsx"), noise);
    // A PDF signature under an .xlsx name must be reported as PDF.
    write(QStringLiteral("report.xlsx"), "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n");
    // An HTML page without a table must fail with a reason naming HTML instead of reading as an
    // empty sheet.
    write(QStringLiteral("page.xls"),
          "\xEF\xBB\xBF<html><head><meta charset=\"utf-8\"></head><body><p>定单编码</p></body></html>");

    // A real workbook cut in half.
    lxw_workbook *wb = workbook_new(path(QStringLiteral("whole.xlsx")).toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    for (int r = 0; r < 2000; ++r)
        worksheet_write_string(ws, lxw_row_t(r), 0, QByteArray::number(r * 7919).constData(), nullptr);
    workbook_close(wb);
    QFile whole(path(QStringLiteral("whole.xlsx")));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    // Half of the zip loses its end, where the zip's central directory is stored.
    write(QStringLiteral("truncated.xlsx"), whole.read(whole.size() / 2));

    // A zip with no workbook part, and an OpenDocument text package, must both be reported as no
    // spreadsheet.
    writeZip(path(QStringLiteral("photos.xlsx")), {{QStringLiteral("a.txt"), "hello"}});
    writeZip(path(QStringLiteral("letter.ods")),
             {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
              {QStringLiteral("content.xml"), "<x/>"}});
    // The cell's closing tag is missing, so the sheet XML is not well formed.
    writeXlsx(path(QStringLiteral("broken-xml.xlsx")), {}, {"<row r=\"1\"><c r=\"A1\"><v>1</v></row>"});
    // Row 2000000 lies past the 1048576-row limit, which the reason must quote; the ODS case
    // reaches it by repetition.
    writeXlsx(path(QStringLiteral("too-many-rows.xlsx")), {},
              {"<row r=\"2000000\"><c r=\"A2000000\"><v>1</v></c></row>"});
    writeOds(
        path(QStringLiteral("too-many-rows.ods")),
        "<table:table table:name=\"T\"><table:table-row table:number-rows-repeated=\"2000000\">"
        "<table:table-cell office:value-type=\"float\" office:value=\"1\"/></table:table-row></table:table>");
    // An OOXML workbook with an open password is an OLE file holding an "EncryptedPackage".
    QByteArray encrypted("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    encrypted += QByteArray(1024, '\0');
    const QString streamName = QStringLiteral("EncryptedPackage");
    // Only the signature, zero padding and the UTF-16 stream name are written, with no valid
    // compound file structure, yet the expected reason is the password, not damage.
    encrypted += QByteArray(reinterpret_cast<const char *>(streamName.utf16()), streamName.size() * 2);
    encrypted += QByteArray(1024, '\0');
    write(QStringLiteral("locked.xlsx"), encrypted);
    // passwordSet adds the encryption marker record to an otherwise normal workbook.
    write(QStringLiteral("locked.xls"),
          xlsWorkbook({XlsCell{0, 0, XlsCell::Text, "h"}}, {QStringLiteral("S")}, 0, false, true));
    // A correct signature followed by noise must be reported as damaged.
    write(QStringLiteral("ole-junk.xls"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + noise);

    // Each reason is a fragment that the message must contain.
    QTest::newRow("missing") << "no-such-file.xlsx"
                             << "文件不存在";
    QTest::newRow("empty") << "empty.xlsx"
                           << "文件是空的";
    QTest::newRow("random bytes") << "noise.xlsx"
                                  << "不是可识别的电子表格文件";
    QTest::newRow("pdf renamed") << "report.xlsx"
                                 << "PDF";
    QTest::newRow("web page without a table") << "page.xls"
                                         << "HTML";
    QTest::newRow("truncated zip") << "truncated.xlsx"
                                   << "损坏";
    QTest::newRow("zip without workbook") << "photos.xlsx"
                                          << "不是电子表格";
    QTest::newRow("text document") << "letter.ods"
                                   << "不是电子表格";
    QTest::newRow("broken sheet xml") << "broken-xml.xlsx"
                                      << "已损坏";
    QTest::newRow("too many rows (xlsx)") << "too-many-rows.xlsx"
                                          << "1048576";
    QTest::newRow("too many rows (ods)") << "too-many-rows.ods"
                                         << "1048576";
    QTest::newRow("encrypted") << "locked.xlsx"
                               << "密码";
    QTest::newRow("encrypted xls") << "locked.xls"
                                   << "密码";
    QTest::newRow("broken ole") << "ole-junk.xls"
                                << "损坏";
}

void TestSheet::badFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QString error;
    // The reader and the read-sheet command must both fail with the same reason.
    QVERIFY(!TSheetReader::open(path(name), &error));
    QVERIFY2(error.contains(reason), qPrintable(error));

    QString out, err;
    // read-sheet exits non-zero, prints nothing on standard output, and writes its cannot-read
    // prefix followed by the reason to the error stream.
    QVERIFY(readSheetCommand(path(name), &out, &err) != 0);
    QVERIFY(out.isEmpty());
    QVERIFY2(err.startsWith(QStringLiteral("无法读取文件：")) && err.contains(reason), qPrintable(err));
}

void TestSheet::readSheetConvertsOnlyMappedColumns()
{
    // A shop export: row 3 holds only columns no field is taken from, so it is no recipient.
    const QList<QStringList> table{{"商品名称", "收货人", "数量", "订单号", "收货地址", "", "", "", "手机"},
                                   {"茶叶", "张三", "#2", "T1", "北京", "", "", "", "#13800000001"},
                                   {"茶杯", "", "#1"},
                                   {"茶壶", "李四", "#3", "T2", "上海"}};
    // read-sheet prints each order as its eight order fields separated by tabs; T1's mobile comes
    // from column I, and row 3, with only a product and quantity, gives no line.
    const QString expected = QStringLiteral("T1\t张三\t北京\t\t13800000001\t\t\t\n"
                                            "T2\t李四\t上海\t\t\t\t\t\n");

    const QString xlsx = path(QStringLiteral("export.xlsx"));
    lxw_workbook *wb = workbook_new(xlsx.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    QList<XlsCell> xlsCells;
    QString csvText;
    for (int r = 0; r < table.size(); ++r) {
        for (int c = 0; c < table[r].size(); ++c) {
            const QString text = table[r][c];
            // A leading # marks a cell written as a number, the # dropped; an empty string writes
            // no cell.
            if (text.startsWith(QLatin1Char('#'))) {
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), text.mid(1).toDouble(), nullptr);
                xlsCells << XlsCell{r, c, XlsCell::Number, {}, text.mid(1).toDouble()};
            } else if (!text.isEmpty()) {
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), text.toUtf8().constData(), nullptr);
                xlsCells << XlsCell{r, c, XlsCell::Text, text};
            }
            // The CSV gets every cell as text with # removed and empty fields kept, so its rows
            // have the table's widths.
            csvText += (c > 0 ? QStringLiteral(",") : QString()) + QString(text).remove(QLatin1Char('#'));
        }
        csvText += QLatin1Char('\n');
    }
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
    const QString xls = path(QStringLiteral("export.xls"));
    QFile xlsFile(xls);
    QVERIFY(xlsFile.open(QIODevice::WriteOnly));
    // The same cells as a one-sheet xls, with sheet 0 active by default.
    xlsFile.write(xlsWorkbook(xlsCells, {QStringLiteral("订单")}));
    xlsFile.close();
    const QString csv = path(QStringLiteral("export.csv"));
    QFile csvFile(csv);
    QVERIFY(csvFile.open(QIODevice::WriteOnly));
    csvFile.write(csvText.toUtf8());
    csvFile.close();
    // Rows stored out of order: the header comes after an order, too late to choose the columns
    // (A to H were kept, the mobile number in I was not), so the file is read again whole.
    const QString late = path(QStringLiteral("late.xlsx"));
    writeXlsx(late, {},
              {"<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>茶叶</t></is></c>"
               "<c r=\"B2\" t=\"inlineStr\"><is><t>张三</t></is></c><c r=\"C2\"><v>2</v></c>"
               "<c r=\"D2\" t=\"inlineStr\"><is><t>T1</t></is></c><c r=\"E2\" t=\"inlineStr\"><is><t>北京</t></is></c>"
               "<c r=\"I2\"><v>13800000001</v></c></row>"
               "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>商品名称</t></is></c>"
               "<c r=\"B1\" t=\"inlineStr\"><is><t>收货人</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>数量</t></is></c>"
               "<c r=\"D1\" t=\"inlineStr\"><is><t>订单号</t></is></c>"
               "<c r=\"E1\" t=\"inlineStr\"><is><t>收货地址</t></is></c><c r=\"I1\" t=\"inlineStr\"><is><t>手机</t></is></c></row>"
               "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>茶杯</t></is></c><c r=\"C3\"><v>1</v></c></row>"
               "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>茶壶</t></is></c>"
               "<c r=\"B4\" t=\"inlineStr\"><is><t>李四</t></is></c><c r=\"C4\"><v>3</v></c>"
               "<c r=\"D4\" t=\"inlineStr\"><is><t>T2</t></is></c><c r=\"E4\" t=\"inlineStr\"><is><t>上海</t></is></c></row>"});

    // Four files, one result: the xlsx, xls and csv with the header first, and late.xlsx whose
    // header arrives after row 2.
    for (const QString &file : {xlsx, xls, csv, late}) {
        QString out, err;
        QCOMPARE(readSheetCommand(file, &out, &err), 0);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QCOMPARE(out, expected);
        // The same orders as a reading that keeps every column, the used range unchanged.
        QString error;
        const auto whole = OrderSheet::open(file, &error);
        // openRecognised keeps below the header only the columns the recognised header maps; open
        // keeps them all, and both must agree on the header, used range and orders.
        const auto mapped = OrderSheet::openRecognised(file, &error);
        QVERIFY2(whole && mapped, qPrintable(error));
        QCOMPARE(mapped->usedRange().lastRow, 4);
        QCOMPARE(mapped->usedRange().lastColumn, 9);
        QCOMPARE(OrderSheet::header(*mapped), OrderSheet::header(*whole));
        const TOrderColumns columns = TOrderColumns::recognise(OrderSheet::header(*whole));
        QCOMPARE(OrderSheet::orders(*mapped, columns, false).rows, OrderSheet::orders(*whole, columns, false).rows);
        // The product and quantity columns were skipped, unless the header came too late.
        QCOMPARE(mapped->keptBelowHeader(1), file == late);
        QCOMPARE(mapped->cellText(2, 1).isEmpty(), file != late);
        QCOMPARE(mapped->cellText(2, 3).isEmpty(), file != late);
        QCOMPARE(mapped->cellText(2, 9), QStringLiteral("13800000001"));
        QCOMPARE(mapped->cellText(1, 1), QStringLiteral("商品名称"));
    }
}

void TestSheet::rowsHandedOn_data()
{
    QTest::addColumn<QByteArray>("sheetData");
    QTest::addColumn<bool>("again");
    // An inline-string cell with the given reference and text.
    const auto c = [](const char *ref, const char *text) -> QByteArray {
        return QByteArray("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    };
    // Header columns: product, receiver, order number.
    const QByteArray header = QByteArray("<row r=\"1\">") + c("A1", "商品") + c("B1", "收货人") + c("C1", "订单号") + "</row>";
    // Rows 3 and 4 are missing and row 6 is empty; B2 is written twice, so the handed row must
    // hold what the whole reading keeps, and C2 comes before B2.
    QTest::newRow("in order, gaps, a cell written twice, cells out of order in a row")
        << header + "<row r=\"2\">" + c("C2", "T1") + c("B2", "张三") + c("B2", "李四") + "</row>" +
               "<row r=\"5\">" + c("A5", "茶") + c("C5", "T2") + "</row><row r=\"6\"/>"
        << false;
    // An order row before the header: the reader restarts once and hands on every row again.
    QTest::newRow("an order row before the header")
        << "<row r=\"3\">" + c("B3", "王五") + "</row>" + header + "<row r=\"4\">" + c("B4", "赵六") + "</row>"
        << true;
    // Row 2 comes back after row 3 was handed on, so what was handed is stale and the reader
    // restarts once.
    QTest::newRow("a row going back after rows were handed on")
        << header + "<row r=\"2\">" + c("B2", "张三") + "</row><row r=\"3\">" + c("B3", "李四") + "</row>" +
               "<row r=\"2\">" + c("C2", "T1") + "</row>"
        << true;
}

void TestSheet::rowsHandedOn()
{
    // Rows handed on as they are read give what the whole reading gives, each row once; rows out
    // of order make the consumer start again and get every row of the whole reading.
    QFETCH(QByteArray, sheetData);
    QFETCH(bool, again);
    const QString file = path(QStringLiteral("handed-on.xlsx"));
    writeXlsx(file, {}, {sheetData});
    QString error;
    const auto whole = OrderSheet::open(file, &error);
    QVERIFY2(whole, qPrintable(error));
    QList<QStringList> expected;
    // Each used row from 2 on, tagged with its number, leaving out rows whose three cells are all
    // empty; those are the rows the sink must see.
    for (int row = 2; row <= whole->usedRange().lastRow; ++row) {
        QStringList texts{QString::number(row)};
        for (int column = 1; column <= 3; ++column)
            texts << whole->cellText(row, column);
        if (texts.join(QString()) != QString::number(row))
            expected << texts;
    }

    QList<QStringList> handed;
    int restarts = 0;
    QStringList headerSeen;
    TSheetOptions options;
    // Called with each row as it is read; `headerSeen` keeps the header visible at the last call,
    // which must be the final header. Returning true lets the reading go on.
    options.rowSink = [&](const TSheetReader &sheet, int row) {
        headerSeen = OrderSheet::header(sheet);
        QStringList texts{QString::number(row)};
        for (int column = 1; column <= 3; ++column)
            texts << sheet.cellText(row, column);
        handed << texts;
        return true;
    };
    // Drops what was handed so far, since every row is handed on again after a restart.
    options.restartRows = [&] {
        ++restarts;
        handed.clear();
    };
    const auto sheet = TSheetReader::open(file, &error, options);
    QVERIFY2(sheet, qPrintable(error));
    QCOMPARE(restarts, again ? 1 : 0);
    QCOMPARE(handed, expected);
    QCOMPARE(headerSeen, OrderSheet::header(*whole));
    // Handing rows on does not change the sheet: the same used range and header as the whole
    // reading.
    QCOMPARE(sheet->usedRange().lastRow, whole->usedRange().lastRow);
    QCOMPARE(OrderSheet::header(*sheet), OrderSheet::header(*whole));

    // The consumer may stop the reading.
    options.rowSink = [](const TSheetReader &, int) { return false; };
    QVERIFY(!TSheetReader::open(file, &error, options));
    // A false from rowSink makes the open fail with the cancelled message as its reason.
    QCOMPARE(error, QStringLiteral("读取已取消"));
}

void TestSheet::wideXlsxCutsUnusedCells()
{
    // Large enough that the cells of unused columns are cut from the bytes before parsing: what
    // is read must be what the whole reading gives, the used range included.
    const auto cell = [](const QByteArray &ref, const QByteArray &text) -> QByteArray {
        return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    };
    // 3000 rows of four columns under 订单号, 备注, 收货人 and 数量; row 2500 takes the variant under test,
    // and a lone F3001 sets the far corner of the used range.
    const auto sheetData = [&](const QByteArray &oddRow) -> QByteArray {
        QByteArray data = "<row r=\"1\">" + cell("A1", "订单号") + cell("B1", "备注") + cell("C1", "收货人") +
                          cell("D1", "数量") + "</row>";
        for (int r = 2; r <= 3000; ++r) {
            const QByteArray n = QByteArray::number(r);
            data += "<row r=\"" + n + "\">";
            if (r == 2500)
                data += oddRow;
            else
                data += cell("A" + n, "D" + n) + cell("B" + n, "备注&amp;" + n) + cell("C" + n, "收货人" + n) +
                        "<c r=\"D" + n + "\" s=\"0\"><v>" + n + "</v></c>";
            data += "</row>";
        }
        // The farthest cells are in columns and rows nobody reads.
        return data + "<row r=\"3001\"><c r=\"F3001\"><v>1</v></c></row>";
    };
    // Each variant puts at row 2500 something the byte cutting must step over correctly: a
    // reference-less cell after a cut one, a comment holding a cell, or self-closing and
    // single-quoted cells.
    const QList<QPair<const char *, QByteArray>> variants{
        {"plain", cell("A2500", "D2500") + cell("B2500", "x") + cell("C2500", "收货人2500")},
        {"cell without reference after a cut one",
         cell("A2500", "D2500") + cell("B2500", "x") + "<c t=\"inlineStr\"><is><t>无引用</t></is></c>"},
        {"comment", cell("A2500", "D2500") + "<!-- <c r=\"C2500\"><v>9</v></c> -->" + cell("B2500", "x")},
        {"self-closing and single quotes",
         cell("A2500", "D2500") + "<c r='B2500' s='1'/>" + "<c r='C2500' t='inlineStr'><is><t>单引号</t></is></c>"},
    };
    for (const auto &[name, oddRow] : variants) {
        const QString file = path(QStringLiteral("wide.xlsx"));
        writeXlsx(file, {}, {sheetData(oddRow)});
        QString error;
        const auto whole = OrderSheet::open(file, &error);
        const auto mapped = OrderSheet::openRecognised(file, &error);
        QVERIFY2(whole && mapped, qPrintable(error));
        // F3001 sets row 3001 and column 6 although no mapped column holds it.
        QCOMPARE(mapped->usedRange().lastRow, 3001);
        QCOMPARE(mapped->usedRange().lastColumn, 6);
        QCOMPARE(mapped->usedRange().firstColumn, whole->usedRange().firstColumn);
        const TOrderColumns columns = TOrderColumns::recognise(OrderSheet::header(*whole));
        // The receiver is in column C, so column B (备注) is unmapped and its cells below the header
        // are cut.
        QCOMPARE(columns.column(OrderFields::ReceiverName), 3);
        const auto orders = OrderSheet::orders(*mapped, columns, false).rows;
        QCOMPARE(orders, OrderSheet::orders(*whole, columns, false).rows);
        // Rows 2 to 3000 give 2999 orders; index 2498 is row 2500, whose order number D2500 every
        // variant keeps.
        QCOMPARE(orders.size(), 2999);
        QCOMPARE(orders.at(2498).at(OrderFields::DealCode), QStringLiteral("D2500"));
        QVERIFY2(!mapped->keptBelowHeader(2), name);
        QCOMPARE(mapped->cellText(100, 2), QString());
        // The whole reading decodes &amp; in column B; the mapped one has nothing there.
        QCOMPARE(whole->cellText(100, 2), QStringLiteral("备注&100"));
    }
}

void TestSheet::plainRowsReadAsTheParserReadsThem_data()
{
    // Markup of one cell (or row part) repeated on thousands of rows, so that the pieces the
    // archive is read in end inside every construct at least once.
    QTest::addColumn<QByteArray>("cells");
    // @ stands for the row number, filled in per row so every reference names its own row.
    QTest::newRow("entities") << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t>a&amp;b&lt;&gt;&quot;&apos;&#20013;"
                                            "&#x4E2D;&#x1F600;&#9;&#13;</t></is></c>");
    QTest::newRow("carriage return in text") << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t>a\r\nb\rc</t></is></c>");
    QTest::newRow("carriage returns between tags") << QByteArray("\r\n<c r=\"B@\">\r\n<v>5</v>\r\n</c>\r\n");
    QTest::newRow("tabs, new lines, spaces in values")
        << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> a\tb\nc </t></is></c>"
                      "<c r=\"C@\"><v> 12 </v></c>");
    QTest::newRow("prefixed and quoted attributes")
        << QByteArray("<c r = 'B@' x14ac:foo=\"1\" s='0' ><v>7</v></c><c x:r=\"C@\" t=\"str\"><v>x</v></c>");
    QTest::newRow("formulas") << QByteArray("<c r=\"B@\"><f>SUM(A1:A2)&gt;0</f><v>3</v></c>"
                                            "<c r=\"C@\" t=\"str\"><f t=\"shared\" si=\"0\"/><v>共享</v></c>");
    QTest::newRow("cells without references") << QByteArray("<c><v>1</v></c><c t=\"b\"><v>1</v></c><c/>");
    QTest::newRow("value kinds") << QByteArray(
        "<c r=\"B@\" t=\"b\"><v>0</v></c><c r=\"C@\" t=\"e\"><v>#DIV/0!</v></c><c r=\"D@\" t=\"d\">"
        "<v>2024-03-04T05:06:07</v></c><c r=\"E@\" s=\"1\"><v>45000.25</v></c><c r=\"F@\" t=\"s\"><v>1</v></c>"
        "<c r=\"G@\"><v>1e400</v></c><c r=\"H@\" t=\"n\"><v>abc</v></c>");
    QTest::newRow("empty elements") << QByteArray("<c r=\"B@\"><v/></c><c r=\"C@\" t=\"inlineStr\"><is/></c>"
                                                  "<c r=\"D@\" t=\"inlineStr\"><is><t/></is></c><c r=\"E@\"/>");
    QTest::newRow("two texts in an inline string")
        << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t>前</t><t>后</t></is></c>");
    QTest::newRow("rich inline string") << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><r><t>富</t></r></is></c>");
    QTest::newRow("text directly in a cell") << QByteArray("<c r=\"B@\">x<v>1</v></c>");
    QTest::newRow("comment in a row") << QByteArray("<c r=\"B@\"><v>1</v></c><!-- <c r=\"C@\"><v>2</v></c> -->");
    QTest::newRow("long text") << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t>") + QByteArray(70000, 'x') +
                                      QByteArray("</t></is></c>");
    // Damage: the parser's verdict stands.
    QTest::newRow("control character") << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t>a\x01</t></is></c>");
    QTest::newRow("control character reference") << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t>&#1;</t></is></c>");
    QTest::newRow("malformed UTF-8") << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t>a\xC3\x28</t></is></c>");
    QTest::newRow("surrogate in UTF-8") << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t>\xED\xA0\x80</t></is></c>");
    QTest::newRow("undeclared entity") << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t>&nbsp;</t></is></c>");
    QTest::newRow("CDATA end in text") << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t>a]]>b</t></is></c>");
    QTest::newRow("repeated attribute") << QByteArray("<c r=\"B@\" r=\"C@\"><v>1</v></c>");
    QTest::newRow("unclosed cell") << QByteArray("<c r=\"B@\"><v>1</v>");
    QTest::newRow("less-than in an attribute") << QByteArray("<c r=\"B@\" s=\"<\"><v>1</v></c>");
}

void TestSheet::plainRowsReadAsTheParserReadsThem()
{
    // Rows of plain markup are read without the XML parser; a comment before them makes the
    // parser read every row. Both readings must give the same sheet, or the same error.
    QFETCH(QByteArray, cells);
    // String 1 and style 1 (format 22) give the t="s" and s="1" cells something to resolve.
    const QByteArray strings = "<si><t>零</t></si><si><t>一</t></si>";
    const QByteArray styles = "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"22\"/></cellXfs>";
    QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>定单编码</t></is></c></row>";
    for (int r = 2; r <= 2500; ++r) {
        const QByteArray n = QByteArray::number(r);
        QByteArray row = cells;
        row.replace('@', n);
        // Every seventh row without a number: it follows the one before.
        rows += r % 7 == 0 ? QByteArray("<row>") : QByteArray("<row r=\"" + n + "\" spans=\"1:8\">");
        // Every third row starts with an empty cell where the others hold a number.
        rows += r % 3 == 0 ? QByteArray("<c r=\"A" + n + "\"/>") : QByteArray("<c r=\"A" + n + "\"><v>" + n + "</v></c>");
        // Every row's cells run after the A cell, so B onwards never clash with it.
        rows += row + "</row>";
    }
    // A final empty row 2600 after a gap; both readings must agree on how it affects the used
    // range.
    rows += "<row r=\"2600\"/>";
    const QString plainFile = path(QStringLiteral("plain.xlsx"));
    const QString parsedFile = path(QStringLiteral("parsed.xlsx"));
    writeXlsx(plainFile, {}, {rows}, strings, styles);
    // The empty comment at the start of the sheet data is the only difference between the two
    // files.
    writeXlsx(parsedFile, {}, {"<!---->" + rows}, strings, styles);
    compareReadings(plainFile, parsedFile);
}

void TestSheet::plainStringsReadAsTheParserReadsThem_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::newRow("plain") << QByteArray("<si><t>字@</t></si>");
    QTest::newRow("entities and spaces") << QByteArray("<si>\r\n <t xml:space=\"preserve\"> &lt;@&#x4E2D;\t</t> </si>");
    QTest::newRow("rich runs") << QByteArray("<si><r><rPr><b/><sz val=\"11\"/><rFont val=\"宋体\"/><family val=\"2\"/>"
                                             "<charset val=\"134\"/></rPr><t>赵</t></r><r><t xml:space=\"preserve\">@ </t>"
                                             "</r><rPh sb=\"0\" eb=\"1\"><t>ZHAO</t></rPh><phoneticPr fontId=\"1\"/></si>");
    QTest::newRow("empty items") << QByteArray("<si/><si><t/></si><si><r><rPr/><t>@</t></r></si>");
    QTest::newRow("escaped control characters") << QByteArray("<si><t>a_x000D__x000A_@</t></si>");
    QTest::newRow("properties with content") << QByteArray("<si><r><rPr><b>x</b></rPr><t>@</t></r></si>");
    QTest::newRow("text beside runs") << QByteArray("<si>x<t>@</t></si>");
    QTest::newRow("malformed UTF-8") << QByteArray("<si><t>@\xFF</t></si>");
    QTest::newRow("unclosed run") << QByteArray("<si><r><t>@</t></si>");
}

void TestSheet::plainStringsReadAsTheParserReadsThem()
{
    QFETCH(QByteArray, item);
    QByteArray strings, rows;
    // For one-string items, column B's index i * 3 + 2 passes the end of the 3000 strings from i =
    // 1000 on, so both readings must also agree on references to strings that are not there.
    for (int i = 0; i < 3000; ++i) {
        QByteArray one = item;
        strings += one.replace('@', QByteArray::number(i));
        const QByteArray n = QByteArray::number(i + 1);
        // Each item is one string, or three for the row of empty items.
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + QByteArray::number(i) + "</v></c>" +
                "<c r=\"B" + n + "\" t=\"s\"><v>" + QByteArray::number(i * 3 + 2) + "</v></c></row>";
    }
    const QString plainFile = path(QStringLiteral("plain.xlsx"));
    const QString parsedFile = path(QStringLiteral("parsed.xlsx"));
    writeXlsx(plainFile, {}, {rows}, strings);
    // The comment goes before the strings here, so only the shared-string part takes the parser
    // path.
    writeXlsx(parsedFile, {}, {rows}, "<!---->" + strings);
    compareReadings(plainFile, parsedFile);
}

void TestSheet::plainXmlRowsReadAsTheParserReadsThem_data()
{
    // The cells of an Excel 2003 XML row, repeated on thousands of rows (see above).
    QTest::addColumn<QByteArray>("cells");
    // The 0-based index written into ActiveSheet.
    QTest::addColumn<int>("active");
    // @ is replaced by the row number in every row.
    QTest::newRow("value kinds") << QByteArray(
        "<Cell><Data ss:Type=\"String\">字@&amp;&#10;x</Data></Cell><Cell><Data ss:Type=\"Number\"> 007 </Data></Cell>"
        "<Cell ss:StyleID=\"s62\"><Data ss:Type=\"DateTime\">2024-05-01T10:20:30.000</Data></Cell>"
        "<Cell><Data ss:Type=\"Boolean\">1</Data></Cell><Cell><Data ss:Type=\"Error\">#N/A</Data></Cell>") << 0;
    QTest::newRow("indexes and merges") << QByteArray(
        "<Cell ss:Index=\"4\"><Data ss:Type=\"String\">d</Data></Cell><Cell ss:MergeAcross=\"2\"/>"
        "<Cell><Data ss:Type=\"String\">h</Data><NamedCell ss:Name=\"Print_Area\"/></Cell>") << 0;
    QTest::newRow("empty cells and data") << QByteArray("<Cell/><Cell></Cell><Cell><Data ss:Type=\"String\"/></Cell>"
                                                        "<Cell><Data ss:Type=\"String\"></Data></Cell>") << 0;
    QTest::newRow("second sheet active") << QByteArray("<Cell><Data ss:Type=\"String\">@</Data></Cell>") << 1;
    QTest::newRow("formatted data") << QByteArray(
        "<Cell><ss:Data ss:Type=\"String\" xmlns=\"http://www.w3.org/TR/REC-html40\"><B>粗</B>体</ss:Data></Cell>") << 0;
    QTest::newRow("comment in a cell") << QByteArray(
        "<Cell><Comment><Data>注</Data></Comment><Data ss:Type=\"String\">@</Data></Cell>") << 0;
    QTest::newRow("long text") << QByteArray("<Cell><Data ss:Type=\"String\">") + QByteArray(70000, 'y') +
                                      QByteArray("</Data></Cell>") << 0;
    QTest::newRow("malformed UTF-8") << QByteArray("<Cell><Data ss:Type=\"String\">\xC3(</Data></Cell>") << 0;
    QTest::newRow("unclosed data") << QByteArray("<Cell><Data ss:Type=\"String\">x</Cell>") << 0;
}

void TestSheet::plainXmlRowsReadAsTheParserReadsThem()
{
    QFETCH(QByteArray, cells);
    QFETCH(int, active);
    QByteArray rows = "<Row><Cell><Data ss:Type=\"String\">定单编码</Data></Cell></Row>";
    for (int r = 2; r <= 2500; ++r) {
        QByteArray row = cells;
        row.replace('@', QByteArray::number(r));
        // Every seventh row skips one; every third starts with an empty cell.
        rows += r % 7 == 0 ? QByteArray("<Row ss:Index=\"" + QByteArray::number(r + 1) + "\">") : QByteArray("<Row>");
        rows += r % 3 == 0 ? QByteArray("\r\n <Cell/>") : QByteArray("<Cell><Data ss:Type=\"Number\">1</Data></Cell>");
        rows += row + "</Row>\n";
    }
    // Two sheets with the same rows, the second with one more empty Row; ActiveSheet comes after
    // both, and the comment holding <Table> before them must not be taken for a table.
    const auto workbook = [&](const QByteArray &table) -> QByteArray {
        return "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
               "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
               "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><!-- <Table> -->"
               "<Worksheet ss:Name=\"一\">" + table + rows + "</Table></Worksheet>"
               "<Worksheet ss:Name=\"二\">" + table + rows + "<Row/></Table></Worksheet>"
               "<ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\"><ActiveSheet>" +
               QByteArray::number(active) + "</ActiveSheet></ExcelWorkbook></Workbook>";
    };
    const QString plainFile = path(QStringLiteral("plain.xml"));
    const QString parsedFile = path(QStringLiteral("parsed.xml"));
    // Only the empty comment after <Table> differs between the two files.
    for (const auto &[file, table] : {qMakePair(plainFile, QByteArray("<Table>")),
                                      qMakePair(parsedFile, QByteArray("<Table><!---->"))}) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(workbook(table));
    }
    compareReadings(plainFile, parsedFile);
}

void TestSheet::compareReadings(const QString &plainFile, const QString &parsedFile)
{
    QString plainError, parsedError;
    const auto plain = TSheetReader::open(plainFile, &plainError);
    const auto parsed = TSheetReader::open(parsedFile, &parsedError);
    // The error texts must match exactly, and the plain reading must fail exactly when the
    // parser's does.
    QCOMPARE(plainError, parsedError);
    QCOMPARE(bool(plain), bool(parsed));
    if (!parsed)
        return;
    const TSheetRange range = parsed->usedRange();
    QCOMPARE(plain->usedRange().firstRow, range.firstRow);
    QCOMPARE(plain->usedRange().lastRow, range.lastRow);
    QCOMPARE(plain->usedRange().firstColumn, range.firstColumn);
    QCOMPARE(plain->usedRange().lastColumn, range.lastColumn);
    // Every cell of the range is compared by cellView; the first difference fails the test showing
    // both cells' text.
    for (int r = range.firstRow; r <= range.lastRow; ++r)
        for (int c = range.firstColumn; c <= range.lastColumn; ++c)
            if (plain->cellView(r, c) != parsed->cellView(r, c))
                QFAIL(qPrintable(QStringLiteral("row %1 column %2: \"%3\" against \"%4\"")
                                     .arg(r)
                                     .arg(c)
                                     .arg(plain->cellText(r, c), parsed->cellText(r, c))));
}

void TestSheet::readSheetEscapes()
{
    const QString file = path(QStringLiteral("escapes.xlsx"));
    lxw_workbook *wb = workbook_new(file.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    writeHeader(ws);
    worksheet_write_string(ws, 1, 0, "a\tb", nullptr);
    worksheet_write_string(ws, 1, 1, "第一行\n第二行", nullptr);
    worksheet_write_string(ws, 1, 2, "C:\\单号\\n", nullptr);
    worksheet_write_number(ws, 1, 4, 13812345678.0, nullptr);
    worksheet_write_string(ws, 2, 7, "2024-03-05 10:00:00", nullptr);
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

    QString out, err;
    QCOMPARE(readSheetCommand(file, &out, &err), 0);
    QVERIFY(err.isEmpty());
    // read-sheet writes a tab as \t, a newline as \n and a backslash doubled, so each order stays
    // one line of tab-separated fields and the literal backslash-n stays distinct from a real
    // newline; the date-like string in H is printed as written.
    QCOMPARE(out, QStringLiteral("a\\tb\t第一行\\n第二行\tC:\\\\单号\\\\n\t\t13812345678\t\t\t\n"
                                 "\t\t\t\t\t\t\t2024-03-05 10:00:00\n"));

    // A zip bomb: a part that inflates past the limit is refused before it fills the memory.
    const QString bomb = path(QStringLiteral("bomb.xlsx"));
    // 8 MiB of spaces compresses to almost nothing but inflates past the 1 MiB maxPartBytes set
    // below.
    writeXlsx(bomb, {}, {QByteArray(8 << 20, ' ')});
    TSheetOptions options;
    options.maxPartBytes = 1 << 20;
    QString error;
    QVERIFY(!TSheetReader::open(bomb, &error, options));
    QVERIFY2(error.contains(QStringLiteral("过大")), qPrintable(error));
    QVERIFY(TSheetReader::open(bomb, &error)); // within the normal limit it is only an empty sheet
    const QString odsBomb = path(QStringLiteral("bomb.ods"));
    // The same limit applies to content.xml of an ODS package.
    writeOds(odsBomb, "<table:table table:name=\"T\">" + QByteArray(8 << 20, ' ') + "</table:table>");
    QVERIFY(!TSheetReader::open(odsBomb, &error, options));
    QVERIFY2(error.contains(QStringLiteral("过大")), qPrintable(error));
}

void TestSheet::mutatedFilesFailCleanly()
{
    // Damaged copies of valid files of every kind: each one reads or gives a reason, never crashes.
    quint32 seed = qEnvironmentVariableIsSet("SHEET_SEED")
                       ? quint32(qEnvironmentVariableIntValue("SHEET_SEED"))
                       : 20240501u;
    // Same seed, same edits on every run; SHEET_SEED picks another sequence, and next(0) gives 0.
    auto next = [&seed](quint32 bound) {
        seed = seed * 1664525u + 1013904223u;
        return bound ? (seed >> 8) % bound : 0;
    };
    // One to four edits at random positions: overwrite a byte, truncate, insert 1 to 8 copies of a
    // byte, or remove up to 16 bytes; it stops once the bytes are empty.
    auto mutate = [&](QByteArray bytes) {
        const int edits = 1 + int(next(4));
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const int at = int(next(quint32(bytes.size())));
            switch (next(4)) {
            case 0:
                bytes[at] = char(next(256));
                break;
            case 1:
                bytes.truncate(at);
                break;
            case 2:
                bytes.insert(at, QByteArray(int(1 + next(8)), char(next(256))));
                break;
            default:
                bytes.remove(at, int(1 + next(16)));
                break;
            }
        }
        return bytes;
    };
    // A file must either open or give a non-empty reason; an opened one must have a used range
    // within 1 and SheetLimits::maxRows and answer cellText for its first 50 rows and nine
    // columns.
    auto check = [this](const QString &name, const QByteArray &bytes) {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        QString error;
        const auto sheet = TSheetReader::open(f.fileName(), &error);
        if (!sheet) {
            QVERIFY2(!error.isEmpty(), qPrintable(name));
            return;
        }
        const TSheetRange range = sheet->usedRange();
        QVERIFY(range.isEmpty() || (range.firstRow >= 1 && range.lastRow <= SheetLimits::maxRows));
        for (int r = 1; r <= std::min(range.lastRow, 50); ++r)
            for (int c = 1; c <= 9; ++c)
                sheet->cellText(r, c);
    };

    // Whole files damaged byte-wise: zip and OLE containers, CSV text.
    lxw_workbook *wb = workbook_new(path(QStringLiteral("base.xlsx")).toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    writeHeader(ws);
    for (int r = 1; r < 30; ++r) {
        worksheet_write_string(ws, lxw_row_t(r), 0, "订单", nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 1, r * 1.5, date);
    }
    workbook_close(wb);
    QList<XlsCell> xlsCells;
    for (int r = 0; r < 30; ++r)
        xlsCells << XlsCell{r, 0, XlsCell::Text, QStringLiteral("行%1").arg(r)}
                 << XlsCell{r, 1, XlsCell::Date, {}, 45000.0 + r};
    QFile base(path(QStringLiteral("base.xlsx")));
    QVERIFY(base.open(QIODevice::ReadOnly));
    // Whole files damaged byte by byte: a libxlsxwriter xlsx, an xls from xlsWorkbook, and a small
    // CSV with doubled quotes, a CRLF, raw non-ASCII bytes and a quoted newline.
    const QList<QPair<QString, QByteArray>> wholeFiles{
        {QStringLiteral("m.xlsx"), base.readAll()},
        {QStringLiteral("m.xls"), xlsWorkbook(xlsCells, {QStringLiteral("S")})},
        {QStringLiteral("m.csv"), QByteArray("h,h\n\"a\"\"b\",2\r\n\xD5\xC5,\"x\ny\"\n")}};
    // SHEET_MUTATIONS=n runs more rounds (for a sanitizer build); the default keeps the test quick.
    const int rounds =
        qEnvironmentVariableIsSet("SHEET_MUTATIONS") ? qEnvironmentVariableIntValue("SHEET_MUTATIONS") : 150;
    for (const auto &file : wholeFiles)
        for (int i = 0; i < rounds; ++i)
            check(file.first, mutate(file.second));

    // Sound containers with damaged XML inside, for the sheet, string and content parsers.
    const QByteArray sheetData =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>45000.5</v></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><r><t>甲</t></r><rPh><t>x</t></rPh></is></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>1</v></c><c r=\"H2\" t=\"d\"><v>2024-01-01</v></c></row>";
    const QByteArray strings = "<si><t>订单_x000D_</t></si><si><r><t>a</t></r></si>";
    const QByteArray styles = "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>";
    const QByteArray table =
        "<table:table table:name=\"T\"><table:table-row table:number-rows-repeated=\"3\">"
        "<table:table-cell office:value-type=\"float\" office:value=\"1.5\" "
        "table:number-columns-repeated=\"2\"><text:p>1<text:s text:c=\"2\"/></text:p>"
        "</table:table-cell><table:table-cell office:value-type=\"date\" "
        "office:date-value=\"2024-01-01T01:02:03\"/></table:table-row></table:table>";
    // Sheet XML and ODS table are mutated every round, shared strings on odd rounds, workbook
    // properties every third and styles every fifth; settings name T on odd rounds.
    for (int i = 0; i < rounds; ++i) {
        writeXlsx(path(QStringLiteral("x.xlsx")),
                  i % 3 == 0 ? mutate("<workbookPr date1904=\"1\"/>") : QByteArray(), {mutate(sheetData)},
                  i % 2 ? mutate(strings) : strings, i % 5 == 0 ? mutate(styles) : styles);
        QString error;
        const auto sheet = TSheetReader::open(path(QStringLiteral("x.xlsx")), &error);
        QVERIFY(sheet || !error.isEmpty());
        writeOds(path(QStringLiteral("x.ods")), mutate(table), i % 2 ? QStringLiteral("T") : QString());
        const auto ods = TSheetReader::open(path(QStringLiteral("x.ods")), &error);
        QVERIFY(ods || !error.isEmpty());
    }
}

void TestSheet::readIntoGrid()
{
    // env.pub().messages gathers the messages shown during the test.
    TTestEnv env;
    const QString file = path(QStringLiteral("grid.xlsx"));
    lxw_workbook *wb = workbook_new(file.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    writeHeader(ws);
    for (int r = 1; r <= 120; ++r) {
        worksheet_write_string(ws, lxw_row_t(r), 0, QStringLiteral("D%1").arg(r).toUtf8().constData(),
                               nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 1, QStringLiteral("收货人%1").arg(r).toUtf8().constData(),
                               nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 4, 13800000000.0 + r, nullptr);
        // Ninth-column text the grid must not show.
        worksheet_write_string(ws, lxw_row_t(r), 8, "不读", nullptr);
    }
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

    QWidget window;
    window.resize(770, 473);
    TDataGrid *grid = makeClientGrid(&window);
    grid->setGeometry(0, 0, 770, 400);
    auto *label = new QLabel(&window);
    auto *bar = new QProgressBar(&window);
    label->hide();
    bar->hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    int lastValue = 0, steps = 0;
    bool shownWhileReading = false, busyCursor = false;
    // Each progress step records the value and whether the bar and label were visible and a wait
    // cursor set at that moment, since all of it is gone once ReadOrderSheet returns.
    connect(bar, &QProgressBar::valueChanged, &window, [&](int v) {
        lastValue = v;
        ++steps;
        shownWhileReading = shownWhileReading || (bar->isVisible() && label->isVisible());
        busyCursor = busyCursor || (QApplication::overrideCursor() &&
                                    QApplication::overrideCursor()->shape() == Qt::WaitCursor);
    });
    QVERIFY(ReadOrderSheet(file, grid, label, bar));
    QCOMPARE(grid->rowCount(), 120);
    QCOMPARE(grid->CellText(0, QStringLiteral("dealCode")), QStringLiteral("D1"));
    QCOMPARE(grid->CellText(119, QStringLiteral("receiverName")), QStringLiteral("收货人120"));
    QCOMPARE(grid->CellText(119, QStringLiteral("receiverMobile")), QStringLiteral("13800000120"));
    QCOMPARE(grid->CellPicture(57, QStringLiteral("C_ICON")), 3);
    QCOMPARE(grid->CellText(5, QStringLiteral("buyerName")), QString());
    QVERIFY(!grid->CellChecked(5, QStringLiteral("printed")));
    // The bar ends at the order count, 120, after at least one step per order.
    QCOMPARE(lastValue, 120);
    QVERIFY(steps >= 120);
    QVERIFY(shownWhileReading);
    QVERIFY(busyCursor);
    // Afterwards label and bar are hidden, the override cursor is gone and grid updates are
    // enabled again.
    QVERIFY(!label->isVisible() && !bar->isVisible());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(grid->updatesEnabled());
    QVERIFY(env.pub().messages.isEmpty());
    window.grab().save(m_dir.filePath(QStringLiteral("grid.png")));
    if (qEnvironmentVariableIsSet("SHEET_SHOT"))
        window.grab().save(qEnvironmentVariable("SHEET_SHOT"));

    // The grid as read agrees with read-sheet.
    QString out, err;
    QCOMPARE(readSheetCommand(file, &out, &err), 0);
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), grid->rowCount());
    // Every 17th row, as tab-joined gridColumns, must equal read-sheet's line for that order.
    for (int r = 0; r < grid->rowCount(); r += 17) {
        QStringList cells;
        for (const QString &c : OrderSheet::gridColumns())
            cells << grid->CellText(r, c);
        QCOMPARE(lines[r], cells.join(QLatin1Char('\t')));
    }

    // A file that cannot be read: the message, and the rows already in the grid stay.
    const QString empty = path(QStringLiteral("nothing.xlsx"));
    // An empty file: the message is the cannot-read prefix with the empty-file reason, and the
    // grid keeps its 120 rows.
    QFile(empty).open(QIODevice::WriteOnly);
    QVERIFY(!ReadOrderSheet(empty, grid, label, bar));
    QCOMPARE(env.pub().messages, QStringList{QStringLiteral("无法读取文件：文件是空的")});
    QCOMPARE(grid->rowCount(), 120);
    QVERIFY(!label->isVisible() && !bar->isVisible());
    QVERIFY(!QApplication::overrideCursor());

    // Another file replaces the rows.
    QFile csv(path(QStringLiteral("two.csv")));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("h\nX1,甲\nX2,乙\n");
    csv.close();
    QVERIFY(ReadOrderSheet(csv.fileName(), grid, label, bar));
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->CellText(1, QStringLiteral("receiverName")), QStringLiteral("乙"));

    // A header-only sheet empties the grid.
    csv.open(QIODevice::WriteOnly | QIODevice::Truncate);
    csv.write("h\n");
    csv.close();
    QVERIFY(ReadOrderSheet(csv.fileName(), grid, label, bar));
    QCOMPARE(grid->rowCount(), 0);
}

void TestSheet::dialogClosedWhileReading()
{
    TTestEnv env;
    const QString file = path(QStringLiteral("big.xlsx"));
    lxw_workbook *wb = workbook_new(file.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    writeHeader(ws);
    for (int r = 1; r <= 20000; ++r)
        worksheet_write_string(ws, lxw_row_t(r), 0, QStringLiteral("D%1").arg(r).toUtf8().constData(),
                               nullptr);
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

    // A second file chosen while the first is read is not read on top of it.
    auto *window = new QWidget;
    TDataGrid *grid = makeClientGrid(window);
    auto *label = new QLabel(window);
    auto *bar = new QProgressBar(window);
    window->show();
    int nested = -1;
    // The zero timer can only fire inside ReadOrderSheet, so a second read starts while the first
    // runs; it must return false and leave the first to fill all 20000 rows.
    QTimer::singleShot(0, window, [&] { nested = ReadOrderSheet(file, grid, label, bar) ? 1 : 0; });
    QVERIFY(ReadOrderSheet(file, grid, label, bar));
    QCOMPARE(nested, 0);
    QCOMPARE(grid->rowCount(), 20000);

    // The dialog closes while the file is read: the reading stops, nothing is shown, nothing crashes.
    QTimer::singleShot(30, window, [&] { delete window; });
    // QPointer turns null when the grid is destroyed, confirming the deletion happened during the
    // read.
    QPointer<TDataGrid> watch(grid);
    QVERIFY(!ReadOrderSheet(file, grid, label, bar));
    QVERIFY(watch.isNull());
    QVERIFY(env.pub().messages.isEmpty());
    QVERIFY(!QApplication::overrideCursor());
}

void TestSheet::taskDialogReadsSheet()
{
    // The new-task dialog's browse button reads the chosen sheet into its grid, with the progress
    // label and bar shown while it reads.
    TTestEnv env;
    const QString file = path(QStringLiteral("dialog.xlsx"));
    lxw_workbook *wb = workbook_new(file.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd hh:mm:ss");
    writeHeader(ws);
    const int orders = 5000;
    for (int r = 1; r <= orders; ++r) {
        // The added r is far below fifteen significant digits of 3.9E18, so row 0's order number
        // prints as 3.9E18.
        worksheet_write_number(ws, lxw_row_t(r), 0, 3900000000000000000.0 + r, nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 1, QStringLiteral("收货人%1").arg(r).toUtf8().constData(),
                               nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 2, "浙江省杭州市西湖区文三路 1 号", nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 3, 310000, nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 4, 13800000000.0 + r, nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 5, "tb_buyer", nullptr);
        // Serials step by r / 10000 of a day: row 1's pay time 45413.6001 is 51848.64 seconds into
        // 2024-05-01, which rounds to 14:24:09.
        worksheet_write_number(ws, lxw_row_t(r), 6, 45413.5 + r / 10000.0, date);
        worksheet_write_number(ws, lxw_row_t(r), 7, 45413.6 + r / 10000.0, date);
    }
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

    TfrmAddTask dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The file prompt is answered from this list, so btnBrowseClick reads the file without a real
    // file dialog.
    env.prompts().fileNames << file;
    int midValue = -1;
    QImage midShot;
    // A zero-interval timer fires whenever the reading lets events run; it keeps the progress
    // value and a screenshot once the bar passes half the orders.
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, &dialog, [&] {
        if (midShot.isNull() && dialog.Progress->isVisible() && dialog.Progress->value() > orders / 2) {
            midValue = dialog.Progress->value();
            midShot = dialog.grab().toImage();
        }
    });
    watch.start();
    dialog.btnBrowseClick();
    watch.stop();

    QCOMPARE(dialog.gridClient->rowCount(), orders);
    QCOMPARE(dialog.gridClient->CellText(0, QStringLiteral("dealCode")), QStringLiteral("3.9E18"));
    QCOMPARE(dialog.gridClient->CellText(orders - 1, QStringLiteral("receiverMobile")),
             QStringLiteral("13800005000"));
    QCOMPARE(dialog.gridClient->CellText(0, QStringLiteral("payTime")),
             QStringLiteral("2024-05-01 14:24:09"));
    // The kept value proves the bar moved in the middle of the read, not only at its end.
    QVERIFY2(midValue > orders / 2 && midValue < orders, "the bar moved while the grid filled");
    QVERIFY(!dialog.lbl1->isVisible() && !dialog.Progress->isVisible());
    QVERIFY(env.pub().messages.isEmpty());
    if (qEnvironmentVariableIsSet("SHEET_SHOT_DIR")) {
        const QString dir = qEnvironmentVariable("SHEET_SHOT_DIR");
        midShot.save(dir + QStringLiteral("/dialog-reading.png"));
        dialog.grab().save(dir + QStringLiteral("/dialog-read.png"));
    }
}

// Creates the application object the widget tests need and runs every slot in declaration order.
QTEST_MAIN(TestSheet)
#include "tst_sheet.moc"
