#pragma once

#include <QtGlobal>

class QTextBlock;
class QTextDocument;

// Keeps the cost of long text linear in its length.
//
// Qt lays a line out by measuring up to the next place a line may break, so a word of n
// characters costs n for each of its lines: n² in all (a word of a million letters takes
// minutes). Words are therefore never longer than MaxWordChars: a longer one gets a zero-width
// space every MaxWordChars characters, which the layout may break at. Such a word is wider than
// any line and broken by the layout anyway; the only trace is a line that may end early there.
//
// Qt also shapes a whole paragraph again each time it draws any line of it, so a paragraph over
// a hundred pages is shaped a hundred times when printed: long paragraphs keep their shapes.
namespace LongText {

constexpr qsizetype MaxWordChars = 1000;
// Paragraphs longer than this keep their shapes (about a page of text).
constexpr int LongParagraphChars = 4000;

// Puts the breaks into the block's text. Call it before the block is laid out (inside an edit
// block, or with its layout cleared): the breaks go in as edits of the document.
void BreakLongWords(const QTextBlock &block);
// Both of the above for every block of the document.
void Prepare(QTextDocument *doc);
// Lets the block's layout keep its shapes when the block is long. Cheap; call it for blocks
// that are about to be laid out.
void KeepShapes(const QTextBlock &block);
// The longest run of characters of the text without a place where a line may break.
qsizetype LongestWord(const QString &text);

} // namespace LongText
