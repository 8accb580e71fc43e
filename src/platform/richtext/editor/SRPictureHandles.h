#pragma once

#include <QGraphicsObject>

class TSRDocEdit;

// The frame and corner handles around a selected picture. Dragging a corner resizes the
// picture, the aspect ratio kept unless Shift is held; the new size is one undo step.
class TSRPictureHandles : public QGraphicsObject
{
    Q_OBJECT
public:
    explicit TSRPictureHandles(TSRDocEdit *edit);

    // Follows the editor's selection: shown around a selected picture, hidden otherwise.
    void sync();
    // The size a drag of a corner to a scene point gives, in 96 dpi pixels (exposed for tests).
    QSizeF dragSize(int corner, const QPointF &scenePos, bool freeRatio) const;
    // Corner centres in scene co-ordinates: 0 top left, 1 top right, 2 bottom right, 3 bottom left.
    QPointF cornerPos(int corner) const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    double handleSize() const;
    QRectF handleRect(int corner) const;
    int cornerAt(const QPointF &scenePos) const;

    TSRDocEdit *m_edit;
    QRectF m_rect;    // the picture, scene co-ordinates
    QRectF m_preview; // the rectangle while dragging
    int m_corner = -1;
};
