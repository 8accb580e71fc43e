// Order sheet reading speed and memory.
//   bench_sheet make DIR      writes DIR/orders-100k.xlsx (100,000 orders, shared strings) and
//                             DIR/orders-65k.xls (65,535 orders), DIR/orders-100k-gb18030.csv
//   bench_sheet csv FILE ROWS writes the GB18030 CSV of ROWS orders (a larger one for steadier figures)
//   bench_sheet read FILE     opens the sheet and takes every order's eight cells (what read-sheet does)
//   bench_sheet grid FILE     reads the file into a recipient grid under the offscreen platform
// Each prints the wall time and the peak resident memory of the process.
// Peers for whole-process comparisons of `scrivora read-sheet` (peers.sh runs them): xlrd_read.py
// (python3-xlrd) on the .xls, `iconv -f GB18030 -t UTF-8` on the GB18030 CSV of the same orders.
#include "SheetFixtures.h"

#include "customers/OrderSheet.h"
#include "customers/OrderSheetGrid.h"
#include "platform/grid/TDataGrid.h"
#include "platform/sheet/SheetReader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QStringEncoder>
#include <QTextStream>
#include <sys/resource.h>
#include <xlsxwriter.h>

namespace {

// Linux reports ru_maxrss in kilobytes, so /1024 gives megabytes. It is the peak for the whole
// process so far and never goes down.
long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Rows pick a surname by r % 10 and a city by r % 5, so their values repeat in cycles of 10 and 5.
const char *const surnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
const char *const cities[] = {"北京市朝阳区", "上海市浦东新区", "广州市天河区", "深圳市南山区",
                              "杭州市西湖区"};

void makeXlsx(const QString &file, int orders)
{
    lxw_workbook *wb = workbook_new(file.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "订单");
    // This number format is applied only to the two time columns, 6 and 7. All other cells are
    // plain strings or numbers.
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd hh:mm:ss");
    const char *head[] = {"定单编码", "收货人姓名", "收货人地址", "收货人邮编",
                          "手机号码", "帐号",       "下单时间",   "付款时间"};
    // The header goes in row 0 and the orders in rows 1 to `orders`.
    for (int c = 0; c < 8; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), head[c], nullptr);
    for (int r = 1; r <= orders; ++r) {
        // The code is "2024" followed by 100000000000 + r × 7919. For r = 1 this gives
        // "2024100000007919". The step of 7919 keeps every row's code distinct.
        const QByteArray code = "2024" + QByteArray::number(qint64(100000000000LL) + r * 7919LL);
        worksheet_write_string(ws, lxw_row_t(r), 0, code.constData(), nullptr);
        const QByteArray name = QByteArray(surnames[r % 10]) + "先生" + QByteArray::number(r % 997);
        worksheet_write_string(ws, lxw_row_t(r), 1, name.constData(), nullptr);
        const QByteArray address = QByteArray(cities[r % 5]) + QByteArray::number(r % 5000) + "号" +
                                   QByteArray::number(r % 31) + "室";
        worksheet_write_string(ws, lxw_row_t(r), 2, address.constData(), nullptr);
        // The postcode is written as a number from 100000 + r % 900000, so it always has six
        // digits.
        worksheet_write_number(ws, lxw_row_t(r), 3, 100000 + r % 900000, nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 4, QByteArray::number(13800000000LL + r).constData(),
                               nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 5, QByteArray("buyer" + QByteArray::number(r)).constData(),
                               nullptr);
        // Each row's time moves on by r/1000 of a day, i.e. 86.4 seconds per row. Column 7 sits
        // 0.01 day (14.4 minutes) after column 6.
        worksheet_write_number(ws, lxw_row_t(r), 6, 45292 + r / 1000.0, date);
        worksheet_write_number(ws, lxw_row_t(r), 7, 45292.01 + r / 1000.0, date);
    }
    // libxlsxwriter writes the file on close, so nothing is on disk before this call.
    workbook_close(wb);
}

// The same orders as a shop back end exports them as text: GB18030, comma separated.
void makeCsv(const QString &file, int orders)
{
    // The whole text is built in memory and encoded once at the end. Memory grows with the order
    // count.
    QString text =
        QStringLiteral("订单编号,收货人姓名,收货地址,邮编,联系手机,买家会员名,订单创建时间,订单付款时间\r\n");
    for (int r = 1; r <= orders; ++r) {
        // The order code 2024100000000000 + r × 7919 produces the same digits as the .xlsx code (r
        // = 1 gives 2024100000007919). The day runs 10–29 and the minute 10–59.
        text += QString::number(qint64(2024100000000000LL) + r * 7919LL) + QLatin1Char(',') +
                QString::fromUtf8(surnames[r % 10]) + QStringLiteral("先生") + QString::number(r % 997) +
                QLatin1Char(',') + QString::fromUtf8(cities[r % 5]) + QString::number(r % 5000) +
                QStringLiteral("号") + QString::number(r % 31) + QStringLiteral("室,") +
                QString::number(100000 + r % 900000) + QLatin1Char(',') + QString::number(13800000000LL + r) +
                QStringLiteral(",buyer") + QString::number(r) + QStringLiteral(",2024-01-") +
                QString::number(10 + r % 20) + QStringLiteral(" 10:") + QString::number(10 + r % 50) +
                QStringLiteral(":00,2024-01-") + QString::number(10 + r % 20) + QStringLiteral(" 11:") +
                QString::number(10 + r % 50) + QStringLiteral(":00\r\n");
    }
    QStringEncoder gb("GB18030");
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QByteArray(gb.encode(text)));
}

void makeXls(const QString &file, int orders)
{
    using SheetFixtures::XlsCell;
    QList<XlsCell> cells;
    // orders × 8 cells plus the 8 header cells is exactly the number appended, so the list never
    // reallocates.
    cells.reserve(orders * 8 + 8);
    for (int c = 0; c < 8; ++c)
        cells << XlsCell{0, c, XlsCell::Text, QStringLiteral("列%1").arg(c + 1)};
    for (int r = 1; r <= orders; ++r) {
        // The order code is stored as a double. At about 2.0e15 it is below 2^53, so every code
        // stays an exact integer.
        cells << XlsCell{r, 0, XlsCell::Number, {}, 2024000000000000.0 + r * 7919.0}
              << XlsCell{r, 1, XlsCell::Text, QString::fromUtf8(surnames[r % 10]) + QStringLiteral("女士")}
              << XlsCell{r, 2, XlsCell::Text, QString::fromUtf8(cities[r % 5])}
              << XlsCell{r, 3, XlsCell::Number, {}, double(100000 + r % 900000)}
              << XlsCell{r, 4, XlsCell::Number, {}, 13800000000.0 + r}
              << XlsCell{r, 5, XlsCell::Number, {}, double(r)}
              << XlsCell{r, 6, XlsCell::DateTime, {}, 45292 + r / 1000.0}
              << XlsCell{r, 7, XlsCell::Date, {}, double(45292 + r / 1000)};
    }
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(SheetFixtures::xlsWorkbook(cells, {QStringLiteral("订单")}));
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString arg = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QTextStream out(stdout);
    if (mode == QLatin1String("make") && !arg.isEmpty()) {
        makeXlsx(arg + QStringLiteral("/orders-100k.xlsx"), 100000);
        // 65535 orders plus the header row make 65536 rows, the row limit of the .xls format.
        makeXls(arg + QStringLiteral("/orders-65k.xls"), 65535);
        makeCsv(arg + QStringLiteral("/orders-100k-gb18030.csv"), 100000);
        return 0;
    }
    if (mode == QLatin1String("csv") && !arg.isEmpty() && argc > 3) {
        // toInt gives 0 for a non-number, which writes the header line only.
        makeCsv(arg, QString::fromLocal8Bit(argv[3]).toInt());
        return 0;
    }
    // This mode creates no QApplication, so only the sheet reader and the order extraction are
    // timed.
    if (mode == QLatin1String("read") && !arg.isEmpty()) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        const auto sheet = OrderSheet::open(arg, &error);
        if (!sheet) {
            out << error << Qt::endl;
            return 1;
        }
        const qint64 opened = timer.elapsed();
        qint64 chars = 0;
        // Every cell of every order is visited and its length added, so the strings are really
        // produced and not skipped.
        const int count = OrderSheet::orderCount(*sheet);
        for (int i = 0; i < count; ++i)
            for (const QString &t : OrderSheet::order(*sheet, i))
                chars += t.size();
        out << "read " << count << " orders (" << chars << " chars): open " << opened << " ms, total "
            << timer.elapsed() << " ms, peak " << peakMegabytes() << " MB" << Qt::endl;
        return 0;
    }
    if (mode == QLatin1String("grid") && !arg.isEmpty()) {
        // The platform variable must be set before QApplication is built, since the platform is
        // chosen at construction.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        QWidget window;
        // The grid and the label and bar below are children of `window`, so the window owns and
        // deletes them.
        auto *grid = new TDataGrid(&window);
        grid->AddColumn(QStringLiteral("C_ICON"), QString(), TColumnKind::Picture, 20);
        for (const char *n :
             {"dealCode", "receiverName", "receiverAddress", "receiverPostcode", "receiverMobile", "buyerUin",
              "buyerName", "dealState", "createTime", "payTime", "tenpayCode"})
            grid->AddColumn(QString::fromLatin1(n), QString::fromLatin1(n), TColumnKind::Text);
        grid->AddColumn(QStringLiteral("printed"), QString(), TColumnKind::CheckBox, 60, false);
        grid->AddColumn(QStringLiteral("ID"), QString(), TColumnKind::Text, -1, false);
        auto *label = new QLabel(&window);
        auto *bar = new QProgressBar(&window);
        window.show();
        // Because the peak never falls, the difference from the final peak shows what reading
        // added on top of start-up.
        const long before = peakMegabytes();
        QElapsedTimer timer;
        timer.start();
        // ReadOrderSheet fills the grid and is handed the label and progress bar as well. The row
        // count printed is whatever the grid holds afterwards.
        const bool ok = ReadOrderSheet(arg, grid, label, bar);
        out << (ok ? "grid " : "failed ") << grid->rowCount() << " rows: " << timer.elapsed() << " ms, peak "
            << peakMegabytes() << " MB (" << before << " MB before reading)" << Qt::endl;
        return ok ? 0 : 1;
    }
    out << "usage: bench_sheet make DIR | csv FILE ROWS | read FILE | grid FILE" << Qt::endl;
    return 2;
}
