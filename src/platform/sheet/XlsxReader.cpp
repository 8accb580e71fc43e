/*
 * Reads the shown worksheet of an XLSX package into a TSheetReader::Builder, and readZip decides
 * whether a zip archive goes to this reader or to the ODS reader. readXlsxPackage follows
 * relationships from the package root to the workbook. It then reads the workbook for tab order,
 * active tab and date system, and the styles for which cell formats show dates. Next come the
 * shared strings, stored in a TStringTable, and last the sheet is streamed through TSheetHandler.
 * Each cell becomes text (shared string, inline string, boolean, date or number) and goes to the
 * builder with its row and column. The string table and the date flags must be complete before the
 * sheet is read, since the sheet handler holds references to both.
 */
#include "platform/sheet/CellText.h"
#include "platform/sheet/PlainXml.h"
#include "platform/sheet/SheetReader.h"
#include "platform/sheet/ZipPart.h"

#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Compares the element's local name, so a prefixed element matches by the part after its colon.
bool isName(const QXmlStreamReader &xml, QLatin1StringView name)
{
    return xml.name() == name;
}

// Control characters in OOXML strings are written as _xHHHH_.
void unescapeOoxml(QString &text)
{
    // Most strings hold no escape, so they are left untouched without building a copy.
    if (!text.contains(QLatin1String("_x")))
        return;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape is exactly seven characters ("_x", four hex digits, "_"), so i + 6 must still
        // fall inside the text.
        if (text.at(i) == QLatin1Char('_') && i + 6 < text.size() && text.at(i + 1) == QLatin1Char('x') &&
            text.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            // For "_x000D_" the digits parse as 0x000D and one QChar is appended; i += 6 plus the
            // loop's ++i then moves past the closing underscore. Text such as "_xZZZZ_" fails to
            // parse and is copied character by character.
            const uint code = QStringView(text).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out.append(QChar(char16_t(code)));
                i += 6;
                continue;
            }
        }
        out.append(text.at(i));
    }
    text = out;
}

// One entry of a .rels part: the relationship type URI and its target, already resolved to a part
// name inside the archive.
struct Relationship
{
    QString type;
    QString target;
};

// Keeps the trailing slash so a relative target can be appended: "xl/workbook.xml" gives "xl/",
// and a name with no slash gives an empty string.
QString folderOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A workbook's relationships are its sheets and a few more parts: far fewer than this.
constexpr qint64 maxRelationshipElements = qint64(1) << 16;

// Relationships of a part, by id; none when the part has none. False (with the builder's error
// set) when they cannot be read.
bool readRelationships(const TZipArchive &zip, const QString &part, QHash<QString, Relationship> *map,
                       TSheetReader::Builder &builder)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    // The .rels part sits in a _rels folder beside its part: "xl/workbook.xml" maps to
    // "xl/_rels/workbook.xml.rels". The empty name used for the package root maps to
    // "_rels/.rels", since slash is then -1.
    const QString relsName =
        part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
    // A part without a .rels part simply has no relationships, which is not an error.
    if (!zip.contains(relsName))
        return true;
    return zip.parseXml(
        relsName,
        [&](QXmlStreamReader &xml) {
            while (!xml.atEnd()) {
                if (xml.readNext() == QXmlStreamReader::StartElement &&
                    isName(xml, QLatin1StringView("Relationship"))) {
                    const auto attrs = xml.attributes();
                    // External targets point outside the archive and cannot be opened as parts, so
                    // they stay out of the map.
                    if (attrs.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                        continue;
                    // Keyed by Id; a repeated Id replaces the earlier entry.
                    map->insert(
                        attrs.value(QLatin1String("Id")).toString(),
                        {attrs.value(QLatin1String("Type")).toString(),
                         resolvePartName(folderOf(part), attrs.value(QLatin1String("Target")).toString())});
                }
            }
            return true;
        },
        &builder.error, [&] { return builder.progress(); }, qint64(64) << 20, maxRelationshipElements);
}

QString targetOfType(const QHash<QString, Relationship> &rels, QLatin1StringView typeEnd)
{
    // Matches on the end of the type URI, so "/styles" finds a relationship whose type ends in
    // ".../styles"; an empty string comes back when none matches.
    for (auto it = rels.cbegin(); it != rels.cend(); ++it)
        if (it->type.endsWith(typeEnd))
            return it->target;
    return {};
}

// One <sheet> of the workbook: its tab name and the id of its relationship in the workbook's
// .rels.
struct SheetEntry
{
    QString name;
    QString relId;
};

// Column and row of a reference such as "AB12"; 0 for a part that is missing.
void parseReference(const char *ref, int *row, int *column)
{
    // Letters build base-26 digits with A as 1: for "AB12" the column goes 1, then 1*26+2 = 28,
    // and the digits then give row 12.
    int c = 0;
    for (;; ++ref) {
        const char ch = *ref;
        if (ch >= 'A' && ch <= 'Z')
            c = c * 26 + (ch - 'A' + 1);
        else if (ch >= 'a' && ch <= 'z')
            c = c * 26 + (ch - 'a' + 1);
        else
            break;
        // Clamping to one past the limit stops a long run of letters from overflowing int, while
        // still marking the column as out of range.
        if (c > SheetLimits::maxColumns + 1)
            c = SheetLimits::maxColumns + 1;
    }
    qint64 r = 0;
    for (; *ref >= '0' && *ref <= '9'; ++ref) {
        r = r * 10 + (*ref - '0');
        // Rows are clamped the same way, so a long run of digits stays one past maxRows.
        if (r > SheetLimits::maxRows + 1)
            r = SheetLimits::maxRows + 1;
    }
    *column = c;
    *row = int(r);
}

int toIndex(QStringView text, int fallback)
{
    // Text that is not a number, or is negative, yields the fallback; large values are clamped to
    // maxRows + 1 so the int cast cannot overflow.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0)
        return fallback;
    return int(std::min<qint64>(value, SheetLimits::maxRows + 1));
}

// A cell holds at most 32,767 characters in the spreadsheet programs; more is cut off here.
constexpr size_t maxCellBytes = size_t(1) << 20;

bool is(const char *a, const char *b)
{
    return std::strcmp(a, b) == 0;
}

QString fromUtf8(std::string_view text)
{
    QString result = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // The check runs on the raw bytes, so the unescape pass is only made when "_x" appears.
    if (text.find("_x") != std::string_view::npos)
        unescapeOoxml(result);
    return result;
}

template <typename T> bool parseNumber(const char *begin, const char *end, T *value)
{
    // XML values may carry surrounding whitespace, and std::from_chars accepts neither that nor a
    // leading '+', so both are stripped first: " +12 " parses as 12.
    while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r'))
        --end;
    if (begin < end && *begin == '+')
        ++begin;
    const auto result = std::from_chars(begin, end, *value);
    // The whole trimmed range must be consumed, so "12a" is rejected rather than read as 12.
    return result.ec == std::errc() && result.ptr == end;
}

template <typename T> bool parseNumber(std::string_view text, T *value)
{
    return parseNumber(text.data(), text.data() + text.size(), value);
}

// The number of a <row>: its r, or the one after the row before.
int rowNumber(std::string_view r, int previous)
{
    int row = 0;
    // A null data pointer means the attribute is absent. In that case, or when r is not a positive
    // number, the row follows the previous one: previous 4 gives 5.
    return r.data() && parseNumber(r, &row) && row > 0 ? std::min(row, SheetLimits::maxRows + 1)
                                                       : previous + 1;
}

// Where a <c> stands: by its reference r, or in the column after the one before, in the same row.
void placeCell(std::string_view r, int *row, int *column)
{
    int refRow = 0, refColumn = 0;
    if (r.data())
        parseReference(r.data(), &refRow, &refColumn); // it stops at the value's end
    *column = refColumn > 0 ? refColumn : *column + 1;
    if (refRow > 0)
        *row = refRow;
    // A cell met before any row number (row still 0) is placed in row 1.
    if (*row == 0)
        *row = 1;
}

// The cell format s of a <c>; 0 when it has none.
int styleIndex(std::string_view s)
{
    int style = 0;
    // A missing or unparsable s falls back to format 0.
    return s.data() && parseNumber(s, &style) ? style : 0;
}

// The shared strings end to end in one buffer rather than one allocation each: a table of a
// million unique strings then costs little more than its characters.
class TStringTable
{
public:
    // Appends one string made of UTF-8 bytes, decoded as QString::fromUtf8 does.
    void appendUtf8(std::string_view bytes)
    {
        // Each string's start offset is recorded before its characters, so at() finds its end as
        // the next start or m_size.
        m_starts.push_back(quint32(m_size));
        // Strings holding an escape go through a QString so unescapeOoxml can run. The rest are
        // decoded straight into the buffer with no intermediate QString.
        if (bytes.find("_x") != std::string_view::npos) {
            const QString text = fromUtf8(bytes);
            room(size_t(text.size()));
            std::memcpy(m_chars.get() + m_size, text.utf16(), size_t(text.size()) * sizeof(char16_t));
            m_size += size_t(text.size());
            return;
        }
        // requiredSpace is an upper bound on the decoded length, so that much room is made; m_size
        // then advances only by the characters actually written.
        room(size_t(m_utf8.requiredSpace(qsizetype(bytes.size()))));
        QChar *begin = reinterpret_cast<QChar *>(m_chars.get() + m_size);
        const QChar *end =
            m_utf8.appendToBuffer(begin, QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        m_size += size_t(end - begin);
    }
    size_t size() const { return m_starts.size(); }
    // Room for the strings of a part of this many bytes: never more characters than bytes, and
    // room never touched costs no memory, while growing by copies would cost twice.
    void reserveForPart(qint64 bytes)
    {
        // Clamped to maxTextChars, so a large part cannot reserve more than the text limit allows;
        // zero or negative sizes reserve nothing.
        const qint64 limit = std::min<qint64>(bytes, SheetLimits::maxTextChars);
        if (limit > 0) {
            room(size_t(limit));
            m_starts.reserve(size_t(limit / 16)); // "<si><t></t></si>" at least
        }
    }
    QStringView at(size_t index) const
    {
        // index must be below size(); cellText checks this before calling.
        const size_t start = m_starts[index];
        const size_t end = index + 1 < m_starts.size() ? m_starts[index + 1] : m_size;
        return QStringView(m_chars.get() + start, qsizetype(end - start));
    }

private:
    // Characters are written where they go, without clearing the room first.
    void room(size_t more)
    {
        if (m_size + more <= m_capacity)
            return;
        // Capacity at least doubles, never drops below 65,536 characters, and covers a single
        // string larger than that. Repeated appends therefore copy the buffer only a logarithmic
        // number of times.
        const size_t capacity = std::max({m_capacity * 2, m_size + more, size_t(1) << 16});
        // The new array is left uninitialised; only the first m_size characters are copied across.
        auto chars = std::make_unique_for_overwrite<char16_t[]>(capacity);
        if (m_size > 0)
            std::memcpy(chars.get(), m_chars.get(), m_size * sizeof(char16_t));
        m_chars = std::move(chars);
        m_capacity = capacity;
    }

    std::unique_ptr<char16_t[]> m_chars; // within the text limit, so 32-bit starts suffice
    size_t m_size = 0;
    size_t m_capacity = 0;
    std::vector<quint32> m_starts;
    // Stateless, so each appendToBuffer call decodes its bytes on their own, with nothing carried
    // over from the previous string.
    QStringDecoder m_utf8{QStringDecoder::Utf8,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

// <si> items of the shared string table: the text of their <t> elements, phonetic runs left out.
class TSharedStringsHandler : public TPlainItemsHandler
{
public:
    // Two routes reach the same result. The SAX callbacks and readItem both gather an item's text
    // into m_current, and both end in addString, through endElement or addItem respectively.
    TSharedStringsHandler(TStringTable &strings, TSheetReader::Builder &builder)
        : TPlainItemsHandler("sst", "si", false), m_strings(strings), m_builder(builder)
    {
    }
    void startElement(const char *name, const char **) override
    {
        // A new <si> starts empty, so text of the previous item cannot leak into it.
        if (is(name, "si")) {
            m_current.clear();
            m_inItem = true;
        } else if (is(name, "rPh")) {
            // m_phonetic counts open <rPh> elements, and a <t> inside one is not captured, so
            // phonetic guides stay out of the string.
            ++m_phonetic;
        } else if (is(name, "t")) {
            // A <t> outside any <si>, or inside a phonetic run, is read but not kept.
            m_inText = m_inItem && m_phonetic == 0;
        }
    }
    void endElement(const char *name) override
    {
        if (is(name, "t")) {
            m_inText = false;
        } else if (is(name, "rPh")) {
            --m_phonetic;
        } else if (is(name, "si")) {
            m_inItem = false;
            if (!addString())
                return;
        }
    }
    void characters(const char *text, int length) override
    {
        // The cap is checked before appending, so the buffer may exceed maxCellBytes by one chunk;
        // addString cuts it back with cutUtf8.
        if (m_inText && m_current.size() < maxCellBytes)
            m_current.append(text, size_t(length));
    }

protected:
    TPlainXml::Result readItem(TPlainXml &xml) override
    {
        // readItem reads the markup itself without a startElement for <si>, so it clears m_current
        // here.
        m_current.clear();
        return readElement(xml, "si", [&] {
            if (xml.atStart("t"))
                return readText(xml, "t", &m_current, maxCellBytes);
            if (xml.atStart("r"))
                return readRun(xml);
            if (xml.atStart("rPh"))
                return readPhonetic(xml);
            if (xml.atStart("phoneticPr"))
                return xml.emptyElement();
            return notPlain(xml);
        });
    }

    bool addItem() override { return addString(); }

private:
    bool addString()
    {
        // The text is cut to maxCellBytes and appended to the table even if the builder then
        // refuses it.
        const std::string_view text = cutUtf8(m_current, maxCellBytes);
        m_strings.appendUtf8(text);
        // A false result from the builder copies its error into this handler's error and is
        // returned.
        if (!m_builder.countText(qint64(text.size()) + 8)) {
            error = m_builder.error;
            return false;
        }
        return true;
    }

    // A run of formatted text: its properties (empty elements only) and its text.
    TPlainXml::Result readRun(TPlainXml &xml)
    {
        return readElement(xml, "r", [&] {
            if (xml.atStart("t"))
                return readText(xml, "t", &m_current, maxCellBytes);
            if (xml.atStart("rPr"))
                return readElement(xml, "rPr", [&] { return xml.emptyElement(); });
            return notPlain(xml);
        });
    }

    // A phonetic run: read for its markup, its text left out.
    TPlainXml::Result readPhonetic(TPlainXml &xml)
    {
        return readElement(xml, "rPh", [&] {
            // Passing nullptr reads the <t> without keeping its text.
            return xml.atStart("t") ? readText(xml, "t", nullptr, maxCellBytes) : notPlain(xml);
        });
    }

    TStringTable &m_strings;
    TSheetReader::Builder &m_builder;
    std::string m_current;
    int m_phonetic = 0;
    bool m_inItem = false;
    bool m_inText = false;
};

// The cells of <sheetData>, each turned into its text as it ends.
class TSheetHandler : public TPlainItemsHandler
{
public:
    // Holds references to the string table and the date flags, so both must outlive the handler
    // and be filled before the sheet is parsed.
    TSheetHandler(TSheetReader::Builder &builder, const TStringTable &strings,
                  const std::vector<bool> &xfIsDate, bool date1904)
        : TPlainItemsHandler("sheetData", "row", false), m_builder(builder), m_strings(strings),
          m_xfIsDate(xfIsDate), m_date1904(date1904)
    {
    }
    void startElement(const char *name, const char **attributes) override
    {
        // Everything before <sheetData> opens is ignored.
        if (!m_inData) {
            m_inData = is(name, "sheetData");
            return;
        }
        // Inside a cell, element names decide where characters go. m_capture points at m_value for
        // <v>, and at m_inline for a non-phonetic <t> within <is>. <f> sets nothing, so formula
        // text is dropped.
        if (m_inCell) {
            if (m_skip)
                return;
            if (is(name, "v")) {
                m_capture = &m_value;
            } else if (is(name, "is")) {
                m_hasInline = true;
            } else if (is(name, "rPh")) {
                ++m_phonetic;
            } else if (is(name, "t")) {
                if (m_hasInline && m_phonetic == 0)
                    m_capture = &m_inline;
            }
            return;
        }
        if (is(name, "row")) {
            m_row = rowNumber(saxAttributeView(attributes, "r"), m_row);
            // The column restarts at each row, so a following cell without r lands in column 1.
            m_column = 0;
        } else if (is(name, "c")) {
            m_inCell = true;
            m_value.clear();
            m_inline.clear();
            m_hasInline = false;
            m_phonetic = 0;
            m_capture = nullptr;
            placeCell(saxAttributeView(attributes, "r"), &m_row, &m_column);
            // m_cellColumn keeps this cell's column for </c>, while m_column moves on with later
            // cells.
            m_cellColumn = m_column;
            // A column nobody takes is not converted: only its place in the used range counts.
            m_skip = !m_builder.keeps(m_row, m_cellColumn);
            if (m_skip)
                return;
            const char *t = saxAttribute(attributes, "t");
            // A cell without t gets an empty type, which convertedText treats as a number cell.
            m_type = t ? t : "";
            m_style = styleIndex(saxAttributeView(attributes, "s"));
        }
    }
    void endElement(const char *name) override
    {
        if (!m_inData)
            return;
        if (!m_inCell) {
            if (is(name, "sheetData"))
                stop = true; // the rest of the sheet holds no cells
            return;
        }
        if (is(name, "v") || is(name, "t")) {
            // Closing <v> or <t> ends capture, so text between a cell's children is not appended.
            m_capture = nullptr;
        } else if (is(name, "rPh")) {
            --m_phonetic;
        } else if (is(name, "c")) {
            m_inCell = false;
            m_capture = nullptr;
            // A skipped cell still reaches addCell, with an empty view, so it counts in the used
            // range without being converted.
            const QStringView text =
                m_skip ? QStringView() : cellText(m_type, m_style, m_value, m_inline, m_hasInline);
            if (!m_builder.addCell(m_row, m_cellColumn, text))
                error = m_builder.error;
        }
    }
    void characters(const char *text, int length) override
    {
        // The same cap as for shared strings; convertedText later cuts the value to maxCellBytes.
        if (m_capture && m_capture->size() < maxCellBytes)
            m_capture->append(text, size_t(length));
    }

private:
    // One cell of a plain row; the views point into the bytes being read.
    struct PlainCell
    {
        int row = 0;
        int column = 0;
        bool kept = false;
        std::string_view type;
        std::string_view style;
        std::string value;
        std::string inlineText;
        bool hasInline = false;
    };

    TPlainXml::Result readItem(TPlainXml &xml) override
    {
        bool empty = false;
        // The plain route reads a whole <row> directly and keeps its cells in m_plainCells.
        // addItem passes them to the builder, so none reaches it until the row has been read to
        // its end.
        const TPlainXml::Result result = xml.startTag("row", &empty);
        if (result != TPlainXml::Ok)
            return result;
        // Where the row and its cells stand, worked out as the parser's events would.
        m_plainRow = rowNumber(xml.attribute("r"), m_row);
        m_plainColumn = 0;
        m_plainCount = 0;
        if (empty)
            return TPlainXml::Ok;
        return readContent(xml, "row", [&] { return xml.atStart("c") ? readCell(xml) : notPlain(xml); });
    }

    TPlainXml::Result readCell(TPlainXml &xml)
    {
        bool empty = false;
        TPlainXml::Result result = xml.startTag("c", &empty);
        if (result != TPlainXml::Ok)
            return result;
        // m_plainCells only grows. Entries past m_plainCount are left from earlier rows and
        // reused, which keeps their string capacity.
        if (m_plainCount == m_plainCells.size())
            m_plainCells.emplace_back();
        PlainCell &cell = m_plainCells[m_plainCount++];
        placeCell(xml.attribute("r"), &m_plainRow, &m_plainColumn);
        cell.row = m_plainRow;
        cell.column = m_plainColumn;
        cell.kept = m_builder.keeps(cell.row, cell.column);
        if (!cell.kept)
            return empty ? TPlainXml::Ok : xml.skipContent("c"); // only its place counts
        cell.type = xml.attribute("t");
        cell.style = xml.attribute("s");
        // A reused entry still holds the text of an earlier row, so its buffers are cleared before
        // this cell is read.
        cell.value.clear();
        cell.inlineText.clear();
        cell.hasInline = false;
        if (empty)
            return TPlainXml::Ok;
        return readContent(xml, "c", [&] {
            if (xml.atStart("v"))
                return readText(xml, "v", &cell.value, maxCellBytes);
            if (xml.atStart("f"))
                return readText(xml, "f", nullptr, maxCellBytes);
            if (xml.atStart("is")) {
                cell.hasInline = true;
                return readElement(xml, "is", [&] {
                    return xml.atStart("t") ? readText(xml, "t", &cell.inlineText, maxCellBytes)
                                            : notPlain(xml);
                });
            }
            return notPlain(xml);
        });
    }

    // The row just read, cell by cell as the parser's events would have given it.
    bool addItem() override
    {
        // m_row and m_column are set to where this row ended, so the next row continues from here
        // whichever route reads it.
        m_row = m_plainRow;
        m_column = m_plainColumn;
        for (size_t i = 0; i < m_plainCount; ++i) {
            const PlainCell &cell = m_plainCells[i];
            QStringView text;
            // A cell that is not kept goes to the builder with an empty view, so only its position
            // counts.
            if (cell.kept)
                text =
                    cellText(cell.type, styleIndex(cell.style), cell.value, cell.inlineText, cell.hasInline);
            if (!m_builder.addCell(cell.row, cell.column, text)) {
                error = m_builder.error;
                return false;
            }
        }
        return true;
    }

    QStringView cellText(std::string_view type, int style, std::string_view value,
                         std::string_view inlineText, bool hasInline)
    {
        // A shared string comes back as a view into the table with no copy. An index that is not a
        // number, or is past the table's end, gives an empty cell: "3" with a ten-entry table
        // returns entry 3.
        if (type == "s") {
            size_t index = 0;
            if (parseNumber(value, &index) && index < m_strings.size())
                return m_strings.at(index);
            return {};
        }
        // Other types are converted into m_text and returned as a view into it. That view holds
        // only until the next cellText call, and both callers pass it to addCell at once.
        m_text = convertedText(type, style, value, inlineText, hasInline);
        return m_text;
    }

    QString convertedText(std::string_view type, int style, std::string_view value,
                          std::string_view inlineText, bool hasInline) const
    {
        value = cutUtf8(value, maxCellBytes);
        inlineText = cutUtf8(inlineText, maxCellBytes);
        // An inline string uses its <is> text, falling back to <v> when the cell had no <is>.
        if (type == "inlineStr")
            return hasInline ? fromUtf8(inlineText) : fromUtf8(value);
        if (type == "str" || type == "e")
            return fromUtf8(value);
        // After trimming, any non-empty value other than "0" or "false" counts as true: " 1 "
        // gives true.
        if (type == "b") {
            if (value.empty())
                return {};
            const QString v = QString::fromUtf8(value.data(), qsizetype(value.size())).trimmed();
            return CellText::boolean(v != QLatin1String("0") && v != QLatin1String("false"));
        }
        if (type == "d") {
            const QString v = QString::fromUtf8(value.data(), qsizetype(value.size()));
            double days = 0;
            // An ISO text that CellText cannot read is shown as it stands.
            return CellText::isoToDays(v, &days) ? CellText::dateTime(days) : v;
        }
        // A number cell without a value may still carry inline text.
        if (value.empty())
            return hasInline ? fromUtf8(inlineText) : QString();
        double number = 0;
        // A value that is not a number is shown as its raw text.
        if (!parseNumber(value, &number))
            return fromUtf8(value);
        // The style index picks a cellXfs entry; an index outside the table counts as not a date.
        // For value "45000" with s="2" and xfIsDate[2] true, the serial becomes a date in the
        // workbook's date system.
        if (style >= 0 && size_t(style) < m_xfIsDate.size() && m_xfIsDate[size_t(style)])
            return CellText::dateTime(CellText::serialToDays(number, m_date1904));
        return CellText::number(number);
    }

    TSheetReader::Builder &m_builder;
    const TStringTable &m_strings;
    // The converted text of the latest cell; cellText returns views into it.
    QString m_text;
    const std::vector<bool> &m_xfIsDate;
    const bool m_date1904;
    bool m_inData = false;
    bool m_inCell = false;
    bool m_hasInline = false;
    bool m_skip = false;
    int m_phonetic = 0;
    int m_row = 0;
    int m_column = 0;
    int m_cellColumn = 0;
    int m_style = 0;
    std::string m_type;
    std::string m_value;
    std::string m_inline;
    // Points at m_value, at m_inline or at nothing, and characters() appends to whichever it
    // points at.
    std::string *m_capture = nullptr;
    int m_plainRow = 0; // where the row being read stands
    int m_plainColumn = 0;
    std::vector<PlainCell> m_plainCells; // reused from row to row
    size_t m_plainCount = 0;
};

// Stops at the first cell of a worksheet.
class TCellFinder : public TSaxHandler
{
public:
    void startElement(const char *name, const char **) override
    {
        // Only a <c> after <sheetData> has opened counts, and setting stop ends the parse at the
        // first one.
        if (is(name, "sheetData"))
            m_inData = true;
        else if (m_inData && is(name, "c"))
            found = stop = true;
    }
    void endElement(const char *name) override
    {
        // A <sheetData> that closes with no <c> leaves found false and ends the parse.
        if (is(name, "sheetData"))
            stop = true;
    }
    void characters(const char *, int) override {}

    bool found = false;

private:
    bool m_inData = false;
};

// The first worksheet in tab order that holds a cell; -1 when none does (or with `error` set when
// one could not be read).
int firstSheetWithCells(const TZipArchive &zip, const std::vector<SheetEntry> &sheets,
                        const QHash<QString, Relationship> &rels, TSheetReader::Builder &builder)
{
    for (size_t i = 0; i < sheets.size(); ++i) {
        const Relationship rel = rels.value(sheets[i].relId);
        // Tabs are tried in order; a tab whose relationship is not a worksheet, or whose part is
        // missing, is passed over.
        if (!rel.type.endsWith(QLatin1String("/worksheet")) || !zip.contains(rel.target))
            continue;
        TCellFinder finder;
        // A parse failure returns -1 with builder.error set, which lets the caller tell it apart
        // from a workbook with no cells.
        if (!zip.parseSax(
                rel.target, finder, &builder.error, [&] { return builder.progress(); },
                builder.maxPartBytes()))
            return -1;
        if (finder.found)
            return int(i);
    }
    return -1;
}

} // namespace

namespace SheetFormats {

bool readXlsxPackage(const TZipArchive &zip, TSheetReader::Builder &builder)
{
    builder.setKind(TSheetReader::Kind::Xlsx);
    QString &error = builder.error;

    QHash<QString, Relationship> rootRels;
    // The empty part name reads the package root's relationships.
    if (!readRelationships(zip, QString(), &rootRels, builder))
        return false;
    QString workbookPart = targetOfType(rootRels, QLatin1StringView("/officeDocument"));
    // When the root names no workbook, or names one that is absent, the usual location is tried.
    if (workbookPart.isEmpty() || !zip.contains(workbookPart))
        workbookPart = QStringLiteral("xl/workbook.xml");
    if (!zip.contains(workbookPart)) {
        // With neither present the archive holds no workbook, and the error message says so.
        error = QStringLiteral("压缩包中没有工作簿，不是电子表格文件");
        return false;
    }
    QHash<QString, Relationship> workbookRels;
    if (!readRelationships(zip, workbookPart, &workbookRels, builder))
        return false;

    // Workbook: sheets in tab order, the active tab and the date system.
    std::vector<SheetEntry> sheets;
    int activeTab = 0;
    bool date1904 = false;
    {
        // Only the first <workbookView> gives the active tab; later views are ignored.
        bool sawView = false;
        const bool ok = zip.parseXml(
            workbookPart,
            [&](QXmlStreamReader &xml) {
                while (!xml.atEnd()) {
                    if (xml.readNext() != QXmlStreamReader::StartElement)
                        continue;
                    const auto attrs = xml.attributes();
                    if (isName(xml, QLatin1StringView("workbookPr"))) {
                        const auto v = attrs.value(QLatin1String("date1904"));
                        // "1" or "true" selects the 1904 date system; any other value leaves the
                        // default.
                        date1904 = v == QLatin1String("1") || v == QLatin1String("true");
                    } else if (isName(xml, QLatin1StringView("workbookView")) && !sawView) {
                        sawView = true;
                        activeTab = toIndex(attrs.value(QLatin1String("activeTab")), 0);
                    } else if (isName(xml, QLatin1StringView("sheet"))) {
                        SheetEntry entry;
                        entry.name = attrs.value(QLatin1String("name")).toString();
                        // The relationship id is an attribute named id that carries a namespace;
                        // an id without a namespace is not taken.
                        for (const auto &a : attrs)
                            if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
                                entry.relId = a.value().toString();
                        sheets.push_back(entry);
                    }
                }
                return true;
            },
            &error, [&] { return builder.progress(); }, qint64(64) << 20);
        if (!ok)
            return false;
    }
    if (sheets.empty()) {
        error = QStringLiteral("工作簿中没有工作表");
        return false;
    }
    // An activeTab past the end of the sheet list falls back to the first tab.
    if (activeTab < 0 || activeTab >= int(sheets.size()))
        activeTab = 0;
    QStringList names;
    for (const SheetEntry &s : sheets)
        names << s.name;
    builder.setSheets(names, sheets[size_t(activeTab)].name);

    const Relationship sheetRel = workbookRels.value(sheets[size_t(activeTab)].relId);
    QString sheetPart = sheetRel.target;
    if (sheetPart.isEmpty())
        sheetPart = folderOf(workbookPart) + QStringLiteral("worksheets/sheet%1.xml").arg(activeTab + 1);
    if (sheetRel.type.endsWith(QLatin1String("/chartsheet")) ||
        sheetRel.type.endsWith(QLatin1String("/dialogsheet"))) {
        // A chart saved as the shown tab: the orders are on a worksheet beside it.
        const int other = firstSheetWithCells(zip, sheets, workbookRels, builder);
        if (other < 0) {
            // A message already set while scanning sheets is kept; the chart-sheet message is used
            // only when none was.
            if (error.isEmpty())
                error = QStringLiteral("当前工作表“") + sheets[size_t(activeTab)].name +
                        QStringLiteral("”是图表，没有数据");
            return false;
        }
        // The builder is told which tab was passed over and which one is read in its place.
        builder.setPassedOver(sheets[size_t(activeTab)].name);
        builder.setSheets(names, sheets[size_t(other)].name);
        sheetPart = workbookRels.value(sheets[size_t(other)].relId).target;
        activeTab = other;
    }
    // This also catches a part name built from the tab's position that does not exist.
    if (!zip.contains(sheetPart)) {
        error = QStringLiteral("工作簿中缺少工作表“") + sheets[size_t(activeTab)].name + QStringLiteral("”");
        return false;
    }

    // Styles: which cell formats show dates and times.
    std::vector<bool> xfIsDate;
    {
        QString stylesPart = targetOfType(workbookRels, QLatin1StringView("/styles"));
        if (stylesPart.isEmpty())
            stylesPart = folderOf(workbookPart) + QStringLiteral("styles.xml");
        if (zip.contains(stylesPart)) {
            QHash<int, bool> customIsDate;
            const bool ok = zip.parseXml(
                stylesPart,
                [&](QXmlStreamReader &xml) {
                    bool inCellXfs = false;
                    while (!xml.atEnd()) {
                        const auto token = xml.readNext();
                        if (token == QXmlStreamReader::StartElement) {
                            const auto attrs = xml.attributes();
                            if (isName(xml, QLatin1StringView("numFmt"))) {
                                // A numFmt with an unreadable id is stored under -1, which no xf
                                // looks up, since toIndex never returns a negative id for an xf.
                                customIsDate.insert(toIndex(attrs.value(QLatin1String("numFmtId")), -1),
                                                    CellText::isDateFormatCode(
                                                        attrs.value(QLatin1String("formatCode")).toString()));
                            } else if (isName(xml, QLatin1StringView("cellXfs"))) {
                                inCellXfs = true;
                            } else if (inCellXfs && isName(xml, QLatin1StringView("xf"))) {
                                const int id = toIndex(attrs.value(QLatin1String("numFmtId")), 0);
                                const auto custom = customIsDate.constFind(id);
                                xfIsDate.push_back(
                                    custom != customIsDate.cend() ? *custom : CellText::isDateFormatId(id));
                                // More than a million entries makes the callback fail, and the
                                // part counts as damaged.
                                if (xfIsDate.size() > 1000000)
                                    return false;
                            }
                        } else if (token == QXmlStreamReader::EndElement &&
                                   isName(xml, QLatin1StringView("cellXfs"))) {
                            // Reading stops at </cellXfs>, since nothing after it is used.
                            break;
                        }
                    }
                    return true;
                },
                &error, [&] { return builder.progress(); }, builder.maxPartBytes());
            // A failure with no message of its own gets the damaged-styles message.
            if (!ok && error.isEmpty())
                error = QStringLiteral("工作簿的样式已损坏");
            if (!ok)
                return false;
        }
    }

    // Shared strings.
    TStringTable strings;
    {
        QString stringsPart = targetOfType(workbookRels, QLatin1StringView("/sharedStrings"));
        if (stringsPart.isEmpty())
            stringsPart = folderOf(workbookPart) + QStringLiteral("sharedStrings.xml");
        if (zip.contains(stringsPart)) {
            // Room is reserved from the part's size, capped at maxPartBytes, before parsing
            // starts.
            strings.reserveForPart(std::min(zip.partSize(stringsPart), builder.maxPartBytes()));
            TSharedStringsHandler handler(strings, builder);
            if (!zip.parseSax(
                    stringsPart, handler, &error, [&] { return builder.progress(); }, builder.maxPartBytes()))
                return false;
        }
    }

    // The sheet itself.
    TSheetHandler handler(builder, strings, xfIsDate, date1904);
    // The sheet is read last, once the string table and the date flags it refers to are complete;
    // its result is the function's result.
    return zip.parseSax(
        sheetPart, handler, &error, [&] { return builder.progress(); }, builder.maxPartBytes());
}
bool readZip(const QString &fileName, TSheetReader::Builder &builder)
{
    TZipArchive zip;
    if (!zip.open(fileName, &builder.error))
        return false;
    QByteArray mimetype;
    QString ignored;
    // The mimetype entry is read with a 4096-byte limit. If it cannot be read, its error is
    // discarded and the checks below still run.
    if (zip.contains(QStringLiteral("mimetype")) &&
        zip.readSmall(QStringLiteral("mimetype"), &mimetype, &ignored, 4096)) {
        // Trimmed, so a trailing newline or space in the entry still matches.
        if (mimetype.trimmed() == "application/vnd.oasis.opendocument.spreadsheet" ||
            mimetype.trimmed() == "application/vnd.oasis.opendocument.spreadsheet-template")
            return readOdsPackage(zip, builder);
        // Other OpenDocument types are rejected with a message of their own.
        if (mimetype.startsWith("application/vnd.oasis.opendocument.")) {
            builder.error = QStringLiteral("这是 OpenDocument 文本或演示文档，不是电子表格文件");
            return false;
        }
    }
    // Either part marks an XLSX package; this check comes before content.xml, so an XLSX package
    // is never read as ODS.
    if (zip.contains(QStringLiteral("[Content_Types].xml")) ||
        zip.contains(QStringLiteral("xl/workbook.xml")))
        return readXlsxPackage(zip, builder);
    // An ODS package without a readable mimetype is still recognised by its content.xml.
    if (zip.contains(QStringLiteral("content.xml")))
        return readOdsPackage(zip, builder);
    builder.error = QStringLiteral("这是一个压缩包，不是电子表格文件");
    return false;
}

} // namespace SheetFormats
