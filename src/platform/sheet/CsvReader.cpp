#include "platform/sheet/SheetReader.h"

#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <optional>
#include <vector>

namespace {

// GB18030 through iconv, into UTF-16 (no character takes more 16-bit units than it has bytes) or
// UTF-32.
class TGb18030Iconv
{
public:
    explicit TGb18030Iconv(const char *to = "UTF-16LE") : m_cd(iconv_open(to, "GB18030")) {}
    ~TGb18030Iconv()
    {
        if (m_cd != iconv_t(-1))
            iconv_close(m_cd);
    }
    TGb18030Iconv(const TGb18030Iconv &) = delete;
    TGb18030Iconv &operator=(const TGb18030Iconv &) = delete;

    // Bytes written to `out`, which has room for `room`; -1 on an invalid or cut-off sequence.
    qsizetype decode(QByteArrayView bytes, void *out, size_t room)
    {
        if (m_cd == iconv_t(-1))
            return -1;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char *in = const_cast<char *>(bytes.constData());
        size_t inLeft = size_t(bytes.size());
        char *dst = static_cast<char *>(out);
        size_t outLeft = room;
        if (iconv(m_cd, &in, &inLeft, &dst, &outLeft) == size_t(-1) || inLeft != 0)
            return -1;
        return dst - static_cast<char *>(out);
    }

private:
    iconv_t m_cd;
};

// The two-byte codes of GB18030 (lead 0x81..0xFE, trail 0x40..0xFE but 0x7F) as the BMP character
// iconv makes of each; 0 for the few that iconv refuses or maps beyond the BMP. Made once from
// iconv itself, so both always agree.
class TGb18030Pairs
{
public:
    TGb18030Pairs() : m_table(size_t(leads * trails), 0)
    {
        QByteArray all;
        all.reserve(leads * trails * 2);
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail)
                if (trail != 0x7F)
                    all.append(char(lead)).append(char(trail));
        TGb18030Iconv converter("UTF-32LE");
        std::vector<char32_t> out(size_t(all.size() / 2));
        if (converter.decode(all, out.data(), out.size() * 4) == qsizetype(out.size() * 4)) {
            for (size_t k = 0; k < out.size(); ++k)
                set(uchar(all[qsizetype(2 * k)]), uchar(all[qsizetype(2 * k + 1)]), out[k]);
            return;
        }
        // Some pair is refused: learn them one by one.
        for (qsizetype i = 0; i < all.size(); i += 2) {
            char32_t code = 0;
            if (converter.decode(QByteArrayView(all).sliced(i, 2), &code, 4) == 4)
                set(uchar(all[i]), uchar(all[i + 1]), code);
        }
    }
    char16_t at(int lead, int trail) const { return m_table[index(lead, trail)]; }

private:
    static constexpr int leads = 0xFE - 0x81 + 1;
    static constexpr int trails = 0xFE - 0x40 + 1;
    static size_t index(int lead, int trail) { return size_t((lead - 0x81) * trails + (trail - 0x40)); }
    void set(int lead, int trail, char32_t code) { m_table[index(lead, trail)] = code <= 0xFFFF ? char16_t(code) : 0; }
    std::vector<char16_t> m_table;
};

// GB18030 into UTF-16: ASCII and the two-byte codes by table, the rest through iconv.
bool decodeGb18030(QByteArrayView bytes, QString *text)
{
    static const TGb18030Pairs pairs;
    std::optional<TGb18030Iconv> converter;
    QString out(bytes.size(), Qt::Uninitialized);
    auto *begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *dst = begin;
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const uchar c = p[i];
        if (c < 0x80) {
            *dst++ = c;
            ++i;
            continue;
        }
        qsizetype length = 4; // a four-byte code, or bytes iconv refuses
        if (c >= 0x81 && c <= 0xFE && i + 1 < n) {
            const uchar t = p[i + 1];
            if (t >= 0x40 && t <= 0xFE && t != 0x7F) {
                if (const char16_t u = pairs.at(c, t)) {
                    *dst++ = u;
                    i += 2;
                    continue;
                }
                length = 2;
            }
        }
        if (!converter)
            converter.emplace();
        const qsizetype written =
            i + length > n ? -1 : converter->decode(bytes.sliced(i, length), dst, size_t(length) * 2);
        if (written < 0)
            return false;
        dst += written / 2;
        i += length;
    }
    out.truncate(dst - begin);
    *text = std::move(out);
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

bool isUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // Runs of ASCII a word at a time.
        while (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            more = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            more = 3;
        else
            return false;
        if (i + more >= n)
            return false;
        for (int k = 1; k <= more; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        // Overlong three-byte forms and UTF-16 surrogates are no UTF-8.
        if ((c == 0xE0 && p[i + 1] < 0xA0) || (c == 0xED && p[i + 1] >= 0xA0) ||
            (c == 0xF0 && p[i + 1] < 0x90) || (c == 0xF4 && p[i + 1] >= 0x90))
            return false;
        i += more + 1;
    }
    return true;
}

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
    if (isUtf8(view)) {
        *text = QString::fromUtf8(view);
        return true;
    }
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
    QString field, formula;
    const qsizetype n = text.size();
    const QChar *p = text.constData();
    qsizetype i = 0;
    while (i < n) {
        // One field: a plain one is looked at where it stands, a quoted one is copied out.
        QStringView value;
        if (p[i] == QLatin1Char('"')) {
            field.clear();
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
            value = field;
        } else {
            const qsizetype start = i;
            while (i < n && p[i] != separator && p[i] != QLatin1Char('\n') && p[i] != QLatin1Char('\r'))
                ++i;
            value = QStringView(p + start, i - start);
        }
        // ="text" keeps long numbers from being read as numbers: the cell is the text.
        if (value.size() >= 3 && value.startsWith(QLatin1String("=\"")) && value.endsWith(QLatin1Char('"'))) {
            formula = value.mid(2, value.size() - 3).toString();
            formula.replace(QLatin1String("\"\""), QLatin1String("\""));
            value = formula;
        }
        // Empty fields do not widen the used range.
        if (!value.isEmpty() && !builder.addCell(row, column, value))
            return false;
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
