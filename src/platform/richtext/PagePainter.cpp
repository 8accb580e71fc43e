#include "platform/richtext/PagePainter.h"

#include "platform/richtext/RichLayout.h"
#include "platform/richtext/SyntheticBold.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QtMath>

namespace PagePainter {

namespace {
// Natural size of a picture on the sheet: its own resolution when it has a sane one, else
// 96 dpi as the screen shows it.
QSizeF naturalSizeDev(const QImage &img)
{
    double dpiX = img.dotsPerMeterX() * 0.0254;
    double dpiY = img.dotsPerMeterY() * 0.0254;
    if (dpiX < 20 || dpiX > 2400)
        dpiX = RichLayout::FormatDpi;
    if (dpiY < 20 || dpiY > 2400)
        dpiY = RichLayout::FormatDpi;
    return QSizeF(img.width() * RichLayout::Dpi / dpiX, img.height() * RichLayout::Dpi / dpiY);
}

// The text of a part as the source wants it: as laid out, or as written by hand.
void drawText(QPainter &p, const QTextDocument *part, const QAbstractTextDocumentLayout::PaintContext &ctx,
              const TPageSource &src, quint64 seed)
{
    if (src.hand != THandLevel::None) {
        HandEffect::Draw(p, part, ctx, src.hand, seed);
        return;
    }
    part->documentLayout()->draw(&p, ctx);
    SyntheticBold::DrawSecondStrike(p, part, ctx.clip, Qt::black);
}

void drawPart(QPainter &p, const TPageSource &src, const QTextDocument *part, const QPointF &at,
              double height, quint64 seed)
{
    if (!part || part->isEmpty())
        return;
    p.save();
    p.translate(at);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, Qt::black); // paper is white whatever the desktop theme
    ctx.clip = QRectF(0, 0, part->textWidth(), height);
    p.setClipRect(ctx.clip, Qt::IntersectClip);
    drawText(p, part, ctx, src, seed);
    p.restore();
}
} // namespace

QVector<QRectF> backgroundRects(const QImage &picture, TBackgroundPlacement placement, const QSizeF &sheetDev)
{
    QVector<QRectF> out;
    if (picture.isNull() || sheetDev.isEmpty())
        return out;
    const QSizeF size = naturalSizeDev(picture);
    switch (placement) {
    case bpStretched:
        out.push_back(QRectF(QPointF(0, 0), sheetDev));
        break;
    case bpTopLeft:
        out.push_back(QRectF(QPointF(0, 0), size));
        break;
    case bpTiled: {
        // Tiny tiles would mean millions of draws: a tile is never smaller than 1/200 of the sheet.
        const double w = qMax(size.width(), sheetDev.width() / 200);
        const double h = qMax(size.height(), sheetDev.height() / 200);
        for (double y = 0; y < sheetDev.height(); y += h)
            for (double x = 0; x < sheetDev.width(); x += w)
                out.push_back(QRectF(x, y, w, h));
        break;
    }
    case bpCentered:
    default:
        out.push_back(QRectF(
            QPointF((sheetDev.width() - size.width()) / 2, (sheetDev.height() - size.height()) / 2), size));
        break;
    }
    return out;
}

void paint(QPainter &painter, const TPageSource &src, int page, const QRectF &target)
{
    if (!src.body || src.sheetDev.isEmpty() || target.isEmpty())
        return;
    const QRectF sheet(QPointF(0, 0), src.sheetDev);
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / src.sheetDev.width(), target.height() / src.sheetDev.height());
    painter.setClipRect(sheet, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const QImage &paper = src.backgroundStandIn.isNull() ? src.background : src.backgroundStandIn;
    for (const QRectF &r : backgroundRects(src.background, src.placement, src.sheetDev))
        painter.drawImage(r, paper);

    // Header and footer stand a fixed distance from the sheet's edge, as the editor shows them,
    // starting at the left margin.
    // A header written on every sheet is written a little differently on each.
    const QRectF text = src.textRectDev;
    const double offset = RichLayout::cmToDev(HeaderOffsetCm);
    if (src.header) {
        const double h = src.header->documentLayout()->documentSize().height();
        drawPart(painter, src, src.header, QPointF(text.left(), offset), h,
                 HandEffect::Mix(src.handSeed, 2 * quint64(page) + 1));
    }
    if (src.footer) {
        const double h = src.footer->documentLayout()->documentSize().height();
        drawPart(painter, src, src.footer, QPointF(text.left(), src.sheetDev.height() - offset - h), h,
                 HandEffect::Mix(src.handSeed, 2 * quint64(page) + 2));
    }

    // The body is paginated with page height = sheet height: page n is the strip below n sheets.
    // Qt draws every line that touches the clip, so the clip that chooses lines stays inside
    // the margins: the last line of the page before must not be drawn again (invisibly) here.
    const double pageHeight = src.body->pageSize().height();
    painter.translate(0, -page * pageHeight);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    const double top = page * pageHeight;
    painter.setClipRect(QRectF(0, top, src.sheetDev.width(), pageHeight), Qt::IntersectClip);
    ctx.clip = QRectF(0, top + text.top() / 2, src.sheetDev.width(),
                      pageHeight - text.top() / 2 - (src.sheetDev.height() - text.bottom()) / 2);
    drawText(painter, src.body, ctx, src, src.handSeed);
    painter.restore();
}

} // namespace PagePainter
