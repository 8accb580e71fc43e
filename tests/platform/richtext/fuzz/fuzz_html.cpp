// libFuzzer target pairing the HTML pre-check with Qt's importer: what the check lets through
// must, once parsed, be no deeper and hold no more tables, cells and paragraphs than the check
// counted, so that no markup hides nesting or elements from it. A page the check passes must
// also parse in a moment (libFuzzer's -timeout catches one that does not).
//
// Run one file and print both counts: SCRIVORA_FUZZ_SHOW=1 fuzz_html FILE

#include "data/ImportBounds.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {
// Reads no file the page names (pictures, style sheets): a page may name a pipe or a device.
class TNoFiles : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

struct TParsed
{
    int tableDepth = 0; // tables inside tables
    int listDepth = 0;  // deepest list level
    qsizetype tables = 0;
    qsizetype cells = 0; // every cell of every table's grid, the ones Qt adds included
    qsizetype blocks = 0;
};

void measure(QTextFrame *frame, int tables, TParsed &parsed)
{
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame *child = it.currentFrame()) {
            int inside = tables;
            if (auto *table = qobject_cast<QTextTable *>(child)) {
                ++parsed.tables;
                parsed.cells += qsizetype(table->rows()) * table->columns();
                parsed.tableDepth = qMax(parsed.tableDepth, ++inside);
            }
            measure(child, inside, parsed);
            continue;
        }
        const QTextBlock block = it.currentBlock();
        ++parsed.blocks;
        if (const QTextList *list = block.textList())
            parsed.listDepth = qMax(parsed.listDepth, list->format().indent());
    }
}

// Paragraphs the text itself may start: line breaks (in preformatted text) and character
// references that may spell one.
qsizetype textBreaks(const QString &html)
{
    return html.count(QLatin1Char('\n')) + html.count(QLatin1Char('\r')) +
           html.count(QChar::ParagraphSeparator) + html.count(QLatin1String("&#"));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const ImportBounds::THtmlShape shape = ImportBounds::MeasureHtml(html);
    const bool within = ImportBounds::HtmlWithinBounds(html);
    const bool show = qEnvironmentVariableIsSet("SCRIVORA_FUZZ_SHOW");
    if (!within && !show)
        return 0; // refused: Qt never sees it
    TNoFiles doc;
    QTextCursor(&doc).insertFragment(QTextDocumentFragment::fromHtml(html, &doc));
    TParsed parsed;
    measure(doc.rootFrame(), 0, parsed);
    if (show) {
        std::printf("check: %s, depth %d, elements %lld, table work %lld\n", within ? "within" : "beyond",
                    shape.depth, qint64(shape.elements), qint64(shape.tableWork));
        std::printf("parsed: table depth %d, list depth %d, tables %lld, cells %lld, paragraphs %lld\n",
                    parsed.tableDepth, parsed.listDepth, qint64(parsed.tables), qint64(parsed.cells),
                    qint64(parsed.blocks));
        std::fflush(stdout);
        if (!within)
            return 0;
    }
    // Every nesting the parsed page has was an element the check saw nested.
    if (parsed.tableDepth > shape.depth || parsed.listDepth > shape.depth)
        __builtin_trap();
    // Every table and cell is an element the check counted, or was added around one it counted.
    if (parsed.tables > shape.elements || parsed.cells > shape.tableWork)
        __builtin_trap();
    // A paragraph comes from an element, the text after one, a cell or a break in the text.
    if (parsed.blocks > 2 * shape.elements + parsed.cells + textBreaks(html) + 1)
        __builtin_trap();
    return 0;
}
