#pragma once

#include <QString>
#include <QStringView>

// Limits on documents that come from outside, checked before Qt's importer sees them: its HTML
// reader takes time and memory that grow without bound on deep nesting and huge files.
namespace ImportBounds {

// Text or HTML files larger than this are refused.
constexpr qint64 MaxTextBytes = 20 * 1024 * 1024;
// HTML nested deeper than this (any element) is refused.
constexpr int MaxHtmlDepth = 32;

// The user's message for a refused document.
QString TooLargeMessage();

// The deepest nesting of elements in `html`. Void elements, self-closed tags, comments and the
// contents of script and style do not nest; paragraphs, list items and table cells close an open
// one of their kind, as HTML readers do. Stops counting once `stopAbove` is exceeded.
int HtmlDepth(QStringView html, int stopAbove = MaxHtmlDepth);

} // namespace ImportBounds
