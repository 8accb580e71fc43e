// Shop platforms' order exports as sellers download them, read without a window: real xlsx files
// from a spreadsheet writer, csv and tab-separated text written here, a real database file.
#include "OrderXlsx.h"

#include "customers/ColumnMemory.h"
#include "customers/OrderColumns.h"
#include "customers/OrderSheet.h"
#include "customers/OrderValues.h"
#include "customers/RecipientTable.h"
#include "data/UntDbConnect.h"
#include "platform/grid/TColumnTable.h"
#include "platform/sheet/SheetReader.h"
#include "printing/TaskStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The four export formats written here. Csv and TabText are UTF-8 text, UnicodeText is
// tab-separated UTF-16; exports() gives both tab kinds the suffix txt, so the reader cannot tell
// them apart by name.
enum class Kind { Xlsx, Csv, TabText, UnicodeText };

// Text rows as a platform writes them: fields with a separator or a line break quoted.
QByteArray delimited(const QList<QStringList> &rows, QChar separator)
{
    // A field is quoted only when it holds the separator or a line break, and only then are its
    // quotes doubled. So "1 Main St, Apt 2" in a csv is wrapped in quotes, while Taobao's
    // =\"3712345678901234\" holds no comma and is written raw, quotes and all, for
    // OrderValues::clean to unwrap.
    QString text;
    for (const QStringList &row : rows) {
        QStringList fields;
        for (const QString &f : row)
            fields << (f.contains(separator) || f.contains(QLatin1Char('\n'))
                           ? QLatin1Char('"') + QString(f).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                                 QLatin1Char('"')
                           : f);
        // Every row, the last one and empty ones included, ends with CRLF, so an empty row {}
        // becomes a blank line the reader has to skip.
        text += fields.join(separator) + QStringLiteral("\r\n");
    }
    // UTF-8 without a byte-order mark; only the UnicodeText branch of writeExport adds one.
    return text.toUtf8();
}

// Writes rows to path in the given format. Xlsx goes through writeOrderXlsx; the three text kinds
// share delimited().
void writeExport(const QString &path, Kind kind, const QList<QStringList> &rows)
{
    if (kind == Kind::Xlsx) {
        writeOrderXlsx(path, rows);
        return;
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Only Csv uses a comma; TabText and UnicodeText both take a tab.
    const QByteArray text = delimited(rows, kind == Kind::Csv ? QLatin1Char(',') : QLatin1Char('\t'));
    if (kind == Kind::UnicodeText) {
        // What Excel's "Unicode text" writes: UTF-16 with a byte-order mark, tab-separated.
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        // The UTF-8 text is decoded back to a QString and re-encoded as UTF-16LE, so quoting and
        // CRLF endings match the other text kinds.
        file.write(utf16.encode(QString::fromUtf8(text)));
    } else {
        file.write(text);
    }
}

// Runs the read-sheet command against in-memory streams and returns its exit code. The error text
// is copied out only when err is given.
int readSheet(const QStringList &args, QString *out, QString *err = nullptr)
{
    QString outText, errText;
    QTextStream o(&outText), e(&errText);
    const int rc = OrderSheet::runReadSheet(args, o, e);
    // QTextStream buffers its writes, so both streams are flushed before their strings are read.
    o.flush();
    e.flush();
    *out = outText;
    if (err)
        *err = errText;
    return rc;
}

// Joins each row with '|' to match the expected strings in exports_data. exports() compares
// read-sheet output after turning '|' into tabs.
QStringList joined(const QList<QStringList> &rows)
{
    QStringList lines;
    for (const QStringList &row : rows)
        lines << row.join(QLatin1Char('|'));
    return lines;
}

// The counts of a read: empty rows, summary rows, unreadable order and payment times.
QList<int> counts(const OrderSheet::TFill &fill)
{
    // The order matches the counts column of exports_data: empty, summary, unreadable created,
    // unreadable paid.
    return {fill.emptyRows, fill.summaryRows, fill.unreadableCreateTimes, fill.unreadablePayTimes};
}
} // namespace

// Every test writes its files into the one temporary directory, under names from path().
class TestOrderExports : public QObject
{
    Q_OBJECT

private:
    // Created with the test object and deleted with it; it holds the exports and the database
    // files.
    QTemporaryDir m_dir;
    int m_file = 0;

    QString path(const QString &suffix)
    {
        // The counter is pre-incremented, so the first file is export1.<suffix>; each data row and
        // test gets its own file rather than overwriting another's.
        return m_dir.filePath(QStringLiteral("export%1.%2").arg(++m_file).arg(suffix));
    }

private Q_SLOTS:
    // A leading apostrophe, surrounding tabs and the ="..." wrapper are stripped. Whole-value
    // markers (dashes, null, NULL, N/A) become empty, even with spaces around " -- ". An
    // apostrophe or dash inside a value and spaces around a real value are kept.
    void values_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("apostrophe") << "'13857101234"
                                    << "13857101234";
        QTest::newRow("tabs around") << "\t4912345678901234567\t"
                                     << "4912345678901234567";
        QTest::newRow("formula text") << "=\"0012345\""
                                      << "0012345";
        QTest::newRow("apostrophe inside kept") << "O'Brien"
                                                << "O'Brien";
        QTest::newRow("dash") << "-"
                              << "";
        QTest::newRow("two dashes") << " -- "
                                    << "";
        QTest::newRow("null") << "null"
                              << "";
        QTest::newRow("NULL") << "NULL"
                              << "";
        QTest::newRow("N/A") << "N/A"
                             << "";
        QTest::newRow("a dash in a value") << "1-2"
                                           << "1-2";
        QTest::newRow("blanks are the value's") << " 张三 "
                                                << " 张三 ";
    }
    void values()
    {
        QFETCH(QString, text);
        QFETCH(QString, cleaned);
        QCOMPARE(OrderValues::clean(text), cleaned);
    }

    // An empty text gives an empty time rather than "?". Offsets are dropped without shifting the
    // clock, fractions are cut, a missing seconds part becomes :00, and a date alone stays
    // date-only. "03/05/24" is a date only when monthFirst is set.
    void times_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("monthFirst");
        QTest::addColumn<QString>("time"); // "?" when it is no time
        QTest::newRow("program's form") << "2024-03-05 14:22:11" << false << "2024-03-05 14:22:11";
        QTest::newRow("date alone") << "2024-03-05" << false << "2024-03-05";
        QTest::newRow("offset kept as written")
            << "2024-03-05 14:22:11 +0800" << false << "2024-03-05 14:22:11";
        QTest::newRow("ISO with T and offset")
            << "2024-03-05T06:22:11+00:00" << false << "2024-03-05 06:22:11";
        QTest::newRow("ISO with Z and fraction")
            << "2024-03-05T06:22:11.000Z" << false << "2024-03-05 06:22:11";
        QTest::newRow("fraction") << "2024-03-05 06:22:11.5" << false << "2024-03-05 06:22:11";
        QTest::newRow("slashes, one digit") << "2024/3/5 9:05" << false << "2024-03-05 09:05:00";
        QTest::newRow("Chinese") << "2024年3月5日 14:22" << false << "2024-03-05 14:22:00";
        QTest::newRow("Chinese with seconds") << "2024年3月5日14:22:09" << false << "2024-03-05 14:22:09";
        QTest::newRow("dots") << "2024.03.05 14:22" << false << "2024-03-05 14:22:00";
        QTest::newRow("month first, short year") << "03/05/24" << true << "2024-03-05";
        QTest::newRow("month first, long year, PM") << "3/5/2024 2:22 PM" << true << "2024-03-05 14:22:00";
        QTest::newRow("month first under a Chinese header") << "03/05/24" << false << "?";
        QTest::newRow("no such day") << "2024-02-30 10:00" << false << "?";
        QTest::newRow("words") << "下周二" << false << "?";
        QTest::newRow("empty") << "" << false << "";
    }
    void times()
    {
        QFETCH(QString, text);
        QFETCH(bool, monthFirst);
        QFETCH(QString, time);
        // time() returns an optional; value_or maps "no time" to "?", so an empty result and an
        // unreadable one stay distinct.
        QCOMPARE(OrderValues::time(text, monthFirst).value_or(QStringLiteral("?")), time);
    }

    // Columns are 1-based positions in the header. Parts come in field order, not sheet order:
    // province 4, city 5, district 3 for the address, and first name 3 before last name 2.
    void headers_data()
    {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<int>("field");
        QTest::addColumn<QList<int>>("columns");
        QTest::newRow("A/B names A") << QStringList{"订单号", "收货人/提货人"}
                                     << int(OrderFields::ReceiverName) << QList<int>{2};
        // The mobile header is matched even though the wanted name comes second after the slash.
        // The plain 收货人 in column 3 stays the receiver name.
        QTest::newRow("A/B names B") << QStringList{"订单号", "提货人手机号/收货人手机号", "收货人"}
                                     << int(OrderFields::Mobile) << QList<int>{2};
        QTest::newRow("full-width and case")
            << QStringList{"ＯＲＤＥＲ　ＩＤ", "ｒｅｃｉｐｉｅｎｔ－ｎａｍｅ"}
            << int(OrderFields::ReceiverName) << QList<int>{2};
        QTest::newRow("parentheses and underscores")
            << QStringList{"order_id", "收货人", "区（县）", "省", "市"} << int(OrderFields::ReceiverAddress)
            << QList<int>{4, 5, 3};
        QTest::newRow("a whole address wins over parts")
            << QStringList{"省", "收货人", "收货地址", "市"} << int(OrderFields::ReceiverAddress)
            << QList<int>{3};
        // A bare "Name" next to "Shipping Name" is the order code, column 1. In the next row, with
        // no Shipping Name, "Name" is the receiver.
        QTest::newRow("Name beside Shipping Name is the order")
            << QStringList{"Name", "Shipping Name"} << int(OrderFields::DealCode) << QList<int>{1};
        QTest::newRow("Name alone is the receiver")
            << QStringList{"Order ID", "Address", "Name"} << int(OrderFields::ReceiverName) << QList<int>{3};
        QTest::newRow("first and last name") << QStringList{"Order ID", "Last Name", "First Name"}
                                             << int(OrderFields::ReceiverName) << QList<int>{3, 2};
    }
    void headers()
    {
        QFETCH(QStringList, header);
        QFETCH(int, field);
        QFETCH(QList<int>, columns);
        // Recognises the header, then lists the column of each part found for the field.
        const TOrderColumns map = TOrderColumns::recognise(header);
        QList<int> found;
        for (const TOrderColumns::TPart &part : map.parts(field))
            found << part.column;
        QCOMPARE(found, columns);
        // What a group remembers of it comes back on the same sheet.
        const auto again = TOrderColumns::restore(map.toText(header), header);
        QVERIFY(again);
        QCOMPARE(again->parts(field), map.parts(field));
    }

    // Each platform's export gives one recipient per order with the right name, address and times.
    void exports_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QStringList>("expected"); // code|name|address|postcode|mobile|account|created|paid
        QTest::addColumn<QList<int>>("counts");    // empty, summary, unreadable created, unreadable paid
        // The trailing spaces in headers such as "收货地址 " must not stop recognition. "null" and "-"
        // are empty markers, so the empty payment time is not counted as unreadable.
        QTest::newRow("Taobao csv, marks and empty markers")
            << int(Kind::Csv)
            << QList<QStringList>{{"订单编号", "买家会员名", "买家实际支付金额", "订单状态", "收货人姓名",
                                   "收货地址 ", "运送方式", "联系电话 ", "联系手机", "订单创建时间",
                                   "订单付款时间 ", "宝贝标题 "},
                                  {"=\"3712345678901234\"", "tb_buyer1", "59.00", "交易成功", "张三",
                                   "浙江省 杭州市 西湖区 文三路100号", "快递", "null", "'13857101234",
                                   "2024-03-05 14:22:11", "-", "手写明信片"}}
            << QStringList{"3712345678901234|张三|浙江省 杭州市 西湖区 文三路100号||13857101234|tb_buyer1|"
                           "2024-03-05 14:22:11|"}
            << QList<int>{0, 0, 0, 0};
        // Excel's slash time without seconds comes out as 2024-03-05 14:22:00.
        QTest::newRow("Taobao re-saved by Excel as Unicode text")
            << int(Kind::UnicodeText)
            << QList<QStringList>{{"订单编号", "买家会员名", "收货人姓名", "收货地址", "联系手机",
                                   "订单创建时间"},
                                  {"3712345678901235", "tb_buyer2", "陈一", "福建省 厦门市 思明区 湖滨路1号",
                                   "'13857101235", "2024/3/5 14:22"}}
            << QStringList{"3712345678901235|陈一|福建省 厦门市 思明区 湖滨路1号||13857101235|tb_buyer2|"
                           "2024-03-05 14:22:00|"}
            << QList<int>{0, 0, 0, 0};
        // The single-cell title line above the header is counted as neither an empty nor a summary
        // row.
        QTest::newRow("tab-separated text below a title line")
            << int(Kind::TabText)
            << QList<QStringList>{{"订单导出 2024-03-01 至 2024-03-07"},
                                  {"订单号", "收货人", "手机", "收货地址"},
                                  {"T1", "褚三", "13400000006", "河北省 石家庄市"}}
            << QStringList{"T1|褚三|河北省 石家庄市||13400000006|||"} << QList<int>{0, 0, 0, 0};
        // No, Who and Where are not known headers, so columns A, B and C are read as code, name
        // and address. The two empty rows above the header are not counted.
        QTest::newRow("a seller's own sheet below empty rows")
            << int(Kind::Xlsx) << QList<QStringList>{{}, {}, {"No", "Who", "Where"}, {"7", "郑一", "杭州"}}
            << QStringList{"7|郑一|杭州|||||"} << QList<int>{0, 0, 0, 0};
        // The "#" prefix is stripped from the order code and the mobile. The amount "#20" has no
        // place in the output.
        QTest::newRow("JD xlsx")
            << int(Kind::Xlsx)
            << QList<QStringList>{{"订单号", "商品名称", "客户姓名", "客户地址", "联系电话", "下单帐号",
                                   "下单时间", "付款确认时间", "订单金额"},
                                  {"#2890001", "明信片", "李四", "北京市朝阳区建国路1号", "#13900000002",
                                   "jd_li4", "2024-03-05 14:22:11", "2024-03-05 14:25:00", "#20"}}
            << QStringList{"2890001|李四|北京市朝阳区建国路1号||13900000002|jd_li4|2024-03-05 14:22:11|"
                           "2024-03-05 14:25:00"}
            << QList<int>{0, 0, 0, 0};
        // The slash-named A/B headers give the name, mobile and address. With no account column,
        // the account field stays empty.
        QTest::newRow("Youzan csv, A/B headers, Chinese times")
            << int(Kind::Csv)
            << QList<QStringList>{{"订单号", "订单创建时间", "买家付款时间", "收货人/提货人",
                                   "收货人手机号/提货人手机号", "详细收货地址/提货地址", "商品名称"},
                                  {"E2024030512345", "2024年3月5日 14:22", "2024年3月5日 14:23:05", "王五",
                                   "'13700000003", "上海市 浦东新区 世纪大道100号", "笔记本"}}
            << QStringList{"E2024030512345|王五|上海市 浦东新区 世纪大道100号||13700000003||2024-03-05 "
                           "14:22:00|"
                           "2024-03-05 14:23:05"}
            << QList<int>{0, 0, 0, 0};
        // The split address is joined with single spaces in province, city, district, street,
        // detail order. Leading tabs are removed, and the dotted payment time gains :00 seconds.
        QTest::newRow("Douyin xlsx, tabs and a split address")
            << int(Kind::Xlsx)
            << QList<QStringList>{{"主订单编号", "商品名称", "收件人", "收件人手机号", "省", "市", "区",
                                   "街道", "详细地址", "订单提交时间", "支付完成时间"},
                                  {"\t4912345678901234567", "明信片", "赵六", "\t13600000004", "广东省",
                                   "深圳市", "南山区", "粤海街道", "科技园1栋", "2024/03/05 14:22:11",
                                   "2024.03.05 14:22"}}
            << QStringList{"4912345678901234567|赵六|广东省 深圳市 南山区 粤海街道 科技园1栋||13600000004||"
                           "2024-03-05 14:22:11|2024-03-05 14:22:00"}
            << QList<int>{0, 0, 0, 0};
        // Expects counts 1 and 2. The empty row above the header is not counted, the one between
        // S1 and S2 is. 合计 and 共 2 条 are the two summary rows. S2's empty district and detail
        // leave no extra spaces.
        QTest::newRow("shop system, title rows and summary rows")
            << int(Kind::Xlsx)
            << QList<QStringList>{{"订单导出 2024-03-01 至 2024-03-07"},
                                  {},
                                  {"订单号", "收货人", "手机", "省", "市", "区", "详细地址", "下单时间"},
                                  {"S1", "孙七", "13500000005", "江苏省", "南京市", "鼓楼区", "中山路1号",
                                   "2024-03-01 09:00:00"},
                                  {},
                                  {"S2", "周八", "", "浙江省", "宁波市", "", "", "2024-03-02"},
                                  {"合计", "", "", "", "", "", "", ""},
                                  {"共 2 条"}}
            << QStringList{"S1|孙七|江苏省 南京市 鼓楼区 中山路1号||13500000005||2024-03-01 09:00:00|",
                           "S2|周八|浙江省 宁波市||||2024-03-02|"}
            << QList<int>{1, 2, 0, 0};
        // The street cell already holds "1 Main St, Apt 2", and Address1 and Address2 are not
        // added to it again. Western parts are joined by ", " with state and zip separated by a
        // space. The apostrophe leaves the postcode and phone, the email becomes the account, and
        // both +0800 times keep their written clock.
        QTest::newRow("Shopify csv")
            << int(Kind::Csv)
            << QList<QStringList>{{"Name", "Email", "Financial Status", "Paid at", "Created at",
                                   "Lineitem name", "Billing Name", "Shipping Name", "Shipping Street",
                                   "Shipping Address1", "Shipping Address2", "Shipping Company",
                                   "Shipping City", "Shipping Zip", "Shipping Province", "Shipping Country",
                                   "Shipping Phone"},
                                  {"#1001", "ann@example.com", "paid", "2024-03-05 14:22:11 +0800",
                                   "2024-03-05 14:20:00 +0800", "Postcard", "Ann Payer", "Ann Lee",
                                   "1 Main St, Apt 2", "1 Main St", "Apt 2", "", "San Francisco", "'94103",
                                   "CA", "US", "'+1 415 555 0100"}}
            << QStringList{"#1001|Ann Lee|1 Main St, Apt 2, San Francisco, CA 94103, US|94103|+1 415 555 "
                           "0100|"
                           "ann@example.com|2024-03-05 14:20:00|2024-03-05 14:22:11"}
            << QList<int>{0, 0, 0, 0};
        // Unlike the times row under a Chinese header, "03/05/24" here is expected as 2024-03-05.
        // Full Name is used as it stands, and the empty Street 2 leaves no extra comma.
        QTest::newRow("Etsy csv, month-first dates")
            << int(Kind::Csv)
            << QList<QStringList>{{"Sale Date", "Order ID", "Buyer User ID", "Full Name", "First Name",
                                   "Last Name", "Street 1", "Street 2", "Ship City", "Ship State",
                                   "Ship Zipcode", "Ship Country"},
                                  {"03/05/24", "3201234567", "buyerbob", "Bob Smith", "Bob", "Smith",
                                   "12 Oak Rd", "", "Austin", "TX", "73301", "United States"}}
            << QStringList{"3201234567|Bob Smith|12 Oak Rd, Austin, TX 73301, United States|73301||buyerbob|"
                           "2024-03-05|"}
            << QList<int>{0, 0, 0, 0};
        // First and last name are joined with a space into "Carol Jones". The postcode "LS1 4AP"
        // keeps its inner space, both in the address and in the postcode field.
        QTest::newRow("WooCommerce csv, first and last name")
            << int(Kind::Csv)
            << QList<QStringList>{{"Order Number", "Order Status", "Order Date", "Paid Date",
                                   "First Name (Shipping)", "Last Name (Shipping)", "Address 1 (Shipping)",
                                   "City (Shipping)", "State Code (Shipping)", "Postcode (Shipping)",
                                   "Country Code (Shipping)", "Email (Billing)", "Phone (Billing)"},
                                  {"1055", "completed", "2024-03-05 14:22", "2024-03-05 14:25", "Carol",
                                   "Jones", "5 Elm St", "Leeds", "WYK", "LS1 4AP", "GB", "carol@example.com",
                                   "07700900123"}}
            << QStringList{"1055|Carol Jones|5 Elm St, Leeds, WYK LS1 4AP, GB|LS1 "
                           "4AP|07700900123|carol@example.com|"
                           "2024-03-05 14:22:00|2024-03-05 14:25:00"}
            << QList<int>{0, 0, 0, 0};
        // recipient-name, not buyer-name, becomes the receiver. The +00:00 and .000Z times both
        // come out as 06:22:11.
        QTest::newRow("Amazon tab-separated text")
            << int(Kind::TabText)
            << QList<QStringList>{{"order-id", "order-item-id", "purchase-date", "payments-date",
                                   "buyer-email", "buyer-name", "product-name", "recipient-name",
                                   "ship-address-1", "ship-address-2", "ship-city", "ship-state",
                                   "ship-postal-code", "ship-country", "ship-phone-number"},
                                  {"112-1234567-1234567", "11111", "2024-03-05T06:22:11+00:00",
                                   "2024-03-05T06:22:11.000Z", "x@marketplace.amazon.com", "Dan", "Pen",
                                   "Dan Brown", "9 Pine Ave", "", "Seattle", "WA", "98101", "US",
                                   "206-555-0100"}}
            << QStringList{"112-1234567-1234567|Dan Brown|9 Pine Ave, Seattle, WA 98101, "
                           "US|98101|206-555-0100|"
                           "x@marketplace.amazon.com|2024-03-05 06:22:11|2024-03-05 06:22:11"}
            << QList<int>{0, 0, 0, 0};
        // Surname and given name join without a space, "钱" + "九" = "钱九". "下周二" counts as one
        // unreadable created time, while "N/A" and "--" are empty markers and are not counted.
        QTest::newRow("surname and given name, a time that is none")
            << int(Kind::Xlsx)
            << QList<QStringList>{{"订单号", "姓", "名", "收货地址", "下单时间", "付款时间"},
                                  {"P1", "钱", "九", "天津市", "下周二", "2024-03-05 10:00"},
                                  {"P2", "吴", "十", "重庆市", "N/A", "--"}}
            << QStringList{"P1|钱九|天津市|||||2024-03-05 10:00:00", "P2|吴十|重庆市|||||"}
            << QList<int>{0, 0, 1, 0};
    }
    void exports()
    {
        QFETCH(int, kind);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QStringList, expected);
        QFETCH(QList<int>, counts);
        // Both tab-separated kinds get the txt suffix.
        const QString file = path(kind == int(Kind::Xlsx)  ? QStringLiteral("xlsx")
                                  : kind == int(Kind::Csv) ? QStringLiteral("csv")
                                                           : QStringLiteral("txt"));
        writeExport(file, Kind(kind), rows);

        // As the window and new-task read it.
        QString error;
        // Opens the file and finds its header the way the window does. On failure, error carries
        // the reason shown by QVERIFY2.
        const auto sheet = OrderSheet::openRecognised(file, &error);
        QVERIFY2(sheet, qPrintable(error));
        const TOrderColumns columns = OrderSheet::columnsOf(*sheet);
        // Every sheet in exports_data has a recognisable receiver name. productReportRefused
        // covers the case where it does not.
        QVERIFY(!columns.needsName());
        // Passes false as the third argument; sheetRowNumbers passes true to fillTable and expects
        // product rows merged.
        const OrderSheet::TOrders orders = OrderSheet::orders(*sheet, columns, false);
        QCOMPARE(joined(orders.rows), expected);
        // The global qualifier is needed because the local QList counts hides the helper.
        QCOMPARE(::counts(orders), counts);
        TColumnTable table = RecipientTable::make();
        // Filling the recipient table must report the same counts as orders() for the same sheet
        // and columns.
        QCOMPARE(::counts(OrderSheet::fillTable(*sheet, columns, false, table)), counts);
        QCOMPARE(table.rowCount(), int(expected.size()));
        QCOMPARE(table.text(0, RecipientTable::ReceiverName),
                 orders.rows.first().at(OrderFields::ReceiverName));

        // And as read-sheet writes it, row by row as it reads.
        QString out, err;
        // Exit code 0 means read-sheet read the sheet.
        QCOMPARE(readSheet({file}, &out, &err), 0);
        // read-sheet writes the same eight fields tab-separated, with each row ending in a
        // newline.
        QCOMPARE(out, expected.join(QLatin1Char('\n')).replace(QLatin1Char('|'), QLatin1Char('\t')) +
                          QLatin1Char('\n'));
        // The warning about unreadable order times appears exactly when the unreadable-created
        // count is above zero.
        QCOMPARE(err.contains(QStringLiteral("行的下单时间无法识别，已留空")), counts.at(2) > 0);
    }

    // A product report names export columns but nobody to write to: refused, never letters to a
    // product; a seller's own sheet without known headers still reads columns A to H.
    void productReportRefused()
    {
        // An order export with a code and product columns but no recipient column; its cells carry
        // "#" prefixes.
        const QString report = path(QStringLiteral("xlsx"));
        writeOrderXlsx(
            report, {{"订单编号", "标题", "价格", "购买数量", "外部系统编号", "商品属性", "套餐信息", "备注"},
                     {"#3712345678901234", "手写明信片套装 复古牛皮纸", "#29.9", "#1", "", "", "", ""}});
        QString error;
        const auto sheet = OrderSheet::openRecognised(report, &error);
        QVERIFY2(sheet, qPrintable(error));
        const TOrderColumns columns = OrderSheet::columnsOf(*sheet);
        // Order columns are recognised, yet no receiver name is, so needsName is true and the
        // receiver name column is 0, meaning none.
        QVERIFY(columns.needsName());
        QCOMPARE(columns.column(OrderFields::ReceiverName), 0);
        QString out, err;
        // read-sheet refuses with exit code 1 and writes nothing to standard output.
        QCOMPARE(readSheet({report}, &out, &err), 1);
        QVERIFY(out.isEmpty());
        QVERIFY2(err.startsWith(QStringLiteral("表格中没有找到收货人姓名列")), qPrintable(err));
        // The message lists the sheet's own headers, joined with 、, so the seller sees what was
        // found.
        QVERIFY(err.contains(QStringLiteral("标题、价格、购买数量")));
        // Cell contents such as the product title must not be echoed in the message.
        QVERIFY(!err.contains(QStringLiteral("复古牛皮纸")));
        // --show-map also exits with 1 and shows the receiver name as not chosen.
        QCOMPARE(readSheet({QStringLiteral("--show-map"), report}, &out), 1);
        QVERIFY(out.contains(QStringLiteral("收货人姓名 ← （未选择）")));

        const QString prices = path(QStringLiteral("csv"));
        // A price list with no order or receiver headers is refused the same way.
        writeExport(prices, Kind::Csv, {{"商品名称", "价格", "库存"}, {"明信片", "9.9", "100"}});
        QCOMPARE(readSheet({prices}, &out, &err), 1);
        QVERIFY(err.startsWith(QStringLiteral("表格中没有找到收货人姓名列")));

        const QString own = path(QStringLiteral("csv"));
        writeExport(own, Kind::Csv, {{"No", "Who", "Where"}, {"7", "郑一", "杭州"}});
        // With no known header at all, the columns are read by position. Three filled fields plus
        // five empty ones give eight fields and seven tabs.
        QCOMPARE(readSheet({own}, &out, &err), 0);
        QCOMPARE(out, QStringLiteral("7\t郑一\t杭州\t\t\t\t\t\n"));
    }

    // Messages name the rows where the seller finds them in the sheet, after a title row, a
    // skipped empty row and an order's product rows merged.
    void sheetRowNumbers()
    {
        const QString file = path(QStringLiteral("xlsx"));
        // Sheet rows: 1 title, 2 header, 3 A1, 4 empty, 5 A1's second product, 6 A2, 7 合计.
        writeOrderXlsx(file, {{"本周订单"},
                              {"订单号", "商品", "收货人", "收货地址", "付款时间"},
                              {"A1", "茶", "张三", "北京", "2024-03-05"},
                              {},
                              {"A1", "杯"},
                              {"A2", "壶", "李四", "上海", ""},
                              {"合计"}});
        QString error;
        const auto sheet = OrderSheet::openRecognised(file, &error);
        QVERIFY2(sheet, qPrintable(error));
        const TOrderColumns columns = OrderSheet::columnsOf(*sheet);
        // headerRow is the 1-based sheet row of the header.
        QCOMPARE(columns.headerRow(), 2);
        TColumnTable table = RecipientTable::make();
        // With true, row 5 repeats order A1 and is merged into it, leaving two recipients.
        const OrderSheet::TFill fill = OrderSheet::fillTable(*sheet, columns, true, table);
        QCOMPARE(fill.mergedOrders, 1);
        QCOMPARE(table.rowCount(), 2);
        // SheetRow keeps the sheet's own row numbers, 3 and 6, past the title, the empty row and
        // the merged row.
        QCOMPARE(table.text(0, RecipientTable::SheetRow), QStringLiteral("3"));
        QCOMPARE(table.text(1, RecipientTable::SheetRow), QStringLiteral("6"));

        // A value the database refuses is named by its sheet row.
        table.setText(1, RecipientTable::PayTime, QStringLiteral("昨天"));
        TADOConnection con(m_dir.filePath(QStringLiteral("rows.mdb")));
        TNewTask task;
        QVERIFY(!TaskStore::CreateTask(con, {}, table, task, &error));
        // The message takes its row number, 6, from the SheetRow column, not from the table
        // position 1.
        QCOMPARE(error, QStringLiteral("表格第6行的付款时间“昨天”不是有效的日期时间"));
    }

    // read-sheet --group reads with the group's remembered columns, as new-task does.
    void groupChoiceInReadSheet()
    {
        TfrmDbConnect db;
        db.con.setFilePath(m_dir.filePath(QStringLiteral("Quillpost.mdb")));
        // The global connection form points at this test's database so read-sheet finds the
        // remembered columns. It is reset at the end before db goes out of scope.
        frmDbConnect = &db;
        const QString file = path(QStringLiteral("csv"));
        const QList<QStringList> rows{{"订单号", "收货人", "昵称", "地址"}, {"G1", "冯二", "feng2", "苏州"}};
        writeExport(file, Kind::Csv, rows);
        TOrderColumns chosen = TOrderColumns::recognise(rows.first());
        // Column 3 is 昵称, which recognition alone does not take as the buyer account.
        chosen.setColumn(OrderFields::BuyerUin, 3);
        // Stores the choice as text for group 4, as the group's column memory.
        QVERIFY(ColumnMemory::save(db.con, 4, chosen.toText(rows.first())));

        QString out;
        // Without --group the recognised map is used, so the account field stays empty.
        QCOMPARE(readSheet({file}, &out), 0);
        QCOMPARE(out, QStringLiteral("G1\t冯二\t苏州\t\t\t\t\t\n"));
        QCOMPARE(readSheet({file, QStringLiteral("--group"), QStringLiteral("4")}, &out), 0);
        // With group 4 the remembered column fills the sixth field, the account, with feng2.
        QCOMPARE(out, QStringLiteral("G1\t冯二\t苏州\t\t\tfeng2\t\t\n"));
        QCOMPARE(
            readSheet({QStringLiteral("--show-map"), file, QStringLiteral("--group"), QStringLiteral("4")},
                      &out),
            0);
        QVERIFY(out.startsWith(QStringLiteral("按分组记住的列\n")));
        // The map names the column by letter and header, C「昵称」.
        QVERIFY(out.contains(QStringLiteral("买家账号 ← C「昵称」")));
        // A group without a choice reads as recognised.
        QCOMPARE(readSheet({file, QStringLiteral("--group"), QStringLiteral("9")}, &out), 0);
        QCOMPARE(out, QStringLiteral("G1\t冯二\t苏州\t\t\t\t\t\n"));
        frmDbConnect = nullptr;
    }
};

// Runs with a QCoreApplication only, so no window or display is needed.
QTEST_GUILESS_MAIN(TestOrderExports)
#include "tst_orderexports.moc"
