/*
 * Tests the sheet reader and the order-sheet code built on it. Each test writes its input into one
 * shared temporary directory, then checks what TSheetReader, OrderSheet, readSheetCommand or
 * ReadOrderSheet give back. Inputs come from libxlsxwriter or from the fixture writers writeXlsx,
 * writeOds and xlsWorkbook, often with hand-written markup so that odd or damaged constructs reach
 * the reader. Several tests write the same data twice, once as plain markup and once with a
 * comment that sends it to the XML parser, and compareReadings demands the same cells or the same
 * error from both. The last three tests drive widgets: a grid filled with a label and progress
 * bar, a window deleted mid-read, and the add-task dialog's browse button.
 */
#include "SheetFixtures.h"
#include "SheetOrders.h"
#include "TestEnv.h"

#include "customers/OrderSheet.h"
#include "customers/OrderSheetGrid.h"
#include "platform/grid/TDataGrid.h"
#include "platform/sheet/CellText.h"
#include "platform/sheet/SheetReader.h"
#include "printing/UntAddTask.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <xlsxwriter.h>

using namespace SheetFixtures;
using namespace SheetOrders;

namespace {

// Builds a grid with the columns the order readers fill: an icon column, eleven text columns whose
// caption is their own name, then the printed check box and the ID column. The tests read cells
// back by these names, so renaming a column here breaks the CellText checks below.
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

// Qt Test case. QTEST_MAIN runs the private slots in declaration order, and each _data slot
// supplies the rows for the slot of the same name. Every test writes its files into the one
// directory held in m_dir.
class TestSheetReading : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test writes under m_dir, so a directory that could not be created stops the run here
    // instead of failing in each test.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void readSheetEscapes();
    void readSheetConvertsOnlyMappedColumns();
    void wideXlsxCutsUnusedCells();
    void plainRowsReadAsTheParserReadsThem_data();
    void plainRowsReadAsTheParserReadsThem();
    void plainStringsReadAsTheParserReadsThem_data();
    void plainStringsReadAsTheParserReadsThem();
    void plainXmlRowsReadAsTheParserReadsThem_data();
    void plainXmlRowsReadAsTheParserReadsThem();
    void plainOdsRowsReadAsTheParserReadsThem_data();
    void plainOdsRowsReadAsTheParserReadsThem();
    void rowsHandedOn_data();
    void rowsHandedOn();
    void mutatedFilesFailCleanly();
    void readIntoGrid();
    void dialogClosedWhileReading();
    void taskDialogReadsSheet();

private:
    // Reads both files: the same sheet, cell for cell, or the same error.
    void compareReadings(const QString &plainFile, const QString &parsedFile);
    // Files are not kept apart between tests or data rows: a name such as plain.xlsx is rewritten
    // each time it is used.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Removed together with its files when the test object is destroyed, as QTemporaryDir does by
    // default.
    QTemporaryDir m_dir;
};

// Checks that a reading that keeps only recognised columns gives the same orders, header and used
// range as a reading that keeps every column. It does this for xlsx, xls and csv, and for an xlsx
// whose rows are stored out of order.
void TestSheetReading::readSheetConvertsOnlyMappedColumns()
{
    // A shop export: row 3 holds only columns no field is taken from, so it is no recipient.
    const QList<QStringList> table{{"商品名称", "收货人", "数量", "订单号", "收货地址", "", "", "", "手机"},
                                   {"茶叶", "张三", "#2", "T1", "北京", "", "", "", "#13800000001"},
                                   {"茶杯", "", "#1"},
                                   {"茶壶", "李四", "#3", "T2", "上海"}};
    // Eight tab-separated fields per order: order number, receiver, address, an empty field, the
    // mobile number, then three empty fields. The number 13800000001 prints with no decimal part
    // or exponent, and row 3 gives no line at all.
    const QString expected = QStringLiteral("T1\t张三\t北京\t\t13800000001\t\t\t\n"
                                            "T2\t李四\t上海\t\t\t\t\t\n");

    const QString xlsx = path(QStringLiteral("export.xlsx"));
    lxw_workbook *wb = workbook_new(xlsx.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    QList<XlsCell> xlsCells;
    QString csvText;
    // Each cell goes three ways. A leading '#' marks a number for the xlsx and xls writers, other
    // non-empty text becomes a string, and the CSV gets the text with '#' removed. Empty texts
    // still add a comma, so the CSV columns stay aligned with the other two files.
    for (int r = 0; r < table.size(); ++r) {
        for (int c = 0; c < table[r].size(); ++c) {
            const QString text = table[r][c];
            if (text.startsWith(QLatin1Char('#'))) {
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), text.mid(1).toDouble(), nullptr);
                xlsCells << XlsCell{r, c, XlsCell::Number, {}, text.mid(1).toDouble()};
            } else if (!text.isEmpty()) {
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), text.toUtf8().constData(), nullptr);
                xlsCells << XlsCell{r, c, XlsCell::Text, text};
            }
            csvText += (c > 0 ? QStringLiteral(",") : QString()) + QString(text).remove(QLatin1Char('#'));
        }
        csvText += QLatin1Char('\n');
    }
    // libxlsxwriter writes the file only on close, so the xlsx exists once this returns
    // LXW_NO_ERROR.
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
    const QString xls = path(QStringLiteral("export.xls"));
    QFile xlsFile(xls);
    QVERIFY(xlsFile.open(QIODevice::WriteOnly));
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
    writeXlsx(
        late, {},
        {"<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>茶叶</t></is></c>"
         "<c r=\"B2\" t=\"inlineStr\"><is><t>张三</t></is></c><c r=\"C2\"><v>2</v></c>"
         "<c r=\"D2\" t=\"inlineStr\"><is><t>T1</t></is></c><c r=\"E2\" "
         "t=\"inlineStr\"><is><t>北京</t></is></c>"
         "<c r=\"I2\"><v>13800000001</v></c></row>"
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>商品名称</t></is></c>"
         "<c r=\"B1\" t=\"inlineStr\"><is><t>收货人</t></is></c><c r=\"C1\" "
         "t=\"inlineStr\"><is><t>数量</t></is></c>"
         "<c r=\"D1\" t=\"inlineStr\"><is><t>订单号</t></is></c>"
         "<c r=\"E1\" t=\"inlineStr\"><is><t>收货地址</t></is></c><c r=\"I1\" "
         "t=\"inlineStr\"><is><t>手机</t></is></c></row>"
         "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>茶杯</t></is></c><c r=\"C3\"><v>1</v></c></row>"
         "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>茶壶</t></is></c>"
         "<c r=\"B4\" t=\"inlineStr\"><is><t>李四</t></is></c><c r=\"C4\"><v>3</v></c>"
         "<c r=\"D4\" t=\"inlineStr\"><is><t>T2</t></is></c><c r=\"E4\" "
         "t=\"inlineStr\"><is><t>上海</t></is></c></row>"});

    // Every file must give exactly the expected text, with exit code 0 and nothing on the error
    // stream.
    for (const QString &file : {xlsx, xls, csv, late}) {
        QString out, err;
        QCOMPARE(readSheetCommand(file, &out, &err), 0);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QCOMPARE(out, expected);
        // The same orders as a reading that keeps every column, the used range unchanged.
        QString error;
        const auto whole = OrderSheet::open(file, &error);
        const auto mapped = OrderSheet::openRecognised(file, &error);
        QVERIFY2(whole && mapped, qPrintable(error));
        // Row 4 and column 9 (I) show that dropping columns did not shrink the used range.
        QCOMPARE(mapped->usedRange().lastRow, 4);
        QCOMPARE(mapped->usedRange().lastColumn, 9);
        QCOMPARE(OrderSheet::header(*mapped), OrderSheet::header(*whole));
        // Columns are recognised from the whole reading's header and applied to both readings. Any
        // difference in the orders can therefore only come from what the mapped reading dropped.
        const TOrderColumns columns = TOrderColumns::recognise(OrderSheet::header(*whole));
        QCOMPARE(OrderSheet::orders(*mapped, columns, false).rows,
                 OrderSheet::orders(*whole, columns, false).rows);
        // The product and quantity columns were skipped, unless the header came too late.
        QCOMPARE(mapped->keptBelowHeader(1), file == late);
        QCOMPARE(mapped->cellText(2, 1).isEmpty(), file != late);
        QCOMPARE(mapped->cellText(2, 3).isEmpty(), file != late);
        QCOMPARE(mapped->cellText(2, 9), QStringLiteral("13800000001"));
        QCOMPARE(mapped->cellText(1, 1), QStringLiteral("商品名称"));
    }
}

// Each row gives the sheet XML and whether the reader is expected to call restartRows once.
void TestSheetReading::rowsHandedOn_data()
{
    QTest::addColumn<QByteArray>("sheetData");
    QTest::addColumn<bool>("again");
    // Builds an inline-string cell, e.g. c("B2", "x") gives a c element with r="B2", t="inlineStr"
    // and the text x.
    const auto c = [](const char *ref, const char *text) -> QByteArray {
        return QByteArray("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    };
    const QByteArray header =
        QByteArray("<row r=\"1\">") + c("A1", "商品") + c("B1", "收货人") + c("C1", "订单号") + "</row>";
    // Rows in ascending order need no restart. This holds even with the gap from row 2 to row 5,
    // B2 written twice, C2 before B2 and an empty self-closing row 6.
    QTest::newRow("in order, gaps, a cell written twice, cells out of order in a row")
        << header + "<row r=\"2\">" + c("C2", "T1") + c("B2", "张三") + c("B2", "李四") + "</row>" +
               "<row r=\"5\">" + c("A5", "茶") + c("C5", "T2") + "</row><row r=\"6\"/>"
        << false;
    // Row 3 arrives before the header row 1, so the rows handed on so far must be dropped and
    // handed on again.
    QTest::newRow("an order row before the header") << "<row r=\"3\">" + c("B3", "王五") + "</row>" + header +
                                                           "<row r=\"4\">" + c("B4", "赵六") + "</row>"
                                                    << true;
    // Row 2 comes back after row 3 was handed on. The sink cannot take a row back, so the reader
    // has to start again.
    QTest::newRow("a row going back after rows were handed on")
        << header + "<row r=\"2\">" + c("B2", "张三") + "</row><row r=\"3\">" + c("B3", "李四") + "</row>" +
               "<row r=\"2\">" + c("C2", "T1") + "</row>"
        << true;
}

void TestSheetReading::rowsHandedOn()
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
    // Expected rows come from the whole reading: the row number, then columns A to C, leaving out
    // rows whose three cells are empty. The empty row 6 joins to "6", equal to its number, so it
    // is left out. Row 5 gives {"5", "茶", "", "T2"}. The comparison below therefore expects no
    // sink call for empty rows.
    QList<QStringList> expected;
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
    // The sink stores the header as it stands when the row arrives, together with the row's texts.
    // Returning true lets the reading go on.
    options.rowSink = [&](const TSheetReader &sheet, int row) {
        headerSeen = OrderSheet::header(sheet);
        QStringList texts{QString::number(row)};
        for (int column = 1; column <= 3; ++column)
            texts << sheet.cellText(row, column);
        handed << texts;
        return true;
    };
    // A restart throws away what was handed so far, so after it the rows handed must again equal
    // the whole reading. The counter records how often a restart happened.
    options.restartRows = [&] {
        ++restarts;
        handed.clear();
    };
    const auto sheet = TSheetReader::open(file, &error, options);
    QVERIFY2(sheet, qPrintable(error));
    // Exactly one restart for the out-of-order cases and none for the ordered one.
    QCOMPARE(restarts, again ? 1 : 0);
    QCOMPARE(handed, expected);
    // The header seen at the last handed row already equals the full header, so no row went out
    // under a header that later changed.
    QCOMPARE(headerSeen, OrderSheet::header(*whole));
    QCOMPARE(sheet->usedRange().lastRow, whole->usedRange().lastRow);
    QCOMPARE(OrderSheet::header(*sheet), OrderSheet::header(*whole));

    // The consumer may stop the reading.
    options.rowSink = [](const TSheetReader &, int) { return false; };
    // A sink that returns false at its first row makes open fail with the cancel message, instead
    // of returning a partial sheet.
    QVERIFY(!TSheetReader::open(file, &error, options));
    QCOMPARE(error, QStringLiteral("读取已取消"));
}

void TestSheetReading::wideXlsxCutsUnusedCells()
{
    // Large enough that the cells of unused columns are cut from the bytes before parsing: what
    // is read must be what the whole reading gives, the used range included.
    const auto cell = [](const QByteArray &ref, const QByteArray &text) -> QByteArray {
        return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    };
    // Builds 3000 rows of four columns plus row 3001 with a single number in F, with oddRow
    // standing in for row 2500. Column B is not taken by the recognised fields, as the checks
    // below expect it cut from the mapped reading.
    const auto sheetData = [&](const QByteArray &oddRow) -> QByteArray {
        QByteArray data = "<row r=\"1\">" + cell("A1", "订单号") + cell("B1", "备注") + cell("C1", "收货人") +
                          cell("D1", "数量") + "</row>";
        for (int r = 2; r <= 3000; ++r) {
            const QByteArray n = QByteArray::number(r);
            data += "<row r=\"" + n + "\">";
            // Only row 2500 varies between the variants; every other row is the same four cells.
            if (r == 2500)
                data += oddRow;
            else
                data += cell("A" + n, "D" + n) + cell("B" + n, "备注&amp;" + n) +
                        cell("C" + n, "收货人" + n) + "<c r=\"D" + n + "\" s=\"0\"><v>" + n + "</v></c>";
            data += "</row>";
        }
        // The farthest cells are in columns and rows nobody reads.
        return data + "<row r=\"3001\"><c r=\"F3001\"><v>1</v></c></row>";
    };
    // Each variant places a different construct right after or around a cut cell on row 2500: a
    // plain row, a cell without r following a cut one, a comment holding a cell, and a
    // self-closing cell with single-quoted attributes.
    const QList<QPair<const char *, QByteArray>> variants{
        {"plain", cell("A2500", "D2500") + cell("B2500", "x") + cell("C2500", "收货人2500")},
        {"cell without reference after a cut one",
         cell("A2500", "D2500") + cell("B2500", "x") + "<c t=\"inlineStr\"><is><t>无引用</t></is></c>"},
        {"comment", cell("A2500", "D2500") + "<!-- <c r=\"C2500\"><v>9</v></c> -->" + cell("B2500", "x")},
        {"self-closing and single quotes", cell("A2500", "D2500") + "<c r='B2500' s='1'/>" +
                                               "<c r='C2500' t='inlineStr'><is><t>单引号</t></is></c>"},
    };
    for (const auto &[name, oddRow] : variants) {
        const QString file = path(QStringLiteral("wide.xlsx"));
        writeXlsx(file, {}, {sheetData(oddRow)});
        QString error;
        const auto whole = OrderSheet::open(file, &error);
        const auto mapped = OrderSheet::openRecognised(file, &error);
        QVERIFY2(whole && mapped, qPrintable(error));
        // lastRow 3001 and lastColumn 6 come from the lone F3001 cell. The mapped reading must
        // still count it, even though its column is cut.
        QCOMPARE(mapped->usedRange().lastRow, 3001);
        QCOMPARE(mapped->usedRange().lastColumn, 6);
        QCOMPARE(mapped->usedRange().firstColumn, whole->usedRange().firstColumn);
        const TOrderColumns columns = TOrderColumns::recognise(OrderSheet::header(*whole));
        QCOMPARE(columns.column(OrderFields::ReceiverName), 3);
        const auto orders = OrderSheet::orders(*mapped, columns, false).rows;
        QCOMPARE(orders, OrderSheet::orders(*whole, columns, false).rows);
        // Rows 2 to 3000 give 2999 orders, and row 3001 has nothing in a recognised column. Index
        // 0 is row 2, so index 2498 is row 2500, the varied row.
        QCOMPARE(orders.size(), 2999);
        QCOMPARE(orders.at(2498).at(OrderFields::DealCode), QStringLiteral("D2500"));
        QVERIFY2(!mapped->keptBelowHeader(2), name);
        // Column B is gone from the mapped reading but present in the whole one, where &amp; has
        // become '&'.
        QCOMPARE(mapped->cellText(100, 2), QString());
        QCOMPARE(whole->cellText(100, 2), QStringLiteral("备注&100"));
    }
}

void TestSheetReading::plainRowsReadAsTheParserReadsThem_data()
{
    // Markup of one cell (or row part) repeated on thousands of rows, so that the pieces the
    // archive is read in end inside every construct at least once.
    QTest::addColumn<QByteArray>("cells");
    // Predefined, decimal, hexadecimal and beyond-BMP character references, including a tab and a
    // carriage return written as references.
    QTest::newRow("entities") << QByteArray(
        "<c r=\"B@\" t=\"inlineStr\"><is><t>a&amp;b&lt;&gt;&quot;&apos;&#20013;"
        "&#x4E2D;&#x1F600;&#9;&#13;</t></is></c>");
    // Raw carriage returns inside text. Standard XML end-of-line handling turns CR LF and a lone
    // CR into line feeds, so the plain reader has to match it.
    QTest::newRow("carriage return in text")
        << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t>a\r\nb\rc</t></is></c>");
    QTest::newRow("carriage returns between tags") << QByteArray("\r\n<c r=\"B@\">\r\n<v>5</v>\r\n</c>\r\n");
    QTest::newRow("tabs, new lines, spaces in values")
        << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> a\tb\nc </t></is></c>"
                      "<c r=\"C@\"><v> 12 </v></c>");
    // Spaces around '=', single quotes, a prefixed extra attribute, and an r attribute under a
    // prefix.
    QTest::newRow("prefixed and quoted attributes")
        << QByteArray("<c r = 'B@' x14ac:foo=\"1\" s='0' ><v>7</v></c><c x:r=\"C@\" t=\"str\"><v>x</v></c>");
    QTest::newRow("formulas") << QByteArray(
        "<c r=\"B@\"><f>SUM(A1:A2)&gt;0</f><v>3</v></c>"
        "<c r=\"C@\" t=\"str\"><f t=\"shared\" si=\"0\"/><v>共享</v></c>");
    // Cells with no r attribute, one of them self-closing. Both readers must place them in the
    // same columns.
    QTest::newRow("cells without references") << QByteArray("<c><v>1</v></c><c t=\"b\"><v>1</v></c><c/>");
    // Boolean, error, date, a number with style 1 (the second xf of the styles below),
    // shared-string index 1, a number beyond double range, and non-numeric text under t="n".
    QTest::newRow("value kinds") << QByteArray(
        "<c r=\"B@\" t=\"b\"><v>0</v></c><c r=\"C@\" t=\"e\"><v>#DIV/0!</v></c><c r=\"D@\" t=\"d\">"
        "<v>2024-03-04T05:06:07</v></c><c r=\"E@\" s=\"1\"><v>45000.25</v></c><c r=\"F@\" "
        "t=\"s\"><v>1</v></c>"
        "<c r=\"G@\"><v>1e400</v></c><c r=\"H@\" t=\"n\"><v>abc</v></c>");
    QTest::newRow("empty elements") << QByteArray(
        "<c r=\"B@\"><v/></c><c r=\"C@\" t=\"inlineStr\"><is/></c>"
        "<c r=\"D@\" t=\"inlineStr\"><is><t/></is></c><c r=\"E@\"/>");
    QTest::newRow("two texts in an inline string")
        << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t>前</t><t>后</t></is></c>");
    QTest::newRow("rich inline string")
        << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><r><t>富</t></r></is></c>");
    QTest::newRow("text directly in a cell") << QByteArray("<c r=\"B@\">x<v>1</v></c>");
    QTest::newRow("comment in a row")
        << QByteArray("<c r=\"B@\"><v>1</v></c><!-- <c r=\"C@\"><v>2</v></c> -->");
    // 70000 bytes of text in one cell, repeated on every row, so pieces of the archive end inside
    // such text.
    QTest::newRow("long text") << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t>") + QByteArray(70000, 'x') +
                                      QByteArray("</t></is></c>");
    // At 1200000 bytes the cell markup is past 1 << 20, so the test body puts it on row 1234 only.
    QTest::newRow("row larger than a plain one") << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t>") +
                                                        QByteArray(1200000, 'x') +
                                                        QByteArray("</t></is></c>");
    // Damage: the parser's verdict stands.
    QTest::newRow("control character") << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t>a\x01</t></is></c>");
    QTest::newRow("control character reference")
        << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t>&#1;</t></is></c>");
    QTest::newRow("malformed UTF-8") << QByteArray(
        "<c r=\"B@\" t=\"inlineStr\"><is><t>a\xC3\x28</t></is></c>");
    QTest::newRow("surrogate in UTF-8")
        << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t>\xED\xA0\x80</t></is></c>");
    QTest::newRow("undeclared entity")
        << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t>&nbsp;</t></is></c>");
    QTest::newRow("CDATA end in text") << QByteArray("<c r=\"B@\" t=\"inlineStr\"><is><t>a]]>b</t></is></c>");
    // A repeated attribute, an unclosed cell and '<' inside an attribute value are markup errors.
    // Both readings must end the same way, with the same error text.
    QTest::newRow("repeated attribute") << QByteArray("<c r=\"B@\" r=\"C@\"><v>1</v></c>");
    QTest::newRow("unclosed cell") << QByteArray("<c r=\"B@\"><v>1</v>");
    QTest::newRow("less-than in an attribute") << QByteArray("<c r=\"B@\" s=\"<\"><v>1</v></c>");
}

void TestSheetReading::plainRowsReadAsTheParserReadsThem()
{
    // Rows of plain markup are read without the XML parser; a comment before them makes the
    // parser read every row. Both readings must give the same sheet, or the same error.
    QFETCH(QByteArray, cells);
    // Two shared strings and two cell formats, so t="s" index 1 and s="1" in the data rows point
    // at real entries.
    const QByteArray strings = "<si><t>零</t></si><si><t>一</t></si>";
    const QByteArray styles = "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"22\"/></cellXfs>";
    QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>定单编码</t></is></c></row>";
    // Row r gets an opening row tag, a first cell in A, the varied cells, and a closing tag. Row
    // 14 gets "<row>" with no r and A14 holding 14. Row 15 gets r="15" and an empty A15. Row 21
    // gets both the bare "<row>" and an empty A21.
    for (int r = 2; r <= 2500; ++r) {
        const QByteArray n = QByteArray::number(r);
        // A row larger than the plain reader holds stands once.
        QByteArray row = cells.size() < (1 << 20) || r == 1234 ? cells : QByteArray("<c r=\"B@\"/>");
        // '@' becomes the row number, e.g. B@ on row 14 becomes B14.
        row.replace('@', n);
        // Every seventh row without a number: it follows the one before.
        rows += r % 7 == 0 ? QByteArray("<row>") : QByteArray("<row r=\"" + n + "\" spans=\"1:8\">");
        // Every third row starts with an empty cell where the others hold a number.
        rows += r % 3 == 0 ? QByteArray("<c r=\"A" + n + "\"/>")
                           : QByteArray("<c r=\"A" + n + "\"><v>" + n + "</v></c>");
        rows += row + "</row>";
    }
    // A trailing empty row 2600, past the last filled row 2500, must affect both used ranges
    // alike.
    rows += "<row r=\"2600\"/>";
    const QString plainFile = path(QStringLiteral("plain.xlsx"));
    const QString parsedFile = path(QStringLiteral("parsed.xlsx"));
    writeXlsx(plainFile, {}, {rows}, strings, styles);
    // The empty comment in front of the rows is the only difference between the two files.
    writeXlsx(parsedFile, {}, {"<!---->" + rows}, strings, styles);
    compareReadings(plainFile, parsedFile);
}

void TestSheetReading::plainStringsReadAsTheParserReadsThem_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::newRow("plain") << QByteArray("<si><t>字@</t></si>");
    QTest::newRow("entities and spaces")
        << QByteArray("<si>\r\n <t xml:space=\"preserve\"> &lt;@&#x4E2D;\t</t> </si>");
    QTest::newRow("rich runs") << QByteArray(
        "<si><r><rPr><b/><sz val=\"11\"/><rFont val=\"宋体\"/><family val=\"2\"/>"
        "<charset val=\"134\"/></rPr><t>赵</t></r><r><t xml:space=\"preserve\">@ </t>"
        "</r><rPh sb=\"0\" eb=\"1\"><t>ZHAO</t></rPh><phoneticPr fontId=\"1\"/></si>");
    // "<si/>" and "<si><t/></si>" are empty strings, and the third item is a run. This data row
    // therefore adds three strings per row, which the indexes in the body rely on.
    QTest::newRow("empty items") << QByteArray("<si/><si><t/></si><si><r><rPr/><t>@</t></r></si>");
    // _x000D_ and _x000A_ escapes inside a shared string; both readers must decode them alike.
    QTest::newRow("escaped control characters") << QByteArray("<si><t>a_x000D__x000A_@</t></si>");
    QTest::newRow("properties with content") << QByteArray("<si><r><rPr><b>x</b></rPr><t>@</t></r></si>");
    QTest::newRow("text beside runs") << QByteArray("<si>x<t>@</t></si>");
    QTest::newRow("malformed UTF-8") << QByteArray("<si><t>@\xFF</t></si>");
    QTest::newRow("unclosed run") << QByteArray("<si><r><t>@</t></si>");
}

void TestSheetReading::plainStringsReadAsTheParserReadsThem()
{
    QFETCH(QByteArray, item);
    QByteArray strings, rows;
    // Row i+1 refers to string i in A and string i*3+2 in B. With three strings per item, i = 2999
    // gives 8999, the last of 9000. With one string per item, B points past the table from i =
    // 1000 on (3002 of 3000), so both readers also meet indexes out of range.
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
    // The sheet rows are the same in both files; only the string table differs, by the leading
    // comment.
    writeXlsx(parsedFile, {}, {rows}, "<!---->" + strings);
    compareReadings(plainFile, parsedFile);
}

void TestSheetReading::plainXmlRowsReadAsTheParserReadsThem_data()
{
    // The cells of an Excel 2003 XML row, repeated on thousands of rows (see above).
    QTest::addColumn<QByteArray>("cells");
    // Index written into ActiveSheet: 0 selects the first worksheet, 1 the second.
    QTest::addColumn<int>("active");
    QTest::newRow("value kinds")
        << QByteArray(
               "<Cell><Data ss:Type=\"String\">字@&amp;&#10;x</Data></Cell><Cell><Data ss:Type=\"Number\"> "
               "007 </Data></Cell>"
               "<Cell ss:StyleID=\"s62\"><Data ss:Type=\"DateTime\">2024-05-01T10:20:30.000</Data></Cell>"
               "<Cell><Data ss:Type=\"Boolean\">1</Data></Cell><Cell><Data "
               "ss:Type=\"Error\">#N/A</Data></Cell>")
        << 0;
    // ss:Index jumps to column 4, MergeAcross spans two more columns, and a NamedCell child sits
    // beside Data.
    QTest::newRow("indexes and merges")
        << QByteArray(
               "<Cell ss:Index=\"4\"><Data ss:Type=\"String\">d</Data></Cell><Cell ss:MergeAcross=\"2\"/>"
               "<Cell><Data ss:Type=\"String\">h</Data><NamedCell ss:Name=\"Print_Area\"/></Cell>")
        << 0;
    QTest::newRow("empty cells and data")
        << QByteArray("<Cell/><Cell></Cell><Cell><Data ss:Type=\"String\"/></Cell>"
                      "<Cell><Data ss:Type=\"String\"></Data></Cell>")
        << 0;
    QTest::newRow("second sheet active") << QByteArray("<Cell><Data ss:Type=\"String\">@</Data></Cell>") << 1;
    // Data under the ss prefix, holding HTML markup in a default namespace.
    QTest::newRow("formatted data")
        << QByteArray("<Cell><ss:Data ss:Type=\"String\" "
                      "xmlns=\"http://www.w3.org/TR/REC-html40\"><B>粗</B>体</ss:Data></Cell>")
        << 0;
    // A Comment carrying its own Data comes before the cell's Data; both readers must take the
    // same text.
    QTest::newRow("comment in a cell")
        << QByteArray("<Cell><Comment><Data>注</Data></Comment><Data ss:Type=\"String\">@</Data></Cell>")
        << 0;
    QTest::newRow("long text") << QByteArray("<Cell><Data ss:Type=\"String\">") + QByteArray(70000, 'y') +
                                      QByteArray("</Data></Cell>")
                               << 0;
    QTest::newRow("malformed UTF-8") << QByteArray("<Cell><Data ss:Type=\"String\">\xC3(</Data></Cell>") << 0;
    QTest::newRow("unclosed data") << QByteArray("<Cell><Data ss:Type=\"String\">x</Cell>") << 0;
}

// Writes two worksheets with the same rows, the second ending with an extra empty Row. A comment
// holding "<Table>" stands before them, and the active sheet comes from the data row.
void TestSheetReading::plainXmlRowsReadAsTheParserReadsThem()
{
    QFETCH(QByteArray, cells);
    QFETCH(int, active);
    QByteArray rows = "<Row><Cell><Data ss:Type=\"String\">定单编码</Data></Cell></Row>";
    // On every seventh r the row carries ss:Index="r+1", so sheet row r stays empty. Rows 2 to 6
    // sit at their own numbers, r = 7 lands on 8, and each later multiple of 7 pushes the rows one
    // further down.
    for (int r = 2; r <= 2500; ++r) {
        QByteArray row = cells;
        row.replace('@', QByteArray::number(r));
        // Every seventh row skips one; every third starts with an empty cell.
        rows += r % 7 == 0 ? QByteArray("<Row ss:Index=\"" + QByteArray::number(r + 1) + "\">")
                           : QByteArray("<Row>");
        rows += r % 3 == 0 ? QByteArray("\r\n <Cell/>")
                           : QByteArray("<Cell><Data ss:Type=\"Number\">1</Data></Cell>");
        rows += row + "</Row>\n";
    }
    // The two workbooks differ only in what follows each "<Table>": nothing for the plain copy, an
    // empty comment for the parsed one.
    const auto workbook = [&](const QByteArray &table) -> QByteArray {
        return "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
               "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
               "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><!-- <Table> -->"
               "<Worksheet ss:Name=\"一\">" +
               table + rows +
               "</Table></Worksheet>"
               "<Worksheet ss:Name=\"二\">" +
               table + rows +
               "<Row/></Table></Worksheet>"
               "<ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\"><ActiveSheet>" +
               QByteArray::number(active) + "</ActiveSheet></ExcelWorkbook></Workbook>";
    };
    const QString plainFile = path(QStringLiteral("plain.xml"));
    const QString parsedFile = path(QStringLiteral("parsed.xml"));
    // Writes both copies; Truncate clears anything left by an earlier data row.
    for (const auto &[file, table] :
         {qMakePair(plainFile, QByteArray("<Table>")), qMakePair(parsedFile, QByteArray("<Table><!---->"))}) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(workbook(table));
    }
    compareReadings(plainFile, parsedFile);
}

void TestSheetReading::plainOdsRowsReadAsTheParserReadsThem_data()
{
    // The cells of an OpenDocument row, repeated on thousands of rows (see above).
    QTest::addColumn<QByteArray>("cells");
    // Name passed to writeOds as the active table. The "second table active" row names 二, the
    // second table.
    QTest::addColumn<QString>("active");
    // float, percentage, currency with a non-numeric value, date, time, boolean, and string cells
    // with and without office:string-value. Both readers must pick the same one of value and
    // paragraph text.
    QTest::newRow("value kinds")
        << QByteArray(
               "<table:table-cell office:value-type=\"float\" office:value=\"13800000@\" "
               "calcext:value-type=\"float\"><text:p>13800000@</text:p></table:table-cell>"
               "<table:table-cell calcext:value-type=\"percentage\" office:value-type=\"percentage\" "
               "office:value=\"0.25\"><text:p>25%</text:p></table:table-cell>"
               "<table:table-cell office:value-type=\"currency\" office:value=\"x\"><text:p>¥x</text:p>"
               "</table:table-cell><table:table-cell office:value-type=\"date\" "
               "office:date-value=\"2024-05-01T10:20:30\"><text:p>5/1</text:p></table:table-cell>"
               "<table:table-cell office:value-type=\"time\" office:time-value=\"PT18H00M00S\"/>"
               "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
               "<table:table-cell office:value-type=\"string\" office:string-value=\"s@\"><text:p>p"
               "</text:p></table:table-cell><table:table-cell office:value-type=\"string\"><text:p>字@"
               "</text:p></table:table-cell>")
        << QString();
    // A repeated column count, a covered cell with text, a repeat count that is not a number, then
    // a last cell.
    QTest::newRow("repeats and covered cells")
        << QByteArray("<table:table-cell table:number-columns-repeated=\"3\" office:value-type=\"string\">"
                      "<text:p>@</text:p></table:table-cell><table:covered-table-cell><text:p>盖</text:p>"
                      "</table:covered-table-cell><table:table-cell table:number-columns-repeated=\"x\"/>"
                      "<table:table-cell><text:p>末</text:p></table:table-cell>")
        << QString();
    // text:s with and without a count, a tab, a line break, entities, an empty paragraph and
    // nested spans. The second cell has whitespace around its paragraph.
    QTest::newRow("paragraphs")
        << QByteArray(
               "<table:table-cell office:value-type=\"string\"><text:p>a<text:s/>b<text:s text:c=\"3\"/>"
               "c<text:tab/>d<text:line-break/>e &amp; &lt;@&#x4E2D;</text:p><text:p/><text:p>"
               "<text:span text:style-name=\"T1\">粗<text:span>@</text:span></text:span>尾</text:p>"
               "</table:table-cell><table:table-cell>\n <text:p>\t空 白 </text:p>\n</table:table-cell>")
        << QString();
    QTest::newRow("notes, headings, links and text beside paragraphs")
        << QByteArray("<table:table-cell><office:annotation><text:p>注</text:p></office:annotation><text:p>@"
                      "</text:p></table:table-cell><table:table-cell><text:h>标题</text:h></table:table-cell>"
                      "<table:table-cell><text:p><text:a xlink:href=\"http://x/\">链接</text:a></text:p>"
                      "</table:table-cell><table:table-cell>x<text:p>@</text:p></table:table-cell>")
        << QString();
    QTest::newRow("second table active")
        << QByteArray("<table:table-cell office:value-type=\"string\"><text:p>@</text:p></table:table-cell>")
        << QStringLiteral("二");
    QTest::newRow("long text") << QByteArray("<table:table-cell><text:p>") + QByteArray(70000, 'z') +
                                      QByteArray("</text:p></table:table-cell>")
                               << QString();
    QTest::newRow("row larger than a plain one")
        << QByteArray("<table:table-cell><text:p>") + QByteArray(1200000, 'w') +
               QByteArray("</text:p></table:table-cell>")
        << QString();
    QTest::newRow("malformed UTF-8") << QByteArray(
                                            "<table:table-cell><text:p>\xC3(</text:p></table:table-cell>")
                                     << QString();
    QTest::newRow("unclosed cell") << QByteArray("<table:table-cell><text:p>x</text:p>") << QString();
}

void TestSheetReading::plainOdsRowsReadAsTheParserReadsThem()
{
    // Markup under other prefixes is left to the parser: the same tables written with them must
    // read the same.
    QFETCH(QByteArray, cells);
    QFETCH(QString, active);
    QByteArray rows =
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>定单编码</text:p>"
        "</table:table-cell></table:table-row>";
    for (int r = 2; r <= 2500; ++r) {
        // Long cells on every 50th row only, which still end pieces inside them; a row larger than
        // the plain reader holds once.
        const bool here = cells.size() < 65536 || (cells.size() < (1 << 20) ? r % 50 == 0 : r == 1234);
        QByteArray row = here ? cells : QByteArray("<table:table-cell/>");
        row.replace('@', QByteArray::number(r));
        // Every seventh row repeats; every third starts with an empty cell; some rows in a group.
        rows += r % 7 == 0 ? QByteArray("<table:table-row table:number-rows-repeated=\"2\">")
                           : QByteArray("<table:table-row table:style-name=\"ro1\">");
        // Every third row starts with an empty cell; the others start with a float cell holding 1.
        rows += r % 3 == 0 ? QByteArray("\r\n <table:table-cell/>")
                           : QByteArray("<table:table-cell office:value-type=\"float\" office:value=\"1\"/>");
        // A row with number-rows-repeated="2" stands for two sheet rows, so each seventh r shifts
        // the later rows down by one.
        rows += row + "</table:table-row>\n";
        // Rows after r = 1000 up to r = 1100 sit inside a row group, and a stray table-column
        // follows the group among the rows.
        if (r == 1000)
            rows += "<table:table-row-group>";
        if (r == 1100)
            rows += "</table:table-row-group><table:table-column/>";
    }
    const auto tables = [&](const QByteArray &table, const QByteArray &text) {
        // The first table declares nine columns. The second holds the same rows plus an empty
        // trailing row.
        QByteArray content =
            "<table:table table:name=\"一\"><table:table-column table:number-columns-repeated=\"9\"/>" +
            rows + "</table:table><table:table table:name=\"二\">" + rows +
            "<table:table-row/></table:table>";
        // Rewrites every "table:table-" name and every "text:" prefix; the table element and the
        // table: attributes keep their names. With "table" and "text", as for the plain file, the
        // replace changes nothing.
        content.replace("table:table-", QByteArray(table + ":table-"))
            .replace("text:", QByteArray(text + ":"));
        return content;
    };
    const QString plainFile = path(QStringLiteral("plain.ods"));
    const QString parsedFile = path(QStringLiteral("parsed.ods"));
    writeOds(plainFile, tables("table", "text"), active);
    writeOds(parsedFile, tables("tb", "tx"), active);
    compareReadings(plainFile, parsedFile);
}

void TestSheetReading::compareReadings(const QString &plainFile, const QString &parsedFile)
{
    QString plainError, parsedError;
    const auto plain = TSheetReader::open(plainFile, &plainError);
    const auto parsed = TSheetReader::open(parsedFile, &parsedError);
    // Errors are compared first, so a damaged file must fail with the same message on both paths
    // before any cell is looked at.
    QCOMPARE(plainError, parsedError);
    QCOMPARE(bool(plain), bool(parsed));
    // Both failed alike, so there is no sheet to compare.
    if (!parsed)
        return;
    const TSheetRange range = parsed->usedRange();
    QCOMPARE(plain->usedRange().firstRow, range.firstRow);
    QCOMPARE(plain->usedRange().lastRow, range.lastRow);
    QCOMPARE(plain->usedRange().firstColumn, range.firstColumn);
    QCOMPARE(plain->usedRange().lastColumn, range.lastColumn);
    // The views are compared over the parsed reading's whole range; cellText is used only to make
    // the failure message readable.
    for (int r = range.firstRow; r <= range.lastRow; ++r)
        for (int c = range.firstColumn; c <= range.lastColumn; ++c)
            if (plain->cellView(r, c) != parsed->cellView(r, c))
                QFAIL(qPrintable(QStringLiteral("row %1 column %2: \"%3\" against \"%4\"")
                                     .arg(r)
                                     .arg(c)
                                     .arg(plain->cellText(r, c), parsed->cellText(r, c))));
}

// Checks that readSheetCommand escapes tabs, newlines and backslashes inside cells, so each order
// stays one line of tab-separated fields. Then checks that a part inflating past maxPartBytes is
// refused for xlsx and ods.
void TestSheetReading::readSheetEscapes()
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
    // In the output a tab inside a cell appears as backslash-t, a newline as backslash-n, and each
    // backslash as two. Row 1 has an empty fourth field before 13812345678. Row 2 holds only the
    // date text, in the eighth field.
    QCOMPARE(out, QStringLiteral("a\\tb\t第一行\\n第二行\tC:\\\\单号\\\\n\t\t13812345678\t\t\t\n"
                                 "\t\t\t\t\t\t\t2024-03-05 10:00:00\n"));

    // A zip bomb: a part that inflates past the limit is refused before it fills the memory.
    const QString bomb = path(QStringLiteral("bomb.xlsx"));
    // 8 << 20 is 8 MiB of spaces, eight times the 1 << 20 limit set below.
    writeXlsx(bomb, {}, {QByteArray(8 << 20, ' ')});
    TSheetOptions options;
    options.maxPartBytes = 1 << 20;
    QString error;
    QVERIFY(!TSheetReader::open(bomb, &error, options));
    QVERIFY2(error.contains(QStringLiteral("过大")), qPrintable(error));
    QVERIFY(TSheetReader::open(bomb, &error)); // within the normal limit it is only an empty sheet
    const QString odsBomb = path(QStringLiteral("bomb.ods"));
    // The same 8 MiB of spaces inside the ODS content must hit the same limit.
    writeOds(odsBomb, "<table:table table:name=\"T\">" + QByteArray(8 << 20, ' ') + "</table:table>");
    QVERIFY(!TSheetReader::open(odsBomb, &error, options));
    QVERIFY2(error.contains(QStringLiteral("过大")), qPrintable(error));
}

void TestSheetReading::mutatedFilesFailCleanly()
{
    // Damaged copies of valid files of every kind: each one reads or gives a reason, never crashes.
    quint32 seed = qEnvironmentVariableIsSet("SHEET_SEED")
                       ? quint32(qEnvironmentVariableIntValue("SHEET_SEED"))
                       : 20240501u;
    // A linear congruential step on the shared seed, taking bits 8 to 31 modulo bound; a bound of
    // 0 yields 0 without dividing. A fixed seed repeats the same damage on every run, and
    // SHEET_SEED chooses another sequence.
    auto next = [&seed](quint32 bound) {
        seed = seed * 1664525u + 1013904223u;
        return bound ? (seed >> 8) % bound : 0;
    };
    // Makes one to four edits. Each one overwrites a byte, cuts the tail, inserts 1 to 8 copies of
    // one byte, or removes up to 16 bytes. The edits stop early once a cut empties the data.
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
    // A file must either open or fail with a non-empty reason. An opened sheet must keep its used
    // range within 1 to SheetLimits::maxRows, and must survive reading up to 50 rows by 9 columns.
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
    // Rows 1 to 29 hold text in A and, in B, a number with the date format.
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
    // The CSV has a doubled quote inside quotes, a CRLF line end, two bytes above 0x7F, and a
    // newline inside quotes.
    const QList<QPair<QString, QByteArray>> wholeFiles{
        {QStringLiteral("m.xlsx"), base.readAll()},
        {QStringLiteral("m.xls"), xlsWorkbook(xlsCells, {QStringLiteral("S")})},
        {QStringLiteral("m.csv"), QByteArray("h,h\n\"a\"\"b\",2\r\n\xD5\xC5,\"x\ny\"\n")}};
    // SHEET_MUTATIONS=n runs more rounds (for a sanitizer build); the default keeps the test quick.
    const int rounds =
        qEnvironmentVariableIsSet("SHEET_MUTATIONS") ? qEnvironmentVariableIntValue("SHEET_MUTATIONS") : 150;
    // Each round damages a fresh copy of the original bytes, so the damage does not pile up across
    // rounds.
    for (const auto &file : wholeFiles)
        for (int i = 0; i < rounds; ++i)
            check(file.first, mutate(file.second));

    // Sound containers with damaged XML inside, for the sheet, string and content parsers.
    const QByteArray sheetData =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>45000.5</v></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><r><t>甲</t></r><rPh><t>x</t></rPh></is></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>1</v></c><c r=\"H2\" t=\"d\"><v>2024-01-01</v></c></row>";
    // The string table has an _x000D_ escape and a run; the second xf carries a number format, so
    // B1's style 1 points at a real entry.
    const QByteArray strings = "<si><t>订单_x000D_</t></si><si><r><t>a</t></r></si>";
    const QByteArray styles = "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>";
    const QByteArray table =
        "<table:table table:name=\"T\"><table:table-row table:number-rows-repeated=\"3\">"
        "<table:table-cell office:value-type=\"float\" office:value=\"1.5\" "
        "table:number-columns-repeated=\"2\"><text:p>1<text:s text:c=\"2\"/></text:p>"
        "</table:table-cell><table:table-cell office:value-type=\"date\" "
        "office:date-value=\"2024-01-01T01:02:03\"/></table:table-row></table:table>";
    // The zip and ODS containers stay sound here, so the damage reaches the sheet, string, style
    // and content parsers instead of the archive reader.
    for (int i = 0; i < rounds; ++i) {
        // Which parts are damaged depends on the round. The sheet is damaged every round, the
        // strings on odd rounds and the styles every fifth round. The workbook properties are
        // damaged every third round and left out otherwise.
        writeXlsx(path(QStringLiteral("x.xlsx")),
                  i % 3 == 0 ? mutate("<workbookPr date1904=\"1\"/>") : QByteArray(), {mutate(sheetData)},
                  i % 2 ? mutate(strings) : strings, i % 5 == 0 ? mutate(styles) : styles);
        QString error;
        const auto sheet = TSheetReader::open(path(QStringLiteral("x.xlsx")), &error);
        // Only a failure without a reason counts against these files; the cell checks of check are
        // not run on them.
        QVERIFY(sheet || !error.isEmpty());
        // The ODS table is damaged every round; odd rounds also name T as the active table.
        writeOds(path(QStringLiteral("x.ods")), mutate(table), i % 2 ? QStringLiteral("T") : QString());
        const auto ods = TSheetReader::open(path(QStringLiteral("x.ods")), &error);
        QVERIFY(ods || !error.isEmpty());
    }
}

// Reads 120 orders into a grid through ReadOrderSheet and checks the cells and the progress shown
// during the read. Checks that label, bar, cursor and grid updates are restored afterwards. Then
// checks that a failed read keeps the rows and that later reads replace them.
void TestSheetReading::readIntoGrid()
{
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
        worksheet_write_string(ws, lxw_row_t(r), 8, "不读", nullptr);
    }
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

    QWidget window;
    window.resize(770, 473);
    TDataGrid *grid = makeClientGrid(&window);
    grid->setGeometry(0, 0, 770, 400);
    auto *label = new QLabel(&window);
    auto *bar = new QProgressBar(&window);
    // Label and bar start hidden; the checks below expect ReadOrderSheet to show them while it
    // reads and hide them afterwards.
    label->hide();
    bar->hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    int lastValue = 0, steps = 0;
    bool shownWhileReading = false, busyCursor = false;
    // Each value change records the value and whether label, bar and the wait cursor were active
    // at that moment. The checks thus see the state during the read, not after it.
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
    // 120 rows end at value 120, with at least one step per row.
    QCOMPARE(lastValue, 120);
    QVERIFY(steps >= 120);
    QVERIFY(shownWhileReading);
    QVERIFY(busyCursor);
    QVERIFY(!label->isVisible() && !bar->isVisible());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(grid->updatesEnabled());
    // TTestEnv collects messages instead of showing them, and a good file must leave none.
    QVERIFY(env.pub().messages.isEmpty());
    // The screenshot lands in m_dir and goes with it; SHEET_SHOT saves a copy elsewhere.
    window.grab().save(m_dir.filePath(QStringLiteral("grid.png")));
    if (qEnvironmentVariableIsSet("SHEET_SHOT"))
        window.grab().save(qEnvironmentVariable("SHEET_SHOT"));

    // The grid as read agrees with read-sheet.
    QString out, err;
    QCOMPARE(readSheetCommand(file, &out, &err), 0);
    // One output line per grid row. Every 17th row (0, 17, 34, and so on up to 119) is compared
    // field by field in gridColumns order.
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), grid->rowCount());
    for (int r = 0; r < grid->rowCount(); r += 17) {
        QStringList cells;
        for (const QString &c : OrderSheet::gridColumns())
            cells << grid->CellText(r, c);
        QCOMPARE(lines[r], cells.join(QLatin1Char('\t')));
    }

    // A file that cannot be read: the message, and the rows already in the grid stay.
    const QString empty = path(QStringLiteral("nothing.xlsx"));
    // Creates a zero-byte file for the failing read.
    QFile(empty).open(QIODevice::WriteOnly);
    QVERIFY(!ReadOrderSheet(empty, grid, label, bar));
    // The failed read must add exactly this one message, and the 120 rows stay.
    QCOMPARE(env.pub().messages, QStringList{QStringLiteral("无法读取文件：文件是空的")});
    QCOMPARE(grid->rowCount(), 120);
    QVERIFY(!label->isVisible() && !bar->isVisible());
    QVERIFY(!QApplication::overrideCursor());

    // Another file replaces the rows.
    QFile csv(path(QStringLiteral("two.csv")));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    // A header line h, then two orders. The second field lands in receiverName, as row 1 shows
    // with 乙.
    csv.write("h\nX1,甲\nX2,乙\n");
    csv.close();
    QVERIFY(ReadOrderSheet(csv.fileName(), grid, label, bar));
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->CellText(1, QStringLiteral("receiverName")), QStringLiteral("乙"));

    // A header-only sheet empties the grid.
    csv.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The file is rewritten with only its header line.
    csv.write("h\n");
    csv.close();
    QVERIFY(ReadOrderSheet(csv.fileName(), grid, label, bar));
    QCOMPARE(grid->rowCount(), 0);
}

// Checks that ReadOrderSheet does not start a second read while one is running, and that it stops
// quietly when its window is deleted during the read.
void TestSheetReading::dialogClosedWhileReading()
{
    TTestEnv env;
    const QString file = path(QStringLiteral("big.xlsx"));
    lxw_workbook *wb = workbook_new(file.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    writeHeader(ws);
    // 20000 rows, so both reads below are still running when their timers fire.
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
    // nested stays -1 until the timer runs. Its value 0 shows the timer fired and the inner call
    // returned false, while the outer read still filled all 20000 rows.
    QTimer::singleShot(0, window, [&] { nested = ReadOrderSheet(file, grid, label, bar) ? 1 : 0; });
    QVERIFY(ReadOrderSheet(file, grid, label, bar));
    QCOMPARE(nested, 0);
    QCOMPARE(grid->rowCount(), 20000);

    // The dialog closes while the file is read: the reading stops, nothing is shown, nothing crashes.
    QTimer::singleShot(30, window, [&] { delete window; });
    // After 30 ms the timer deletes the window, and with it, as Qt children, the grid, label and
    // bar. The read must return false without touching them, and the QPointer turning null proves
    // the grid went with the window.
    QPointer<TDataGrid> watch(grid);
    QVERIFY(!ReadOrderSheet(file, grid, label, bar));
    QVERIFY(watch.isNull());
    QVERIFY(env.pub().messages.isEmpty());
    QVERIFY(!QApplication::overrideCursor());
}

void TestSheetReading::taskDialogReadsSheet()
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
        // Doubles near 3.9e18 are 512 apart, so 3.9e18 + 1 is stored as 3.9e18 exactly, and row 1
        // shows as 3.9E18.
        worksheet_write_number(ws, lxw_row_t(r), 0, 3900000000000000000.0 + r, nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 1, QStringLiteral("收货人%1").arg(r).toUtf8().constData(),
                               nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 2, "浙江省杭州市西湖区文三路 1 号", nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 3, 310000, nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 4, 13800000000.0 + r, nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 5, "tb_buyer", nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 6, 45413.5 + r / 10000.0, date);
        worksheet_write_number(ws, lxw_row_t(r), 7, 45413.6 + r / 10000.0, date);
    }
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);

    TfrmAddTask dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Queues the file name for the dialog's file prompt, so btnBrowseClick picks this file without
    // user input.
    env.prompts().fileNames << file;
    int midValue = -1;
    QImage midShot;
    // A zero-interval timer fires each time the event loop runs during the read. The first time
    // the bar is visible and past 2500, it records the value and grabs the dialog.
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, &dialog, [&] {
        if (midShot.isNull() && dialog.Progress->isVisible() && dialog.Progress->value() > orders / 2) {
            midValue = dialog.Progress->value();
            midShot = dialog.grab().toImage();
        }
    });
    watch.start();
    // Runs the whole read; the watch timer can only fire inside it if the read lets events
    // through.
    dialog.btnBrowseClick();
    watch.stop();

    QCOMPARE(dialog.gridClient->rowCount(), orders);
    QCOMPARE(dialog.gridClient->CellText(0, QStringLiteral("dealCode")), QStringLiteral("3.9E18"));
    QCOMPARE(dialog.gridClient->CellText(orders - 1, QStringLiteral("receiverMobile")),
             QStringLiteral("13800005000"));
    QCOMPARE(dialog.gridClient->CellText(0, QStringLiteral("payTime")),
             QStringLiteral("2024-05-01 14:24:09"));
    // A value strictly between 2500 and 5000 shows the bar was seen moving during the read, not
    // only at the end.
    QVERIFY2(midValue > orders / 2 && midValue < orders, "the bar moved while the grid filled");
    QVERIFY(!dialog.lbl1->isVisible() && !dialog.Progress->isVisible());
    QVERIFY(env.pub().messages.isEmpty());
    if (qEnvironmentVariableIsSet("SHEET_SHOT_DIR")) {
        const QString dir = qEnvironmentVariable("SHEET_SHOT_DIR");
        midShot.save(dir + QStringLiteral("/dialog-reading.png"));
        dialog.grab().save(dir + QStringLiteral("/dialog-read.png"));
    }
}

// With widgets in use, QTEST_MAIN creates the QApplication these tests need before running the
// slots; the moc include supplies the code Q_OBJECT needs for a class defined in a .cpp file.
QTEST_MAIN(TestSheetReading)
#include "tst_sheet_reading.moc"
