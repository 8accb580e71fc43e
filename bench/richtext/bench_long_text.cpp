// Long runs of text and many placeholders, phase by phase:
//   word N         a text file of one word of N characters: imported (checked and laid out),
//                  stored and loaded again, printed to a PDF file
//   words N        the same for N characters in words of the longest length kept unbroken
//   placeholders N a template of N "#姓名#" in one paragraph: loaded, merged with a Latin name
//                  (the merged names make one long word), laid out and printed to a PDF file
// Prints milliseconds per phase and the peak resident memory. HAND=1 writes the placeholders'
// letter with the handwriting effect.
// Run: QT_QPA_PLATFORM=offscreen build/bench/richtext/bench_long_text [word|words|placeholders] [N]
// Without arguments every shape runs at its measured size (1,000,000 characters, 100,000
// placeholders).

#include "data/TemplateStore.h"
#include "platform/richtext/LongText.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichPrint.h"
#include "printing/LetterMerge.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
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

class TPhases
{
public:
    TPhases() { m_t.start(); }
    void operator()(const char *name)
    {
        std::printf("  %-10s %7lld ms  peak %5ld MB\n", name, m_t.restart(), peakMb());
        std::fflush(stdout);
    }

private:
    QElapsedTimer m_t;
};

bool writeFile(const QString &fileName, const QString &text)
{
    QFile f(fileName);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
}

bool printPdf(TRichDocument &doc, const QString &pdf)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    TPageLayoutPrint print(&doc);
    return print.Print(printer, QStringLiteral("bench"));
}

int importText(const QString &title, const QString &text, const QString &fileName)
{
    std::printf("%s (%lld characters)\n", qPrintable(title), qint64(text.size()));
    if (!writeFile(fileName, text))
        return 1;
    TPhases phase;
    TRichDocument doc;
    QString error;
    const bool ok = TemplateStore::ImportFile(fileName, doc, &error);
    phase(ok ? "import" : "refused");
    if (!ok) {
        std::printf("  %s\n", qPrintable(error));
        return 0;
    }
    const int pages = doc.PageCount();
    phase("layout");
    TRichDocument again;
    if (!again.LoadNative(doc.SaveNative()))
        return 1;
    again.PageCount();
    phase("reload");
    if (!printPdf(again, fileName + QStringLiteral(".pdf")))
        return 1;
    phase("print");
    std::printf("  %d pages\n", pages);
    return 0;
}

int placeholders(qsizetype n, const QString &pdf)
{
    std::printf("%lld placeholders in one paragraph\n", qint64(n));
    TPhases phase;
    TRichDocument doc;
    if (qEnvironmentVariableIsSet("HAND"))
        doc.SetHandLevel(THandLevel::Medium);
    QTextCursor(doc.body()).insertText(LetterPlaceholders::Name.repeated(n));
    const QByteArray native = doc.SaveNative();
    phase("template");
    TRichDocument letter;
    if (!letter.LoadNative(native)) {
        std::printf("  the template does not load\n");
        return 1;
    }
    phase("load");
    MergeLetter(letter, QStringLiteral("Smith"), true);
    phase("merge");
    const int pages = letter.PageCount();
    phase("layout");
    if (!printPdf(letter, pdf))
        return 1;
    phase("print");
    std::printf("  %d pages, %lld characters merged\n", pages, qint64(letter.body()->characterCount()));
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString shape = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const qsizetype n = argc > 2 ? QByteArray(argv[2]).toLongLong() : 0;
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("text.txt"));
    int rc = 0;
    if (shape.isEmpty() || shape == QLatin1String("word"))
        rc |= importText(QStringLiteral("one word"), QString(n ? n : 1000 * 1000, u'a'), text);
    if (shape.isEmpty() || shape == QLatin1String("words")) {
        const QString word(LongText::MaxWordChars, u'a');
        QString words;
        const qsizetype total = n ? n : 1000 * 1000 - 1000;
        while (words.size() + word.size() + 1 <= total)
            words += word + u' ';
        rc |= importText(QStringLiteral("words at the bound"), words, text);
    }
    if (shape.isEmpty() || shape == QLatin1String("placeholders"))
        rc |= placeholders(n ? n : 100 * 1000, dir.filePath(QStringLiteral("letter.pdf")));
    return rc;
}
