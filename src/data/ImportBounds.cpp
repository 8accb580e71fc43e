#include "data/ImportBounds.h"

#include <QAbstractTextDocumentLayout>
#include <QList>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace ImportBounds {

namespace {
// Elements Qt's importer never gives children.
const QSet<QString> &voidElements()
{
    static const QSet<QString> names{QStringLiteral("br"), QStringLiteral("hr"), QStringLiteral("img"),
                                     QStringLiteral("meta")};
    return names;
}

// Elements Qt lays out as blocks: a new paragraph closes an open one only across other elements.
const QSet<QString> &blockElements()
{
    static const QSet<QString> names{
        QStringLiteral("blockquote"), QStringLiteral("body"), QStringLiteral("caption"),
        QStringLiteral("center"),     QStringLiteral("dd"),   QStringLiteral("div"),
        QStringLiteral("dl"),         QStringLiteral("dt"),   QStringLiteral("h1"),
        QStringLiteral("h2"),         QStringLiteral("h3"),   QStringLiteral("h4"),
        QStringLiteral("h5"),         QStringLiteral("h6"),   QStringLiteral("li"),
        QStringLiteral("ol"),         QStringLiteral("p"),    QStringLiteral("pre"),
        QStringLiteral("qt"),         QStringLiteral("td"),   QStringLiteral("th"),
        QStringLiteral("ul")};
    return names;
}

// Reads markup as Qt's HTML importer does, so that no markup means one thing to the check and
// another to Qt: every '<' opens a tag, a quote opens a quoted word only where a word begins (a
// name, or a value after '='), and script and style hold markup like any other element.
class TTagReader
{
public:
    explicit TTagReader(QStringView html) : s(html) {}

    bool AtEnd() const { return pos >= s.size(); }
    bool At(QChar c, qsizetype ahead = 0) const { return pos + ahead < s.size() && s[pos + ahead] == c; }

    // Past the next '<'; false when there is none.
    bool NextTag()
    {
        const qsizetype lt = s.indexOf(QLatin1Char('<'), pos);
        pos = lt < 0 ? s.size() : lt + 1;
        return lt >= 0;
    }

    void SkipSpace()
    {
        while (pos < s.size() && s[pos].isSpace() && s[pos] != QChar::ParagraphSeparator)
            ++pos;
    }

    void Skip(qsizetype n) { pos = qMin(pos + n, s.size()); }

    // Past the next '>'; true when a '/' came before it.
    bool SkipPastGt()
    {
        bool slash = false;
        while (pos < s.size() && s[pos] != QLatin1Char('>'))
            slash = s[pos++] == QLatin1Char('/') || slash;
        Skip(1);
        return slash;
    }

    void SkipComment()
    {
        const qsizetype end = s.indexOf(QLatin1String("-->"), pos);
        pos = end < 0 ? s.size() : end + 3;
    }

    // A name or value: quoted, or up to space, '<', '>', '=' or "/>".
    QStringView Word()
    {
        const QChar quote = pos < s.size() ? s[pos] : QChar();
        rawWord = quote == QLatin1Char('\'');
        if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
            const qsizetype from = ++pos;
            while (pos < s.size()) {
                const QChar c = s[pos++];
                // Qt lets a backslash escape a single quote.
                if (c == quote && (quote == QLatin1Char('"') || s[pos - 2] != QLatin1Char('\\')))
                    return s.mid(from, pos - 1 - from);
            }
            return s.mid(from);
        }
        const qsizetype from = pos;
        while (pos < s.size()) {
            const QChar c = s[pos];
            if (c == QLatin1Char('>') || c == QLatin1Char('<') || c == QLatin1Char('=') || c.isSpace() ||
                (c == QLatin1Char('/') && At(QLatin1Char('>'), 1)))
                break;
            ++pos;
        }
        return s.mid(from, pos - from);
    }

    void SkipAttributes()
    {
        while (pos < s.size()) {
            SkipSpace();
            if (At(QLatin1Char('>')) || At(QLatin1Char('/')) || Word().isEmpty())
                return;
            SkipSpace();
            if (At(QLatin1Char('='))) {
                ++pos;
                SkipSpace();
                Word();
            }
        }
    }

    bool SpaceFollows() const { return pos < s.size() && s[pos].isSpace(); }
    // Qt resolves no character references in single quotes.
    bool LastWordRaw() const { return rawWord; }

private:
    QStringView s;
    qsizetype pos = 0;
    bool rawWord = false;
};

// A tag name with its character references resolved as Qt does: only numeric ones can spell
// letters ("<t&#100;>" is a cell).
QString tagName(QStringView word, bool raw)
{
    QString name;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (!raw && word[i] == QLatin1Char('&') && i + 2 < word.size() && word[i + 1] == QLatin1Char('#')) {
            const qsizetype semi = word.indexOf(QLatin1Char(';'), i);
            if (semi > i + 2 && semi - i <= 9 &&
                std::none_of(word.begin() + i, word.begin() + semi, [](QChar c) { return c.isSpace(); })) {
                QStringView digits = word.mid(i + 2, semi - i - 2);
                int base = 10;
                if (digits.front().toLower() == QLatin1Char('x')) {
                    digits = digits.mid(1);
                    base = 16;
                }
                bool ok = false;
                const uint code = digits.toUInt(&ok, base);
                if (ok && code < 0x80) {
                    name += QChar(char16_t(code));
                    i = semi;
                    continue;
                }
            }
        }
        name += word[i];
    }
    return name.toLower();
}

qsizetype lastOf(const QList<QString> &open, std::initializer_list<QLatin1String> names)
{
    for (qsizetype at = open.size() - 1; at >= 0; --at) {
        for (const QLatin1String &name : names) {
            if (open.at(at) == name)
                return at;
        }
    }
    return -1;
}
} // namespace

QString TooLargeMessage()
{
    return QStringLiteral("文件过大或结构过深，无法导入！");
}

QString TooLargeToSaveMessage()
{
    return QStringLiteral(
        "信件内容过多（超过一百万字、二十万个段落和文字段，或十万行），无法保存！请删减后再保存。");
}

THtmlShape MeasureHtml(QStringView html, int stopAbove)
{
    QList<QString> open;
    THtmlShape shape;
    TTagReader reader(html);
    const auto add = [&](const QString &name) {
        open.append(name);
        shape.depth = qMax(shape.depth, int(open.size()));
    };
    while (reader.NextTag()) {
        reader.SkipSpace();
        if (reader.At(QLatin1Char('!'))) {
            reader.Skip(1);
            if (reader.At(QLatin1Char('-')) && reader.At(QLatin1Char('-'), 1)) {
                reader.Skip(2);
                reader.SkipComment();
            } else {
                reader.SkipPastGt();
            }
            continue;
        }
        if (reader.At(QLatin1Char('/'))) {
            reader.Skip(1);
            const QStringView word = reader.Word();
            const QString name = tagName(word, reader.LastWordRaw()).trimmed();
            reader.SkipPastGt();
            const qsizetype at = name.isEmpty() ? -1 : open.lastIndexOf(name);
            if (at >= 0)
                open.resize(at);
            continue;
        }
        const QStringView word = reader.Word();
        const QString name = tagName(word, reader.LastWordRaw());
        // Qt reads attributes only after a space.
        if (reader.SpaceFollows())
            reader.SkipAttributes();
        const bool selfClosed = reader.SkipPastGt();
        ++shape.elements;
        if (name.isEmpty() || selfClosed || voidElements().contains(name))
            continue;
        // Where Qt puts the element: an implied parent is an element too, and some elements
        // close those they cannot sit in.
        if (name == QLatin1String("p")) {
            qsizetype at = open.size() - 1;
            while (at >= 0 && !blockElements().contains(open.at(at)))
                --at;
            if (at >= 0 && open.at(at) == name)
                open.resize(at);
        } else if (name == QLatin1String("li")) {
            if (!open.isEmpty() && open.constLast() == name)
                open.removeLast();
        } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
            if (lastOf(open, {QLatin1String("tr")}) < 0) {
                add(QStringLiteral("table"));
                add(QStringLiteral("tr"));
                shape.elements += 2;
            }
            open.resize(lastOf(open, {QLatin1String("tr")}) + 1);
        } else if (name == QLatin1String("tr")) {
            if (lastOf(open, {QLatin1String("table")}) < 0) {
                add(QStringLiteral("table"));
                ++shape.elements;
            }
            open.resize(lastOf(open, {QLatin1String("table"), QLatin1String("thead"), QLatin1String("tbody"),
                                      QLatin1String("tfoot")}) +
                        1);
        } else if (name == QLatin1String("thead") || name == QLatin1String("tbody") ||
                   name == QLatin1String("tfoot") || name == QLatin1String("caption")) {
            open.resize(lastOf(open, {QLatin1String("table")}) + 1);
        } else if (name == QLatin1String("dt")) {
            open.resize(lastOf(open, {QLatin1String("dl")}) + 1);
        } else if (name == QLatin1String("dd")) {
            open.resize(lastOf(open, {QLatin1String("dl"), QLatin1String("dt")}) + 1);
        }
        if (name == QLatin1String("td") || name == QLatin1String("th")) {
            // A cell is laid out again for every table around it, twice per table.
            const auto tables = std::count(open.cbegin(), open.cend(), QStringLiteral("table"));
            shape.tableWork += qsizetype(1) << qMin<qsizetype>(tables, 40);
        }
        add(name);
        if (shape.depth > stopAbove)
            break;
    }
    return shape;
}

int HtmlDepth(QStringView html, int stopAbove)
{
    return MeasureHtml(html, stopAbove).depth;
}

bool HtmlWithinBounds(QStringView html)
{
    const THtmlShape shape = MeasureHtml(html);
    return shape.depth <= MaxHtmlDepth && shape.elements <= MaxHtmlElements &&
           shape.tableWork <= MaxTableWork;
}

bool LayoutFits(QTextDocument *doc, int maxPages)
{
    const qreal pageHeight = doc->pageSize().height();
    if (pageHeight <= 0)
        return false;
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    // Positions past the layout's fixed-point range wrap around: a block then starts above the
    // one before it.
    qreal previous = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const qreal top = layout->blockBoundingRect(b).top();
        if (top < previous)
            return false;
        previous = top;
    }
    const int pages = doc->pageCount();
    return pages >= 1 && pages <= maxPages && previous < maxPages * pageHeight;
}

} // namespace ImportBounds
