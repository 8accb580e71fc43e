#include "platform/richtext/RichPrint.h"

#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#include <QTextFrame>
#include <algorithm>

TRichPrint::~TRichPrint() = default;

void TRichPrint::AssignSource(TRichDocument *doc)
{
    m_doc = doc;
    Update();
}

int TRichPrint::PageCount() const
{
    const TPageSource &src = source();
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

TPageSource TRichPrint::sheetSource(bool withPaper) const
{
    TPageSource src = source();
    src.background = withPaper ? letterPaper() : QImage();
    src.hand = HandLevel();
    src.handSeed = m_handSeed;
    return src;
}

QRectF FitSheetOnPaper(const QSizeF &sheetMm, const QSizeF &paperMm)
{
    const QRectF paper(QPointF(0, 0), paperMm);
    if (sheetMm.isEmpty() || paperMm.isEmpty())
        return paper;
    if (qAbs(sheetMm.width() - paperMm.width()) <= 0.5 && qAbs(sheetMm.height() - paperMm.height()) <= 0.5)
        return paper;
    const double scale = qMin(1.0, qMin(paperMm.width() / sheetMm.width(), paperMm.height() / sheetMm.height()));
    const QSizeF size = sheetMm * scale;
    return QRectF(QPointF((paperMm.width() - size.width()) / 2, (paperMm.height() - size.height()) / 2), size);
}

bool TRichPrint::PrintsBackground() const
{
    return m_backgroundOverride.value_or(m_doc && m_doc->PrintBackground());
}

bool TRichPrint::PreparePrinter(QPrinter &printer)
{
    m_error.clear();
    m_scaleNote.clear();
    if (!m_doc) {
        m_error = QStringLiteral("没有文档");
        return false;
    }
    // Qt prints nothing, silently, to a native printer without a queue.
    if (!printer.isValid() ||
        (printer.outputFormat() == QPrinter::NativeFormat && printer.printerName().isEmpty())) {
        m_error = QStringLiteral("没有可用的打印机");
        return false;
    }
    preparePrinter(printer);
    if (PageCount() <= 0) {
        m_error = QStringLiteral("文档没有页");
        return false;
    }
    printer.setFullPage(true);
    return true;
}

QRectF TRichPrint::SheetTarget(const QPrinter &printer) const
{
    const QRectF paperDev = printer.paperRect(QPrinter::DevicePixel);
    const QSizeF paperMm = printer.paperRect(QPrinter::Millimeter).size();
    if (paperMm.isEmpty())
        return QRectF(QPointF(0, 0), paperDev.size());
    const QRectF mm = FitSheetOnPaper(SheetSizeMm(), paperMm);
    const double sx = paperDev.width() / paperMm.width();
    const double sy = paperDev.height() / paperMm.height();
    return QRectF(mm.x() * sx, mm.y() * sy, mm.width() * sx, mm.height() * sy);
}

void TRichPrint::PrintSheet(QPainter &painter, int page, const QRectF &target) const
{
    if (page < 0 || page >= PageCount())
        return;
    PagePainter::paint(painter, sheetSource(PrintsBackground()), page, target);
}

bool TRichPrint::Print(QPrinter &printer, const QString &title, int copies, bool collate)
{
    if (!PreparePrinter(printer))
        return false;
    const int pages = PageCount();
    copies = qMax(1, copies);
    printer.setDocName(title);
    // The printer makes the copies when it can (one small job); PDF files cannot, so the pages
    // are repeated in the job in the order the collation asks for.
    int rounds = 1;
    int pageRepeats = 1;
    printer.setCopyCount(copies);
    printer.setCollateCopies(collate);
    if (!printer.supportsMultipleCopies() || printer.copyCount() != copies) {
        printer.setCopyCount(1);
        (collate ? rounds : pageRepeats) = copies;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        m_error = QStringLiteral("打印机无法开始打印");
        return false;
    }
    const QRectF target = SheetTarget(printer);
    bool first = true;
    for (int r = 0; r < rounds; ++r) {
        for (int p = 0; p < pages; ++p) {
            for (int k = 0; k < pageRepeats; ++k) {
                if (!first && !printer.newPage()) {
                    painter.end();
                    m_error = QStringLiteral("打印失败");
                    return false;
                }
                first = false;
                PrintSheet(painter, p, target);
            }
        }
    }
    return painter.end();
}

// --- page layout ----------------------------------------------------------------------------

void TPageLayoutPrint::Update()
{
    m_src = TPageSource();
    if (!m_doc)
        return;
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

namespace {
// Whether a sheet fits on one of the printer's papers, either way round.
bool printerHolds(const QPrinter &printer, const QSizeF &sheetMm)
{
    const QPrinterInfo info(printer);
    if (info.isNull())
        return true;
    const auto holds = [&sheetMm](QSizeF paper) {
        const double tolerance = 0.5;
        const double a = qMin(sheetMm.width(), sheetMm.height()), b = qMax(sheetMm.width(), sheetMm.height());
        return a <= qMin(paper.width(), paper.height()) + tolerance &&
               b <= qMax(paper.width(), paper.height()) + tolerance;
    };
    if (info.supportsCustomPageSizes() && holds(info.maximumPhysicalPageSize().size(QPageSize::Millimeter)))
        return true;
    const QList<QPageSize> sizes = info.supportedPageSizes();
    if (sizes.isEmpty())
        return true;
    return std::any_of(sizes.begin(), sizes.end(),
                       [&holds](const QPageSize &s) { return holds(s.size(QPageSize::Millimeter)); });
}
} // namespace

void TPageLayoutPrint::preparePrinter(QPrinter &printer)
{
    Update();
    const QSizeF mm = SheetSizeMm();
    if (printer.outputFormat() == QPrinter::NativeFormat && !printerHolds(printer, mm)) {
        // Larger than any paper of the printer: printed on the paper chosen in the dialog,
        // scaled down and centred rather than cut off.
        QPageLayout layout = printer.pageLayout();
        layout.setMargins(QMarginsF(0, 0, 0, 0));
        layout.setOrientation(mm.width() > mm.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
        printer.setPageLayout(layout);
        m_scaleNote = QStringLiteral("信纸大于打印机的纸张，已缩小打印");
        return;
    }
    // The sheet goes out as it is laid out: its own size, no printer margins. Page sizes are
    // portrait to Qt, so a wide sheet is a landscape page.
    const bool wide = mm.width() > mm.height();
    const QPageSize size(wide ? mm.transposed() : mm, QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    printer.setPageLayout(
        QPageLayout(size, wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
}

// --- plain ----------------------------------------------------------------------------------

TPlainPrint::TPlainPrint() = default;
TPlainPrint::~TPlainPrint() = default;

void TPlainPrint::FormatPages(const QPrinter &printer)
{
    const QPageLayout layout = printer.pageLayout();
    QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
    if (layout.orientation() == QPageLayout::Landscape)
        mm.transpose();
    FormatPages(mm);
}

void TPlainPrint::FormatPages(const QSizeF &paperMm)
{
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
    const double margin = RichLayout::devToFmt(RichLayout::mmToDev(MarginMm));
    ff.setMargin(margin);
    ff.setPadding(0);
    ff.setBorder(0);
    m_copy->rootFrame()->setFrameFormat(ff);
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

void TPlainPrint::preparePrinter(QPrinter &printer)
{
    FormatPages(printer);
}
