// Phases of importing an outside document and opening it again as a letter document:
//   import  - the file read, checked against the import bounds and turned into a document
//   layout  - the whole body laid out into pages
//   save    - the native stream and the stored plain text
//   load    - the native stream read back into a new document
//   relayout- that document laid out again
// Prints milliseconds and the peak resident memory so far after every phase.
// Run: QT_QPA_PLATFORM=offscreen build/bench/richtext/bench_import FILE [NATIVE_OUT]
// NATIVE_OUT receives the native document, for opening it in the editor window.

#include "platform/richtext/RichDocument.h"
#include "templates/TemplateStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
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

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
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
