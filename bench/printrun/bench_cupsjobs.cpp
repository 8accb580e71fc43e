// Letters handed to CUPS: CPU time per submitted job beyond building the letter (the letter is
// rendered once, before timing).
// Needs a running cupsd and the right to add a queue (root). A held cups-pdf queue of its own
// takes the jobs and is removed at the end.
// Run offscreen: QT_QPA_PLATFORM=offscreen ./bench_cupsjobs [jobs] [--convenience]
//   --convenience: create each job with libcups's cupsCreateJob (which looks the destination up
//   first) instead of the single Create-Job request the program sends, for comparison.
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichPrint.h"
#include "printing/CupsJobs.h"
#include "printing/PrinterTarget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <QProcess>
#include <QScopeGuard>
#include <QTextCursor>
#include <cstdio>
#include <ctime>

#include <cups/cups.h>

namespace {
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

int convenienceSubmit(const QString &queue, const QString &title, const QByteArray &pdf,
                      const CupsJobs::TOptions &options)
{
    cups_option_t *opts = nullptr;
    int n = 0;
    for (const auto &[k, v] : options)
        n = cupsAddOption(k.constData(), v.constData(), n, &opts);
    const QByteArray name = queue.toUtf8();
    const QByteArray jobName = title.toUtf8();
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), jobName.constData(), n, opts);
    cupsFreeOptions(n, opts);
    if (job <= 0)
        return 0;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, jobName.constData(), CUPS_FORMAT_PDF,
                          1) != HTTP_STATUS_CONTINUE)
        return 0;
    cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), size_t(pdf.size()));
    return cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData()) <= IPP_STATUS_OK_CONFLICTING ? job : 0;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool convenience = args.contains(QStringLiteral("--convenience"));
    int jobs = 200;
    for (const QString &a : args)
        if (a.toInt() > 0)
            jobs = a.toInt();

    const QString queue = QStringLiteral("scrivora_bench_%1").arg(QCoreApplication::applicationPid());
    if (QProcess::execute(QStringLiteral("lpadmin"),
                          {QStringLiteral("-p"), queue, QStringLiteral("-v"), QStringLiteral("cups-pdf:/"),
                           QStringLiteral("-E"), QStringLiteral("-m"),
                           QStringLiteral("lsb/usr/cups-pdf/CUPS-PDF_opt.ppd"), QStringLiteral("-o"),
                           QStringLiteral("job-hold-until-default=indefinite")}) != 0) {
        std::fprintf(stderr, "cannot add a queue (is cupsd running, are we root?)\n");
        return 1;
    }
    const auto removeQueue = qScopeGuard([&queue] {
        QProcess::execute(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queue});
    });

    // One letter, rendered as a run renders it; not part of the figures.
    TRichDocument doc;
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("AR PL UKai CN")});
    format.setFontPointSize(16);
    QTextCursor cursor(doc.body());
    cursor.insertText(QStringLiteral("亲爱的张三：感谢您在本店购物，您的支持是我们前进的动力。"), format);
    TPageLayoutPrint print(&doc);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(queue);
    if (!print.PreparePrinter(printer)) {
        std::fprintf(stderr, "cannot prepare the printer: %s\n", qPrintable(print.LastError()));
        return 1;
    }
    const QByteArray pdf = CupsJobs::RenderPdf(print, printer.pageLayout(), QStringLiteral("张三"));
    const CupsJobs::TOptions options = CupsJobs::OptionsFromPrinter(printer, 1, true);

    CupsJobs::TConnection cups;
    QList<int> ids;
    double cpu = 0;
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < jobs; ++i) {
        const QString title = QStringLiteral("收信人%1").arg(i);
        QString error;
        const double t0 = threadCpuMs();
        const int id = convenience ? convenienceSubmit(queue, title, pdf, options)
                                   : cups.Submit(queue, title, pdf, options, &error);
        cpu += threadCpuMs() - t0;
        if (id <= 0) {
            std::fprintf(stderr, "job %d refused: %s %s\n", i, qPrintable(error), cupsLastErrorString());
            return 1;
        }
        ids << id;
    }
    const double wallMs = double(wall.elapsed());
    std::printf(
        "%s: %d jobs of %lld bytes, CPU %.2f ms per job, wall %.2f ms per job, %.1f requests per job\n",
        convenience ? "cupsCreateJob" : "Create-Job", jobs, qlonglong(pdf.size()), cpu / jobs, wallMs / jobs,
        convenience ? 0.0 : double(cups.Requests()) / jobs);

    // Following the jobs is measured by bench_jobfollow.
    return 0;
}
