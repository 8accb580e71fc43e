#include "platform/sheet/CellText.h"
#include "platform/sheet/PlainXml.h"
#include "platform/sheet/SheetReader.h"
#include "platform/sheet/ZipPart.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool isName(const QXmlStreamReader &xml, QLatin1StringView name)
{
    return xml.name() == name;
}

QString attribute(const QXmlStreamAttributes &attrs, QLatin1StringView name)
{
    // value-type and friends come in the office: namespace, newer files repeat them as calcext:.
    QString found;
    for (const auto &a : attrs) {
        if (a.name() == name) {
            if (a.prefix() == QLatin1String("office"))
                return a.value().toString();
            found = a.value().toString();
        }
    }
    return found;
}

// A cell holds at most 32,767 characters in the spreadsheet programs; more is cut off here.
constexpr size_t maxCellBytes = size_t(1) << 20;

bool is(const char *a, const char *b)
{
    return std::strcmp(a, b) == 0;
}

// A repeat count (number-rows-repeated, text:s's c): 1 when absent or not a positive number.
qint64 repeatValue(std::string_view value)
{
    if (!value.data())
        return 1;
    bool ok = false;
    const qint64 n = QByteArrayView(value.data(), qsizetype(value.size())).toLongLong(&ok);
    return ok && n > 0 ? std::min<qint64>(n, qint64(1) << 30) : 1;
}

// What a cell's attributes say of its value. They come in the office: namespace; newer files
// repeat them as calcext:, which count only when the office: one is missing.
struct TOdsValue
{
    enum Field { Type, Value, DateValue, TimeValue, BooleanValue, StringValue, Name, Fields };
    std::string_view field[Fields];
    bool office[Fields] = {};
    std::string_view columns; // number-columns-repeated, the first one found

    void clear() { *this = TOdsValue(); }

    void take(std::string_view name, std::string_view value)
    {
        const size_t colon = name.rfind(':');
        const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
        const bool isOffice = colon != std::string_view::npos && name.substr(0, colon) == "office";
        static constexpr std::string_view names[Fields] = {
            "value-type", "value", "date-value", "time-value", "boolean-value", "string-value", "name"};
        for (int f = 0; f < Fields; ++f) {
            if (local == names[f]) {
                if (!office[f]) {
                    field[f] = value;
                    office[f] = isOffice;
                }
                return;
            }
        }
        if (local == "number-columns-repeated" && !columns.data())
            columns = value;
    }
};

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The shown text of a cell from its value and the text of its paragraphs.
QString cellText(const TOdsValue &v, std::string_view paragraphs)
{
    const std::string_view type = v.field[TOdsValue::Type];
    if (type == "float" || type == "percentage" || type == "currency") {
        bool ok = false;
        const double number = fromUtf8(v.field[TOdsValue::Value]).toDouble(&ok);
        return ok ? CellText::number(number) : fromUtf8(paragraphs);
    }
    if (type == "date") {
        double days = 0;
        return CellText::isoToDays(fromUtf8(v.field[TOdsValue::DateValue]), &days) ? CellText::dateTime(days)
                                                                                   : fromUtf8(paragraphs);
    }
    if (type == "time") {
        double days = 0;
        return CellText::isoDurationToDays(fromUtf8(v.field[TOdsValue::TimeValue]), &days)
                   ? CellText::dateTime(days)
                   : fromUtf8(paragraphs);
    }
    if (type == "boolean") {
        const std::string_view b = v.field[TOdsValue::BooleanValue];
        return CellText::boolean(b == "true" || b == "1");
    }
    if (type == "string" && !v.field[TOdsValue::StringValue].empty())
        return fromUtf8(v.field[TOdsValue::StringValue]);
    return fromUtf8(paragraphs);
}

// content.xml in one pass: the names of the tables and the cells of the one wanted (the active
// table, or the first when none is named). Rows of plain markup are read without the parser.
class TOdsContentHandler : public TPlainItemsHandler
{
public:
    TOdsContentHandler(TSheetReader::Builder &builder, const QString &activeName)
        : TPlainItemsHandler("table:table-row"), m_builder(builder), m_activeName(activeName)
    {
    }

    QStringList names;
    QString chosen;
    bool found = false;

    void startElement(const char *name, const char **attributes) override
    {
        ++m_depth;
        if (m_skipDepth > 0)
            return;
        if (m_tableDepth == 0) {
            if (!is(name, "table"))
                return;
            TOdsValue named; // the name is looked up as the cell's attributes are
            for (const char **a = attributes; *a; a += 2)
                named.take(a[0], a[1]);
            const QString tableText = fromUtf8(named.field[TOdsValue::Name]);
            names << tableText;
            if (!found && (m_activeName.isEmpty() || tableText == m_activeName)) {
                found = true;
                chosen = tableText;
                m_tableDepth = m_depth;
                m_row = 1;
            } else {
                m_skipDepth = m_depth;
            }
            return;
        }
        if (m_rowDepth == 0) {
            if (is(name, "table-row")) {
                m_rowDepth = m_depth;
                m_rows = repeatValue(saxAttributeView(attributes, "number-rows-repeated"));
                m_column = 1;
            } else if (!is(name, "table-header-rows") && !is(name, "table-row-group") &&
                       !is(name, "table-rows")) {
                m_skipDepth = m_depth; // columns, shapes and the like hold no rows
            }
            return;
        }
        if (m_cellDepth == 0) {
            if (is(name, "table-cell") || is(name, "covered-table-cell")) {
                m_cellDepth = m_depth;
                // The parser's attributes last only through this call: keep copies of those used.
                TOdsValue value;
                for (const char **a = attributes; *a; a += 2)
                    value.take(a[0], a[1]);
                m_cellValue.clear();
                for (int f = 0; f < TOdsValue::Fields; ++f)
                    m_cellValue.field[f] = keep(m_kept[f], value.field[f]);
                m_cellValue.columns = keep(m_kept[TOdsValue::Fields], value.columns);
                m_paragraphs.clear();
                m_paragraphCount = 0;
            } else {
                m_skipDepth = m_depth;
            }
            return;
        }
        if (m_paragraphDepth == 0) {
            if (is(name, "p") || is(name, "h")) {
                if (m_paragraphCount++ > 0)
                    m_paragraphs.push_back('\n');
                m_paragraphDepth = m_depth;
            } else {
                m_skipDepth = m_depth; // notes, pictures, sub-tables
            }
            return;
        }
        // Inside a paragraph: spaces, tabs and line breaks; notes left out; the text of the rest.
        if (is(name, "s")) {
            if (m_paragraphs.size() <= maxCellBytes)
                m_paragraphs.append(
                    size_t(std::min<qint64>(repeatValue(saxAttributeView(attributes, "c")), 10000)), ' ');
        } else if (is(name, "tab")) {
            if (m_paragraphs.size() <= maxCellBytes)
                m_paragraphs.push_back('\t');
        } else if (is(name, "line-break")) {
            if (m_paragraphs.size() <= maxCellBytes)
                m_paragraphs.push_back('\n');
        } else if (!is(name, "note") && !is(name, "annotation") && !is(name, "frame")) {
            return;
        }
        m_skipDepth = m_depth;
    }

    void endElement(const char *) override
    {
        const int depth = m_depth--;
        if (m_skipDepth > 0) {
            if (depth == m_skipDepth)
                m_skipDepth = 0;
            return;
        }
        if (depth == m_paragraphDepth) {
            m_paragraphDepth = 0;
        } else if (depth == m_cellDepth) {
            m_cellDepth = 0;
            if (!addCell(m_cellValue, m_paragraphs))
                error = m_builder.error;
        } else if (depth == m_rowDepth) {
            m_rowDepth = 0;
            if (!endRow())
                error = m_builder.error;
        } else if (depth == m_tableDepth) {
            m_tableDepth = 0;
        }
    }

    void characters(const char *text, int length) override
    {
        if (m_paragraphDepth > 0 && m_skipDepth == 0 && m_paragraphs.size() <= maxCellBytes)
            m_paragraphs.append(text, size_t(length));
    }

protected:
    // Rows of the wanted table, outside any other row.
    bool takesItems() const override { return m_tableDepth > 0 && m_rowDepth == 0 && m_skipDepth == 0; }

    TPlainXml::Result readItem(TPlainXml &xml) override
    {
        bool empty = false;
        const TPlainXml::Result result = xml.startTag("table:table-row", &empty);
        if (result != TPlainXml::Ok)
            return result;
        m_plainRows = repeatValue(xml.attribute("number-rows-repeated"));
        m_plainCount = 0;
        if (empty)
            return TPlainXml::Ok;
        return readContent(xml, "table:table-row", [&] {
            if (xml.atStart("table:table-cell"))
                return readCell(xml, "table:table-cell");
            if (xml.atStart("table:covered-table-cell"))
                return readCell(xml, "table:covered-table-cell");
            return notPlain(xml);
        });
    }

    bool addItem() override
    {
        m_rows = m_plainRows;
        m_column = 1;
        for (size_t i = 0; i < m_plainCount; ++i) {
            if (!addCell(m_plainCells[i].value, m_plainCells[i].paragraphs)) {
                error = m_builder.error;
                return false;
            }
        }
        if (!endRow()) {
            error = m_builder.error;
            return false;
        }
        return true;
    }

private:
    static std::string_view keep(std::string &store, std::string_view value)
    {
        if (!value.data())
            return {};
        store.assign(value);
        return store;
    }

    // One cell of a plain row; the attributes point into the bytes being read.
    struct PlainCell
    {
        TOdsValue value;
        std::string paragraphs;
    };

    TPlainXml::Result readCell(TPlainXml &xml, std::string_view name)
    {
        bool empty = false;
        TPlainXml::Result result = xml.startTag(name, &empty);
        if (result != TPlainXml::Ok)
            return result;
        if (m_plainCount == m_plainCells.size())
            m_plainCells.emplace_back();
        PlainCell &cell = m_plainCells[m_plainCount++];
        cell.value.clear();
        for (const TPlainXml::Attribute &a : xml.attributes())
            cell.value.take(a.name, a.value);
        cell.paragraphs.clear();
        if (empty)
            return TPlainXml::Ok;
        bool first = true;
        return readContent(xml, name, [&] {
            if (!xml.atStart("text:p"))
                return notPlain(xml);
            if (!first)
                cell.paragraphs.push_back('\n');
            first = false;
            bool emptyParagraph = false;
            const TPlainXml::Result start = xml.startTag("text:p", &emptyParagraph);
            return start != TPlainXml::Ok || emptyParagraph ? start
                                                            : readInline(xml, "text:p", cell.paragraphs);
        });
    }

    // The text of a paragraph or span whose start tag was read, up to and with its end tag.
    TPlainXml::Result readInline(TPlainXml &xml, std::string_view name, std::string &out)
    {
        for (;;) {
            TPlainXml::Result result = xml.text(&out, maxCellBytes + 1);
            if (result != TPlainXml::Ok)
                return result;
            if (xml.atEnd(name))
                return xml.endTag(name);
            const bool room = out.size() <= maxCellBytes;
            bool empty = false;
            if (xml.atStart("text:s")) {
                if ((result = xml.startTag("text:s", &empty)) != TPlainXml::Ok)
                    return result;
                if (room)
                    out.append(size_t(std::min<qint64>(repeatValue(xml.attribute("c")), 10000)), ' ');
            } else if (xml.atStart("text:tab")) {
                if ((result = xml.startTag("text:tab", &empty)) != TPlainXml::Ok)
                    return result;
                if (room)
                    out.push_back('\t');
            } else if (xml.atStart("text:line-break")) {
                if ((result = xml.startTag("text:line-break", &empty)) != TPlainXml::Ok)
                    return result;
                if (room)
                    out.push_back('\n');
            } else if (xml.atStart("text:span")) {
                if ((result = xml.startTag("text:span", &empty)) != TPlainXml::Ok)
                    return result;
                if (!empty && (result = readInline(xml, "text:span", out)) != TPlainXml::Ok)
                    return result;
                empty = true;
            } else {
                return notPlain(xml);
            }
            if (!empty)
                return notPlain(xml); // the parser leaves out what they hold
        }
    }

    // One cell, repeated over its columns, in the row being read.
    bool addCell(const TOdsValue &value, std::string_view paragraphs)
    {
        paragraphs = cutUtf8(paragraphs, maxCellBytes);
        const qint64 columns = repeatValue(value.columns);
        const QString text = cellText(value, paragraphs);
        if (!text.isEmpty()) {
            if (m_row > SheetLimits::maxRows || m_column > SheetLimits::maxColumns ||
                m_column + columns - 1 > SheetLimits::maxColumns) {
                // Past the sheet's limits: let the builder say which one.
                if (!m_builder.addCell(
                        int(std::min<qint64>(m_row, SheetLimits::maxRows + 1)),
                        int(std::min<qint64>(m_column + columns - 1, SheetLimits::maxColumns + 1)), text))
                    return false;
            }
            if (!m_builder.addRepeated(int(m_row), int(m_column),
                                       int(std::min<qint64>(m_rows, SheetLimits::maxRows + 1)), int(columns),
                                       text))
                return false;
        }
        m_column = std::min<qint64>(m_column + columns, qint64(1) << 40);
        return true;
    }

    bool endRow()
    {
        m_row = std::min<qint64>(m_row + m_rows, qint64(1) << 40);
        if ((++m_rowsSeen & 1023) == 0 && !m_builder.progress()) {
            m_builder.error = QStringLiteral("读取已取消");
            return false;
        }
        return true;
    }

    TSheetReader::Builder &m_builder;
    const QString m_activeName;
    int m_depth = 0;
    int m_skipDepth = 0; // an element whose content counts for nothing
    int m_tableDepth = 0;
    int m_rowDepth = 0;
    int m_cellDepth = 0;
    int m_paragraphDepth = 0;
    qint64 m_row = 1;
    qint64 m_rows = 1; // the repeat of the row being read
    qint64 m_column = 1;
    int m_rowsSeen = 0;
    TOdsValue m_cellValue; // of the cell being read, pointing into m_kept
    std::string m_kept[TOdsValue::Fields + 1];
    std::string m_paragraphs;
    int m_paragraphCount = 0;
    qint64 m_plainRows = 1;
    std::vector<PlainCell> m_plainCells; // reused from row to row
    size_t m_plainCount = 0;
};

} // namespace

namespace SheetFormats {

bool readOdsPackage(const TZipArchive &zip, TSheetReader::Builder &builder)
{
    builder.setKind(TSheetReader::Kind::Ods);
    QString &error = builder.error;

    // The table shown when the file was saved; the first one when the file does not say.
    // Settings that cannot be read, damaged or out of bounds, leave the first table shown.
    QString activeName;
    const auto readSettings = [&](const QString &part,
                                  const std::function<bool(QXmlStreamReader &)> &handle) {
        QString ignored;
        if (zip.contains(part))
            (void)zip.parseXml(
                part, handle, &ignored, [&] { return builder.progress(); }, qint64(64) << 20);
    };
    readSettings(QStringLiteral("settings.xml"), [&](QXmlStreamReader &xml) {
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement &&
                isName(xml, QLatin1StringView("config-item")) &&
                attribute(xml.attributes(), QLatin1StringView("name")) == QLatin1String("ActiveTable")) {
                activeName = xml.readElementText();
                break;
            }
        }
        return true;
    });
    // A password leaves the manifest readable and says how each part was encrypted.
    bool encrypted = false;
    readSettings(QStringLiteral("META-INF/manifest.xml"), [&](QXmlStreamReader &xml) {
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement &&
                isName(xml, QLatin1StringView("encryption-data"))) {
                encrypted = true;
                break;
            }
        }
        return true;
    });
    if (encrypted) {
        error = QStringLiteral("文件设有打开密码，请先在表格程序中去掉密码再读取");
        return false;
    }

    if (!zip.contains(QStringLiteral("content.xml"))) {
        error = QStringLiteral("表格文件中缺少 content.xml，文件已损坏");
        return false;
    }

    std::unique_ptr<TOdsContentHandler> handler;
    auto parse = [&] {
        handler = std::make_unique<TOdsContentHandler>(builder, activeName);
        return zip.parseSax(
            QStringLiteral("content.xml"), *handler, &error, [&] { return builder.progress(); },
            builder.maxPartBytes());
    };
    if (!parse())
        return false;
    if (!handler->found && !activeName.isEmpty()) {
        // The settings name a table the content lacks: take the first one.
        activeName.clear();
        if (!parse())
            return false;
    }
    const QStringList names = handler->names;
    const QString chosen = handler->chosen;
    if (names.isEmpty()) {
        error = QStringLiteral("表格文件中没有工作表");
        return false;
    }
    builder.setSheets(names, chosen);
    return true;
}

} // namespace SheetFormats
