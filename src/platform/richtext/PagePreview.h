#pragma once

#include <QGraphicsView>

class TRichPrint;

// The page preview control: the sheets of a print object one under the other, drawn by the
// page painter, zoomed by the view's transform (zoom never re-lays anything out).
class TPagePreview : public QGraphicsView
{
    Q_OBJECT

public:
    enum class Zoom { FullPage, PageWidth, Custom };
    static constexpr double MinZoomPercent = 10;
    static constexpr double MaxZoomPercent = 500;

    explicit TPagePreview(QWidget *parent = nullptr);

    // Shows the pages of the print object as it is paginated now (nullptr: nothing).
    void SetPrint(TRichPrint *print);
    TRichPrint *Print() const { return m_print; }
    // Re-reads the pagination of the print object.
    void Reload();
    // Draws the pages again, as they are paginated (the print object draws them differently now).
    void Redraw();

    int PageCount() const;
    // 1-based; 0 when there are no pages.
    int CurrentPage() const { return m_page; }
    void First();
    void Prev();
    void Next();
    void Last();
    void GoToPage(int page);

    // 100 % shows the sheet at its real size on the screen. Values outside the control's range
    // (including 0) are brought into it.
    void SetZoomPercent(double percent);
    double ZoomPercent() const { return m_zoom; }
    void SetZoomMode(Zoom mode);
    Zoom ZoomMode() const { return m_mode; }

    // Pixels moved per wheel notch.
    int WheelStep = 20;

Q_SIGNALS:
    void ZoomChanged();
    void PageChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyZoom(double percent);
    void fit();
    void scrollToPage();
    void trackPage();
    double screenScale() const;

    TRichPrint *m_print = nullptr;
    QGraphicsScene *m_scene;
    QVector<QRectF> m_pageRects; // scene co-ordinates, reference-device pixels
    int m_page = 0;
    double m_zoom = 100;
    Zoom m_mode = Zoom::Custom;
    bool m_scrolling = false;
};
