/*
 * Holds one document as three Qt text documents (body, header and footer), each laid out on the
 * shared reference device, together with its page set-up, letter-paper background, paper rules and
 * a pool of list styles. Page changes reach Qt's layout through applyPageToLayouts, which
 * paginates the body by sheet plus gap and sizes the header and footer strips to the text width.
 * An item view of the body (list markers, text runs, single pictures) is built lazily; any edit
 * not made by SetItemText invalidates it, while SetItemText patches the view itself. Pictures are
 * checked against size and reader-memory limits before they are decoded.
 */
#include "platform/richtext/RichDocument.h"

#include "platform/richtext/DocumentCost.h"
#include "platform/richtext/PictureResolution.h"
#include "platform/richtext/RichLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QMap>
#include <QSaveFile>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextList>
#include <QUrl>
#include <cmath>

namespace {

// The character Qt stores in the text for each inline picture; SetItemText replaces it, so
// replaced text holds none.
constexpr QChar ObjectChar(0xFFFC);
// Indent step of list levels, 96 dpi pixels (a list of level 1 is indented by 24).
constexpr int ListIndentWidth = 24;
// Pictures larger than this are refused: they are letter-paper scans, not posters.
constexpr int MaxPictureSide = 20000;
constexpr qint64 MaxPicturePixels = 64LL * 1024 * 1024;

// The sides and the area are checked separately, the area in 64 bits: 10000 x 7000 passes the side
// check, but its 70,000,000 pixels exceed the 67,108,864 allowed.
bool acceptableSize(const QSize &size)
{
    return size.width() <= MaxPictureSide && size.height() <= MaxPictureSide &&
           qint64(size.width()) * size.height() <= MaxPicturePixels;
}

// Bytes Qt's image reader may allocate for one picture (0: no limit).
qint64 readerLimitBytes()
{
    // allocationLimit is in megabytes; a limit of 0 stays 0, which callers read as no limit.
    return qint64(QImageReader::allocationLimit()) * 1024 * 1024;
}

// Within our limits and what the reader may allocate for a picture of `size` in `format`.
// The readers decode to four bytes a pixel whatever the header says of grey or palette pictures
// (an 8000 x 8000 grey PNG is refused by them), and to eight for sixteen-bit channels.
bool fitsLimits(const QSize &size, QImage::Format format)
{
    if (!acceptableSize(size))
        return false;
    // An unknown format counts as 32 bits. Fewer bits are raised to 32 below, so only wider
    // formats count more: 1000 x 1000 at 64 bits needs 8,000,000 bytes.
    const int bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytes = qint64(size.width()) * (std::max(bits, 32) / 8) * size.height();
    return readerLimitBytes() <= 0 || bytes <= readerLimitBytes();
}

QTextDocument *newPart(QObject *parent)
{
    // Every part is laid out on the reference device from the start, with the editor's list indent
    // step and standard font.
    auto *doc = new TPartDocument(parent);
    RichLayout::attach(doc);
    doc->setIndentWidth(ListIndentWidth);
    doc->setDefaultFont(TRichDocument::StandardFont());
    return doc;
}

// Document positions in [from, to) split at fragment boundaries, with their formats.
struct TRange
{
    int from;
    int to;
    // The document-wide index of the fragment's format; equal indexes mean equal formats, so
    // ApplyTextConversion converts each distinct style only once.
    int formatIndex;
    QTextCharFormat format;
};

// Clips each fragment to the range: a fragment over 5 to 12 with the range 8 to 20 gives 8 to 12,
// and fragments outside the range give nothing. Blocks are walked from the one holding from up to
// the first block that starts at or after to.
QVector<TRange> fragmentsIn(QTextDocument *doc, int from, int to)
{
    QVector<TRange> out;
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int a = qMax(from, f.position());
            const int e = qMin(to, f.position() + f.length());
            if (a < e)
                out.push_back({a, e, f.charFormatIndex(), f.charFormat()});
        }
    }
    return out;
}

// Takes a paragraph out of its list. Qt adds the list's indent to the paragraph's own to keep
// the text in place; we want the paragraph's own indent back.
void leaveList(QTextList *list, const QTextBlock &block)
{
    // Read before the removal, because Qt changes the block's indent when it takes the block out
    // of the list.
    const int indent = block.blockFormat().indent();
    list->remove(block);
    QTextCursor at(block);
    QTextBlockFormat bf = at.blockFormat();
    // Rewritten only when Qt changed it, so an unchanged indent adds no format change.
    if (bf.indent() != indent) {
        bf.setIndent(indent);
        at.setBlockFormat(bf);
    }
}

// The look of a list style: its properties without the pool's own (Qt compares formats in the
// order their properties were set, so compare the sorted maps).
QMap<int, QVariant> listLook(const QTextListFormat &f)
{
    // The two pool properties differ between otherwise equal styles; leaving them in would keep
    // equal-looking styles apart.
    QMap<int, QVariant> props = f.properties();
    props.remove(TRichDocument::ListStandard);
    props.remove(TRichDocument::ListNumber);
    return props;
}

// The same format with its properties set in key order (see SameFormat).
template <typename F> F canonical(const F &f)
{
    // Setting the properties in QMap key order makes formats with equal properties hold them in
    // the same order, whatever order the caller set them in.
    F out;
    const QMap<int, QVariant> props = f.properties();
    for (auto it = props.cbegin(); it != props.cend(); ++it)
        out.setProperty(it.key(), it.value());
    return out;
}

} // namespace

bool TRichDocument::SameFormat(const QTextFormat &a, const QTextFormat &b)
{
    // properties() returns a map sorted by key, so this comparison ignores the order in which the
    // properties were set.
    return a.type() == b.type() && a.properties() == b.properties();
}

TRichDocument::TRichDocument(QObject *parent) : QObject(parent)
{
    m_body = newPart(this);
    m_header = newPart(this);
    m_footer = newPart(this);
    m_header->setDocumentMargin(0);
    m_footer->setDocumentMargin(0);
    // SetItemText sets m_ownEdit and shifts the item view itself. Any other change to the body
    // makes the view stale, and the next item query rebuilds it.
    connect(m_body, &QTextDocument::contentsChange, this, [this](int, int, int) {
        if (!m_ownEdit)
            m_itemsValid = false;
    });
    applyPageToLayouts();
}

TRichDocument::~TRichDocument() = default;

QFont TRichDocument::StandardFont()
{
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(12);
    return font;
}

QStringList TRichDocument::MissingFamilies() const
{
    QStringList missing;
    QSet<QString> seen;
    const auto available = [](const QString &family) {
        if (QFontDatabase::hasFamily(family))
            return true;
        const QStringList substitutes = QFont::substitutes(family);
        return std::any_of(substitutes.cbegin(), substitutes.cend(),
                           [](const QString &s) { return QFontDatabase::hasFamily(s); });
    };
    for (QTextDocument *part : {m_body, m_header, m_footer}) {
        for (QTextBlock b = part->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (f.isImageFormat())
                    continue;
                const QStringList families = f.fontFamilies().toStringList();
                const QString family =
                    families.isEmpty() ? f.stringProperty(QTextFormat::FontFamily) : families.constFirst();
                if (family.isEmpty() || seen.contains(family))
                    continue;
                seen.insert(family);
                if (!available(family))
                    missing << family;
            }
        }
    }
    return missing;
}

void TRichDocument::Clear()
{
    m_body->clear();
    m_header->clear();
    m_footer->clear();
    m_lists.clear();
    m_itemsValid = false;
    // Read before the background is cleared, so the signal goes out only when a background, or the
    // printing of one, actually goes away.
    const bool hadBackground = HasBackground();
    m_background = QImage();
    m_backgroundBytes.clear();
    m_decoded.clear();
    m_lastNative.clear();
    // Marked decoded with a null image, so HasBackground and Background answer from the empty
    // image without decoding anything.
    m_backgroundDecoded = true;
    m_placement = bpCentered;
    const bool printedBackground = m_printBackground;
    m_printBackground = false;
    m_hand = THandLevel::None;
    m_rules = {};
    // Restores the base list indent, which FitListMarkers may have widened.
    m_body->setIndentWidth(ListIndentWidth);
    applyPageToLayouts();
    if (hadBackground || printedBackground)
        Q_EMIT BackgroundChanged();
}

// --- page set-up ----------------------------------------------------------------------------

void TRichDocument::SetPageSetup(const TPageSetup &page)
{
    TPageSetup p = page;
    // Normalized before the comparison, so a set-up that normalizes to the current one changes
    // nothing and sends no signal.
    p.normalize();
    if (p == m_page)
        return;
    m_page = p;
    applyPageToLayouts();
    Q_EMIT PageSetupChanged();
}

void TRichDocument::SetSheetGap(double px)
{
    // Held between 0 and 1000; NaN or infinity becomes 0.
    px = qIsFinite(px) ? qBound(0.0, px, 1000.0) : 0.0;
    if (px == m_sheetGap)
        return;
    m_sheetGap = px;
    applyPageToLayouts();
}

double TRichDocument::PageStrideDev() const
{
    // The gap is kept in the same format units as the root frame's margins and converted to device
    // pixels here. Sheet height plus gap is the distance from the top of one sheet to the top of
    // the next.
    return m_page.sheetSizeDev().height() + RichLayout::fmtToDev(m_sheetGap);
}

void TRichDocument::applyPageToLayouts()
{
    // Every setter below lays the whole body out again: set only what changed.
    const QSizeF page(m_page.sheetSizeDev().width(), PageStrideDev());
    if (m_body->pageSize() != page)
        m_body->setPageSize(page);
    // Root frame margins are 96 dpi lengths to Qt's layout.
    QTextFrameFormat ff = m_body->rootFrame()->frameFormat();
    // Centimetres go to device pixels, then to format units, the units Qt's layout takes for frame
    // margins.
    const double l = RichLayout::devToFmt(RichLayout::cmToDev(m_page.leftCm));
    const double t = RichLayout::devToFmt(RichLayout::cmToDev(m_page.topCm));
    const double r = RichLayout::devToFmt(RichLayout::cmToDev(m_page.rightCm));
    // The gap is added to the bottom margin, so the text of each page stops at the sheet's own
    // bottom margin and never enters the gap.
    const double b = RichLayout::devToFmt(RichLayout::cmToDev(m_page.bottomCm)) + m_sheetGap;
    // Padding and border are checked as well, so any padding or border is removed. When all six
    // values already match, nothing is set and no relayout happens.
    if (ff.leftMargin() != l || ff.topMargin() != t || ff.rightMargin() != r || ff.bottomMargin() != b ||
        ff.padding() != 0 || ff.border() != 0) {
        ff.setLeftMargin(l);
        ff.setTopMargin(t);
        ff.setRightMargin(r);
        ff.setBottomMargin(b);
        ff.setPadding(0);
        ff.setBorder(0);
        m_body->rootFrame()->setFrameFormat(ff);
    }
    // Header and footer are one strip each, as wide as the text; never paginated.
    const double width = TextRectDev().width();
    for (QTextDocument *part : {m_header, m_footer}) {
        if (part->documentMargin() != 0)
            part->setDocumentMargin(0);
        if (part->textWidth() != width)
            part->setTextWidth(width);
    }
}

// Brings every part back to the reference device and the current page before laying out; a part
// already on that device is left alone.
void TRichDocument::Format()
{
    // A host (an editor item) may have bound a part to a device of its own.
    for (QTextDocument *part : {m_body, m_header, m_footer}) {
        if (part->documentLayout()->paintDevice() != RichLayout::device())
            RichLayout::attach(part);
    }
    applyPageToLayouts();
    m_body->pageCount(); // lays the whole body out
}

int TRichDocument::PageCount()
{
    Format();
    // Goes through Format first, so the count reflects the current page set-up and device.
    return m_body->pageCount();
}

QSizeF TRichDocument::SheetSizeDev() const
{
    return m_page.sheetSizeDev();
}

QRectF TRichDocument::TextRectDev() const
{
    const QSizeF sheet = SheetSizeDev();
    const double l = RichLayout::cmToDev(m_page.leftCm);
    const double t = RichLayout::cmToDev(m_page.topCm);
    const double r = RichLayout::cmToDev(m_page.rightCm);
    const double b = RichLayout::cmToDev(m_page.bottomCm);
    // The margins are subtracted from the sheet, and qMax keeps each side at least 1 pixel even
    // when the margins cover the sheet.
    return QRectF(l, t, qMax(1.0, sheet.width() - l - r), qMax(1.0, sheet.height() - t - b));
}

// --- background -----------------------------------------------------------------------------

QImage TRichDocument::Background() const
{
    // The bytes may be loaded without being decoded. The first call decodes them, applies their
    // recorded resolution and keeps the result, so later calls return the same image.
    if (!m_backgroundDecoded) {
        m_background = DecodePicture(m_backgroundBytes);
        PictureResolution::Apply(m_background, m_backgroundBytes);
        m_backgroundDecoded = true;
        // Bytes that do not decode are dropped, so HasBackground turns false. A decoded background
        // is also recorded in m_decoded under key -1 with its bytes.
        if (m_background.isNull())
            m_backgroundBytes.clear(); // a letter paper that does not decode is dropped
        else
            m_decoded.insert(-1, m_backgroundBytes, m_background);
    }
    return m_background;
}

bool TRichDocument::HasBackground() const
{
    // Answers without decoding: before the first Background call, any stored bytes count as a
    // background.
    return m_backgroundDecoded ? !m_background.isNull() : !m_backgroundBytes.isEmpty();
}

void TRichDocument::SetBackground(const QImage &image, const QByteArray &stored)
{
    m_background = image;
    // A null image clears the stored bytes; the signal goes out on every call, changed or not.
    m_backgroundBytes = image.isNull() ? QByteArray() : stored;
    m_backgroundDecoded = true;
    Q_EMIT BackgroundChanged();
}

bool TRichDocument::LoadBackgroundFile(const QString &fileName, bool *tooLarge)
{
    QByteArray kept;
    // The image is stored with the file's own bytes when PictureFileToKeep kept them, and with
    // empty bytes otherwise.
    const QImage img = ReadLetterPaper(fileName, tooLarge, &kept);
    if (img.isNull())
        return false;
    SetBackground(img, kept);
    return true;
}

QImage TRichDocument::ReadLetterPaper(const QString &fileName, bool *tooLarge, QByteArray *kept)
{
    QImage img = ReadPictureFile(fileName, tooLarge);
    if (img.isNull())
        return img;
    // The resolution comes from the file's first bytes, and it replaces whatever the reader set on
    // the image.
    PictureResolution::Apply(img, PictureResolution::FileHead(fileName));
    if (kept)
        *kept = PictureFileToKeep(fileName);
    return img;
}

QByteArray TRichDocument::PictureFileToKeep(const QString &fileName)
{
    // A JPEG stored as PNG grows several times over, and printed it would be encoded again.
    QFile file(fileName);
    // Only JPEG and PNG files up to MaxKeptPictureBytes are kept as they are; anything else gives
    // empty bytes.
    const QByteArray format = QImageReader::imageFormat(fileName);
    if ((format != "jpeg" && format != "png") || file.size() > MaxKeptPictureBytes ||
        !file.open(QIODevice::ReadOnly))
        return {};
    // One byte more than the limit is read, so a file longer than its checked size is still
    // refused.
    QByteArray bytes = file.read(MaxKeptPictureBytes + 1);
    return bytes.size() <= MaxKeptPictureBytes ? bytes : QByteArray();
}

bool TRichDocument::ExportBackground(const QString &fileName) const
{
    const QImage img = Background();
    if (img.isNull())
        return false;
    // Written as BMP whatever the source format was; false when there is no background or the
    // write fails.
    QImageWriter writer(fileName, "bmp");
    return writer.write(img);
}

void TRichDocument::SetBackgroundPlacement(TBackgroundPlacement placement)
{
    // Values outside the enum and the current placement are ignored, with no signal.
    if (placement < bpCentered || placement > bpTopLeft || placement == m_placement)
        return;
    m_placement = placement;
    Q_EMIT BackgroundChanged();
}

void TRichDocument::SetPrintBackground(bool on)
{
    if (on == m_printBackground)
        return;
    m_printBackground = on;
    Q_EMIT BackgroundChanged();
}

// --- items ----------------------------------------------------------------------------------

void TRichDocument::rebuildItems() const
{
    // Each block adds, in order: a zero-length marker item when it is in a list, one item per
    // picture character (a fragment of n equal pictures gives n items), and one item per text
    // fragment. A listed paragraph holding "ab", a picture and "c" in another format gives Marker,
    // Text(2), Picture(1), Text(1). Formats go into m_itemFormats at the same indexes.
    m_items.clear();
    m_itemFormats.clear();
    int blockNo = 0;
    for (QTextBlock b = m_body->begin(); b.isValid(); b = b.next(), ++blockNo) {
        const int first = int(m_items.size());
        if (b.textList()) {
            m_items.push_back({TItemKind::ListMarker, b.position(), 0, blockNo, false});
            m_itemFormats.push_back(b.charFormat());
        }
        bool hasText = false;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            if (cf.isImageFormat()) {
                for (int k = 0; k < f.length(); ++k) {
                    m_items.push_back({TItemKind::Picture, f.position() + k, 1, blockNo, false});
                    m_itemFormats.push_back(cf);
                }
            } else {
                m_items.push_back({TItemKind::Text, f.position(), f.length(), blockNo, false});
                m_itemFormats.push_back(cf);
                hasText = true;
            }
        }
        // Only a paragraph with no fragments at all gets the empty text item; a paragraph holding
        // only pictures has its picture items instead.
        if (!hasText && int(m_items.size()) == first + (b.textList() ? 1 : 0)) {
            // An empty paragraph still holds one (empty) text item.
            m_items.push_back({TItemKind::Text, b.position(), 0, blockNo, false});
            m_itemFormats.push_back(b.charFormat());
        }
        // Every block adds at least one item, so its first item exists; marking it lets
        // ExpandToParagraphs find paragraph bounds.
        m_items[first].paraStart = true;
    }
    m_itemsValid = true;
}

int TRichDocument::ItemCount() const
{
    // The view is rebuilt first if an edit made it stale.
    if (!m_itemsValid)
        rebuildItems();
    return int(m_items.size());
}

TRichItem TRichDocument::Item(int i) const
{
    if (i < 0 || i >= ItemCount())
        return {};
    return m_items[i];
}

QString TRichDocument::ItemText(int i) const
{
    if (i < 0 || i >= ItemCount())
        return {};
    const TRichItem &it = m_items[i];
    // Markers, pictures and empty text items give an empty string.
    if (it.kind != TItemKind::Text || it.length == 0)
        return {};
    QTextCursor c(m_body);
    c.setPosition(it.position);
    c.setPosition(it.position + it.length, QTextCursor::KeepAnchor);
    return c.selectedText();
}

QTextCharFormat TRichDocument::ItemStyle(int i) const
{
    if (i < 0 || i >= ItemCount())
        return {};
    return m_itemFormats[i];
}

bool TRichDocument::SetItemText(int i, const QString &text)
{
    if (i < 0 || i >= ItemCount() || m_items[i].kind != TItemKind::Text)
        return false;
    // Line and paragraph breaks would split the item: a replaced text stays on its line.
    QString clean = text;
    for (QChar &ch : clean) {
        if (ch == u'\n' || ch == u'\r' || ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator ||
            ch == ObjectChar)
            ch = u' ';
    }
    TRichItem &it = m_items[i];
    // The body's change signal is ignored for this edit, and the view is patched by hand below, so
    // every item index stays valid.
    m_ownEdit = true;
    QTextCursor c(m_body);
    c.setPosition(it.position);
    c.setPosition(it.position + it.length, QTextCursor::KeepAnchor);
    // Inserting in the item's recorded format keeps the item's style for the new text.
    c.insertText(clean, m_itemFormats[i]);
    m_ownEdit = false;
    // Later items move by the change in length: replacing "abc" at 10 with "hello" gives a delta
    // of 2, so an item at 13 moves to 15.
    const int delta = int(clean.size()) - it.length;
    it.length = int(clean.size());
    for (int j = i + 1; j < m_items.size(); ++j)
        m_items[j].position += delta;
    return true;
}

void TRichDocument::TransformItemTexts(const std::function<std::optional<QString>(const QString &)> &fn)
{
    // The count is taken once. SetItemText keeps the view valid and the indexes fixed, so each
    // text item is visited exactly once; a nullopt from fn leaves the item as it is.
    const int n = ItemCount();
    for (int i = 0; i < n; ++i) {
        if (m_items[i].kind != TItemKind::Text)
            continue;
        if (const std::optional<QString> u = fn(ItemText(i)))
            SetItemText(i, *u);
    }
}

int TRichDocument::ItemListNo(int i) const
{
    if (i < 0 || i >= ItemCount())
        return -1;
    return listNoOf(m_body->findBlockByNumber(m_items[i].block));
}

int TRichDocument::listNoOf(const QTextBlock &block) const
{
    const QTextList *list = block.textList();
    if (!list)
        return -1;
    // The number is the ListNumber that AddListStyle put on the pool format; a list whose format
    // lacks it gives -1, as does a paragraph in no list.
    const QVariant v = list->format().property(ListNumber);
    return v.isValid() ? v.toInt() : -1;
}

// A position maps to the item holding the character just before it; at a paragraph's start, it
// maps to the paragraph's first item, its marker when the paragraph is listed. With Text at 10 of
// length 3 and a Picture at 13, position 14 gives the picture and 13 the text. Failing that, the
// last item of the block starting at or before the position is used; a position past the document
// gives the last item.
int TRichDocument::ItemAt(int position) const
{
    const int n = ItemCount();
    if (n == 0)
        return -1;
    const QTextBlock b = m_body->findBlock(position);
    if (!b.isValid())
        return n - 1;
    const int blockNo = b.blockNumber();
    int firstOfBlock = -1;
    int lastBefore = -1;
    for (int i = 0; i < n; ++i) {
        const TRichItem &it = m_items[i];
        if (it.block < blockNo)
            continue;
        if (it.block > blockNo)
            break;
        if (firstOfBlock < 0)
            firstOfBlock = i;
        if (position == b.position())
            return firstOfBlock;
        if (it.position <= position - 1 && position - 1 < it.position + it.length)
            return i;
        if (it.position <= position)
            lastBefore = i;
    }
    return lastBefore >= 0 ? lastBefore : firstOfBlock;
}

void TRichDocument::SelectionItems(const QTextCursor &cursor, int &first, int &last) const
{
    if (!cursor.hasSelection()) {
        first = last = ItemAt(cursor.position());
        return;
    }
    // position + 1 makes first the item holding the first selected character.
    first = ItemAt(cursor.selectionStart() + 1);
    // A selection starting at a paragraph start begins with the paragraph's first item.
    if (m_body->findBlock(cursor.selectionStart()).position() == cursor.selectionStart())
        first = ItemAt(cursor.selectionStart());
    // The item holding the character just before selectionEnd, which is the last selected one.
    last = ItemAt(cursor.selectionEnd());
}

void TRichDocument::ExpandToParagraphs(int &first, int &last) const
{
    const int n = ItemCount();
    if (n == 0) {
        first = last = -1;
        return;
    }
    // Clamped with last never before first, then both are widened to whole paragraphs by the
    // paraStart marks. An empty view gives -1 for both.
    first = qBound(0, first, n - 1);
    last = qBound(first, last, n - 1);
    while (first > 0 && !m_items[first].paraStart)
        --first;
    while (last + 1 < n && !m_items[last + 1].paraStart)
        ++last;
}

// The body's non-picture text joined with no separator between paragraphs; header and footer are
// left out.
QString TRichDocument::ContentText() const
{
    QString out;
    for (QTextBlock b = m_body->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().isImageFormat())
                out += f.text();
        }
    }
    return out;
}

// --- styles ---------------------------------------------------------------------------------

QTextCharFormat TRichDocument::TextStyleAt(const QTextCursor &caret)
{
    return caret.charFormat();
}

QTextBlockFormat TRichDocument::ParaStyleAt(const QTextCursor &caret)
{
    return caret.blockFormat();
}

void TRichDocument::ApplyTextConversion(QTextCursor &selection, int id, const TTextConversion &convert)
{
    // Without a selection, the caret's format is converted, and that format governs the next typed
    // text.
    if (!selection.hasSelection()) {
        selection.setCharFormat(convert(selection.charFormat(), id));
        return;
    }
    QTextDocument *doc = selection.document();
    // Ranges are collected before any edit. Format changes move no text, so their positions stay
    // valid while they are applied.
    const QVector<TRange> ranges = fragmentsIn(doc, selection.selectionStart(), selection.selectionEnd());
    QHash<int, QTextCharFormat> converted; // one call per distinct style
    for (const TRange &r : ranges) {
        // convert runs once per distinct format index, so every run of one style gets the same
        // result.
        if (!converted.contains(r.formatIndex)) {
            QTextCharFormat out = convert(r.format, id);
            // A picture keeps what makes it a picture whatever the conversion returns.
            if (r.format.isImageFormat() && !out.isImageFormat()) {
                // Merging the result into the picture's own format and restoring its object type
                // keeps the picture's name and size while it takes the new properties.
                QTextCharFormat merged = r.format;
                merged.merge(out);
                merged.setObjectType(r.format.objectType());
                out = merged;
            }
            converted.insert(r.formatIndex, out);
        }
    }
    QTextCursor c(doc);
    // All changes form one edit block, and so one undo step.
    c.beginEditBlock();
    for (const TRange &r : ranges) {
        c.setPosition(r.from);
        c.setPosition(r.to, QTextCursor::KeepAnchor);
        c.setCharFormat(converted.value(r.formatIndex));
    }
    c.endEditBlock();
}

// Converts each paragraph from the one holding the selection start through the one holding its
// end, with one convert call per distinct block format and all in one edit block. Without a
// selection this is the caret's paragraph.
void TRichDocument::ApplyParaConversion(QTextCursor &selection, int id, const TParaConversion &convert)
{
    QTextDocument *doc = selection.document();
    const QTextBlock first = doc->findBlock(selection.selectionStart());
    const QTextBlock last = doc->findBlock(selection.selectionEnd());
    QHash<int, QTextBlockFormat> converted;
    QTextCursor c(doc);
    c.beginEditBlock();
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        const int idx = b.blockFormatIndex();
        if (!converted.contains(idx))
            converted.insert(idx, convert(b.blockFormat(), id));
        c.setPosition(b.position());
        c.setBlockFormat(converted.value(idx));
        if (b == last)
            break;
    }
    c.endEditBlock();
}

double TRichDocument::LeftIndent(const QTextBlockFormat &style)
{
    // The block keeps the value as fmtToDev of what is set, and the getter turns it back with
    // devToFmt, so a value set and read again comes back the same; the same holds for the right
    // and first-line indents.
    return RichLayout::devToFmt(style.leftMargin());
}

void TRichDocument::SetLeftIndent(QTextBlockFormat &style, double px)
{
    style.setLeftMargin(RichLayout::fmtToDev(px));
}

double TRichDocument::RightIndent(const QTextBlockFormat &style)
{
    return RichLayout::devToFmt(style.rightMargin());
}

void TRichDocument::SetRightIndent(QTextBlockFormat &style, double px)
{
    style.setRightMargin(RichLayout::fmtToDev(px));
}

double TRichDocument::FirstIndent(const QTextBlockFormat &style)
{
    return RichLayout::devToFmt(style.textIndent());
}

void TRichDocument::SetFirstIndent(QTextBlockFormat &style, double px)
{
    style.setTextIndent(RichLayout::fmtToDev(px));
}

int TRichDocument::LineSpacing(const QTextBlockFormat &style)
{
    // A fixed height reports 0, and a height that is neither fixed nor proportional reports single
    // spacing, 100.
    if (style.lineHeightType() == QTextBlockFormat::FixedHeight)
        return 0;
    if (style.lineHeightType() != QTextBlockFormat::ProportionalHeight)
        return 100;
    return qRound(style.lineHeight());
}

// Turns the stored fixed height from FormatDpi pixels into millimetres, rounded to hundredths; 0
// for any other height type.
double TRichDocument::FixedLineHeightMm(const QTextBlockFormat &style)
{
    if (style.lineHeightType() != QTextBlockFormat::FixedHeight)
        return 0;
    // Qt keeps the height in 96 dpi pixels and scales it to the layout device.
    return std::round(style.lineHeight() * 25.4 / RichLayout::FormatDpi * 100) / 100;
}

void TRichDocument::SetFixedLineHeightMm(QTextBlockFormat &style, double mm)
{
    // Clamped to the paper-rule pitch range, 3 to 50 mm, before it becomes FormatDpi pixels.
    style.setLineHeight(std::clamp(mm, MinRulePitchMm, MaxRulePitchMm) * RichLayout::FormatDpi / 25.4,
                        QTextBlockFormat::FixedHeight);
}

void TRichDocument::SetPaperRules(const TPaperRules &rules)
{
    m_rules = rules;
    // Unruled or non-finite rules become no rules. Otherwise the pitch is clamped to 3 to 50 mm
    // and the first rule to 0 to 2000 mm.
    if (!m_rules.ruled() || !std::isfinite(m_rules.pitchMm) || !std::isfinite(m_rules.firstMm)) {
        m_rules = {};
        return;
    }
    m_rules.pitchMm = std::clamp(m_rules.pitchMm, MinRulePitchMm, MaxRulePitchMm);
    m_rules.firstMm = std::clamp(m_rules.firstMm, 0.0, 2000.0);
}

void TRichDocument::SetLineSpacing(QTextBlockFormat &style, int percent)
{
    style.setLineHeight(percent, QTextBlockFormat::ProportionalHeight);
}

namespace {
// Paragraph spacing is given in points and kept as the block's 96 dpi margins.
int pointsOf(double px)
{
    // Rounded points from 96 dpi pixels: 20 px gives 15 pt, and pxOf turns 15 pt back into 20 px.
    return qRound(px * 72.0 / 96.0);
}
double pxOf(int points)
{
    return points * 96.0 / 72.0;
}
} // namespace

int TRichDocument::SpaceBefore(const QTextBlockFormat &style)
{
    return pointsOf(style.topMargin());
}

void TRichDocument::SetSpaceBefore(QTextBlockFormat &style, int points)
{
    // No spacing is no property, so a paragraph set back to 0 shares its old style again.
    if (points <= 0)
        style.clearProperty(QTextFormat::BlockTopMargin);
    else
        style.setTopMargin(pxOf(points));
}

int TRichDocument::SpaceAfter(const QTextBlockFormat &style)
{
    return pointsOf(style.bottomMargin());
}

void TRichDocument::SetSpaceAfter(QTextBlockFormat &style, int points)
{
    // The same rule as SetSpaceBefore, applied to the space below the paragraph.
    if (points <= 0)
        style.clearProperty(QTextFormat::BlockBottomMargin);
    else
        style.setBottomMargin(pxOf(points));
}

// --- lists ----------------------------------------------------------------------------------

QTextListFormat TRichDocument::BulletListStyle(double markerSize)
{
    // One level, a middle-dot marker in the family named Symbol, no first-line indent and a left
    // indent of one step. canonical puts the properties in key order, so styles built here compare
    // equal as Qt formats.
    QTextListFormat f;
    f.setStyle(QTextListFormat::ListDisc);
    f.setIndent(1);
    f.setProperty(ListMarkerFamily, QStringLiteral("Symbol"));
    f.setProperty(ListMarkerSize, markerSize);
    f.setProperty(ListMarkerText, QString(QChar(0x00B7)));
    f.setProperty(ListFirstIndent, 0.0);
    f.setProperty(ListLeftIndent, double(ListIndentWidth));
    return canonical(f);
}

QTextListFormat TRichDocument::NumberListStyle(const QString &family, double markerSize)
{
    QTextListFormat f;
    f.setStyle(QTextListFormat::ListDecimal);
    f.setIndent(1);
    // An empty prefix and a dot after the number, so the third item reads "3.".
    f.setNumberPrefix(QString());
    f.setNumberSuffix(QStringLiteral("."));
    f.setProperty(ListMarkerFamily, family);
    f.setProperty(ListMarkerSize, markerSize);
    f.setProperty(ListFirstIndent, 0.0);
    f.setProperty(ListLeftIndent, double(ListIndentWidth));
    return canonical(f);
}

bool TRichDocument::IsNumberedStyle(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman:
        return true;
    default:
        return false;
    }
}

QTextListFormat TRichDocument::ListStyle(int no) const
{
    // An unknown number gives a default list format.
    if (no < 0 || no >= m_lists.size())
        return {};
    return m_lists[no].format;
}

int TRichDocument::FindListStyle(const QTextListFormat &style) const
{
    // The first pool entry with the same look wins.
    const QMap<int, QVariant> want = listLook(style);
    for (int i = 0; i < m_lists.size(); ++i) {
        if (listLook(m_lists[i].format) == want)
            return i;
    }
    return -1;
}

int TRichDocument::AddListStyle(const QTextListFormat &style, bool standard)
{
    TListEntry e;
    // Stored in key order, then marked as standard or not and given its own pool index as
    // ListNumber, which listNoOf later reads from the paragraphs using it.
    e.format = canonical(style);
    e.format.clearProperty(ListNumber);
    e.format.setProperty(ListStandard, standard);
    e.format.setProperty(ListNumber, int(m_lists.size()));
    m_lists.push_back(e);
    return int(m_lists.size()) - 1;
}

bool TRichDocument::ListHasNumberedLevel(int no) const
{
    return no >= 0 && no < m_lists.size() && IsNumberedStyle(m_lists[no].format.style());
}

bool TRichDocument::ListAllLevelsNumbered(int no) const
{
    // Our list styles have one level.
    return ListHasNumberedLevel(no);
}

void TRichDocument::ApplyListStyle(QTextCursor &selection, int no)
{
    // Only body selections and known pool numbers are handled; anything else is ignored.
    if (no < 0 || no >= m_lists.size() || selection.document() != m_body)
        return;
    const QTextBlock first = m_body->findBlock(selection.selectionStart());
    const QTextBlock last = m_body->findBlock(selection.selectionEnd());
    TListEntry &e = m_lists[no];
    // No edit block here: Qt updates list membership only outside of one.
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        QTextList *current = b.textList();
        // An entry with no list, or with an empty one, gets a new Qt list created at this
        // paragraph, and later paragraphs are added to it. A paragraph in another list leaves that
        // list first and keeps its own indent.
        if (!(e.list && e.list->count() > 0)) {
            if (current)
                leaveList(current, b);
            QTextCursor at(b);
            e.list = at.createList(e.format);
        } else if (current != e.list) {
            if (current)
                leaveList(current, b);
            e.list->add(b);
        }
        if (b == last)
            break;
    }
    // List membership adds or removes marker items, so the view is rebuilt on next use.
    m_itemsValid = false;
}

void TRichDocument::RemoveLists(QTextCursor &selection)
{
    // Takes each paragraph from the selection start's through the end's out of its list, each
    // keeping its own indent, in one edit block.
    QTextDocument *doc = selection.document();
    const QTextBlock first = doc->findBlock(selection.selectionStart());
    const QTextBlock last = doc->findBlock(selection.selectionEnd());
    QTextCursor c(doc);
    c.beginEditBlock();
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (QTextList *list = b.textList())
            leaveList(list, b);
        if (b == last)
            break;
    }
    c.endEditBlock();
    m_itemsValid = false;
}

namespace {
// The look of the first character of a paragraph that a list marker should share.
std::optional<QTextCharFormat> firstCharacterLook(const QTextBlock &b)
{
    // Copies only the family, the sizes, the weight, italic and the colour of the first non-empty
    // text fragment; nullopt for a paragraph of pictures only or with no text.
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        if (f.isImageFormat() || it.fragment().text().isEmpty())
            continue;
        QTextCharFormat look;
        for (int key : {int(QTextFormat::FontFamilies), int(QTextFormat::FontPointSize),
                        int(QTextFormat::FontPixelSize), int(QTextFormat::FontWeight),
                        int(QTextFormat::FontItalic), int(QTextFormat::ForegroundBrush)})
            if (f.hasProperty(key))
                look.setProperty(key, f.property(key));
        return look;
    }
    return std::nullopt;
}

bool sameLook(const QTextCharFormat &mark, const QTextCharFormat &look)
{
    // A property missing on both sides reads as two invalid QVariants, which count as equal.
    for (int key :
         {int(QTextFormat::FontFamilies), int(QTextFormat::FontPointSize), int(QTextFormat::FontPixelSize),
          int(QTextFormat::FontWeight), int(QTextFormat::FontItalic), int(QTextFormat::ForegroundBrush)})
        if (mark.property(key) != look.property(key))
            return false;
    return true;
}
} // namespace

bool TRichDocument::FitListMarkers(bool joinLastStep)
{
    // Qt draws a list marker in its paragraph's own character format (the paragraph mark), which
    // need not be the format of the text; and right-aligned before the text, so a wide number
    // reaches into the page margin unless the list indent makes room for it.
    bool changed = false;
    // The widest number marker plus a space, in format units; it sets the indent step at the end.
    // The return value reports mark changes only, not a changed indent.
    double widest = 0;
    QTextCursor step(m_body);
    // All mark changes of one call form one undo step. The step opens only at the first change and
    // is joined to the previous one when joinLastStep asks for it and undo is available.
    bool stepOpen = false;
    for (QTextBlock b = m_body->begin(); b.isValid(); b = b.next()) {
        QTextList *list = b.textList();
        if (!list)
            continue;
        if (const std::optional<QTextCharFormat> look = firstCharacterLook(b);
            look && !sameLook(b.charFormat(), *look)) {
            if (!stepOpen) {
                if (joinLastStep && m_body->isUndoAvailable())
                    step.joinPreviousEditBlock();
                else
                    step.beginEditBlock();
                stepOpen = true;
            }
            QTextCharFormat mark = b.charFormat();
            for (int key : {int(QTextFormat::FontFamilies), int(QTextFormat::FontPointSize),
                            int(QTextFormat::FontPixelSize), int(QTextFormat::FontWeight),
                            int(QTextFormat::FontItalic), int(QTextFormat::ForegroundBrush)}) {
                // Properties the text lacks are cleared from the mark, so the marker falls back to
                // the same defaults as the text.
                if (look->hasProperty(key))
                    mark.setProperty(key, look->property(key));
                else
                    mark.clearProperty(key);
            }
            step.setPosition(b.position());
            step.setBlockCharFormat(mark);
            changed = true;
        }
        if (!IsNumberedStyle(list->format().style()))
            continue;
        // The mark's font is resolved against the document's default font and measured on the
        // reference device, the device the layout uses.
        const QFont font(b.charFormat().font().resolve(m_body->defaultFont()), RichLayout::device());
        const QFontMetricsF metrics(font, RichLayout::device());
        const double width = metrics.horizontalAdvance(list->itemText(b)) + metrics.horizontalAdvance(u' ');
        widest = std::max(widest, RichLayout::devToFmt(width));
    }
    if (stepOpen)
        step.endEditBlock();
    // The indent step does not drop below 24: a widest marker of 30.2 gives 31, and one of 10
    // keeps 24.
    const int indent = std::max(ListIndentWidth, int(std::ceil(widest)));
    if (m_body->indentWidth() != indent)
        m_body->setIndentWidth(indent);
    return changed;
}

// --- pictures -------------------------------------------------------------------------------

QImage TRichDocument::DecodePicture(const QByteArray &bytes, qint64 *pixelBudget, bool *tooLarge)
{
    // The header is read first, and the picture is refused before decoding when it breaks the
    // side, area or reader limits or exceeds the caller's remaining pixel budget. A decoded
    // picture takes its pixels from the budget: with 1,000,000 left, 800 x 600 leaves 520,000, and
    // a following 800 x 700 is refused as too large.
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    const QSize size = reader.size();
    // A size the header does not give yields a null image, without marking it as too large.
    if (!size.isValid())
        return {};
    const qint64 pixels = qint64(size.width()) * size.height();
    if (!fitsLimits(size, reader.imageFormat()) || (pixelBudget && pixels > *pixelBudget)) {
        if (tooLarge)
            *tooLarge = true;
        return {};
    }
    QImage img = reader.read();
    if (pixelBudget && !img.isNull())
        *pixelBudget -= pixels;
    return img;
}

QImage TRichDocument::ReadPictureFile(const QString &fileName, bool *tooLarge)
{
    QImageReader reader(fileName);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    // When the header gives no size, the picture is decoded anyway and its real size is checked
    // afterwards.
    if (size.isValid() && !fitsLimits(size, reader.imageFormat())) {
        if (tooLarge)
            *tooLarge = true;
        return {};
    }
    QImage img = reader.read();
    if (!acceptableSize(img.size())) {
        if (tooLarge)
            *tooLarge = true;
        return {};
    }
    return img;
}

bool TRichDocument::PictureOverLimits(const QByteArray &bytes)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    const QSize size = reader.size();
    // False when the size cannot be read, so only pictures known to exceed the limits count.
    return size.isValid() && !fitsLimits(size, reader.imageFormat());
}

void TRichDocument::forEachPicture(const std::function<void(const QImage &)> &fn) const
{
    // Names are tracked per part: a resource drawn several times in one part is passed once, but
    // the same name in two parts is looked up in each.
    for (QTextDocument *part : {m_body, m_header, m_footer}) {
        QSet<QString> seen;
        for (QTextBlock b = part->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (!f.isImageFormat())
                    continue;
                const QString name = f.toImageFormat().name();
                if (seen.contains(name))
                    continue;
                seen.insert(name);
                fn(part->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>());
            }
        }
    }
}

qint64 TRichDocument::PicturePixels() const
{
    qint64 pixels = 0;
    forEachPicture([&pixels](const QImage &img) { pixels += qint64(img.width()) * img.height(); });
    return pixels;
}

QSizeF TRichDocument::PictureSize(const QImage &image)
{
    // A picture's file says how many dots it puts in an inch; a scan of 300 pixels at 150 dpi
    // is two inches wide. Pictures that do not say are taken at the screen's 96 dpi.
    auto side = [](int pixels, int dotsPerMeter) {
        const double dpi = dotsPerMeter * 0.0254;
        // A resolution outside 10 to 10000 dpi, including none at all (0 dots per metre), keeps
        // the pixel count. Otherwise each side is at least 1.
        return dpi >= 10 && dpi <= 10000 ? qMax(1, qRound(pixels * 96.0 / dpi)) : pixels;
    };
    return QSizeF(side(image.width(), image.dotsPerMeterX()), side(image.height(), image.dotsPerMeterY()));
}

bool TRichDocument::InsertPicture(QTextCursor &at, const QImage &image, const QString &name)
{
    if (image.isNull() || !at.document())
        return false;
    QTextDocument *doc = at.document();
    QString resName;
    // Tries picture1, picture2 and so on, skipping any name the part already holds, so the new
    // resource does not replace another one.
    do {
        resName = QStringLiteral("picture%1").arg(++m_pictureSeq);
    } while (doc->resource(QTextDocument::ImageResource, QUrl(resName)).isValid());
    doc->addResource(QTextDocument::ImageResource, QUrl(resName), image.copy());
    QTextImageFormat f;
    f.setName(resName);
    const QSizeF size = PictureSize(image);
    f.setWidth(size.width());
    f.setHeight(size.height());
    // The picture sits on the baseline at the size PictureSize derives from its resolution; a
    // non-empty display name goes into the PictureName property.
    f.setVerticalAlignment(QTextCharFormat::AlignBaseline);
    if (!name.isEmpty())
        f.setProperty(PictureName, name);
    at.insertImage(f);
    return true;
}

// --- native format: files -------------------------------------------------------------------

QByteArray TRichDocument::SaveNative() const
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    SaveStream(buf);
    return bytes;
}

bool TRichDocument::SaveToFile(const QString &fileName) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the old file as it was.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (!SaveStream(f))
        return false;
    return f.commit();
}

bool TRichDocument::WithinBounds(qint64 nativeBytes) const
{
    // The cheap checks come first: the size of the saved bytes, then the pixels of all distinct
    // pictures.
    if (nativeBytes > MaxNativeBytes || PicturePixels() > MaxDocumentPicturePixels)
        return false;
    // Stored pictures are read back as four bytes a pixel at most.
    const auto fits = [](const QImage &img) {
        return img.isNull() || fitsLimits(img.size(), QImage::Format_ARGB32);
    };
    // Every picture, the background included, must fit the reader limits at four bytes a pixel.
    bool allFit = fits(Background());
    forEachPicture([&](const QImage &img) { allFit = allFit && fits(img); });
    if (!allFit)
        return false;
    // Then the cost of the content is counted paragraph by paragraph over body, header and footer,
    // with each picture character counted once; the walk stops at the first paragraph after which
    // the cost is no longer within bounds.
    TDocumentCost cost(TextRectDev().width());
    for (QTextDocument *part : {m_body, m_header, m_footer}) {
        for (QTextBlock b = part->begin(); b.isValid(); b = b.next()) {
            cost.addParagraph(b.blockFormat(), b.textList() ? b.textList()->format().indent() : 0);
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                const QTextCharFormat cf = f.charFormat();
                if (cf.isImageFormat()) {
                    for (int k = 0; k < f.length(); ++k)
                        cost.addPicture(cf);
                } else {
                    cost.addText(cf, f.text());
                }
            }
            if (!cost.within())
                return false;
        }
    }
    return true;
}

bool TRichDocument::LoadFromFile(const QString &fileName)
{
    QFile f(fileName);
    // A file that cannot be opened leaves an empty document that is not marked as too large.
    if (!f.open(QIODevice::ReadOnly)) {
        Clear();
        m_tooLarge = false;
        return false;
    }
    return LoadStream(f);
}
