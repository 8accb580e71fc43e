/*
 * Reads order sheets into the eight order fields for three users: the recipient grid (fillTable),
 * a streaming path that hands each order on as its row is read (streamOrders), and the read-sheet
 * command. Sheets are opened through TSheetReader with options. columnsBelowHeader picks the
 * columns kept below row 1, rowSink receives rows while they are read, and restartRows resets
 * state when the reader goes over the rows again. A TColumnChoice turns the header texts into a
 * TOrderColumns, and headerRow() finds which early row is the header. TRowReader joins and cleans
 * each field's parts and parses the times, while isOrder and countTimes tally skipped rows and
 * unreadable times into a TFill. Merging repeated order codes needs every row at once, so the
 * merging paths read the whole sheet first.
 */
#include "customers/OrderSheet.h"

#include "customers/ColumnMemory.h"
#include "customers/OrderHeaders.h"
#include "customers/OrderValues.h"
#include "customers/RecipientTable.h"
#include "data/SheetColumns.h"
#include "data/UntDbConnect.h"
#include "platform/cli/ListWriter.h"
#include "platform/grid/TColumnTable.h"
#include "platform/sheet/SheetReader.h"

#include <QHash>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <numeric>
#include <optional>

namespace OrderSheet {

// The recipient table's column names for the eight fields, in field order; built once.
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
// The same columns as a std::vector, the type that columnsBelowHeader returns.
std::vector<int> usedColumns(const TOrderColumns &columns)
{
    const QList<int> used = columns.usedColumns();
    return std::vector<int>(used.cbegin(), used.cend());
}

// The columns to keep below row 1 for `choose`. A row 1 naming no known column may be a title
// above the header, or no header at all: every column is kept until the header is found.
std::vector<int> columnsToKeep(const QStringList &row1, const TColumnChoice &choose)
{
    // Row 1 names known columns, so only the columns the choice takes from it are kept.
    if (OrderHeaders::score(row1) > 0)
        return usedColumns(choose(row1));
    std::vector<int> all(size_t(SheetLimits::maxColumns));
    std::iota(all.begin(), all.end(), 1);
    return all;
}

// Texts from column 1 to the used range's last column, with trailing empty cells dropped, so the
// list ends at the last filled cell. A row outside the used range, or an empty sheet, gives an
// empty list. That length is the width later used for a row's column texts.
QStringList rowTexts(const TSheetReader &sheet, int row)
{
    const TSheetRange range = sheet.usedRange();
    QStringList texts;
    if (range.isEmpty() || row < range.firstRow || row > range.lastRow)
        return texts;
    texts.reserve(range.lastColumn);
    for (int column = 1; column <= range.lastColumn; ++column)
        texts << sheet.cellText(row, column);
    while (!texts.isEmpty() && texts.constLast().isEmpty())
        texts.removeLast();
    return texts;
}

// Reads the order fields of rows under one choice of columns; English time headers read dates
// month first.
class TRowReader
{
public:
    // Whether a time column reads month first is decided once from its header text, not for each
    // row.
    TRowReader(const TSheetReader &sheet, const TOrderColumns &columns) : m_sheet(sheet), m_columns(columns)
    {
        for (const int field : {int(OrderFields::CreateTime), int(OrderFields::PayTime)}) {
            const int column = columns.column(field);
            // A time field without a column keeps false.
            m_monthFirst[size_t(field)] =
                column > 0 && OrderValues::isEnglish(sheet.cellView(columns.headerRow(), column));
        }
    }

    // Each field joins the cleaned, non-empty values of its parts in order. A part's separator is
    // added only when text is already there, so with parts C and D and C empty, the field is D's
    // value alone with no leading separator.
    QStringList fields(int row, QList<int> *unreadable) const
    {
        QStringList texts;
        texts.reserve(OrderFields::Count);
        for (int f = 0; f < OrderFields::Count; ++f) {
            QString text;
            for (const TOrderColumns::TPart &part : m_columns.parts(f)) {
                const QString value = OrderValues::clean(m_sheet.cellView(row, part.column));
                if (value.isEmpty())
                    continue;
                if (!text.isEmpty())
                    text += part.separator;
                text += value;
            }
            // The two time fields are parsed further. A text that time() cannot read becomes
            // empty, and its field is noted in `unreadable` when that list is given.
            if (f == OrderFields::CreateTime || f == OrderFields::PayTime) {
                const std::optional<QString> time = OrderValues::time(text, m_monthFirst[size_t(f)]);
                if (!time && unreadable)
                    *unreadable << f;
                text = time.value_or(QString());
            }
            texts << std::move(text);
        }
        return texts;
    }

private:
    // Held by reference: the sheet and the columns must outlive the reader.
    const TSheetReader &m_sheet;
    const TOrderColumns &m_columns;
    // Indexed by field; only CreateTime and PayTime are ever set.
    std::array<bool, OrderFields::Count> m_monthFirst{};
};

// Counts the rows of one fill: what was left out and which times could not be read.
void countTimes(TFill &fill, const QList<int> &unreadable)
{
    // Anything other than CreateTime counts as a pay time, since fields() notes only the two time
    // fields.
    for (const int field : unreadable) {
        if (field == OrderFields::CreateTime)
            ++fill.unreadableCreateTimes;
        else
            ++fill.unreadablePayTimes;
    }
}

// Whether the row is an order; empty and summary rows are counted instead.
bool isOrder(const QStringList &texts, TFill &fill)
{
    // Tested first, so a row is counted as empty or as a summary, never as both.
    if (OrderRows::isEmpty(texts)) {
        ++fill.emptyRows;
        return false;
    }
    if (OrderRows::isSummary(texts)) {
        ++fill.summaryRows;
        return false;
    }
    return true;
}
} // namespace

// Opens the file keeping, below row 1, only the columns the choice takes from row 1, or every
// column when row 1 names none. It then checks the choice made on the header that is actually
// found. If any column that choice takes was not kept, for example because the header search
// picked a later row with other columns, the file is opened again with every column.
std::unique_ptr<TSheetReader> openFor(const QString &fileName, QString *error, const TColumnChoice &choose,
                                      std::function<bool()> progress)
{
    TSheetOptions options;
    // Copied, so `progress` can still be moved into the reopening below.
    options.progress = progress;
    // The choice is copied into the lambda that the reader's options hold.
    options.columnsBelowHeader = [choose](const QStringList &row1) { return columnsToKeep(row1, choose); };
    auto sheet = TSheetReader::open(fileName, error, options);
    if (!sheet)
        return sheet;
    // A file whose rows are stored out of order can finish row 1 after the columns were chosen.
    for (const int column : usedColumns(columnsOf(*sheet, choose)))
        if (!sheet->keptBelowHeader(column))
            return open(fileName, error, std::move(progress));
    return sheet;
}

std::unique_ptr<TSheetReader> openRecognised(const QString &fileName, QString *error,
                                             std::function<bool()> progress)
{
    return openFor(fileName, error, &TOrderColumns::recognise, std::move(progress));
}

// Counts every used row after row 1, for example 4 when the last used row is 5. Here the header is
// taken to be row 1, whatever headerRow() would find.
int orderCount(const TSheetReader &sheet)
{
    const TSheetRange range = sheet.usedRange();
    return range.isEmpty() ? 0 : std::max(0, range.lastRow - 1);
}

// Order 0 is sheet row 2, matching orderCount. The first columnCount columns are read with
// cellText, without OrderValues::clean.
QStringList order(const TSheetReader &sheet, int index)
{
    QStringList texts;
    texts.reserve(columnCount);
    for (int column = 1; column <= columnCount; ++column)
        texts << sheet.cellText(index + 2, column);
    return texts;
}

// Returns a 1-based sheet row. Only the first headerSearchRows rows are searched; rows above the
// first used one come back empty from rowTexts and score 0. Example: a title in row 1 and the
// header in row 3 give found = 2, so the result is row 3.
int headerRow(const TSheetReader &sheet)
{
    const TSheetRange range = sheet.usedRange();
    // An empty sheet, or one whose rows start below the search window, is taken to have its header
    // in row 1.
    if (range.isEmpty() || range.firstRow > TOrderColumns::headerSearchRows)
        return 1;
    QList<QStringList> rows;
    for (int row = 1; row <= std::min(range.lastRow, TOrderColumns::headerSearchRows); ++row)
        rows << rowTexts(sheet, row);
    const int found = TOrderColumns::findHeader(rows);
    // A seller's own sheet names no known column: its header is its first row, also below empty
    // rows, so that it never becomes a recipient.
    return OrderHeaders::score(rows.at(found)) > 0 ? found + 1 : range.firstRow;
}

QStringList header(const TSheetReader &sheet)
{
    return rowTexts(sheet, headerRow(sheet));
}

// setHeaderRow replaces whatever row the choice set, so the columns always refer to the row found
// here.
TOrderColumns columnsOf(const TSheetReader &sheet, const TColumnChoice &choose)
{
    const int row = headerRow(sheet);
    TOrderColumns columns = choose(rowTexts(sheet, row));
    columns.setHeaderRow(row);
    return columns;
}

// Builds a new reader on every call, so the time headers are read again each time; orders() and
// fillTable keep one reader for all rows.
QStringList fields(const TSheetReader &sheet, int row, const TOrderColumns &columns,
                   QList<int> *unreadableTimes)
{
    return TRowReader(sheet, columns).fields(row, unreadableTimes);
}

// Rows after the header row go through TRowReader. Empty and summary rows are only counted. Times
// are counted before merging, so rows that the merge drops still count. `sheetRows` stays parallel
// to `rows`.
TOrders orders(const TSheetReader &sheet, const TOrderColumns &columns, bool mergeRepeats)
{
    TOrders result;
    const TRowReader reader(sheet, columns);
    const int last = sheet.usedRange().lastRow;
    QList<int> unreadable;
    for (int row = columns.headerRow() + 1; row <= last; ++row) {
        unreadable.clear();
        QStringList texts = reader.fields(row, &unreadable);
        if (!isOrder(texts, result))
            continue;
        countTimes(result, unreadable);
        result.rows << std::move(texts);
        result.sheetRows << row;
    }
    // Example: orders at sheet rows 2, 3 and 4, where the first and third share a code and agree.
    // lineItemOrders gives [0, 2] and the merge keeps indexes [0, 1], so sheetRows becomes [2, 3]
    // and lineRows becomes [[2, 4], [3]].
    if (mergeRepeats) {
        // Each merged order keeps the rows of its products, for the columns no field takes.
        QHash<int, QList<int>> products; // first row's index -> the order's indexes
        // Taken before merging, while the indexes still refer to the unmerged rows.
        for (const QList<int> &indexes : OrderRows::lineItemOrders(result.rows))
            products.insert(indexes.first(), indexes);
        QList<int> kept(result.rows.size());
        std::iota(kept.begin(), kept.end(), 0);
        // mergeLineItems drops the same entries from `kept` as from the rows, so kept[i] is the
        // original index of the i-th row left.
        result.mergedOrders = OrderRows::mergeLineItems(result.rows, &kept);
        QList<int> sheetRows;
        sheetRows.reserve(kept.size());
        result.lineRows.reserve(kept.size());
        for (const int index : std::as_const(kept)) {
            sheetRows << result.sheetRows.at(index);
            QList<int> rows;
            // A row that was not part of a merged order stands for its own product alone.
            for (const int product : products.value(index, {index}))
                rows << result.sheetRows.at(product);
            result.lineRows << std::move(rows);
        }
        result.sheetRows = std::move(sheetRows);
    }
    return result;
}

// Unlike header(), which searches for the header again, this takes the row the columns name.
QStringList headerOf(const TSheetReader &sheet, const TOrderColumns &columns)
{
    return rowTexts(sheet, columns.headerRow());
}

// Cleaned texts of columns 1 to `width` of one sheet row.
QStringList columnTexts(const TSheetReader &sheet, int row, int width)
{
    QStringList texts;
    texts.reserve(width);
    for (int column = 1; column <= width; ++column)
        texts << OrderValues::clean(sheet.cellView(row, column));
    return texts;
}

// For an order on several rows, each column holds its distinct non-empty values in row order,
// joined by "、": quantities 1, 2 and 1 give "1、2". An empty `rows` gives `width` empty texts.
QStringList columnTexts(const TSheetReader &sheet, const QList<int> &rows, int width)
{
    if (rows.size() == 1)
        return columnTexts(sheet, rows.constFirst(), width);
    QStringList texts;
    texts.reserve(width);
    QStringList distinct;
    for (int column = 1; column <= width; ++column) {
        distinct.clear();
        for (const int row : rows) {
            const QString text = OrderValues::clean(sheet.cellView(row, column));
            if (!text.isEmpty() && !distinct.contains(text))
                distinct << text;
        }
        texts << distinct.join(u'、');
    }
    return texts;
}

// Without merging, `count` is every row after the header. Rows that are not orders are skipped,
// `filled` counts the rows written, and the table is shrunk to that number at the end. With
// merging, the rows are already filtered and counted by orders(). `progress` gets the rows done
// and the total; returning false stops the fill and keeps what was written.
TFill fillTable(const TSheetReader &sheet, const TOrderColumns &columns, bool mergeRepeats,
                TColumnTable &table, const TFillProgress &progress)
{
    // Merging needs every order at hand; otherwise each row goes from the sheet straight into the
    // table.
    TOrders merged;
    if (mergeRepeats)
        merged = orders(sheet, columns, true);
    // Starts from the counts of the merged reading, or all zero when there is nothing to merge.
    TFill fill = merged;
    const int first = columns.headerRow() + 1;
    const int count =
        mergeRepeats ? int(merged.rows.size()) : std::max(0, sheet.usedRange().lastRow - first + 1);
    std::array<int, OrderFields::Count> tableColumn{};
    for (int f = 0; f < OrderFields::Count; ++f)
        tableColumn[size_t(f)] = RecipientTable::indexIn(table, RecipientTable::ofField(f));
    const int icon = RecipientTable::indexIn(table, RecipientTable::Icon);
    // Optional: a grid laid out with the window's columns alone has no place for it.
    const int sheetRow = table.columnOf(RecipientTable::name(RecipientTable::SheetRow));
    const int sheetTexts = table.columnOf(RecipientTable::name(RecipientTable::SheetTexts));
    // Zero when the table has no SheetTexts column, so no column texts are built.
    const int width = sheetTexts >= 0 ? int(headerOf(sheet, columns).size()) : 0;
    const TRowReader reader(sheet, columns);
    table.setRowCount(0);
    table.setRowCount(count);
    int filled = 0;
    QList<int> unreadable;
    for (int i = 0; i < count; ++i) {
        // The sheet row shown is its 1-based number; for a merged order it is the order's first
        // row.
        const int row = mergeRepeats ? merged.sheetRows.at(i) : first + i;
        unreadable.clear();
        const QStringList texts = mergeRepeats ? merged.rows.at(i) : reader.fields(row, &unreadable);
        // In the merge path `unreadable` stays empty, because orders() already counted those
        // times.
        if (mergeRepeats || isOrder(texts, fill)) {
            countTimes(fill, unreadable);
            table.setNumber(filled, icon, 3);
            for (int f = 0; f < OrderFields::Count; ++f)
                table.setText(filled, tableColumn[size_t(f)], texts.at(f));
            if (sheetRow >= 0)
                table.setText(filled, sheetRow, QString::number(row));
            if (width > 0)
                table.setText(filled, sheetTexts,
                              SheetColumns::encode(mergeRepeats
                                                       ? columnTexts(sheet, merged.lineRows.at(i), width)
                                                       : columnTexts(sheet, row, width)));
            ++filled;
        }
        if (progress && !progress(i + 1, count))
            break;
    }
    table.setRowCount(filled);
    return fill;
}

// Hands each order to `take` as its row is read, without holding the sheet whole. `start` gets the
// columns chosen from row 1 and the header before the first order. `take` gets the fields, the
// column texts across the header's width, and the sheet row. `restart`, when set, tells the caller
// to drop what it received. Returns Failed when a callback gave up or the file could not be read,
// ReadWhole when the caller must read the file whole instead, and Done otherwise; `fill` holds the
// counts.
TStreamed streamOrders(const QString &fileName, const TColumnChoice &choose, const TOrderStart &start,
                       const TOrderTake &take, const std::function<void()> &restart, TFill &fill,
                       QString *error)
{
    std::optional<TOrderColumns> columns;
    bool headerFirst = true;
    bool noName = false;
    bool gaveUp = false;
    int width = 0;
    QList<int> unreadable;
    TSheetOptions options;
    options.columnsBelowHeader = [&](const QStringList &row1) {
        // Decided from row 1 alone; when it names no known column, the row sink stops at its first
        // row.
        headerFirst = OrderHeaders::score(row1) > 0;
        if (!headerFirst)
            return std::vector<int>{};
        // Every column of the header row for the letters, and whatever the fields take.
        std::vector<int> keep(row1.size());
        std::iota(keep.begin(), keep.end(), 1);
        // Chosen columns beyond the header's last filled cell are kept as well.
        for (const int column : usedColumns(choose(row1)))
            if (column > int(row1.size()))
                keep.push_back(column);
        return keep;
    };
    options.rowSink = [&](const TSheetReader &rows, int row) {
        // Returns false, as on giving up, so that a sheet without a header in row 1 is read whole
        // instead.
        if (!headerFirst)
            return false;
        // The first row after the header fixes the columns; restartRows clears them, so a
        // restarted reading chooses them again.
        if (!columns) {
            const QStringList header = rowTexts(rows, 1);
            columns = choose(header);
            if (columns->needsName()) {
                noName = true;
                return false;
            }
            // The header's cell count becomes the width of each order's column texts.
            width = int(header.size());
            if (!start(*columns, header)) {
                gaveUp = true;
                return false;
            }
        }
        unreadable.clear();
        const QStringList texts = TRowReader(rows, *columns).fields(row, &unreadable);
        // Empty and summary rows are counted and skipped, and reading goes on.
        if (!isOrder(texts, fill))
            return true;
        countTimes(fill, unreadable);
        if (!take(texts, columnTexts(rows, row, width), row)) {
            gaveUp = true;
            return false;
        }
        return true;
    };
    options.restartRows = [&] {
        columns.reset();
        // Otherwise the counts from rows read before the restart would be counted twice.
        fill = {};
        if (restart)
            restart();
    };
    const std::unique_ptr<TSheetReader> sheet = TSheetReader::open(fileName, error, options);
    if (gaveUp)
        return TStreamed::Failed;
    // A sheet of a header alone hands nothing on either: the whole reading says what it holds.
    if (!headerFirst || noName || (sheet && !columns)) {
        if (restart)
            restart();
        fill = {};
        return TStreamed::ReadWhole;
    }
    // The reading failed without a callback giving up, for example because the file could not be
    // opened.
    return sheet ? TStreamed::Done : TStreamed::Failed;
}

// Gives one note per time field that had unreadable times, with the count and the field's caption.
QStringList timeNotes(const TFill &fill)
{
    QStringList notes;
    if (fill.unreadableCreateTimes > 0)
        notes << QStringLiteral("%1 行的%2无法识别，已留空")
                     .arg(fill.unreadableCreateTimes)
                     .arg(OrderFields::caption(OrderFields::CreateTime));
    if (fill.unreadablePayTimes > 0)
        notes << QStringLiteral("%1 行的%2无法识别，已留空")
                     .arg(fill.unreadablePayTimes)
                     .arg(OrderFields::caption(OrderFields::PayTime));
    return notes;
}

QString escapeField(const QString &text)
{
    return ListWriter::escaped(text);
}

namespace {
// Writes one line per order, with escaped fields separated by tabs; `line` is a buffer the caller
// keeps across orders.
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

// Built once; read-sheet parses its arguments against it.
const CommandSyntax &readSheetSyntax()
{
    static const CommandSyntax syntax{
        "read-sheet",
        "显示订单表格的每一行订单（八个字段按表头识别，认不出时取 A 到 H "
        "列；制表符分隔），与新建任务读到的相同",
        {{"文件", "订单表格（.xlsx、.xlsm、.xls、.ods、.csv 或 .txt）", false, CommandStream::Input}},
        {{"show-map", {}, "只显示各字段取自哪一列"},
         {"merge-repeats", {}, "一个订单的多行商品合为一行"},
         {"group", "分组编号", "按该分组记住的列选择读取"},
         {"all-columns", {}, "输出每个订单表头行的每一列，第一行是表头"},
         {"json", {}, "与 --all-columns 一起：输出 JSON 数组，每个订单一个对象"}}};
    return syntax;
}

namespace {
// The lines of read-sheet wait in a temporary file until the file is read: a file whose rows are
// stored out of order is read again and its rows come again, so nothing is written before the end.
class TLineSpool
{
public:
    bool open() { return m_file.open(); }
    void write(const QStringList &texts) { writeOrder(m_text, texts, m_line); }
    // Drops everything spooled so far; pending text is flushed first, so nothing still buffered
    // lands after the truncation.
    void clear()
    {
        m_text.flush();
        m_file.resize(0);
        m_file.seek(0);
    }
    // Flushes the spool's text into the file, and any text already waiting in `out`, so the copied
    // bytes come after it. With a device, the bytes are written as they are. Without one, a
    // stateful UTF-8 decoder turns them into text and keeps a character whole when it is split
    // between two 1 MiB chunks.
    void copyTo(QTextStream &out)
    {
        m_text.flush();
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
    QTextStream m_text{&m_file};
    QString m_line;
};

// The JSON keys of a header: its texts, the column letter for an empty one, and the letter added
// to a text that came before.
QStringList jsonKeys(const QStringList &header)
{
    QStringList keys;
    for (qsizetype c = 0; c < header.size(); ++c) {
        const QString letter = OrderFields::columnLetters(int(c) + 1);
        QString key = header.at(c).trimmed().isEmpty() ? letter : header.at(c);
        if (keys.contains(key))
            key += QStringLiteral(" (%1)").arg(letter);
        keys << key;
    }
    return keys;
}

// `read-sheet --all-columns`: every order with the text of each column of the header row.
TFill writeAllColumns(const TSheetReader &sheet, const TOrderColumns &columns, bool merge, bool json,
                      QTextStream &out)
{
    const QStringList header = headerOf(sheet, columns);
    const int width = int(header.size());
    const TOrders all = orders(sheet, columns, merge);
    ListWriter list(out, json, jsonKeys(header));
    if (!json) {
        for (const QString &name : header)
            list.field(name);
        list.endRow();
    }
    for (qsizetype i = 0; i < all.rows.size(); ++i) {
        const QStringList texts = merge ? columnTexts(sheet, all.lineRows.at(i), width)
                                        : columnTexts(sheet, all.sheetRows.at(i), width);
        for (const QString &text : texts)
            list.field(text);
        list.endRow();
    }
    list.finish();
    out.flush();
    // Returns the orders' counts, for the time notes.
    return all;
}

// The group's remembered choice of columns, or recognition; false with the message written.
bool choiceOf(const CommandArgs &args, TColumnChoice &choose, QTextStream &err)
{
    choose = &TOrderColumns::recognise;
    if (!args.isSet(QStringLiteral("group")))
        return true;
    bool ok = false;
    const int dirID = args.value(QStringLiteral("group")).trimmed().toInt(&ok);
    if (!ok) {
        err << QStringLiteral("分组编号应是整数：") << args.value(QStringLiteral("group")) << Qt::endl;
        return false;
    }
    if (!frmDbConnect) {
        err << QStringLiteral("无法打开数据库，读不到分组记住的列选择") << Qt::endl;
        return false;
    }
    choose = ColumnMemory::columnsFor(frmDbConnect->con, dirID);
    return true;
}
} // namespace

// Exit status is 2 for bad arguments, 1 when the file cannot be read or has no receiver's name
// column (also with --show-map), and 0 otherwise.
int runReadSheet(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    CommandArgs args;
    if (!args.parse(readSheetSyntax(), arguments, err))
        return 2;
    const QString fileName = args.positional().constFirst();
    const bool showMap = args.isSet(QStringLiteral("show-map"));
    const bool merge = args.isSet(QStringLiteral("merge-repeats"));
    const bool allColumns = args.isSet(QStringLiteral("all-columns"));
    const bool json = args.isSet(QStringLiteral("json"));
    if (json && !allColumns) {
        err << QStringLiteral("--json 只能与 --all-columns 一起用") << Qt::endl;
        return 2;
    }
    TColumnChoice choose;
    if (!choiceOf(args, choose, err))
        return 2;
    QString error;
    std::unique_ptr<TSheetReader> sheet;
    TLineSpool spool;
    TFill fill;
    bool streamed = false;
    // Streaming is tried only for plain output and only when the spool file opens; the other
    // options read the whole sheet below.
    if (!merge && !showMap && !allColumns && spool.open()) {
        // Each order is written as its row is read: the sheet is never held whole. That needs the
        // header in row 1; a sheet without one is read whole below.
        std::optional<TOrderColumns> columns;
        bool headerFirst = true;
        QList<int> unreadable;
        TSheetOptions options;
        options.columnsBelowHeader = [&](const QStringList &row1) {
            headerFirst = OrderHeaders::score(row1) > 0;
            // When row 1 names nothing known, streaming is off and the sink stops at its first
            // row.
            return headerFirst ? usedColumns(choose(row1)) : std::vector<int>{};
        };
        options.rowSink = [&](const TSheetReader &rows, int row) {
            if (!headerFirst)
                return false;
            if (!columns) {
                columns = choose(rowTexts(rows, 1));
                // With no receiver's name in row 1, the sink stops and the file is read whole
                // below, where the header search may find a later row.
                if (columns->needsName())
                    return false;
            }
            unreadable.clear();
            const QStringList texts = fields(rows, row, *columns, &unreadable);
            if (isOrder(texts, fill)) {
                countTimes(fill, unreadable);
                spool.write(texts);
            }
            return true;
        };
        options.restartRows = [&] {
            columns.reset();
            // The reader is going over the rows again, so the counts and spooled lines of the
            // earlier pass are dropped.
            fill = {};
            spool.clear();
        };
        sheet = TSheetReader::open(fileName, &error, options);
        // Streaming counts only when row 1 was a header with a receiver's name. Otherwise its
        // counts are dropped and the file is opened again below.
        streamed = headerFirst && !(columns && columns->needsName());
        if (!streamed)
            fill = {};
    }
    if (!streamed)
        sheet = allColumns ? open(fileName, &error) : openFor(fileName, &error, choose);
    if (!sheet) {
        err << QStringLiteral("无法读取文件：") << error << Qt::endl;
        return 1;
    }
    const QStringList headers = header(*sheet);
    // The header and the columns come from the searched header row, also after streaming.
    const TOrderColumns columns = columnsOf(*sheet, choose);
    if (showMap) {
        // Remembered and Header each have their own line; any other source prints the A-to-H line.
        out << (columns.source() == TOrderColumns::Source::Remembered ? QStringLiteral("按分组记住的列")
                : columns.source() == TOrderColumns::Source::Header
                    ? (columns.headerRow() == 1
                           ? QStringLiteral("按表头识别")
                           : QStringLiteral("按第 %1 行的表头识别").arg(columns.headerRow()))
                    : QStringLiteral("按 A 到 H 列"))
            << '\n';
        // When the reader passed over a sheet, the map also names the sheet that was actually
        // read.
        if (!sheet->passedOver().isEmpty())
            out << QStringLiteral("工作表 ← “%1”（当前工作表“%2”是图表，没有数据）")
                       .arg(sheet->sheetName(), sheet->passedOver())
                << '\n';
        for (int f = 0; f < OrderFields::Count; ++f)
            out << columns.describe(f, headers) << '\n';
        out.flush();
        // Exits with 1 when the map has no receiver's name, as a full reading would refuse it.
        return columns.needsName() ? 1 : 0;
    }
    if (columns.needsName()) {
        err << TOrderColumns::missingNameMessage(headers) << Qt::endl;
        return 1;
    }
    if (allColumns) {
        fill = writeAllColumns(*sheet, columns, merge, json, out);
    } else if (streamed) {
        // Streamed lines are written only now, after the whole file was read, so a restart never
        // leaves partial output.
        spool.copyTo(out);
    } else {
        // Read whole: the orders, merged when asked, are written one line each.
        const TOrders all = orders(*sheet, columns, merge);
        fill = all;
        QString line;
        for (const QStringList &texts : all.rows)
            writeOrder(out, texts, line);
    }
    out.flush();
    // Time notes go to the error stream after all output.
    for (const QString &note : timeNotes(fill))
        err << note << Qt::endl;
    return 0;
}

} // namespace OrderSheet
