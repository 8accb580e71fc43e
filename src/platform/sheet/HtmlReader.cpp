#include "platform/sheet/SheetReader.h"

#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <iconv.h>

// Web pages saved under an .xls name (a common shop export): the first <table> of the page is the
// sheet. Tags are found on the bytes, which works for every charset that keeps ASCII as it is (UTF-8,
// GB18030, Big5, the single-byte ones); only the text of each cell is decoded.
namespace {

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// One tag: its lower-case name, whether it closes, and its attribute text.
struct Tag
{
    QByteArray name;
    bool closing = false;
    QByteArrayView attributes;
};

// The value of an attribute in a tag's attribute text (lower-case name); empty when absent.
QByteArray attribute(QByteArrayView text, QByteArrayView name)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && (isBlank(text[i]) || text[i] == '/'))
            ++i;
        const qsizetype start = i;
        while (i < n && !isBlank(text[i]) && text[i] != '=' && text[i] != '/')
            ++i;
        const QByteArray key = text.sliced(start, i - start).toByteArray().toLower();
        while (i < n && isBlank(text[i]))
            ++i;
        QByteArray value;
        if (i < n && text[i] == '=') {
            ++i;
            while (i < n && isBlank(text[i]))
                ++i;
            if (i < n && (text[i] == '"' || text[i] == '\'')) {
                const char quote = text[i++];
                const qsizetype from = i;
                while (i < n && text[i] != quote)
                    ++i;
                value = text.sliced(from, i - from).toByteArray();
                if (i < n)
                    ++i;
            } else {
                const qsizetype from = i;
                while (i < n && !isBlank(text[i]))
                    ++i;
                value = text.sliced(from, i - from).toByteArray();
            }
        }
        if (key == name)
            return value;
        if (i == start)
            ++i;
    }
    return {};
}

// The charset a page declares in a <meta> tag before its body; empty when it declares none.
QByteArray declaredCharset(const QByteArray &bytes)
{
    const QByteArray head = bytes.left(8192).toLower();
    qsizetype at = 0;
    while ((at = head.indexOf("<meta", at)) >= 0) {
        const qsizetype end = head.indexOf('>', at);
        if (end < 0)
            break;
        const QByteArrayView tag = QByteArrayView(head).sliced(at + 5, end - at - 5);
        QByteArray charset = attribute(tag, "charset");
        if (charset.isEmpty()) {
            const QByteArray content = attribute(tag, "content");
            const qsizetype c = content.indexOf("charset=");
            if (c >= 0)
                charset = content.mid(c + 8).split(';').value(0);
        }
        charset = charset.trimmed();
        if (!charset.isEmpty())
            return charset;
        at = end;
    }
    return {};
}

// Turns the bytes of one cell into text in the page's charset.
class Decoder
{
public:
    explicit Decoder(const QByteArray &charset)
    {
        const QByteArray name = charset.toLower();
        if (name.isEmpty() || name == "utf-8" || name == "utf8")
            return;
        // Pages that say GB2312 or GBK are written by tools that use the whole of GB18030.
        const QByteArray iconvName =
            (name == "gb2312" || name == "gbk" || name == "gb18030" || name == "x-gbk" || name == "cp936")
                ? QByteArray("GB18030")
                : charset;
        m_cd = iconv_open("UTF-8", iconvName.constData());
    }
    ~Decoder()
    {
        if (m_cd != iconv_t(-1))
            iconv_close(m_cd);
    }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    QString operator()(QByteArrayView bytes) const
    {
        if (m_cd == iconv_t(-1))
            return QString::fromUtf8(bytes);
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        QByteArray out(bytes.size() * 4 + 4, Qt::Uninitialized);
        char *in = const_cast<char *>(bytes.constData());
        size_t inLeft = size_t(bytes.size());
        char *dst = out.data();
        size_t outLeft = size_t(out.size());
        while (inLeft > 0 && iconv(m_cd, &in, &inLeft, &dst, &outLeft) == size_t(-1)) {
            if (errno == E2BIG)
                break;
            // A byte the charset does not know: skipped, the rest still converted.
            ++in;
            --inLeft;
        }
        return QString::fromUtf8(out.constData(), dst - out.data());
    }

private:
    iconv_t m_cd = iconv_t(-1);
};

QString entity(QStringView name)
{
    static const struct
    {
        const char16_t *name;
        char16_t ch;
    } named[] = {{u"amp", u'&'},      {u"lt", u'<'},      {u"gt", u'>'},      {u"quot", u'"'},
                 {u"apos", u'\''},    {u"nbsp", u' '},    {u"copy", 0xA9},    {u"reg", 0xAE},
                 {u"yen", 0xA5},      {u"middot", 0xB7},  {u"times", 0xD7},   {u"divide", 0xF7},
                 {u"hellip", 0x2026}, {u"mdash", 0x2014}, {u"ndash", 0x2013}, {u"ldquo", 0x201C},
                 {u"rdquo", 0x201D},  {u"lsquo", 0x2018}, {u"rsquo", 0x2019}, {u"laquo", 0xAB},
                 {u"raquo", 0xBB},    {u"deg", 0xB0},     {u"plusmn", 0xB1},  {u"euro", 0x20AC}};
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint code = (name.size() > 1 && (name[1] == u'x' || name[1] == u'X')) ? name.mid(2).toUInt(&ok, 16)
                                                                                   : name.mid(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return {};
        if (code == 0xA0)
            return QStringLiteral(" ");
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    for (const auto &e : named)
        if (name == QStringView(e.name))
            return QString(QChar(e.ch));
    return {};
}

// Entities decoded, runs of blanks as one space, the ends trimmed; \x01 marks a <br>.
QString cellText(const QString &raw)
{
    QString out;
    out.reserve(raw.size());
    bool space = false;
    const qsizetype n = raw.size();
    for (qsizetype i = 0; i < n; ++i) {
        QChar c = raw[i];
        if (c == u'\x01') {
            if (out.endsWith(u' '))
                out.chop(1);
            out += u'\n';
            space = false;
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
            space = !out.isEmpty() && !out.endsWith(u'\n');
            continue;
        }
        QString decoded;
        if (c == u'&') {
            qsizetype end = i + 1;
            while (end < n && end - i <= 10 && raw[end] != u';' && raw[end] != u'&' && !raw[end].isSpace())
                ++end;
            if (end < n && raw[end] == u';')
                decoded = entity(QStringView(raw).sliced(i + 1, end - i - 1));
            if (!decoded.isEmpty())
                i = end;
        }
        if (space)
            out += u' ';
        space = false;
        if (decoded.isEmpty())
            out += c;
        else
            out += decoded;
    }
    // Breaks that open or close a cell (a nested table's rows) are no lines of its text.
    return out.trimmed();
}

class HtmlTable
{
public:
    HtmlTable(const QByteArray &bytes, TSheetReader::Builder &builder, const Decoder &decode)
        : m_bytes(bytes), m_b(builder), m_decode(decode)
    {
    }

    bool read()
    {
        const qsizetype n = m_bytes.size();
        const char *p = m_bytes.constData();
        qsizetype i = 0;
        int depth = 0; // tables open, the sheet's one included
        while (i < n) {
            const char *lt = static_cast<const char *>(std::memchr(p + i, '<', size_t(n - i)));
            if (!lt) {
                if (m_inCell)
                    m_raw.append(p + i, n - i);
                break;
            }
            const qsizetype at = lt - p;
            if (m_inCell && at > i)
                m_raw.append(p + i, at - i);
            i = at;
            // Comments and declarations are skipped whole.
            if (QByteArrayView(p + i, std::min<qsizetype>(4, n - i)) == "<!--") {
                const qsizetype end = m_bytes.indexOf("-->", i + 4);
                i = end < 0 ? n : end + 3;
                continue;
            }
            Tag tag;
            const qsizetype end = readTag(i, &tag);
            if (end < 0) {
                // A lone "<" is text.
                if (m_inCell)
                    m_raw.append('<');
                ++i;
                continue;
            }
            i = end;
            if (tag.name == "script" || tag.name == "style") {
                if (!tag.closing)
                    i = closingTag(i, tag.name);
                continue;
            }
            if (tag.name == "table") {
                if (!tag.closing) {
                    ++depth;
                } else if (depth > 0 && --depth == 0) {
                    break; // the end of the first table
                }
                continue;
            }
            if (depth == 0)
                continue;
            if (depth > 1) {
                // A table inside a cell: its text belongs to the cell.
                if (m_inCell && (tag.name == "br" || tag.name == "tr" || tag.name == "p" || tag.name == "div"))
                    m_raw.append('\x01');
                continue;
            }
            if (tag.name == "tr") {
                if (!endCell())
                    return false;
                if (!tag.closing)
                    startRow();
                else
                    m_rowOpen = false;
            } else if (tag.name == "td" || tag.name == "th") {
                if (!endCell())
                    return false;
                if (!tag.closing)
                    startCell(tag);
            } else if (tag.name == "br" && m_inCell) {
                m_raw.append('\x01');
            } else if ((tag.name == "p" || tag.name == "div") && tag.closing && m_inCell) {
                m_raw.append('\x01');
            }
            if ((++m_tags & 65535) == 0 && !m_b.progress()) {
                m_b.error = QStringLiteral("读取已取消");
                return false;
            }
        }
        if (!endCell())
            return false;
        if (!m_sawTable) {
            m_b.error = QStringLiteral("这是网页（HTML）文件，但其中没有表格");
            return false;
        }
        return true;
    }

private:
    // Reads the tag at `at` ("<" ...); returns the position after its ">", or -1 when it is no tag.
    qsizetype readTag(qsizetype at, Tag *tag) const
    {
        const qsizetype n = m_bytes.size();
        qsizetype i = at + 1;
        if (i < n && m_bytes[i] == '/') {
            tag->closing = true;
            ++i;
        }
        if (i < n && m_bytes[i] == '!') {
            const qsizetype end = m_bytes.indexOf('>', i);
            return end < 0 ? n : end + 1;
        }
        const qsizetype nameStart = i;
        while (i < n && isNameChar(m_bytes[i]))
            ++i;
        if (i == nameStart)
            return -1;
        tag->name = m_bytes.mid(nameStart, i - nameStart).toLower();
        const qsizetype attrStart = i;
        char quote = 0;
        while (i < n) {
            const char c = m_bytes[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                // Quotes count only where an attribute value starts.
                if (i > attrStart && m_bytes[i - 1] == '=')
                    quote = c;
            } else if (c == '>') {
                break;
            }
            ++i;
        }
        tag->attributes = QByteArrayView(m_bytes).sliced(attrStart, i - attrStart);
        return i < n ? i + 1 : n;
    }

    // Where "</name" next starts (any case), or the end of the page.
    qsizetype closingTag(qsizetype from, const QByteArray &name) const
    {
        const QByteArrayView view(m_bytes);
        qsizetype at = from;
        while ((at = m_bytes.indexOf("</", at)) >= 0) {
            if (at + 2 + name.size() <= view.size() &&
                view.sliced(at + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0)
                return at;
            at += 2;
        }
        return m_bytes.size();
    }

    void startRow()
    {
        ++m_row;
        m_rowOpen = true;
        m_column = 0;
    }

    void startCell(const Tag &tag)
    {
        m_sawTable = true;
        if (!m_rowOpen)
            startRow(); // a cell without its <tr>
        // Cells of rows above that reach down with rowspan take their columns.
        m_column = nextFree(m_column + 1);
        bool ok = false;
        int columns = attribute(tag.attributes, "colspan").trimmed().toInt(&ok);
        if (!ok || columns < 1)
            columns = 1;
        int rows = attribute(tag.attributes, "rowspan").trimmed().toInt(&ok);
        if (!ok || rows < 1)
            rows = 1;
        columns = std::min(columns, 1000);
        rows = std::min(rows, 65534);
        m_cellRow = m_row;
        m_cellColumn = m_column;
        if (rows > 1 || columns > 1) {
            const int last = std::min(m_column + columns - 1, SheetLimits::maxColumns + 1);
            if (size_t(last) >= m_coveredTo.size())
                m_coveredTo.resize(size_t(last) + 1, 0);
            for (int c = m_column; c <= last; ++c)
                m_coveredTo[size_t(c)] = std::max(m_coveredTo[size_t(c)], m_row + rows - 1);
            m_column = last;
        }
        m_inCell = true;
        m_raw.clear();
    }

    // The first column from `column` on that no cell above covers.
    int nextFree(int column) const
    {
        while (size_t(column) < m_coveredTo.size() && m_coveredTo[size_t(column)] >= m_row)
            ++column;
        return column;
    }

    bool endCell()
    {
        if (!m_inCell)
            return true;
        m_inCell = false;
        if (m_raw.isEmpty())
            return m_cellColumn <= SheetLimits::maxColumns || m_b.addCell(m_cellRow, m_cellColumn, {});
        const QString text = cellText(m_decode(m_raw));
        m_raw.clear();
        if (text.isEmpty() && m_cellColumn <= SheetLimits::maxColumns)
            return true;
        return m_b.addCell(m_cellRow, m_cellColumn, text);
    }

    const QByteArray &m_bytes;
    TSheetReader::Builder &m_b;
    const Decoder &m_decode;
    QByteArray m_raw; // the current cell's bytes
    std::vector<int> m_coveredTo; // per column, the last row a spanning cell covers
    int m_row = 0;
    int m_column = 0;
    int m_cellRow = 0;
    int m_cellColumn = 0;
    bool m_inCell = false;
    bool m_rowOpen = false;
    bool m_sawTable = false;
    qint64 m_tags = 0;
};

} // namespace

namespace SheetFormats {

bool readHtml(const QByteArray &page, TSheetReader::Builder &builder)
{
    builder.setKind(TSheetReader::Kind::Html);
    builder.setSheets({QStringLiteral("Sheet1")}, QStringLiteral("Sheet1"));
    QByteArray bytes = page;
    QByteArray charset;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // UTF-16 pages are turned into UTF-8 first, so that tags can be found on the bytes.
        QString text;
        if (!decodeText(bytes, &text)) {
            builder.error = QStringLiteral("网页的文字编码无法识别");
            return false;
        }
        bytes = text.toUtf8();
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    } else {
        charset = declaredCharset(bytes);
        if (charset.isEmpty() && !isUtf8(bytes))
            charset = "GB18030";
    }
    const Decoder decode(charset);
    return HtmlTable(bytes, builder, decode).read();
}

} // namespace SheetFormats
