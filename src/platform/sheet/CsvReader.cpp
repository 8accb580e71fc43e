#include "platform/sheet/SheetReader.h"

#include <QStringDecoder>
#include <cerrno>
#include <iconv.h>

namespace {

bool decodeGb18030(const QByteArray &bytes, QString *text)
{
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == iconv_t(-1))
        return false;
    QByteArray out;
    out.resize(bytes.size() * 2 + 16);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *dst = out.data();
    size_t outLeft = size_t(out.size());
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) == size_t(-1)) {
            if (errno == E2BIG) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                outLeft = size_t(out.size() - used);
                continue;
            }
            ok = false; // an invalid or cut-off sequence
            break;
        }
    }
    iconv_close(cd);
    if (!ok)
        return false;
    out.resize(dst - out.data());
    *text = QString::fromUtf8(out);
    return true;
}

QChar sniffSeparator(const QString &text)
{
    int comma = 0, tab = 0, semicolon = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size() && i < (1 << 20); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            break;
        else if (c == QLatin1Char(','))
            ++comma;
        else if (c == QLatin1Char('\t'))
            ++tab;
        else if (c == QLatin1Char(';'))
            ++semicolon;
    }
    if (tab > comma && tab >= semicolon)
        return QLatin1Char('\t');
    if (semicolon > comma && semicolon > tab)
        return QLatin1Char(';');
    return QLatin1Char(',');
}

} // namespace

namespace SheetFormats {

bool decodeText(const QByteArray &bytes, QString *text)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                            : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        *text = decoder(QByteArrayView(bytes).sliced(2));
        return !decoder.hasError();
    }
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    *text = utf8(view);
    if (!utf8.hasError())
        return true;
    // Not UTF-8: what Chinese spreadsheet programs and shop back ends write.
    return decodeGb18030(bytes, text);
}

bool readCsv(const QByteArray &bytes, TSheetReader::Builder &builder)
{
    builder.setKind(TSheetReader::Kind::Csv);
    QString text;
    if (!decodeText(bytes, &text)) {
        builder.error = QStringLiteral("文本文件的编码无法识别（应为 UTF-8 或 GBK/GB18030）");
        return false;
    }
    builder.setSheets({QStringLiteral("Sheet1")}, QStringLiteral("Sheet1"));
    const QChar separator = sniffSeparator(text);

    int row = 1, column = 1;
    QString field;
    const qsizetype n = text.size();
    const QChar *p = text.constData();
    qsizetype i = 0;
    while (i < n) {
        // One field.
        if (p[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (p[i] == QLatin1Char('"')) {
                    if (i + 1 < n && p[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += p[i++];
            }
            // Anything between the closing quote and the separator is kept as written.
            while (i < n && p[i] != separator && p[i] != QLatin1Char('\n') && p[i] != QLatin1Char('\r'))
                field += p[i++];
        } else {
            const qsizetype start = i;
            while (i < n && p[i] != separator && p[i] != QLatin1Char('\n') && p[i] != QLatin1Char('\r'))
                ++i;
            field = QString(p + start, i - start);
        }
        // ="text" keeps long numbers from being read as numbers: the cell is the text.
        if (field.size() >= 3 && field.startsWith(QLatin1String("=\"")) && field.endsWith(QLatin1Char('"'))) {
            field = field.mid(2, field.size() - 3);
            field.replace(QLatin1String("\"\""), QLatin1String("\""));
        }
        // Empty fields do not widen the used range.
        if (!field.isEmpty()) {
            if (!builder.addCell(row, column, field))
                return false;
            field.clear();
        }
        ++column;
        if (i >= n)
            break;
        if (p[i] == separator) {
            ++i;
            if (i >= n)
                break;
            continue;
        }
        // End of the record.
        if (p[i] == QLatin1Char('\r') && i + 1 < n && p[i + 1] == QLatin1Char('\n'))
            ++i;
        ++i;
        ++row;
        column = 1;
        if ((row & 4095) == 0 && !builder.progress()) {
            builder.error = QStringLiteral("读取已取消");
            return false;
        }
    }
    return true;
}

} // namespace SheetFormats
