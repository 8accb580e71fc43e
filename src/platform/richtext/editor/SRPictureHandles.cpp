/*
 * A scene item that draws a frame and four corner handles over the editor's selected picture, and
 * turns corner drags into a new picture size. sync takes the picture rectangle from the editor
 * only while the main part is active and editing is allowed, and does nothing during a drag. A
 * press on a handle records the corner. Each move updates a dashed preview rectangle anchored at
 * the opposite corner. On release, dragSize gives the final size, which is handed to the editor
 * before a fresh sync. Geometry is kept in layout units and the size handed out is converted to
 * pixels through SRUnits.
 */
#include "platform/richtext/editor/SRPictureHandles.h"

#include "platform/richtext/editor/SRDocEdit.h"
#include "platform/richtext/editor/SRUnits.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>
#include <cmath>

using namespace SRUnits;

namespace {
constexpr double kHandlePx = 8.0; // screen pixels at any zoom
// The smallest side a drag can give, converted to layout units in dragSize.
constexpr double kMinSidePx = 8.0;
} // namespace

TSRPictureHandles::TSRPictureHandles(TSRDocEdit *edit) : m_edit(edit)
{
    setZValue(10);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    hide();
}

double TSRPictureHandles::handleSize() const
{
    const double scale = m_edit->viewScale();
    // Dividing by the view scale keeps handles the same on-screen size; with no usable scale the
    // plain pixel conversion is used.
    return scale > 0 ? kHandlePx / scale : pxToLayout(kHandlePx);
}

QPointF TSRPictureHandles::cornerPos(int corner) const
{
    switch (corner) {
    case 0:
        return m_rect.topLeft();
    case 1:
        return m_rect.topRight();
    case 2:
        return m_rect.bottomRight();
    default:
        return m_rect.bottomLeft();
    }
}

QRectF TSRPictureHandles::handleRect(int corner) const
{
    const double h = handleSize();
    const QPointF c = cornerPos(corner);
    return QRectF(c.x() - h / 2, c.y() - h / 2, h, h);
}

int TSRPictureHandles::cornerAt(const QPointF &scenePos) const
{
    for (int corner = 0; corner < 4; ++corner)
        if (handleRect(corner).adjusted(-handleSize() / 2, -handleSize() / 2, handleSize() / 2, handleSize() / 2)
                .contains(scenePos))
            return corner;
    return -1;
}

void TSRPictureHandles::sync()
{
    const QRectF rect = m_edit->activePart() == TSRDocEdit::ptMain && !m_edit->readOnly() && !m_edit->previewMode()
                            ? m_edit->pictureSceneRect()
                            : QRectF();
    if (m_corner >= 0)
        return; // a drag in progress keeps its picture
    if (rect != m_rect) {
        // prepareGeometryChange must come before m_rect changes, because boundingRect depends on
        // it.
        prepareGeometryChange();
        m_rect = rect;
    }
    setVisible(!m_rect.isEmpty());
    update();
}

QRectF TSRPictureHandles::boundingRect() const
{
    if (m_rect.isEmpty())
        return {};
    const double h = handleSize() * 2;
    // The bounds take in the preview, which may be larger than the picture, plus two handle sizes,
    // so handles drawn half outside the frame are repainted.
    return m_rect.united(m_preview).adjusted(-h, -h, h, h);
}

QPainterPath TSRPictureHandles::shape() const
{
    // Only the handles take the mouse: a click on the picture itself goes to the text.
    QPainterPath path;
    for (int corner = 0; corner < 4; ++corner)
        path.addRect(handleRect(corner).adjusted(-handleSize() / 2, -handleSize() / 2, handleSize() / 2,
                                                 handleSize() / 2));
    return path;
}

void TSRPictureHandles::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (m_rect.isEmpty())
        return;
    QPen frame(QColor(0x2b, 0x6c, 0xc4), 1);
    // A cosmetic pen stays one pixel wide whatever the view scale.
    frame.setCosmetic(true);
    painter->setPen(frame);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(m_rect);
    if (!m_preview.isEmpty()) {
        QPen dashed(QColor(0x2b, 0x6c, 0xc4), 1, Qt::DashLine);
        dashed.setCosmetic(true);
        painter->setPen(dashed);
        painter->drawRect(m_preview);
        painter->setPen(frame);
    }
    painter->setBrush(Qt::white);
    for (int corner = 0; corner < 4; ++corner)
        painter->drawRect(handleRect(corner));
}

QSizeF TSRPictureHandles::dragSize(int corner, const QPointF &scenePos, bool freeRatio) const
{
    // The opposite corner stays where it is.
    const QPointF anchor = cornerPos((corner + 2) % 4);
    // Example: m_rect is 100 by 50, the anchor is its top left, and the pointer is 150 right and
    // 60 down. That gives w=150 and h=60; k = max(1.5, 1.2) = 1.5, so the size is 150 by 75 before
    // conversion to pixels.
    double w = std::abs(scenePos.x() - anchor.x());
    double h = std::abs(scenePos.y() - anchor.y());
    const double minSide = pxToLayout(kMinSidePx);
    w = std::max(w, minSide);
    h = std::max(h, minSide);
    // The non-zero checks keep the ratio step from dividing by zero for a degenerate rectangle.
    if (!freeRatio && m_rect.height() > 0 && m_rect.width() > 0) {
        // The larger relative change decides.
        const double k = std::max(w / m_rect.width(), h / m_rect.height());
        w = m_rect.width() * k;
        h = m_rect.height() * k;
    }
    return QSizeF(layoutToPx(w), layoutToPx(h));
}

void TSRPictureHandles::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // A press outside every handle is ignored so the text beneath can take it.
    m_corner = cornerAt(event->scenePos());
    if (m_corner < 0) {
        event->ignore();
        return;
    }
    // The preview starts as the picture itself, so boundingRect covers it from the first move.
    m_preview = m_rect;
    event->accept();
}

void TSRPictureHandles::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_corner < 0)
        return;
    const QSizeF px = dragSize(m_corner, event->scenePos(), event->modifiers() & Qt::ShiftModifier);
    const QSizeF size(pxToLayout(px.width()), pxToLayout(px.height()));
    const QPointF anchor = cornerPos((m_corner + 2) % 4);
    // Left corners (0, 3) and top corners (0, 1) grow toward smaller coordinates, so the preview's
    // origin is moved back by the size from the anchor.
    const double x = (m_corner == 0 || m_corner == 3) ? anchor.x() - size.width() : anchor.x();
    const double y = (m_corner == 0 || m_corner == 1) ? anchor.y() - size.height() : anchor.y();
    prepareGeometryChange();
    m_preview = QRectF(QPointF(x, y), size);
    update();
}

void TSRPictureHandles::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_corner < 0)
        return;
    const QSizeF px = dragSize(m_corner, event->scenePos(), event->modifiers() & Qt::ShiftModifier);
    // m_corner is reset before sync, which would otherwise return early as if the drag were still
    // going.
    m_corner = -1;
    prepareGeometryChange();
    m_preview = {};
    m_edit->setPictureSize(px);
    sync();
}

void TSRPictureHandles::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    const int corner = cornerAt(event->scenePos());
    // Corners 0 and 2 lie on one diagonal and 1 and 3 on the other, so they get the matching
    // resize cursors.
    if (corner == 0 || corner == 2)
        setCursor(Qt::SizeFDiagCursor);
    else if (corner == 1 || corner == 3)
        setCursor(Qt::SizeBDiagCursor);
    else
        unsetCursor();
}
