// What finding the fields by their headers costs `read-sheet`.
//   bench_columns make DIR   writes DIR/narrow-100k.xlsx (100,000 orders in the eight columns A to H),
//                            DIR/wide-100k.xlsx (the same orders as a shop platform exports them:
//                            40 columns, the eight fields scattered among product, payment and
//                            logistics columns, headers in the platform's words) and
//                            DIR/wide-in-order-100k.xlsx (the same 40 columns, the eight fields in A
//                            to H under their usual headers: the same bytes to read, nothing to find)
// Then time the program on both files as whole processes, the wide one against the narrow one:
//   scrivora read-sheet DIR/wide-100k.xlsx   versus   scrivora read-sheet DIR/narrow-100k.xlsx
// All three print the same 100,000 lines. What finding the columns costs by itself:
//   scrivora read-sheet DIR/wide-100k.xlsx   versus   scrivora read-sheet DIR/wide-in-order-100k.xlsx
#include <QByteArray>
#include <QString>
#include <QTextStream>
#include <algorithm>
#include <array>
#include <xlsxwriter.h>

namespace {

const char *const surnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
const char *const cities[] = {"北京市朝阳区", "上海市浦东新区", "广州市天河区", "深圳市南山区", "杭州市西湖区"};

// The eight fields of order r, as text.
std::array<QByteArray, 8> order(int r)
{
    return {QByteArray("2024") + QByteArray::number(qint64(100000000000LL) + r * 7919LL),
            QByteArray(surnames[r % 10]) + "先生" + QByteArray::number(r % 997),
            QByteArray(cities[r % 5]) + QByteArray::number(r % 5000) + "号" + QByteArray::number(r % 31) + "室",
            QByteArray::number(100000 + r % 900000),
            QByteArray::number(13800000000LL + r),
            "buyer" + QByteArray::number(r),
            "2024-01-" + QByteArray::number(10 + r % 20) + " 10:" + QByteArray::number(10 + r % 50) + ":00",
            "2024-01-" + QByteArray::number(10 + r % 20) + " 11:" + QByteArray::number(10 + r % 50) + ":00"};
}

enum class Layout { Narrow, Wide, WideInOrder };

bool make(const QString &file, int orders, Layout layout)
{
    const bool wide = layout != Layout::Narrow;
    const bool scattered = layout == Layout::Wide;
    lxw_workbook *wb = workbook_new(file.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "订单");
    // Wide: where each field sits among the 40 columns, and what the platform calls it.
    const std::array<int, 8> place = scattered ? std::array<int, 8>{0, 14, 15, 33, 17, 1, 20, 21}
                                          : std::array<int, 8>{0, 1, 2, 3, 4, 5, 6, 7};
    const char *const wideNames[] = {"订单编号", "收货人姓名", "收货地址", "邮编", "联系手机", "买家会员名",
                                     "订单创建时间", "订单付款时间"};
    const char *const narrowNames[] = {"定单编码", "收货人姓名", "收货人地址", "收货人邮编", "手机号码", "帐号",
                                       "下单时间", "付款时间"};
    const int columns = wide ? 40 : 8;
    for (int c = 0; c < columns; ++c) {
        const QByteArray name = "其他列" + QByteArray::number(c + 1);
        worksheet_write_string(ws, 0, lxw_col_t(c), name.constData(), nullptr);
    }
    for (int f = 0; f < 8; ++f)
        worksheet_write_string(ws, 0, lxw_col_t(place[f]), scattered ? wideNames[f] : narrowNames[f], nullptr);
    for (int r = 1; r <= orders; ++r) {
        const auto fields = order(r);
        for (int f = 0; f < 8; ++f)
            worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(place[f]), fields[f].constData(), nullptr);
        if (!wide)
            continue;
        for (int c = 0; c < columns; ++c) {
            if (std::find(place.begin(), place.end(), c) != place.end())
                continue;
            if (c % 3 == 0)
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), (r % 1000) * 1.5 + c, nullptr);
            else {
                const QByteArray text = "商品" + QByteArray::number(r % 200) + "-" + QByteArray::number(c);
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), text.constData(), nullptr);
            }
        }
    }
    return workbook_close(wb) == LXW_NO_ERROR;
}

} // namespace

int main(int argc, char **argv)
{
    QTextStream out(stdout);
    if (argc == 3 && QByteArray(argv[1]) == "make") {
        const QString dir = QString::fromLocal8Bit(argv[2]);
        const bool ok = make(dir + QStringLiteral("/narrow-100k.xlsx"), 100000, Layout::Narrow) &&
                        make(dir + QStringLiteral("/wide-100k.xlsx"), 100000, Layout::Wide) &&
                        make(dir + QStringLiteral("/wide-in-order-100k.xlsx"), 100000, Layout::WideInOrder);
        out << (ok ? "written" : "failed") << Qt::endl;
        return ok ? 0 : 1;
    }
    out << "usage: bench_columns make DIR" << Qt::endl;
    return 2;
}
