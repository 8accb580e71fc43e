// Creating a task from a large order export on the command line, against a bare sqlite3 import
// of the same rows into the same tables and indexes.
//   bench_newtask make DIR ROWS   writes DIR/orders-ROWS.xlsx (inline strings, as exports too large
//                                 for a shared-string table are written), DIR/orders-ROWS.csv (the
//                                 same orders) and DIR/bare.sql (the bare import of that csv)
// Then, for a fresh data folder each run (one made by `scrivora --data-dir D new-group 店` and
// `new-template`, copied before each run):
//   scrivora --data-dir D new-task --sheet DIR/orders-ROWS.xlsx --template 0
// against
//   sqlite3 D/Quillpost.mdb < DIR/bare.sql
// The bare import loads the csv into a scratch table and copies it into Tab_Client and the table
// of the sheet's columns, as the command does from the export.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdio>
#include <xlsxwriter.h>

namespace {

const char *const header[] = {"订单编号",     "收货人姓名",   "收货地址", "联系手机", "买家会员名",
                              "订单创建时间", "订单付款时间", "宝贝标题", "买家留言"};
constexpr int columns = int(sizeof(header) / sizeof(header[0]));
const char *const surnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
const char *const cities[] = {"北京市朝阳区", "上海市浦东新区", "广州市天河区", "深圳市南山区",
                              "杭州市西湖区"};
const char *const products[] = {"手写明信片套装", "牛皮纸信封 10 个", "钢笔墨水 蓝黑", "复古信纸 A5"};

QByteArray cell(int r, int c)
{
    switch (c) {
    case 0:
        return "2024" + QByteArray::number(qint64(100000000000LL) + r * 7919LL);
    case 1:
        return QByteArray(surnames[r % 10]) + "先生" + QByteArray::number(r % 997);
    case 2:
        return QByteArray(cities[r % 5]) + QByteArray::number(r % 5000) + "号" + QByteArray::number(r % 31) +
               "室";
    case 3:
        return QByteArray::number(13800000000LL + r);
    case 4:
        return "buyer" + QByteArray::number(r);
    case 5:
        return "2024-01-" + QByteArray::number(10 + r % 20) + " 10:" + QByteArray::number(10 + r % 50) +
               ":00";
    case 6:
        return "2024-01-" + QByteArray::number(10 + r % 20) + " 11:" + QByteArray::number(10 + r % 50) +
               ":00";
    case 7:
        return products[r % 4];
    default:
        return r % 3 == 0 ? QByteArray("请尽快发货") : QByteArray();
    }
}

bool make(const QString &dir, int rows)
{
    const QString base = dir + QStringLiteral("/orders-%1").arg(rows);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt((base + QStringLiteral(".xlsx")).toUtf8().constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    QFile csv(base + QStringLiteral(".csv"));
    if (!wb || !ws || !csv.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (int r = 0; r <= rows; ++r) {
        QByteArray line;
        for (int c = 0; c < columns; ++c) {
            const QByteArray text = r == 0 ? QByteArray(header[c]) : cell(r, c);
            if (!text.isEmpty())
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), text.constData(), nullptr);
            line += (c > 0 ? "," : "") + text;
        }
        csv.write(line + '\n');
    }
    if (workbook_close(wb) != LXW_NO_ERROR)
        return false;

    QFile sql(dir + QStringLiteral("/bare.sql"));
    if (!sql.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The same rows into the same tables and indexes, in one transaction, as the command stores them.
    sql.write(
        "CREATE TABLE IF NOT EXISTS Tab_TaskColumns (TaskID INTEGER PRIMARY KEY, Header TEXT);\n"
        "CREATE TABLE IF NOT EXISTS Tab_ClientColumns (ClientID INTEGER PRIMARY KEY, TaskID INTEGER, "
        "Texts TEXT);\n"
        "CREATE INDEX IF NOT EXISTS IX_ClientColumns_TaskID ON Tab_ClientColumns (TaskID);\n"
        "CREATE TEMP TABLE orders (c0, c1, c2, c3, c4, c5, c6, c7, c8);\n"
        "BEGIN;\n"
        ".import --csv --skip 1 " +
        (base + QStringLiteral(".csv")).toUtf8() +
        " orders\n"
        "INSERT INTO Tab_Task (XH, TaskName, Total, Finish, Status) VALUES (0, 'bare', 0, 0, 0);\n"
        "INSERT INTO Tab_TaskColumns VALUES (0, '订单编号\t收货人姓名\t收货地址\t联系手机\t买家会员名\t"
        "订单创建时间\t订单付款时间\t宝贝标题\t买家留言');\n"
        "INSERT INTO Tab_Client (ID, DirID, DirName, TaskID, dealCode, receiverName, receiverAddress, "
        "receiverMobile, buyerUin, createTime, payTime, printed) SELECT rowid, 0, '店', 0, c0, c1, c2, c3, "
        "c4, julianday(c5) - 2415018.5, julianday(c6) - 2415018.5, 0 FROM orders;\n"
        "INSERT INTO Tab_ClientColumns SELECT rowid, 0, c0 || char(9) || c1 || char(9) || c2 || char(9) || "
        "c3 || char(9) || c4 || char(9) || c5 || char(9) || c6 || char(9) || c7 || char(9) || c8 FROM "
        "orders;\n"
        "UPDATE Tab_Task SET Total = (SELECT count(*) FROM orders) WHERE XH = 0;\n"
        "COMMIT;\n");
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && QByteArray(argv[1]) == "make") {
        if (make(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt()))
            return 0;
        std::fprintf(stderr, "cannot write the files\n");
        return 1;
    }
    std::fprintf(stderr, "usage: bench_newtask make DIR ROWS\n");
    return 2;
}
