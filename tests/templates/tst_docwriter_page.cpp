// The document editor's page with real widgets under the offscreen platform: size, margins and
// the page set-up dialog, the ruler, the views and the zoom, the letter paper, and the undo steps
// they make.
#include "DocWriterFixture.h"
#include "ModalDialogs.h"
#include "PdfTools.h"

#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichPrint.h"
#include "platform/richtext/editor/PageSetupDialog.h"
#include "platform/richtext/editor/SRRuler.h"
#include "platform/richtext/editor/SRZoomBox.h"
#include "printing/PreviewFrm.h"

#include "platform/richtext/RichLayout.h"
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextFrame>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <sys/stat.h>

namespace {

// The root frame's left margin in 96 dpi pixels: what the layout of the text uses.
double frameLeftMargin(TSRDocEdit *e)
{
    // The margin is read from the root frame's format, not from the page set-up, so it shows what
    // the layout actually uses.
    return e->document()->rootFrame()->frameFormat().leftMargin();
}

} // namespace

class TestDocWriterPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TTestEnv>();
        m_frame = NewShownDocWriter();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    }
    void cleanup()
    {
        m_frame.reset();
        m_env.reset();
    }

    void setPageSize_data();
    void setPageSize();
    void pageFormats();
    void viewModesRestore_data();
    void viewModesRestore();
    void zoomDoesNotLayOut();
    void zoomBoxAndKeys();
    void opensWithTheTopOfThePageInView();
    void rulerDragsIndentsAndMargins();
    void pageSetupDialog();
    void undoRedoTakesBackPageAndPaper();
    void letterPaperSetExportClear();
    void handwritingInLetterPaperMenu();
    void pageSetupIsOneUndoStep();
    void linesSitOnThePaperRules();

private:
    std::unique_ptr<TTestEnv> m_env;
    std::unique_ptr<TFrameDocWriter> m_frame;
};

void TestDocWriterPage::setPageSize_data()
{
    // The columns are in the same order as SetPageSize's arguments: height, then width.
    QTest::addColumn<float>("height");
    QTest::addColumn<float>("width");
    QTest::addColumn<int>("unit");
    // In both rows 297 × 210 mm and 29.7 × 21 cm give the same sheet.
    QTest::newRow("millimetres") << 297.0f << 210.0f << int(psMM);
    QTest::newRow("centimetres") << 29.7f << 21.0f << int(psCM);
}

void TestDocWriterPage::setPageSize()
{
    QFETCH(float, height);
    QFETCH(float, width);
    QFETCH(int, unit);
    TFrameDocWriter &f = *m_frame;
    f.setPageFormat(pfA5);
    f.SetPageSize(height, width, TPageSizeUnit(unit));
    // Any explicit size switches the format to custom, even one that matches a named paper.
    QCOMPARE(f.PageFormat(), pfCustom);
    QCOMPARE(f.SRDocEdit->pageSetup().format, pfCustom);
    QCOMPARE(f.SRDocEdit->pageWidthCm(), 21.0);
    QCOMPARE(f.SRDocEdit->pageHeightCm(), 29.7);
    // The layout follows: the sheet is 21 cm wide at 720 dpi.
    QCOMPARE(qRound(f.SRDocEdit->document()->pageSize().width()), qRound(21.0 / 2.54 * 720));
}

void TestDocWriterPage::pageFormats()
{
    TFrameDocWriter &f = *m_frame;
    f.setPageFormat(pfLedger);
    QCOMPARE(f.SRDocEdit->pageWidthCm(), 27.9);
    QCOMPARE(f.SRDocEdit->pageHeightCm(), 43.2);
    // Height 100 mm by width 150 mm, which is 10 × 15 cm.
    f.SetPageSize(100, 150, psMM);
    f.setPageFormat(pfCustom); // keeps the size
    QCOMPARE(f.SRDocEdit->pageWidthCm(), 15.0);
    QCOMPARE(f.SRDocEdit->pageHeightCm(), 10.0);
    f.setPageFormat(pfA5);
    QCOMPARE(f.SRDocEdit->pageWidthCm(), 14.8);
    QCOMPARE(f.SRDocEdit->pageHeightCm(), 21.0);

    // The order is left, top, right, bottom, as the four checks below read back.
    f.SetPageMargin(2, 3, 2.5, 1);
    QCOMPARE(f.SRDocEdit->leftMarginCm(), 2.0);
    QCOMPARE(f.SRDocEdit->topMarginCm(), 3.0);
    QCOMPARE(f.SRDocEdit->rightMarginCm(), 2.5);
    QCOMPARE(f.SRDocEdit->bottomMarginCm(), 1.0);

    f.setZoomMode(zmPageWidth);
    f.setZoomPercent(75);
    // Setting a percentage leaves page-width mode for custom mode.
    QCOMPARE(f.ZoomMode(), zmCustom);
    QCOMPARE(f.SRDocEdit->zoomPercent(), 75.0);

    // Buttons and the file tool bar the frame does not have: nothing changes.
    f.ButtonVisible(bvSave, false);
    f.ToolbarVisible(tvFileToolbar, false);
    QVERIFY(f.btnSave->isVisible());
    QVERIFY(f.FontToolBar->isVisible() && f.FuncToolBar->isVisible());
    f.ToolbarVisible(tvFontToolbar, false);
    QVERIFY(!f.FontToolBar->isVisible() && f.FuncToolBar->isVisible());
    f.setAllToolbarVisible(false);
    QVERIFY(!f.FuncToolBar->isVisible());
    f.setAllToolbarVisible(true);
    // Showing all tool bars again does not bring back the font bar that was hidden on its own.
    QVERIFY(f.FuncToolBar->isVisible() && !f.FontToolBar->isVisible());
}

void TestDocWriterPage::viewModesRestore_data()
{
    QTest::addColumn<bool>("header");
    QTest::addColumn<bool>("gradient");
    QTest::newRow("header and gradient") << true << true;
    QTest::newRow("neither") << false << false;
    QTest::newRow("header only") << true << false;
}

void TestDocWriterPage::viewModesRestore()
{
    QFETCH(bool, header);
    QFETCH(bool, gradient);
    TFrameDocWriter &f = *m_frame;
    f.setHeaderVisible(header);
    f.setBackgroudVisible(gradient);
    // Alignment top and left are set before the draft view, so it can be checked that the normal
    // view centres vertically in any case.
    f.setPageVertical(pvTop);
    f.setPageHorizotal(phLeft);

    f.SRDocEdit->draftButton()->click();
    TSRDocEdit *e = f.SRDocEdit;
    QVERIFY(!e->pageView());
    QVERIFY(!e->headerVisible() && !e->footerVisible() && !e->gradientVisible());
    QCOMPARE(e->editorColor(), QColor(Qt::white));
    QCOMPARE(e->pageAlignment(), Qt::AlignLeft | Qt::AlignTop);
    QVERIFY(e->scrollHints());
    QVERIFY(e->draftButton()->isChecked() && !e->normalButton()->isChecked());

    e->normalButton()->click();
    QVERIFY(e->pageView());
    QCOMPARE(e->headerVisible(), header);
    QCOMPARE(e->gradientVisible(), gradient);
    QCOMPARE(e->footerVisible(), f.FooterVisible()); // the editor's setting InitDocProperty read
    QCOMPARE(e->pageAlignment(), Qt::AlignLeft | Qt::AlignVCenter); // centre whatever PageVertical says
    QCOMPARE(e->editorColor(), QColor(0xac, 0xa8, 0x99));
    QVERIFY(!e->scrollHints());
}

void TestDocWriterPage::zoomDoesNotLayOut()
{
    TFrameDocWriter &f = *m_frame;
    QStringList paras;
    for (int i = 0; i < 60; ++i)
        paras << QStringLiteral("第%1段：一封写在信纸上的感谢信，字要写得工整。").arg(i);
    writeParagraphs(f, paras);
    QTextDocument *doc = f.SRDocEdit->document();
    const int pages = doc->pageCount();
    QVERIFY(pages >= 2);
    int layouts = 0;
    // Both layout signals are counted. Any relayout caused by zooming makes the count non-zero.
    connect(doc->documentLayout(), &QAbstractTextDocumentLayout::update, this, [&] { ++layouts; });
    connect(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [&] { ++layouts; });
    for (float z : {75.0f, 150.0f, 50.0f})
        f.setZoomPercent(z);
    f.setZoomMode(zmPageWidth);
    f.setZoomMode(zmFullPage);
    QCOMPARE(layouts, 0);
    QCOMPARE(doc->pageCount(), pages);
    // Sheets: one per page, with a gap between them.
    QVERIFY(f.SRDocEdit->sheetRect(1).top() > f.SRDocEdit->sheetRect(0).bottom());
}

void TestDocWriterPage::zoomBoxAndKeys()
{
    TFrameDocWriter &f = *m_frame;
    TSRDocEdit *e = f.SRDocEdit;
    TSRZoomBox *box = e->zoomBox();
    QVERIFY(box && box->isVisible());
    QCOMPARE(box->currentText(), QStringLiteral("100%"));

    // The box shows the zoom however it was set.
    f.setZoomPercent(75);
    QCOMPARE(box->currentText(), QStringLiteral("75%"));
    const int pageWidth = box->findText(QStringLiteral("页宽"));
    QVERIFY(pageWidth >= 0 && box->findText(QStringLiteral("整页")) >= 0);
    box->setCurrentIndex(pageWidth);
    // setCurrentIndex does not emit activated, which QComboBox sends only on user choice, so the
    // signal is emitted by hand to act as a user pick.
    Q_EMIT box->activated(pageWidth);
    QCOMPARE(e->zoomMode(), TSRDocEdit::TZoomMode::PageWidth);
    // In page-width mode the box shows the resulting percentage, rounded.
    QCOMPARE(box->currentText(), QStringLiteral("%1%").arg(qRound(e->zoomPercent())));
    const int fifty = box->findText(QStringLiteral("50%"));
    Q_EMIT box->activated(fifty);
    QCOMPARE(e->zoomPercent(), 50.0);
    QCOMPARE(e->zoomMode(), TSRDocEdit::TZoomMode::Custom);

    // A typed value, clamped to what the box offers.
    box->setEditText(QStringLiteral("130 %"));
    // Emitting returnPressed stands in for pressing Enter in the box's line edit. "130 %" is read
    // as 130 despite the space.
    Q_EMIT box->lineEdit()->returnPressed();
    QCOMPARE(e->zoomPercent(), 130.0);
    box->setEditText(QStringLiteral("900"));
    Q_EMIT box->lineEdit()->returnPressed();
    // 900 is above the largest step and is clamped to 400. Below, 30 is raised to the smallest
    // step, 50.
    QCOMPARE(e->zoomPercent(), 400.0);
    QVERIFY(!box->completer()); // "30" is not completed to "300%"
    box->setEditText(QStringLiteral("30"));
    Q_EMIT box->lineEdit()->returnPressed();
    QCOMPARE(e->zoomPercent(), 50.0);

    // Ctrl+wheel steps through the box's steps and stays within them.
    auto wheel = [e](int delta) {
        const QPointF at = e->viewport()->rect().center();
        // One wheel notch is 120 in angleDelta. Ctrl turns the wheel into zoom steps instead of
        // scrolling.
        QWheelEvent event(at, e->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(e->viewport(), &event);
    };
    // At 50, the smallest step, a step down stays at 50. From 300, two steps up stop at 400.
    wheel(-120);
    QCOMPARE(e->zoomPercent(), 50.0);
    wheel(120);
    QCOMPARE(e->zoomPercent(), 75.0);
    f.setZoomPercent(300);
    wheel(120);
    wheel(120);
    QCOMPARE(e->zoomPercent(), 400.0);

    // Zooming keeps the caret in sight, even far down a long letter.
    writeParagraphs(f, QStringList(60, QStringLiteral("谢谢您的惠顾")));
    caretTo(f, 59);
    for (double percent : {100.0, 400.0}) {
        f.setZoomPercent(float(percent));
        // The caret block's top-left, nudged one pixel inside, is mapped through the text item
        // into viewport coordinates. It must lie inside the viewport after each zoom.
        const QRectF block = e->document()->documentLayout()->blockBoundingRect(e->mainCursor().block());
        const QPoint at = e->mapFromScene(e->textItem()->mapToScene(block.topLeft() + QPointF(1, 1)));
        QVERIFY2(e->viewport()->rect().contains(at), qPrintable(QString::number(percent)));
    }
    f.Clear();
    // Clear is followed by an unmodified frame, so nothing from the long letter carries over as a
    // change.
    f.FChanged = false;

    // Keys: Ctrl+加号 / 减号 step through the box's steps, Ctrl+0 is 100 %.
    e->focusPart(TSRDocEdit::ptMain);
    // The zoom is still 400 from the loop above, so one step down gives 300.
    QTest::keyClick(e, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(e->zoomPercent(), 300.0);
    QTest::keyClick(e, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(e->zoomPercent(), 100.0);
    QTest::keyClick(e, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(e->zoomPercent(), 125.0);
    // Ctrl+= acts like Ctrl++ and goes one step further up, from 125 to 150.
    QTest::keyClick(e, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(e->zoomPercent(), 150.0);
    QCOMPARE(box->currentText(), QStringLiteral("150%"));
    QCOMPARE(e->document()->toPlainText(), QString()); // no key reached the text

    struct Step
    {
        double from;
        bool larger;
        double to;
    };
    // nextStep goes to the neighbouring step in the given direction. 110 goes up to 125 and down
    // to 100. 400 up and 50 down stay put. 30 goes up to 50. 37 going down has no smaller step and
    // stays 37.
    for (const Step &s : {Step{100, true, 125}, Step{110, true, 125}, Step{110, false, 100},
                          Step{400, true, 400}, Step{50, false, 50}, Step{30, true, 50}, Step{37, false, 37}})
        QCOMPARE(TSRZoomBox::nextStep(s.from, s.larger), s.to);
    // Unreadable text parses as 0.
    QCOMPARE(TSRZoomBox::parsePercent(QStringLiteral("abc")), 0.0);
}

void TestDocWriterPage::opensWithTheTopOfThePageInView()
{
    // A letter opened in a fresh frame shows the top of its first sheet, at every zoom.
    TFrameDocWriter &f = *m_frame;
    QStringList paras;
    for (int i = 0; i < 80; ++i)
        paras << QStringLiteral("第%1段").arg(i);
    writeParagraphs(f, paras);
    const QByteArray bytes = f.SaveNative();
    for (float zoom : {100.0f, 150.0f, 75.0f}) {
        TFrameDocWriter other;
        // Each zoom is tried in a new, smaller frame, so the scroll position comes from opening
        // the letter and not from the earlier zoom.
        other.resize(900, 600);
        other.InitDocProperty();
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(other.LoadStream(bytes));
        other.setZoomPercent(zoom);
        other.SRDocEdit->focusPart(TSRDocEdit::ptMain);
        QCoreApplication::processEvents();
        // The first sheet's top must lie within 40 pixels below the viewport's top edge.
        const QRectF sheet = other.SRDocEdit->mapFromScene(other.SRDocEdit->sheetRect(0)).boundingRect();
        QVERIFY2(sheet.top() >= 0 && sheet.top() < 40,
                 qPrintable(QStringLiteral("%1 %: %2").arg(zoom).arg(sheet.top())));
    }
}

void TestDocWriterPage::rulerDragsIndentsAndMargins()
{
    TFrameDocWriter &f = *m_frame;
    f.setZoomPercent(100);
    writeParagraphs(f, {QStringLiteral("尺子上的缩进")});
    caretTo(f, 0);
    TSRRuler *ruler = f.SclRVRuler1;
    const double k = f.SRDocEdit->viewScale() * 7.5; // screen pixels per 96 dpi pixel
    // Indent markers and tab stops are grabbed 9 pixels above the ruler's bottom edge. Margins are
    // grabbed at y 10.
    const int y = ruler->height() - 9;

    // Hanging indent (bottom triangle) 48 screen pixels to the right.
    const double hanging = ruler->markerPos(TSRRuler::TMarker::HangingIndent);
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(qRound(hanging), y));
    QTest::mouseMove(ruler, QPoint(qRound(hanging + 48), y));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(qRound(hanging + 48), y));
    const QTextBlockFormat bf = f.SRDocEdit->document()->begin().blockFormat();
    // Dividing by k turns 48 screen pixels into 96 dpi pixels. The first indent moves the opposite
    // way by the same amount, with a tolerance of 1.5.
    QVERIFY(qAbs(TRichDocument::LeftIndent(bf) - 48 / k) < 1.5);
    QVERIFY(qAbs(TRichDocument::FirstIndent(bf) + 48 / k) < 1.5); // the first line stayed

    // The right indent cannot be dragged past the left margin of the text.
    const double right = ruler->markerPos(TSRRuler::TMarker::RightIndent);
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(qRound(right), y));
    // The drag releases far to the left, at x 5. The right indent stays limited to the text width,
    // converted from scene units by 7.5.
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(5, y));
    const double textWidthPx = (f.SRDocEdit->textRect(0).width()) / 7.5;
    QVERIFY(TRichDocument::RightIndent(f.SRDocEdit->document()->begin().blockFormat()) <= textWidthPx);

    // The left margin: 1 cm further in.
    const double margin = ruler->markerPos(TSRRuler::TMarker::LeftMargin);
    // Layout units per centimetre times the view scale gives screen pixels per centimetre.
    // Dragging by that much moves the 1.5 cm default margin to 2.5 cm.
    const double perCm = 720 / 2.54 * f.SRDocEdit->viewScale();
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(qRound(margin), 10));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(qRound(margin + perCm), 10));
    QVERIFY(qAbs(f.SRDocEdit->leftMarginCm() - 2.5) < 0.11);

    // Tab stops: the kind button cycles, a click sets a stop, dragging it off the ruler removes it.
    auto *kind = ruler->findChild<QToolButton *>(QStringLiteral("btnTabKind"));
    QVERIFY(kind);
    kind->click();
    QCOMPARE(ruler->tabKind(), QTextOption::CenterTab);
    const double t0 = ruler->markerPos(TSRRuler::TMarker::LeftMargin);
    const QPoint tabAt(qRound(t0 + 120), y);
    QTest::mouseClick(ruler, Qt::LeftButton, {}, tabAt);
    QList<QTextOption::Tab> tabs = f.SRDocEdit->document()->begin().blockFormat().tabPositions();
    QCOMPARE(tabs.size(), 1);
    QCOMPARE(tabs[0].type, QTextOption::CenterTab);
    // The stop lies 120 screen pixels from the left margin, within 2 pixels.
    QVERIFY(qAbs(tabs[0].position * f.SRDocEdit->viewScale() - 120) < 2);
    QTest::mousePress(ruler, Qt::LeftButton, {}, tabAt);
    // Dragging the stop 40 pixels down, off the ruler, removes it, which leaves no tab positions.
    QTest::mouseMove(ruler, tabAt + QPoint(0, 40));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, tabAt + QPoint(0, 40));
    QVERIFY(f.SRDocEdit->document()->begin().blockFormat().tabPositions().isEmpty());

    // The vertical ruler drags the top margin.
    TSRRuler *vertical = f.SclRVRuler2;
    const double top = vertical->markerPos(TSRRuler::TMarker::TopMargin);
    QTest::mousePress(vertical, Qt::LeftButton, {}, QPoint(8, qRound(top)));
    // Dragging up by one centimetre takes the 2.5 cm default top margin to 1.5 cm.
    QTest::mouseRelease(vertical, Qt::LeftButton, {}, QPoint(8, qRound(top - perCm)));
    QVERIFY(qAbs(f.SRDocEdit->topMarginCm() - 1.5) < 0.11);
}

void TestDocWriterPage::pageSetupDialog()
{
    TFrameDocWriter &f = *m_frame;
    {
        // Refused choices keep the dialog open and say why.
        TPageSetupDialog d(f.SRDocEdit->pageSetup());
        d.cbxPaper->setCurrentIndex(d.cbxPaper->count() - 1); // 自定义
        QVERIFY(d.edtWidth->isEnabled());
        // Widths of 10 and 1200 mm both fall outside 20 to 1000. The dialog stays open and gives
        // the range as the reason.
        for (double width : {10.0, 1200.0}) {
            d.edtWidth->setValue(width);
            d.accept();
            QVERIFY(d.result() != QDialog::Accepted);
            QVERIFY2(d.lblProblem->text().contains(QStringLiteral("20 到 1000")),
                     qPrintable(d.lblProblem->text()));
        }
        // On a 100 mm wide page, margins of 50 and 45 mm leave only 5 mm, which is refused as
        // 页边距太大.
        d.edtWidth->setValue(100);
        d.edtLeft->setValue(50);
        d.edtRight->setValue(45);
        d.accept();
        QVERIFY(d.lblProblem->text().contains(QStringLiteral("页边距太大")));
        // A named paper fills its size; the orientation turns it.
        d.cbxPaper->setCurrentIndex(pfA5);
        QVERIFY(!d.edtWidth->isEnabled());
        d.rbLandscape->setChecked(true);
        // A5 is 148 × 210 mm. Landscape swaps the values to 210 wide and 148 high.
        QCOMPARE(d.edtWidth->value(), 210.0);
        QCOMPARE(d.edtHeight->value(), 148.0);
    }

    // 16开 landscape with the seller's margins and a footer, through the tool bar button.
    int stationery = -1;
    for (int i = 0; i < PaperChoices().size(); ++i)
        if (PaperChoices().at(i).name == QStringLiteral("16开"))
            stationery = i;
    QVERIFY(stationery >= 0);
    OnNextDialog<TPageSetupDialog>([stationery](TPageSetupDialog *d) {
        d->cbxPaper->setCurrentIndex(stationery);
        d->rbLandscape->setChecked(true);
        d->edtLeft->setValue(30);
        d->edtTop->setValue(25);
        d->edtRight->setValue(20);
        d->edtBottom->setValue(15);
        d->chkFooter->setChecked(true);
        d->accept();
    });
    // FChanged is cleared first so the check below shows that applying the dialog marks the letter
    // changed.
    f.FChanged = false;
    f.btnPageSetup->click();
    QVERIFY(f.FChanged);
    const TPageSetup page = f.SRDocEdit->pageSetup();
    // 16开 in landscape is 26.0 × 18.4 cm.
    QCOMPARE(page.widthCm, 26.0);
    QCOMPARE(page.heightCm, 18.4);
    QCOMPARE(page.leftCm, 3.0);
    QCOMPARE(page.topCm, 2.5);
    QCOMPARE(page.rightCm, 2.0);
    QCOMPARE(page.bottomCm, 1.5);
    QVERIFY(page.footerVisible);
    QCOMPARE(f.RightMargin(), 2.0); // through the frame's own setters

    // Ctrl+Shift+P opens it too.
    int calls = 0;
    // calls counts how many times the handler ran, so the shortcut's dialog can be waited for.
    OnNextDialog<TPageSetupDialog>([](TPageSetupDialog *d) { d->reject(); }, &calls);
    // The window must be active and the editor focused for the Ctrl+Shift+P shortcut to reach it.
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    f.SRDocEdit->setFocus();
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(calls, 1);

    // Stored with the document: a reopened letter shows the same choices.
    TFrameDocWriter again;
    again.InitDocProperty();
    QVERIFY(again.LoadStream(f.SaveNative()));
    TPageSetupDialog d(again.SRDocEdit->pageSetup());
    QCOMPARE(d.cbxPaper->currentIndex(), stationery);
    QVERIFY(d.rbLandscape->isChecked());
    QCOMPARE(d.edtLeft->value(), 30.0);
    QCOMPARE(d.edtBottom->value(), 15.0);
    QVERIFY(d.chkFooter->isChecked());
    // The reopened letter's set-up equals the one applied, field for field.
    QCOMPARE(d.pageSetup(), page);

    // "打印信签" is kept with the letter paper and is off for a new letter.
    QVERIFY(!f.Document()->PrintBackground());
    f.MNPrintBackground->trigger();
    QVERIFY(f.Document()->PrintBackground());
    QVERIFY(again.LoadStream(f.SaveNative()));
    QVERIFY(again.Document()->PrintBackground());
    again.Clear();
    QVERIFY(!again.Document()->PrintBackground());
}

void TestDocWriterPage::undoRedoTakesBackPageAndPaper()
{
    TFrameDocWriter &f = *m_frame;
    TSRDocEdit *e = f.SRDocEdit;
    writeParagraphs(f, {QStringLiteral("一封信")});
    e->focusPart(TSRDocEdit::ptMain);
    QVERIFY(f.btnUndo->isEnabled());
    QVERIFY(!f.btnRedo->isEnabled());
    // The frame's margin before the change, to check that undo puts the layout back as well.
    const double frameBefore = frameLeftMargin(e);

    // Four margins set at once are one step; the layout follows the page set-up both ways.
    f.SetPageMargin(3, 3, 3, 3);
    QCOMPARE(e->leftMarginCm(), 3.0);
    QVERIFY(frameLeftMargin(e) > frameBefore);
    f.btnUndo->click();
    // Undo goes back to the defaults: left 1.5 cm and top 2.5 cm.
    QCOMPARE(e->leftMarginCm(), 1.5);
    QCOMPARE(e->topMarginCm(), 2.5);
    QCOMPARE(frameLeftMargin(e), frameBefore);
    QCOMPARE(e->document()->toPlainText(), QStringLiteral("一封信"));
    QVERIFY(f.btnRedo->isEnabled());

    // Redo by Ctrl+Y and Ctrl+Shift+Z, undo by Ctrl+Z.
    QTest::keyClick(e, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(e->leftMarginCm(), 3.0);
    QCOMPARE(e->bottomMarginCm(), 3.0);
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(e->leftMarginCm(), 1.5);
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(e->leftMarginCm(), 3.0);
    QCOMPARE(e->document()->toPlainText(), QStringLiteral("一封信"));

    // A margin dragged on the ruler is a step too.
    const double margin = f.SclRVRuler1->markerPos(TSRRuler::TMarker::LeftMargin);
    const double perCm = 720 / 2.54 * e->viewScale();
    QTest::mousePress(f.SclRVRuler1, Qt::LeftButton, {}, QPoint(qRound(margin), 10));
    QTest::mouseRelease(f.SclRVRuler1, Qt::LeftButton, {}, QPoint(qRound(margin + perCm), 10));
    // A drag of one centimetre takes the margin from 3 to 4 cm.
    QVERIFY(qAbs(e->leftMarginCm() - 4.0) < 0.11);
    e->undo();
    QCOMPARE(e->leftMarginCm(), 3.0);

    // Paper format and letter paper.
    f.setPageFormat(pfA5);
    QCOMPARE(e->pageWidthCm(), 14.8);
    e->undo();
    QCOMPARE(e->pageWidthCm(), 21.0);
    const QString paper = m_env->dir() + QStringLiteral("/paper.png");
    QVERIFY(paperPicture().save(paper));
    m_env->prompts().fileNames.enqueue(paper);
    f.MNSetBackground->trigger();
    QVERIFY(!f.Document()->Background().isNull());
    f.MNClearBackground->trigger();
    QVERIFY(f.Document()->Background().isNull());
    e->undo();
    // The first undo brings back the cleared paper, 560 × 794. The second undo removes the paper
    // that was set.
    QCOMPARE(f.Document()->Background().size(), QSize(560, 794));
    e->undo();
    QVERIFY(f.Document()->Background().isNull());
    e->redo();
    QCOMPARE(f.Document()->Background().size(), QSize(560, 794));

    // Undo runs out at the typed text; redo then brings everything back in order.
    while (e->canUndo())
        e->undo();
    QVERIFY(!f.btnUndo->isEnabled());
    QCOMPARE(e->document()->toPlainText(), QString());
    QCOMPARE(e->leftMarginCm(), 1.5);
    while (e->canRedo())
        e->redo();
    QCOMPARE(e->document()->toPlainText(), QStringLiteral("一封信"));
    QCOMPARE(e->leftMarginCm(), 3.0);
    QVERIFY(f.Document()->Background().isNull()); // the last step was clearing it

    // A read-only editor undoes nothing.
    f.setDocReadOnly(true);
    // While read-only, canUndo is false even though steps remain.
    QVERIFY(!e->canUndo());
    f.setDocReadOnly(false);
}

void TestDocWriterPage::letterPaperSetExportClear()
{
    TFrameDocWriter &f = *m_frame;
    const QString dir = m_env->dir();
    const QString paper = dir + QStringLiteral("/paper-in.png");
    QVERIFY(paperPicture().save(paper));

    // Nothing to export yet.
    m_env->prompts().fileNames.enqueue(dir + QStringLiteral("/empty"));
    // With no paper set, exporting fails with 导出失败！.
    f.MNExportBackground->trigger();
    QCOMPARE(m_env->pub().messages.value(0), QStringLiteral("导出失败！"));

    m_env->prompts().fileNames.enqueue(paper);
    f.MNSetBackground->trigger();
    // captions records the titles of the file prompts. Setting paper uses 插入图片.
    QCOMPARE(m_env->prompts().captions.last(), QStringLiteral("插入图片"));
    QCOMPARE(f.Document()->Background().size(), QSize(560, 794));
    QVERIFY(f.FChanged);

    m_env->prompts().fileNames.enqueue(dir + QStringLiteral("/paper"));
    f.MNExportBackground->trigger();
    QCOMPARE(m_env->prompts().captions.last(), QStringLiteral("导出信签"));
    // The name "paper" gets .bmp added. "paper.bmp" gets it added again, giving paper.bmp.bmp.
    QVERIFY(QFile::exists(dir + QStringLiteral("/paper.bmp")));
    m_env->prompts().fileNames.enqueue(dir + QStringLiteral("/paper.bmp"));
    f.MNExportBackground->trigger();
    QVERIFY(QFile::exists(dir + QStringLiteral("/paper.bmp.bmp")));
    QCOMPARE(QImage(dir + QStringLiteral("/paper.bmp.bmp")).size(), QSize(560, 794));

    const QString broken = dir + QStringLiteral("/broken.bmp");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("BM not a bitmap");
    file.close();
    m_env->prompts().fileNames.enqueue(broken);
    f.MNSetBackground->trigger();
    // An unreadable bitmap is reported with the file's name and keeps the earlier paper.
    QCOMPARE(m_env->pub().messages.last(), QStringLiteral("不能读取文件，从文件 ") + broken);
    QVERIFY(!f.Document()->Background().isNull()); // the old paper stays
    // A named pipe is refused before anything opens it: reading it would wait for ever.
    const QString pipe = dir + QStringLiteral("/pipe.bmp");
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    m_env->prompts().fileNames.enqueue(pipe);
    f.MNSetBackground->trigger();
    QCOMPARE(m_env->pub().messages.last(), QStringLiteral("不能读取文件：不是普通文件：") + pipe);
    QVERIFY(!f.Document()->Background().isNull());

    f.MNClearBackground->trigger();
    QVERIFY(f.Document()->Background().isNull());
}

void TestDocWriterPage::handwritingInLetterPaperMenu()
{
    // Chosen in the letter-paper menu, kept with the letter, shown in the preview, where it can
    // be switched off to compare without the template's letters losing it.
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("感谢您的惠顾")});
    f.FChanged = false;
    QCOMPARE(f.Document()->HandLevel(), THandLevel::None);
    // The action is found by its object name. Its text is 中.
    auto *medium = f.PMHand->findChild<QAction *>(QStringLiteral("MNHand_medium"));
    QVERIFY(medium);
    QCOMPARE(medium->text(), QStringLiteral("中"));
    medium->trigger();
    QCOMPARE(f.Document()->HandLevel(), THandLevel::Medium);
    QVERIFY(f.FChanged);
    TFrameDocWriter again;
    again.InitDocProperty();
    QVERIFY(again.LoadStream(f.SaveNative()));
    QCOMPARE(again.Document()->HandLevel(), THandLevel::Medium);

    bool shown = false;
    OnNextDialog<TfrmPreview>([&shown](TfrmPreview *preview) {
        shown = preview->chkHand->isVisible() && preview->chkHand->isChecked();
        // Clicking the box turns the effect off only in the preview's print object. The frame's
        // own print object keeps it, as the checks after the preview show.
        preview->chkHand->click();
        QVERIFY(!preview->FSRVPrint->HandEffectOn());
        preview->reject();
    });
    f.MNPreview->trigger();
    QVERIFY(shown);
    QVERIFY(f.SRVPrint1()->HandEffectOn());
    QCOMPARE(f.SRVPrint1()->HandLevel(), THandLevel::Medium);

    // Letters without the effect show no switch.
    f.PMHand->findChild<QAction *>(QStringLiteral("MNHand_none"))->trigger();
    OnNextDialog<TfrmPreview>([&shown](TfrmPreview *preview) {
        // With the hand level set to none, the switch is hidden in the preview.
        shown = !preview->chkHand->isHidden();
        preview->reject();
    });
    f.MNPreview->trigger();
    QVERIFY(!shown);
}

QTEST_MAIN(TestDocWriterPage)
#include "tst_docwriter_page.moc"

void TestDocWriterPage::pageSetupIsOneUndoStep()
{
    TFrameDocWriter &f = *m_frame;
    const TPageSetup before = f.SRDocEdit->pageSetup();
    TPageSetup after = before;
    after.setFormat(pfA5);
    after.setLandscape(true);
    after.leftCm = 2.2;
    after.topCm = 3.1;
    after.bottomCm = 2.0;
    after.footerVisible = !before.footerVisible;
    f.ApplyPageSetup(after);
    // The page set-up is applied as a whole and read back equal.
    QCOMPARE(f.SRDocEdit->pageSetup(), after);
    f.SRDocEdit->undo();
    QCOMPARE(f.SRDocEdit->pageSetup().widthCm, before.widthCm);
    QCOMPARE(f.SRDocEdit->pageSetup().landscape, before.landscape);
    QCOMPARE(f.SRDocEdit->pageSetup().topCm, before.topCm);
    // One undo restores width, orientation and margins together and leaves nothing more to undo.
    QVERIFY(!f.SRDocEdit->canUndo());
    f.SRDocEdit->redo();
    QCOMPARE(f.SRDocEdit->pageSetup().widthCm, after.widthCm);
    QCOMPARE(f.SRDocEdit->pageSetup().leftCm, after.leftCm);
}

void TestDocWriterPage::linesSitOnThePaperRules()
{
    TFrameDocWriter &f = *m_frame;
    const QString family = QStringLiteral("AR PL UKai CN");
    f.FillFontBox({family}, 0);
    f.Clear();
    writeParagraphs(f,
                    {QStringLiteral("亲爱的李小明："), QString(80, QChar(0x8C22)), // wraps onto further lines
                     QStringLiteral("此致"), QStringLiteral("敬礼")});
    // Without rules there is nothing to align to: said, and nothing changes.
    QVERIFY(!f.MNAlignRulesClick());
    QCOMPARE(m_env->pub().messages.size(), 1);
    QCOMPARE(TRichDocument::FixedLineHeightMm(f.SRDocEdit->document()->firstBlock().blockFormat()), 0.0);

    const TPaperRules rules{9.0, 41.5};
    // Every block gets a fixed line height of 9 mm, the distance between consecutive baselines
    // checked below.
    f.Document()->SetPaperRules(rules);
    const double topBefore = f.SRDocEdit->topMarginCm();
    QVERIFY(f.MNAlignRulesClick());
    for (QTextBlock b = f.SRDocEdit->document()->begin(); b.isValid(); b = b.next())
        QCOMPARE(TRichDocument::FixedLineHeightMm(b.blockFormat()), 9.0);
    QVERIFY(f.MNLineFixed->isChecked());
    // The top margin moves so that the first line's baseline falls on a rule.
    QVERIFY(f.SRDocEdit->topMarginCm() != topBefore);
    // One step: undo gives back the spacing and the margin together.
    f.SRDocEdit->undo();
    QCOMPARE(f.SRDocEdit->topMarginCm(), topBefore);
    QCOMPARE(TRichDocument::FixedLineHeightMm(f.SRDocEdit->document()->firstBlock().blockFormat()), 0.0);
    f.SRDocEdit->redo();
    QCOMPARE(TRichDocument::FixedLineHeightMm(f.SRDocEdit->document()->firstBlock().blockFormat()), 9.0);

    // Printed from the stored letter, every baseline lies on a rule.
    TRichDocument printed;
    QVERIFY(printed.LoadNative(f.SaveNative()));
    QCOMPARE(printed.PaperRules(), rules);
    TPageLayoutPrint print(&printed);
    const QString pdf = m_env->dir() + QStringLiteral("/ruled.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // The letter is printed from a copy loaded from the saved bytes, so the rules and spacing must
    // survive saving.
    QVERIFY(print.Print(printer, QStringLiteral("t")));
    // pdftotext puts a line's box bottom at baseline + descent of its font.
    QFont font(family);
    font.setPointSize(12);
    // The descent of the 12 point font in layout units, converted to millimetres, is subtracted
    // from each line box's bottom.
    const double descentMm = RichLayout::devToMm(QFontMetricsF(font, RichLayout::device()).descent());
    const QString layout = PdfTools::RunTool(QStringLiteral("pdftotext"),
                                             {QStringLiteral("-bbox-layout"), pdf, QStringLiteral("-")});
    static const QRegularExpression lineBox(QStringLiteral("<line xMin=\"[^\"]*\" yMin=\"[^\"]*\" "
                                                           "xMax=\"[^\"]*\" yMax=\"([^\"]*)\""));
    QList<double> baselines;
    for (auto it = lineBox.globalMatch(layout); it.hasNext();)
        baselines << it.next().captured(1).toDouble() * 25.4 / 72 - descentMm;
    // At least five lines are expected, because the 80-character paragraph wraps onto further
    // lines.
    QVERIFY2(baselines.size() >= 5, qPrintable(layout));
    for (int i = 0; i < baselines.size(); ++i) {
        const double rule =
            rules.firstMm + std::round((baselines[i] - rules.firstMm) / rules.pitchMm) * rules.pitchMm;
        QVERIFY2(
            std::abs(baselines[i] - rule) < 0.3,
            qPrintable(
                QStringLiteral("line %1: baseline %2 mm, rule %3 mm").arg(i).arg(baselines[i]).arg(rule)));
        if (i > 0)
            QVERIFY(std::abs(baselines[i] - baselines[i - 1] - rules.pitchMm) < 0.1);
    }
    // The first baseline is not above the first rule, less the 0.3 mm tolerance.
    QVERIFY(baselines.first() > rules.firstMm - 0.3);
}
