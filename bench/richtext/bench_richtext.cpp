// Timings of the rich-text engine on the paths the program depends on:
//   letter   - stored template (compressed) -> document -> merge a name -> one PDF page
//   layout   - a 50-page document laid out from scratch
//   preview  - the preview window opened and painted on a 3-page letter
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_richtext [rounds]

#include "data/Compression.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichPrint.h"
#include "printing/PreviewFrm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Every piece of text in the letters uses this format, so each carries this one family name and
// only the point size varies from call to call.
QTextCharFormat hand(double size)
{
    QTextCharFormat f;
    f.setFontFamilies({QStringLiteral("AR PL UKai CN")});
    f.setFontPointSize(size);
    return f;
}

// Letter paper as a shop would scan it: A4 at 150 dpi with some texture.
QImage letterPaper()
{
    // 1240 by 1754 pixels is A4 at 150 dpi: 8.27 in × 150 ≈ 1240 and 11.69 in × 150 ≈ 1754.
    QImage img(1240, 1754, QImage::Format_RGB32);
    img.fill(QColor(252, 248, 236));
    QPainter p(&img);
    p.setPen(QPen(QColor(200, 170, 140), 3));
    // Rules are drawn every 64 pixels from y = 300 while y stays below 1650, which gives 22 lines
    // (300, 364, … 1644).
    for (int y = 300; y < 1650; y += 64)
        p.drawLine(120, y, 1120, y);
    p.setPen(QPen(QColor(180, 60, 60), 8));
    p.drawEllipse(QPoint(1040, 180), 90, 90);
    return img;
}

void fillLetter(TRichDocument &d, int paragraphs)
{
    // The document gets one greeting paragraph holding the name placeholder, then `paragraphs`
    // body paragraphs, then a closing paragraph with the date placeholder, so it has paragraphs +
    // 2 blocks in all.
    d.SetBackground(letterPaper());
    QTextCursor c(d.body());
    c.insertText(QStringLiteral("亲爱的#姓名#："), hand(18));
    for (int i = 0; i < paragraphs; ++i) {
        c.insertBlock();
        c.insertText(
            QStringLiteral("    感谢您在小店购买商品，您的支持是我们最大的动力。包裹已经发出，请注意查收。"
                           "如有任何问题，请随时联系我们，我们会尽快为您处理。祝您生活愉快！"),
            hand(16));
    }
    c.insertBlock();
    c.insertText(QStringLiteral("#今天#"), hand(16));
}

// Takes the vector by value, so sorting leaves the caller's copy alone. For an even count it
// returns the upper middle value: 20 rounds return sorted v[10]. An empty vector gives 0.
double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

double timeIt(int rounds, const std::function<void()> &fn)
{
    QVector<double> ms;
    // The warm-up result is thrown away, so the median covers only the `rounds` timed calls that
    // follow.
    fn(); // warm-up: fonts, glyph caches
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        ms << t.nsecsElapsed() / 1e6;
    }
    return median(ms);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and qMax then raises that to a single round.
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 20;
    QTemporaryDir tmp;

    // The first preview of the process: fonts and glyph caches are still cold.
    double coldPreview = 0;
    {
        // The clock starts before the 30-paragraph letter and its background are built, so the
        // cold figure includes that work. The warm preview below builds its document outside the
        // timed lambda.
        QElapsedTimer t;
        t.start();
        TRichDocument first;
        fillLetter(first, 30);
        TPageLayoutPrint firstPrint(&first);
        TfrmPreview w;
        w.Attach(&firstPrint, QStringLiteral("模板"));
        w.show();
        w.grab();
        coldPreview = t.nsecsElapsed() / 1e6;
    }

    TRichDocument tpl;
    fillLetter(tpl, 6);
    QByteArray stored = tpl.SaveNative();
    // The template is compressed once. Each round works on its own copy, so `stored` holds the
    // same compressed bytes in every round.
    CompressStream(stored, 2);
    int n = 0;
    const double letter = timeIt(rounds, [&] {
        QByteArray bytes = stored;
        DecompressStream(bytes);
        TRichDocument doc;
        doc.LoadNative(bytes);
        // Texts without the placeholder give nullopt, and the others give a replaced copy. The
        // copy is needed because `t` is const.
        doc.TransformItemTexts([](const QString &t) -> std::optional<QString> {
            if (!t.contains(QStringLiteral("#姓名#")))
                return std::nullopt;
            return QString(t).replace(QStringLiteral("#姓名#"), QStringLiteral("王小明"));
        });
        TPlainPrint print;
        print.AssignSource(&doc);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // `n` is shared with the layout lambda, and `% 4` makes the runs cycle through four file
        // names, so old files are overwritten.
        printer.setOutputFileName(tmp.filePath(QStringLiteral("letter%1.pdf").arg(n++ % 4)));
        print.Print(printer, QStringLiteral("王小明"), 1, true);
    });
    // Timing decompression and loading alone means that subtracting this figure from the ones
    // before and after shows what merging and printing cost.
    const double loadOnly = timeIt(rounds, [&] {
        QByteArray bytes = stored;
        DecompressStream(bytes);
        TRichDocument doc;
        doc.LoadNative(bytes);
    });
    const double letterLayout = timeIt(rounds, [&] {
        QByteArray bytes = stored;
        DecompressStream(bytes);
        TRichDocument doc;
        doc.LoadNative(bytes);
        TPageLayoutPrint print(&doc);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(tmp.filePath(QStringLiteral("layout%1.pdf").arg(n++ % 4)));
        print.Print(printer, QStringLiteral("预览"), 1, true);
    });

    TRichDocument big;
    {
        QTextCursor c(big.body());
        for (int i = 0; i < 1160; ++i) {
            if (i)
                c.insertBlock();
            // Point sizes cycle through 12, 14 and 16 (12 + i % 3 × 2), so neighbouring paragraphs
            // differ in size.
            c.insertText(
                QStringLiteral(
                    "第%1段 感谢您在小店购买商品，您的支持是我们最大的动力。包裹已经发出，请注意查收。"
                    "Thank you for your order.")
                    .arg(i),
                hand(12 + i % 3 * 2));
        }
    }
    int pages = 0;
    // With the default 20 rounds this is 5. It is never fewer than 3, because a full layout is
    // slow.
    const double layout = timeIt(qMax(3, rounds / 4), [&] {
        // A new page size lays everything out again.
        TPageSetup p = big.PageSetup();
        // Switching between A4 and B5 on every call, the warm-up included, means each call sets a
        // size different from the one before.
        p.setFormat(p.format == pfA4 ? pfB5 : pfA4);
        big.SetPageSetup(p);
        pages = big.PageCount();
    });

    TRichDocument three;
    fillLetter(three, 30);
    // The document and its page-layout print object are built once, so the timed lambda measures
    // only opening the window and painting it.
    TPageLayoutPrint threePrint(&three);
    const double preview = timeIt(qMax(3, rounds / 4), [&] {
        TfrmPreview w;
        w.Attach(&threePrint, QStringLiteral("模板"));
        w.show();
        // The window and preview are destroyed at the end of each round, so every round opens a
        // new one.
        w.grab(); // paints the visible sheets
    });

    std::printf("letter: load + merge + plain print to PDF   %7.1f ms  (goal < 20)\n", letter);
    std::printf("letter: decompress + load only             %7.1f ms\n", loadOnly);
    std::printf("letter: load + page-layout print to PDF     %7.1f ms\n", letterLayout);
    std::printf("layout: %d pages from scratch               %7.1f ms  (goal < 500)\n", pages, layout);
    // The page count is read after timing, so it adds nothing to the figure.
    std::printf("preview: %d-page letter opened and painted  %7.1f ms  (goal < 300)\n",
                threePrint.PageCount(), preview);
    std::printf("preview: the same, first in the process    %7.1f ms\n", coldPreview);
    return 0;
}
