// The print objects' members that work on a QPrinter: printer support (and so the widgets it
// links) stays out of the window-free core.
#include "platform/richtext/RichPrinter.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

TPrinterPapers PrinterPapers(const QPrinter &printer)
{
    TPrinterPapers papers;
    if (printer.outputFormat() != QPrinter::NativeFormat)
        return papers;
    const QPrinterInfo info(printer);
    if (info.isNull())
        return papers;
    papers.known = true;
    papers.sizes = info.supportedPageSizes();
    if (info.supportsCustomPageSizes())
        papers.customMaxMm = info.maximumPhysicalPageSize().size(QPageSize::Millimeter);
    return papers;
}

bool TRichPrint::PreparePrinter(QPrinter &printer)
{
    m_error.clear();
    m_scaleNote.clear();
    // Qt prints nothing, silently, to a native printer without a queue.
    if (!printer.isValid() ||
        (printer.outputFormat() == QPrinter::NativeFormat && printer.printerName().isEmpty())) {
        m_error = QStringLiteral("没有可用的打印机");
        return false;
    }
    const TPrinterPapers papers = PrinterPapers(printer);
    QPageLayout layout;
    if (!PrepareLayout(printer.pageLayout(),
                       printer.outputFormat() == QPrinter::NativeFormat ? &papers : nullptr, &layout))
        return false;
    if (!layout.isEquivalentTo(printer.pageLayout()) ||
        layout.orientation() != printer.pageLayout().orientation())
        printer.setPageLayout(layout);
    printer.setFullPage(true);
    return true;
}

QRectF TRichPrint::SheetTarget(const QPrinter &printer) const
{
    return SheetTarget(printer.pageLayout(), printer.resolution());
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

void TPlainPrint::FormatPages(const QPrinter &printer)
{
    FormatPages(printer.pageLayout());
}
