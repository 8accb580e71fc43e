/*
 * Opens a spreadsheet file, chooses a format reader from its first bytes, and gathers the cells
 * that reader hands to a Builder into a TSheetReader. Each cell is a record of row, column, block,
 * offset and length that points into large UTF-16 blocks. The records are kept sorted by row, then
 * column, so cellView() can binary search them. When the options carry a rowSink, the Builder
 * hands each finished row from row 2 on to it and then drops that row's cells and text, keeping
 * only the header row. If rows arrive out of order, open() reads the file again whole and hands
 * the rows on afterwards.
 */
#include "platform/sheet/SheetReader.h"

#include "platform/sheet/SheetLog.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

Q_LOGGING_CATEGORY(lcSheet, "scrivora.sheet", QtCriticalMsg)

namespace {

// True at a NUL or at a control byte other than tab, newline, carriage return, form feed or 0x1A.
// For example, "a,b\r\n" counts as text, while a single 0x01 byte counts as binary.
bool hasBinaryBytes(const QByteArray &head)
{
    for (const char ch : head) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1a))
            return true;
    }
    return false;
}

// Looks at the first 1024 bytes only, lowercased and without a UTF-8 byte order mark. It accepts a
// doctype, html or table tag at the start, or any markup at the start that names html or table
// further on.
bool looksLikeHtml(const QByteArray &head)
{
    QByteArray lower = head.left(1024).toLower();
    if (lower.startsWith("\xEF\xBB\xBF"))
        lower.remove(0, 3);
    const QByteArray start = lower.trimmed();
    return (start.startsWith("<!doctype html") || start.startsWith("<html") || start.startsWith("<table") ||
            (start.startsWith("<") && (lower.contains("<html") || lower.contains("<table"))));
}

} // namespace

std::unique_ptr<TSheetReader> TSheetReader::open(const QString &fileName, QString *error,
                                                 const TSheetOptions &options)
{
    QString reason;
    // Logs the cause, copies it to `error` when given, and yields null, so every check can simply
    // return fail(...).
    auto fail = [&](const QString &text) {
        qCWarning(lcSheet) << "cannot read" << fileName << text;
        if (error)
            *error = text;
        return std::unique_ptr<TSheetReader>();
    };
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.exists())
        return fail(QStringLiteral("文件不存在"));
    if (info.isDir())
        return fail(QStringLiteral("这是一个文件夹，不是文件"));
    // A pipe or a device would block the reader or never end.
    if (!info.isFile())
        return fail(QStringLiteral("不是普通文件，无法读取"));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.error() == QFileDevice::PermissionsError ? QStringLiteral("没有读取这个文件的权限")
                                                                  : QStringLiteral("无法打开文件"));
    if (file.size() == 0)
        return fail(QStringLiteral("文件是空的"));
    // Only the first 4 KB decides the format; a shorter file gives a shorter head.
    const QByteArray head = file.read(4096);

    auto sheet = std::unique_ptr<TSheetReader>(new TSheetReader);
    Builder builder(*sheet, options);
    bool ok = false;
    // Zip containers are handed on by name, so the file is closed before their reader runs.
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06") || head.startsWith("PK\x07\x08")) {
        file.close();
        ok = SheetFormats::readZip(fileName, builder);
    } else if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        file.close();
        ok = SheetFormats::readXls(fileName, builder);
    } else if (head.startsWith("%PDF")) {
        return fail(QStringLiteral("这是 PDF 文档，不是电子表格文件"));
    } else if (!head.startsWith("\xFF\xFE") && !head.startsWith("\xFE\xFF") && hasBinaryBytes(head)) {
        return fail(QStringLiteral("不是可识别的电子表格文件（支持 xlsx、xlsm、xls、ods 和 csv）"));
    } else {
        // An XML spreadsheet is streamed; other text is read whole. The first megabyte must be text.
        const bool xml = SheetFormats::isXmlSpreadsheet(head);
        if (!xml && file.size() > SheetLimits::maxCsvBytes)
            return fail(QStringLiteral("文本文件太大（超过 256 MB）"));
        file.seek(0);
        // The 4 KB check is repeated over the first megabyte, so binary data that starts late is
        // still refused before any text reader runs.
        const QByteArray start = file.read(1 << 20);
        if (!head.startsWith("\xFF\xFE") && !head.startsWith("\xFE\xFF") && hasBinaryBytes(start))
            return fail(QStringLiteral("不是可识别的电子表格文件（支持 xlsx、xlsm、xls、ods 和 csv）"));
        if (xml) {
            file.close();
            ok = SheetFormats::readXmlSpreadsheet(fileName, head, builder);
        } else {
            // Mapped, not copied: the readers only look at the bytes, and cut out each field.
            const qint64 size = file.size();
            // The mapping lives as long as `file` stays open, which is until open() returns.
            // `bytes` only points into it, so the readers must be done by then.
            const uchar *mapped = file.map(0, size);
            QByteArray bytes;
            if (mapped) {
                bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), size);
            } else {
                file.seek(0);
                bytes = file.readAll();
            }
            // A failed read, or a mapping shorter than the file, ends the read here instead of
            // parsing part of the file.
            if (bytes.size() != size)
                return fail(QStringLiteral("读取文件时出错"));
            if (looksLikeHtml(head)) {
                // Many back ends export a web page under an .xls name.
                ok = SheetFormats::readHtml(bytes, builder);
            } else {
                ok = SheetFormats::readCsv(bytes, builder);
            }
        }
    }
    // unordered() is set only while a rowSink is present. The second open() runs without one, so
    // it cannot come back here, and the recursion ends after one level.
    if (!ok && builder.unordered()) {
        // Rows out of order cannot be handed on as they come: read every column whole, then hand
        // on its rows.
        if (options.restartRows)
            options.restartRows();
        TSheetOptions whole = options;
        whole.rowSink = {};
        whole.restartRows = {};
        whole.columnsBelowHeader = {};
        sheet = open(fileName, error, whole);
        if (!sheet)
            return sheet;
        // The cells are sorted, so each row from 2 on is handed on once, at its first cell. For
        // example, rows 1,1,2,3,3 hand on 2 and then 3; row 1, the header, is never handed on.
        for (size_t i = 0; i < sheet->m_cells.size(); ++i) {
            const int row = sheet->m_cells[i].row;
            if (row >= 2 && (i == 0 || sheet->m_cells[i - 1].row != row) && !options.rowSink(*sheet, row))
                return fail(QStringLiteral("读取已取消"));
        }
        return sheet;
    }
    // finish() hands on the last row and sorts the cells. When a reader failed without setting an
    // error, the generic damaged-file message is used.
    if (!ok || !builder.finish())
        return fail(builder.error.isEmpty() ? QStringLiteral("文件已损坏") : builder.error);
    return sheet;
}

QStringView TSheetReader::cellView(int row, int column) const
{
    if (m_cells.empty())
        return {};
    // Orders cells by row, then column; lower_bound needs the cells already sorted, which finish()
    // ensures.
    auto less = [](const Cell &c, std::pair<int, int> key) {
        return c.row < key.first || (c.row == key.first && c.column < key.second);
    };
    // Cells are mostly asked for in order: try the neighbour of the last hit first.
    if (m_hint < m_cells.size()) {
        const Cell &c = m_cells[m_hint];
        if (c.row == row && c.column == column)
            return textOf(c);
        if (m_hint + 1 < m_cells.size()) {
            const Cell &n = m_cells[m_hint + 1];
            // For example, a hint at (5,2) with (5,3) next to it answers a request for (5,3)
            // without a search, and moves the hint on to it.
            if (n.row == row && n.column == column)
                return textOf(m_cells[++m_hint]);
        }
    }
    const auto it = std::lower_bound(m_cells.begin(), m_cells.end(), std::make_pair(row, column), less);
    // A miss returns an empty view and leaves the hint where it was.
    if (it == m_cells.end() || it->row != row || it->column != column)
        return {};
    m_hint = size_t(it - m_cells.begin());
    return textOf(*it);
}

void TSheetReader::append(int row, int column, QStringView text)
{
    constexpr qsizetype blockChars = qsizetype(1) << 18;
    // Blocks hold 2^18 characters, and a longer text gets a block of exactly its own size. Blocks
    // never move, so the offsets stored in cells stay valid. The unused tail of a full block is
    // left behind: 262140 used plus a 10-character text opens a new block.
    if (m_blocks.empty() || m_blockUsed + text.size() > m_blockSize) {
        m_blockSize = std::max(blockChars, text.size());
        m_blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(size_t(m_blockSize)));
        m_blockUsed = 0;
    }
    char16_t *at = m_blocks.back().get() + m_blockUsed;
    std::memcpy(at, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    m_cells.push_back({row, column, quint32(m_blocks.size() - 1), quint32(m_blockUsed), qint32(text.size())});
    m_blockUsed += text.size();
}

void TSheetReader::Builder::reserve(qint64 cells)
{
    // A negative estimate reserves nothing, and a huge one is capped at the cell limit.
    m_sheet.m_cells.reserve(size_t(std::clamp<qint64>(cells, 0, SheetLimits::maxCells)));
}

bool TSheetReader::Builder::addCell(int row, int column, QStringView text)
{
    // Rows or columns below 1 are dropped without an error.
    if (row < 1 || column < 1)
        return true;
    if (row > SheetLimits::maxRows) {
        error = QStringLiteral("表格超过 1048576 行，无法读取");
        return false;
    }
    if (column > SheetLimits::maxColumns) {
        error = QStringLiteral("表格超过 16384 列，无法读取");
        return false;
    }
    // The range grows for every cell in bounds, including empty cells and cells in columns that
    // are not kept.
    TSheetRange &r = m_sheet.m_range;
    if (r.lastRow == 0) {
        r = {row, row, column, column};
    } else {
        r.firstRow = std::min(r.firstRow, row);
        r.lastRow = std::max(r.lastRow, row);
        r.firstColumn = std::min(r.firstColumn, column);
        r.lastColumn = std::max(r.lastColumn, column);
    }
    if (text.isEmpty() || !keeps(row, column))
        return true;
    if (m_keptCells >= SheetLimits::maxCells) {
        error = QStringLiteral("表格的单元格太多，无法读取");
        return false;
    }
    if (!countText(text.size()))
        return false;
    ++m_keptCells;
    // The first cell of a new row hands on the row before it. A row lower than the current one
    // cannot be handed on, so it marks the sheet unordered and stops.
    if (m_options.rowSink && row != m_row) {
        if (row < m_row) {
            m_unordered = true;
            error = QStringLiteral("表格的行没有按顺序存放");
            return false;
        }
        if (!handOnRow())
            return false;
        m_row = row;
    }
    auto &cells = m_sheet.m_cells;
    // A cell at or before the last one's position clears m_sorted, so sortCells() will sort the
    // cells and drop duplicates.
    if (m_sorted && !cells.empty()) {
        const Cell &last = cells.back();
        if (row < last.row || (row == last.row && column <= last.column))
            m_sorted = false;
    }
    m_sheet.append(row, column, text);
    return true;
}

// Hands the gathered row on and forgets it; row 1 stays, it is the header.
bool TSheetReader::Builder::handOnRow()
{
    auto &cells = m_sheet.m_cells;
    // Rows from 2 on are handed on and then cut back to the header's cells and block state, so the
    // next row reuses that memory. At m_row 0 or 1 nothing is handed on; the calls record where
    // the header ends.
    if (m_row >= 2) {
        sortCells();
        m_handedOn = true;
        if (!m_options.rowSink(m_sheet, m_row)) {
            error = QStringLiteral("读取已取消");
            return false;
        }
        cells.resize(m_rowStart);
        m_sheet.m_blocks.resize(m_rowBlocks);
        m_sheet.m_blockUsed = m_rowBlockUsed;
        m_sheet.m_blockSize = m_rowBlockSize;
        m_sheet.m_hint = 0;
    } else {
        sortCells();
        m_rowStart = cells.size();
        m_rowBlocks = m_sheet.m_blocks.size();
        m_rowBlockUsed = m_sheet.m_blockUsed;
        m_rowBlockSize = m_sheet.m_blockSize;
    }
    return true;
}

void TSheetReader::Builder::chooseColumns()
{
    QStringList header;
    for (const Cell &c : m_sheet.m_cells) {
        if (c.row != 1)
            continue;
        // Header cells go to index column − 1, with gaps left empty. For example, headers in
        // columns 1 and 3 give ["A", "", "C"].
        while (header.size() < c.column)
            header << QString();
        header[c.column - 1] = m_sheet.textOf(c).toString();
    }
    auto &kept = m_sheet.m_keptColumns;
    for (const int column : m_options.columnsBelowHeader(header)) {
        // Columns out of range from the callback are ignored, and the others are flagged by their
        // 1-based number.
        if (column < 1 || column > SheetLimits::maxColumns)
            continue;
        if (kept.size() <= size_t(column))
            kept.resize(size_t(column) + 1, 0);
        kept[size_t(column)] = 1;
    }
    m_sheet.m_selective = true;
}

bool TSheetReader::Builder::addRepeated(int row, int column, int rows, int columns, const QString &text)
{
    if (rows <= 0 || columns <= 0)
        return true;
    if (text.isEmpty())
        return true; // empty cells are only place holders
    const qint64 lastRow = qint64(row) + rows - 1;
    const qint64 lastColumn = qint64(column) + columns - 1;
    // A run past the limits is reduced to one out-of-range addCell(), which sets the size error
    // and fails.
    if (lastRow > SheetLimits::maxRows)
        return addCell(SheetLimits::maxRows + 1, column, text);
    if (lastColumn > SheetLimits::maxColumns)
        return addCell(row, SheetLimits::maxColumns + 1, text);
    for (int r = row; r <= lastRow; ++r) {
        // Copies right of the kept columns only widen the range.
        const int keptLast =
            m_options.maxColumn > 0 ? std::min<int>(int(lastColumn), m_options.maxColumn) : int(lastColumn);
        for (int c = column; c <= keptLast; ++c)
            if (!addCell(r, c, text))
                return false;
        // Past maxColumn, only the first and last copies are added, which widen the range just as
        // all of them would. For example, column 1, 100 columns and maxColumn 10 add columns 1–10,
        // then 11 and 100.
        if (keptLast < lastColumn &&
            (!addCell(r, std::max(column, keptLast + 1), text) || !addCell(r, int(lastColumn), text)))
            return false;
    }
    return true;
}

bool TSheetReader::Builder::countText(qint64 chars)
{
    // The total covers all kept text since the last restart.
    m_chars += chars;
    if (m_chars > SheetLimits::maxTextChars) {
        error = QStringLiteral("表格中的文字太多，无法读取");
        return false;
    }
    return true;
}

bool TSheetReader::Builder::restart()
{
    TSheetReader &s = m_sheet;
    s.m_range = {};
    s.m_cells.clear();
    s.m_blocks.clear();
    s.m_blockUsed = s.m_blockSize = 0;
    s.m_hint = 0;
    s.m_selective = false;
    s.m_keptColumns.clear();
    // Rows already handed on can only be taken back through restartRows. Without it this returns
    // false, leaves `error` unset, and leaves the builder's counts as they were.
    if (m_handedOn) {
        if (!m_options.restartRows)
            return false;
        m_options.restartRows();
    }
    m_chars = 0;
    m_keptCells = 0;
    m_sorted = true;
    m_row = 0;
    m_rowStart = m_rowBlocks = 0;
    m_rowBlockUsed = m_rowBlockSize = 0;
    m_handedOn = false;
    return true;
}

bool TSheetReader::Builder::finish()
{
    // A sheet with only a header hands nothing on here; its cells stay in the sheet.
    if (m_options.rowSink && !handOnRow())
        return false;
    sortCells();
    return true;
}

void TSheetReader::Builder::sortCells()
{
    if (m_sorted)
        return;
    auto &cells = m_sheet.m_cells;
    // The sort is stable, so duplicates keep their write order, and the pass below keeps the last
    // one. For example, (2,3,"a") followed by (2,3,"b") keeps "b".
    std::stable_sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) {
        return a.row < b.row || (a.row == b.row && a.column < b.column);
    });
    // A cell written twice keeps its last value.
    std::vector<Cell> unique;
    unique.reserve(cells.size());
    for (Cell &c : cells) {
        if (!unique.empty() && unique.back().row == c.row && unique.back().column == c.column)
            unique.back() = std::move(c);
        else
            unique.push_back(std::move(c));
    }
    cells.swap(unique);
    m_sorted = true;
    // Dropping duplicates can shift cells, so the start of the current row is found again as the
    // first cell after row 1.
    if (m_options.rowSink && m_row >= 2)
        m_rowStart = size_t(std::find_if(cells.begin(), cells.end(), [](const Cell &c) { return c.row > 1; }) -
                            cells.begin());
}
