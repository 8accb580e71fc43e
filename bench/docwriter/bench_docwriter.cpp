// Typing into a ten-page letter in the page-view editor: time per keystroke of layout and
// paint, and the layout work done by switching zoom (which should be none).
//
//   QT_QPA_PLATFORM=offscreen bench_docwriter [keystrokes]
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/editor/SRDocEdit.h"
#include "templates/UntDocWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Nearest-rank percentile: the index is p·(n−1) rounded and clamped to the last element. For 200
// times and p = 0.95, 0.95 × 199 + 0.5 = 189.55, so the result is v[189]. The vector is taken by
// value, so sorting leaves the caller's order as it was.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// The page count is read again after each paragraph, so filling stops at the first paragraph that
// brings the document to `pages` pages.
void fill(TFrameDocWriter &frame, int pages)
{
    QTextDocument *doc = frame.SRDocEdit->document();
    QTextCursor c(doc);
    QTextCharFormat hand;
    hand.setFontFamilies(QStringList{QStringLiteral("AR PL UKai CN")});
    hand.setFontPointSize(16);
    int i = 0;
    while (doc->pageCount() < pages) {
        // The first paragraph goes into the document's existing empty block; each later one opens
        // a new block first.
        if (i > 0)
            c.insertBlock();
        c.insertText(QStringLiteral("第%1段：感谢您在小店购买手工信纸，包裹已经寄出。随信附上我们的一点心意，"
                                    "愿这封手写的信带给您一天的好心情。")
                         .arg(++i),
                     hand);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // At least 10 keystrokes; an argument that is not a number reads as 0 through atoi and so also
    // gives 10.
    const int strokes = argc > 1 ? std::max(10, atoi(argv[1])) : 200;

    TFrameDocWriter frame;
    frame.resize(1100, 850);
    frame.InitDocProperty();
    frame.Clear();
    frame.show();
    // Without an exposed window the synchronous repaints below would not paint, so the run stops
    // with exit 1.
    if (!QTest::qWaitForWindowExposed(&frame))
        return 1;
    fill(frame, 10);
    QTextDocument *doc = frame.SRDocEdit->document();
    std::printf("document: %d pages, %d paragraphs\n", doc->pageCount(), doc->blockCount());

    // The caret in the middle of page 5, scrolled into view.
    QTextCursor c(doc->findBlockByNumber(doc->blockCount() / 2));
    // The caret goes to the end of the middle paragraph, so typing reflows the text after it over
    // the remaining pages.
    c.movePosition(QTextCursor::EndOfBlock);
    frame.SRDocEdit->setMainCursor(c);
    frame.SRDocEdit->focusPart(TSRDocEdit::ptMain);
    frame.SRDocEdit->ensureVisible(frame.SRDocEdit->sheetRect(frame.SRDocEdit->caretPage()));
    QApplication::processEvents();

    for (double zoom : {100.0, 75.0}) {
        // processEvents lets the relayout from the zoom change finish before the keystroke timings
        // start.
        frame.setZoomPercent(float(zoom));
        QApplication::processEvents();
        std::vector<double> times;
        times.reserve(size_t(strokes));
        QWidget *viewport = frame.SRDocEdit->viewport();
        for (int i = 0; i < strokes; ++i) {
            QElapsedTimer t;
            t.start();
            // A character, now and then a new paragraph or a deletion, as a writer types.
            if (i % 40 == 39)
                QTest::keyClick(frame.SRDocEdit, Qt::Key_Return);
            else if (i % 13 == 12)
                QTest::keyClick(frame.SRDocEdit, Qt::Key_Backspace);
            else
                QTest::keyClick(frame.SRDocEdit, char('a' + i % 26));
            viewport->repaint(); // paint synchronously, as the next frame would
            // Each time covers key handling, layout and the forced repaint, in milliseconds.
            times.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::printf(
            "zoom %3.0f%%: keystroke layout+paint  median %.2f ms  p95 %.2f ms  max %.2f ms  (%d keys)\n",
            zoom, percentile(times, 0.5), percentile(times, 0.95),
            *std::max_element(times.begin(), times.end()), strokes);
    }

    // Zoom switches: layout work counted by the layout's own signals, and their time.
    int layouts = 0;
    // Each emission of either signal counts as one pass.
    QObject::connect(doc->documentLayout(), &QAbstractTextDocumentLayout::update, &frame, [&] { ++layouts; });
    QObject::connect(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, &frame,
                     [&] { ++layouts; });
    std::vector<double> zoomTimes;
    const float zooms[] = {50, 75, 100, 150, 200};
    // Four rounds of five zooms make 20 timed switches. The zoom-mode changes between rounds are
    // not timed, but any layout signals they cause still count.
    for (int round = 0; round < 4; ++round) {
        for (float z : zooms) {
            QElapsedTimer t;
            t.start();
            frame.setZoomPercent(z);
            frame.SRDocEdit->viewport()->repaint();
            zoomTimes.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        frame.setZoomMode(zmPageWidth);
        frame.setZoomMode(zmFullPage);
    }
    std::printf(
        "zoom switch: %zu switches, layout passes %d, median %.2f ms, max %.2f ms (repaint included)\n",
        zoomTimes.size(), layouts, percentile(zoomTimes, 0.5),
        *std::max_element(zoomTimes.begin(), zoomTimes.end()));
    // The exit status makes the run fail when a zoom switch caused any layout signal.
    return layouts == 0 ? 0 : 1;
}
