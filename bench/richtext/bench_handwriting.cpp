// Letters printed with and without the handwriting effect, in pairs: the same letters, each as a
// PDF of its own (what goes to the printer per recipient) and all in one PDF (a run into a file).
// Prints the CPU time and the bytes of each, and their ratios.
//
//   bench_handwriting [letters] [none|light|medium|strong]

#include "platform/richtext/HandEffect.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichPrint.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// A thank-you letter of the usual length: a greeting, three paragraphs, a closing; A5, a header.
QByteArray letterTemplate(THandLevel hand)
{
    TRichDocument doc;
    TPageSetup page;
    page.setFormat(pfA5);
    page.headerVisible = true;
    // The A5 page with a visible header, together with the hand level set next, is stored in the
    // document. The saved native bytes therefore carry both.
    doc.SetPageSetup(page);
    doc.SetHandLevel(hand);
    QTextCharFormat f;
    f.setFontFamilies({QStringLiteral("AR PL UKai CN")});
    f.setFontPointSize(14);
    QTextCursor c(doc.body());
    c.insertText(QStringLiteral("亲爱的#姓名#："), f);
    const QString paragraphs[] = {
        QStringLiteral(
            "感谢您在小店购物！您的宝贝已经打包发出，这封信是我们一笔一画写给您的，希望您收到时能感受到"
            "我们的心意。"),
        QStringLiteral(
            "每一件商品都经过我们仔细检查，如果您在使用中遇到任何问题，请随时联系我们，我们一定尽快为您"
            "解决。"),
        QStringLiteral(
            "如果您喜欢我们的商品，欢迎给我们一个好评，也欢迎您把小店推荐给身边的朋友。祝您生活愉快，"
            "万事如意！"),
        QStringLiteral("小店全体同仁敬上")};
    for (const QString &p : paragraphs) {
        // The block is inserted with the character format f, so the text inserted next takes that
        // font and size.
        c.insertBlock(QTextBlockFormat(), f);
        c.insertText(p);
    }
    f.setFontPointSize(10);
    // The header gets the same font at 10 pt.
    QTextCursor(doc.header()).insertText(QStringLiteral("小店的感谢信"), f);
    return doc.SaveNative();
}

// cpuMs and runCpuMs are per letter. bytes is the sum of every letter's own file, and runBytes is
// the size of the single run file.
struct TFigures
{
    double cpuMs = 0;    // per letter
    qint64 bytes = 0;    // all letters' own PDFs together
    double runCpuMs = 0; // per letter, all in one PDF
    qint64 runBytes = 0;
};

double cpuMs()
{
    // std::clock measures processor time of the whole process; it is scaled here to milliseconds.
    return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC;
}

void merge(TRichDocument &doc, int i)
{
    const QString name = QStringLiteral("收信人%1").arg(i);
    // Texts without #姓名# return nullopt. Any other text comes back as a copy with every #姓名#
    // replaced by the recipient's name.
    doc.TransformItemTexts([&name](const QString &t) -> std::optional<QString> {
        if (!t.contains(QStringLiteral("#姓名#")))
            return std::nullopt;
        return QString(t).replace(QStringLiteral("#姓名#"), name);
    });
}

TFigures measure(const QByteArray &stored, int letters, const QString &dir)
{
    TFigures out;
    TRichDocument doc;
    TPageLayoutPrint print;
    const double start = cpuMs();
    for (int i = 0; i < letters; ++i) {
        doc.LoadNative(stored);
        merge(doc, i);
        print.AssignSource(&doc);
        // The seed is built from the same string "1/D<i>" in both loops, so letter i gets the same
        // seed in its own PDF and in the run.
        print.SetHandSeed(HandEffect::Seed(QStringLiteral("1/D%1").arg(i)));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString file = dir + QStringLiteral("/letter%1.pdf").arg(i);
        printer.setOutputFileName(file);
        print.Print(printer, QStringLiteral("收信人"));
        // Each letter has a file of its own, and its size is added after Print returns.
        out.bytes += QFile(file).size();
    }
    out.cpuMs = (cpuMs() - start) / letters;

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString file = dir + QStringLiteral("/run.pdf");
    printer.setOutputFileName(file);
    const double runStart = cpuMs();
    {
        doc.LoadNative(stored);
        print.AssignSource(&doc);
        // The printer is prepared once from the unmerged template, and every letter of the run
        // then shares that sheet.
        print.PreparePrinter(printer);
        QPainter painter(&printer);
        const QRectF sheet = print.SheetTarget(printer);
        int pages = 0;
        for (int i = 0; i < letters; ++i) {
            doc.LoadNative(stored);
            merge(doc, i);
            print.Update();
            print.SetHandSeed(HandEffect::Seed(QStringLiteral("1/D%1").arg(i)));
            for (int p = 0; p < print.PageCount(); ++p) {
                // The page counter spans all letters, so a new page starts before every sheet
                // except the very first of the file.
                if (pages++ > 0)
                    printer.newPage();
                print.PrintSheet(painter, p, sheet);
            }
        }
    }
    // Closing the block above destroys the painter, which ends painting and completes the PDF
    // before its size is read.
    out.runCpuMs = (cpuMs() - runStart) / letters;
    out.runBytes = QFile(file).size();
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int letters = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    THandLevel level = THandLevel::Medium;
    // An unknown level name stops the program with exit code 2 before any measuring.
    if (argc > 2 && !HandEffect::FromName(QString::fromLocal8Bit(argv[2]), &level)) {
        std::fprintf(stderr, "level: none, light, medium or strong\n");
        return 2;
    }
    QTemporaryDir dir;
    // Warm-up: fonts found, caches filled, for both sides alike.
    measure(letterTemplate(THandLevel::None), 3, dir.path());
    // The machine is shared: the two sides take turns, and each keeps its best round.
    const QByteArray plainLetter = letterTemplate(THandLevel::None), handLetter = letterTemplate(level);
    TFigures plain, hand;
    const auto best = [](TFigures &kept, const TFigures &round) {
        // An empty kept record, found by bytes == 0, takes the whole first round. Later rounds
        // lower only the two CPU figures, while the byte figures stay from the first round.
        if (kept.bytes == 0) {
            kept = round;
            return;
        }
        kept.cpuMs = std::min(kept.cpuMs, round.cpuMs);
        kept.runCpuMs = std::min(kept.runCpuMs, round.runCpuMs);
    };
    for (int round = 0; round < 5; ++round) {
        best(plain, measure(plainLetter, letters, dir.path()));
        best(hand, measure(handLetter, letters, dir.path()));
    }
    const auto row = [](const char *what, double a, double b, const char *unit, const char *goal) {
        // The ratio is the hand side over the plain side: 4.00 ms against 5.20 ms prints 1.30x.
        std::printf("%-34s %10.2f %10.2f %s   %.2fx  %s\n", what, a, b, unit, b / a, goal);
    };
    std::printf("%d letters, 无 against %s\n", letters, qPrintable(HandEffect::Caption(level)));
    row("CPU per letter, own PDF", plain.cpuMs, hand.cpuMs, "ms", "(goal <= 1.3x at 中)");
    row("PDF bytes per letter, own PDF", plain.bytes / double(letters), hand.bytes / double(letters), "B ",
        "(goal <= 1.5x at 中)");
    row("CPU per letter, one PDF", plain.runCpuMs, hand.runCpuMs, "ms", "");
    row("PDF bytes per letter, one PDF", plain.runBytes / double(letters), hand.runBytes / double(letters),
        "B ", "");
    return 0;
}
