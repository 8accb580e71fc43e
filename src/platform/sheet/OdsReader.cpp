#include "platform/sheet/CellText.h"
#include "platform/sheet/SheetReader.h"
#include "platform/sheet/ZipPart.h"

#include <limits>

namespace {

bool isName(const QXmlStreamReader &xml, QLatin1StringView name)
{
    return xml.name() == name;
}

qint64 repeatCount(const QXmlStreamAttributes &attrs, QLatin1StringView name)
{
    for (const auto &a : attrs) {
        if (a.name() == name) {
            bool ok = false;
            const qint64 n = a.value().toLongLong(&ok);
            return ok && n > 0 ? std::min<qint64>(n, qint64(1) << 30) : 1;
        }
    }
    return 1;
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

// The text of a paragraph-like element, with its spaces, tabs and line breaks; notes skipped.
// A cell holds at most 32,767 characters in the spreadsheet programs; more is cut off here.
constexpr qsizetype maxCellChars = qsizetype(1) << 20;

void appendParagraph(QXmlStreamReader &xml, QString &text)
{
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (text.size() > maxCellChars) {
            if (token == QXmlStreamReader::StartElement)
                ++depth;
            else if (token == QXmlStreamReader::EndElement)
                --depth;
            continue;
        }
        if (token == QXmlStreamReader::Characters) {
            text += xml.text();
        } else if (token == QXmlStreamReader::StartElement) {
            if (isName(xml, QLatin1StringView("s"))) {
                text +=
                    QString(std::min<qint64>(repeatCount(xml.attributes(), QLatin1StringView("c")), 10000),
                            QLatin1Char(' '));
                xml.skipCurrentElement();
            } else if (isName(xml, QLatin1StringView("tab"))) {
                text += QLatin1Char('\t');
                xml.skipCurrentElement();
            } else if (isName(xml, QLatin1StringView("line-break"))) {
                text += QLatin1Char('\n');
                xml.skipCurrentElement();
            } else if (isName(xml, QLatin1StringView("note")) ||
                       isName(xml, QLatin1StringView("annotation")) ||
                       isName(xml, QLatin1StringView("frame"))) {
                xml.skipCurrentElement();
            } else {
                ++depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
}

// The shown text of a cell from its value type and paragraphs; the reader ends on </table-cell>.
QString readCell(QXmlStreamReader &xml)
{
    const auto attrs = xml.attributes();
    const QString type = attribute(attrs, QLatin1StringView("value-type"));
    QString paragraphs;
    bool firstParagraph = true;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (isName(xml, QLatin1StringView("p")) || isName(xml, QLatin1StringView("h"))) {
                if (!firstParagraph)
                    paragraphs += QLatin1Char('\n');
                firstParagraph = false;
                appendParagraph(xml, paragraphs);
            } else {
                xml.skipCurrentElement(); // notes, pictures, sub-tables
            }
        } else if (token == QXmlStreamReader::EndElement) {
            break;
        }
    }

    if (type == QLatin1String("float") || type == QLatin1String("percentage") ||
        type == QLatin1String("currency")) {
        bool ok = false;
        const double v = attribute(attrs, QLatin1StringView("value")).toDouble(&ok);
        return ok ? CellText::number(v) : paragraphs;
    }
    if (type == QLatin1String("date")) {
        double days = 0;
        return CellText::isoToDays(attribute(attrs, QLatin1StringView("date-value")), &days)
                   ? CellText::dateTime(days)
                   : paragraphs;
    }
    if (type == QLatin1String("time")) {
        double days = 0;
        return CellText::isoDurationToDays(attribute(attrs, QLatin1StringView("time-value")), &days)
                   ? CellText::dateTime(days)
                   : paragraphs;
    }
    if (type == QLatin1String("boolean")) {
        const QString v = attribute(attrs, QLatin1StringView("boolean-value"));
        return CellText::boolean(v == QLatin1String("true") || v == QLatin1String("1"));
    }
    if (type == QLatin1String("string")) {
        const QString v = attribute(attrs, QLatin1StringView("string-value"));
        if (!v.isEmpty())
            return v;
    }
    return paragraphs;
}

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

    QStringList names;
    QString chosen;
    bool found = false;
    int rowsSeen = 0;
    auto parse = [&] {
        names.clear();
        chosen.clear();
        found = false;
        return zip.parseXml(
            QStringLiteral("content.xml"),
            [&](QXmlStreamReader &xml) {
                bool done = false;
                while (!xml.atEnd()) {
                    if (xml.readNext() != QXmlStreamReader::StartElement ||
                        !isName(xml, QLatin1StringView("table")))
                        continue;
                    const QString name = attribute(xml.attributes(), QLatin1StringView("name"));
                    names << name;
                    const bool wanted = !done && (activeName.isEmpty() || name == activeName);
                    if (!wanted) {
                        xml.skipCurrentElement();
                        continue;
                    }
                    done = true;
                    chosen = name;
                    found = true;
                    qint64 row = 1;
                    int depth = 1;
                    while (depth > 0 && !xml.atEnd()) {
                        const auto token = xml.readNext();
                        if (token == QXmlStreamReader::EndElement) {
                            --depth;
                            continue;
                        }
                        if (token != QXmlStreamReader::StartElement)
                            continue;
                        if (!isName(xml, QLatin1StringView("table-row"))) {
                            // Row groups and header rows hold rows; columns, shapes and the like do not.
                            if (isName(xml, QLatin1StringView("table-header-rows")) ||
                                isName(xml, QLatin1StringView("table-row-group")) ||
                                isName(xml, QLatin1StringView("table-rows")))
                                ++depth;
                            else
                                xml.skipCurrentElement();
                            continue;
                        }
                        const qint64 rows =
                            repeatCount(xml.attributes(), QLatin1StringView("number-rows-repeated"));
                        qint64 column = 1;
                        while (!xml.atEnd()) {
                            const auto t = xml.readNext();
                            if (t == QXmlStreamReader::EndElement)
                                break; // </table-row>
                            if (t != QXmlStreamReader::StartElement)
                                continue;
                            if (!isName(xml, QLatin1StringView("table-cell")) &&
                                !isName(xml, QLatin1StringView("covered-table-cell"))) {
                                xml.skipCurrentElement();
                                continue;
                            }
                            const qint64 columns =
                                repeatCount(xml.attributes(), QLatin1StringView("number-columns-repeated"));
                            const QString text = readCell(xml);
                            if (!text.isEmpty()) {
                                if (row > SheetLimits::maxRows || column > SheetLimits::maxColumns ||
                                    column + columns - 1 > SheetLimits::maxColumns) {
                                    // Past the sheet's limits: let the builder say which one.
                                    if (!builder.addCell(int(std::min<qint64>(row, SheetLimits::maxRows + 1)),
                                                         int(std::min<qint64>(column + columns - 1,
                                                                              SheetLimits::maxColumns + 1)),
                                                         text))
                                        return false;
                                }
                                if (!builder.addRepeated(
                                        int(row), int(column),
                                        int(std::min<qint64>(rows, SheetLimits::maxRows + 1)), int(columns),
                                        text))
                                    return false;
                            }
                            column = std::min<qint64>(column + columns, qint64(1) << 40);
                        }
                        row = std::min<qint64>(row + rows, qint64(1) << 40);
                        if ((++rowsSeen & 1023) == 0 && !builder.progress()) {
                            error = QStringLiteral("读取已取消");
                            return false;
                        }
                    }
                }
                return true;
            },
            &error, [&] { return builder.progress(); }, builder.maxPartBytes(),
            std::numeric_limits<qint64>::max()); // the cells: bounded by the sheet's limits
    };
    if (!parse())
        return false;
    if (!found && !activeName.isEmpty()) {
        // The settings name a table the content lacks: take the first one.
        activeName.clear();
        if (!parse())
            return false;
    }
    if (names.isEmpty()) {
        error = QStringLiteral("表格文件中没有工作表");
        return false;
    }
    builder.setSheets(names, chosen);
    return true;
}

} // namespace SheetFormats
