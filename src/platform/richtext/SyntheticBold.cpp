/*
 * Draws the made-up second strike of bold text on every device but the PDF writer.
 * DrawSecondStrike walks the document's laid-out blocks and their bold fragments, splits each
 * fragment at the selection and asks SecondStrikeShift, for each glyph run, how far right to
 * repeat it. SecondStrikeShift returns 0 for the PDF writer, for faces that are bold by their own
 * tables (read through faceIsBold's per-thread cache) and for sizes the rasteriser emboldens
 * itself.
 */
#include "platform/richtext/SyntheticBold.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace SyntheticBold {

namespace {

quint16 bigEndian16(const QByteArray &table, int offset)
{
    // A table shorter than the read, a missing one included, gives 0, so the face counts as not
    // bold by that table.
    if (table.size() < offset + 2)
        return 0;
    return quint16((uchar(table[offset]) << 8) | uchar(table[offset + 1]));
}

// A face is bold by its own tables: OS/2 fsSelection bit 5 or head macStyle bit 0.
bool faceIsBold(const QRawFont &font)
{
    // Cached per thread by family and style name, so each face's tables are read once per thread;
    // two faces that share both names share one entry.
    thread_local QHash<QString, bool> known;
    const QString key = font.familyName() + u'/' + font.styleName();
    auto it = known.constFind(key);
    if (it != known.constEnd())
        return *it;
    const bool bold = (bigEndian16(font.fontTable("OS/2"), 62) & 0x20) || (bigEndian16(font.fontTable("head"), 44) & 1);
    known.insert(key, bold);
    return bold;
}

// Qt's rasteriser itself emboldens faces below this pixel size.
constexpr double RasterEmboldensBelow = 64;

} // namespace

bool DeviceStrikesTwice(const QPainter &painter)
{
    const QPaintEngine *engine = painter.paintEngine();
    return engine && engine->type() == QPaintEngine::Pdf;
}

double SecondStrikeShift(const QPainter &painter, const QTextDocument *doc, const QTextCharFormat &format,
                         const QRawFont &font)
{
    if (!doc || DeviceStrikesTwice(painter) || format.fontWeight() < QFont::Bold || format.isImageFormat() ||
        faceIsBold(font))
        return 0;
    // The size is judged for the layout device, where the document is measured, not for the
    // painter's device; without a layout device the font is taken as the document resolves it.
    QPaintDevice *layoutDevice = doc->documentLayout()->paintDevice();
    const QFont own = format.font().resolve(doc->defaultFont());
    const QFont resolved = layoutDevice ? QFont(own, layoutDevice) : own;
    // Below 64 pixels the rasteriser draws its own bold, and a second strike here would double it.
    if (QFontInfo(resolved).pixelSize() < RasterEmboldensBelow)
        return 0;
    // Half the font's line width on the layout device: a line width of 2 gives a shift of 1.
    return 0.5 * QFontMetricsF(resolved, layoutDevice).lineWidth();
}

void DrawSecondStrike(QPainter &painter, const QTextDocument *doc, const QRectF &clip, const QColor &text,
                      int selectionStart, int selectionEnd, const QColor &selectedText)
{
    if (!doc || DeviceStrikesTwice(painter))
        return;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout || layout->lineCount() == 0)
            continue;
        const QPointF origin = layout->position();
        // An empty clip takes every block; otherwise a block is skipped when its bounding box,
        // moved to its place in the document, misses the clip.
        if (!clip.isEmpty() && !clip.intersects(layout->boundingRect().translated(origin)))
            continue;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!fragment.isValid() || format.fontWeight() < QFont::Bold || format.isImageFormat())
                continue;
            const QBrush brush = format.foreground();
            const QColor colour = brush.style() == Qt::NoBrush ? text : brush.color();
            // The fragment in up to three pieces: before, inside and after the selection.
            const int start = fragment.position();
            const int end = start + fragment.length();
            // Clamping keeps start ≤ selFrom ≤ selTo ≤ end. A fragment at 10–20 with selection
            // 15–30 gives the pieces 10–15, 15–20 and an empty 20–20; the default 0–0 selection
            // leaves only the last piece, the whole fragment.
            const int selFrom = qBound(start, selectionStart, end);
            const int selTo = qBound(selFrom, selectionEnd, end);
            const struct
            {
                int from, to;
                QColor colour;
            } pieces[] = {{start, selFrom, colour}, {selFrom, selTo, selectedText}, {selTo, end, colour}};
            // The pen set for each piece is undone once the fragment is done.
            painter.save();
            for (const auto &piece : pieces) {
                if (piece.to <= piece.from)
                    continue;
                painter.setPen(piece.colour);
                // glyphRuns takes positions within the block, so the block's own start is
                // subtracted.
                const auto runs = layout->glyphRuns(piece.from - block.position(), piece.to - piece.from);
                for (const QGlyphRun &run : runs) {
                    // Asked for each run, since one fragment can be laid out in more than one raw
                    // font and each is judged by its own face.
                    const double shift = SecondStrikeShift(painter, doc, format, run.rawFont());
                    if (shift > 0)
                        painter.drawGlyphRun(origin + QPointF(shift, 0), run);
                }
            }
            painter.restore();
        }
    }
}

} // namespace SyntheticBold
