/*
 * Shows a document's sheets stacked top to bottom in a graphics scene, one item per sheet, and
 * each item asks the print object to paint its page at the view's current scale. Reload rebuilds
 * the items and the list of sheet rectangles from the print's page count and sheet size.
 * Navigation and zoom changes end in scrollToPage, which brings the current sheet's top edge to
 * the top of the view. User scrolling updates the current page through trackPage; m_scrolling
 * stops the code's own scrolls from feeding back into it. Zoom is a percentage of the sheet's real
 * size on this screen, and the fit modes recompute it from the viewport on resize and show.
 */
#include "platform/richtext/PagePreview.h"

#include "platform/richtext/RichLayout.h"
#include "platform/richtext/RichPrint.h"

#include <QGraphicsItem>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QWheelEvent>

namespace {

// Gap between and around the sheets, reference-device pixels.
constexpr double Gap = RichLayout::Dpi / 4.0;

// One sheet, drawn by the page painter at whatever scale the view has.
class TSheetItem : public QGraphicsItem
{
public:
    TSheetItem(TRichPrint *print, int page, const QSizeF &size) : m_print(print), m_page(page), m_size(size)
    {
        // The item keeps a cached picture of itself in device pixels, so it is redrawn only on a
        // zoom change or an explicit update().
        setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    }

    // The box reaches past the sheet so the drop shadow and border lie inside it and are not cut
    // off or left stale.
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_size).adjusted(-2, -2, 40, 40); }

    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF sheet(QPointF(0, 0), m_size);
        // One view pixel in scene units, so the shadow stays 6 screen pixels at any zoom; qMax
        // avoids dividing by a zero scale.
        const double onePx = 1.0 / qMax(1e-6, p->worldTransform().m11());
        p->fillRect(sheet.translated(6 * onePx, 6 * onePx), QColor(0, 0, 0, 60));
        p->fillRect(sheet, Qt::white);
        m_print->PaintPage(*p, m_page, sheet);
        // Width 0 is a cosmetic pen, one pixel wide whatever the scale.
        p->setPen(QPen(Qt::darkGray, 0));
        p->setBrush(Qt::NoBrush);
        p->drawRect(sheet);
    }

private:
    TRichPrint *m_print;
    int m_page;
    QSizeF m_size;
};

} // namespace

TPagePreview::TPagePreview(QWidget *parent) : QGraphicsView(parent), m_scene(new QGraphicsScene(this))
{
    setScene(m_scene);
    setBackgroundBrush(QColor(0x99, 0xA8, 0xAC));
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setDragMode(QGraphicsView::ScrollHandDrag);
    // Only scrolls not made by scrollToPage move the current page.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_scrolling)
            trackPage();
    });
    applyZoom(m_zoom);
}

void TPagePreview::SetPrint(TRichPrint *print)
{
    m_print = print;
    Reload();
}

void TPagePreview::Redraw()
{
    // The sheets keep a picture of themselves: update() drops it.
    for (QGraphicsItem *item : m_scene->items())
        item->update();
}

void TPagePreview::Reload()
{
    m_scene->clear();
    m_pageRects.clear();
    // With no print object there are no pages, and the 1×1 scene rect keeps the view from sizing
    // itself to an empty scene.
    const int pages = m_print ? m_print->PageCount() : 0;
    if (pages > 0) {
        const QSizeF mm = m_print->SheetSizeMm();
        const QSizeF size(RichLayout::mmToDev(mm.width()), RichLayout::mmToDev(mm.height()));
        double y = Gap;
        for (int i = 0; i < pages; ++i) {
            auto *item = new TSheetItem(m_print, i, size);
            item->setPos(Gap, y);
            m_scene->addItem(item);
            m_pageRects.push_back(QRectF(QPointF(Gap, y), size));
            y += size.height() + Gap;
        }
        m_scene->setSceneRect(0, 0, size.width() + 2 * Gap, y);
    } else {
        m_scene->setSceneRect(0, 0, 1, 1);
    }
    // m_page is 1-based; 0 means there are no pages.
    m_page = pages > 0 ? 1 : 0;
    if (m_mode != Zoom::Custom)
        fit();
    scrollToPage();
    Q_EMIT PageChanged();
}

int TPagePreview::PageCount() const
{
    return int(m_pageRects.size());
}

void TPagePreview::First()
{
    GoToPage(1);
}

void TPagePreview::Prev()
{
    GoToPage(m_page - 1);
}

void TPagePreview::Next()
{
    GoToPage(m_page + 1);
}

void TPagePreview::Last()
{
    GoToPage(PageCount());
}

void TPagePreview::GoToPage(int page)
{
    if (PageCount() == 0)
        return;
    // With 5 pages, 0 becomes 1 and 9 becomes 5, so Prev on page 1 changes nothing and emits
    // nothing.
    page = qBound(1, page, PageCount());
    const bool changed = page != m_page;
    m_page = page;
    scrollToPage();
    if (changed)
        Q_EMIT PageChanged();
}

void TPagePreview::scrollToPage()
{
    if (m_page < 1 || m_page > m_pageRects.size())
        return;
    m_scrolling = true;
    const QRectF r = m_pageRects[m_page - 1];
    const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
    // The sheet's top edge (with a little of the gap) at the top of the view.
    centerOn(QPointF(r.center().x(), r.top() - Gap / 2 + visible.height() / 2));
    m_scrolling = false;
}

void TPagePreview::trackPage()
{
    if (m_pageRects.isEmpty())
        return;
    const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
    // The probe sits a third of the way down the view, and the page is the last sheet whose top,
    // less a gap, lies above it.
    const double probe = visible.top() + visible.height() / 3;
    int page = 1;
    for (int i = 0; i < m_pageRects.size(); ++i) {
        if (m_pageRects[i].top() - Gap <= probe)
            page = i + 1;
    }
    if (page != m_page) {
        m_page = page;
        Q_EMIT PageChanged();
    }
}

double TPagePreview::screenScale() const
{
    // 100 % is the sheet at its real size on this screen.
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : RichLayout::FormatDpi;
    return double(dpi) / RichLayout::Dpi;
}

void TPagePreview::applyZoom(double percent)
{
    if (!qIsFinite(percent))
        percent = 100;
    percent = qBound(MinZoomPercent, percent, MaxZoomPercent);
    // This compares after clamping, so a request outside the zoom range that clamps to the current
    // zoom counts as no change.
    const bool changed = !qFuzzyCompare(percent, m_zoom);
    m_zoom = percent;
    const double s = percent / 100.0 * screenScale();
    setTransform(QTransform::fromScale(s, s));
    scrollToPage();
    if (changed)
        Q_EMIT ZoomChanged();
}

void TPagePreview::SetZoomPercent(double percent)
{
    m_mode = Zoom::Custom;
    const double before = m_zoom;
    applyZoom(percent);
    // A request that ends at the same zoom still tells the owner what the zoom is.
    if (qFuzzyCompare(before, m_zoom))
        Q_EMIT ZoomChanged();
}

void TPagePreview::SetZoomMode(Zoom mode)
{
    m_mode = mode;
    if (mode == Zoom::Custom)
        return;
    const double before = m_zoom;
    fit();
    // applyZoom emits only on a change, so an unchanged fit still reports the zoom here.
    if (qFuzzyCompare(before, m_zoom))
        Q_EMIT ZoomChanged();
}

void TPagePreview::fit()
{
    if (m_pageRects.isEmpty() || m_mode == Zoom::Custom)
        return;
    const QRectF r = m_pageRects.first();
    const QSize vp = viewport()->size();
    const double sw = (vp.width() - 2.0) / ((r.width() + 2 * Gap) * screenScale());
    const double sh = (vp.height() - 2.0) / ((r.height() + 2 * Gap) * screenScale());
    const double fitted = (m_mode == Zoom::PageWidth) ? sw : qMin(sw, sh);
    // This rounds down to a tenth of a percent so the sheet never overflows: a fitted 0.87654
    // becomes 87.6 %.
    applyZoom(qFloor(fitted * 1000) / 10.0);
}

void TPagePreview::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    if (m_mode != Zoom::Custom)
        fit();
    else
        scrollToPage();
}

void TPagePreview::showEvent(QShowEvent *event)
{
    QGraphicsView::showEvent(event);
    if (m_mode != Zoom::Custom)
        fit();
}

void TPagePreview::wheelEvent(QWheelEvent *event)
{
    // One notch is 120 units. Smaller touchpad deltas give 0 notches and keep Qt's default
    // scrolling; turning the wheel away from the user scrolls up.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    verticalScrollBar()->setValue(verticalScrollBar()->value() - notches * WheelStep);
    event->accept();
}
