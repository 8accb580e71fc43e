// Phases of importing an outside document and opening it again as a letter document:
//   import  - the file read, checked against the import bounds and turned into a document
//   layout  - the whole body laid out into pages
//   save    - the native stream and the stored plain text
//   load    - the native stream read back into a new document
//   relayout- that document laid out again
// Prints milliseconds and the peak resident memory so far after every phase.
// Run: QT_QPA_PLATFORM=offscreen build/bench/richtext/bench_import FILE [NATIVE_OUT]
// NATIVE_OUT receives the native document, for opening it in the editor window.
//   bench_import --make SHAPE N OUT   writes a letter document of one shape and size:
//     paras N     N characters in paragraphs of 50        runs N      N runs of 10, bold or not
//     one N       one paragraph of N characters            empty N     N empty paragraphs
//     huge N      N characters in 1000-point type          pictures N  N pictures of 30 Mi pixels
//     mixed N     N runs of 5 characters in 46-point type              and a letter paper as large

#include "data/TemplateStore.h"
#include "platform/richtext/RichDocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>
#include <sys/resource.h>

namespace {
long peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}
} // namespace

namespace {
QImage picture(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(250, 246, 236));
    return img;
}

int make(const QString &shape, qsizetype n, const QString &out)
{
    TRichDocument doc;
    QTextCursor c(doc.body());
    const QString line = QStringLiteral("亲爱的顾客：感谢您在本店购物，祝您生活愉快！Thank you for your order, bye.");
    QTextCharFormat plain, bold;
    bold.setFontWeight(QFont::Bold);
    c.beginEditBlock();
    if (shape == QLatin1String("paras")) {
        for (qsizetype i = 0; i < n; i += line.size()) {
            if (i > 0)
                c.insertBlock();
            c.insertText(line.left(n - i));
        }
    } else if (shape == QLatin1String("runs")) {
        for (qsizetype i = 0; i < n; ++i)
            c.insertText(line.left(10), i % 2 ? bold : plain);
    } else if (shape == QLatin1String("one")) {
        QString text;
        while (text.size() < n)
            text += line;
        c.insertText(text.left(n));
    } else if (shape == QLatin1String("empty")) {
        for (qsizetype i = 1; i < n; ++i)
            c.insertBlock();
    } else if (shape == QLatin1String("huge")) {
        QTextCharFormat huge;
        huge.setFontPointSize(1000);
        QString text;
        while (text.size() < n)
            text += line;
        c.insertText(text.left(n), huge);
    } else if (shape == QLatin1String("mixed")) {
        // Every bound at once: runs of five characters, bold or not, in type large enough that
        // ten make a line.
        plain.setFontPointSize(46);
        bold.setFontPointSize(46);
        for (qsizetype i = 0; i < n; ++i)
            c.insertText(line.mid(i % 10, 5), i % 2 ? bold : plain);
    } else if (shape == QLatin1String("pictures")) {
        for (qsizetype i = 0; i < n; ++i)
            doc.InsertPicture(c, picture(6000, 5000));
        doc.SetBackground(picture(6000, 5000));
    } else {
        std::fprintf(stderr, "unknown shape\n");
        return 2;
    }
    c.endEditBlock();
    std::printf("%s %lld: %s the bounds\n", qPrintable(shape), qint64(n), doc.WithinBounds() ? "within" : "beyond");
    return doc.SaveToFile(out) ? 0 : 1;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--make")
        return make(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong(), QString::fromLocal8Bit(argv[4]));
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_import FILE [NATIVE_OUT]\n");
        return 2;
    }
    QElapsedTimer total;
    total.start();
    QElapsedTimer t;
    const auto phase = [&](const char *name) {
        std::printf("%-9s %7lld ms  peak %5ld MB\n", name, t.restart(), peakMb());
        std::fflush(stdout);
    };
    t.start();
    TRichDocument doc;
    QString error;
    if (!TemplateStore::ImportFile(QString::fromLocal8Bit(argv[1]), doc, &error)) {
        std::printf("refused: %s\n", qPrintable(error));
        return 1;
    }
    phase("import");
    const int pages = doc.PageCount();
    phase("layout");
    const QByteArray native = doc.SaveNative();
    const QString text = doc.ContentText();
    phase("save");
    TRichDocument again;
    if (!again.LoadNative(native)) {
        std::printf("the saved document does not load\n");
        return 1;
    }
    phase("load");
    again.PageCount();
    phase("relayout");
    std::printf("total     %7lld ms  peak %5ld MB  (%d pages, %d blocks, %lld native bytes)\n", total.elapsed(),
                peakMb(), pages, doc.body()->blockCount(), qint64(native.size()));
    if (argc > 2) {
        QFile out(QString::fromLocal8Bit(argv[2]));
        if (!out.open(QIODevice::WriteOnly) || out.write(native) != native.size())
            return 1;
    }
    return 0;
}
