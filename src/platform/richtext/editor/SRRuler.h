#pragma once

#include <QPointer>
#include <QTextOption>
#include <QWidget>

class TSRDocEdit;
class QToolButton;

// A ruler bound to the page-view editor. The horizontal one shows the margins, the first-line,
// left, hanging and right indents and the tab stops of the paragraph at the caret; the vertical
// one the top and bottom margins of the caret's page. Both follow the editor's zoom and scroll,
// and dragging a marker changes the paragraphs of the selection or the page margins.
class TSRRuler : public QWidget
{
    Q_OBJECT
public:
    // What a drag is moving.
    enum class TMarker {
        None,
        LeftMargin,
        RightMargin,
        TopMargin,
        BottomMargin,
        FirstIndent,
        HangingIndent,
        LeftIndent,
        RightIndent,
        Tab
    };

    TSRRuler(Qt::Orientation orientation, QWidget *parent = nullptr);

    void setEditor(TSRDocEdit *editor);
    TSRDocEdit *editor() const { return m_editor; }
    Qt::Orientation orientation() const { return m_orientation; }

    // Kind of tab stop a click on the horizontal ruler adds.
    QTextOption::TabType tabKind() const { return m_tabKind; }
    void setTabKind(QTextOption::TabType kind);

    // Positions of the markers in ruler pixels (what the tests and the painting use).
    double markerPos(TMarker marker) const;
    // Marker at a ruler pixel, for dragging.
    TMarker markerAt(const QPoint &pos, int *tabIndex = nullptr) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void marginsChanged();
    void indentsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The text area and sheet of the caret's page, in ruler pixels along the ruler's axis.
    bool geometry(double &sheetStart, double &textStart, double &textEnd, double &sheetEnd) const;
    double offsetToEditor() const;
    double pxPerLayout() const;
    void applyDrag(double pos);
    void drawHorizontalMarkers(class QPainter &p, double textStart, double textEnd);

    Qt::Orientation m_orientation;
    QPointer<TSRDocEdit> m_editor;
    QToolButton *m_tabButton = nullptr;
    QTextOption::TabType m_tabKind = QTextOption::LeftTab;
    TMarker m_drag = TMarker::None;
    int m_dragTab = -1;
    double m_dragPos = 0;
    bool m_dragOut = false;
};
