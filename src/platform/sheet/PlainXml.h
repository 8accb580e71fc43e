#pragma once

#include "platform/sheet/ZipPart.h"

#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

// Reads the plain markup spreadsheet writers use for rows of cells and for shared strings, many
// times faster than a general XML parser. It takes only what it can read exactly as the parser
// would: start and end tags with quoted attributes, text with the predefined and numeric entities.
// Anything else is Odd (a comment, CDATA, an instruction, another entity, a carriage return or a
// control character, malformed UTF-8, a prefixed attribute): the caller then leaves those bytes to
// the parser, which reads them or says what is damaged.
class TPlainXml
{
public:
    enum Result { Ok, More, Odd };

    struct Attribute
    {
        std::string_view name;
        std::string_view value;
    };
    static constexpr int maxAttributes = 12;

    TPlainXml(const char *begin, const char *end) : p(begin), m_end(end) {}

    const char *p; // where the scan stands

    bool atEnd() const { return p >= m_end; }
    // Too few bytes left to tell what markup stands here.
    bool nearEnd() const { return m_end - p < 16; }

    void skipSpace()
    {
        while (p < m_end && isSpace(*p))
            ++p;
    }

    // Whether a start tag of `name` stands here ("<name" then a space, '>' or '/').
    bool atStart(std::string_view name) const { return atTag(1, name); }
    // Whether an end tag of `name` stands here.
    bool atEnd(std::string_view name) const
    {
        return p < m_end && *p == '<' && atTag(2, name) && p[1] == '/';
    }

    // Reads the start tag of `name` standing here: its attributes, and whether it closes itself.
    Result startTag(std::string_view name, bool *empty)
    {
        const char *q = p + 1 + name.size();
        m_count = 0;
        for (;;) {
            const char *before = q;
            while (q < m_end && isSpace(*q))
                ++q;
            if (q >= m_end)
                return More;
            if (*q == '>') {
                *empty = false;
                p = q + 1;
                return Ok;
            }
            if (*q == '/') {
                if (q + 1 >= m_end)
                    return More;
                if (q[1] != '>')
                    return Odd;
                *empty = true;
                p = q + 2;
                return Ok;
            }
            if (q == before)
                return Odd; // attributes are set apart by space
            const char *nameBegin = q;
            if (!isNameStart(*q))
                return Odd;
            while (q < m_end && isNameChar(*q))
                ++q;
            const std::string_view attribute(nameBegin, size_t(q - nameBegin));
            while (q < m_end && isSpace(*q))
                ++q;
            if (q >= m_end)
                return More;
            if (*q != '=')
                return Odd;
            ++q;
            while (q < m_end && isSpace(*q))
                ++q;
            if (q >= m_end)
                return More;
            const char quote = *q;
            if (quote != '"' && quote != '\'')
                return Odd;
            const char *valueBegin = ++q;
            while (q < m_end && *q != quote) {
                // The parser would turn these into spaces, refuse them or expand them.
                const char c = *q;
                if (c == '<' || c == '&' || (static_cast<unsigned char>(c) < 0x20) ||
                    static_cast<unsigned char>(c) >= 0x80)
                    return Odd;
                ++q;
            }
            if (q >= m_end)
                return More;
            const std::string_view value(valueBegin, size_t(q - valueBegin));
            ++q;
            for (int i = 0; i < m_count; ++i)
                if (m_attributes[i].name == attribute)
                    return Odd; // the parser refuses a repeated attribute
            if (m_count == maxAttributes)
                return Odd;
            m_attributes[m_count++] = {attribute, value};
        }
    }

    // Reads a self-closing element of any name standing here, such as <b/> or <sz val="11"/>.
    Result emptyElement()
    {
        const char *q = p + 1;
        if (q >= m_end)
            return More;
        if (!isNameStart(*q))
            return Odd;
        while (q < m_end && isNameChar(*q))
            ++q;
        if (q >= m_end)
            return More;
        bool empty = false;
        const Result result = startTag(std::string_view(p + 1, size_t(q - p - 1)), &empty);
        return result == Ok && !empty ? Odd : result;
    }

    // The attributes of the last start tag, as written.
    std::span<const Attribute> attributes() const { return {m_attributes, size_t(m_count)}; }

    // The value of an attribute of the last start tag by its name without prefix, as the parser's
    // handlers look it up; null data when it has none.
    std::string_view attribute(std::string_view name) const
    {
        for (int i = 0; i < m_count; ++i) {
            std::string_view n = m_attributes[i].name;
            if (const size_t colon = n.rfind(':'); colon != std::string_view::npos)
                n.remove_prefix(colon + 1);
            if (n == name)
                return m_attributes[i].value;
        }
        return {};
    }

    // Reads the end tag of `name` standing here.
    Result endTag(std::string_view name)
    {
        const char *q = p + 2 + name.size();
        while (q < m_end && isSpace(*q))
            ++q;
        if (q >= m_end)
            return More;
        if (*q != '>')
            return Odd;
        p = q + 1;
        return Ok;
    }

    // Passes over markup and text up to the next start tag of `name`, which is Ok with `p` at it.
    // Instructions, comments and CDATA are passed over whole; a document type is Odd. More
    // leaves `p` at the first byte not yet passed over.
    Result seek(std::string_view name);

    // Passes over the content of an element whose start tag was read, up to and with its end tag,
    // without reading it: its text is not checked, its markup only for what could hide the end
    // tag (a comment, CDATA, an instruction), which is Odd.
    Result skipContent(std::string_view name)
    {
        for (const char *q = p;; ++q) {
            q = nextTag(q);
            if (m_end - q < 2)
                return More;
            if (q[1] == '!' || q[1] == '?')
                return Odd;
            if (q[1] == '/') {
                p = q;
                if (atEnd(name))
                    return endTag(name);
                if (nearEnd())
                    return More;
            }
        }
    }

    // Reads text up to the next markup, its entities resolved, appending it to `out` (when given)
    // while `out` holds less than `cap` bytes.
    Result text(std::string *out, size_t cap)
    {
        const char *q = p;
        const char *run = q; // the bytes since the last entity, appended in one go
        for (;;) {
            if (q >= m_end)
                return More;
            const unsigned char c = static_cast<unsigned char>(*q);
            if (c == '<')
                break;
            if (c >= 0x80) {
                const int length = utf8Length(q);
                if (length == 0)
                    return m_end - q < 4 && maybeCut(q) ? More : Odd;
                q += length;
                continue;
            }
            if (c < 0x20) {
                if (c != '\t' && c != '\n')
                    return Odd; // a carriage return is folded by the parser; the others are refused
            } else if (c == '>') {
                if (q - p >= 2 && q[-1] == ']' && q[-2] == ']')
                    return Odd;
            } else if (c == '&') {
                if (out && out->size() < cap)
                    out->append(run, size_t(q - run));
                const Result r = entity(&q, out && out->size() < cap ? out : nullptr);
                if (r != Ok)
                    return r;
                run = q;
                continue;
            }
            ++q;
        }
        if (out && out->size() < cap)
            out->append(run, size_t(q - run));
        p = q;
        return Ok;
    }

    // Reads whitespace only up to the next markup; Odd when there is other text.
    Result space()
    {
        skipSpace();
        if (p >= m_end)
            return More;
        return *p == '<' ? Ok : Odd;
    }

private:
    // The next '<' from `q` on, or the end.
    const char *nextTag(const char *q) const
    {
        const void *at = std::memchr(q, '<', size_t(m_end - q));
        return at ? static_cast<const char *>(at) : m_end;
    }

    // Between markup a carriage return is as good as any space; in text it is not (see text()).
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
    static bool isNameStart(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }
    static bool isNameChar(char c)
    {
        return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    bool atTag(size_t skip, std::string_view name) const
    {
        const size_t need = skip + name.size() + 1;
        if (size_t(m_end - p) < need || *p != '<' || std::memcmp(p + skip, name.data(), name.size()) != 0)
            return false;
        const char after = p[skip + name.size()];
        return isSpace(after) || after == '>' || after == '/';
    }

    // Length of the valid UTF-8 sequence of an XML character at `q`, 0 when there is none.
    int utf8Length(const char *q) const
    {
        const auto *u = reinterpret_cast<const unsigned char *>(q);
        const ptrdiff_t left = m_end - q;
        const unsigned char c = u[0];
        if (c >= 0xC2 && c <= 0xDF)
            return left >= 2 && (u[1] & 0xC0) == 0x80 ? 2 : 0;
        if (c >= 0xE0 && c <= 0xEF) {
            if (left < 3 || (u[1] & 0xC0) != 0x80 || (u[2] & 0xC0) != 0x80)
                return 0;
            const unsigned code = ((c & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu);
            if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF)
                return 0;
            return 3;
        }
        if (c >= 0xF0 && c <= 0xF4) {
            if (left < 4 || (u[1] & 0xC0) != 0x80 || (u[2] & 0xC0) != 0x80 || (u[3] & 0xC0) != 0x80)
                return 0;
            const unsigned code =
                ((c & 0x07u) << 18) | ((u[1] & 0x3Fu) << 12) | ((u[2] & 0x3Fu) << 6) | (u[3] & 0x3Fu);
            return code >= 0x10000 && code <= 0x10FFFF ? 4 : 0;
        }
        return 0;
    }

    // Whether the bytes from `q` to the end could be the start of a character cut by the chunk.
    bool maybeCut(const char *q) const
    {
        for (const char *r = q + 1; r < m_end; ++r)
            if ((static_cast<unsigned char>(*r) & 0xC0) != 0x80)
                return false;
        return true;
    }

    Result entity(const char **at, std::string *out)
    {
        const char *q = *at + 1;
        const char *semicolon = q;
        while (semicolon < m_end && *semicolon != ';' && semicolon - q < 12)
            ++semicolon;
        if (semicolon >= m_end)
            return More;
        if (*semicolon != ';')
            return Odd;
        const std::string_view name(q, size_t(semicolon - q));
        char single = 0;
        if (name == "lt")
            single = '<';
        else if (name == "gt")
            single = '>';
        else if (name == "amp")
            single = '&';
        else if (name == "quot")
            single = '"';
        else if (name == "apos")
            single = '\'';
        if (single) {
            if (out)
                out->push_back(single);
            *at = semicolon + 1;
            return Ok;
        }
        if (name.size() < 2 || name[0] != '#')
            return Odd; // only a document type could declare other entities
        unsigned code = 0;
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty())
            return Odd;
        for (const char d : digits) {
            unsigned v;
            if (d >= '0' && d <= '9')
                v = unsigned(d - '0');
            else if (hex && d >= 'a' && d <= 'f')
                v = unsigned(d - 'a' + 10);
            else if (hex && d >= 'A' && d <= 'F')
                v = unsigned(d - 'A' + 10);
            else
                return Odd;
            code = code * (hex ? 16 : 10) + v;
            if (code > 0x10FFFF)
                return Odd;
        }
        const bool isChar = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                            (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
        if (!isChar)
            return Odd;
        if (out)
            appendUtf8(out, code);
        *at = semicolon + 1;
        return Ok;
    }

    static void appendUtf8(std::string *out, unsigned code)
    {
        if (code < 0x80) {
            out->push_back(char(code));
        } else if (code < 0x800) {
            out->push_back(char(0xC0 | (code >> 6)));
            out->push_back(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out->push_back(char(0xE0 | (code >> 12)));
            out->push_back(char(0x80 | ((code >> 6) & 0x3F)));
            out->push_back(char(0x80 | (code & 0x3F)));
        } else {
            out->push_back(char(0xF0 | (code >> 18)));
            out->push_back(char(0x80 | ((code >> 12) & 0x3F)));
            out->push_back(char(0x80 | ((code >> 6) & 0x3F)));
            out->push_back(char(0x80 | (code & 0x3F)));
        }
    }

    const char *m_end;
    Attribute m_attributes[maxAttributes];
    int m_count = 0;
};

// The first `bound` bytes of UTF-8 text at most, cut before a character. Text gathered past a
// bound in pieces of any size is cut here, so that the parser and the plain reader cut alike.
inline std::string_view cutUtf8(std::string_view text, size_t bound)
{
    if (text.size() <= bound)
        return text;
    size_t cut = bound;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

// The encoding an XML declaration at the start of `text` names (trimmed); empty when it names none.
std::string_view declaredEncoding(std::string_view text);

// Reads the repeated items of a container (the rows of a sheet, the shared strings) itself while
// their markup is plain, before the parser sees the bytes; from the first item with anything else
// on, the parser reads the rest of that container. Everything outside the containers goes to the
// parser as it is, so its handlers see the document as before, the items aside.
class TPlainItemsHandler : public TSaxHandler
{
public:
    // `repeats`: the document may hold several such containers, each one looked for in turn.
    TPlainItemsHandler(std::string_view container, std::string_view item, bool repeats)
        : m_container(container), m_item(item), m_repeats(repeats), m_anywhere(false)
    {
    }
    // Items that stand among other markup (such as a table's rows among its columns and row
    // groups): each one is looked for on its own, and takesItems() asked where it stands. An item
    // with other markup goes to the parser, and the items after it are looked for again.
    explicit TPlainItemsHandler(std::string_view item)
        : m_container(item), m_item(item), m_repeats(true), m_anywhere(true)
    {
    }

    bool filters() const override { return m_plain != Plain::Off; }
    void prefilter(std::string &pending, std::string &ready, bool last) override;
    bool wantsTurn() const override { return m_plain == Plain::Starting; }

protected:
    // Whether the items of the container just started are to be read here; asked once the
    // parser has seen its start tag (or, for items anywhere, everything before the item).
    virtual bool takesItems() const { return true; }
    // Reads one item standing at its start tag, without effect until addItem().
    virtual TPlainXml::Result readItem(TPlainXml &xml) = 0;
    // Hands on the item just read; false with `error` set to stop.
    virtual bool addItem() = 0;

    static TPlainXml::Result notPlain(const TPlainXml &xml)
    {
        return xml.nearEnd() ? TPlainXml::More : TPlainXml::Odd;
    }
    // Reads the content of element `name`, whose start tag was read, up to and with its end tag:
    // space between children, each child by `child` (called at its start), which answers
    // notPlain() for a child it does not take.
    template <typename Child>
    static TPlainXml::Result readContent(TPlainXml &xml, std::string_view name, Child child)
    {
        for (;;) {
            TPlainXml::Result result = xml.space();
            if (result != TPlainXml::Ok)
                return result;
            if (xml.atEnd(name))
                return xml.endTag(name);
            if ((result = child()) != TPlainXml::Ok)
                return result;
        }
    }
    // The same for an element standing at its start tag, whose attributes do not count.
    template <typename Child>
    static TPlainXml::Result readElement(TPlainXml &xml, std::string_view name, Child child)
    {
        bool empty = false;
        const TPlainXml::Result result = xml.startTag(name, &empty);
        return result != TPlainXml::Ok || empty ? result : readContent(xml, name, child);
    }
    // An element holding text only, such as <v> or <t>, standing at its start tag; its text goes
    // to `out` (when given) while `out` holds less than `cap` bytes.
    static TPlainXml::Result readText(TPlainXml &xml, std::string_view name, std::string *out, size_t cap);

private:
    enum class Plain { Seeking, Starting, Items, Off };

    size_t seek(const std::string &pending, bool last);
    size_t readItems(const std::string &pending, size_t from, bool last);
    // The item standing at the start of the pending bytes goes to the parser.
    void passItem();

    const std::string_view m_container;
    const std::string_view m_item;
    const bool m_repeats;
    const bool m_anywhere;
    Plain m_plain = Plain::Seeking;
    bool m_passTag = false; // whether the seek passes over the first tag of the pending bytes
    bool m_started = false; // whether the document's first bytes were seen
};
