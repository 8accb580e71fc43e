// Streaming order sheets: the files, and the bare cost they are measured against.
//   bench_stream make DIR        writes DIR/orders-100k.xml (100,000 orders as an Excel 2003 XML
//                                spreadsheet, as shop back ends export it) and
//                                DIR/orders-100k-inline.xlsx (the orders with inline strings)
//   bench_stream xml FILE ROWS   writes an XML spreadsheet of ROWS orders (a 200 MB one: 330000)
//                                and DIR/orders-100k.ods (the orders as LibreOffice stores them)
//   bench_stream bare FILE.xlsx  inflates every XML part of the workbook (or .ods) and passes it
//                                through expat with no handlers: the floor any reader stands on
//   bench_stream handlers FILE.xlsx   the same with handlers that do nothing: what expat alone
//                                costs once it reports elements
// Time `scrivora read-sheet FILE` against `bench_stream bare FILE` as whole processes; the XML
// spreadsheet against `orcus-xls-xml` (liborcus-bin) where it is installed.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdio>
#include <expat.h>
#include <xlsxwriter.h>
#include <zip.h>

namespace {

// Each order picks its surname by r % 10 and its city by r % 5, so both arrays must keep at least
// ten and five entries.
const char *const surnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
const char *const cities[] = {"北京市朝阳区", "上海市浦东新区", "广州市天河区", "深圳市南山区",
                              "杭州市西湖区"};

// Every field holds ready-to-write UTF-8 text; the buyer field is already entity-escaped for XML
// text.
struct Order
{
    QByteArray code, name, address, postcode, mobile, buyer, created, paid;
};

// Builds order r from r alone, so every file written for the same count holds the same orders. For
// r = 1: code "2024" followed by 100000007919, postcode 100001, mobile 13800000001, buyer
// "buyer&lt;1&gt;", created "2024-01-11T10:11:00.000", paid an hour later.
Order order(int r)
{
    // Day runs 10 to 29 and minute 10 to 59, so both always have two digits and the ISO text stays
    // valid.
    const QByteArray day = QByteArray::number(10 + r % 20);
    const QByteArray minute = QByteArray::number(10 + r % 50);
    // The 64-bit multiply keeps r * 7919 from overflowing int for large row counts.
    return {"2024" + QByteArray::number(qint64(100000000000LL) + r * 7919LL),
            QByteArray(surnames[r % 10]) + "先生" + QByteArray::number(r % 997),
            QByteArray(cities[r % 5]) + QByteArray::number(r % 5000) + "号" + QByteArray::number(r % 31) +
                "室",
            QByteArray::number(100000 + r % 900000),
            QByteArray::number(13800000000LL + r),
            "buyer&lt;" + QByteArray::number(r) + "&gt;",
            "2024-01-" + day + "T10:" + minute + ":00.000",
            "2024-01-" + day + "T11:" + minute + ":00.000"};
}

// Writes the spreadsheet as one stream, row by row, so memory stays constant whatever the row
// count.
bool writeXml(const QString &fileName, int orders)
{
    QFile file(fileName);
    // Truncate replaces an existing file instead of overwriting its start.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
               "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
               " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\n"
               " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\n"
               " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
               " xmlns:html=\"http://www.w3.org/TR/REC-html40\">\n"
               " <ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\">\n"
               "  <ActiveSheet>0</ActiveSheet>\n </ExcelWorkbook>\n"
               " <Styles>\n  <Style ss:ID=\"Default\" ss:Name=\"Normal\"><Alignment "
               "ss:Vertical=\"Bottom\"/></Style>\n"
               "  <Style ss:ID=\"s62\"><NumberFormat ss:Format=\"yyyy\\-mm\\-dd\\ hh:mm:ss\"/></Style>\n"
               " </Styles>\n <Worksheet ss:Name=\"订单\">\n  <Table>\n");
    file.write("   <Row>\n");
    // One header row of eight string cells, in the same order as the fields of each data row.
    for (const char *h : {"订单编号", "收货人姓名", "收货地址", "邮编", "联系手机", "买家会员名",
                          "订单创建时间", "订单付款时间"})
        file.write(QByteArray("    <Cell><Data ss:Type=\"String\">") + h + "</Data></Cell>\n");
    file.write("   </Row>\n");
    QByteArray row;
    // Data rows run from 1, so order(0) is never written and row r of the sheet is order r.
    for (int r = 1; r <= orders; ++r) {
        const Order o = order(r);
        row = "   <Row>\n"
              "    <Cell><Data ss:Type=\"String\">" +
              o.code +
              "</Data></Cell>\n"
              "    <Cell><Data ss:Type=\"String\">" +
              o.name +
              "</Data></Cell>\n"
              "    <Cell><Data ss:Type=\"String\">" +
              o.address +
              "</Data></Cell>\n"
              "    <Cell><Data ss:Type=\"Number\">" +
              o.postcode +
              "</Data></Cell>\n"
              "    <Cell><Data ss:Type=\"String\">" +
              o.mobile +
              "</Data></Cell>\n"
              "    <Cell><Data ss:Type=\"String\">" +
              o.buyer +
              "</Data></Cell>\n"
              "    <Cell ss:StyleID=\"s62\"><Data ss:Type=\"DateTime\">" +
              o.created +
              "</Data></Cell>\n"
              "    <Cell ss:StyleID=\"s62\"><Data ss:Type=\"DateTime\">" +
              o.paid +
              "</Data></Cell>\n"
              "   </Row>\n";
        // A short or failed row write stops at once and reports failure.
        if (file.write(row) != row.size())
            return false;
    }
    file.write("  </Table>\n </Worksheet>\n</Workbook>\n");
    // Success is judged by the device error after the last write, which also covers the header and
    // footer writes whose results are not checked.
    return file.error() == QFile::NoError;
}

// Inline strings: what a writer streaming its rows (constant memory) stores.
bool writeInlineXlsx(const QString &fileName, int orders)
{
    lxw_workbook_options options{};
    // In constant-memory mode rows go to disk as they are written, so rows must be written in
    // ascending order: the header at row 0 first, then 1 to orders.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(fileName.toUtf8().constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "订单");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd hh:mm:ss");
    const char *head[] = {"定单编码", "收货人姓名", "收货人地址", "收货人邮编",
                          "手机号码", "帐号",       "下单时间",   "付款时间"};
    // The header row uses its own column titles, which differ from those of the XML and ODS files.
    for (int c = 0; c < 8; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), head[c], nullptr);
    for (int r = 1; r <= orders; ++r) {
        const Order o = order(r);
        worksheet_write_string(ws, lxw_row_t(r), 0, o.code.constData(), nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 1, o.name.constData(), nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 2, o.address.constData(), nullptr);
        // The postcode is stored as a number, matching the Number type it has in the XML file.
        worksheet_write_number(ws, lxw_row_t(r), 3, o.postcode.toDouble(), nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 4, o.mobile.constData(), nullptr);
        // Writes the buyer without the entity escapes that Order carries, since the library
        // escapes text itself.
        worksheet_write_string(ws, lxw_row_t(r), 5, ("buyer" + QByteArray::number(r)).constData(), nullptr);
        // Both times are serial numbers shown through the date format: row 1 gives 45292.001 and
        // row 1000 gives 45293; payment is always 0.01 later.
        worksheet_write_number(ws, lxw_row_t(r), 6, 45292 + r / 1000.0, date);
        worksheet_write_number(ws, lxw_row_t(r), 7, 45292.01 + r / 1000.0, date);
    }
    // Closing the workbook writes the file; its status is the only error check.
    return workbook_close(wb) == LXW_NO_ERROR;
}

// Adds bytes to the archive under name without copying them; with freep 0 the buffer is neither
// copied nor freed, so bytes must stay alive until the archive is closed.
bool addPart(zip_t *za, const char *name, const QByteArray &bytes)
{
    zip_source_t *source = zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    return source && zip_file_add(za, name, source, ZIP_FL_ENC_UTF_8) >= 0;
}

// An OpenDocument spreadsheet marked up as LibreOffice Calc stores one: typed cells with their
// shown text in paragraphs, a row of empty cells repeated to the sheet's end.
bool writeOds(const QString &fileName, int orders)
{
    // The whole content part is built in memory before zipping, unlike the streamed XML file.
    QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
        "office:version=\"1.3\"><office:automatic-styles><style:style style:name=\"ce1\" "
        "style:family=\"table-cell\" style:data-style-name=\"N1\"/></office:automatic-styles>"
        "<office:body><office:spreadsheet><table:table table:name=\"订单\" table:style-name=\"ta1\">"
        "<table:table-column table:style-name=\"co1\" table:number-columns-repeated=\"8\" "
        "table:default-cell-style-name=\"Default\"/><table:table-row table:style-name=\"ro1\">";
    // Each string cell carries its type and its text in one paragraph.
    const auto text = [](const QByteArray &shown) {
        return "<table:table-cell office:value-type=\"string\" calcext:value-type=\"string\"><text:p>" +
               shown + "</text:p></table:table-cell>";
    };
    for (const char *h : {"订单编号", "收货人姓名", "收货地址", "邮编", "联系手机", "买家会员名",
                          "订单创建时间", "订单付款时间"})
        content += text(h);
    content += "</table:table-row>";
    for (int r = 1; r <= orders; ++r) {
        const Order o = order(r);
        // The date value drops the milliseconds: "2024-01-11T10:11:00.000" becomes
        // "2024-01-11T10:11:00", shown as "2024-01-11 10:11:00".
        const auto date = [](const QByteArray &iso) {
            const QByteArray value = iso.left(19);
            return "<table:table-cell table:style-name=\"ce1\" office:value-type=\"date\" "
                   "office:date-value=\"" +
                   value + "\" calcext:value-type=\"date\"><text:p>" + QByteArray(value).replace('T', ' ') +
                   "</text:p></table:table-cell>";
        };
        content += "<table:table-row table:style-name=\"ro1\">" + text(o.code) + text(o.name) +
                   text(o.address) + "<table:table-cell office:value-type=\"float\" office:value=\"" +
                   o.postcode + "\" calcext:value-type=\"float\"><text:p>" + o.postcode +
                   "</text:p></table:table-cell>" + text(o.mobile) + text(o.buyer) + date(o.created) +
                   date(o.paid) + "</table:table-row>";
    }
    // Pads the sheet with one repeated row of 1024 empty cells, so the header, the orders and the
    // padding fill 1048576 rows; for 100000 orders the repeat count is 948475.
    content += "<table:table-row table:style-name=\"ro1\" table:number-rows-repeated=\"" +
               QByteArray::number(1048575 - orders) +
               "\"><table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row>"
               "</table:table></office:spreadsheet></office:body></office:document-content>";
    const QByteArray settings =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-settings "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\"><office:settings>"
        "<config:config-item-set config:name=\"ooo:view-settings\"><config:config-item-map-indexed "
        "config:name=\"Views\"><config:config-item-map-entry><config:config-item config:name=\"ActiveTable\" "
        "config:type=\"string\">订单</config:config-item></config:config-item-map-entry>"
        "</config:config-item-map-indexed></config:config-item-set></office:settings></"
        "office:document-settings>";
    const QByteArray manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
        "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\">"
        "<manifest:file-entry manifest:full-path=\"/\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "<manifest:file-entry manifest:full-path=\"settings.xml\" manifest:media-type=\"text/xml\"/>"
        "</manifest:manifest>";
    // The mimetype part holds the media type with no newline and no XML.
    const QByteArray mimetype = "application/vnd.oasis.opendocument.spreadsheet";
    int code = 0;
    // ZIP_TRUNCATE discards an existing archive of that name instead of adding to it.
    zip_t *za = zip_open(QFile::encodeName(fileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        return false;
    // The mimetype is added first, so it becomes entry 0, which the next line stores uncompressed.
    const bool ok = addPart(za, "mimetype", mimetype) && addPart(za, "content.xml", content) &&
                    addPart(za, "settings.xml", settings) && addPart(za, "META-INF/manifest.xml", manifest);
    zip_set_file_compression(za, 0, ZIP_CM_STORE, 0);
    if (!ok) {
        // Discarding leaves no half-written archive behind.
        zip_discard(za);
        return false;
    }
    // Closing the archive is what actually writes the file and reads the part buffers, which are
    // still alive here.
    return zip_close(za) == 0;
}

// Every XML part inflated and parsed, nothing kept: the cost of the bytes alone.
int bare(const char *fileName, bool withHandlers)
{
    int code = 0;
    // The archive is opened read-only, so an .xlsx and an .ods are read alike.
    zip_t *za = zip_open(fileName, ZIP_RDONLY, &code);
    if (!za)
        return 1;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    // The 64 KiB buffer is static so it is not on the stack, and it is reused for every part.
    static char buffer[1 << 16];
    long long bytes = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const QByteArray name = zip_get_name(za, zip_uint64_t(i), 0);
        // Only XML parts are parsed; the ODS mimetype and any other entries are skipped.
        if (!name.endsWith(".xml") && !name.endsWith(".rels"))
            continue;
        zip_file_t *file = zip_fopen_index(za, zip_uint64_t(i), 0);
        // A fresh parser for each part, with the encoding taken from the part's own declaration.
        XML_Parser parser = XML_ParserCreate(nullptr);
        if (withHandlers) {
            // Captureless lambdas convert to the plain function pointers expat takes.
            XML_SetElementHandler(
                parser, [](void *, const XML_Char *, const XML_Char **) {}, [](void *, const XML_Char *) {});
            XML_SetCharacterDataHandler(parser, [](void *, const XML_Char *, int) {});
        }
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
            // A read error or a parse error ends this part at once; its remaining bytes are not
            // counted.
            if (n < 0 || XML_Parse(parser, buffer, int(n), n == 0) != XML_STATUS_OK)
                break;
            // Only bytes expat accepted are counted, so the total shows how much XML was parsed.
            bytes += n;
            // A zero-byte read is the end of the part; it was passed to expat above as the final
            // call.
            if (n == 0)
                break;
        }
        XML_ParserFree(parser);
        zip_fclose(file);
    }
    zip_discard(za);
    // The byte total is the only output, and the status is 0 even when a part failed to parse.
    std::printf("%lld bytes\n", bytes);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // With no arguments the mode is empty and falls through to the usage text.
    const QByteArray mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 3) {
        const QString dir = QString::fromLocal8Bit(argv[2]);
        // The && chain stops at the first file that fails, so the later files are not written.
        const bool ok = writeXml(dir + QStringLiteral("/orders-100k.xml"), 100000) &&
                        writeInlineXlsx(dir + QStringLiteral("/orders-100k-inline.xlsx"), 100000) &&
                        writeOds(dir + QStringLiteral("/orders-100k.ods"), 100000);
        std::puts(ok ? "written" : "failed");
        return ok ? 0 : 1;
    }
    if (mode == "xml" && argc == 4)
        return writeXml(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt()) ? 0 : 1;
    if (mode == "bare" && argc == 3)
        return bare(argv[2], false);
    if (mode == "handlers" && argc == 3)
        return bare(argv[2], true);
    // Any unknown mode or wrong argument count prints the usage and exits with status 2.
    std::puts("usage: bench_stream make DIR | xml FILE ROWS | bare FILE.xlsx | handlers FILE.xlsx");
    return 2;
}
