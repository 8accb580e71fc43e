#pragma once

#include <QDate>
#include <QString>

class TRichDocument;

// The placeholders a template may hold. Each is replaced only where it lies whole inside one
// text item: a placeholder split over two runs of different formats stays as typed.
namespace LetterPlaceholders {
inline const QString Name = QStringLiteral("#姓名#");
inline const QString Surname = QStringLiteral("#姓#");
inline const QString Today = QStringLiteral("#今天#");
} // namespace LetterPlaceholders

// Turns a loaded template into one recipient's letter, in place: "#姓名#" becomes the name,
// "#姓#" its first character (only when withSurname is set, as for printed letters; the
// template preview leaves it) and "#今天#" today's date. Items keep their formats and places.
// Interface thread only (the document's layout belongs to it).
void MergeLetter(TRichDocument &doc, const QString &name, bool withSurname);

namespace LetterMerge {

// "YYYY.MM.DD".
QString DateText(const QDate &date);
// The merge of one item's text; `today` is the date text put in for "#今天#". Returns the
// text unchanged when no placeholder applies.
QString MergeItemText(const QString &text, const QString &name, bool withSurname, const QString &today);

} // namespace LetterMerge
