/*
 * Tests TSheetReader on legacy .xls input and on files that only carry an .xls or spreadsheet
 * name. Workbooks built by the xlsWorkbook fixture, files made by external writers (xlwt through
 * python3, gnumeric's ssconvert, libxlsxwriter), byte-patched compound files and HTML pages are
 * each written into the shared temporary directory m_dir and read back. Reading checks either the
 * text of each cell or that opening fails with an error containing a given reason. badFiles also
 * runs readSheetCommand on the same files, so the library error and the command's exit code and
 * stderr are checked together.
 */
#include "SheetFixtures.h"
#include "SheetOrders.h"

#include "customers/OrderSheet.h"
#include "platform/sheet/SheetReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <functional>
#include <xlsxwriter.h>

using namespace SheetFixtures;
using namespace SheetOrders;

// Qt Test drives each private slot as a test; the `_data` slots fill the table that the slot of
// the same name fetches row by row.
class TestSheetXls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test writes its files through path(), so a temporary directory that failed to be
    // created must stop the run here.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void xls();
    void xlsOfManyStrings();
    void xlsByRealWriters();
    void xlsDamagedContainers();
    void htmlTables_data();
    void htmlTables();
    void badFiles_data();
    void badFiles();

private:
    // Joins a bare file name onto the temporary directory; tests reuse names such as
    // "damaged.xls", overwriting earlier content.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Lives for the whole test object, so files from one test stay until the run ends and are
    // removed with the directory.
    QTemporaryDir m_dir;
};

// Checks cell kinds, active-sheet choice and the mini-stream layout of hand-built BIFF workbooks.
void TestSheetXls::xls()
{
    const QString file = path(QStringLiteral("orders.xls"));
    QList<XlsCell> cells;
    for (int c = 0; c < header.size(); ++c)
        cells << XlsCell{0, c, XlsCell::Text, header[c]};
    // XlsCell rows and columns are zero-based; column 2 of row 1 is left empty, which shows up as
    // "" in the expected values.
    cells << XlsCell{1, 0, XlsCell::Number, {}, 1234567890123456789.0} << XlsCell{1, 1, XlsCell::Text, "张三"}
          << XlsCell{1, 3, XlsCell::Number, {}, -12.5} << XlsCell{1, 4, XlsCell::Number, {}, 13812345678.0}
          << XlsCell{1, 5, XlsCell::Number, {}, 0.00001}
          << XlsCell{1, 6, XlsCell::DateTime, {}, 45413.430902777778} // 2024-05-01 10:20:30
          << XlsCell{1, 7, XlsCell::Date, {}, 45414}                  // 2024-05-02
          << XlsCell{1, 8, XlsCell::Text, "第九列"} << XlsCell{2, 0, XlsCell::Text, "D2"}
          << XlsCell{2, 6, XlsCell::DateTime, {}, 45414}
          << XlsCell{2, 7, XlsCell::Time, {}, 0.75} // Formula cells, read by their saved results.
          << XlsCell{3, 0, XlsCell::FormulaText, "公式文本"}
          << XlsCell{3, 1, XlsCell::FormulaNumber, {}, 13812345678.0}
          << XlsCell{3, 2, XlsCell::FormulaBool, {}, 1} << XlsCell{3, 3, XlsCell::FormulaDate, {}, 45414};
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The orders are on the second sheet, which the workbook marks active.
    f.write(xlsWorkbook(cells, {QStringLiteral("说明"), QStringLiteral("订单")}, 1));
    f.close();

    QString error;
    // sheetName() reports the sheet that will be read, which must follow the workbook's active
    // mark rather than the sheet order.
    const auto sheet = TSheetReader::open(file, &error);
    QVERIFY2(sheet, qPrintable(error));
    QCOMPARE(sheet->kind(), TSheetReader::Kind::Xls);
    QCOMPARE(sheet->sheetNames(), (QStringList{"说明", "订单"}));
    QCOMPARE(sheet->sheetName(), QStringLiteral("订单"));
    const auto rows = readOrders(file);
    QCOMPARE(rows.size(), 3);
    // 1234567890123456789 rounded to 15 significant digits gives 1.23456789012346 and exponent 18,
    // while 13812345678 keeps all 11 digits without an exponent; the cell written at column 8 is
    // not among the eight expected values.
    QCOMPARE(rows[0], (QStringList{"1.23456789012346E18", "张三", "", "-12.5", "13812345678", "1E-5",
                                   "2024-05-01 10:20:30", "2024-05-02"}));
    // A date-time serial with no fraction reads as a date alone, and the time-only value 0.75 is
    // 0.75 × 24 = 18 hours.
    QCOMPARE(rows[1], row8({"D2", "", "", "", "", "", "2024-05-02", "18:00:00"}));
    // Formula cells read as their saved results: the boolean result 1 gives "True".
    QCOMPARE(rows[2], row8({"公式文本", "13812345678", "True", "2024-05-02"}));

    // The first sheet when the workbook marks it active.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Same cells, but now the orders sheet is first and active, so the reader must still pick it
    // by the active mark.
    f.write(xlsWorkbook(cells, {QStringLiteral("订单"), QStringLiteral("其他")}, 0));
    f.close();
    QCOMPARE(TSheetReader::open(file, &error)->sheetName(), QStringLiteral("订单"));
    QCOMPARE(readOrders(file).size(), 3);

    // A small workbook is kept in the compound file's mini stream.
    const QList<XlsCell> few{XlsCell{0, 0, XlsCell::Text, "h"}, XlsCell{1, 0, XlsCell::Text, "小"},
                             XlsCell{1, 1, XlsCell::FormulaNumber, {}, 7}};
    // A whole file below 4096 bytes keeps the workbook stream under the compound file's 4096-byte
    // mini-stream cutoff, so the reader has to follow mini-stream sectors.
    const QByteArray small = xlsWorkbook(few, {QStringLiteral("甲"), QStringLiteral("乙")}, 1, true);
    QVERIFY(small.size() < 4096);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(small);
    f.close();
    // Passing error here lets the next check prove that a successful read leaves it empty.
    QCOMPARE(readOrders(file, &error), (QList<QStringList>{row8({"小", "7"})}));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Stresses the shared string table with 65,000 entries, including 65 long ones that span record
// boundaries.
void TestSheetXls::xlsOfManyStrings()
{
    // 65,000 different strings fill many CONTINUE records of the string table; the long ones cross
    // from one record into the next.
    QList<XlsCell> cells{XlsCell{0, 0, XlsCell::Text, QStringLiteral("定单编码")}};
    // Every thousandth row is long: r = 1000 gives 5001 repeated characters followed by "1000", r
    // = 65000 gives 5065 followed by "65000"; other rows are short.
    for (int r = 1; r <= 65000; ++r) {
        const QString text = r % 1000 == 0 ? QString(5000 + r / 1000, QChar(u'长')) + QString::number(r)
                                           : QStringLiteral("买家%1").arg(r);
        cells << XlsCell{r, 0, XlsCell::Text, text};
    }
    const QString file = path(QStringLiteral("many.xls"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xlsWorkbook(cells, {QStringLiteral("订单")}));
    f.close();

    QString error;
    const auto sheet = TSheetReader::open(file, &error);
    QVERIFY2(sheet, qPrintable(error));
    // One header row plus 65,000 data rows makes 65001 one-based rows.
    QCOMPARE(sheet->usedRange().lastRow, 65001);
    // Samples both long strings and their short neighbours, plus the last rows; cellText is
    // one-based, hence r + 1 against the zero-based cells list.
    for (int r : {1, 999, 1000, 1001, 33000, 64999, 65000})
        QCOMPARE(sheet->cellText(r + 1, 1), cells.at(r).text);
}

namespace {

// Every kind of value a writer stores, with the text each reader must give for it.
struct ValueCase
{
    // Selects which writer call stores the value; "date" and "number" both store `number`,
    // differing only by format.
    const char *kind; // text, number, date (a number with a date format), bool
    QString text;
    double number;
    // Number format code; an empty string means the default format.
    const char *format;
    // Text the reader must give for column A of this case.
    QString expected;
};

// Cases with a number format of "0.00" still read as plain numbers, while any date format reads as
// the full date-time or time.
QList<ValueCase> valueCases()
{
    // 5001 characters in one string force record continuation in every writer.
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
    // Merging the channels puts stderr into the returned output, so a failing script's error
    // message reaches the test log.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Waits up to 180000 ms (three minutes); waitForFinished also returns false when the program
    // could not be started, so that case reports "did not finish" too.
    if (!p.waitForFinished(180000)) {
        *output = QStringLiteral("%1 did not finish").arg(program);
        return false;
    }
    *output = QString::fromUtf8(p.readAll());
    // Success needs both a normal exit and exit code 0; a crash yields false with whatever output
    // was produced.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Every cell of the active sheet, row by row.
QList<QStringList> allCells(const QString &file, QString *error)
{
    // Returns an empty list when opening fails, leaving the reason in *error as set by
    // TSheetReader::open.
    QList<QStringList> rows;
    const auto sheet = TSheetReader::open(file, error);
    if (!sheet)
        return rows;
    const TSheetRange r = sheet->usedRange();
    // Rows and columns are one-based; every row gets lastColumn entries, so empty cells appear as
    // "".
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
void patchRecord(QByteArray &file, int type, int nth,
                 const std::function<void(char *body, int length)> &patch)
{
    // Sector 0 starts right after the 512-byte compound file header, which is where xlsWorkbook
    // places the workbook stream.
    qsizetype at = 512;
    // Each record is a 16-bit type, a 16-bit body length and the body; the loop steps 4 + length
    // bytes from record to record.
    while (at + 4 <= file.size()) {
        const int t = qFromLittleEndian<quint16>(file.constData() + at);
        const int length = qFromLittleEndian<quint16>(file.constData() + at + 2);
        // nth counts down only on matching types, so nth = 0 patches the first record of that type
        // and nth = 1 the second.
        if (t == type && nth-- == 0) {
            patch(file.data() + at + 4, length);
            return;
        }
        at += 4 + length;
    }
    // QFAIL returns from this helper only; the caller goes on, with the failure recorded.
    QFAIL("record not found");
}

} // namespace

// Compares files from external writers against the reader's view of a libxlsxwriter file, skipping
// when the tools are absent.
void TestSheetXls::xlsByRealWriters()
{
    // The same values written by xlwt (BIFF8), by a spreadsheet program (gnumeric's BIFF8 and
    // Excel 5.0/95 BIFF5 of that file) and by libxlsxwriter read the same, cell for cell.
    const QString python =
        QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    QString out;
    // Running "import xlwt" checks that the module is importable, not just that python3 exists.
    if (python.isEmpty() || !run(python, {QStringLiteral("-c"), QStringLiteral("import xlwt")}, &out) ||
        ssconvert.isEmpty())
        QSKIP("python3-xlwt or gnumeric (ssconvert) is not installed; scripts/setup.sh installs them");

    const QList<ValueCase> cases = valueCases();
    // Row 1 is a header; case i sits in row i + 2, column A, and again (as text) in column B.
    QJsonArray json;
    // This .xlsx is the reference: its cells, read back by the same reader, become the expected
    // rows for every .xls file.
    const QString xlsxFile = path(QStringLiteral("kinds.xlsx"));
    lxw_workbook *wb = workbook_new(xlsxFile.toUtf8().constData());
    lxw_worksheet *other = workbook_add_worksheet(wb, "说明");
    worksheet_write_string(other, 0, 0, "other", nullptr);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "订单");
    // The orders sheet is added second but made active, so reading it exercises the active-sheet
    // choice.
    worksheet_activate(ws);
    worksheet_write_string(ws, 0, 0, "值", nullptr);
    worksheet_write_string(ws, 0, 1, "说明", nullptr);
    for (int i = 0; i < cases.size(); ++i) {
        const ValueCase &c = cases[i];
        const lxw_row_t row = lxw_row_t(i + 1);
        lxw_format *format = nullptr;
        // A format object is made per case only when a format code is given; cases without one
        // pass a null format.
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
        // Column B holds the kind name, not the value, so each row also checks plain short text.
        worksheet_write_string(ws, row, 1, c.kind, nullptr);
        // The JSON list carries the same inputs to the xlwt script, keeping both writers in step.
        json.append(
            QJsonObject{{"kind", c.kind}, {"text", c.text}, {"number", c.number}, {"format", c.format}});
    }
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

    QFile cellsFile(path(QStringLiteral("kinds.json")));
    QVERIFY(cellsFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cellsFile.write(QJsonDocument(json).toJson());
    cellsFile.close();
    // The script writes the same cells with xlwt but adds the other sheet after the orders sheet,
    // so its sheet order differs from the .xlsx file.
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
    QVERIFY2(run(python, {QStringLiteral("-c"), script, cellsFile.fileName(), xlwtFile}, &out),
             qPrintable(out));
    // The BIFF8 file is converted from the xlwt file, the BIFF5 file straight from the .xlsx file.
    const QString biff8 = path(QStringLiteral("kinds-biff8.xls"));
    const QString biff5 = path(QStringLiteral("kinds-biff5.xls"));
    QVERIFY2(run(ssconvert,
                 {QStringLiteral("-T"), QStringLiteral("Gnumeric_Excel:excel_biff8"), xlwtFile, biff8}, &out),
             qPrintable(out));
    // BIFF5 keeps 8-bit text in a code page (here Windows-1252: Chinese text does not survive).
    QVERIFY2(run(ssconvert,
                 {QStringLiteral("-T"), QStringLiteral("Gnumeric_Excel:excel_biff7"), xlsxFile, biff5}, &out),
             qPrintable(out));

    QString error;
    // expected includes the header row and column B, so each compared row carries the value and
    // its kind name.
    const QList<QStringList> expected = allCells(xlsxFile, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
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
            // A row counts as Latin only if every character of every cell is at most 0xFF; the
            // header row and all rows with Chinese text are therefore skipped for BIFF5.
            const bool latin = std::all_of(expected[r].begin(), expected[r].end(), [](const QString &t) {
                return std::all_of(t.begin(), t.end(), [](QChar c) { return c.unicode() <= 0xFF; });
            });
            if (file == biff5 && !latin)
                continue;
            QVERIFY2(rows.value(r) == expected[r],
                     qPrintable(
                         QStringLiteral("%1 row %2: %3").arg(file).arg(r + 1).arg(rows.value(r).join(u'|'))));
        }
    }
    // The xlwt file keeps the sheet order its script used, orders sheet first.
    QCOMPARE(TSheetReader::open(xlwtFile, &error)->sheetNames(), (QStringList{"订单", "说明"}));

    // Formula results (number, text, boolean, error) as the spreadsheet program saved them.
    lxw_workbook *fb = workbook_new(path(QStringLiteral("formulas.xlsx")).toUtf8().constData());
    lxw_worksheet *fs = workbook_add_worksheet(fb, nullptr);
    worksheet_write_formula(fs, 0, 0, "=1+2", nullptr);
    worksheet_write_formula(fs, 0, 1, "=\"caf\"&\"é\"", nullptr);
    worksheet_write_formula(fs, 0, 2, "=1=1", nullptr);
    worksheet_write_formula(fs, 0, 3, "=1/0", nullptr);
    worksheet_write_formula(fs, 0, 4, "=NA()", nullptr);
    lxw_format *shortTime = workbook_add_format(fb);
    format_set_num_format(shortTime, "hh:mm");
    worksheet_write_formula(fs, 0, 5, "=DATE(2024,5,1)+TIME(10,20,30)", shortTime);
    QCOMPARE(workbook_close(fb), LXW_NO_ERROR);
    // The date-time formula formatted as "hh:mm" must still read as the full date-time, matching
    // the date cases above.
    const QStringList results{"3", "café", "True", "#DIV/0!", "#N/A", "2024-05-01 10:20:30"};
    // "excel_biff7" is ssconvert's name for the BIFF5 format also written earlier.
    for (const QString &type : {QStringLiteral("excel_biff8"), QStringLiteral("excel_biff7")}) {
        const QString file = path(QStringLiteral("formulas-%1.xls").arg(type));
        QVERIFY2(run(ssconvert,
                     {QStringLiteral("--recalc"), QStringLiteral("-T"),
                      QStringLiteral("Gnumeric_Excel:") + type, path(QStringLiteral("formulas.xlsx")), file},
                     &out),
                 qPrintable(out));
        const QList<QStringList> rows = allCells(file, &error);
        QVERIFY2(!rows.isEmpty(), qPrintable(error));
        QCOMPARE(rows[0], results);
    }
}

// Each case damages a copy of one sound workbook and expects either the same content or an error
// naming the reason.
void TestSheetXls::xlsDamagedContainers()
{
    QList<XlsCell> cells{XlsCell{0, 0, XlsCell::Text, "定单编码"}, XlsCell{1, 0, XlsCell::Text, "D1"},
                         XlsCell{1, 1, XlsCell::Number, {}, 7}};
    for (int r = 2; r < 200; ++r)
        cells << XlsCell{r, 0, XlsCell::Text, QStringLiteral("D%1").arg(r)};
    // 200 rows (header plus D1 to D199) make lastRow 200; the second sheet is active, so the first
    // one must be passed over.
    const QByteArray sound = xlsWorkbook(cells, {QStringLiteral("图表"), QStringLiteral("订单")}, 1);
    // The 32-bit header value at byte 76, used as a sector index; sector n starts at byte 512 × (n
    // + 1).
    const quint32 firstFat = qFromLittleEndian<quint32>(sound.constData() + 76);

    const struct
    {
        const char *name;
        std::function<void(QByteArray &)> damage;
        // A value starting with 'D' means the file must still open; anything else is a substring
        // of the expected error.
        const char *reads; // the first cell of row 2 when the file still reads, else part of the reason
        const char *passedOver = ""; // the active sheet when it is not the one read
    } cases[] = {
        {"stream name in capitals",
         [](QByteArray &f) {
             // Directory entry names are UTF-16; eight characters make 16 bytes, and the case
             // expects the upper-case name still to be found.
             const QString lower = QStringLiteral("Workbook"), upper = QStringLiteral("WORKBOOK");
             f.replace(QByteArray(reinterpret_cast<const char *>(lower.utf16()), 16),
                       QByteArray(reinterpret_cast<const char *>(upper.utf16()), 16));
         },
         "D1"},
        {"string count far too large",
         [](QByteArray &f) {
             // Writes 0x7FFFFFFF at body offset 4 of the first 0x00FC record, the value the case
             // name calls the string count; the reader must still read all cells.
             patchRecord(f, 0x00FC, 0, [](char *b, int) { qToLittleEndian<quint32>(0x7FFFFFFF, b + 4); });
         },
         "D1"},
        {"active tab is a chart",
         [](QByteArray &f) {
             // Patches the first 0x0085 and first 0x003D records as the case name describes; the
             // reader must read the orders sheet and report the chart tab through passedOver().
             patchRecord(f, 0x0085, 0, [](char *b, int) { b[5] = 2; });
             patchRecord(f, 0x003D, 0, [](char *b, int) { qToLittleEndian<quint16>(0, b + 10); });
         },
         "D1", "图表"},
        {"wrong sheet offset",
         [](QByteArray &f) {
             // Overwrites the first 4 bytes of the second 0x0085 record with 3; the case expects
             // the sheet still to be found.
             patchRecord(f, 0x0085, 1, [](char *b, int) { qToLittleEndian<quint32>(3, b); });
         },
         "D1"},
        {"cyclic sector chain",
         [firstFat](QByteArray &f) { qToLittleEndian<quint32>(0, f.data() + 512 * (firstFat + 1) + 4); },
         "损坏"},
        {"chain into nowhere",
         [firstFat](QByteArray &f) { qToLittleEndian<quint32>(0x00FFFFFF, f.data() + 512 * (firstFat + 1)); },
         "损坏"},
        {"allocation table outside the file",
         [](QByteArray &f) { qToLittleEndian<quint32>(0x7FFFFFF0, f.data() + 76); }, "损坏"},
        {"old Excel 4.0 stream",
         [](QByteArray &f) {
             // Changes the first 16-bit field of the first 0x0809 record; the reader must refuse
             // with a message that mentions Excel 4.0.
             patchRecord(f, 0x0809, 0, [](char *b, int) { qToLittleEndian<quint16>(0x0400, b); });
         },
         "Excel 4.0"},
    };
    for (const auto &c : cases) {
        // Each case starts from an untouched copy, so damage never accumulates across cases.
        QByteArray bytes = sound;
        c.damage(bytes);
        QFile f(path(QStringLiteral("damaged.xls")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        QString error;
        const auto sheet = TSheetReader::open(f.fileName(), &error);
        const QString reads = QString::fromUtf8(c.reads);
        if (reads.startsWith(u'D')) {
            QVERIFY2(sheet, qPrintable(QStringLiteral("%1: %2").arg(c.name, error)));
            QCOMPARE(sheet->cellText(2, 1), reads);
            QCOMPARE(sheet->usedRange().lastRow, 200);
            // Cases that leave passedOver empty expect the active sheet to be the one read.
            QCOMPARE(sheet->passedOver(), QString::fromUtf8(c.passedOver));
        } else {
            // A damaged file must fail outright: no sheet, and an error containing the expected
            // text.
            QVERIFY2(!sheet && error.contains(reads),
                     qPrintable(QStringLiteral("%1: %2").arg(c.name, error)));
        }
    }
}

void TestSheetXls::htmlTables_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QList<QStringList>>("rows");
    // Covers a declared legacy charset, header cells, named and numeric character references and
    // <br> as a line break; only the first table is read, and the non-breaking space before <br>
    // is not in the expected text.
    QTest::newRow("declared GBK, entities, line breaks")
        << QByteArray("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                      "<style>td { color: red }</style></head><body><table border=1>"
                      "<tr><th>\xB6\xA9\xB5\xA5</th><th>\xD0\xD5\xC3\xFB</th></tr>\n"
                      "<tr><td style=\"mso-number-format:'\\@'\">6933232123456789012</td>"
                      "<td>\xD5\xC5&amp;\xC8\xFD&nbsp;<br>\xB5\xDA\xB6\xFE\xD0\xD0 &#24352;&#x4E09; "
                      "&lt;b&gt;</td></tr>"
                      "</table><table><tr><td>second table</td></tr></table></body></html>")
        << QList<QStringList>{{"订单", "姓名"}, {"6933232123456789012", "张&三\n第二行 张三 <b>"}};
    // Without a declared charset, bytes that are not valid UTF-8 are expected to read as GB18030.
    QTest::newRow("no charset: GB18030 bytes")
        << QByteArray("<table><tr><td>\xD5\xC5\xC8\xFD</td><td>1</td></tr></table>")
        << QList<QStringList>{{"张三", "1"}};
    // Tables inside comments are ignored and tags match in any case. A rowspan/colspan grid gives
    // {"A","B","","C"} then {"","D","E","F"}, since column 1 of row 2 is covered; whitespace runs
    // collapse and trim, a nested table's text becomes the cell's text, and every row is padded to
    // the widest row's four columns.
    QTest::newRow("no charset: UTF-8, spans leave covered cells empty")
        << QByteArray(
               "<!DOCTYPE html><html><body><!-- <table><tr><td>comment</td></tr></table> -->"
               "<TABLE><TR><TD ROWSPAN=2>A</TD><TD colspan=\"2\">B</TD><td>C</td></TR>"
               "<tr><td>D</td><td>E</td><td>F</td></tr>"
               "<tr><td>\n  多个   空格 \n</td><td><table><tr><td>内</td></tr></table></td></tr></table>")
        << QList<QStringList>{{"A", "B", "", "C"}, {"", "D", "E", "F"}, {"多个 空格", "内", "", ""}};
}

void TestSheetXls::htmlTables()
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
    // An .xls name with HTML content must be recognised by content, not by the file extension.
    QCOMPARE(sheet->kind(), TSheetReader::Kind::Html);
    QCOMPARE(allCells(f.fileName(), &error), rows);
}

void TestSheetXls::badFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    // QVERIFY inside the lambda returns from the lambda only; the remaining files are still
    // written.
    auto write = [this](const QString &name, const QByteArray &bytes) {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    write(QStringLiteral("empty.xlsx"), {});
    // A fixed seed makes the noise the same on every run, so failures reproduce; the upper bits of
    // each step become one byte.
    QByteArray noise(4096, '\0');
    quint32 seed = 12345;
    for (char &c : noise) {
        seed = seed * 1103515245 + 12345;
        c = char(seed >> 16);
    }
    write(QStringLiteral("noise.xlsx"), noise);
    write(QStringLiteral("report.xlsx"), "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n");
    // A byte-order mark precedes the page, and a page without any table must fail with a reason
    // that mentions HTML.
    write(QStringLiteral("page.xls"),
          "\xEF\xBB\xBF<html><head><meta charset=\"utf-8\"></head><body><p>定单编码</p></body></html>");

    // A real workbook cut in half.
    lxw_workbook *wb = workbook_new(path(QStringLiteral("whole.xlsx")).toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    // 2000 rows give the archive enough size that cutting it in half removes its end.
    for (int r = 0; r < 2000; ++r)
        worksheet_write_string(ws, lxw_row_t(r), 0, QByteArray::number(r * 7919).constData(), nullptr);
    workbook_close(wb);
    QFile whole(path(QStringLiteral("whole.xlsx")));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    write(QStringLiteral("truncated.xlsx"), whole.read(whole.size() / 2));

    // A valid zip holding no workbook parts must be rejected as not a spreadsheet.
    writeZip(path(QStringLiteral("photos.xlsx")), {{QStringLiteral("a.txt"), "hello"}});
    writeZip(path(QStringLiteral("letter.ods")),
             {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
              {QStringLiteral("content.xml"), "<x/>"}});
    // The <c> element is never closed, so the sheet XML is malformed.
    writeXlsx(path(QStringLiteral("broken-xml.xlsx")), {}, {"<row r=\"1\"><c r=\"A1\"><v>1</v></row>"});
    // Row 2000000 exceeds the 1048576-row limit that the expected error names; the .ods case
    // reaches the same count through a repeat attribute.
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
    encrypted += QByteArray(reinterpret_cast<const char *>(streamName.utf16()), streamName.size() * 2);
    encrypted += QByteArray(1024, '\0');
    write(QStringLiteral("locked.xlsx"), encrypted);
    // The workbook built with the fifth argument set must also fail with the password reason.
    write(QStringLiteral("locked.xls"),
          xlsWorkbook({XlsCell{0, 0, XlsCell::Text, "h"}}, {QStringLiteral("S")}, 0, false, true));
    // A compound file signature followed by random bytes must be reported as damaged, not as
    // unknown.
    write(QStringLiteral("ole-junk.xls"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + noise);

    // Each row names a file under the temporary directory and a substring the error must contain;
    // the first file is never written.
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

void TestSheetXls::badFiles()
{
    // Each bad file is checked twice: through the library call and through readSheetCommand.
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QString error;
    QVERIFY(!TSheetReader::open(path(name), &error));
    QVERIFY2(error.contains(reason), qPrintable(error));

    QString out, err;
    // The command must exit non-zero, print nothing to stdout and put the same reason after its
    // fixed stderr prefix.
    QVERIFY(readSheetCommand(path(name), &out, &err) != 0);
    QVERIFY(out.isEmpty());
    QVERIFY2(err.startsWith(QStringLiteral("无法读取文件：")) && err.contains(reason), qPrintable(err));
}

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestSheetXls)
#include "tst_sheet_xls.moc"
