#include "customers/OrderSheet.h"

#include "customers/RecipientTable.h"
#include "platform/grid/TColumnTable.h"
#include "platform/sheet/SheetReader.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <optional>

namespace OrderSheet {

const QStringList &gridColumns()
{
    static const QStringList columns = [] {
        QStringList names;
        for (int f = 0; f < OrderFields::Count; ++f)
            names << RecipientTable::name(RecipientTable::ofField(f));
        return names;
    }();
    return columns;
}

std::unique_ptr<TSheetReader> open(const QString &fileName, QString *error, std::function<bool()> progress)
{
    // Every column: a shop's export keeps its fields anywhere among thirty or more.
    TSheetOptions options;
    options.progress = std::move(progress);
    return TSheetReader::open(fileName, error, options);
}

namespace {
std::vector<int> usedColumns(const TOrderColumns &columns)
{
    std::vector<int> used;
    for (int f = 0; f < OrderFields::Count; ++f)
        if (columns.column(f) > 0)
            used.push_back(columns.column(f));
    return used;
}
} // namespace

std::unique_ptr<TSheetReader> openFor(const QString &fileName, QString *error, const TColumnChoice &choose,
                                      std::function<bool()> progress)
{
    TSheetOptions options;
    options.progress = progress;
    options.columnsBelowHeader = [choose](const QStringList &header) { return usedColumns(choose(header)); };
    auto sheet = TSheetReader::open(fileName, error, options);
    if (!sheet)
        return sheet;
    // A file whose rows are stored out of order can finish row 1 after the columns were chosen.
    for (const int column : usedColumns(choose(header(*sheet))))
        if (!sheet->keptBelowHeader(column))
            return open(fileName, error, std::move(progress));
    return sheet;
}

std::unique_ptr<TSheetReader> openRecognised(const QString &fileName, QString *error,
                                             std::function<bool()> progress)
{
    return openFor(fileName, error, &TOrderColumns::recognise, std::move(progress));
}

int orderCount(const TSheetReader &sheet)
{
    const TSheetRange range = sheet.usedRange();
    return range.isEmpty() ? 0 : std::max(0, range.lastRow - 1);
}

QStringList order(const TSheetReader &sheet, int index)
{
    QStringList texts;
    texts.reserve(columnCount);
    for (int column = 1; column <= columnCount; ++column)
        texts << sheet.cellText(index + 2, column);
    return texts;
}

QStringList header(const TSheetReader &sheet)
{
    const TSheetRange range = sheet.usedRange();
    QStringList texts;
    if (range.isEmpty() || range.firstRow > 1)
        return texts;
    texts.reserve(range.lastColumn);
    for (int column = 1; column <= range.lastColumn; ++column)
        texts << sheet.cellText(1, column);
    return texts;
}

QStringList fields(const TSheetReader &sheet, int row, const TOrderColumns &columns)
{
    QStringList texts;
    texts.reserve(OrderFields::Count);
    for (int f = 0; f < OrderFields::Count; ++f) {
        const int column = columns.column(f);
        texts << (column > 0 ? sheet.cellText(row, column) : QString());
    }
    return texts;
}

TOrders orders(const TSheetReader &sheet, const TOrderColumns &columns, bool mergeRepeats)
{
    TOrders result;
    const int count = orderCount(sheet);
    result.rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        QStringList texts = fields(sheet, i + 2, columns);
        if (OrderRows::isEmpty(texts))
            ++result.emptyRows;
        else
            result.rows << std::move(texts);
    }
    if (mergeRepeats)
        result.mergedOrders = OrderRows::mergeLineItems(result.rows);
    return result;
}

TFill fillTable(const TSheetReader &sheet, const TOrderColumns &columns, bool mergeRepeats,
                TColumnTable &table, const TFillProgress &progress)
{
    TFill fill;
    // Merging needs every order at hand; otherwise each row goes from the sheet straight into the
    // table.
    TOrders merged;
    if (mergeRepeats) {
        merged = orders(sheet, columns, true);
        fill.emptyRows = merged.emptyRows;
        fill.mergedOrders = merged.mergedOrders;
    }
    const int count = mergeRepeats ? int(merged.rows.size()) : orderCount(sheet);
    std::array<int, OrderFields::Count> tableColumn{};
    for (int f = 0; f < OrderFields::Count; ++f)
        tableColumn[size_t(f)] = RecipientTable::indexIn(table, RecipientTable::ofField(f));
    const int icon = RecipientTable::indexIn(table, RecipientTable::Icon);
    table.setRowCount(0);
    table.setRowCount(count);
    int filled = 0;
    for (int i = 0; i < count; ++i) {
        const QStringList texts = mergeRepeats ? merged.rows.at(i) : fields(sheet, i + 2, columns);
        if (!mergeRepeats && OrderRows::isEmpty(texts)) {
            ++fill.emptyRows;
        } else {
            table.setNumber(filled, icon, 3);
            for (int f = 0; f < OrderFields::Count; ++f)
                table.setText(filled, tableColumn[size_t(f)], texts.at(f));
            ++filled;
        }
        if (progress && !progress(i + 1, count))
            break;
    }
    table.setRowCount(filled);
    return fill;
}

QString escapeField(const QString &text)
{
    const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
               c == QLatin1Char('\\');
    });
    if (plain)
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else
            out += c;
    }
    return out;
}

namespace {
void writeOrder(QTextStream &out, const QStringList &texts, QString &line)
{
    line.clear();
    for (qsizetype c = 0; c < texts.size(); ++c) {
        if (c > 0)
            line += QLatin1Char('\t');
        line += escapeField(texts.at(c));
    }
    line += QLatin1Char('\n');
    out << line;
}
} // namespace

const CommandSyntax &readSheetSyntax()
{
    static const CommandSyntax syntax{
        "read-sheet",
        "显示订单表格的每一行订单（八个字段按表头识别，认不出时取 A 到 H "
        "列；制表符分隔），与新建任务读到的相同",
        {{"文件", "订单表格（.xlsx、.xlsm、.xls、.ods 或 .csv）"}},
        {{"show-map", {}, "只显示各字段取自哪一列"}, {"merge-repeats", {}, "一个订单的多行商品合为一行"}}};
    return syntax;
}

namespace {
// The lines of read-sheet wait in a temporary file until the file is read: a file whose rows are
// stored out of order is read again and its rows come again, so nothing is written before the end.
class TLineSpool
{
public:
    bool open() { return m_file.open(); }
    // One order as a line of tab-separated fields, left out when every field is blank.
    void writeOrder(const TSheetReader &sheet, int row, const TOrderColumns &columns)
    {
        m_line.resize(0); // keeps the buffer: clear() would free it for every row
        bool blank = true;
        for (int f = 0; f < OrderFields::Count; ++f) {
            const int column = columns.column(f);
            const QStringView text = column > 0 ? sheet.cellView(row, column) : QStringView();
            if (f > 0)
                m_line += '\t';
            if (text.isEmpty())
                continue;
            blank = blank && OrderRows::isBlank(text);
            const bool plain = std::none_of(text.begin(), text.end(), [](QChar c) {
                return c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
                       c == QLatin1Char('\\');
            });
            const QString escaped = plain ? QString() : escapeField(text.toString());
            const QStringView out = plain ? text : QStringView(escaped);
            const qsizetype at = m_line.size();
            m_line.resize(at + m_utf8.requiredSpace(out.size()));
            char *end = m_utf8.appendToBuffer(m_line.data() + at, out);
            m_line.truncate(end - m_line.constData());
        }
        m_line += '\n';
        if (!blank)
            m_file.write(m_line);
    }
    void clear()
    {
        m_file.resize(0);
        m_file.seek(0);
    }
    void copyTo(QTextStream &out)
    {
        out.flush();
        m_file.flush();
        m_file.seek(0);
        QStringDecoder utf8(QStringDecoder::Utf8);
        QByteArray chunk;
        while (!(chunk = m_file.read(1 << 20)).isEmpty()) {
            if (out.device())
                out.device()->write(chunk);
            else
                out << utf8.decode(chunk);
        }
    }

private:
    QTemporaryFile m_file;
    QByteArray m_line;
    QStringEncoder m_utf8{QStringEncoder::Utf8};
};
} // namespace

int runReadSheet(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    CommandArgs args;
    if (!args.parse(readSheetSyntax(), arguments, err))
        return 2;
    const QString fileName = args.positional().constFirst();
    const bool showMap = args.isSet(QStringLiteral("show-map"));
    QString error;
    std::unique_ptr<TSheetReader> sheet;
    TLineSpool spool;
    QString line;
    if (args.isSet(QStringLiteral("merge-repeats")) || !spool.open()) {
        sheet = openRecognised(fileName, &error);
    } else {
        // Each order is written as its row is read: the sheet is never held whole.
        std::optional<TOrderColumns> columns;
        TSheetOptions options;
        options.columnsBelowHeader = [](const QStringList &header) {
            return usedColumns(TOrderColumns::recognise(header));
        };
        options.rowSink = [&](const TSheetReader &rows, int row) {
            if (!columns)
                columns = TOrderColumns::recognise(header(rows));
            if (!showMap)
                spool.writeOrder(rows, row, *columns);
            return true;
        };
        options.restartRows = [&] {
            columns.reset();
            spool.clear();
        };
        sheet = TSheetReader::open(fileName, &error, options);
    }
    if (!sheet) {
        err << QStringLiteral("无法读取文件：") << error << Qt::endl;
        return 1;
    }
    const QStringList headers = header(*sheet);
    const TOrderColumns columns = TOrderColumns::recognise(headers);
    if (showMap) {
        out << (columns.source() == TOrderColumns::Source::Header ? QStringLiteral("按表头识别")
                                                                  : QStringLiteral("按 A 到 H 列"))
            << '\n';
        for (int f = 0; f < OrderFields::Count; ++f)
            out << columns.describe(f, headers) << '\n';
        out.flush();
        return 0;
    }
    if (args.isSet(QStringLiteral("merge-repeats"))) {
        const TOrders all = orders(*sheet, columns, true);
        for (const QStringList &texts : all.rows)
            writeOrder(out, texts, line);
    } else {
        spool.copyTo(out);
    }
    out.flush();
    return 0;
}

} // namespace OrderSheet
