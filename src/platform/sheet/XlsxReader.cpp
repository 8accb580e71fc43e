#include "platform/sheet/CellText.h"
#include "platform/sheet/SheetReader.h"
#include "platform/sheet/ZipPart.h"

#include <QHash>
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

// The text of a string item (<si> or <is>): its <t> elements, without phonetic runs.
QString readStringItem(QXmlStreamReader &xml)
{
    const QString itemName = xml.name().toString();
    QString text;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (isName(xml, QLatin1StringView("t")))
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (isName(xml, QLatin1StringView("rPh")) || isName(xml, QLatin1StringView("phoneticPr")))
                xml.skipCurrentElement();
        } else if (token == QXmlStreamReader::EndElement && xml.name() == itemName) {
            break;
        }
    }
    unescapeOoxml(text);
    return text;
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
    const QString relsName = part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) +
                             QStringLiteral(".rels");
    QByteArray bytes;
    QString error;
    if (!zip.contains(relsName) || !zip.readSmall(relsName, &bytes, &error))
        return map;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && isName(xml, QLatin1StringView("Relationship"))) {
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
void parseReference(QStringView ref, int *row, int *column)
{
    int c = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char16_t ch = ref[i].unicode();
        if (ch >= u'A' && ch <= u'Z')
            c = c * 26 + (ch - u'A' + 1);
        else if (ch >= u'a' && ch <= u'z')
            c = c * 26 + (ch - u'a' + 1);
        else
            break;
        if (c > SheetLimits::maxColumns + 1)
            c = SheetLimits::maxColumns + 1;
    }
    qint64 r = 0;
    for (; i < ref.size(); ++i) {
        const char16_t ch = ref[i].unicode();
        if (ch < u'0' || ch > u'9')
            break;
        r = r * 10 + (ch - u'0');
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
    if (sheetRel.type.endsWith(QLatin1String("/chartsheet")) || sheetRel.type.endsWith(QLatin1String("/dialogsheet"))) {
        error = QStringLiteral("当前工作表“") + sheets[size_t(activeTab)].name + QStringLiteral("”是图表，没有数据");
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
                                xfIsDate.push_back(custom != customIsDate.cend() ? *custom
                                                                                 : CellText::isDateFormatId(id));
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
    std::vector<QString> strings;
    {
        QString stringsPart = targetOfType(workbookRels, QLatin1StringView("/sharedStrings"));
        if (stringsPart.isEmpty())
            stringsPart = folderOf(workbookPart) + QStringLiteral("sharedStrings.xml");
        if (zip.contains(stringsPart)) {
            const bool ok = zip.parseXml(
                stringsPart,
                [&](QXmlStreamReader &xml) {
                    while (!xml.atEnd()) {
                        if (xml.readNext() == QXmlStreamReader::StartElement && isName(xml, QLatin1StringView("si"))) {
                            strings.push_back(readStringItem(xml));
                            if (!builder.countText(strings.back().size() + 8))
                                return false;
                        }
                    }
                    return true;
                },
                &error, [&] { return builder.progress(); }, builder.maxPartBytes());
            if (!ok)
                return false;
        }
    }

    // The sheet itself.
    return zip.parseXml(
        sheetPart,
        [&](QXmlStreamReader &xml) {
            int row = 0;
            int column = 0;
            bool inData = false;
            while (!xml.atEnd()) {
                const auto token = xml.readNext();
                if (token == QXmlStreamReader::EndElement) {
                    if (isName(xml, QLatin1StringView("sheetData")))
                        return true; // the rest of the sheet holds no cells
                    continue;
                }
                if (token != QXmlStreamReader::StartElement)
                    continue;
                if (!inData) {
                    inData = isName(xml, QLatin1StringView("sheetData"));
                    continue;
                }
                if (isName(xml, QLatin1StringView("row"))) {
                    const auto r = xml.attributes().value(QLatin1String("r"));
                    row = r.isEmpty() ? row + 1 : toIndex(r, row + 1);
                    column = 0;
                    continue;
                }
                if (!isName(xml, QLatin1StringView("c")))
                    continue;
                const auto attrs = xml.attributes();
                const auto ref = attrs.value(QLatin1String("r"));
                int cellRow = row, cellColumn = column + 1;
                if (!ref.isEmpty()) {
                    int refRow = 0, refColumn = 0;
                    parseReference(ref, &refRow, &refColumn);
                    if (refColumn > 0)
                        cellColumn = refColumn;
                    if (refRow > 0)
                        cellRow = refRow;
                }
                if (cellRow == 0)
                    cellRow = row = std::max(row, 1);
                column = cellColumn;
                const QString type = attrs.value(QLatin1String("t")).toString();
                const int style = toIndex(attrs.value(QLatin1String("s")), 0);

                QString value;
                QString inlineText;
                bool hasInline = false;
                while (!xml.atEnd()) {
                    const auto t = xml.readNext();
                    if (t == QXmlStreamReader::StartElement) {
                        if (isName(xml, QLatin1StringView("v")))
                            value = xml.readElementText(QXmlStreamReader::SkipChildElements);
                        else if (isName(xml, QLatin1StringView("is"))) {
                            inlineText = readStringItem(xml);
                            hasInline = true;
                        } else
                            xml.skipCurrentElement();
                    } else if (t == QXmlStreamReader::EndElement) {
                        break; // </c>
                    }
                }
                if (xml.hasError())
                    break;

                QString text;
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const qulonglong index = QStringView(value).trimmed().toULongLong(&ok);
                    if (ok && index < strings.size())
                        text = strings[size_t(index)];
                } else if (type == QLatin1String("inlineStr")) {
                    text = hasInline ? inlineText : value;
                } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                    text = value;
                    unescapeOoxml(text);
                } else if (type == QLatin1String("b")) {
                    if (!value.isEmpty())
                        text = CellText::boolean(value.trimmed() != QLatin1String("0") &&
                                                 value.trimmed() != QLatin1String("false"));
                } else if (type == QLatin1String("d")) {
                    double days = 0;
                    text = CellText::isoToDays(value, &days) ? CellText::dateTime(days) : value;
                } else if (!value.isEmpty()) {
                    bool ok = false;
                    const double number = QStringView(value).trimmed().toDouble(&ok);
                    if (!ok)
                        text = value;
                    else if (style < int(xfIsDate.size()) && xfIsDate[size_t(style)])
                        text = CellText::dateTime(CellText::serialToDays(number, date1904));
                    else
                        text = CellText::number(number);
                } else if (hasInline) {
                    text = inlineText;
                }
                if (!builder.addCell(cellRow, cellColumn, text))
                    return false;
            }
            return true;
        },
        &error, [&] { return builder.progress(); }, builder.maxPartBytes());
}

bool readZip(const QString &fileName, TSheetReader::Builder &builder)
{
    TZipArchive zip;
    if (!zip.open(fileName, &builder.error))
        return false;
    QByteArray mimetype;
    QString ignored;
    if (zip.contains(QStringLiteral("mimetype")) && zip.readSmall(QStringLiteral("mimetype"), &mimetype, &ignored, 4096)) {
        if (mimetype.trimmed() == "application/vnd.oasis.opendocument.spreadsheet" ||
            mimetype.trimmed() == "application/vnd.oasis.opendocument.spreadsheet-template")
            return readOdsPackage(zip, builder);
        if (mimetype.startsWith("application/vnd.oasis.opendocument.")) {
            builder.error = QStringLiteral("这是 OpenDocument 文本或演示文档，不是电子表格文件");
            return false;
        }
    }
    if (zip.contains(QStringLiteral("[Content_Types].xml")) || zip.contains(QStringLiteral("xl/workbook.xml")))
        return readXlsxPackage(zip, builder);
    if (zip.contains(QStringLiteral("content.xml")))
        return readOdsPackage(zip, builder);
    builder.error = QStringLiteral("这是一个压缩包，不是电子表格文件");
    return false;
}

} // namespace SheetFormats
