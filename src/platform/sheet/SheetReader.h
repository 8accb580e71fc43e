#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// The cells a sheet uses, 1-based; empty when lastRow is 0.
struct TSheetRange
{
    int firstRow = 0;
    int lastRow = 0;
    int firstColumn = 0;
    int lastColumn = 0;
    bool isEmpty() const { return lastRow == 0; }
};

class TSheetReader;

struct TSheetOptions
{
    // Cells right of this column are counted in the used range but their text is not kept
    // (0: keep every column). Readers of a fixed layout keep only what they use.
    int maxColumn = 0;
    // Called once row 1 is read (when the first cell below it arrives) with row 1's texts, index 0
    // being column A: the columns whose cells below row 1 are converted and kept. Cells of other
    // columns there only count in the used range. Unset: every column.
    std::function<std::vector<int>(const QStringList &header)> columnsBelowHeader;
    // Called now and then while the file is read; returning false abandons the reading.
    std::function<bool()> progress;
    // Largest decompressed part of a zip workbook that is read.
    qint64 maxPartBytes = qint64(1) << 30;
    // When set, the rows below row 1 are handed on here as they are read instead of kept: called
    // with the sheet holding row 1 and `row` (2 and on, in order, each once; rows with no text
    // kept are left out). Returning false abandons the reading. A file whose rows are stored out
    // of order is read again whole: `restartRows` is called first, the consumer forgets the rows
    // it was given, and every row comes again.
    std::function<bool(const TSheetReader &sheet, int row)> rowSink;
    std::function<void()> restartRows;
};

// Limits that keep a hostile or broken file from taking the machine.
namespace SheetLimits {
constexpr int maxRows = 1048576;
constexpr int maxColumns = 16384;
constexpr qint64 maxTextChars = qint64(256) << 20; // all cell and string text together
constexpr qint64 maxCells = qint64(16) << 20;      // cells whose text is kept
constexpr qint64 maxCsvBytes = qint64(256) << 20;  // text files (csv, web pages) are read whole
// Markup of a workbook's XML: attributes of one element, namespace declarations in scope at once,
// and elements of a part that describes the workbook rather than holding its cells.
constexpr int maxAttributes = 256;
constexpr int maxNamespaces = 256;
constexpr qint64 maxPartElements = qint64(1) << 20;
} // namespace SheetLimits

// One sheet of a workbook read into memory: the active sheet of an .xlsx/.xlsm, .ods or .xls
// workbook or of an Excel 2003 XML spreadsheet, the one table of a .csv text file, or the first
// table of a web page saved as a spreadsheet. The kind of
// file is told by its content, not by its name. Every cell is held as the text of the CellText
// conversion. Reading runs on any one thread; the progress callback is called on that thread.
class TSheetReader
{
public:
    enum class Kind { Xlsx, Ods, Xls, Csv, XmlSpreadsheet, Html };

    // Null on failure, with a Chinese reason in `error` ("文件是空的", "文件已损坏" ...).
    static std::unique_ptr<TSheetReader> open(const QString &fileName, QString *error,
                                              const TSheetOptions &options = {});

    Kind kind() const { return m_kind; }
    QStringList sheetNames() const { return m_sheetNames; }
    QString sheetName() const { return m_sheetName; }
    // The active sheet when it held no cells to read (a chart) and sheetName() was read instead;
    // empty when the active sheet was read.
    QString passedOver() const { return m_passedOver; }
    TSheetRange usedRange() const { return m_range; }
    // Empty for cells outside the range, empty cells and columns beyond TSheetOptions::maxColumn.
    QString cellText(int row, int column) const { return cellView(row, column).toString(); }
    // The same without a copy; valid until the sheet changes.
    QStringView cellView(int row, int column) const;
    // Whether the cells of a column below row 1 were kept (see TSheetOptions::columnsBelowHeader).
    bool keptBelowHeader(int column) const
    {
        return !m_selective ||
               (column >= 0 && size_t(column) < m_keptColumns.size() && m_keptColumns[size_t(column)]);
    }

    // Used by the format readers while they fill the sheet.
    class Builder;

private:
    // Cell texts are kept end to end in large blocks rather than one allocation per cell: a sheet
    // of a million short cells then costs little more than its characters.
    struct Cell
    {
        int row;
        int column;
        quint32 block;
        quint32 offset;
        qint32 length;
    };
    void append(int row, int column, QStringView text);

    Kind m_kind = Kind::Csv;
    QStringList m_sheetNames;
    QString m_sheetName;
    QString m_passedOver;
    TSheetRange m_range;
    std::vector<Cell> m_cells; // sorted by row, then column
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    qsizetype m_blockUsed = 0; // characters used in the last block
    qsizetype m_blockSize = 0;
    mutable size_t m_hint = 0;
    bool m_selective = false;
    std::vector<char> m_keptColumns; // by column number, when selective
    QStringView textOf(const Cell &c) const
    {
        return QStringView(m_blocks[c.block].get() + c.offset, c.length);
    }
};

// Fills a TSheetReader; the format readers report every cell they meet through it.
class TSheetReader::Builder
{
public:
    Builder(TSheetReader &sheet, const TSheetOptions &options) : m_sheet(sheet), m_options(options) {}

    void setKind(Kind kind) { m_sheet.m_kind = kind; }
    void setSheets(const QStringList &names, const QString &active)
    {
        m_sheet.m_sheetNames = names;
        m_sheet.m_sheetName = active;
    }
    void setPassedOver(const QString &name) { m_sheet.m_passedOver = name; }
    // A cell present in the sheet: it counts in the used range even when its text is empty.
    // False (with `error` set) when a limit is passed.
    bool addCell(int row, int column, QStringView text);
    // A cell repeated over `columns` columns and `rows` rows (ODS), without storing empties.
    bool addRepeated(int row, int column, int rows, int columns, const QString &text);
    // Counts text held outside the cells (shared strings); false past the limit.
    bool countText(qint64 chars);
    // Room for this many kept cells, told by the reader when it knows the sheet's size up front.
    void reserve(qint64 cells);
    // Whether a cell keeps its text; readers ask before converting it.
    bool keeps(int row, int column)
    {
        if (m_options.maxColumn > 0 && column > m_options.maxColumn)
            return false;
        if (row <= 1 || !m_options.columnsBelowHeader)
            return true;
        if (!m_sheet.m_selective)
            chooseColumns();
        return m_sheet.keptBelowHeader(column);
    }
    // Whether the columns below the header have been chosen, so keeps() may leave some out.
    bool columnsChosen() const { return m_sheet.m_selective; }
    bool progress() const { return !m_options.progress || m_options.progress(); }
    qint64 maxPartBytes() const { return m_options.maxPartBytes; }
    // False when the last row was refused by TSheetOptions::rowSink.
    bool finish();
    // Forgets every cell so far, for a reader that found it read the wrong sheet.
    bool restart();
    // Whether rows came out of order while they were handed on.
    bool unordered() const { return m_unordered; }

    QString error;

private:
    void chooseColumns();
    void sortCells();
    bool handOnRow();

    TSheetReader &m_sheet;
    const TSheetOptions &m_options;
    qint64 m_chars = 0;
    qint64 m_keptCells = 0;
    bool m_sorted = true;
    // While rows are handed on: the row being gathered, where its cells start, whether any was
    // handed on yet.
    int m_row = 0;
    size_t m_rowStart = 0;
    size_t m_rowBlocks = 0;
    qsizetype m_rowBlockUsed = 0;
    qsizetype m_rowBlockSize = 0;
    bool m_handedOn = false;
    bool m_unordered = false;
};

// The format readers; each returns false with `builder.error` set.
namespace SheetFormats {
// A zip package: an OOXML workbook (xlsx, xlsm) or an OpenDocument spreadsheet (ods).
bool readZip(const QString &fileName, TSheetReader::Builder &builder);
bool readXls(const QString &fileName, TSheetReader::Builder &builder);
// The workbook stream of an .xls compound file (BIFF8, or BIFF5 of Excel 5.0/95).
bool readBiff(const QByteArray &stream, TSheetReader::Builder &builder);
// A web page saved as a spreadsheet: its first table.
bool readHtml(const QByteArray &page, TSheetReader::Builder &builder);
bool readCsv(const QByteArray &bytes, TSheetReader::Builder &builder);
// The XML spreadsheet of Excel 2003 (often exported under an .xls name).
bool isXmlSpreadsheet(const QByteArray &head);
// Streamed from the file in pieces; `head` is its start.
bool readXmlSpreadsheet(const QString &fileName, const QByteArray &head, TSheetReader::Builder &builder);
// Whether the bytes are well-formed UTF-8.
bool isUtf8(QByteArrayView bytes);
// The text of CSV bytes: UTF-8 with or without BOM, else GB18030. False when neither fits.
[[nodiscard]] bool decodeText(const QByteArray &bytes, QString *text);
} // namespace SheetFormats
