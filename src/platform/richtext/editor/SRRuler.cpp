/*
 * A horizontal or vertical ruler drawn beside the editor for the page under the caret. Every
 * position comes from geometry, which reads the editor's sheet and text rectangles in viewport
 * coordinates and shifts them into the ruler's own coordinates. markerPos adds the caret block's
 * indents, scaled by the view scale. Painting draws the sheet band, the text band and centimetre
 * ticks, plus, on the horizontal ruler, the indent triangles and tab stops. A press either picks a
 * marker through markerAt or, in the bottom band between the margins, adds a tab stop of the
 * current kind. The drag position is shown as a dotted line. On release, applyDrag turns it into
 * margins in centimetres, set on the editor, or into indents and tabs in layout units, merged into
 * the caret's block format.
 */
#include "platform/richtext/editor/SRRuler.h"

#include "platform/richtext/editor/SRDocEdit.h"
#include "platform/richtext/editor/SRUnits.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <cmath>

using namespace SRUnits;

namespace {
// Sets both the tab button's size and the strip that paintEvent covers behind it.
constexpr int kTabButtonSize = 18;
// Half-width in pixels within which the pointer catches an indent, a tab or a vertical-ruler
// margin; horizontal margins use 4 instead.
constexpr double kGrab = 5.0;

QString tabKindName(QTextOption::TabType kind)
{
    switch (kind) {
    case QTextOption::LeftTab:
        return QStringLiteral("左对齐制表位");
    case QTextOption::CenterTab:
        return QStringLiteral("居中制表位");
    case QTextOption::RightTab:
        return QStringLiteral("右对齐制表位");
    case QTextOption::DelimiterTab:
        return QStringLiteral("小数点制表位");
    }
    return {};
}

void drawTabGlyph(QPainter &p, QTextOption::TabType kind, const QPointF &at)
{
    // An L-shaped mark, mirrored or centred by the kind, as word processors draw them.
    const double x = at.x();
    const double y = at.y();
    // The vertical stroke always runs from y-4 to y+2 with its foot at y+2. The foot points right
    // for left tabs, left for right tabs, and both ways for centre and decimal tabs; decimal tabs
    // add a dot.
    switch (kind) {
    case QTextOption::LeftTab:
        p.drawLine(QPointF(x, y - 4), QPointF(x, y + 2));
        p.drawLine(QPointF(x, y + 2), QPointF(x + 5, y + 2));
        break;
    case QTextOption::RightTab:
        p.drawLine(QPointF(x, y - 4), QPointF(x, y + 2));
        p.drawLine(QPointF(x - 5, y + 2), QPointF(x, y + 2));
        break;
    case QTextOption::CenterTab:
        p.drawLine(QPointF(x, y - 4), QPointF(x, y + 2));
        p.drawLine(QPointF(x - 4, y + 2), QPointF(x + 4, y + 2));
        break;
    case QTextOption::DelimiterTab:
        p.drawLine(QPointF(x, y - 4), QPointF(x, y + 2));
        p.drawLine(QPointF(x - 4, y + 2), QPointF(x + 4, y + 2));
        p.drawPoint(QPointF(x + 3, y - 2));
        break;
    }
}
} // namespace

TSRRuler::TSRRuler(Qt::Orientation orientation, QWidget *parent) : QWidget(parent), m_orientation(orientation)
{
    setMouseTracking(true);
    if (orientation == Qt::Horizontal) {
        setFixedHeight(25);
        m_tabButton = new QToolButton(this);
        m_tabButton->setObjectName(QStringLiteral("btnTabKind"));
        m_tabButton->setAutoRaise(true);
        m_tabButton->setFocusPolicy(Qt::NoFocus);
        m_tabButton->setGeometry(3, 3, kTabButtonSize, kTabButtonSize);
        connect(m_tabButton, &QToolButton::clicked, this, [this] {
            // Each click advances to the next kind in this cycle; (i + 1) % 4 wraps from the
            // decimal tab back to the left tab.
            static const QTextOption::TabType order[] = {QTextOption::LeftTab, QTextOption::CenterTab,
                                                         QTextOption::RightTab, QTextOption::DelimiterTab};
            int i = 0;
            while (order[i] != m_tabKind)
                ++i;
            setTabKind(order[(i + 1) % 4]);
        });
        // Gives the button its icon and tooltip from the start.
        setTabKind(QTextOption::LeftTab);
    } else {
        // A vertical ruler has no tab button; setTabKind then only records the kind.
        setFixedWidth(18);
    }
}

void TSRRuler::setTabKind(QTextOption::TabType kind)
{
    m_tabKind = kind;
    if (!m_tabButton)
        return;
    // The icon uses the same glyph as the stops on the ruler, so the button shows what a click
    // will place.
    QPixmap pix(14, 14);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setPen(QPen(Qt::black, 1.5));
    drawTabGlyph(p, kind, QPointF(7, 8));
    p.end();
    m_tabButton->setIcon(QIcon(pix));
    m_tabButton->setToolTip(tabKindName(kind));
}

QSize TSRRuler::sizeHint() const
{
    return m_orientation == Qt::Horizontal ? QSize(400, 25) : QSize(18, 300);
}

void TSRRuler::setEditor(TSRDocEdit *editor)
{
    // Every connection from the old editor to this ruler is dropped before the new editor is
    // attached.
    if (m_editor)
        m_editor->disconnect(this);
    m_editor = editor;
    if (editor) {
        // Every marker depends on the caret's block and the page layout, so all three signals
        // trigger a repaint.
        connect(editor, &TSRDocEdit::geometryChanged, this, qOverload<>(&QWidget::update));
        connect(editor, &TSRDocEdit::curParaStyleChanged, this, qOverload<>(&QWidget::update));
        connect(editor, &TSRDocEdit::caretMoved, this, qOverload<>(&QWidget::update));
    }
    update();
}

double TSRRuler::offsetToEditor() const
{
    // Where the editor's viewport starts, along the ruler.
    const QPoint origin = mapFromGlobal(m_editor->viewport()->mapToGlobal(QPoint(0, 0)));
    return m_orientation == Qt::Horizontal ? origin.x() : origin.y();
}

double TSRRuler::pxPerLayout() const
{
    // Pixels per layout unit; 0 without an editor, which applyDrag rejects.
    return m_editor ? m_editor->viewScale() : 0.0;
}

bool TSRRuler::geometry(double &sheetStart, double &textStart, double &textEnd, double &sheetEnd) const
{
    // Returns false only without an editor. The four outputs are ruler coordinates along the
    // ruler's axis.
    if (!m_editor)
        return false;
    const QRectF sheet = m_editor->caretSheetRectInViewport();
    const QRectF text = m_editor->caretTextRectInViewport();
    const double off = offsetToEditor();
    if (m_orientation == Qt::Horizontal) {
        sheetStart = sheet.left() + off;
        sheetEnd = sheet.right() + off;
        textStart = text.left() + off;
        textEnd = text.right() + off;
    } else {
        sheetStart = sheet.top() + off;
        sheetEnd = sheet.bottom() + off;
        textStart = text.top() + off;
        textEnd = text.bottom() + off;
    }
    return true;
}

double TSRRuler::markerPos(TMarker marker) const
{
    double s0 = 0, t0 = 0, t1 = 0, s1 = 0;
    if (!geometry(s0, t0, t1, s1))
        return 0;
    // Indents come from the caret's block in layout units and are scaled by k. Example: with
    // t0=100, k=0.5, leftMargin 40 and textIndent 20, the first-line marker is at 130 and the
    // hanging and left markers are at 120.
    const QTextBlockFormat block = m_editor->textCursor().blockFormat();
    const double k = pxPerLayout();
    switch (marker) {
    case TMarker::LeftMargin:
    case TMarker::TopMargin:
        return t0;
    case TMarker::RightMargin:
    case TMarker::BottomMargin:
        return t1;
    case TMarker::FirstIndent:
        return t0 + (block.leftMargin() + block.textIndent()) * k;
    case TMarker::HangingIndent:
    case TMarker::LeftIndent:
        return t0 + block.leftMargin() * k;
    case TMarker::RightIndent:
        return t1 - block.rightMargin() * k;
    case TMarker::Tab:
    case TMarker::None:
        break;
    }
    return 0;
}

TSRRuler::TMarker TSRRuler::markerAt(const QPoint &pos, int *tabIndex) const
{
    if (!m_editor)
        return TMarker::None;
    // The vertical ruler has only the top and bottom margin markers.
    if (m_orientation == Qt::Vertical) {
        if (std::abs(pos.y() - markerPos(TMarker::TopMargin)) <= kGrab)
            return TMarker::TopMargin;
        if (std::abs(pos.y() - markerPos(TMarker::BottomMargin)) <= kGrab)
            return TMarker::BottomMargin;
        return TMarker::None;
    }
    // Bands from top to bottom: first-line indent, margins, hanging / left / right indents.
    const double x = pos.x();
    const int h = height();
    if (pos.y() < 8)
        return std::abs(x - markerPos(TMarker::FirstIndent)) <= kGrab ? TMarker::FirstIndent : TMarker::None;
    // In the bottom 13 pixels the shared hanging/left column splits at h - 7. The box below moves
    // both indents, and the triangle above moves only the hanging indent; drawHorizontalMarkers
    // draws the box from h - 7 to match.
    if (pos.y() >= h - 13) {
        if (std::abs(x - markerPos(TMarker::HangingIndent)) <= kGrab)
            return pos.y() >= h - 7 ? TMarker::LeftIndent : TMarker::HangingIndent;
        if (std::abs(x - markerPos(TMarker::RightIndent)) <= kGrab)
            return TMarker::RightIndent;
        // Tab positions are measured from the text area's start, so each one is scaled and offset
        // from the left margin before testing. The index found is passed back for the drag.
        const QList<QTextOption::Tab> tabs = m_editor->textCursor().blockFormat().tabPositions();
        const double t0 = markerPos(TMarker::LeftMargin);
        for (int i = 0; i < tabs.size(); ++i) {
            if (std::abs(x - (t0 + tabs[i].position * pxPerLayout())) <= kGrab) {
                if (tabIndex)
                    *tabIndex = i;
                return TMarker::Tab;
            }
        }
        return TMarker::None;
    }
    // Margin edges are caught in the middle band with a narrower 4-pixel reach.
    if (std::abs(x - markerPos(TMarker::LeftMargin)) <= 4)
        return TMarker::LeftMargin;
    if (std::abs(x - markerPos(TMarker::RightMargin)) <= 4)
        return TMarker::RightMargin;
    return TMarker::None;
}

void TSRRuler::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xe4, 0xec, 0xf7));
    double s0 = 0, t0 = 0, t1 = 0, s1 = 0;
    if (!geometry(s0, t0, t1, s1))
        return;
    const bool horizontal = m_orientation == Qt::Horizontal;
    const int thick = horizontal ? height() : width();
    const QRectF band = horizontal ? QRectF(s0, 4, s1 - s0, thick - 8) : QRectF(3, s0, thick - 6, s1 - s0);
    const QRectF textBand =
        horizontal ? QRectF(t0, 4, t1 - t0, thick - 8) : QRectF(3, t0, thick - 6, t1 - t0);
    p.fillRect(band, QColor(0xc8, 0xd3, 0xe3));
    p.fillRect(textBand, Qt::white);
    p.setPen(QColor(0x9a, 0xa8, 0xbb));
    p.drawRect(band);

    // Ticks every quarter centimetre from the text area's start, numbers every centimetre.
    const double perCm = cmToLayout(1.0) * pxPerLayout();
    // At zooms below one pixel per centimetre, no scale is drawn at all.
    if (perCm > 1.0) {
        QFont f = font();
        f.setPixelSize(9);
        p.setFont(f);
        p.setPen(QColor(0x40, 0x40, 0x40));
        // q counts quarter centimetres from the text start, negative to the left, over the whole
        // sheet. Example: a sheet from t0-95 to t0+800 at 38 px per cm gives q from -10 to 85.
        const int first = int(std::floor((s0 - t0) / perCm * 4));
        const int last = int(std::ceil((s1 - t0) / perCm * 4));
        // Numbers need about 24 pixels each; fewer of them when zoomed out.
        const int labelEvery = perCm >= 24 ? 1 : perCm >= 12 ? 2 : 5;
        for (int q = first; q <= last; ++q) {
            const double at = t0 + q * perCm / 4;
            if (at < s0 || at > s1)
                continue;
            // Whole centimetres other than the origin get a number instead of a tick. The number
            // is the distance from the text start, so it also counts up to the left.
            if (q % 4 == 0 && q != 0) {
                const int cm = std::abs(q / 4);
                if (cm % labelEvery == 0) {
                    const QString label = QString::number(cm);
                    if (horizontal)
                        p.drawText(QRectF(at - 10, 4, 20, thick - 8), Qt::AlignCenter, label);
                    else
                        p.drawText(QRectF(3, at - 6, thick - 6, 12), Qt::AlignCenter, label);
                }
            } else if (perCm >= 12 || q % 2 == 0) {
                const double len = q % 2 == 0 ? 4 : 2;
                if (horizontal)
                    p.drawLine(QPointF(at, thick / 2.0 - len / 2), QPointF(at, thick / 2.0 + len / 2));
                else
                    p.drawLine(QPointF(thick / 2.0 - len / 2, at), QPointF(thick / 2.0 + len / 2, at));
            }
        }
    }
    if (horizontal)
        drawHorizontalMarkers(p, t0, t1);
    if (m_drag != TMarker::None) {
        QPen pen(QColor(0x2b, 0x57, 0x9a), 1, Qt::DotLine);
        p.setPen(pen);
        if (horizontal)
            p.drawLine(QPointF(m_dragPos, 0), QPointF(m_dragPos, thick));
        else
            p.drawLine(QPointF(0, m_dragPos), QPointF(thick, m_dragPos));
    }
    // The tab-kind selector sits over the left end.
    if (m_tabButton)
        p.fillRect(QRect(0, 0, kTabButtonSize + 6, height()), QColor(0xe4, 0xec, 0xf7));
}

void TSRRuler::drawHorizontalMarkers(QPainter &p, double t0, double t1)
{
    Q_UNUSED(t1)
    p.setRenderHint(QPainter::Antialiasing);
    const double h = height();
    const QColor fill(0xf4, 0xf7, 0xfb);
    const QColor edge(0x4f, 0x63, 0x80);
    p.setPen(edge);
    p.setBrush(fill);
    // A downward triangle at the top marks the first-line indent. Upward triangles at the bottom
    // mark the hanging indent, with the left-indent box under it, and the right indent, matching
    // the bands markerAt tests.
    auto triangleDown = [&](double x) {
        QPainterPath path;
        path.moveTo(x - 4.5, 1);
        path.lineTo(x + 4.5, 1);
        path.lineTo(x, 7);
        path.closeSubpath();
        p.drawPath(path);
    };
    auto triangleUp = [&](double x, double base) {
        QPainterPath path;
        path.moveTo(x, base - 6);
        path.lineTo(x + 4.5, base);
        path.lineTo(x - 4.5, base);
        path.closeSubpath();
        p.drawPath(path);
    };
    triangleDown(markerPos(TMarker::FirstIndent));
    const double hanging = markerPos(TMarker::HangingIndent);
    triangleUp(hanging, h - 7);
    p.drawRect(QRectF(hanging - 4.5, h - 7, 9, 5));
    triangleUp(markerPos(TMarker::RightIndent), h - 2);

    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 1.5));
    const QList<QTextOption::Tab> tabs = m_editor->textCursor().blockFormat().tabPositions();
    for (const QTextOption::Tab &tab : tabs)
        drawTabGlyph(p, tab.type, QPointF(t0 + tab.position * pxPerLayout(), h - 8));
}

void TSRRuler::mousePressEvent(QMouseEvent *event)
{
    if (!m_editor || event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    // markerAt writes m_dragTab only when it returns Tab.
    m_drag = markerAt(pos, &m_dragTab);
    m_dragOut = false;
    if (m_drag == TMarker::None && m_orientation == Qt::Horizontal && !m_editor->readOnly()) {
        // A click between the margins sets a tab stop of the selected kind there.
        const double t0 = markerPos(TMarker::LeftMargin);
        const double t1 = markerPos(TMarker::RightMargin);
        // The click must fall strictly between the margin markers and in the bottom band. Its
        // pixel offset from the text start becomes layout units: with t0 = 100, k = 0.5 and a
        // click at x = 160, a stop is added at 120.
        if (pos.x() > t0 && pos.x() < t1 && pos.y() >= height() - 13) {
            QTextCursor cursor = m_editor->textCursor();
            // Merging a format that carries only the tab list leaves the block's other properties
            // as they are.
            QTextBlockFormat block;
            QList<QTextOption::Tab> tabs = cursor.blockFormat().tabPositions();
            tabs.append(QTextOption::Tab((pos.x() - t0) / pxPerLayout(), m_tabKind));
            // The list is kept sorted by position after each addition.
            std::sort(tabs.begin(), tabs.end(), [](const QTextOption::Tab &a, const QTextOption::Tab &b) {
                return a.position < b.position;
            });
            block.setTabPositions(tabs);
            cursor.mergeBlockFormat(block);
            m_editor->setTextCursor(cursor);
            Q_EMIT indentsChanged();
        }
    }
    // The drag position starts at the press point so the dotted guide shows at once. It is set
    // even with no marker, but paintEvent draws the guide only while m_drag is set.
    m_dragPos = event->position().x();
    if (m_orientation == Qt::Vertical)
        m_dragPos = event->position().y();
    update();
}

void TSRRuler::mouseMoveEvent(QMouseEvent *event)
{
    const double pos = m_orientation == Qt::Horizontal ? event->position().x() : event->position().y();
    if (m_drag == TMarker::None) {
        const TMarker over = markerAt(event->position().toPoint());
        // Without a drag, hovering shows resize cursors over the margin markers only.
        if (over == TMarker::LeftMargin || over == TMarker::RightMargin)
            setCursor(Qt::SizeHorCursor);
        else if (over == TMarker::TopMargin || over == TMarker::BottomMargin)
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
        return;
    }
    m_dragPos = pos;
    // A tab pulled more than 10 pixels above or below the ruler is marked for removal on release;
    // moving back inside clears the mark.
    m_dragOut =
        m_drag == TMarker::Tab && (event->position().y() > height() + 10 || event->position().y() < -10);
    update();
}

void TSRRuler::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_drag == TMarker::None)
        return;
    const double pos = m_orientation == Qt::Horizontal ? event->position().x() : event->position().y();
    // The drag is applied on release only; moves just repaint the guide.
    applyDrag(pos);
    m_drag = TMarker::None;
    m_dragTab = -1;
    update();
}

void TSRRuler::applyDrag(double pos)
{
    if (!m_editor || m_editor->readOnly())
        return;
    double s0 = 0, t0 = 0, t1 = 0, s1 = 0;
    geometry(s0, t0, t1, s1);
    const double k = pxPerLayout();
    if (k <= 0)
        return;
    // Margins: whole millimetres, and at least one centimetre of text area left.
    auto toCm = [&](double px) { return std::round(layoutToCm(px / k) * 10.0) / 10.0; };
    switch (m_drag) {
    case TMarker::LeftMargin: {
        // The left margin is measured from the sheet's start and capped so at least 1 cm is left
        // before the right margin. Example: a 21 cm page with a 2.5 cm right margin caps it at
        // 17.5 cm.
        const double cm =
            std::clamp(toCm(pos - s0), 0.0, m_editor->pageWidthCm() - m_editor->rightMarginCm() - 1.0);
        m_editor->setLeftMarginCm(cm);
        Q_EMIT marginsChanged();
        return;
    }
    case TMarker::RightMargin: {
        const double cm =
            std::clamp(toCm(s1 - pos), 0.0, m_editor->pageWidthCm() - m_editor->leftMarginCm() - 1.0);
        m_editor->setRightMarginCm(cm);
        Q_EMIT marginsChanged();
        return;
    }
    case TMarker::TopMargin: {
        const double cm =
            std::clamp(toCm(pos - s0), 0.0, m_editor->pageHeightCm() - m_editor->bottomMarginCm() - 1.0);
        m_editor->setTopMarginCm(cm);
        Q_EMIT marginsChanged();
        return;
    }
    case TMarker::BottomMargin: {
        const double cm =
            std::clamp(toCm(s1 - pos), 0.0, m_editor->pageHeightCm() - m_editor->topMarginCm() - 1.0);
        m_editor->setBottomMarginCm(cm);
        Q_EMIT marginsChanged();
        return;
    }
    default:
        break;
    }

    // Indents and tabs: layout units from the text area's start, kept within the margins.
    QTextCursor cursor = m_editor->textCursor();
    const QTextBlockFormat current = cursor.blockFormat();
    // The text area's width in layout units; every indent and tab position is clamped to 0 to
    // width.
    const double width = (t1 - t0) / k;
    const double at = std::clamp((pos - t0) / k, 0.0, width);
    QTextBlockFormat change;
    switch (m_drag) {
    case TMarker::FirstIndent:
        // The first line sits at leftMargin + textIndent, so only textIndent changes, to the
        // target minus the left margin.
        change.setTextIndent(at - current.leftMargin());
        break;
    case TMarker::HangingIndent: {
        // The first line stays where it is.
        const double first = current.leftMargin() + current.textIndent();
        // The left margin stays at least 1 layout unit short of the right indent. Example:
        // leftMargin 20, textIndent 30, dragged to 80: the first line stays at 50, so textIndent
        // becomes -30.
        const double left = std::min(at, width - current.rightMargin() - 1);
        change.setLeftMargin(left);
        change.setTextIndent(first - left);
        break;
    }
    case TMarker::LeftIndent: {
        // Both move together.
        const double left = std::min(at, width - current.rightMargin() - 1);
        // The first line keeps its offset from the left margin, clamped to the text area. Example:
        // textIndent 30 and a drag to 40 put the first line at 70.
        const double first = std::clamp(left + current.textIndent(), 0.0, width);
        change.setLeftMargin(left);
        change.setTextIndent(first - left);
        break;
    }
    case TMarker::RightIndent:
        // The right indent is the distance from the text end, kept at least 1 unit right of the
        // left margin.
        change.setRightMargin(std::clamp(width - at, 0.0, width - current.leftMargin() - 1));
        break;
    case TMarker::Tab: {
        QList<QTextOption::Tab> tabs = current.tabPositions();
        // An index outside the current tab list leaves the format untouched.
        if (m_dragTab < 0 || m_dragTab >= tabs.size())
            return;
        if (m_dragOut)
            tabs.removeAt(m_dragTab);
        else
            tabs[m_dragTab].position = at;
        // A moved stop may pass its neighbours, so the list is sorted again.
        std::sort(tabs.begin(), tabs.end(), [](const QTextOption::Tab &a, const QTextOption::Tab &b) {
            return a.position < b.position;
        });
        change.setTabPositions(tabs);
        break;
    }
    default:
        return;
    }
    // mergeBlockFormat applies to every block the cursor's selection touches.
    cursor.mergeBlockFormat(change);
    m_editor->setTextCursor(cursor);
    Q_EMIT indentsChanged();
}
