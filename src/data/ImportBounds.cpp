#include "data/ImportBounds.h"

#include <QAbstractTextDocumentLayout>
#include <QList>
#include <QMap>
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

    // Calls fn(name, value, raw) for every attribute up to the end of the tag.
    template <typename Fn> void ReadAttributes(Fn fn)
    {
        while (pos < s.size()) {
            SkipSpace();
            if (At(QLatin1Char('>')) || At(QLatin1Char('/')))
                return;
            const QStringView name = Word();
            if (name.isEmpty())
                return;
            SkipSpace();
            if (At(QLatin1Char('='))) {
                ++pos;
                SkipSpace();
                const QStringView value = Word();
                fn(name, value, LastWordRaw());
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
// A span attribute as large as Qt may read it: every digit of the value counts, so that no
// spelling Qt reads as a number is taken for less ("+5", " 6 ", "&#53;").
qsizetype spanValue(QStringView value, bool raw)
{
    constexpr qsizetype Largest = 1000 * 1000;
    qsizetype n = 0;
    for (const QChar c : tagName(value, raw)) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            n = qMin(Largest, n * 10 + (c.unicode() - '0'));
    }
    return qMax<qsizetype>(1, n);
}

// The grid Qt makes of a table: as many rows as it has, each as wide as its widest row, where
// a row is as wide as its cells' spans together and the cells spanning down into it from above.
class TTableGrid
{
public:
    explicit TTableGrid(qsizetype openAt) : m_openAt(openAt) {}
    qsizetype OpenAt() const { return m_openAt; }

    void AddRow()
    {
        ++m_rows;
        m_rowColumns = 0;
        // Cells spanning from above end here.
        while (!m_spans.isEmpty() && m_spans.firstKey() < m_rows) {
            m_spanning -= m_spans.first();
            m_spans.erase(m_spans.begin());
        }
    }
    void AddCell(qsizetype colSpan, qsizetype rowSpan)
    {
        if (m_rows == 0)
            AddRow();
        m_rowColumns += colSpan;
        m_columns = qMax(m_columns, m_rowColumns + m_spanning);
        if (rowSpan > 1) {
            m_spans[m_rows + qMin(rowSpan, qsizetype(1) << 30) - 1] += colSpan;
            m_spanning += colSpan;
        }
    }
    qsizetype Cells() const { return m_rows * m_columns; }

private:
    qsizetype m_openAt; // the table's place in the list of open elements
    qsizetype m_rows = 0;
    qsizetype m_columns = 0;
    qsizetype m_rowColumns = 0;
    qsizetype m_spanning = 0;           // columns of the open row taken by cells from above
    QMap<qsizetype, qsizetype> m_spans; // last row a cell spans into -> its columns
};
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
    QList<TTableGrid> tables; // the open ones, outermost first
    THtmlShape shape;
    TTagReader reader(html);
    // A table's cells are laid out again for every table around them, twice per table: each
    // cell of the grid costs 2 to the number of tables it sits in.
    constexpr qsizetype WorkCap = qsizetype(1) << 50;
    const auto closeTo = [&](qsizetype size) {
        open.resize(qMax<qsizetype>(0, size));
        while (!tables.isEmpty() && tables.constLast().OpenAt() >= open.size()) {
            const qsizetype around = tables.size();
            const qsizetype cells = tables.takeLast().Cells();
            const qsizetype work = around >= 40 || cells > (WorkCap >> around) ? WorkCap : cells << around;
            shape.tableWork = qMin(WorkCap, shape.tableWork + work);
        }
    };
    const auto add = [&](const QString &name) {
        if (name == QLatin1String("table"))
            tables.append(TTableGrid(open.size()));
        else if (name == QLatin1String("tr") && !tables.isEmpty())
            tables.last().AddRow();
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
                closeTo(at);
            continue;
        }
        const QStringView word = reader.Word();
        const QString name = tagName(word, reader.LastWordRaw());
        qsizetype colSpan = 1;
        qsizetype rowSpan = 1;
        // Qt reads attributes only after a space.
        if (reader.SpaceFollows()) {
            // Qt keeps an earlier value where a later one does not read as a number: the largest counts.
            reader.ReadAttributes([&](QStringView attribute, QStringView value, bool raw) {
                if (attribute.compare(QLatin1String("colspan"), Qt::CaseInsensitive) == 0)
                    colSpan = qMax(colSpan, spanValue(value, raw));
                else if (attribute.compare(QLatin1String("rowspan"), Qt::CaseInsensitive) == 0)
                    rowSpan = qMax(rowSpan, spanValue(value, raw));
            });
        }
        const bool selfClosed = reader.SkipPastGt();
        ++shape.elements;
        // Inside a table Qt turns a tag without a name into rows and cells in ways no page means
        // ("<tr><><><td>" is three rows): such a table is taken for too large.
        if (name.isEmpty() && !tables.isEmpty())
            shape.tableWork = WorkCap;
        if (name.isEmpty() || voidElements().contains(name))
            continue;
        // Where Qt puts the element: an implied parent is an element too, and some elements
        // close those they cannot sit in.
        if (name == QLatin1String("p")) {
            qsizetype at = open.size() - 1;
            while (at >= 0 && !blockElements().contains(open.at(at)))
                --at;
            if (at >= 0 && open.at(at) == name)
                closeTo(at);
        } else if (name == QLatin1String("li")) {
            if (!open.isEmpty() && open.constLast() == name)
                closeTo(open.size() - 1);
        } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
            if (lastOf(open, {QLatin1String("tr")}) < 0) {
                add(QStringLiteral("table"));
                add(QStringLiteral("tr"));
                shape.elements += 2;
            }
            closeTo(lastOf(open, {QLatin1String("tr")}) + 1);
            if (!tables.isEmpty())
                tables.last().AddCell(colSpan, rowSpan);
        } else if (name == QLatin1String("tr")) {
            if (lastOf(open, {QLatin1String("table")}) < 0) {
                add(QStringLiteral("table"));
                ++shape.elements;
            }
            closeTo(lastOf(open, {QLatin1String("table"), QLatin1String("thead"), QLatin1String("tbody"),
                                  QLatin1String("tfoot")}) +
                    1);
        } else if (name == QLatin1String("thead") || name == QLatin1String("tbody") ||
                   name == QLatin1String("tfoot") || name == QLatin1String("caption")) {
            closeTo(lastOf(open, {QLatin1String("table")}) + 1);
        } else if (name == QLatin1String("dt")) {
            closeTo(lastOf(open, {QLatin1String("dl")}) + 1);
        } else if (name == QLatin1String("dd")) {
            closeTo(lastOf(open, {QLatin1String("dl"), QLatin1String("dt")}) + 1);
        }
        // A closed tag holds nothing and nests nothing, but Qt still places it: a closed cell is
        // a cell, a closed row a row.
        if (selfClosed) {
            if (name == QLatin1String("tr") && !tables.isEmpty())
                tables.last().AddRow();
            continue;
        }
        add(name);
        if (shape.depth > stopAbove)
            break;
    }
    closeTo(0);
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
