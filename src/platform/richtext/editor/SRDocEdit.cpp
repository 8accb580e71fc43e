/*
 * A paged rich text editor built on a graphics view. One text item shows the body document, and
 * each sheet has its own header item and footer item, all sharing their part's document. The
 * host's TRichDocument supplies the three part documents and the page set-up. attachDocuments
 * wires those documents to the items; format cuts the body into page-sized slices, adds the sheet
 * gap to each bottom margin, then places the header and footer items and refits the zoom. Sheets,
 * background pictures and band outlines are painted beneath the items. checkCaret compares the
 * caret with its last recorded state and emits the style, selection, caret and geometry signals,
 * and changes to the paper and the background picture are pushed as undo steps onto the body
 * document.
 */
#include "platform/richtext/editor/SRDocEdit.h"

#include "platform/richtext/PagePainter.h"
#include "platform/richtext/SyntheticBold.h"
#include "platform/richtext/editor/SRPictureHandles.h"
#include "platform/richtext/editor/SRUndoSteps.h"
#include "platform/richtext/editor/SRUnits.h"
#include "platform/richtext/editor/SRZoomBox.h"

#include <QAbstractTextDocumentLayout>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionGraphicsItem>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

using namespace SRUnits;

namespace {
// Space between two sheets, in screen pixels at 100 per cent.
constexpr double kSheetGapPx = 20.0;
constexpr double kHeaderOffsetCm = HeaderOffsetCm;

// Example: 0x00332211 gives red 0x11, green 0x22 and blue 0x33.
QColor fromWindowsColor(unsigned value)
{
    // Stored colour values are 0x00BBGGRR.
    return QColor(int(value & 0xff), int((value >> 8) & 0xff), int((value >> 16) & 0xff));
}
} // namespace

// ---------------------------------------------------------------------------------------------

TSRTextItem::TSRTextItem(QGraphicsItem *parent) : QGraphicsTextItem(parent)
{
    setTextInteractionFlags(Qt::TextEditorInteraction);
    setFlag(QGraphicsItem::ItemIsFocusable);
}

bool TSRTextItem::sceneEvent(QEvent *event)
{
    // The base class runs first, so listeners of interacted already see the cursor that this event
    // produced.
    const bool result = QGraphicsTextItem::sceneEvent(event);
    // Key, mouse, input-method and focus-in events are the ones that can move the caret or change
    // the text, so only these make the editor check the caret again.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::GraphicsSceneMousePress:
    case QEvent::GraphicsSceneMouseMove:
    case QEvent::GraphicsSceneMouseRelease:
    case QEvent::GraphicsSceneMouseDoubleClick:
    case QEvent::InputMethod:
    case QEvent::FocusIn:
        Q_EMIT interacted(this);
        break;
    default:
        break;
    }
    return result;
}

void TSRTextItem::focusInEvent(QFocusEvent *event)
{
    QGraphicsTextItem::focusInEvent(event);
    Q_EMIT focusedIn(this);
}

void TSRTextItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        // A right click inside the selection keeps it for the menu; elsewhere it drops the
        // selection and puts the caret where it was clicked.
        const int pos = document()->documentLayout()->hitTest(event->pos(), Qt::FuzzyHit);
        QTextCursor cursor = textCursor();
        // Both ends count as inside the selection, so a click exactly on the last selected
        // character's right edge still keeps the selection.
        if (cursor.hasSelection() && pos >= cursor.selectionStart() && pos <= cursor.selectionEnd()) {
            setFocus(Qt::MouseFocusReason);
            event->accept();
            return;
        }
        // hitTest returns a negative position when nothing was hit; the caret then stays where it
        // was and only the selection is dropped.
        if (pos >= 0)
            cursor.setPosition(pos);
        else
            cursor.clearSelection();
        setTextCursor(cursor);
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QGraphicsTextItem::mousePressEvent(event);
}

void TSRTextItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    // The editor builds the menu: it knows the commands of every part.
    event->accept();
    Q_EMIT contextMenuAt(this, event->screenPos());
}

void TSRTextItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    // No focus frame: the sheet is the frame.
    QStyleOptionGraphicsItem plain(*option);
    // With the selected and focus states removed, the base class paints no focus frame around the
    // item.
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QGraphicsTextItem::paint(painter, &plain, widget);
    // The text control shows a selection whether or not the item has the focus.
    const QTextCursor cursor = textCursor();
    // The overlay receives the exposed area, the selection bounds and the highlighted-text colour.
    // That colour comes from the Active palette group only while the item has the focus, and from
    // the Inactive group otherwise.
    SyntheticBold::DrawSecondStrike(
        *painter, document(), option->exposedRect, defaultTextColor(), cursor.selectionStart(),
        cursor.selectionEnd(),
        option->palette.color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText));
}

// ---------------------------------------------------------------------------------------------

TSRDocEdit::TSRDocEdit(QWidget *parent)
    : QGraphicsView(parent), m_editorColor(fromWindowsColor(10070188)),
      m_gradientColor(fromWindowsColor(15784647)), m_borderPen(QColor(0x8a, 0x99, 0xab))
{
    setObjectName(QStringLiteral("SRDocEdit"));
    setMinimumWidth(300);
    m_scene = new QGraphicsScene(this);
    setScene(m_scene);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);

    // The body item must exist before setRichDocument, because attachDocuments hands it the body
    // document.
    m_main = new TSRTextItem;
    m_main->part = ptMain;
    m_scene->addItem(m_main);
    connect(m_main, &TSRTextItem::interacted, this, [this](TSRTextItem *) { checkCaret(); });
    connect(m_main, &TSRTextItem::focusedIn, this, &TSRDocEdit::onItemFocus);
    connect(m_main, &TSRTextItem::contextMenuAt, this, &TSRDocEdit::onContextMenu);
    m_activeItem = m_main;

    m_handles = new TSRPictureHandles(this);
    m_scene->addItem(m_handles);
    // Each of these three editor signals makes the picture handles re-sync, so they follow
    // selection, layout and picture-size changes.
    for (auto signal :
         {&TSRDocEdit::selectionChanged, &TSRDocEdit::geometryChanged, &TSRDocEdit::pictureChanged})
        connect(this, signal, m_handles, &TSRPictureHandles::sync);

    m_ownDoc = new TRichDocument(this);
    // The menu bars are built before the first layout, so the zoom box is already connected when
    // that layout reports a zoom.
    buildMenuBars();
    setRichDocument(m_ownDoc);
    // clear resets the undo stacks and the modified flag, so a new editor starts with an
    // unmodified, empty letter.
    clear();
    updateTransform();
}

// Detaching from the document first stops its signals, including the destroyed handler, from
// reaching an editor that is being torn down.
TSRDocEdit::~TSRDocEdit()
{
    // Items go before the documents they show.
    if (m_doc)
        m_doc->disconnect(this);
    m_ownDoc = nullptr;
    // Clearing the scene deletes every text item and the handles. The pointers are then reset, so
    // the guards on m_main in checkCaret and relayoutItems return early.
    m_scene->clear();
    m_handles = nullptr;
    m_main = nullptr;
    m_headerItems.clear();
    m_footerItems.clear();
}

void TSRDocEdit::buildMenuBars()
{
    m_hMenu = new QWidget;
    m_hMenu->setObjectName(QStringLiteral("SRDocEditHMenu"));
    auto *h = new QHBoxLayout(m_hMenu);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    auto *group = new QButtonGroup(m_hMenu);
    group->setExclusive(true);
    const QString names[2] = {QStringLiteral("草稿模式"), QStringLiteral("普通模式")};
    const QString objects[2] = {QStringLiteral("btnDraftMode"), QStringLiteral("btnNormalMode")};
    // The button ids 0 and 1 are the same indices that hMenuClickButton reports to the host.
    for (int i = 0; i < 2; ++i) {
        auto *b = new QToolButton(m_hMenu);
        b->setObjectName(objects[i]);
        b->setText(names[i]);
        b->setToolTip(names[i]);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setFocusPolicy(Qt::NoFocus);
        // As high as the scroll bar beside it.
        QFont f = b->font();
        f.setPixelSize(10);
        b->setFont(f);
        b->setFixedHeight(style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        b->setStyleSheet(QStringLiteral("QToolButton { padding: 0 6px; }"));
        group->addButton(b, i);
        h->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, i] { Q_EMIT hMenuClickButton(i); });
    }
    m_zoomBox = new TSRZoomBox(m_hMenu);
    m_zoomBox->setFixedHeight(style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2);
    m_zoomBox->setFixedWidth(m_zoomBox->fontMetrics().horizontalAdvance(QStringLiteral("400%")) + 40);
    h->addWidget(m_zoomBox);
    connect(m_zoomBox, &TSRZoomBox::percentChosen, this, [this](double percent) {
        setZoomPercent(percent);
        focusPart(m_activePart);
    });
    connect(m_zoomBox, &TSRZoomBox::pageWidthChosen, this, [this] {
        setZoomMode(TZoomMode::PageWidth);
        focusPart(m_activePart);
    });
    connect(m_zoomBox, &TSRZoomBox::fullPageChosen, this, [this] {
        setZoomMode(TZoomMode::FullPage);
        focusPart(m_activePart);
    });
    connect(this, &TSRDocEdit::zoomChanged, m_zoomBox, &TSRZoomBox::showPercent);
    m_btnDraft = qobject_cast<QToolButton *>(group->button(0));
    m_btnNormal = qobject_cast<QToolButton *>(group->button(1));
    m_btnNormal->setChecked(true);
    // The bar is fixed at its preferred size before it is placed at the left of the horizontal
    // scroll bar.
    m_hMenu->setFixedSize(m_hMenu->sizeHint());
    addScrollBarWidget(m_hMenu, Qt::AlignLeft);

    m_vMenu = new QWidget;
    m_vMenu->setObjectName(QStringLiteral("SRDocEditVMenu"));
    auto *v = new QVBoxLayout(m_vMenu);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const QString pageNames[2] = {QStringLiteral("上一页"), QStringLiteral("下一页")};
    const Qt::ArrowType arrows[2] = {Qt::UpArrow, Qt::DownArrow};
    for (int i = 0; i < 2; ++i) {
        auto *b = new QToolButton(m_vMenu);
        b->setArrowType(arrows[i]);
        b->setToolTip(pageNames[i]);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        b->setFixedSize(extent, extent);
        v->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, i] {
            // Scroll by one sheet.
            const double step = sheetRect(0).height() + pxToLayout(kSheetGapPx);
            const QPointF centre = mapToScene(viewport()->rect().center());
            // The page under the view's centre, plus or minus one, clamped to the existing sheets.
            // Example: a centre at 2.5 steps is page 2, so the up button targets page 1.
            const int page = std::clamp(int(std::floor(centre.y() / step)) + (i == 0 ? -1 : 1), 0,
                                        std::max(0, pageCount() - 1));
            // The sheet's top is mapped to viewport co-ordinates and added to the current scroll
            // value to get an absolute position. Subtracting 10 leaves a 10 px strip of the gap
            // above the sheet.
            verticalScrollBar()->setValue(int(mapFromScene(QPointF(0, sheetRect(page).top())).y()) +
                                          verticalScrollBar()->value() - 10);
        });
    }
    m_vMenu->setFixedSize(m_vMenu->sizeHint());
    addScrollBarWidget(m_vMenu, Qt::AlignTop);
}

void TSRDocEdit::prepareDocument(QTextDocument *doc)
{
    // The paint device is set only when it differs from layoutDevice, so preparing the same
    // document again does not lay it out anew.
    if (doc->documentLayout()->paintDevice() != layoutDevice())
        doc->documentLayout()->setPaintDevice(layoutDevice());
    // The caret stays about one screen pixel wide at any zoom of the reference device.
    doc->documentLayout()->setProperty("cursorWidth", int(std::ceil(kLayoutPerPx)));
}

void TSRDocEdit::setRichDocument(TRichDocument *doc)
{
    // A null document means the editor's own document.
    if (!doc)
        doc = m_ownDoc;
    // Moving the focus back to the body first ensures that no header or footer item of the old
    // document stays active.
    if (m_activePart != ptMain)
        focusPart(ptMain);
    // Dropping every connection to the old document prevents its page, background and destroyed
    // signals from reaching this editor twice.
    if (m_doc)
        m_doc->disconnect(this);
    m_doc = doc;
    connect(doc, &TRichDocument::PageSetupChanged, this, &TSRDocEdit::onPageSetupChanged);
    connect(doc, &TRichDocument::BackgroundChanged, this, [this] {
        // Clearing both the pixmap and its size forces scaledBackground to rescale from the new
        // picture.
        m_bgCache = {};
        m_bgCacheSize = {};
        viewport()->update();
    });
    // The handler captures the document pointer, because m_doc may already point elsewhere when
    // this handler runs.
    connect(doc, &QObject::destroyed, this, [this, doc] {
        // The owner went first: fall back to the editor's own document.
        if (doc == m_ownDoc)
            m_ownDoc = nullptr;
        m_doc = nullptr;
        // When the editor's own document is the one destroyed, m_ownDoc is null here and the
        // editor is left with no document.
        if (m_ownDoc)
            setRichDocument(m_ownDoc);
    });
    attachDocuments();
    format();
    m_lastPos = -1;
    checkCaret();
}

void TSRDocEdit::attachDocuments()
{
    // The engine may hand out new part documents after clearing or loading.
    QTextDocument *docs[3] = {m_doc->body(), m_doc->header(), m_doc->footer()};
    for (int part = 0; part < 3; ++part) {
        QTextDocument *doc = docs[part];
        // An unchanged part document keeps its existing connections, so repeated calls never
        // connect the same signal twice.
        if (m_docs[part] == doc)
            continue;
        if (m_docs[part])
            m_docs[part]->disconnect(this);
        m_docs[part] = doc;
        prepareDocument(doc);
        connect(doc, &QTextDocument::contentsChanged, this, [this] {
            // Changes made while defaults are being applied are not reported as edits, but the
            // caret is still checked.
            if (!m_settingDefaults)
                Q_EMIT changed();
            checkCaret();
        });
        connect(doc, &QTextDocument::undoAvailable, this, &TSRDocEdit::undoStateChanged);
        connect(doc, &QTextDocument::redoAvailable, this, &TSRDocEdit::undoStateChanged);
        if (part == ptMain) {
            m_main->setDocument(doc);
            connect(doc, &QTextDocument::contentsChanged, this, &TSRDocEdit::scheduleListMarkerFit);
            // Any change in the body's size moves the header and footer items and can change the
            // page count.
            connect(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] {
                relayoutItems();
                // Someone laid the body out for edge-to-edge sheets (the engine does so for its
                // own printing); put the gaps back once that work is done.
                QTimer::singleShot(0, this, [this] {
                    // A deferred check: if the body's page height no longer equals sheet plus gap,
                    // format lays it out again with the gap.
                    if (m_docs[ptMain] &&
                        !qFuzzyCompare(m_docs[ptMain]->pageSize().height(), expectedPageHeight()))
                        format();
                });
            });
        } else {
            // Existing header and footer items switch to the new document; syncHeaderFooterItems
            // creates any items that are still missing.
            const QList<TSRTextItem *> &items = part == ptHeader ? m_headerItems : m_footerItems;
            for (TSRTextItem *item : items)
                item->setDocument(doc);
            connect(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                    [this] { syncHeaderFooterItems(); });
        }
    }
}

void TSRDocEdit::scheduleListMarkerFit()
{
    // After the edit is complete, never inside Qt's change signals; and not after an undo,
    // whose redo a new change would throw away.
    if (m_markerFitPending)
        return;
    m_markerFitPending = true;
    QTimer::singleShot(0, this, [this] {
        m_markerFitPending = false;
        // The fit is skipped in read-only mode and whenever a redo is available. In the second
        // case, the body's last change was an undo, and a fresh change would discard its redo.
        if (m_doc && !m_readOnly && !m_docs[ptMain]->isRedoAvailable())
            m_doc->FitListMarkers(true);
    });
}

void TSRDocEdit::onPageSetupChanged()
{
    // Only the cached size is reset; scaledBackground rebuilds the pixmap for the new sheet size
    // when it next draws.
    m_bgCacheSize = {};
    format();
}

void TSRDocEdit::clear()
{
    if (m_activePart != ptMain)
        focusPart(ptMain);
    // Clear can hand out new part documents, so they are attached and prepared again before
    // defaults are applied.
    m_doc->Clear();
    attachDocuments();
    for (QTextDocument *doc : m_docs)
        prepareDocument(doc);
    applyDefaultFormats();
    // Laying the sheets out sets the frame's margins, which Qt records as an edit: a new
    // letter starts with nothing to undo.
    format();
    // Clearing the stacks after format also discards the margin edit that the layout records. The
    // letter therefore starts unmodified, with nothing to undo.
    for (QTextDocument *doc : m_docs) {
        doc->clearUndoRedoStacks();
        doc->setModified(false);
    }
    // A negative last position makes the next checkCaret treat everything as changed and emit
    // every signal.
    m_lastPos = -1;
    checkCaret();
}

void TSRDocEdit::documentLoaded()
{
    if (m_activePart != ptMain)
        focusPart(ptMain);
    attachDocuments();
    format();
    // The body's caret goes to the start of the loaded text.
    m_main->setTextCursor(QTextCursor(m_docs[ptMain]));
    // Band defaults are not reported as edits of the loaded letter.
    m_settingDefaults = true;
    applyBandDefaults();
    m_settingDefaults = false;
    // Loaded content starts a fresh history in every part. The modified flags are left as they
    // are.
    for (QTextDocument *doc : m_docs)
        doc->clearUndoRedoStacks();
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    m_lastPos = -1;
    checkCaret();
}

QFont TSRDocEdit::defaultFont() const
{
    // The family the host chose (the font box shows it), else the standard font.
    QFont font = TRichDocument::StandardFont();
    if (!m_defaultFamily.isEmpty())
        font.setFamilies(QStringList{m_defaultFamily});
    return font;
}

void TSRDocEdit::applyBandDefaults()
{
    // What is typed into an empty header or footer carries the letter's family, as the body's
    // text does, so that it is saved in the face it is shown in.
    const QFont font = defaultFont();
    QTextCharFormat chars;
    chars.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    for (int part : {ptHeader, ptFooter}) {
        QTextDocument *doc = m_docs[part];
        // A header or footer that already holds text keeps its formats. Only empty ones take the
        // default font.
        if (!doc->isEmpty())
            continue;
        // The defaults are not user edits: their undo steps are cleared and the earlier modified
        // flag is put back.
        const bool wasModified = doc->isModified();
        doc->setDefaultFont(font);
        QTextCursor cursor(doc);
        cursor.setBlockCharFormat(chars);
        cursor.setCharFormat(chars);
        doc->clearUndoRedoStacks();
        doc->setModified(wasModified);
        const QList<TSRTextItem *> &items = part == ptHeader ? m_headerItems : m_footerItems;
        for (TSRTextItem *item : items) {
            QTextCursor at = item->textCursor();
            // Only an item whose caret sits at the start with no selection takes the new format,
            // so the caret shown in that item types in the default face.
            if (at.position() == 0 && !at.hasSelection()) {
                at.setCharFormat(chars);
                item->setTextCursor(at);
            }
        }
    }
}

void TSRDocEdit::applyDefaultFormats()
{
    // The caller's flag is saved and restored, so a caller that already set it keeps it set
    // afterwards.
    const bool setting = m_settingDefaults;
    m_settingDefaults = true;
    applyBandDefaults();
    m_settingDefaults = setting;
    if (!m_docs[ptMain]->isEmpty())
        return;
    // The default text of a new letter.
    const QFont font = defaultFont();
    m_docs[ptMain]->setDefaultFont(font);
    QTextCursor cursor(m_docs[ptMain]);
    QTextBlockFormat block;
    // A proportional height of 150 gives one and a half line spacing for the first paragraph of a
    // new letter.
    block.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    cursor.setBlockFormat(block);
    QTextCharFormat chars;
    chars.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    cursor.setBlockCharFormat(chars);
    cursor.setCharFormat(chars);
    m_main->setTextCursor(cursor);
}

void TSRDocEdit::setDefaultFamily(const QString &family)
{
    m_defaultFamily = family;
    m_settingDefaults = true;
    applyBandDefaults();
    m_settingDefaults = false;
    // A letter nobody has touched yet takes it at once.
    QTextDocument *body = m_docs[ptMain];
    // A body counts as untouched when it is empty, has nothing to undo and is not modified. Only
    // such a body is reformatted.
    if (body->isEmpty() && !body->isUndoAvailable() && !body->isModified()) {
        // Not an edit of the letter: nothing to save because of it.
        m_settingDefaults = true;
        applyDefaultFormats();
        m_settingDefaults = false;
        body->clearUndoRedoStacks();
        body->setModified(false);
    }
    m_lastPos = -1;
    checkCaret();
}

QTextCursor TSRDocEdit::textCursor() const
{
    // When no item is active, the body's cursor is used, so callers always get a cursor.
    return m_activeItem ? m_activeItem->textCursor() : m_main->textCursor();
}

void TSRDocEdit::setTextCursor(const QTextCursor &cursor)
{
    if (m_activeItem)
        m_activeItem->setTextCursor(cursor);
    checkCaret();
}

QTextCursor TSRDocEdit::mainCursor() const
{
    return m_main->textCursor();
}

void TSRDocEdit::setMainCursor(const QTextCursor &cursor)
{
    m_main->setTextCursor(cursor);
    checkCaret();
}

// For a header or footer part, the first sheet's item is returned, or null while no items exist
// yet.
TSRTextItem *TSRDocEdit::textItem(TPart part) const
{
    if (part == ptMain)
        return m_main;
    const QList<TSRTextItem *> &items = part == ptHeader ? m_headerItems : m_footerItems;
    return items.isEmpty() ? nullptr : items.first();
}

void TSRDocEdit::focusPart(TPart part)
{
    TSRTextItem *item = part == ptMain ? m_main : textItem(part);
    // A part without items, such as a header before the first layout, falls back to the body.
    if (!item)
        item = m_main;
    m_scene->setFocusItem(item);
    setFocus(Qt::OtherFocusReason);
    onItemFocus(item);
}

void TSRDocEdit::selectAll()
{
    QTextCursor cursor(m_docs[ptMain]);
    cursor.select(QTextCursor::Document);
    m_main->setTextCursor(cursor);
    focusPart(ptMain);
    viewport()->update();
    checkCaret();
}

void TSRDocEdit::onItemFocus(TSRTextItem *item)
{
    if (!item)
        return;
    // Each part has its own undo history, so a change of part changes what undo and redo can do;
    // listeners are told only when the part really changed.
    const bool partChanged = m_activePart != TPart(item->part);
    m_activeItem = item;
    m_activePart = TPart(item->part);
    checkCaret();
    if (partChanged)
        Q_EMIT undoStateChanged();
}

void TSRDocEdit::onContextMenu(TSRTextItem *item, const QPoint &screenPos)
{
    // A right click in another part makes that part active first, so the menu's refresh sees the
    // right document and cursor.
    if (item && item != m_activeItem)
        onItemFocus(item);
    checkCaret();
    Q_EMIT contextMenuRequested(screenPos);
}

bool TSRDocEdit::canUndo() const
{
    return !m_readOnly && !m_previewMode && activeDocument()->isUndoAvailable();
}

bool TSRDocEdit::canRedo() const
{
    return !m_readOnly && !m_previewMode && activeDocument()->isRedoAvailable();
}

void TSRDocEdit::undo()
{
    if (!canUndo())
        return;
    QTextCursor cursor = textCursor();
    // The cursor is passed to undo so that it ends where the undone change was; setTextCursor then
    // puts it into the active item.
    activeDocument()->undo(&cursor);
    setTextCursor(cursor);
}

void TSRDocEdit::redo()
{
    if (!canRedo())
        return;
    QTextCursor cursor = textCursor();
    activeDocument()->redo(&cursor);
    setTextCursor(cursor);
}

void TSRDocEdit::sendKeyToPart(const QKeySequence &keys)
{
    if (!m_activeItem || keys.isEmpty())
        return;
    // Only the first key combination of the platform's standard sequence is sent. The text item
    // then handles the clipboard command itself, in its own part.
    const QKeyCombination combo = keys[0];
    QKeyEvent press(QEvent::KeyPress, combo.key(), combo.keyboardModifiers());
    m_scene->sendEvent(m_activeItem, &press);
    checkCaret();
}

void TSRDocEdit::cut()
{
    sendKeyToPart(QKeySequence::Cut);
}

void TSRDocEdit::copy()
{
    sendKeyToPart(QKeySequence::Copy);
}

void TSRDocEdit::paste()
{
    sendKeyToPart(QKeySequence::Paste);
}

void TSRDocEdit::selectAllInPart()
{
    if (m_activePart == ptMain) {
        selectAll();
        return;
    }
    QTextCursor cursor(activeDocument());
    cursor.select(QTextCursor::Document);
    setTextCursor(cursor);
    viewport()->update();
}

QTextCursor TSRDocEdit::selectedPicture() const
{
    const QTextCursor current = textCursor();
    // A picture is a single character, so any selection that is not exactly one character long
    // returns a null cursor.
    if (current.selectionEnd() - current.selectionStart() != 1)
        return {};
    QTextCursor picture(current.document());
    picture.setPosition(current.selectionStart());
    picture.setPosition(current.selectionEnd(), QTextCursor::KeepAnchor);
    // The cursor ends after the character, so charFormat reports that character's own format.
    return picture.charFormat().isImageFormat() ? picture : QTextCursor();
}

QSizeF TSRDocEdit::pictureSize() const
{
    const QTextCursor picture = selectedPicture();
    if (picture.isNull())
        return {};
    const QTextImageFormat f = picture.charFormat().toImageFormat();
    QSizeF natural = pictureNaturalSize();
    // Each axis is chosen separately. Example: a width of 0 with a height of 50 gives the image's
    // natural width and a height of 50.
    double w = f.width() > 0 ? f.width() : natural.width();
    double h = f.height() > 0 ? f.height() : natural.height();
    return QSizeF(w, h);
}

QSizeF TSRDocEdit::pictureNaturalSize() const
{
    const QTextCursor picture = selectedPicture();
    if (picture.isNull())
        return {};
    // The natural size is looked up in the document's image resources by the format's name; an
    // unknown or unloaded name gives an empty size.
    const QVariant res = picture.document()->resource(QTextDocument::ImageResource,
                                                      QUrl(picture.charFormat().toImageFormat().name()));
    const QImage image = res.value<QImage>();
    return image.isNull() ? QSizeF() : QSizeF(image.size());
}

namespace {
// Where the picture at a document position lies in its document's co-ordinates; empty when
// there is no picture there.
QRectF pictureRectAt(QTextDocument *doc, int pos)
{
    QTextCursor probe(doc);
    // The character at pos must exist and must not be the document's final character, since its
    // format is read from the position after it.
    if (pos < 0 || pos + 1 >= doc->characterCount())
        return {};
    probe.setPosition(pos + 1);
    const QTextCharFormat f = probe.charFormat();
    // Both the image format and the object replacement character must match; otherwise the
    // position holds ordinary text.
    if (!f.isImageFormat() || doc->characterAt(pos) != QChar::ObjectReplacementCharacter)
        return {};
    const QTextImageFormat image = f.toImageFormat();
    QSizeF size(image.width(), image.height());
    // Without an explicit width and height, the picture's natural image size is used.
    if (size.width() <= 0 || size.height() <= 0) {
        const QImage natural =
            doc->resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
        size = natural.size();
    }
    const QTextBlock block = doc->findBlock(pos);
    if (!block.layout())
        return {};
    const int inBlock = pos - block.position();
    const QTextLine line = block.layout()->lineForTextPosition(inBlock);
    if (!line.isValid())
        return {};
    const QRectF blockRect = doc->documentLayout()->blockBoundingRect(block);
    const double w = pxToLayout(size.width());
    const double h = pxToLayout(size.height());
    // Pictures sit on the baseline.
    return QRectF(
        QPointF(blockRect.left() + line.cursorToX(inBlock), blockRect.top() + line.y() + line.ascent() - h),
        QSizeF(w, h));
}
} // namespace

QRectF TSRDocEdit::pictureSceneRect() const
{
    const QTextCursor picture = selectedPicture();
    if (picture.isNull() || !m_activeItem)
        return {};
    const QRectF rect = pictureRectAt(picture.document(), picture.selectionStart());
    // Header and footer pictures are mapped through whichever item is active, which for a band
    // part is the one being edited.
    return rect.isEmpty() ? QRectF() : m_activeItem->mapRectToScene(rect);
}

bool TSRDocEdit::selectPictureAt(const QPointF &scenePos)
{
    // Clicking to select a picture works only in the body.
    if (m_activePart != ptMain || !m_main)
        return false;
    const QPointF at = m_main->mapFromScene(scenePos);
    const int hit = m_docs[ptMain]->documentLayout()->hitTest(at, Qt::FuzzyHit);
    // A fuzzy hit can return the position just after a picture, so both that position and the one
    // before it are tested against the picture's rectangle.
    for (int pos : {hit, hit - 1}) {
        if (pictureRectAt(m_docs[ptMain], pos).contains(at)) {
            QTextCursor picture(m_docs[ptMain]);
            picture.setPosition(pos);
            picture.setPosition(pos + 1, QTextCursor::KeepAnchor);
            setMainCursor(picture);
            return true;
        }
    }
    return false;
}

void TSRDocEdit::setPictureSize(const QSizeF &px)
{
    QTextCursor picture = selectedPicture();
    if (picture.isNull() || m_readOnly || m_previewMode || px.isEmpty())
        return;
    QTextImageFormat f = picture.charFormat().toImageFormat();
    // Each side is clamped to between 4 and 20000 px, so a huge or tiny request still yields a
    // usable picture.
    f.setWidth(std::clamp(px.width(), 4.0, 20000.0));
    f.setHeight(std::clamp(px.height(), 4.0, 20000.0));
    picture.setCharFormat(f);
    setTextCursor(picture);
    Q_EMIT pictureChanged();
}

// --- page set-up -----------------------------------------------------------------------------

const TPageSetup &TSRDocEdit::pageSetup() const
{
    return m_doc->PageSetup();
}

namespace {
// Header and footer visibility also follow the view mode; only the paper itself is an edit.
bool samePaper(TPageSetup a, TPageSetup b)
{
    // Copies are compared with their visibility flags made equal, so that only the paper's own
    // values decide.
    a.headerVisible = b.headerVisible;
    a.footerVisible = b.footerVisible;
    return a == b;
}
} // namespace

void TSRDocEdit::setPageSetup(const TPageSetup &page)
{
    const TPageSetup before = m_doc->PageSetup();
    // An identical set-up still lays the documents out again, which also restores the sheet gaps.
    if (page == before) {
        format();
        return;
    }
    {
        TSRUndoGroup group(m_docs[ptMain]);
        m_doc->SetPageSetup(page);
        // The document reports the change; lay out here too in case it did not.
        format();
        const TPageSetup after = m_doc->PageSetup();
        // An undo step is recorded only when the paper changed. Changing only the header or footer
        // visibility goes into no history.
        if (!samePaper(before, after))
            m_docs[ptMain]->appendUndoItem(new TSRPageSetupStep(m_doc, before, after));
    }
}

void TSRDocEdit::setPageSizeCm(double width, double height)
{
    TPageSetup page = pageSetup();
    page.widthCm = width;
    page.heightCm = height;
    setPageSetup(page);
}

void TSRDocEdit::setLandscape(bool on)
{
    TPageSetup page = pageSetup();
    page.setLandscape(on);
    setPageSetup(page);
}

void TSRDocEdit::setMarginsCm(double left, double top, double right, double bottom)
{
    TPageSetup page = pageSetup();
    // Negative margins are clamped to zero.
    page.leftCm = std::max(0.0, left);
    page.topCm = std::max(0.0, top);
    page.rightCm = std::max(0.0, right);
    page.bottomCm = std::max(0.0, bottom);
    setPageSetup(page);
}

void TSRDocEdit::setLeftMarginCm(double v)
{
    // Each single-margin setter reads the other three margins and passes them on unchanged.
    setMarginsCm(v, topMarginCm(), rightMarginCm(), bottomMarginCm());
}
void TSRDocEdit::setTopMarginCm(double v)
{
    setMarginsCm(leftMarginCm(), v, rightMarginCm(), bottomMarginCm());
}
void TSRDocEdit::setRightMarginCm(double v)
{
    setMarginsCm(leftMarginCm(), topMarginCm(), v, bottomMarginCm());
}
void TSRDocEdit::setBottomMarginCm(double v)
{
    setMarginsCm(leftMarginCm(), topMarginCm(), rightMarginCm(), v);
}

void TSRDocEdit::setHeaderVisible(bool on)
{
    TPageSetup page = pageSetup();
    page.headerVisible = on;
    setPageSetup(page);
}

void TSRDocEdit::setFooterVisible(bool on)
{
    TPageSetup page = pageSetup();
    page.footerVisible = on;
    setPageSetup(page);
}

QImage TSRDocEdit::backgroundPicture() const
{
    return m_doc->Background();
}

void TSRDocEdit::setBackgroundPicture(const QImage &image, const QByteArray &stored)
{
    const TSRBackgroundStep::TPaper before{m_doc->Background(), m_doc->BackgroundBytes()};
    // Replacing no picture with no picture does nothing and records no step.
    if (before.image.isNull() && image.isNull())
        return;
    m_doc->SetBackground(image, stored);
    // The step keeps both the image and the stored bytes of before and after, so undo can restore
    // either one.
    m_docs[ptMain]->appendUndoItem(new TSRBackgroundStep(m_doc, before, {image, stored}));
    m_bgCache = {};
    m_bgCacheSize = {};
    viewport()->update();
    Q_EMIT changed();
}

TBackgroundPlacement TSRDocEdit::backgroundPlacement() const
{
    return m_doc->BackgroundPlacement();
}

void TSRDocEdit::setBackgroundPlacement(TBackgroundPlacement placement)
{
    m_doc->SetBackgroundPlacement(placement);
    // Resetting the cached size makes the next paint rescale for the new placement.
    m_bgCacheSize = {};
    viewport()->update();
}

void TSRDocEdit::applyPageToDocument()
{
    // The same set-up the engine applies, plus the gap between sheets.
    attachDocuments();
    const TPageSetup &page = pageSetup();
    QTextDocument *doc = m_docs[ptMain];
    // Pages are stacked with a gap: the gap belongs to the bottom margin of every page, so
    // the text stops where the sheet's bottom margin starts.
    // Every setter lays the whole text out again, so only what changed is set.
    const QSizeF size(cmToLayout(page.widthCm), expectedPageHeight());
    // Example: if the sheet is 1000 units high and the gap 20, the body's page height is 1020
    // units.
    if (doc->pageSize() != size)
        doc->setPageSize(size);
    QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    // Frame margins are 96 dpi lengths that the layout scales to its device.
    const double l = cmToPx(page.leftCm);
    const double t = cmToPx(page.topCm);
    const double r = cmToPx(page.rightCm);
    // The gap is added to the bottom margin, so each page slice's text ends at the sheet's bottom
    // margin and the gap lies in its margin.
    const double b = cmToPx(page.bottomCm) + kSheetGapPx;
    // The frame format is replaced only when a value differs, because writing it lays out the
    // whole body again and records an undo step.
    if (frame.leftMargin() != l || frame.topMargin() != t || frame.rightMargin() != r ||
        frame.bottomMargin() != b || frame.padding() != 0 || frame.border() != 0) {
        frame.setLeftMargin(l);
        frame.setTopMargin(t);
        frame.setRightMargin(r);
        frame.setBottomMargin(b);
        frame.setPadding(0);
        frame.setBorder(0);
        doc->rootFrame()->setFrameFormat(frame);
    }

    // Header and footer text spans the width between the side margins, at least 10 units, with no
    // document margin of its own.
    const double width = std::max(10.0, cmToLayout(page.widthCm - page.leftCm - page.rightCm));
    for (int part : {ptHeader, ptFooter}) {
        QTextDocument *hf = m_docs[part];
        if (hf->documentMargin() != 0)
            hf->setDocumentMargin(0);
        if (hf->textWidth() != width)
            hf->setTextWidth(width);
    }
}

void TSRDocEdit::format()
{
    applyPageToDocument();
    relayoutItems();
}

double TSRDocEdit::expectedPageHeight() const
{
    // This must equal the stride that sheetRect uses, or body pages and painted sheets would drift
    // apart down the letter.
    return cmToLayout(pageHeightCm()) + pxToLayout(kSheetGapPx);
}

int TSRDocEdit::pageCount() const
{
    // An empty body still shows one sheet.
    return std::max(1, m_docs[ptMain]->pageCount());
}

QRectF TSRDocEdit::sheetRect(int page) const
{
    const double h = cmToLayout(pageHeightCm());
    // Sheets are stacked downwards with the gap between them. Example: page 2 starts at 2 × (sheet
    // height + gap).
    return QRectF(0, page * (h + pxToLayout(kSheetGapPx)), cmToLayout(pageWidthCm()), h);
}

QRectF TSRDocEdit::textRect(int page) const
{
    const QRectF sheet = sheetRect(page);
    const TPageSetup &p = pageSetup();
    return sheet.adjusted(cmToLayout(p.leftCm), cmToLayout(p.topCm), -cmToLayout(p.rightCm),
                          -cmToLayout(p.bottomCm));
}

int TSRDocEdit::caretPage() const
{
    const QTextCursor cursor = m_main->textCursor();
    const QTextBlock block = cursor.block();
    if (!block.isValid() || !block.layout())
        return 0;
    const QRectF blockRect = m_docs[ptMain]->documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineForTextPosition(cursor.positionInBlock());
    const double y = blockRect.top() + (line.isValid() ? line.y() : 0.0);
    const double step = cmToLayout(pageHeightCm()) + pxToLayout(kSheetGapPx);
    // The caret's line top divided by the page stride, cut to a whole page. Example: a stride of
    // 1000 and y of 2350 give page 2. Values past the last page are clamped to it.
    return std::clamp(int(y / step), 0, pageCount() - 1);
}

QRectF TSRDocEdit::caretTextRectInViewport() const
{
    // A header or footer caret is given the first sheet, since that sheet's items are the ones
    // typed into.
    const int page = m_activePart == ptMain ? caretPage() : 0;
    return mapFromScene(textRect(page)).boundingRect();
}

QRectF TSRDocEdit::caretSheetRectInViewport() const
{
    const int page = m_activePart == ptMain ? caretPage() : 0;
    return mapFromScene(sheetRect(page)).boundingRect();
}

void TSRDocEdit::relayoutItems()
{
    if (!m_main)
        return;
    m_main->setPos(0, 0);
    syncHeaderFooterItems();
    updateSceneRect();
    // Page-width and full-page modes depend on the page size, so they are fitted again after every
    // layout.
    if (m_zoomMode != TZoomMode::Custom)
        updateTransform();
    viewport()->update();
    Q_EMIT geometryChanged();
}

void TSRDocEdit::syncHeaderFooterItems()
{
    // One item per sheet for each of header and footer, all showing the same document; the
    // first one is where the user types.
    const int pages = pageCount();
    for (int part : {ptHeader, ptFooter}) {
        QList<TSRTextItem *> &items = part == ptHeader ? m_headerItems : m_footerItems;
        // Items grow and shrink with the page count, and each new item is wired like the body
        // item.
        while (items.size() < pages) {
            auto *item = new TSRTextItem;
            item->part = part;
            item->setDocument(m_docs[part]);
            m_scene->addItem(item);
            connect(item, &TSRTextItem::interacted, this, [this](TSRTextItem *) { checkCaret(); });
            connect(item, &TSRTextItem::focusedIn, this, &TSRDocEdit::onItemFocus);
            connect(item, &TSRTextItem::contextMenuAt, this, &TSRDocEdit::onContextMenu);
            items.append(item);
        }
        while (items.size() > pages) {
            TSRTextItem *item = items.takeLast();
            // The focus leaves an item before that item is deleted, so m_activeItem never points
            // at a deleted item.
            if (m_activeItem == item)
                focusPart(ptMain);
            delete item;
        }
        // Bands appear only in page view, and only when the page set-up shows them.
        const bool visible = m_pageView && (part == ptHeader ? headerVisible() : footerVisible());
        const double height = m_docs[part]->size().height();
        for (int page = 0; page < items.size(); ++page) {
            TSRTextItem *item = items[page];
            const QRectF sheet = sheetRect(page);
            // The header sits a fixed offset below the sheet's top edge. The footer's bottom sits
            // the same offset above the sheet's bottom edge, so a taller footer grows upwards.
            const double y = part == ptHeader ? sheet.top() + cmToLayout(kHeaderOffsetCm)
                                              : sheet.bottom() - cmToLayout(kHeaderOffsetCm) - height;
            item->setPos(sheet.left() + cmToLayout(leftMarginCm()), y);
            item->setVisible(visible);
            // In read-only or preview mode, band text can only be selected with the mouse.
            item->setTextInteractionFlags(m_readOnly || m_previewMode ? Qt::TextSelectableByMouse
                                                                      : Qt::TextEditorInteraction);
        }
    }
    // If the active band was just hidden, typing moves back to the body.
    if (m_activePart != ptMain && m_activeItem && !m_activeItem->isVisible())
        focusPart(ptMain);
}

void TSRDocEdit::updateSceneRect()
{
    const double side = pxToLayout(m_sideGap);
    const double gap = pxToLayout(kSheetGapPx);
    const QRectF last = sheetRect(pageCount() - 1);
    // The scene adds the side gap on the left and right and one sheet gap above the first sheet.
    // Its height runs to the last sheet's bottom plus another gap.
    m_scene->setSceneRect(QRectF(-side, -gap, cmToLayout(pageWidthCm()) + 2 * side, last.bottom() + 2 * gap));
}

// --- view ------------------------------------------------------------------------------------

void TSRDocEdit::setPageView(bool on)
{
    m_pageView = on;
    syncHeaderFooterItems();
    viewport()->update();
}

void TSRDocEdit::setEditorColor(const QColor &color)
{
    m_editorColor = color;
    viewport()->update();
}

void TSRDocEdit::setGradientVisible(bool on)
{
    m_gradientVisible = on;
    viewport()->update();
}

void TSRDocEdit::setPageBorderPen(const QPen &pen)
{
    m_borderPen = pen;
    viewport()->update();
}

void TSRDocEdit::setPageGapPx(int px)
{
    m_sideGap = std::max(0, px);
    updateSceneRect();
    updateTransform();
}

void TSRDocEdit::setMarginRectVisible(bool on)
{
    m_marginRect = on;
    viewport()->update();
}

void TSRDocEdit::setReadOnly(bool on)
{
    m_readOnly = on;
    // Read-only or preview still lets the body text be selected with the mouse and with the
    // keyboard.
    m_main->setTextInteractionFlags(on || m_previewMode
                                        ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                        : Qt::TextEditorInteraction);
    syncHeaderFooterItems();
    if (m_handles)
        m_handles->sync();
    Q_EMIT undoStateChanged();
}

void TSRDocEdit::setPreviewMode(bool on)
{
    m_previewMode = on;
    // Calling setReadOnly with the unchanged flag applies the new preview state to every item's
    // interaction flags.
    setReadOnly(m_readOnly);
    viewport()->update();
}

void TSRDocEdit::setPageAlignment(Qt::Alignment a)
{
    setAlignment(a);
    Q_EMIT geometryChanged();
}

double TSRDocEdit::viewScale() const
{
    // The view is scaled equally on both axes, so the horizontal factor is the scale.
    return transform().m11();
}

void TSRDocEdit::setZoomPercent(double percent)
{
    m_zoomMode = TZoomMode::Custom;
    // Chosen percentages are kept between 10 and 500.
    m_zoom = std::clamp(percent, 10.0, 500.0);
    updateTransform();
    // What the seller is writing stays in sight at any zoom.
    ensureCaretVisible();
}

void TSRDocEdit::zoomIn()
{
    setZoomPercent(TSRZoomBox::nextStep(m_zoom, true));
}

void TSRDocEdit::zoomOut()
{
    setZoomPercent(TSRZoomBox::nextStep(m_zoom, false));
}

void TSRDocEdit::setZoomMode(TZoomMode mode)
{
    m_zoomMode = mode;
    updateTransform();
    ensureCaretVisible();
}

void TSRDocEdit::updateTransform()
{
    const double side = 2 * m_sideGap;
    if (m_zoomMode == TZoomMode::PageWidth || m_zoomMode == TZoomMode::FullPage) {
        // Example: a viewport 840 px wide with a side gap of 20 leaves 800 px; if the page width
        // is 800 px at 100 per cent, the zoom becomes 100.
        const double w = viewport()->width() - side;
        double percent = w / cmToPx(pageWidthCm()) * 100.0;
        if (m_zoomMode == TZoomMode::FullPage) {
            const double h = viewport()->height() - 2 * kSheetGapPx;
            percent = std::min(percent, h / cmToPx(pageHeightCm()) * 100.0);
        }
        // Fitted zooms may go down to 5 per cent, below the manual minimum, so that a large page
        // still fits in a small window.
        m_zoom = std::clamp(percent, 5.0, 500.0);
    }
    // The scale turns a percentage of the screen size into a factor on layout units, corrected for
    // the screen's logical dpi against the reference dpi.
    const double scale = m_zoom / 100.0 / kLayoutPerPx * logicalDpiX() / kScreenDpi;
    if (!qFuzzyCompare(transform().m11(), scale)) {
        // Keep what is at the top of the view at the top.
        const QPointF top = mapToScene(QPoint(viewport()->width() / 2, 0));
        setTransform(QTransform::fromScale(scale, scale));
        const QPoint now = mapFromScene(top);
        verticalScrollBar()->setValue(verticalScrollBar()->value() + now.y());
        // zoomChanged is emitted only when the scale really changed, while geometryChanged is
        // always emitted.
        Q_EMIT zoomChanged(m_zoom);
    }
    Q_EMIT geometryChanged();
}

void TSRDocEdit::setMenuHorizontalVisible(bool on)
{
    m_hMenuVisible = on;
    m_hMenu->setVisible(on);
}

void TSRDocEdit::setMenuVerticalVisible(bool on)
{
    m_vMenuVisible = on;
    m_vMenu->setVisible(on);
}

void TSRDocEdit::beginUpdate()
{
    // Calls may nest: only the outermost begin stops painting, and only the matching end starts it
    // again.
    if (m_updateDepth++ == 0)
        setUpdatesEnabled(false);
}

void TSRDocEdit::endUpdate()
{
    // An end without a matching begin is ignored.
    if (m_updateDepth > 0 && --m_updateDepth == 0) {
        setUpdatesEnabled(true);
        viewport()->update();
    }
}

bool TSRDocEdit::modified() const
{
    // Only the body's flag counts as the letter's modified state.
    return m_docs[ptMain]->isModified();
}

void TSRDocEdit::setModified(bool on)
{
    m_docs[ptMain]->setModified(on);
}

// --- caret and format signals ------------------------------------------------------------------

void TSRDocEdit::checkCaret()
{
    // The guard stops recursion if a handler of the signals below calls checkCaret again.
    if (m_checking || !m_main)
        return;
    m_checking = true;
    const QTextCursor cursor = textCursor();
    // A change of part counts as a move, even when the position number stays the same.
    const bool moved = cursor.position() != m_lastPos || m_activePart != m_lastPart;
    const bool selection = cursor.anchor() != m_lastAnchor || moved;
    const QTextCharFormat chars = cursor.charFormat();
    const QTextBlockFormat block = cursor.blockFormat();
    const bool charChanged = moved || chars != m_lastChar;
    const bool blockChanged = moved || block != m_lastBlock || cursor.blockNumber() != m_lastBlockNumber;
    // A negative last position, set after loading or clearing, forces a geometry signal even
    // without a move.
    const bool pageChanged = m_lastPos < 0 || moved;
    // The new state is stored before any signal goes out, so a nested call compares against it
    // rather than against stale values.
    m_lastPos = cursor.position();
    m_lastAnchor = cursor.anchor();
    m_lastPart = m_activePart;
    m_lastChar = chars;
    m_lastBlock = block;
    m_lastBlockNumber = cursor.blockNumber();
    m_checking = false;
    if (charChanged)
        Q_EMIT curTextStyleChanged();
    if (blockChanged)
        Q_EMIT curParaStyleChanged();
    if (selection)
        Q_EMIT selectionChanged();
    if (moved)
        Q_EMIT caretMoved();
    if (pageChanged || blockChanged)
        Q_EMIT geometryChanged();
}

// --- events ----------------------------------------------------------------------------------

void TSRDocEdit::keyPressEvent(QKeyEvent *event)
{
    bool handled = false;
    // The host may take the key first by setting handled.
    Q_EMIT keyDown(event, handled);
    if (handled) {
        event->accept();
        return;
    }
    if (handleCommandKey(event)) {
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
    checkCaret();
    // The view scrolls after the key so that the caret's new line is on screen.
    ensureCaretVisible();
}

void TSRDocEdit::ensureCaretVisible()
{
    const QTextCursor cursor = textCursor();
    if (m_activeItem && cursor.block().layout()) {
        const QRectF blockRect = cursor.document()->documentLayout()->blockBoundingRect(cursor.block());
        const QTextLine line = cursor.block().layout()->lineForTextPosition(cursor.positionInBlock());
        if (line.isValid()) {
            const QPointF top = m_activeItem->mapToScene(
                blockRect.topLeft() + QPointF(line.cursorToX(cursor.positionInBlock()), line.y()));
            // The caret's line, one unit wide, is kept in view with a 20 px margin on each side.
            ensureVisible(QRectF(top, QSizeF(1, line.height())), 20, 20);
        }
    }
}

bool TSRDocEdit::handleCommandKey(QKeyEvent *event)
{
    // Undo and redo go through the editor, so that the page steps of the history and the
    // buttons stay in step with the keys; Ctrl+Y is the redo key users bring along.
    Qt::KeyboardModifiers mods = event->modifiers();
    // The keypad flag is removed, so keypad plus, minus and digits zoom like the main keys.
    mods.setFlag(Qt::KeypadModifier, false);
    const bool ctrl = mods == Qt::ControlModifier;
    if (event->matches(QKeySequence::Undo)) {
        undo();
        return true;
    }
    if (event->matches(QKeySequence::Redo) || (ctrl && event->key() == Qt::Key_Y) ||
        (mods == (Qt::ControlModifier | Qt::ShiftModifier) && event->key() == Qt::Key_Z)) {
        redo();
        return true;
    }
    // Ctrl+Shift is allowed for zooming in because typing plus often needs Shift.
    if ((ctrl || mods == (Qt::ControlModifier | Qt::ShiftModifier)) &&
        (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal)) {
        zoomIn();
        return true;
    }
    if (ctrl && event->key() == Qt::Key_Minus) {
        zoomOut();
        return true;
    }
    if (ctrl && event->key() == Qt::Key_0) {
        setZoomPercent(100);
        return true;
    }
    return false;
}

void TSRDocEdit::wheelEvent(QWheelEvent *event)
{
    // Any upward or downward wheel movement is one zoom step; a purely horizontal movement is
    // accepted but does nothing.
    if (event->modifiers() & Qt::ControlModifier) {
        // The zoom box's steps, within its range.
        if (event->angleDelta().y() > 0)
            zoomIn();
        else if (event->angleDelta().y() < 0)
            zoomOut();
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void TSRDocEdit::mousePressEvent(QMouseEvent *event)
{
    // The base handler runs first, so the text item has already placed the caret before a picture
    // is tested.
    QGraphicsView::mousePressEvent(event);
    // A click on a picture selects it, so that it can be resized or deleted.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier && !m_readOnly &&
        !m_previewMode && m_scene->mouseGrabberItem() != m_handles)
        selectPictureAt(mapToScene(event->position().toPoint()));
    // A click beside the text (in a margin or between sheets) still puts the caret in the
    // main text, as in a word processor.
    if (!m_scene->focusItem() || !itemAt(event->position().toPoint())) {
        // Only when the scene has no focus item at all does the body get the focus.
        if (!m_scene->focusItem())
            focusPart(ptMain);
    }
}

void TSRDocEdit::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // Fitted zoom modes follow the new viewport size.
    updateTransform();
}

void TSRDocEdit::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    // Overlays placed in viewport co-ordinates are told to follow the scroll.
    Q_EMIT geometryChanged();
}

// --- painting --------------------------------------------------------------------------------

QPixmap TSRDocEdit::scaledBackground(const QSizeF &size) const
{
    const QSize target = size.toSize();
    const QImage picture = m_doc->Background();
    // The pixmap is rebuilt only when the device size or the picture changes, so typing and
    // scrolling reuse it.
    if (m_bgCacheSize != target || m_bgCache.isNull() || m_bgCacheKey != picture.cacheKey()) {
        m_bgCacheSize = target;
        m_bgCacheKey = picture.cacheKey();
        m_bgCache =
            QPixmap::fromImage(picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    return m_bgCache;
}

void TSRDocEdit::drawSheet(QPainter *painter, int page, const QRectF &exposed)
{
    const QRectF sheet = sheetRect(page);
    // Sheets more than 200 units outside the exposed area are skipped.
    if (!sheet.adjusted(-200, -200, 200, 200).intersects(exposed))
        return;
    // Shadow, paper, picture, border, margins.
    painter->fillRect(sheet.translated(pxToLayout(3), pxToLayout(3)), QColor(0, 0, 0, 45));
    painter->fillRect(sheet, Qt::white);
    const QImage picture = m_doc->Background();
    if (!picture.isNull()) {
        // Where the pictures go comes from the page painter, so the screen shows what prints;
        // the scaled picture is cached per zoom so typing does not rescale it.
        const QVector<QRectF> rects =
            PagePainter::backgroundRects(picture, m_doc->BackgroundPlacement(), sheet.size());
        const QTransform t = painter->worldTransform();
        painter->save();
        painter->setClipRect(sheet, Qt::IntersectClip);
        // Pictures are drawn in device pixels with the transform removed, so the cached pixmap is
        // never scaled a second time.
        painter->resetTransform();
        for (const QRectF &r : rects) {
            const QRectF device = t.mapRect(r.translated(sheet.topLeft()));
            painter->drawPixmap(device.topLeft(), scaledBackground(device.size()));
        }
        painter->restore();
    }
    if (m_borderPen.style() != Qt::NoPen) {
        QPen pen = m_borderPen;
        // Cosmetic pens stay one device pixel wide at any zoom.
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(sheet);
    }
    // The dotted margin rectangle is hidden in preview mode, as are the bands.
    if (m_marginRect && !m_previewMode) {
        QPen pen(QColor(0xb4, 0xc3, 0xd6), 1, Qt::DotLine);
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(textRect(page));
    }
    if (!m_previewMode)
        drawBands(painter, sheet);
}

void TSRDocEdit::drawBands(QPainter *painter, const QRectF &sheet)
{
    // The header and footer are where the seller may type too: a light dashed boundary and a
    // label beside the sheet say so. Neither is part of the letter, so neither prints.
    const double width = cmToLayout(pageWidthCm() - leftMarginCm() - rightMarginCm());
    // An empty band is still drawn at least 20 px high, so it can be seen and clicked.
    const double minHeight = pxToLayout(20);
    for (int part : {ptHeader, ptFooter}) {
        if (!(part == ptHeader ? headerVisible() : footerVisible()))
            continue;
        const double height = std::max(minHeight, m_docs[part]->size().height());
        const double top = part == ptHeader ? sheet.top() + cmToLayout(kHeaderOffsetCm)
                                            : sheet.bottom() - cmToLayout(kHeaderOffsetCm) - height;
        const QRectF band(sheet.left() + cmToLayout(leftMarginCm()), top, width, height);
        QPen pen(QColor(0x9d, 0xb2, 0xcc), 1, Qt::DashLine);
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(band);
        const QTransform t = painter->worldTransform();
        // The label is placed in device co-ordinates at the band's top, beside the sheet's left
        // edge.
        const QPointF at = t.map(QPointF(sheet.left(), band.top()));
        painter->save();
        painter->resetTransform();
        QFont label = font();
        label.setPixelSize(11);
        painter->setFont(label);
        painter->setPen(QColor(0x5a, 0x6f, 0x8a));
        const QString text = part == ptHeader ? QStringLiteral("页眉") : QStringLiteral("页脚");
        // The 40 px box ends 6 px left of the sheet, with its text aligned to the right.
        painter->drawText(QRectF(at.x() - 46, at.y(), 40, 16), Qt::AlignRight | Qt::AlignTop, text);
        painter->restore();
    }
}

void TSRDocEdit::drawBackground(QPainter *painter, const QRectF &rect)
{
    // In draft view, everything is one white surface and no sheets are drawn.
    if (!m_pageView) {
        // Draft view: one continuous white sheet, page ends as dashed lines.
        painter->fillRect(rect, Qt::white);
        QPen pen(QColor(0xa0, 0xa0, 0xa0), 1, Qt::DashLine);
        pen.setCosmetic(true);
        painter->setPen(pen);
        for (int page = 1; page < pageCount(); ++page) {
            // Each page break line runs through the middle of the gap above its sheet.
            const double y = sheetRect(page).top() - pxToLayout(kSheetGapPx / 2);
            painter->drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
        }
        return;
    }
    // In page view, the surround is filled first, then every sheet is drawn; sheets outside the
    // exposed area are skipped.
    painter->fillRect(rect, m_gradientVisible ? m_gradientColor : m_editorColor);
    for (int page = 0; page < pageCount(); ++page)
        drawSheet(painter, page, rect);
}
