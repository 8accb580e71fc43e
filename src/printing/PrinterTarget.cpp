/*
 * Turns what the print dialog's QPrinter holds into a run's target and its CUPS job options, and
 * picks the queue a task's dialog shows first. PrinterChoices reads the engine's advanced options
 * and then adds duplex and colour. OptionsFromPrinter passes those choices on to JobOptions
 * together with the paper, copies and collation. PrintTargetFrom fills either the PDF file or the
 * queue side of a TPrintTarget, never both.
 */
#include "printing/PrinterTarget.h"

#include "platform/richtext/RichPrinter.h"

#include "printing/JobStore.h"

#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QVariant>

namespace CupsJobs {

namespace {
// Where Qt's CUPS print engine keeps the dialog's advanced job options (name, value, name, ...).
// Not public in Qt, but the same key since Qt 5.
const auto QtCupsOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);
} // namespace

TOptions PrinterChoices(const QPrinter &printer)
{
    TOptions options;
    const QStringList qtOptions = printer.printEngine()->property(QtCupsOptionsKey).toStringList();
    // The list alternates name and value. `i + 1 < size` stops before an unpaired trailing name:
    // with 5 entries the pairs are (0,1) and (2,3), and entry 4 is dropped.
    for (qsizetype i = 0; i + 1 < qtOptions.size(); i += 2)
        SetOption(options, qtOptions.at(i).toUtf8(), qtOptions.at(i + 1).toUtf8());
    switch (printer.duplex()) {
    case QPrinter::DuplexLongSide:
        SetOption(options, "sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        SetOption(options, "sides", "two-sided-short-edge");
        break;
    case QPrinter::DuplexNone:
        SetOption(options, "sides", "one-sided");
        break;
    // Adds no "sides" option, so only the advanced options or the queue decide the duplex.
    case QPrinter::DuplexAuto:
        break; // the queue's default
    }
    // Only grayscale is sent. A colour choice sets nothing and leaves the queue's default.
    if (printer.colorMode() == QPrinter::GrayScale)
        SetOption(options, "print-color-mode", "monochrome");
    return options;
}

TOptions OptionsFromPrinter(const QPrinter &printer, int copies, bool collate)
{
    return JobOptions(PrinterChoices(printer), printer.pageLayout(), copies, collate);
}

} // namespace CupsJobs

QString PreselectedPrinter(TADOConnection &con, int taskXH, bool lastRunFirst)
{
    const QStringList queues = QPrinterInfo::availablePrinterNames();
    QString last = JobStore::LastQueue(con, taskXH);
    // A remembered queue that is no longer installed counts as none, so the fallbacks below apply.
    if (!queues.contains(last))
        last.clear();
    const QString standard = QPrinterInfo::defaultPrinterName();
    const QString first = lastRunFirst ? last : standard;
    if (!first.isEmpty())
        return first;
    if (const QString second = lastRunFirst ? standard : last; !second.isEmpty())
        return second;
    // Qt would take the first name in the alphabet, a shared printer as soon as a local one.
    for (const QPrinterInfo &info : QPrinterInfo::availablePrinters())
        if (!info.isRemote())
            return info.printerName();
    // QList::value gives an empty name when the machine lists no printer.
    return queues.value(0);
}

TPrintTarget PrintTargetFrom(const QPrinter &printer)
{
    TPrintTarget target;
    // A copy count below 1 is raised to 1.
    target.copies = qMax(1, printer.copyCount());
    target.collate = printer.collateCopies();
    target.paper = printer.pageLayout();
    target.resolution = printer.resolution();
    // A file is the target only when the format is PDF and a name is set. Queue, papers and
    // choices then stay empty, so ToFile() is true.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        target.pdfFile = printer.outputFileName();
        return target;
    }
    target.queue = printer.printerName();
    target.papers = PrinterPapers(printer);
    target.choices = CupsJobs::PrinterChoices(printer);
    return target;
}
