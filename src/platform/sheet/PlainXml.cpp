#include "platform/sheet/PlainXml.h"

#include <algorithm>
#include <cctype>
#include <cstring>

TPlainXml::Result TPlainXml::seek(std::string_view name)
{
    const auto passTo = [this](std::string_view end) {
        const std::string_view rest(p, size_t(m_end - p));
        const size_t at = rest.find(end);
        if (at == std::string_view::npos)
            return false;
        p += at + end.size();
        return true;
    };
    for (;;) {
        p = nextTag(p);
        if (m_end - p < 2)
            return More;
        const std::string_view rest(p, size_t(m_end - p));
        if (p[1] == '?') {
            if (!passTo("?>"))
                return More;
        } else if (p[1] == '!') {
            if (rest.size() < 9)
                return More;
            if (rest.starts_with("<!--")) {
                if (!passTo("-->"))
                    return More;
            } else if (rest.starts_with("<![CDATA[")) {
                if (!passTo("]]>"))
                    return More;
            } else {
                return Odd; // a document type: the parser refuses it
            }
        } else if (atStart(name)) {
            return Ok;
        } else if (nearEnd()) {
            return More;
        } else {
            // Any other tag, up to its end; '>' may stand in a quoted value.
            const char *q = p + 1;
            char quote = 0;
            for (; q < m_end; ++q) {
                if (quote) {
                    if (*q == quote)
                        quote = 0;
                } else if (*q == '"' || *q == '\'') {
                    quote = *q;
                } else if (*q == '>') {
                    break;
                }
            }
            if (q >= m_end)
                return More;
            p = q + 1;
        }
    }
}

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

std::string_view declaredEncoding(std::string_view text)
{
    if (!text.starts_with("<?xml"))
        return {};
    const size_t end = text.find("?>");
    const std::string_view declaration = text.substr(0, end == std::string_view::npos ? 0 : end);
    const size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return {};
    size_t q = declaration.find('=', at);
    if (q == std::string_view::npos)
        return {};
    for (++q; q < declaration.size() && (declaration[q] == ' ' || declaration[q] == '\t');)
        ++q;
    if (q >= declaration.size() || (declaration[q] != '"' && declaration[q] != '\''))
        return {};
    const size_t close = declaration.find(declaration[q], q + 1);
    if (close == std::string_view::npos)
        return {};
    std::string_view name = declaration.substr(q + 1, close - q - 1);
    while (!name.empty() && isSpace(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && isSpace(name.back()))
        name.remove_suffix(1);
    return name;
}

void TPlainItemsHandler::prefilter(std::string &pending, std::string &ready, bool last)
{
    size_t from = 0;
    if (m_plain == Plain::Starting) {
        // The parser has seen the container's start tag (or all before the item): its handlers
        // know where they are.
        if (takesItems())
            m_plain = Plain::Items;
        else if (m_anywhere)
            passItem();
        else
            m_plain = Plain::Seeking;
    }
    if (m_plain == Plain::Seeking) {
        from = seek(pending, last);
        if (m_plain != Plain::Items) {
            // Up to the container's start tag, or what could not be told yet.
            ready.append(pending, 0, from);
            pending.erase(0, from);
            // A comment or tag this large is no spreadsheet writer's: the parser reads on rather
            // than this looking through it again with every piece.
            if (m_plain == Plain::Seeking && pending.size() > (size_t(1) << 20))
                m_plain = Plain::Off;
            if (m_plain == Plain::Off || last) {
                ready.append(pending);
                pending.clear();
            }
            return;
        }
    }
    if (m_plain == Plain::Items) {
        const size_t at = readItems(pending, from, last);
        // An item is read again from its start with every piece until it is whole: one this large
        // goes to the parser instead.
        if (m_plain == Plain::Items && !last && pending.size() - at < (size_t(1) << 20)) {
            pending.erase(0, at);
            return;
        }
        if (m_plain == Plain::Items) {
            // An item too large to be worth holding.
            if (m_anywhere)
                passItem();
            else
                m_plain = Plain::Off;
        }
        from = at;
        if (m_plain == Plain::Seeking) {
            // The container ended: its end and what follows up to the next one go to the parser.
            pending.erase(0, from);
            prefilter(pending, ready, last);
            return;
        }
    }
    ready.append(pending, from);
    pending.clear();
}

// Moves the parser's share of the pending bytes: everything up to and with the container's start
// tag, when found (then Starting), or what could be passed over so far.
size_t TPlainItemsHandler::seek(const std::string &pending, bool last)
{
    const char *begin = pending.data();
    const char *from = begin;
    if (m_passTag) {
        // Past the '<' of the item the parser is to read, so as to find the next one.
        from = static_cast<const char *>(std::memchr(begin, '<', pending.size()));
        from = from ? from + 1 : begin + pending.size();
        m_passTag = false;
    }
    TPlainXml xml(from, begin + pending.size());
    if (!m_started) {
        // The declaration must leave the text in UTF-8 for the items to be read as they stand.
        const std::string_view seen(pending);
        const size_t head = seen.starts_with("\xEF\xBB\xBF") ? 3 : 0;
        if (seen.substr(head).starts_with("<?xml")) {
            const size_t close = seen.find("?>", head);
            if (close == std::string_view::npos) {
                if (last || seen.size() > 4096)
                    m_plain = Plain::Off;
                return 0;
            }
            const std::string_view encoding = declaredEncoding(seen.substr(head));
            const auto lower = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
            if (!encoding.empty() && !std::ranges::equal(encoding, std::string_view("utf-8"), {}, lower)) {
                m_plain = Plain::Off;
                return 0;
            }
        } else if (seen.size() - head < 5 && !last) {
            return 0;
        }
        m_started = true;
    }
    const TPlainXml::Result found = xml.seek(m_container);
    if (found == TPlainXml::Odd) {
        m_plain = Plain::Off;
        return 0;
    }
    if (found == TPlainXml::More)
        return size_t(xml.p - begin);
    if (m_anywhere) {
        // The parser reads up to the item; then the handler says whether it is taken.
        m_plain = Plain::Starting;
        return size_t(xml.p - begin);
    }
    const char *tag = xml.p;
    bool empty = false;
    const TPlainXml::Result result = xml.startTag(m_container, &empty);
    if (result == TPlainXml::More && !last)
        return size_t(tag - begin);
    if (result != TPlainXml::Ok) {
        m_plain = Plain::Off;
        return size_t(tag - begin);
    }
    if (!empty)
        m_plain = Plain::Starting;
    return size_t(xml.p - begin);
}

// Reads whole items from `from` on; returns where it stopped: at an item not yet complete, or at
// what the parser must read (the container's end, or an item with other markup).
size_t TPlainItemsHandler::readItems(const std::string &pending, size_t from, bool last)
{
    const char *begin = pending.data();
    TPlainXml xml(begin + from, begin + pending.size());
    for (;;) {
        const char *itemStart = xml.p;
        xml.skipSpace();
        if (xml.atEnd())
            return size_t(xml.p - begin);
        if (!xml.atStart(m_item)) {
            if (xml.nearEnd() && !last)
                return size_t(itemStart - begin);
            // The end of the container, or markup for the parser.
            m_plain = m_anywhere || (m_repeats && xml.atEnd(m_container)) ? Plain::Seeking : Plain::Off;
            return size_t(xml.p - begin);
        }
        const char *tag = xml.p;
        const TPlainXml::Result result = readItem(xml);
        if (result == TPlainXml::More && !last)
            return size_t(itemStart - begin);
        if (result != TPlainXml::Ok) {
            if (m_anywhere) {
                passItem();
                return size_t(tag - begin);
            }
            m_plain = Plain::Off;
            return size_t(itemStart - begin);
        }
        if (!addItem()) {
            m_plain = Plain::Off;
            return size_t(xml.p - begin);
        }
    }
}

void TPlainItemsHandler::passItem()
{
    // The seek passes over the item's '<', so that it finds the next one and not this again.
    m_plain = Plain::Seeking;
    m_passTag = true;
}

TPlainXml::Result TPlainItemsHandler::readText(TPlainXml &xml, std::string_view name, std::string *out,
                                               size_t cap)
{
    bool empty = false;
    TPlainXml::Result result = xml.startTag(name, &empty);
    if (result != TPlainXml::Ok || empty)
        return result;
    result = xml.text(out, cap);
    if (result != TPlainXml::Ok)
        return result;
    if (!xml.atEnd(name))
        return notPlain(xml);
    return xml.endTag(name);
}
