#pragma once

#include <QString>
#include <QStringView>

class QTextDocument;

// Limits on documents that come from outside, checked before Qt's importer sees them: its HTML
// reader takes time and memory that grow without bound on deep nesting and huge files.
namespace ImportBounds {

// Files larger than this are refused.
constexpr qint64 MaxTextBytes = 20 * 1024 * 1024;
// HTML nested deeper than this (any element) is refused.
constexpr int MaxHtmlDepth = 32;
// Text or HTML with more characters, or HTML with more elements, is refused: laying out more
// than this takes seconds and hundreds of megabytes (a letter has a few thousand characters).
constexpr qsizetype MaxTextChars = 1000 * 1000;
constexpr qsizetype MaxHtmlElements = 50 * 1000;
// Qt lays a table cell out twice per table around it: a cell in ten nested tables costs a
// thousand cells. The sum of those costs is bounded.
constexpr qsizetype MaxTableWork = 10 * 1000;
// A document laid out into more pages than this is refused; so is one whose layout ran past
// the positions the layout can hold.
constexpr int MaxPages = 1000;

// The user's message for a refused document.
QString TooLargeMessage();
// The user's message when a letter is too large to be stored: it would not load again.
QString TooLargeToSaveMessage();

// The deepest nesting of elements in `html`, read as Qt's importer reads it: every '<' opens a
// tag, and elements nest and close as Qt nests them (void and self-closed tags and comments do
// not nest; paragraphs, list items, rows and cells close what Qt closes for them). Stops counting
// once `stopAbove` is exceeded.
int HtmlDepth(QStringView html, int stopAbove = MaxHtmlDepth);
struct THtmlShape
{
    int depth = 0;           // as HtmlDepth
    qsizetype elements = 0;  // start tags, and the tables and rows Qt adds around bare cells
    qsizetype tableWork = 0; // cells of the grids Qt makes of tables (rows by widest row, spans
                             // included), each counted 2^(tables around it)
};
// The shape of `html`, counted up to where the depth exceeds `stopAbove`.
THtmlShape MeasureHtml(QStringView html, int stopAbove = MaxHtmlDepth);
// True when `html` is within every bound of depth, elements and table work.
bool HtmlWithinBounds(QStringView html);
// True when the laid-out `doc` (with a page size) fits in `maxPages` pages.
bool LayoutFits(QTextDocument *doc, int maxPages = MaxPages);

} // namespace ImportBounds
