#pragma once

#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QTextCursor>

#include "platform/richtext/RichDocument.h"

class QTextDocument;
class QToolButton;
class QKeyEvent;
class TSRPictureHandles;
class TSRZoomBox;

// The editable text item of one part (main text, header or footer). It reports every event
// that may have moved the caret or changed the format at the caret, which the plain graphics
// text item does not.
class TSRTextItem : public QGraphicsTextItem
{
    Q_OBJECT
public:
    explicit TSRTextItem(QGraphicsItem *parent = nullptr);
    int part = 0;

Q_SIGNALS:
    void interacted(TSRTextItem *item);
    void focusedIn(TSRTextItem *item);
    void contextMenuAt(TSRTextItem *item, const QPoint &screenPos);

protected:
    bool sceneEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};

// The page-view editor: a graphics view holding one editable text item for the main text,
// with the sheets, margins, letter-paper picture and the header and footer drawn around it.
// Zoom is the view's transform, so zooming never lays the text out again.
class TSRDocEdit : public QGraphicsView
{
    Q_OBJECT
public:
    enum TPart { ptMain = 0, ptHeader = 1, ptFooter = 2 };
    enum class TZoomMode { FullPage, PageWidth, Custom };

    explicit TSRDocEdit(QWidget *parent = nullptr);
    ~TSRDocEdit() override;

    // The document shown. The editor makes its own unless one is handed in; a handed-in
    // document stays its owner's and must outlive the editor or be replaced first.
    TRichDocument *richDocument() const { return m_doc; }
    void setRichDocument(TRichDocument *doc);
    QTextDocument *document() const { return m_docs[ptMain]; }
    QTextDocument *headerDocument() const { return m_docs[ptHeader]; }
    QTextDocument *footerDocument() const { return m_docs[ptFooter]; }
    // Empties the three parts and gives the main text the default formats (a new letter).
    void clear();
    // Gives an empty main text the default formats of a new letter.
    void applyDefaultFormats();
    // The family a new letter is written in; an untouched empty letter takes it at once.
    void setDefaultFamily(const QString &family);
    QString defaultFamily() const { return m_defaultFamily; }
    // That family in the standard size (the standard font when the host chose none).
    QFont defaultFont() const;
    // After the document was loaded or replaced in place: shows it from its start.
    void documentLoaded();

    // The part holding the caret and its cursor.
    TPart activePart() const { return m_activePart; }
    QTextDocument *activeDocument() const { return m_docs[m_activePart]; }
    QTextCursor textCursor() const;
    void setTextCursor(const QTextCursor &cursor);
    QTextCursor mainCursor() const;
    void setMainCursor(const QTextCursor &cursor);
    TSRTextItem *textItem(TPart part = ptMain) const;
    void focusPart(TPart part = ptMain);
    void selectAll();
    // Scrolls so that the caret of the active part is in sight.
    void ensureCaretVisible();

    // One undo history per part; page set-up, letter paper and picture sizes are steps of the
    // main text's. Undo and redo act on the part holding the caret.
    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    // The clipboard commands of the part holding the caret, as its keys do them.
    void cut();
    void copy();
    void paste();
    void selectAllInPart();

    // A picture selected on its own in the part holding the caret (a null cursor otherwise),
    // its size and natural size in 96 dpi pixels, and where it lies in the scene.
    QTextCursor selectedPicture() const;
    QSizeF pictureSize() const;
    QSizeF pictureNaturalSize() const;
    QRectF pictureSceneRect() const;
    // Selects the picture of the main text under a scene point; false when there is none.
    bool selectPictureAt(const QPointF &scenePos);
    TSRPictureHandles *pictureHandles() const { return m_handles; }
    // Resizes the selected picture; one undo step. Sizes are kept between 4 and 20000 pixels.
    void setPictureSize(const QSizeF &px);

    // Page set-up in centimetres (the document's).
    const TPageSetup &pageSetup() const;
    void setPageSetup(const TPageSetup &page);
    double pageWidthCm() const { return pageSetup().widthCm; }
    double pageHeightCm() const { return pageSetup().heightCm; }
    void setPageSizeCm(double width, double height);
    bool landscape() const { return pageSetup().landscape; }
    void setLandscape(bool on);
    double leftMarginCm() const { return pageSetup().leftCm; }
    double topMarginCm() const { return pageSetup().topCm; }
    double rightMarginCm() const { return pageSetup().rightCm; }
    double bottomMarginCm() const { return pageSetup().bottomCm; }
    void setMarginsCm(double left, double top, double right, double bottom);
    void setLeftMarginCm(double v);
    void setTopMarginCm(double v);
    void setRightMarginCm(double v);
    void setBottomMarginCm(double v);

    // Header and footer shown; the draft view hides them without changing these.
    bool headerVisible() const { return pageSetup().headerVisible; }
    void setHeaderVisible(bool on);
    bool footerVisible() const { return pageSetup().footerVisible; }
    void setFooterVisible(bool on);

    // Letter paper drawn behind the text of every sheet (the document's).
    QImage backgroundPicture() const;
    // `stored`: the picture's file as the document keeps it (TRichDocument::SetBackground).
    void setBackgroundPicture(const QImage &image, const QByteArray &stored = {});
    TBackgroundPlacement backgroundPlacement() const;
    void setBackgroundPlacement(TBackgroundPlacement placement);

    // View settings.
    bool pageView() const { return m_pageView; }
    void setPageView(bool on);
    QColor editorColor() const { return m_editorColor; }
    void setEditorColor(const QColor &color);
    bool gradientVisible() const { return m_gradientVisible; }
    void setGradientVisible(bool on);
    QColor gradientColor() const { return m_gradientColor; }
    QPen pageBorderPen() const { return m_borderPen; }
    void setPageBorderPen(const QPen &pen);
    int pageGapPx() const { return m_sideGap; }
    void setPageGapPx(int px);
    bool marginRectVisible() const { return m_marginRect; }
    void setMarginRectVisible(bool on);
    bool scrollHints() const { return m_scrollHints; }
    void setScrollHints(bool on) { m_scrollHints = on; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on);
    Qt::Alignment pageAlignment() const { return alignment(); }
    void setPageAlignment(Qt::Alignment a);
    bool previewMode() const { return m_previewMode; }
    void setPreviewMode(bool on);

    double zoomPercent() const { return m_zoom; }
    void setZoomPercent(double percent);
    TZoomMode zoomMode() const { return m_zoomMode; }
    void setZoomMode(TZoomMode mode);
    // Screen pixels per layout unit at the current zoom.
    double viewScale() const;

    // The editor's own menu bars: view-mode buttons beside the horizontal scroll bar, page
    // buttons above the vertical one.
    bool menuHorizontalVisible() const { return m_hMenuVisible; }
    void setMenuHorizontalVisible(bool on);
    bool menuVerticalVisible() const { return m_vMenuVisible; }
    void setMenuVerticalVisible(bool on);
    QToolButton *draftButton() const { return m_btnDraft; }
    QToolButton *normalButton() const { return m_btnNormal; }
    TSRZoomBox *zoomBox() const { return m_zoomBox; }
    // Zoom by the steps of the zoom box (Ctrl+加号, Ctrl+减号).
    void zoomIn();
    void zoomOut();

    // Lays the pages out again (after page set-up changes or loading).
    void format();
    int pageCount() const;
    // Sheet of a page in scene co-ordinates (layout units).
    QRectF sheetRect(int page) const;
    // Text area of a page: the sheet less the margins.
    QRectF textRect(int page) const;
    // The page holding the caret of the main text.
    int caretPage() const;
    // Where the text area of the caret's page lies in viewport pixels.
    QRectF caretTextRectInViewport() const;
    QRectF caretSheetRectInViewport() const;

    // Screen updates suspended while several settings change at once.
    void beginUpdate();
    void endUpdate();

    bool modified() const;
    void setModified(bool on);

Q_SIGNALS:
    void changed();
    void curTextStyleChanged();
    void curParaStyleChanged();
    void caretMoved();
    void selectionChanged();
    void zoomChanged(double percent);
    // Scroll, zoom, resize or page set-up moved something the rulers show.
    void geometryChanged();
    // A key reaches the editor; a handler that sets handled keeps it from the text.
    void keyDown(QKeyEvent *event, bool &handled);
    // A button of the editor's horizontal menu bar: 0 draft, 1 normal.
    void hMenuClickButton(int index);
    // Undo or redo became possible or impossible in the part holding the caret.
    void undoStateChanged();
    // The selected picture was resized.
    void pictureChanged();
    // A right click on the text of a part (the caret or selection already set).
    void contextMenuRequested(const QPoint &screenPos);

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void attachDocuments();
    void onPageSetupChanged();
    void prepareDocument(QTextDocument *doc);
    void applyPageToDocument();
    double expectedPageHeight() const;
    void relayoutItems();
    void updateTransform();
    void updateSceneRect();
    void checkCaret();
    void onItemFocus(TSRTextItem *item);
    void onContextMenu(TSRTextItem *item, const QPoint &screenPos);
    void sendKeyToPart(const QKeySequence &keys);
    bool handleCommandKey(QKeyEvent *event);
    void scheduleListMarkerFit();
    void drawSheet(QPainter *painter, int page, const QRectF &exposed);
    void drawBands(QPainter *painter, const QRectF &sheet);
    QPixmap scaledBackground(const QSizeF &size) const;
    void syncHeaderFooterItems();
    void buildMenuBars();
    void applyBandDefaults();

    QGraphicsScene *m_scene = nullptr;
    TRichDocument *m_doc = nullptr;
    TRichDocument *m_ownDoc = nullptr;
    QTextDocument *m_docs[3] = {nullptr, nullptr, nullptr};
    TSRTextItem *m_main = nullptr;
    QList<TSRTextItem *> m_headerItems;
    QList<TSRTextItem *> m_footerItems;
    TPart m_activePart = ptMain;
    QPointer<TSRTextItem> m_activeItem;

    mutable QPixmap m_bgCache;
    mutable qint64 m_bgCacheKey = 0;
    mutable QSize m_bgCacheSize;

    bool m_pageView = true;
    QColor m_editorColor;
    bool m_gradientVisible = true;
    QColor m_gradientColor;
    QPen m_borderPen;
    int m_sideGap = 20;
    bool m_marginRect = true;
    bool m_scrollHints = false;
    bool m_readOnly = false;
    bool m_previewMode = false;
    double m_zoom = 100.0;
    TZoomMode m_zoomMode = TZoomMode::Custom;
    bool m_hMenuVisible = true;
    bool m_vMenuVisible = true;
    QToolButton *m_btnDraft = nullptr;
    QToolButton *m_btnNormal = nullptr;
    TSRZoomBox *m_zoomBox = nullptr;
    TSRPictureHandles *m_handles = nullptr;
    QWidget *m_hMenu = nullptr;
    QWidget *m_vMenu = nullptr;
    int m_updateDepth = 0;

    // Caret state last reported, to tell real changes from repeated events.
    int m_lastPos = -1;
    int m_lastAnchor = -1;
    TPart m_lastPart = ptMain;
    QTextCharFormat m_lastChar;
    QTextBlockFormat m_lastBlock;
    int m_lastBlockNumber = -1;
    bool m_checking = false;
    bool m_markerFitPending = false;
    bool m_settingDefaults = false;
    QString m_defaultFamily;
};
