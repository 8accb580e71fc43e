#include "platform/sheet/CellText.h"
#include "platform/sheet/SheetReader.h"

#include <QXmlStreamReader>

// The XML spreadsheet format of Excel 2003, which many shop back ends still export under an
// .xls name: Workbook/Worksheet/Table/Row/Cell/Data, with ss:Index to skip rows and columns.

namespace {

int indexAttribute(const QXmlStreamAttributes &attrs, QLatin1StringView name, int fallback)
{
    for (const auto &a : attrs) {
        if (a.name() == name) {
            bool ok = false;
            const qint64 v = a.value().toLongLong(&ok);
            if (ok && v > 0)
                return int(std::min<qint64>(v, SheetLimits::maxRows + 1));
        }
    }
    return fallback;
}

QString attributeValue(const QXmlStreamAttributes &attrs, QLatin1StringView name)
{
    for (const auto &a : attrs)
        if (a.name() == name)
            return a.value().toString();
    return {};
}

QString cellText(const QString &type, const QString &data)
{
    if (type == QLatin1String("Number")) {
        bool ok = false;
        const double v = data.trimmed().toDouble(&ok);
        return ok ? CellText::number(v) : data;
    }
    if (type == QLatin1String("DateTime")) {
        double days = 0;
        return CellText::isoToDays(data, &days) ? CellText::dateTime(days) : data;
    }
    if (type == QLatin1String("Boolean"))
        return CellText::boolean(data.trimmed() == QLatin1String("1") ||
                                 data.trimmed() == QLatin1String("true"));
    return data;
}

} // namespace

namespace SheetFormats {

bool isXmlSpreadsheet(const QByteArray &head)
{
    return head.contains("urn:schemas-microsoft-com:office:spreadsheet") &&
           (head.contains("<Workbook") || head.contains(":Workbook"));
}

bool readXmlSpreadsheet(const QByteArray &bytes, TSheetReader::Builder &builder)
{
    builder.setKind(TSheetReader::Kind::XmlSpreadsheet);
    // First pass: the sheet names and the active sheet.
    QStringList names;
    int active = 0;
    {
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("Worksheet")) {
                names << attributeValue(xml.attributes(), QLatin1StringView("Name"));
                xml.skipCurrentElement();
            } else if (xml.name() == QLatin1String("ActiveSheet")) {
                active = xml.readElementText().trimmed().toInt();
            }
        }
        if (xml.hasError()) {
            builder.error = QStringLiteral("XML 表格文件已损坏（") + xml.errorString() + QStringLiteral("）");
            return false;
        }
    }
    if (names.isEmpty()) {
        builder.error = QStringLiteral("表格文件中没有工作表");
        return false;
    }
    if (active < 0 || active >= names.size())
        active = 0;
    builder.setSheets(names, names.at(active));

    QXmlStreamReader xml(bytes);
    int sheet = -1;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Worksheet"))
            continue;
        if (++sheet != active) {
            xml.skipCurrentElement();
            continue;
        }
        int row = 0, column = 0, rowsSeen = 0;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("Worksheet"))
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("Row")) {
                row = indexAttribute(xml.attributes(), QLatin1StringView("Index"), row + 1);
                column = 0;
                if ((++rowsSeen & 1023) == 0 && !builder.progress()) {
                    builder.error = QStringLiteral("读取已取消");
                    return false;
                }
            } else if (xml.name() == QLatin1String("Cell")) {
                const auto attrs = xml.attributes();
                column = indexAttribute(attrs, QLatin1StringView("Index"), column + 1);
                const int cellColumn = column;
                column += std::clamp(indexAttribute(attrs, QLatin1StringView("MergeAcross"), 0), 0,
                                     SheetLimits::maxColumns);
                QString text;
                while (!xml.atEnd()) {
                    const auto t = xml.readNext();
                    if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("Cell"))
                        break;
                    if (t == QXmlStreamReader::StartElement) {
                        if (xml.name() == QLatin1String("Data")) {
                            const QString type = attributeValue(xml.attributes(), QLatin1StringView("Type"));
                            text =
                                cellText(type, xml.readElementText(QXmlStreamReader::IncludeChildElements));
                        } else {
                            xml.skipCurrentElement(); // comments, smart tags
                        }
                    }
                }
                if (!builder.addCell(std::max(row, 1), cellColumn, text))
                    return false;
            }
        }
        break;
    }
    if (xml.hasError()) {
        builder.error = QStringLiteral("XML 表格文件已损坏（") + xml.errorString() + QStringLiteral("）");
        return false;
    }
    return true;
}

} // namespace SheetFormats
