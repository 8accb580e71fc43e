// Letters on letter paper against the same letters without it: CPU time and file size of a run
// of 1,000 letters into one PDF file, and CPU time of 100 letters made into print jobs (what a
// job costs before it is handed to CUPS, which takes under a millisecond more).
// The paper is a scan-like JPEG of 1240 x 1754 pixels (A4 at 150 dpi).
// Run offscreen: QT_QPA_PLATFORM=offscreen ./bench_letterpaper [letters] [jobs]
#include "customers/RecipientTable.h"
#include "data/Compression.h"
#include "data/UntDbConnect.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichPrint.h"
#include "printing/CupsJobs.h"
#include "printing/LetterMerge.h"
#include "printing/PrintRun.h"
#include "printing/TaskStore.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextCursor>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {
// Returns the CPU time of the whole process in milliseconds, counting all its threads and not only
// the calling one. Only the difference between two calls is used as a figure.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A scanned letter paper: a printed border and paper grain, as a JPEG of about 420 KB.
QByteArray paperJpeg()
{
    // RGB32 lets each scanline be written directly as QRgb words.
    QImage img(1240, 1754, QImage::Format_RGB32);
    // A fixed seed makes every run draw the same picture, so the JPEG size and the paper figures
    // stay comparable between runs.
    quint32 seed = 7;
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Shifting right by 27 keeps the top 5 bits of the 32-bit state, so grain runs from 0
            // to 31.
            const int grain = int(seed >> 27);
            // The border is a 60-pixel band on every edge.
            const bool border = x < 60 || y < 60 || x >= img.width() - 60 || y >= img.height() - 60;
            // Border pixels get red 170 to 201. Inner pixels darken with grain: for example, grain
            // 31 gives (215, 209, 195).
            line[x] = border ? qRgb(170 + grain, 50, 40) : qRgb(246 - grain, 240 - grain, 226 - grain);
        }
    }
    // 5906 dots per metre is 150 dpi (150 / 0.0254 ≈ 5905.5), so the picture states A4 at 150 dpi.
    img.setDotsPerMeterX(5906);
    img.setDotsPerMeterY(5906);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 80);
    return bytes;
}

// Leaves the placeholders #姓名#, #姓# and #今天# in the text for the merge step to replace per
// recipient.
void letterText(TRichDocument &doc)
{
    QTextCursor c(doc.body());
    QTextCharFormat f;
    f.setFontFamilies({QStringLiteral("AR PL UKai CN")});
    f.setFontPointSize(16);
    const QString para =
        QStringLiteral("感谢您在本店购物，您的支持是我们前进的动力。每一件商品都经过我们仔细挑选和检查，"
                       "希望它能给您带来愉快的使用体验。如有任何问题，请随时与我们联系。");
    c.insertText(QStringLiteral("亲爱的#姓名#："), f);
    for (int i = 0; i < 3; ++i) {
        c.insertBlock();
        c.insertText(para, f);
    }
    c.insertBlock();
    c.insertText(QStringLiteral("#姓#先生/女士，祝您生活愉快！  #今天#"), f);
}

// An empty path gives the letter without paper. Otherwise the picture is loaded as background and
// set to print. The bytes are returned uncompressed; printRun compresses its own copy.
QByteArray letterTemplate(const QString &paperFile)
{
    TRichDocument doc;
    letterText(doc);
    if (!paperFile.isEmpty()) {
        doc.LoadBackgroundFile(paperFile);
        doc.SetPrintBackground(true);
    }
    return doc.SaveNative();
}

// cpu holds milliseconds of process CPU time, and bytes holds the size of the PDF file written.
struct TResult
{
    double cpu = 0;
    qint64 bytes = 0;
};

// One task of `letters` recipients printed into one PDF file, on this thread as the command line
// does.
TResult printRun(const QString &dir, const QByteArray &native, int letters)
{
    const QString db = dir + QStringLiteral("/Quillpost.mdb");
    // The database file is deleted first, so each of the repeated calls starts from an empty
    // database and its task numbers start afresh.
    QFile::remove(db);
    QString why;
    // The task number is kept outside the inner block because that block closes its connection
    // before TPrintRun opens the same file itself.
    int taskXH = 0;
    {
        TADOConnection con(db);
        if (!Database::createDatabase(db, &why) || !con.ensureOpen(&why)) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return {};
        }
        QByteArray stream = native;
        // The template is compressed at level 2 before being stored as ContentStream.
        CompressStream(stream, 2);
        QSqlQuery q(con.database());
        q.prepare(
            QStringLiteral("INSERT INTO Tab_Mail (XH, Title, Status, ContentStream) VALUES (1, 'b', 1, ?)"));
        q.addBindValue(stream);
        q.exec();
        // Only the deal code and the receiver name are filled in for each of the `letters` rows.
        TColumnTable rows = RecipientTable::make();
        rows.setRowCount(letters);
        for (int i = 0; i < letters; ++i) {
            rows.setText(i, RecipientTable::indexIn(rows, RecipientTable::DealCode),
                         QStringLiteral("D%1").arg(i));
            rows.setText(i, RecipientTable::indexIn(rows, RecipientTable::ReceiverName),
                         QStringLiteral("收信人%1").arg(i));
        }
        TaskStore::TTaskDraft draft;
        draft.mailID = 1;
        draft.mail = QStringLiteral("b");
        TNewTask task;
        if (!TaskStore::CreateTask(con, draft, rows, task, &why))
            std::fprintf(stderr, "%s\n", qPrintable(why));
        taskXH = task.xh;
    }
    const QString pdf = dir + QStringLiteral("/run.pdf");
    TPrintRun run(db);
    run.setTaskXH(taskXH);
    run.setMailXH(1);
    // The target callback only names the PDF file and returns true, so the run writes into the
    // file with no printer involved.
    run.setTargetSetup([pdf](TPrintTarget &target) {
        target.pdfFile = pdf;
        return true;
    });
    // Only Execute is timed; building the database and the task above is left out of the figure.
    const double start = cpuMs();
    run.Execute();
    // QFileInfo gives 0 bytes if the run wrote no file.
    TResult r{cpuMs() - start, QFileInfo(pdf).size()};
    if (!run.LastError().isEmpty())
        std::fprintf(stderr, "run failed: %s\n", qPrintable(run.LastError()));
    return r;
}

// `jobs` letters made into print jobs as a run makes them: each from the unmerged template.
double renderJobs(const QByteArray &native, int jobs)
{
    TRichDocument doc;
    doc.LoadNative(native);
    TPageLayoutPrint print(&doc);
    print.SetPdfPaper(true);
    // A4 portrait with no margins is the page every job here is rendered on.
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    const double start = cpuMs();
    qint64 bytes = 0;
    for (int i = 0; i < jobs; ++i) {
        // The template is reloaded before each job, so the merge always starts from the unmerged
        // placeholders and not from the previous recipient's letter.
        doc.LoadNative(native);
        MergeLetter(doc, QStringLiteral("收信人%1").arg(i), true);
        print.Update();
        bytes += CupsJobs::RenderPdf(print, a4, QStringLiteral("收信人%1").arg(i)).size();
    }
    const double took = cpuMs() - start;
    // The size is an average. For example, 100 jobs totalling 5,120,000 bytes print 50 KB each.
    if (bytes > 0)
        std::printf("    %d jobs, %.0f KB each\n", jobs, double(bytes) / jobs / 1024);
    return took;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // atoi gives 0 for a non-number, and std::max turns that into 1 letter.
    const int letters = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int jobs = argc > 2 ? std::max(1, atoi(argv[2])) : 100;
    QTemporaryDir dir;
    const QByteArray jpeg = paperJpeg();
    // The JPEG is written into the temporary directory because LoadBackgroundFile takes a file
    // path.
    const QString paperFile = dir.filePath(QStringLiteral("paper.jpg"));
    QFile f(paperFile);
    f.open(QIODevice::WriteOnly);
    f.write(jpeg);
    f.close();
    const QByteArray plain = letterTemplate(QString());
    const QByteArray onPaper = letterTemplate(paperFile);
    std::printf("letter paper: %.0f KB JPEG, 1240 x 1754\n", double(jpeg.size()) / 1024);

    // Best of three: the machine may be busy with other work.
    TResult without, with;
    // Starting at 1e300 makes the first round's result always smaller, so it is kept.
    without.cpu = with.cpu = 1e300;
    for (int i = 0; i < 3; ++i) {
        // Plain and paper runs alternate within each round, so both meet similar load on the
        // machine.
        const TResult a = printRun(dir.path(), plain, letters);
        const TResult b = printRun(dir.path(), onPaper, letters);
        without = a.cpu < without.cpu ? a : without;
        with = b.cpu < with.cpu ? b : with;
    }
    std::printf("%d letters into one PDF\n", letters);
    std::printf("  without paper: %8.0f ms CPU, %8.0f KB\n", without.cpu, double(without.bytes) / 1024);
    std::printf("  on paper:      %8.0f ms CPU, %8.0f KB\n", with.cpu, double(with.bytes) / 1024);
    // The picture is subtracted once from the paper file before averaging. For example, a
    // 5,000,000-byte file with a 430,000-byte JPEG over 1000 letters gives (5,000,000 − 430,000) /
    // 1000 / 1024 ≈ 4.5 KB per letter.
    std::printf("  CPU ratio %.2f (goal <= 1.3); file %.1f KB per letter beyond the picture (goal <= 5)\n",
                with.cpu / without.cpu, double(with.bytes - jpeg.size()) / letters / 1024);

    std::printf("%d print jobs\n", jobs);
    double jobsWithout = 1e300, jobsWith = 1e300;
    for (int i = 0; i < 3; ++i) {
        // Each side keeps its fastest of three rounds.
        jobsWithout = std::min(jobsWithout, renderJobs(plain, jobs));
        jobsWith = std::min(jobsWith, renderJobs(onPaper, jobs));
    }
    std::printf("  without paper: %8.0f ms CPU\n  on paper:      %8.0f ms CPU\n", jobsWithout, jobsWith);
    std::printf("  CPU ratio %.2f (goal <= 1.5)\n", jobsWith / jobsWithout);
    return 0;
}
