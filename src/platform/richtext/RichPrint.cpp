/*
 * Turns a TRichDocument into sheets to show and to print. TRichPrint holds the document and a
 * TPageSource that a subclass's Update builds; PaintPage and PrintSheet give that source, with or
 * without the letter paper, to PagePainter. TPageLayoutPrint prints the document's own sheet,
 * matched to a paper of the printer or scaled down onto the chosen one. TPlainPrint lays a copy of
 * the body out on the chosen paper with fixed margins. PrepareLayout goes before printing, since
 * its jobPage call rebuilds the source the sheets are drawn from.
 */
#include "platform/richtext/RichPrint.h"

#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QPageLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTextFrame>
#include <algorithm>

TRichPrint::~TRichPrint() = default;

void TRichPrint::AssignSource(TRichDocument *doc)
{
    m_doc = doc;
    // Rebuilding at once keeps PageCount and painting from using the source of the previous
    // document.
    Update();
}

int TRichPrint::PageCount() const
{
    const TPageSource &src = source();
    // With no document the source has no body, so there are 0 pages and PaintPage and PrintSheet
    // draw nothing.
    return src.body ? src.body->pageCount() : 0;
}

QSizeF TRichPrint::SheetSizeMm() const
{
    const QSizeF dev = source().sheetDev;
    return QSizeF(RichLayout::devToMm(dev.width()), RichLayout::devToMm(dev.height()));
}

void TRichPrint::PaintPage(QPainter &painter, int page, const QRectF &target) const
{
    if (page < 0 || page >= PageCount())
        return;
    // Screens show the letter paper whether it prints or not: it is what the seller designs on.
    PagePainter::paint(painter, sheetSource(true), page, target);
}

THandLevel TRichPrint::HandLevel() const
{
    return m_handOn && m_doc ? m_doc->HandLevel() : THandLevel::None;
}

TPageSource TRichPrint::sheetSource(bool withPaper, bool printed) const
{
    TPageSource src = source();
    src.background = withPaper ? letterPaper() : QImage();
    // The PDF picture is made only for printed sheets, and only when the letter paper is drawn at
    // all.
    if (printed && m_pdfPaperOn && !src.background.isNull()) {
        // The letters of a run share one decoded picture (RichDocument.h): encoded once.
        if (src.background.cacheKey() != m_pdfPaperKey) {
            m_pdfPaper = TPdfPicture(m_doc ? m_doc->BackgroundBytes() : QByteArray(), src.background);
            m_pdfPaperKey = src.background.cacheKey();
        }
        src.backgroundStandIn = m_pdfPaper.StandIn();
        // Stays true once a non-null picture was used, so PatchPdf patches the output after any
        // such sheet.
        m_pdfPaperDrawn = m_pdfPaperDrawn || !m_pdfPaper.isNull();
    }
    src.hand = HandLevel();
    src.handSeed = m_handSeed;
    return src;
}

QRectF FitSheetOnPaper(const QSizeF &sheetMm, const QSizeF &paperMm)
{
    const QRectF paper(QPointF(0, 0), paperMm);
    // With an unknown size on either side the sheet fills the whole paper.
    if (sheetMm.isEmpty() || paperMm.isEmpty())
        return paper;
    // Sizes within 0.5 mm of each other count as equal: the sheet fills the paper as it is.
    if (qAbs(sheetMm.width() - paperMm.width()) <= 0.5 && qAbs(sheetMm.height() - paperMm.height()) <= 0.5)
        return paper;
    // Capped at 1, so a smaller sheet is centred at its own size and never enlarged. Example: a
    // 297×210 sheet on 210×297 paper gives scale 210/297 ≈ 0.707, size 210×148.5, placed at (0,
    // 74.25).
    const double scale =
        qMin(1.0, qMin(paperMm.width() / sheetMm.width(), paperMm.height() / sheetMm.height()));
    const QSizeF size = sheetMm * scale;
    return QRectF(QPointF((paperMm.width() - size.width()) / 2, (paperMm.height() - size.height()) / 2),
                  size);
}

bool TRichPrint::PatchPdf(QByteArray &pdf) const
{
    // When no printed sheet used the PDF picture there is nothing to patch, and that counts as
    // success.
    return !m_pdfPaperDrawn || m_pdfPaper.Patch(pdf);
}

bool TRichPrint::PatchPdf(QIODevice &file) const
{
    return !m_pdfPaperDrawn || m_pdfPaper.Patch(file);
}

bool TRichPrint::PrintsBackground() const
{
    // An override, when set, wins over the document's own "打印信签" flag; with no document the paper
    // is not printed.
    return m_backgroundOverride.value_or(m_doc && m_doc->PrintBackground());
}

bool TRichPrint::PrepareLayout(const QPageLayout &chosen, const TPrinterPapers *printer, QPageLayout *layout)
{
    m_error.clear();
    m_scaleNote.clear();
    if (!m_doc) {
        m_error = QStringLiteral("没有文档");
        return false;
    }
    *layout = jobPage(chosen, printer);
    if (PageCount() <= 0) {
        m_error = QStringLiteral("文档没有页");
        return false;
    }
    return true;
}

QRectF TRichPrint::SheetTarget(const QPageLayout &paper, int dpi) const
{
    // In whole device pixels, as a paint device measures its paper: the same sheet as a printer
    // of that resolution draws.
    const QRectF paperDev = paper.fullRectPixels(dpi);
    const QSizeF paperMm = paper.fullRect(QPageLayout::Millimeter).size();
    // An empty paper size cannot be scaled into, so the sheet covers the whole paper.
    if (paperMm.isEmpty())
        return QRectF(QPointF(0, 0), paperDev.size());
    const QRectF mm = FitSheetOnPaper(SheetSizeMm(), paperMm);
    // The millimetre rectangle maps to device pixels with separate factors per axis, matching how
    // the device measures its own paper.
    const double sx = paperDev.width() / paperMm.width();
    const double sy = paperDev.height() / paperMm.height();
    return QRectF(mm.x() * sx, mm.y() * sy, mm.width() * sx, mm.height() * sy);
}

void TRichPrint::PrintSheet(QPainter &painter, int page, const QRectF &target) const
{
    if (page < 0 || page >= PageCount())
        return;
    // printed is true, so the sheets take the PDF picture path when the letter paper prints.
    PagePainter::paint(painter, sheetSource(PrintsBackground(), true), page, target);
}

// --- page layout ----------------------------------------------------------------------------

void TPageLayoutPrint::Update()
{
    // Reset first, so that without a document the source is empty and PageCount gives 0.
    m_src = TPageSource();
    if (!m_doc)
        return;
    // Format runs before the sizes are read, so page count, sheet and text rectangle agree with
    // the current page set-up.
    m_doc->Format();
    const TPageSetup &page = m_doc->PageSetup();
    m_src.body = m_doc->body();
    m_src.header = page.headerVisible ? m_doc->header() : nullptr;
    m_src.footer = page.footerVisible ? m_doc->footer() : nullptr;
    m_src.placement = m_doc->BackgroundPlacement();
    m_src.sheetDev = m_doc->SheetSizeDev();
    m_src.textRectDev = m_doc->TextRectDev();
}

QImage TPageLayoutPrint::letterPaper() const
{
    // Decoded only here: a letter printed without its paper never pays for the picture.
    return m_doc ? m_doc->Background() : QImage();
}

bool TPrinterPapers::Holds(const QSizeF &sheetMm) const
{
    if (!known)
        return true;
    const auto holds = [&sheetMm](QSizeF paper) {
        const double tolerance = 0.5;
        // Short side against short side and long against long, so orientation does not matter: a
        // 210×297 sheet fits 297×210 paper.
        const double a = qMin(sheetMm.width(), sheetMm.height()), b = qMax(sheetMm.width(), sheetMm.height());
        return a <= qMin(paper.width(), paper.height()) + tolerance &&
               b <= qMax(paper.width(), paper.height()) + tolerance;
    };
    // A sheet within the printer's largest custom size fits; with no sizes listed any sheet is
    // taken to fit.
    if (!customMaxMm.isEmpty() && holds(customMaxMm))
        return true;
    if (sizes.isEmpty())
        return true;
    return std::any_of(sizes.begin(), sizes.end(),
                       [&holds](const QPageSize &s) { return holds(s.size(QPageSize::Millimeter)); });
}

QPageSize TPrinterPapers::Match(const QPageSize &size) const
{
    // As the printer's own driver matches a page: by its standard id, else by its size in points.
    for (const QPageSize &paper : sizes)
        if (size.id() != QPageSize::Custom && paper.id() == size.id())
            return paper;
    for (const QPageSize &paper : sizes)
        if (paper.sizePoints() == size.sizePoints())
            return paper;
    return size;
}

QPageLayout TPageLayoutPrint::jobPage(const QPageLayout &chosen, const TPrinterPapers *printer)
{
    Update();
    const QSizeF mm = SheetSizeMm();
    if (printer && !printer->Holds(mm)) {
        // Larger than any paper of the printer: printed on the paper chosen for the job,
        // scaled down and centred rather than cut off.
        QPageLayout layout = chosen;
        layout.setMargins(QMarginsF(0, 0, 0, 0));
        // The chosen paper keeps its size; only its orientation follows the sheet's shape, and
        // FitSheetOnPaper later shrinks and centres the sheet on it.
        layout.setOrientation(mm.width() > mm.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
        m_scaleNote = QStringLiteral("信纸大于打印机的纸张，已缩小打印");
        return layout;
    }
    // The sheet goes out as it is laid out: its own size, no printer margins. Page sizes are
    // portrait to Qt, so a wide sheet is a landscape page.
    const bool wide = mm.width() > mm.height();
    // A 297×210 sheet becomes a 210×297 page size with Landscape orientation.
    QPageSize size(wide ? mm.transposed() : mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    if (printer)
        size = printer->Match(size);
    return QPageLayout(size, wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// --- plain ----------------------------------------------------------------------------------

TPlainPrint::TPlainPrint() = default;
TPlainPrint::~TPlainPrint() = default;

void TPlainPrint::FormatPages(const QPageLayout &paper)
{
    // Page sizes are portrait, so a landscape paper is turned to get the width and height the text
    // is laid out on.
    QSizeF mm = paper.pageSize().size(QPageSize::Millimeter);
    if (paper.orientation() == QPageLayout::Landscape)
        mm.transpose();
    FormatPages(mm);
}

void TPlainPrint::FormatPages(const QSizeF &paperMm)
{
    // Papers under 20 mm a side are ignored and the last usable paper size is kept.
    if (paperMm.width() >= 20 && paperMm.height() >= 20)
        m_paperMm = paperMm;
    m_src = TPageSource();
    m_copy.reset();
    if (!m_doc)
        return;
    // A copy: the document keeps its own page set-up for the editor.
    m_copy.reset(m_doc->body()->clone());
    RichLayout::attach(m_copy.get());
    const QSizeF sheet(RichLayout::mmToDev(m_paperMm.width()), RichLayout::mmToDev(m_paperMm.height()));
    m_copy->setPageSize(sheet);
    QTextFrameFormat ff = m_copy->rootFrame()->frameFormat();
    // Frame margins are format pixels: millimetres go to device pixels, then to 96 dpi pixels.
    const double margin = RichLayout::devToFmt(RichLayout::mmToDev(MarginMm));
    ff.setMargin(margin);
    ff.setPadding(0);
    ff.setBorder(0);
    m_copy->rootFrame()->setFrameFormat(ff);
    // Forces the layout now, so the page count and drawing use the copy's own page size.
    m_copy->pageCount();
    m_src.body = m_copy.get();
    m_src.sheetDev = sheet;
    const double m = RichLayout::mmToDev(MarginMm);
    m_src.textRectDev = QRectF(m, m, sheet.width() - 2 * m, sheet.height() - 2 * m);
}

void TPlainPrint::Update()
{
    FormatPages(m_paperMm);
}

QPageLayout TPlainPrint::jobPage(const QPageLayout &chosen, const TPrinterPapers *)
{
    // The body is laid out onto the chosen paper, which is returned unchanged.
    FormatPages(chosen);
    return chosen;
}
