#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QRawFont;
class QTextCharFormat;
class QTextDocument;

// Bold text of a font that has no bold face. Qt's PDF writer makes it up by striking each glyph
// a second time, half a line width to the right; the screen's rasteriser makes up bold only for
// small pixel sizes, and the layout device's sizes are never small. So on every other device
// the second strike is drawn here, from the same layout, at the same offset: the editor, the
// previews and paper show one and the same bold.
namespace SyntheticBold {

// Whether the painter's device already strikes twice by itself.
bool DeviceStrikesTwice(const QPainter &painter);

// How far right of a glyph run of `format` in `font` its second strike goes on the painter's
// device; 0 when none is to be drawn there.
double SecondStrikeShift(const QPainter &painter, const QTextDocument *doc, const QTextCharFormat &format,
                         const QRawFont &font);

// Draws the second strike of every made-up bold run of `doc` that meets `clip` (document
// co-ordinates; an empty clip means all), in the run's colour or `text` when it has none.
// Characters from `selectionStart` to `selectionEnd` are struck in `selectedText`.
void DrawSecondStrike(QPainter &painter, const QTextDocument *doc, const QRectF &clip, const QColor &text,
                      int selectionStart = 0, int selectionEnd = 0, const QColor &selectedText = QColor());

} // namespace SyntheticBold
