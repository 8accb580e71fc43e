// A print run of 1,000 letters into one PDF file through the task page: total time, how long
// the interface thread is kept busy at a time, and memory across the run.
// Run offscreen: QT_QPA_PLATFORM=offscreen ./bench_printrun [letters]
#include "TestEnv.h"

#include "data/Compression.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "platform/grid/TDataGrid.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichPrint.h"
#include "printing/LetterMerge.h"
#include "printing/UntPrintTask.h"
#include "printing/UntPrintThread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QSqlQuery>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

namespace {
// Reads the VmRSS line of /proc/self/status, whose value is in kB, and divides it by 1024. For
// example, "VmRSS: 204800 kB" gives 200 MB. It returns 0 when the file cannot be opened or has no
// such line.
double rssMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// A letter of a greeting, three paragraphs and a signature with the date, in the handwriting font.
QByteArray letterTemplate()
{
    TRichDocument doc;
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
    QByteArray bytes = doc.SaveNative();
    // The template is compressed at level 2 because it goes straight into Tab_Mail.ContentStream,
    // where the run loads templates from.
    CompressStream(bytes, 2);
    return bytes;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int letters = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    TTestEnv env;
    QString why;
    if (!frmDbConnect->con.ensureOpen(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    QSqlDatabase db = frmDbConnect->con.database();
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "INSERT INTO Tab_Mail (XH, Title, Status, ContentStream) VALUES (1, 'bench', 1, ?)"));
        q.addBindValue(letterTemplate());
        q.exec();
        // The task row's Total is the number of letters and its Finish count starts at 0.
        q.exec(QStringLiteral("INSERT INTO Tab_Task (XH, TaskName, Total, Finish, Status, MailID) VALUES "
                              "(1, 'bench', %1, 0, 0, 1)")
                   .arg(letters));
        // A single transaction makes the thousands of recipient inserts commit once instead of
        // once per row.
        db.transaction();
        q.prepare(QStringLiteral(
            "INSERT INTO Tab_Client (dealCode, receiverName, printed, TaskID) VALUES (?, ?, 0, 1)"));
        for (int i = 0; i < letters; ++i) {
            // The deal code is padded to 8 digits: i = 42 gives D00000042.
            q.addBindValue(QStringLiteral("D%1").arg(i, 8, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("收信人%1").arg(i));
            q.exec();
        }
        db.commit();
    }

    // One letter built and painted alone: what the interface thread must spend per letter.
    double letterMs = 0;
    {
        TRichDocument doc;
        // The template is read back through the same loader the run uses. It is then saved to
        // native bytes, so every iteration reloads an unmerged copy.
        TPrintThread::LoadTemplate(frmDbConnect->con, 1, doc);
        const QByteArray native = doc.SaveNative();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(env.dir() + QStringLiteral("/one.pdf"));
        printer.setFullPage(true);
        TPlainPrint print;
        print.AssignSource(&doc);
        QPainter painter(&printer);
        QRectF sheet = printer.paperRect(QPrinter::DevicePixel);
        sheet.moveTopLeft(QPointF(0, 0));
        // Wall time over 20 letters is averaged into letterMs.
        const int n = 20;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < n; ++i) {
            doc.LoadNative(native);
            MergeLetter(doc, QStringLiteral("收信人%1").arg(i), true);
            print.FormatPages(printer);
            // A new page is started before every letter except the first, so the 20 letters land
            // on 20 pages of one file.
            if (i > 0)
                printer.newPage();
            // Only page 0 of each letter is painted.
            print.PaintPage(painter, 0, sheet);
        }
        letterMs = double(t.elapsed()) / n;
    }

    TFrmPrintTask page;
    TNewTask task;
    task.xh = 1;
    task.name = QStringLiteral("bench");
    task.total = letters;
    task.mailID = 1;
    const int row = page.AddTaskRow(task);
    page.gridTask->SelectRow(row);
    // The toolbar is refreshed after the row is selected, so the start button is clicked with the
    // task already chosen.
    page.UpdateToolBarState();
    const QString pdf = env.dir() + QStringLiteral("/run.pdf");
    // This answer to the PDF prompt sends the run into the file without waiting for a dialog.
    env.prompts().printToPdf = pdf;

    // The interface thread's longest stretches without turning to its event loop.
    QElapsedTimer clock;
    qint64 last = 0;
    QList<qint64> gaps;
    QTimer tick;
    // The timer asks for a tick every 5 ms. Each recorded gap is the time between two ticks, so a
    // gap of 120 ms means the event loop was held for about that long.
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        gaps << now - last;
        last = now;
    });
    QList<QPair<int, double>> memory;
    clock.start();
    tick.start();
    page.btnStart->click();
    // The QPointer turns null when the print thread object is destroyed, and that ends the wait
    // loop below.
    QPointer<TPrintThread> run = page.FPrintThread;
    const int samples[] = {50, 100, 250, 500, 750, 1000};
    // Memory is sampled at the fixed counts and at the last letter, whatever `letters` is.
    QObject::connect(run, &TPrintThread::LetterPrinted, &page, [&](int number, const QString &) {
        if (std::find(std::begin(samples), std::end(samples), number) != std::end(samples) ||
            number == letters)
            memory << qMakePair(number, rssMB());
    });
    while (run)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 total = clock.elapsed();
    tick.stop();

    std::sort(gaps.begin(), gaps.end());
    const qint64 maxGap = gaps.isEmpty() ? 0 : gaps.last();
    // The gaps are sorted first, so index size × 0.99 is the 99th percentile: with 1000 gaps, this
    // is element 990.
    const qint64 p99 = gaps.isEmpty() ? 0 : gaps.at(int(gaps.size() * 0.99));
    // Counts the stretches where the interface thread was held longer than 100 ms.
    const auto over = std::count_if(gaps.begin(), gaps.end(), [](qint64 g) { return g > 100; });
    std::printf("letters printed:                       %d of %d (%s)\n",
                page.gridTask->CellInt(row, QStringLiteral("Finished")), letters,
                qPrintable(page.gridTask->CellText(row, QStringLiteral("Status"))));
    std::printf("whole run into one PDF:                %.1f s   (goal < 30 s)\n", total / 1000.0);
    std::printf("one letter built and painted alone:    %.1f ms\n", letterMs);
    std::printf("interface thread busy at a time:       max %lld ms, 99th percentile %lld ms, %lld stretches "
                "> 100 ms\n",
                static_cast<long long>(maxGap), static_cast<long long>(p99), static_cast<long long>(over));
    std::printf("PDF size:                              %.1f MB\n", QFile(pdf).size() / 1048576.0);
    std::printf("resident memory:                      ");
    for (const auto &[n, mb] : std::as_const(memory))
        std::printf(" %d:%.0f MB", n, mb);
    std::printf("\n");
    return 0;
}
