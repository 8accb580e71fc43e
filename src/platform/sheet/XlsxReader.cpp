#include "platform/sheet/CellText.h"
#include "platform/sheet/SheetReader.h"
#include "platform/sheet/ZipPart.h"

#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <string_view>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

bool isName(const QXmlStreamReader &xml, QLatin1StringView name)
{
    return xml.name() == name;
}

// Control characters in OOXML strings are written as _xHHHH_.
void unescapeOoxml(QString &text)
{
    if (!text.contains(QLatin1String("_x")))
        return;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('_') && i + 6 < text.size() && text.at(i + 1) == QLatin1Char('x') &&
            text.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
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

struct Relationship
{
    QString type;
    QString target;
};

QString folderOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// Relationships of a part, by id; missing relationships give an empty map.
QHash<QString, Relationship> readRelationships(const TZipArchive &zip, const QString &part)
{
    QHash<QString, Relationship> map;
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    const QString relsName =
        part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
    QByteArray bytes;
    QString error;
    if (!zip.contains(relsName) || !zip.readSmall(relsName, &bytes, &error))
        return map;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            isName(xml, QLatin1StringView("Relationship"))) {
            const auto attrs = xml.attributes();
            if (attrs.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            map.insert(attrs.value(QLatin1String("Id")).toString(),
                       {attrs.value(QLatin1String("Type")).toString(),
                        resolvePartName(folderOf(part), attrs.value(QLatin1String("Target")).toString())});
        }
    }
    return map;
}

QString targetOfType(const QHash<QString, Relationship> &rels, QLatin1StringView typeEnd)
{
    for (auto it = rels.cbegin(); it != rels.cend(); ++it)
        if (it->type.endsWith(typeEnd))
            return it->target;
    return {};
}

struct SheetEntry
{
    QString name;
    QString relId;
};

// Column and row of a reference such as "AB12"; 0 for a part that is missing.
void parseReference(const char *ref, int *row, int *column)
{
    int c = 0;
    for (;; ++ref) {
        const char ch = *ref;
        if (ch >= 'A' && ch <= 'Z')
            c = c * 26 + (ch - 'A' + 1);
        else if (ch >= 'a' && ch <= 'z')
            c = c * 26 + (ch - 'a' + 1);
        else
            break;
        if (c > SheetLimits::maxColumns + 1)
            c = SheetLimits::maxColumns + 1;
    }
    qint64 r = 0;
    for (; *ref >= '0' && *ref <= '9'; ++ref) {
        r = r * 10 + (*ref - '0');
        if (r > SheetLimits::maxRows + 1)
            r = SheetLimits::maxRows + 1;
    }
    *column = c;
    *row = int(r);
}

int toIndex(QStringView text, int fallback)
{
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

QString fromUtf8(const std::string &text)
{
    QString result = QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (text.find("_x") != std::string::npos)
        unescapeOoxml(result);
    return result;
}

template <typename T> bool parseNumber(const char *begin, const char *end, T *value)
{
    while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r'))
        --end;
    if (begin < end && *begin == '+')
        ++begin;
    const auto result = std::from_chars(begin, end, *value);
    return result.ec == std::errc() && result.ptr == end;
}

template <typename T> bool parseNumber(const std::string &text, T *value)
{
    return parseNumber(text.data(), text.data() + text.size(), value);
}

template <typename T> bool parseNumber(const char *text, T *value)
{
    const char *end = text;
    while (*end)
        ++end; // attribute values are a few digits
    return parseNumber(text, end, value);
}

// The shared strings end to end in one buffer rather than one allocation each: a table of a
// million unique strings then costs little more than its characters.
class TStringTable
{
public:
    // Appends one string made of UTF-8 bytes, decoded as QString::fromUtf8 does.
    void appendUtf8(const std::string &bytes)
    {
        m_starts.push_back(quint32(m_size));
        if (bytes.find("_x") != std::string::npos) {
            const QString text = fromUtf8(bytes);
            room(size_t(text.size()));
            std::memcpy(m_chars.get() + m_size, text.utf16(), size_t(text.size()) * sizeof(char16_t));
            m_size += size_t(text.size());
            return;
        }
        room(size_t(m_utf8.requiredSpace(qsizetype(bytes.size()))));
        QChar *begin = reinterpret_cast<QChar *>(m_chars.get() + m_size);
        const QChar *end = m_utf8.appendToBuffer(begin, QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        m_size += size_t(end - begin);
    }
    size_t size() const { return m_starts.size(); }
    // Room for the strings of a part of this many bytes: never more characters than bytes, and
    // room never touched costs no memory, while growing by copies would cost twice.
    void reserveForPart(qint64 bytes)
    {
        const qint64 limit = std::min<qint64>(bytes, SheetLimits::maxTextChars);
        if (limit > 0) {
            room(size_t(limit));
            m_starts.reserve(size_t(limit / 16)); // "<si><t></t></si>" at least
        }
    }
    QStringView at(size_t index) const
    {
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
        const size_t capacity = std::max({m_capacity * 2, m_size + more, size_t(1) << 16});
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
    QStringDecoder m_utf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

// <si> items of the shared string table: the text of their <t> elements, phonetic runs left out.
class TSharedStringsHandler : public TSaxHandler
{
public:
    TSharedStringsHandler(TStringTable &strings, TSheetReader::Builder &builder)
        : m_strings(strings), m_builder(builder)
    {
    }
    void startElement(const char *name, const char **) override
    {
        if (is(name, "si")) {
            m_current.clear();
            m_inItem = true;
        } else if (is(name, "rPh")) {
            ++m_phonetic;
        } else if (is(name, "t")) {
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
            m_strings.appendUtf8(m_current);
            m_inItem = false;
            if (!m_builder.countText(qint64(m_current.size()) + 8))
                error = m_builder.error;
        }
    }
    void characters(const char *text, int length) override
    {
        if (m_inText && m_current.size() < maxCellBytes)
            m_current.append(text, size_t(length));
    }

private:
    TStringTable &m_strings;
    TSheetReader::Builder &m_builder;
    std::string m_current;
    int m_phonetic = 0;
    bool m_inItem = false;
    bool m_inText = false;
};

// The cells of <sheetData>, each turned into its text as it ends.
class TSheetHandler : public TSaxHandler
{
public:
    TSheetHandler(TSheetReader::Builder &builder, const TStringTable &strings,
                  const std::vector<bool> &xfIsDate, bool date1904)
        : m_builder(builder), m_strings(strings), m_xfIsDate(xfIsDate), m_date1904(date1904)
    {
    }
    void startElement(const char *name, const char **attributes) override
    {
        if (!m_inData) {
            m_inData = is(name, "sheetData");
            return;
        }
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
            const char *r = saxAttribute(attributes, "r");
            int row = 0;
            m_row = r && parseNumber(r, &row) && row > 0
                        ? std::min(row, SheetLimits::maxRows + 1)
                        : m_row + 1;
            m_column = 0;
        } else if (is(name, "c")) {
            m_inCell = true;
            m_value.clear();
            m_inline.clear();
            m_hasInline = false;
            m_phonetic = 0;
            m_capture = nullptr;
            const char *ref = saxAttribute(attributes, "r");
            int row = 0, column = 0;
            if (ref)
                parseReference(ref, &row, &column);
            m_cellColumn = column > 0 ? column : m_column + 1;
            if (row > 0)
                m_row = row;
            if (m_row == 0)
                m_row = 1;
            m_column = m_cellColumn;
            // A column nobody takes is not converted: only its place in the used range counts.
            m_skip = !m_builder.keeps(m_row, m_cellColumn);
            if (m_skip)
                return;
            const char *t = saxAttribute(attributes, "t");
            m_type = t ? t : "";
            const char *st = saxAttribute(attributes, "s");
            m_style = 0;
            if (st && !parseNumber(st, &m_style))
                m_style = 0;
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
            m_capture = nullptr;
        } else if (is(name, "rPh")) {
            --m_phonetic;
        } else if (is(name, "c")) {
            m_inCell = false;
            m_capture = nullptr;
            if (!m_builder.addCell(m_row, m_cellColumn, cellText()))
                error = m_builder.error;
        }
    }
    void characters(const char *text, int length) override
    {
        if (m_capture && m_capture->size() < maxCellBytes)
            m_capture->append(text, size_t(length));
    }

    bool filters() const override { return m_cutting; }

    // Once the columns below the header are chosen, the cells of the others are cut from the
    // bytes before the parser sees them: a wide export then costs little more than its used
    // columns. Only plain cells with a reference are cut; anything unusual (a comment, CDATA, a
    // processing instruction, a cell without reference after a cut one) ends the cutting.
    void prefilter(std::string &pending, std::string &ready, bool last) override
    {
        if (m_cutting && !m_builder.columnsChosen()) {
            // The header is still being read. Markup that could hold text looking like cells
            // ends the cutting before it starts (the declaration at the very start aside).
            const std::string_view seen(pending);
            if (seen.find("<!") != std::string_view::npos ||
                seen.find("<?", m_passed == 0 && seen.starts_with("<?xml") ? 2 : 0) != std::string_view::npos)
                m_cutting = false;
        }
        if (!m_cutting || !m_builder.columnsChosen()) {
            m_passed += pending.size();
            ready.append(pending);
            pending.clear();
            return;
        }
        size_t end = pending.size();
        if (!last) {
            // Whole rows only, so that no cell is split; a part without them is not cut.
            const size_t rowEnd = pending.rfind("</row>");
            if (rowEnd != std::string::npos)
                end = rowEnd + 6;
            else if (pending.size() < (size_t(4) << 20))
                return;
            else
                m_cutting = false;
        }
        if (m_cutting) {
            cutCells(pending.data(), pending.data() + end, ready);
            // Every column is kept (a sheet as narrow as its use): cutting only costs.
            m_scanned += end;
            if (m_cutLastRow == 0 && m_scanned > (size_t(1) << 20))
                m_cutting = false;
        } else {
            ready.append(pending.data(), end);
        }
        m_passed += end;
        pending.erase(0, end);
    }

    // The cut cells still belong to the used range.
    bool addCutRange()
    {
        if (m_cutLastRow == 0)
            return true;
        if (!m_builder.addCell(m_cutFirstRow, m_cutFirstColumn, {}) ||
            !m_builder.addCell(m_cutLastRow, m_cutLastColumn, {})) {
            error = m_builder.error;
            return false;
        }
        return true;
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    // The spans between markup in a row are a few bytes: a plain loop beats a library call there.
    static const char *find(const char *p, const char *end, char c)
    {
        while (p < end && *p != c)
            ++p;
        return p < end ? p : nullptr;
    }

    void cutCells(const char *p, const char *end, std::string &ready)
    {
        const char *copied = p;
        while (m_cutting) {
            const char *lt = find(p, end, '<');
            if (!lt || lt + 2 >= end)
                break;
            p = lt + 1;
            const char next = lt[1];
            if (next == '!' || next == '?') {
                m_cutting = false;
                break;
            }
            if (next == '/') {
                if (size_t(end - lt) >= 11 && std::memcmp(lt + 2, "sheetData", 9) == 0)
                    m_cutting = false;
                continue;
            }
            if (next == 'r' && size_t(end - lt) > 4 && std::memcmp(lt + 1, "row", 3) == 0 &&
                (isSpace(lt[4]) || lt[4] == '>' || lt[4] == '/')) {
                m_lastCut.clear(); // a new row
                continue;
            }
            if (next != 'c' || !(isSpace(lt[2]) || lt[2] == '>' || lt[2] == '/'))
                continue;
            // A cell: its reference, and where it ends.
            const char *q = lt + 2;
            const char *ref = nullptr;
            const char *refEnd = nullptr;
            bool selfClosing = false;
            bool plain = true;
            while (q < end) {
                while (q < end && isSpace(*q))
                    ++q;
                if (q >= end)
                    break;
                if (*q == '>')
                    break;
                if (*q == '/') {
                    selfClosing = q + 1 < end && q[1] == '>';
                    plain = selfClosing;
                    ++q;
                    break;
                }
                const char *name = q;
                while (q < end && *q != '=' && *q != '>' && *q != '/' && !isSpace(*q))
                    ++q;
                const char *nameEnd = q;
                while (q < end && isSpace(*q))
                    ++q;
                if (q >= end || *q != '=') {
                    plain = false;
                    break;
                }
                ++q;
                while (q < end && isSpace(*q))
                    ++q;
                if (q >= end || (*q != '"' && *q != '\'')) {
                    plain = false;
                    break;
                }
                const char quote = *q++;
                const char *close = find(q, end, quote);
                if (!close) {
                    plain = false;
                    break;
                }
                if (nameEnd - name == 1 && *name == 'r') {
                    ref = q;
                    refEnd = close;
                }
                q = close + 1;
            }
            if (!plain || q >= end || *q != '>') {
                m_cutting = false;
                break;
            }
            const char *tagEnd = q + 1;
            const char *cellEnd = tagEnd;
            if (!selfClosing) {
                // Up to its end tag; markup inside that could hide one is not cut.
                const char *inner = tagEnd;
                for (;;) {
                    inner = find(inner, end, '<');
                    if (!inner || end - inner < 4 || inner[1] == '!' || inner[1] == '?') {
                        m_cutting = false;
                        break;
                    }
                    if (inner[1] == '/' && inner[2] == 'c' && inner[3] == '>')
                        break;
                    ++inner;
                }
                if (!m_cutting)
                    break;
                cellEnd = inner + 4;
            }
            int row = 0, column = 0;
            bool cut = false;
            if (ref) {
                // Only a plain reference such as "AB12" is trusted.
                const char *r = ref;
                while (r < refEnd && *r >= 'A' && *r <= 'Z')
                    ++r;
                const char *digits = r;
                while (r < refEnd && *r >= '0' && *r <= '9')
                    ++r;
                const bool wellFormed = digits > ref && digits - ref <= 3 && r == refEnd && r > digits &&
                                        *digits != '0' && r - digits <= 7;
                if (wellFormed) {
                    for (const char *c = ref; c < digits; ++c)
                        column = column * 26 + (*c - 'A' + 1);
                    for (const char *c = digits; c < refEnd; ++c)
                        row = row * 10 + (*c - '0');
                }
                cut = wellFormed && row >= 2 && row <= SheetLimits::maxRows && column >= 1 &&
                      column <= SheetLimits::maxColumns && !m_builder.keeps(row, column);
            } else if (!m_lastCut.empty()) {
                // Without a reference a cell follows its left neighbour: put back the cut one's place.
                ready.append(copied, size_t(lt - copied));
                ready.append("<c r=\"").append(m_lastCut).append("\"/>");
                copied = lt;
                m_cutting = false;
                break;
            }
            p = cellEnd;
            if (!cut) {
                m_lastCut.clear();
                continue;
            }
            ready.append(copied, size_t(lt - copied));
            copied = cellEnd;
            m_lastCut.assign(ref, refEnd);
            if (m_cutLastRow == 0) {
                m_cutFirstRow = m_cutLastRow = row;
                m_cutFirstColumn = m_cutLastColumn = column;
            } else {
                m_cutFirstRow = std::min(m_cutFirstRow, row);
                m_cutLastRow = std::max(m_cutLastRow, row);
                m_cutFirstColumn = std::min(m_cutFirstColumn, column);
                m_cutLastColumn = std::max(m_cutLastColumn, column);
            }
        }
        ready.append(copied, size_t(end - copied));
    }

    QStringView cellText()
    {
        if (m_type == "s" && !m_skip) {
            size_t index = 0;
            if (parseNumber(m_value, &index) && index < m_strings.size())
                return m_strings.at(index);
            return {};
        }
        m_text = convertedText();
        return m_text;
    }

    QString convertedText() const
    {
        if (m_skip || m_type == "s")
            return {};
        if (m_type == "inlineStr")
            return m_hasInline ? fromUtf8(m_inline) : fromUtf8(m_value);
        if (m_type == "str" || m_type == "e")
            return fromUtf8(m_value);
        if (m_type == "b") {
            if (m_value.empty())
                return {};
            const QString v = QString::fromUtf8(m_value.data(), qsizetype(m_value.size())).trimmed();
            return CellText::boolean(v != QLatin1String("0") && v != QLatin1String("false"));
        }
        if (m_type == "d") {
            const QString v = QString::fromUtf8(m_value.data(), qsizetype(m_value.size()));
            double days = 0;
            return CellText::isoToDays(v, &days) ? CellText::dateTime(days) : v;
        }
        if (m_value.empty())
            return m_hasInline ? fromUtf8(m_inline) : QString();
        double number = 0;
        if (!parseNumber(m_value, &number))
            return fromUtf8(m_value);
        if (m_style >= 0 && size_t(m_style) < m_xfIsDate.size() && m_xfIsDate[size_t(m_style)])
            return CellText::dateTime(CellText::serialToDays(number, m_date1904));
        return CellText::number(number);
    }

    TSheetReader::Builder &m_builder;
    const TStringTable &m_strings;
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
    std::string *m_capture = nullptr;
    bool m_cutting = true;
    size_t m_passed = 0; // bytes handed to the parser
    size_t m_scanned = 0; // bytes looked through for cells to cut
    std::string m_lastCut; // reference of the last cell cut in this row
    int m_cutFirstRow = 0, m_cutLastRow = 0, m_cutFirstColumn = 0, m_cutLastColumn = 0;
};

} // namespace

namespace SheetFormats {

bool readXlsxPackage(const TZipArchive &zip, TSheetReader::Builder &builder)
{
    builder.setKind(TSheetReader::Kind::Xlsx);
    QString &error = builder.error;

    const auto rootRels = readRelationships(zip, QString());
    QString workbookPart = targetOfType(rootRels, QLatin1StringView("/officeDocument"));
    if (workbookPart.isEmpty() || !zip.contains(workbookPart))
        workbookPart = QStringLiteral("xl/workbook.xml");
    if (!zip.contains(workbookPart)) {
        error = QStringLiteral("压缩包中没有工作簿，不是电子表格文件");
        return false;
    }
    const auto workbookRels = readRelationships(zip, workbookPart);

    // Workbook: sheets in tab order, the active tab and the date system.
    std::vector<SheetEntry> sheets;
    int activeTab = 0;
    bool date1904 = false;
    {
        QByteArray bytes;
        if (!zip.readSmall(workbookPart, &bytes, &error))
            return false;
        QXmlStreamReader xml(bytes);
        bool sawView = false;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const auto attrs = xml.attributes();
            if (isName(xml, QLatin1StringView("workbookPr"))) {
                const auto v = attrs.value(QLatin1String("date1904"));
                date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (isName(xml, QLatin1StringView("workbookView")) && !sawView) {
                sawView = true;
                activeTab = toIndex(attrs.value(QLatin1String("activeTab")), 0);
            } else if (isName(xml, QLatin1StringView("sheet"))) {
                SheetEntry entry;
                entry.name = attrs.value(QLatin1String("name")).toString();
                for (const auto &a : attrs)
                    if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
                        entry.relId = a.value().toString();
                sheets.push_back(entry);
            }
        }
        if (xml.hasError()) {
            error = QStringLiteral("工作簿已损坏（") + xml.errorString() + QStringLiteral("）");
            return false;
        }
    }
    if (sheets.empty()) {
        error = QStringLiteral("工作簿中没有工作表");
        return false;
    }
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
        error = QStringLiteral("当前工作表“") + sheets[size_t(activeTab)].name +
                QStringLiteral("”是图表，没有数据");
        return false;
    }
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
                                if (xfIsDate.size() > 1000000)
                                    return false;
                            }
                        } else if (token == QXmlStreamReader::EndElement &&
                                   isName(xml, QLatin1StringView("cellXfs"))) {
                            break;
                        }
                    }
                    return true;
                },
                &error, [&] { return builder.progress(); }, builder.maxPartBytes());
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
            strings.reserveForPart(std::min(zip.partSize(stringsPart), builder.maxPartBytes()));
            TSharedStringsHandler handler(strings, builder);
            if (!zip.parseSax(
                    stringsPart, handler, &error, [&] { return builder.progress(); }, builder.maxPartBytes()))
                return false;
        }
    }

    // The sheet itself.
    TSheetHandler handler(builder, strings, xfIsDate, date1904);
    return zip.parseSax(
               sheetPart, handler, &error, [&] { return builder.progress(); }, builder.maxPartBytes()) &&
           handler.addCutRange();
}
bool readZip(const QString &fileName, TSheetReader::Builder &builder)
{
    TZipArchive zip;
    if (!zip.open(fileName, &builder.error))
        return false;
    QByteArray mimetype;
    QString ignored;
    if (zip.contains(QStringLiteral("mimetype")) &&
        zip.readSmall(QStringLiteral("mimetype"), &mimetype, &ignored, 4096)) {
        if (mimetype.trimmed() == "application/vnd.oasis.opendocument.spreadsheet" ||
            mimetype.trimmed() == "application/vnd.oasis.opendocument.spreadsheet-template")
            return readOdsPackage(zip, builder);
        if (mimetype.startsWith("application/vnd.oasis.opendocument.")) {
            builder.error = QStringLiteral("这是 OpenDocument 文本或演示文档，不是电子表格文件");
            return false;
        }
    }
    if (zip.contains(QStringLiteral("[Content_Types].xml")) ||
        zip.contains(QStringLiteral("xl/workbook.xml")))
        return readXlsxPackage(zip, builder);
    if (zip.contains(QStringLiteral("content.xml")))
        return readOdsPackage(zip, builder);
    builder.error = QStringLiteral("这是一个压缩包，不是电子表格文件");
    return false;
}

} // namespace SheetFormats
