#include "platform/sheet/SheetReader.h"

#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>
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
    void set(int lead, int trail, char32_t code)
    {
        m_table[index(lead, trail)] = code <= 0xFFFF ? char16_t(code) : 0;
    }
    std::vector<char16_t> m_table;
};

// GB18030 into UTF-16: ASCII and the two-byte codes by table, the rest through iconv. `out` has room
// for as many characters as there are bytes; the count written, or -1 on bytes iconv refuses.
qsizetype decodeGb18030(QByteArrayView bytes, char16_t *out, std::unique_ptr<TGb18030Iconv> &converter)
{
    static const TGb18030Pairs pairs;
    char16_t *dst = out;
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const uchar c = p[i];
        if (c < 0x80) {
            // Runs of ASCII (digits, dates, codes) eight bytes at a time.
            while (i + 8 <= n) {
                quint64 word;
                std::memcpy(&word, p + i, 8);
                if (word & 0x8080808080808080ULL)
                    break;
                for (int k = 0; k < 8; ++k)
                    dst[k] = p[i + k];
                dst += 8;
                i += 8;
            }
            if (i < n && p[i] < 0x80)
                *dst++ = p[i++];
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
            converter = std::make_unique<TGb18030Iconv>();
        const qsizetype written =
            i + length > n ? -1 : converter->decode(bytes.sliced(i, length), dst, size_t(length) * 2);
        if (written < 0)
            return -1;
        dst += written / 2;
        i += length;
    }
    return dst - out;
}

bool decodeGb18030(QByteArrayView bytes, QString *text)
{
    std::unique_ptr<TGb18030Iconv> converter; // only for the rare codes the table lacks
    QString out(bytes.size(), Qt::Uninitialized);
    const qsizetype written = decodeGb18030(bytes, reinterpret_cast<char16_t *>(out.data()), converter);
    if (written < 0)
        return false;
    out.truncate(written);
    *text = std::move(out);
    return true;
}

inline char16_t code(uchar c)
{
    return c;
}
inline char16_t code(QChar c)
{
    return c.unicode();
}

// The separator the first record with any uses most: a shop's title line above the header has
// none. The scan stops at that record's end, after ten lines or after 2^20 units; `complete` tells
// whether it got to such an end (or the text's).
template <typename Unit> char16_t sniffSeparator(const Unit *p, qsizetype n, bool *complete = nullptr)
{
    int comma = 0, tab = 0, semicolon = 0;
    int lines = 0;
    bool quoted = false;
    qsizetype i = 0;
    for (; i < n && i < (1 << 20); ++i) {
        const char16_t c = code(p[i]);
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'\n' || c == u'\r') {
            if (comma + tab + semicolon > 0 || (c == u'\n' && ++lines >= 10))
                break;
        } else if (c == u',')
            ++comma;
        else if (c == u'\t')
            ++tab;
        else if (c == u';')
            ++semicolon;
    }
    if (complete)
        *complete = i < (1 << 20) || i >= n;
    if (tab > comma && tab >= semicolon)
        return u'\t';
    if (semicolon > comma && semicolon > tab)
        return u';';
    return u',';
}

QString unknownEncoding()
{
    return QStringLiteral("文本文件的编码无法识别（应为 UTF-8 或 GBK/GB18030）");
}

// A cell holds at most 32,767 characters in the spreadsheet programs; a field's units past this are
// cut off (at a character's start: see fieldLength()).
constexpr qsizetype maxFieldUnits = qsizetype(1) << 20;

// The records of the text, units as they are stored; `decode` makes a field's units into its text,
// of which it keeps maxFieldUnits at most. Separators, quotes and line breaks are ASCII, which in
// UTF-8 and GB18030 never occurs inside a longer character: fields are cut from the bytes and only
// their contents decoded.
template <typename Unit, typename Decode>
bool readRecords(const Unit *p, qsizetype n, char16_t separator, TSheetReader::Builder &builder,
                 Decode &&decode)
{
    int row = 1, column = 1;
    std::vector<Unit> field, formula;
    // Copies hold a little more than is kept, so that the cut can find a character's start.
    const auto keep = [&field](const Unit *from, qsizetype count) {
        const qsizetype room = maxFieldUnits + 4 - qsizetype(field.size());
        field.insert(field.end(), from, from + std::clamp<qsizetype>(count, 0, room));
    };
    // Where a quote that was never closed stood: a later quoted field that gets past its quotes
    // into its text is in the same state as that one's scan was there, and is never closed either.
    qsizetype unclosedAt = -1;
    qsizetype i = 0;
    // The units that end a field, looked up rather than compared: this runs for every byte.
    std::array<bool, 128> ends{};
    ends[separator] = ends[u'\n'] = ends[u'\r'] = true;
    auto fieldEnds = [&](qsizetype k) {
        const char16_t c = code(p[k]);
        return c < 128 && ends[c];
    };
    // Where the plain field from `k` on ends; bytes are passed over eight at a time while none of
    // them can end it.
    auto plainEnd = [&](qsizetype k) {
        if constexpr (sizeof(Unit) == 1) {
            constexpr quint64 ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
            const auto has = [](quint64 word, quint64 pattern) {
                const quint64 v = word ^ pattern;
                return ((v - ones) & ~v & highs) != 0;
            };
            const quint64 sep = ones * separator, lf = ones * '\n', cr = ones * '\r';
            while (k + 8 <= n) {
                quint64 word;
                std::memcpy(&word, p + k, 8);
                if (has(word, sep) || has(word, lf) || has(word, cr))
                    break;
                k += 8;
            }
        }
        while (k < n && !fieldEnds(k))
            ++k;
        return k;
    };
    while (i < n) {
        // One field: a plain one is looked at where it stands, a quoted one is copied out.
        const Unit *value;
        qsizetype length;
        if (code(p[i]) == u'"') {
            field.clear();
            const qsizetype open = i++;
            bool closed = false;
            while (i < n) {
                if (code(p[i]) == u'"') {
                    if (i + 1 < n && code(p[i + 1]) == u'"') {
                        keep(p + i, 1);
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                if (unclosedAt >= 0)
                    break;
                const qsizetype start = i;
                while (i < n && code(p[i]) != u'"')
                    ++i;
                keep(p + start, i - start);
            }
            if (!closed) {
                // A quote never closed holds the rest of its line as written, not the rest of the file.
                unclosedAt = open;
                field.clear();
                i = open + 1;
                while (i < n && code(p[i]) != u'\n' && code(p[i]) != u'\r')
                    ++i;
                keep(p + open + 1, i - open - 1);
            }
            // Anything between the closing quote and the separator is kept as written.
            const qsizetype start = i;
            while (i < n && !fieldEnds(i))
                ++i;
            keep(p + start, i - start);
            value = field.data();
            length = qsizetype(field.size());
        } else {
            const qsizetype start = i;
            i = plainEnd(i);
            value = p + start;
            length = i - start;
        }
        // ="text" keeps long numbers from being read as numbers: the cell is the text.
        if (length >= 3 && code(value[0]) == u'=' && code(value[1]) == u'"' &&
            code(value[length - 1]) == u'"') {
            formula.clear();
            for (qsizetype k = 2; k < length - 1; ++k) {
                formula.push_back(value[k]);
                if (code(value[k]) == u'"' && k + 1 < length - 1 && code(value[k + 1]) == u'"')
                    ++k;
            }
            value = formula.data();
            length = qsizetype(formula.size());
        }
        // Empty fields do not widen the used range.
        if (length > 0) {
            QStringView text;
            if (!decode(value, length, &text)) {
                builder.error = unknownEncoding();
                return false;
            }
            if (!builder.addCell(row, column, text))
                return false;
        }
        ++column;
        if (i >= n)
            break;
        if (code(p[i]) == separator) {
            ++i;
            if (i >= n)
                break;
            continue;
        }
        // End of the record.
        if (code(p[i]) == u'\r' && i + 1 < n && code(p[i + 1]) == u'\n')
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

// How many of a field's units are kept: all, or up to the start of the character that would pass
// maxFieldUnits.
qsizetype fieldLength(const QChar *value, qsizetype length)
{
    if (length <= maxFieldUnits)
        return length;
    return value[maxFieldUnits - 1].isHighSurrogate() ? maxFieldUnits - 1 : maxFieldUnits;
}
qsizetype fieldLength(const uchar *value, qsizetype length, bool utf8)
{
    if (length <= maxFieldUnits)
        return length;
    qsizetype k = 0;
    if (utf8) {
        for (k = maxFieldUnits; k > 0 && (value[k] & 0xC0) == 0x80;)
            --k;
        return k;
    }
    // GB18030 characters are told from their start only: one, two or four bytes.
    for (;;) {
        const qsizetype step = value[k] < 0x80 ? 1 : value[k + 1] >= 0x30 && value[k + 1] <= 0x39 ? 4 : 2;
        if (k + step > maxFieldUnits)
            return k;
        k += step;
    }
}

// Room for the UTF-16 text of `bytes` bytes of UTF-8 or GB18030.
char16_t *room(std::vector<char16_t> &buffer, qsizetype bytes)
{
    if (buffer.size() < size_t(bytes))
        buffer.resize(std::max(size_t(bytes), buffer.size() * 2));
    return buffer.data();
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
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QString text;
        if (!decodeText(bytes, &text)) {
            builder.error = unknownEncoding();
            return false;
        }
        builder.setSheets({QStringLiteral("Sheet1")}, QStringLiteral("Sheet1"));
        const char16_t separator = sniffSeparator(text.constData(), text.size());
        return readRecords(text.constData(), text.size(), separator, builder,
                           [](const QChar *value, qsizetype length, QStringView *text) {
                               *text = QStringView(value, fieldLength(value, length));
                               return true;
                           });
    }

    // UTF-8 drops one byte order mark and the decoder one more, as a whole-text decode would.
    QByteArrayView view(bytes);
    const bool utf8 = isUtf8(view.startsWith("\xEF\xBB\xBF") ? view.sliced(3) : view);
    for (int k = 0; utf8 && k < 2 && view.startsWith("\xEF\xBB\xBF"); ++k)
        view = view.sliced(3);
    const auto *p = reinterpret_cast<const uchar *>(view.data());
    const qsizetype n = view.size();

    std::vector<char16_t> buffer;
    std::unique_ptr<TGb18030Iconv> converter;
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    auto decodeUnits = [&](QByteArrayView units, QStringView *text) {
        char16_t *out = room(buffer, units.size());
        if (utf8) {
            const QChar *end = decoder.appendToBuffer(reinterpret_cast<QChar *>(out), units);
            *text = QStringView(out, end - reinterpret_cast<QChar *>(out));
            return true;
        }
        const qsizetype written = decodeGb18030(units, out, converter);
        *text = QStringView(out, std::max<qsizetype>(written, 0));
        return written >= 0;
    };

    bool complete = false;
    char16_t separator = sniffSeparator(p, n, &complete);
    if (!complete) {
        // The first record is longer than the scan: look at its first 2^20 characters, which lie in
        // 4 MB at most; the cut is moved back to a byte that is a character of its own.
        qsizetype cut = std::min<qsizetype>(n, qsizetype(4) << 20);
        while (cut < n && cut > 0 && p[cut - 1] >= 0x30 && p[cut - 1] != ';')
            --cut;
        QStringView head;
        if (!decodeUnits(view.first(cut), &head)) {
            builder.error = unknownEncoding();
            return false;
        }
        separator = sniffSeparator(head.data(), head.size());
    }
    builder.setSheets({QStringLiteral("Sheet1")}, QStringLiteral("Sheet1"));
    return readRecords(p, n, separator, builder,
                       [&](const uchar *value, qsizetype length, QStringView *text) {
                           return decodeUnits(QByteArrayView(value, fieldLength(value, length, utf8)), text);
                       });
}

} // namespace SheetFormats
