/*
 * Returns tool-bar icons by name, caching each result for later calls. A resource under :/icons/
 * with the name plus .svg or .png wins; otherwise draw() paints the picture onto transparent
 * pixmaps, using the helpers letter(), lines() and arrow() and the shared colours. All drawing
 * uses a 24 by 24 logical box, and a name that draw() does not know leaves the pixmaps fully
 * transparent.
 */
#include "platform/richtext/editor/SRToolIcons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace SRToolIcons {

namespace {
const QColor kInk(0x2f, 0x3b, 0x4c);
const QColor kBlue(0x2b, 0x6c, 0xc4);
const QColor kLine(0x5a, 0x67, 0x78);

// Centres text in a 24×22 box raised one pixel, in DejaVu Serif at px pixels; the font and pen it
// sets stay on the painter for whatever the calling branch draws next.
void letter(QPainter &p, const QString &text, bool bold, bool italic, int px = 17)
{
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setPixelSize(px);
    f.setBold(bold);
    f.setItalic(italic);
    p.setFont(f);
    p.setPen(kInk);
    p.drawText(QRectF(0, -1, 24, 22), Qt::AlignCenter, text);
}

// Draws one horizontal line per span, each pair giving the start and end x; the first sits at top
// and each next one a step lower. Example: top 5 and step 4.6 give rows at y 5, 9.6, 14.2 and
// 18.8.
void lines(QPainter &p, const QList<QPair<double, double>> &spans, double top, double step)
{
    p.setPen(QPen(kLine, 1.6, Qt::SolidLine, Qt::FlatCap));
    double y = top;
    for (const auto &span : spans) {
        p.drawLine(QPointF(span.first, y), QPointF(span.second, y));
        y += step;
    }
}

// Fills a triangle whose base is the vertical segment at x from y−3.5 to y+3.5, with its tip 4
// pixels to the right when right is true, else 4 to the left.
void arrow(QPainter &p, double x, double y, bool right)
{
    QPainterPath path;
    const double d = right ? 1 : -1;
    path.moveTo(x, y - 3.5);
    path.lineTo(x + 4 * d, y);
    path.lineTo(x, y + 3.5);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawPath(path);
}

void draw(QPainter &p, const QString &name)
{
    // Each branch below sets its own pen and brush before drawing, because the helpers leave
    // theirs on the painter.
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (name == QLatin1String("bold")) {
        letter(p, QStringLiteral("B"), true, false);
    } else if (name == QLatin1String("italic")) {
        letter(p, QStringLiteral("I"), false, true);
    } else if (name == QLatin1String("underline")) {
        // A smaller U leaves room for the bar at y 20.5 below it.
        letter(p, QStringLiteral("U"), false, false, 15);
        p.setPen(QPen(kInk, 1.6));
        p.drawLine(QPointF(6, 20.5), QPointF(18, 20.5));
    } else if (name == QLatin1String("overline")) {
        QFont f(QStringLiteral("DejaVu Serif"));
        f.setPixelSize(15);
        p.setFont(f);
        p.setPen(kInk);
        // The O is pushed 4 pixels down so the bar at y 4.5 clears its top.
        p.drawText(QRectF(0, 4, 24, 20), Qt::AlignCenter, QStringLiteral("O"));
        p.setPen(QPen(kInk, 1.6));
        p.drawLine(QPointF(6, 4.5), QPointF(18, 4.5));
    } else if (name == QLatin1String("font-color")) {
        letter(p, QStringLiteral("A"), true, false, 15);
        p.fillRect(QRectF(4, 18.5, 16, 3.5), QColor(0xd8, 0x26, 0x26));
    } else if (name == QLatin1String("line-spacing")) {
        // The text lines start at x 10, leaving the left column for a blue double arrow with tips
        // at y 2.5 and 21.5.
        lines(p, {{10, 21}, {10, 21}, {10, 21}, {10, 21}}, 5, 4.6);
        p.setPen(QPen(kBlue, 1.4));
        p.drawLine(QPointF(5, 5), QPointF(5, 19));
        QPainterPath up;
        up.moveTo(5, 2.5);
        up.lineTo(8, 6.5);
        up.lineTo(2, 6.5);
        up.closeSubpath();
        QPainterPath down;
        down.moveTo(5, 21.5);
        down.lineTo(8, 17.5);
        down.lineTo(2, 17.5);
        down.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawPath(up);
        p.drawPath(down);
    } else if (name == QLatin1String("numbering")) {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(6);
        f.setBold(true);
        p.setFont(f);
        p.setPen(kBlue);
        // Digits 1 to 3 sit in 7-pixel boxes 6.5 apart, centred on the rows that lines() draws
        // from y 6 with step 6.5.
        for (int i = 0; i < 3; ++i)
            p.drawText(QRectF(1, 2.5 + i * 6.5, 7, 7), Qt::AlignCenter, QString::number(i + 1));
        lines(p, {{10, 21}, {10, 21}, {10, 21}}, 6, 6.5);
    } else if (name == QLatin1String("bullets")) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        // The dots are centred at y 6, 12.5 and 19, the same rows as the lines beside them.
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(5, 6 + i * 6.5), 2, 2);
        lines(p, {{10, 21}, {10, 21}, {10, 21}}, 6, 6.5);
    } else if (name == QLatin1String("align-left")) {
        // The alignment icons differ only in their spans: short lines flush left, centred, flush
        // right, or full width with a short last line.
        lines(p, {{3, 21}, {3, 15}, {3, 21}, {3, 13}}, 5, 4.6);
    } else if (name == QLatin1String("align-center")) {
        lines(p, {{3, 21}, {6, 18}, {3, 21}, {7, 17}}, 5, 4.6);
    } else if (name == QLatin1String("align-right")) {
        lines(p, {{3, 21}, {9, 21}, {3, 21}, {11, 21}}, 5, 4.6);
    } else if (name == QLatin1String("align-justify")) {
        lines(p, {{3, 21}, {3, 21}, {3, 21}, {3, 13}}, 5, 4.6);
    } else if (name == QLatin1String("undo") || name == QLatin1String("redo")) {
        // A curved arrow turning back (undo) or forward (redo).
        const bool back = name == QLatin1String("undo");
        // For redo, translate then scale(-1, 1) maps x to 24 − x, so the head tip at 2.5 lands at
        // 21.5; save and restore keep the mirror from reaching later drawing.
        p.save();
        if (!back) {
            p.translate(24, 0);
            p.scale(-1, 1);
        }
        QPainterPath curve;
        curve.moveTo(7, 9);
        curve.lineTo(14, 9);
        curve.cubicTo(22, 9, 22, 19, 14, 19);
        curve.lineTo(9, 19);
        p.setPen(QPen(kBlue, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(curve);
        QPainterPath head;
        head.moveTo(2.5, 9);
        head.lineTo(8.5, 4);
        head.lineTo(8.5, 14);
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawPath(head);
        p.restore();
    } else if (name == QLatin1String("indent-more") || name == QLatin1String("indent-less")) {
        // The middle two lines start at x 11, leaving a gap for the arrow: pointing right from 3.5
        // to 7.5 for more, and left from 8 to 4 for less.
        lines(p, {{3, 21}, {11, 21}, {11, 21}, {3, 21}}, 4, 5.2);
        if (name == QLatin1String("indent-more"))
            arrow(p, 3.5, 12.0, true);
        else
            arrow(p, 8, 12.0, false);
    } else if (name == QLatin1String("open")) {
        QPainterPath back;
        back.moveTo(2.5, 6);
        back.lineTo(9, 6);
        back.lineTo(11, 8);
        back.lineTo(19.5, 8);
        back.lineTo(19.5, 19);
        back.lineTo(2.5, 19);
        back.closeSubpath();
        p.setPen(QPen(QColor(0xb0, 0x84, 0x1e), 1));
        p.setBrush(QColor(0xf2, 0xc1, 0x4e));
        p.drawPath(back);
        QPainterPath front;
        front.moveTo(5, 11);
        front.lineTo(22.5, 11);
        front.lineTo(19.5, 19);
        front.lineTo(2.5, 19);
        front.closeSubpath();
        p.setBrush(QColor(0xfb, 0xd8, 0x7a));
        p.drawPath(front);
    } else if (name == QLatin1String("picture")) {
        p.setPen(QPen(kLine, 1.2));
        p.setBrush(QColor(0xe8, 0xf2, 0xfc));
        p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 1.5, 1.5);
        QPainterPath hill;
        hill.moveTo(3.5, 18.5);
        hill.lineTo(9, 11);
        hill.lineTo(13, 15.5);
        hill.lineTo(16, 12.5);
        hill.lineTo(20.5, 18.5);
        hill.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x4c, 0x9a, 0x52));
        p.drawPath(hill);
        p.setBrush(QColor(0xf0, 0xa8, 0x20));
        p.drawEllipse(QPointF(16.5, 8.5), 2, 2);
    } else if (name == QLatin1String("placeholder")) {
        letter(p, QStringLiteral("#"), true, false);
    } else if (name == QLatin1String("letter-paper")) {
        p.setPen(QPen(kLine, 1.1));
        p.setBrush(QColor(0xfd, 0xf6, 0xe3));
        p.drawRect(QRectF(4.5, 2.5, 15, 19));
        p.setPen(QPen(QColor(0xd0, 0x8f, 0x8f), 1));
        for (int i = 0; i < 5; ++i)
            p.drawLine(QPointF(6.5, 7.5 + i * 3), QPointF(17.5, 7.5 + i * 3));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xd8, 0x3a, 0x3a));
        p.drawRect(QRectF(14, 3.5, 4.5, 3));
    } else if (name == QLatin1String("print")) {
        p.setPen(QPen(kLine, 1.1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 2.5, 11, 6));
        p.setBrush(QColor(0x8d, 0x9b, 0xae));
        p.drawRoundedRect(QRectF(2.5, 8.5, 19, 9), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 14.5, 11, 7));
        p.setPen(QPen(kLine, 0.8));
        p.drawLine(QPointF(8.5, 17), QPointF(15.5, 17));
        p.drawLine(QPointF(8.5, 19), QPointF(13.5, 19));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x5c, 0xd0, 0x6a));
        p.drawEllipse(QPointF(18.5, 11), 1, 1);
    } else if (name == QLatin1String("page-setup")) {
        // A sheet with its margins dashed and a ruler below.
        p.setPen(QPen(kLine, 1.1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.5, 2.5, 13, 16));
        p.setPen(QPen(QColor(0x3b, 0x7d, 0xd8), 0.9, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(8, 5, 8, 11));
        p.setPen(QPen(kLine, 1));
        p.drawLine(QPointF(3.5, 21), QPointF(20.5, 21));
        for (int i = 0; i < 5; ++i)
            p.drawLine(QPointF(4 + i * 4, 21), QPointF(4 + i * 4, 19.5));
    } else if (name == QLatin1String("save")) {
        p.setPen(QPen(QColor(0x1f, 0x4f, 0x8f), 1));
        p.setBrush(kBlue);
        QPainterPath body;
        body.moveTo(3.5, 3.5);
        body.lineTo(17.5, 3.5);
        body.lineTo(20.5, 6.5);
        body.lineTo(20.5, 20.5);
        body.lineTo(3.5, 20.5);
        body.closeSubpath();
        p.drawPath(body);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 3.5, 10, 6));
        p.setBrush(QColor(0xe8, 0xee, 0xf6));
        p.drawRect(QRectF(6, 13, 12, 7.5));
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRect(QRectF(13, 4.5, 2, 4));
    }
}
} // namespace

QIcon icon(const QString &name)
{
    // Results are cached under their name, drawn ones included, so the resource check and the
    // drawing happen only on the first request for each name.
    static QHash<QString, QIcon> cache;
    const auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return it.value();
    QIcon result;
    // .svg is tried before .png, and the first file that exists is used.
    for (const char *suffix : {".svg", ".png"}) {
        const QString path = QStringLiteral(":/icons/") + name + QLatin1String(suffix);
        if (QFile::exists(path)) {
            result = QIcon(path);
            break;
        }
    }
    if (result.isNull()) {
        // Draws at 24 and 48 device pixels with device pixel ratio 1 and 2, so both pixmaps keep a
        // 24×24 logical size and QIcon can pick the sharper one on high-density screens.
        for (int scale : {1, 2}) {
            QPixmap pix(24 * scale, 24 * scale);
            pix.setDevicePixelRatio(scale);
            pix.fill(Qt::transparent);
            QPainter p(&pix);
            draw(p, name);
            // Ends painting so the finished picture is what the icon stores.
            p.end();
            result.addPixmap(pix);
        }
    }
    cache.insert(name, result);
    return result;
}

} // namespace SRToolIcons
