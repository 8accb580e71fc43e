#include "data/ImportBounds.h"

#include <QAbstractTextDocumentLayout>
#include <QList>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace ImportBounds {

namespace {
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char(':') || c == QLatin1Char('_');
}

const QSet<QString> &voidElements()
{
    static const QSet<QString> names{
        QStringLiteral("area"),  QStringLiteral("base"), QStringLiteral("br"),    QStringLiteral("col"),
        QStringLiteral("embed"), QStringLiteral("hr"),   QStringLiteral("img"),   QStringLiteral("input"),
        QStringLiteral("link"),  QStringLiteral("meta"), QStringLiteral("param"), QStringLiteral("source"),
        QStringLiteral("track"), QStringLiteral("wbr")};
    return names;
}

// Elements whose start closes an open one of the same kind.
const QSet<QString> &selfClosingKinds()
{
    static const QSet<QString> names{QStringLiteral("p"),  QStringLiteral("li"), QStringLiteral("td"),
                                     QStringLiteral("th"), QStringLiteral("tr"), QStringLiteral("option"),
                                     QStringLiteral("dt"), QStringLiteral("dd")};
    return names;
}

// Elements that bound the closing above.
const QSet<QString> &scopes()
{
    static const QSet<QString> names{QStringLiteral("table"), QStringLiteral("ul"), QStringLiteral("ol"),
                                     QStringLiteral("dl"), QStringLiteral("select")};
    return names;
}

// Index just past the end of the tag starting at `from` ('<'), skipping quoted attribute values.
qsizetype tagEnd(QStringView html, qsizetype from)
{
    QChar quote;
    for (qsizetype i = from + 1; i < html.size(); ++i) {
        const QChar c = html[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('>')) {
            return i + 1;
        }
    }
    return html.size();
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
    qsizetype i = 0;
    while (i < html.size()) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), i);
        if (lt < 0 || lt + 1 >= html.size())
            break;
        if (html.mid(lt, 4) == QLatin1String("<!--")) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), lt + 4);
            i = end < 0 ? html.size() : end + 3;
            continue;
        }
        const QChar next = html[lt + 1];
        const bool closing = next == QLatin1Char('/');
        qsizetype n = lt + (closing ? 2 : 1);
        const qsizetype nameStart = n;
        while (n < html.size() && isNameChar(html[n]))
            ++n;
        if (n == nameStart || !html[nameStart].isLetter()) {
            // "<!DOCTYPE", "<?xml" or a lone "<" in text.
            i = next == QLatin1Char('!') || next == QLatin1Char('?') ? tagEnd(html, lt) : lt + 1;
            continue;
        }
        const QString name = html.mid(nameStart, n - nameStart).toString().toLower();
        const qsizetype end = tagEnd(html, lt);
        i = end;
        if (closing) {
            const qsizetype at = open.lastIndexOf(name);
            if (at >= 0)
                open.resize(at);
            continue;
        }
        ++shape.elements;
        if (voidElements().contains(name) || (end >= 2 && html[end - 2] == QLatin1Char('/')))
            continue;
        if (name == QLatin1String("script") || name == QLatin1String("style")) {
            const QString closeTag = QStringLiteral("</") + name;
            const qsizetype close = html.indexOf(closeTag, end, Qt::CaseInsensitive);
            i = close < 0 ? html.size() : close;
            continue;
        }
        if (selfClosingKinds().contains(name)) {
            // Only within the innermost table or list: a cell of a nested table closes nothing
            // outside it.
            for (qsizetype at = open.size() - 1; at >= 0 && !scopes().contains(open.at(at)); --at) {
                if (open.at(at) == name) {
                    open.resize(at);
                    break;
                }
            }
        }
        if (name == QLatin1String("td") || name == QLatin1String("th")) {
            // A cell is laid out again for every table around it, twice per table.
            const auto tables = std::count(open.cbegin(), open.cend(), QStringLiteral("table"));
            shape.tableWork += qsizetype(1) << qMin<qsizetype>(tables, 40);
        }
        open.append(name);
        shape.depth = qMax(shape.depth, int(open.size()));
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
