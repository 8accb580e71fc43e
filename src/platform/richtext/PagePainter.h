#pragma once

#include "platform/richtext/HandEffect.h"
#include "platform/richtext/PageSetup.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

class QPainter;
class QTextDocument;

// Everything needed to draw the sheets of a laid-out document. All geometry is in
// reference-device pixels (RichLayout.h). The body must be paginated with a page height of
// sheet height; its own root-frame margins place the text on each page.
struct TPageSource
{
    const QTextDocument *body = nullptr;
    const QTextDocument *header = nullptr; // drawn in the top margin when set
    const QTextDocument *footer = nullptr; // drawn in the bottom margin when set
    QImage background;                     // drawn behind everything when not null
    QImage backgroundStandIn;              // drawn in the background's place when not null (PdfPicture.h)
    TBackgroundPlacement placement = bpCentered;
    QSizeF sheetDev;
    QRectF textRectDev; // body text area on a sheet (header/footer use its width)
    THandLevel hand = THandLevel::None; // the text as written by hand (HandEffect.h)
    quint64 handSeed = 0;               // whose hand: one per letter
};

// The one painter of pages: the screen preview and both print objects draw through it, so
// every output shows the same page.
namespace PagePainter {

// Draws sheet `page` (0-based) scaled into `target` (painter co-ordinates).
void paint(QPainter &painter, const TPageSource &src, int page, const QRectF &target);
// Background picture rectangles (tiles) for a sheet, in reference-device pixels.
QVector<QRectF> backgroundRects(const QImage &picture, TBackgroundPlacement placement,
                                const QSizeF &sheetDev);

} // namespace PagePainter
