#pragma once

#include <QAbstractTextDocumentLayout>
#include <QString>
#include <QStringView>

class QPainter;
class QTextDocument;

// "手写效果": how far each printed character strays from the font's own, as a hand's do.
enum class THandLevel : quint8 { None, Light, Medium, Strong };
constexpr int HandLevelCount = 4;

// Draws a laid-out document as if written by hand: every character with its own small rotation,
// size, slant and height, each line's baseline drifting a little and its start moved by a
// fraction of a millimetre, the ink darker and lighter from group to group of characters.
// Only the drawing changes: the layout, hence every line and page break, stays that of the plain
// text, and the characters stay text on every device (selectable and searchable in a PDF).
//
// The variation is a function of the seed and each character's place in the layout: the same
// seed draws the same page on the screen, on paper and in a reprint; another seed, another hand.
namespace HandEffect {

// "无", "轻", "中", "强".
QString Caption(THandLevel level);
// "none", "light", "medium", "strong": the command line's names.
QString Name(THandLevel level);
// The level of a name as Name() gives it (case does not matter); false for anything else.
bool FromName(QStringView name, THandLevel *level);
// A stored number as a level; numbers of no level are no effect.
THandLevel FromNumber(int number);

// How far characters stray at a level; all zero for None. Angles in degrees, lengths in ems of
// the character's font unless named otherwise, ink as the share of white mixed into the colour.
struct TAmounts
{
    double rotationDeg = 0;
    double height = 0;   // relative change of a character's height
    double width = 0;    // and of its width: little, so that neighbours keep their distance
    double shear = 0;    // horizontal slant per unit of height
    double offsetEm = 0; // up or down from the baseline
    double driftEm = 0;  // a line's baseline, from its start to its end, in line heights
    double wobbleMm = 0; // a line's start
    double ink = 0;      // at most this much lighter; black stays darker than 35 % grey
};
TAmounts Amounts(THandLevel level);

// A seed from text that names a letter (its task and order code): the same on every machine and
// in every run, unlike qHash.
quint64 Seed(QStringView key);
// Another stream of variation from the same seed (a page's header, a sheet of the letter).
quint64 Mix(quint64 seed, quint64 salt);

// Draws `doc` as QAbstractTextDocumentLayout::draw does within ctx.clip (document co-ordinates),
// with every character varied at `level`. Pictures, highlights, underlines and bullets are the
// layout's own, moved with their line. Made-up bold gets its second strike on devices that need one.
void Draw(QPainter &painter, const QTextDocument *doc, const QAbstractTextDocumentLayout::PaintContext &ctx,
          THandLevel level, quint64 seed);

} // namespace HandEffect
