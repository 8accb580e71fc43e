#include "platform/sheet/CellText.h"
#include "platform/sheet/PlainXml.h"
#include "platform/sheet/SheetReader.h"
#include "platform/sheet/ZipPart.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The XML spreadsheet format of Excel 2003, which many shop back ends still export under an
// .xls name: Workbook/Worksheet/Table/Row/Cell/Data, with ss:Index to skip rows and columns.
// The file is streamed through expat in pieces, so its size does not weigh on the memory.

namespace {

bool is(const char *a, const char *b)
{
    return std::strcmp(a, b) == 0;
}

// A positive index (ss:Index, ss:MergeAcross), or `fallback` when there is none.
int indexValue(std::string_view value, int fallback)
{
    if (!value.data())
        return fallback;
    bool ok = false;
    const qint64 v = QByteArrayView(value.data(), qsizetype(value.size())).toLongLong(&ok);
    if (ok && v > 0)
        return int(std::min<qint64>(v, SheetLimits::maxRows + 1));
    return fallback;
}

// The column a <Cell> stands in, by its ss:Index or after the one before; `column` moves on past
// the columns its ss:MergeAcross spans.
int placeCell(std::string_view index, std::string_view mergeAcross, int *column)
{
    const int at = indexValue(index, *column + 1);
    *column = at + std::clamp(indexValue(mergeAcross, 0), 0, SheetLimits::maxColumns);
    return at;
}

// A cell holds at most 32,767 characters in the spreadsheet programs; more is cut off here.
constexpr size_t maxCellBytes = size_t(1) << 20;

QString cellText(std::string_view type, std::string_view bytes)
{
    bytes = cutUtf8(bytes, maxCellBytes);
    const QString data = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    if (type == "Number") {
        bool ok = false;
        const double v = data.trimmed().toDouble(&ok);
        return ok ? CellText::number(v) : data;
    }
    if (type == "DateTime") {
        double days = 0;
        return CellText::isoToDays(data, &days) ? CellText::dateTime(days) : data;
    }
    if (type == "Boolean")
        return CellText::boolean(data.trimmed() == QLatin1String("1") ||
                                 data.trimmed() == QLatin1String("true"));
    return data;
}

// One pass over the workbook: the names of the sheets, the active one, and the cells of the
// sheet taken for active. Which sheet is active is known before its cells when the workbook
// settings come first, as spreadsheet programs write them; otherwise the first is taken and the
// caller reads again should the settings name another.
class TXmlSpreadsheetHandler : public TPlainItemsHandler
{
public:
    TXmlSpreadsheetHandler(TSheetReader::Builder &builder, int taken)
        : TPlainItemsHandler("Table", "Row", true), m_builder(builder), m_taken(taken)
    {
    }

    void startElement(const char *name, const char **attributes) override
    {
        ++m_depth;
        if (m_sheetDepth == 0) {
            if (is(name, "Worksheet")) {
                m_sheetDepth = m_depth;
                const char *sheetName = saxAttribute(attributes, "Name");
                names << (sheetName ? QString::fromUtf8(sheetName) : QString());
                if (m_taken < 0)
                    m_taken = std::max(0, m_active.value_or(0));
                m_reading = names.size() - 1 == m_taken;
                m_row = m_column = 0;
            } else if (is(name, "ActiveSheet") && m_activeDepth == 0) {
                m_activeDepth = m_depth;
                m_activeText.clear();
            }
            return;
        }
        if (!m_reading)
            return;
        if (m_cellDepth > 0) {
            if (m_dataDepth > 0)
                return; // markup inside the data keeps its text
            if (m_depth == m_cellDepth + 1 && is(name, "Data")) {
                m_dataDepth = m_depth;
                const char *type = saxAttribute(attributes, "Type");
                m_type = type ? type : "";
                m_data.clear();
            }
            return; // comments and smart tags are left out
        }
        if (is(name, "Row")) {
            m_row = indexValue(saxAttributeView(attributes, "Index"), m_row + 1);
            m_column = 0;
        } else if (is(name, "Cell")) {
            m_cellColumn = placeCell(saxAttributeView(attributes, "Index"),
                                     saxAttributeView(attributes, "MergeAcross"), &m_column);
            m_cellDepth = m_depth;
            m_text.clear();
        }
    }

    void endElement(const char *) override
    {
        if (m_depth == m_activeDepth) {
            m_activeDepth = 0;
            m_active = m_activeText.trimmed().toInt();
        } else if (m_depth == m_dataDepth) {
            m_dataDepth = 0;
            m_text = cellText(m_type, m_data);
        } else if (m_depth == m_cellDepth) {
            m_cellDepth = 0;
            if (!m_builder.addCell(std::max(m_row, 1), m_cellColumn, m_text))
                error = m_builder.error;
        } else if (m_depth == m_sheetDepth) {
            m_sheetDepth = 0;
            m_reading = false;
        }
        --m_depth;
    }

    void characters(const char *text, int length) override
    {
        if (m_dataDepth > 0) {
            if (m_data.size() < maxCellBytes)
                m_data.append(text, size_t(length));
        } else if (m_activeDepth > 0) {
            m_activeText += QString::fromUtf8(text, length);
        }
    }

    // The sheet the workbook names active (the first when it names none or one not there).
    int active() const
    {
        const int a = m_active.value_or(0);
        return a < 0 || a >= names.size() ? 0 : a;
    }
    // The sheet whose cells were read.
    int taken() const { return m_taken; }

    QStringList names;

protected:
    // The rows of the sheet being read, outside any cell.
    bool takesItems() const override { return m_reading && m_cellDepth == 0; }

    TPlainXml::Result readItem(TPlainXml &xml) override
    {
        bool empty = false;
        const TPlainXml::Result result = xml.startTag("Row", &empty);
        if (result != TPlainXml::Ok)
            return result;
        // Where the row and its cells stand, worked out as the parser's events would.
        m_plainRow = indexValue(xml.attribute("Index"), m_row + 1);
        m_plainColumn = 0;
        m_plainCount = 0;
        if (empty)
            return TPlainXml::Ok;
        return readContent(xml, "Row", [&] { return xml.atStart("Cell") ? readCell(xml) : notPlain(xml); });
    }

    bool addItem() override
    {
        m_row = m_plainRow;
        m_column = m_plainColumn;
        for (size_t i = 0; i < m_plainCount; ++i) {
            const PlainCell &cell = m_plainCells[i];
            const QString text = cell.hasData ? cellText(cell.type, cell.data) : QString();
            if (!m_builder.addCell(std::max(m_row, 1), cell.column, text)) {
                error = m_builder.error;
                return false;
            }
        }
        return true;
    }

private:
    // One cell of a plain row; the type points into the bytes being read.
    struct PlainCell
    {
        int column = 0;
        bool hasData = false;
        std::string_view type;
        std::string data;
    };

    TPlainXml::Result readCell(TPlainXml &xml)
    {
        bool empty = false;
        const TPlainXml::Result result = xml.startTag("Cell", &empty);
        if (result != TPlainXml::Ok)
            return result;
        if (m_plainCount == m_plainCells.size())
            m_plainCells.emplace_back();
        PlainCell &cell = m_plainCells[m_plainCount++];
        cell.column = placeCell(xml.attribute("Index"), xml.attribute("MergeAcross"), &m_plainColumn);
        cell.hasData = false;
        if (empty)
            return TPlainXml::Ok;
        return readContent(xml, "Cell", [&] {
            if (xml.atStart("Data")) {
                // The last one counts, as its end comes last.
                cell.hasData = true;
                cell.data.clear();
                const TPlainXml::Result data = readText(xml, "Data", &cell.data, maxCellBytes);
                cell.type = xml.attribute("Type"); // the attributes of the last start tag read
                return data;
            }
            if (xml.atStart("NamedCell"))
                return xml.emptyElement();
            return notPlain(xml);
        });
    }

    int m_plainRow = 0; // where the row being read stands
    int m_plainColumn = 0;
    std::vector<PlainCell> m_plainCells; // reused from row to row
    size_t m_plainCount = 0;

    TSheetReader::Builder &m_builder;
    int m_taken; // -1 until the first sheet starts
    std::optional<int> m_active;
    int m_depth = 0;
    int m_sheetDepth = 0;
    int m_activeDepth = 0;
    int m_cellDepth = 0;
    int m_dataDepth = 0;
    bool m_reading = false;
    int m_row = 0;
    int m_column = 0;
    int m_cellColumn = 0;
    QString m_activeText;
    std::string m_type;
    std::string m_data;
    QString m_text;
};

// The encoding the XML declaration names, when expat does not read it itself.
QByteArray foreignEncoding(const QByteArray &head)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        return {};
    const std::string_view declared =
        declaredEncoding(std::string_view(head.constData(), size_t(head.size())));
    const QByteArray name(declared.data(), qsizetype(declared.size()));
    const QByteArray lower = name.toLower();
    if (lower == "utf-8" || lower == "utf8" || lower == "utf-16" || lower == "iso-8859-1" ||
        lower == "us-ascii")
        return {};
    return name;
}

} // namespace

namespace SheetFormats {

bool isXmlSpreadsheet(const QByteArray &head)
{
    return head.contains("urn:schemas-microsoft-com:office:spreadsheet") &&
           (head.contains("<Workbook") || head.contains(":Workbook"));
}

bool readXmlSpreadsheet(const QString &fileName, const QByteArray &head, TSheetReader::Builder &builder)
{
    builder.setKind(TSheetReader::Kind::XmlSpreadsheet);
    const QByteArray encoding = foreignEncoding(head);
    std::optional<QStringDecoder> decoder;
    if (!encoding.isEmpty()) {
        decoder.emplace(encoding.constData());
        if (!decoder->isValid()) {
            builder.error = QStringLiteral("XML 表格文件的编码“") + QString::fromLatin1(encoding) +
                            QStringLiteral("”无法识别");
            return false;
        }
    }

    auto pass = [&](int taken) -> std::unique_ptr<TXmlSpreadsheetHandler> {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            builder.error = QStringLiteral("无法打开文件");
            return nullptr;
        }
        if (decoder)
            decoder->resetState();
        qint64 total = 0;
        qint64 lastReport = 0;
        std::string raw;
        auto read = [&](char *buffer, qint64 size) -> qint64 {
            qint64 n = 0;
            if (!decoder) {
                n = file.read(buffer, size);
                total += std::max<qint64>(n, 0);
            } else {
                // At most four UTF-8 bytes for every two bytes read; a character split between
                // two reads comes out with the next.
                raw.resize(size_t(size / 2));
                do {
                    n = file.read(raw.data(), qint64(raw.size()));
                    if (n <= 0)
                        break;
                    total += n;
                    const QByteArray utf8 = QString(decoder->decode(QByteArrayView(raw.data(), n))).toUtf8();
                    std::memcpy(buffer, utf8.constData(), size_t(utf8.size()));
                    n = utf8.size();
                } while (n == 0);
            }
            if (n < 0) {
                builder.error = QStringLiteral("读取文件时出错");
                return -1;
            }
            if ((total >> 20) != lastReport) {
                lastReport = total >> 20;
                if (!builder.progress()) {
                    builder.error = QStringLiteral("读取已取消");
                    return -1;
                }
            }
            return n;
        };
        auto handler = std::make_unique<TXmlSpreadsheetHandler>(builder, taken);
        QString detail;
        switch (parseSaxStream(read, *handler, decoder ? "UTF-8" : nullptr, &detail)) {
        case TSaxResult::Ok:
            return handler;
        case TSaxResult::ReadFailed:
            break;
        case TSaxResult::NoMemory:
            builder.error = QStringLiteral("内存不足");
            break;
        case TSaxResult::HandlerFailed:
            builder.error = handler->error;
            break;
        case TSaxResult::Doctype:
            builder.error = QStringLiteral("XML 表格文件含有文档类型声明，无法读取");
            break;
        case TSaxResult::Malformed:
            builder.error = QStringLiteral("XML 表格文件已损坏（") + detail + QStringLiteral("）");
            break;
        case TSaxResult::Bounds:
            builder.error = QStringLiteral("XML 表格文件") + detail + QStringLiteral("，无法读取");
            break;
        }
        return nullptr;
    };

    auto handler = pass(-1);
    if (!handler)
        return false;
    if (handler->names.isEmpty()) {
        builder.error = QStringLiteral("表格文件中没有工作表");
        return false;
    }
    if (handler->taken() != handler->active()) {
        // The settings came after the sheets and name another one: read that one.
        const int active = handler->active();
        if (!builder.restart()) {
            builder.error = QStringLiteral("读取已取消");
            return false;
        }
        builder.setKind(TSheetReader::Kind::XmlSpreadsheet);
        handler = pass(active);
        if (!handler)
            return false;
    }
    builder.setSheets(handler->names, handler->names.at(handler->active()));
    return true;
}

} // namespace SheetFormats
