// The document editor frame with real widgets under the offscreen platform: its commands, the
// style pools behind them, the tool bar synchronisation, page set-up, letter paper and output.
#include "ModalDialogs.h"
#include "PdfTools.h"
#include "TestEnv.h"

#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichPrint.h"
#include "platform/richtext/editor/PageSetupDialog.h"
#include "platform/richtext/editor/SRContextMenu.h"
#include "platform/richtext/editor/SRDocEdit.h"
#include "platform/richtext/editor/SRFindBar.h"
#include "platform/richtext/editor/SRInsertTextButton.h"
#include "platform/richtext/editor/SRPictureHandles.h"
#include "platform/richtext/editor/SRPictureSizeDialog.h"
#include "platform/richtext/editor/SRRuler.h"
#include "platform/richtext/editor/SRZoomBox.h"
#include "printing/PreviewFrm.h"
#include "templates/UntDocWriter.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <sys/stat.h>

namespace {

// Counts only the character formats in the document's format pool. The bold test compares this
// count before and after a command to see how many new styles the command created.
int charFormatCount(const QTextDocument *doc)
{
    int n = 0;
    for (const QTextFormat &f : doc->allFormats())
        if (f.isCharFormat())
            ++n;
    return n;
}

// Puts the main text's caret on a paragraph (0-based), optionally selecting it whole.
void caretTo(TFrameDocWriter &frame, int paragraph, bool select = false)
{
    QTextCursor c(frame.SRDocEdit->document()->findBlockByNumber(paragraph));
    // Only the position moves to the end of the block, so the anchor stays at the block start and
    // the whole paragraph's text is selected, without its paragraph separator.
    if (select)
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    // The tests check the tool bar right after this call, so the frame is expected to sync its
    // buttons to whatever cursor setMainCursor receives.
    frame.SRDocEdit->setMainCursor(c);
}

// Appends paragraphs to the main text of a new document.
void writeParagraphs(TFrameDocWriter &frame, const QStringList &texts)
{
    QTextCursor c(frame.SRDocEdit->document());
    // Starting at End appends after whatever the document holds. The first text goes into the
    // current last paragraph and each later one gets a new block, so an empty document ends up
    // with exactly texts.size() paragraphs.
    c.movePosition(QTextCursor::End);
    for (int i = 0; i < texts.size(); ++i) {
        if (i > 0)
            c.insertBlock();
        c.insertText(texts[i]);
    }
}

// An opaque 560 x 794 picture. Tests compare Background().size() with these numbers to tell that
// the paper was loaded or restored.
QImage paperPicture()
{
    // Cream letter paper with ruled lines and a red seal.
    QImage img(560, 794, QImage::Format_RGB32);
    img.fill(QColor(0xfb, 0xf4, 0xe2));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xd9, 0x9a, 0x8c), 1));
    // Ruled lines every 34 pixels from y 120 while below 760: that is 19 lines, the last at 120 +
    // 18 x 34 = 732.
    for (int y = 120; y < 760; y += 34)
        p.drawLine(40, y, 520, y);
    p.setPen(QPen(QColor(0xc0, 0x39, 0x2b), 3));
    p.drawRoundedRect(QRectF(452, 30, 70, 70), 8, 8);
    p.setBrush(QColor(0xe8, 0x9f, 0x71, 90));
    p.setPen(Qt::NoPen);
    // Five overlapping translucent circles whose x runs from 60 to 116 in 14-pixel steps and whose
    // y alternates between 70 and 58.
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(QPointF(60 + i * 14, 70 - (i % 2) * 12), 18, 18);
    return img;
}

// A 160 x 110 picture on a transparent background. The picture tests rely on this natural size and
// on its half, 80 x 55.
QImage flowerPicture()
{
    QImage img(160, 110, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x3c, 0x8d, 0x40), 4));
    p.drawLine(80, 108, 80, 50);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe0, 0x5a, 0x7a));
    // Six petals, each the same ellipse rotated a further 60 degrees about the centre (80, 45).
    // save and restore keep each rotation from adding to the next one.
    for (int i = 0; i < 6; ++i) {
        p.save();
        p.translate(80, 45);
        p.rotate(i * 60);
        p.drawEllipse(QRectF(-10, -38, 20, 34));
        p.restore();
    }
    p.setBrush(QColor(0xf6, 0xc3, 0x3b));
    p.drawEllipse(QPointF(80, 45), 11, 11);
    return img;
}

// Returns the text PdfTools extracts from the file, which the print test searches for its first
// and last lines.
QString pdfText(const QString &file)
{
    return PdfTools::Text(file);
}

// Once the event loop of `edit-document` runs: acts on its window's frame, then ends that loop
// (the test's own frame is still open, so closing the window alone would not). Without a
// window the loop just ends.
void InDocumentWindow(QObject *context, const std::function<void(QWidget *, TFrameDocWriter *)> &act)
{
    // A zero-delay single shot fires only once an event loop is running, here the one
    // RunEditDocument starts. Using context means the call is dropped if that object is destroyed
    // first.
    QTimer::singleShot(0, context, [act] {
        QWidget *window = nullptr;
        // Windows are matched by object name and visibility, so the test's own frame is skipped.
        // If several match, the last one listed wins.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("DocumentWindow") && w->isVisible())
                window = w;
        if (window)
            act(window, window->findChild<TFrameDocWriter *>());
        QApplication::quit();
    });
}

} // namespace

// Each test slot gets a fresh TTestEnv and a shown frame from init(), and cleanup() destroys both
// again. A data-driven test pairs a slot ending in _data, which adds the rows, with the slot of
// the same name, which QFETCHes them.
class TestDocWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The environment is built first, so the frame's constructor and InitDocProperty run with
        // the scripted prompts and the temporary program folder already installed.
        m_env = std::make_unique<TTestEnv>();
        m_frame = std::make_unique<TFrameDocWriter>();
        m_frame->resize(1000, 700);
        m_frame->InitDocProperty();
        m_frame->Clear();
        m_frame->FChanged = false; // as a host does after loading
        m_frame->show();
        // Waiting for the window to be exposed makes geometry valid before a test acts. Ruler
        // marker positions, mapToGlobal and mouse clicks at computed points all depend on it.
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    }
    void cleanup()
    {
        // This reverses init: the frame goes before the environment whose globals and prompts it
        // was built with.
        m_frame.reset();
        m_env.reset();
    }

    void layoutAndStartState();
    void boldCreatesAtMostTwoStylesAndThenNone();
    void toggleButtonsFlipAndSyncWithCaret();
    void indentStaysBetweenZeroAnd200_data();
    void indentStaysBetweenZeroAnd200();
    void lineSpacingCheckFollowsCaret();
    void numberingContinuesOrRestarts();
    void bulletReleasesNumberAndTogglesOff();
    void sizeBoxText_data();
    void sizeBoxText();
    void fontBoxFollowsCaretAndApplies();
    void ctrlASelectsMainTextOnly();
    void setPageSize_data();
    void setPageSize();
    void pageFormats();
    void viewModesRestore_data();
    void viewModesRestore();
    void zoomDoesNotLayOut();
    void letterPaperSetExportClear();
    void pageSetupDialog();
    void handwritingInLetterPaperMenu();
    void pictureInsertAndUnreadableFile();
    void loadStreamRoundTripAndResync();
    void rulerDragsIndentsAndMargins();
    void directPrintWritesPages();
    void previewShowsThePages();
    void editDocumentCommand();
    void editDocumentNeverOverwritesAFileItCouldNotRead();
    void demoLetter();
    void placeholderMenuTypesAtTheCaret();

    // Word-processor commands beside the tool bars.
    void undoRedoTakesBackPageAndPaper();
    void zoomBoxAndKeys();
    void contextMenuCommands();
    void justifyAndSpacingSurviveSaveAndLayout();
    void pictureResizeIsOneUndoStepAndStored();
    void openRefusesWhatIsNoDocument();
    void editDocumentAsksBeforeClosing();
    void listMarkersFollowTheirText();
    void newLetterUsesTheBoxFont();
    void findAndReplace();
    void pictureHandlesResize();
    void opensWithTheTopOfThePageInView();

private:
    std::unique_ptr<TTestEnv> m_env;
    std::unique_ptr<TFrameDocWriter> m_frame;
};

void TestDocWriter::layoutAndStartState()
{
    TFrameDocWriter &f = *m_frame;
    // Each object name must exist somewhere under the frame. QVERIFY2 reports the name that is
    // missing.
    for (const char *name :
         {"DockToolBar", "FontToolBar",   "FuncToolBar",  "CBoxFont",        "CBoxFontSize", "BtnBold",
          "BtnItalic",   "BtnUnderLine",  "BtnTopLine",   "btnBtnFontColor", "BtnLineSpace", "BtnNumber",
          "BtnChar",     "BtnLeft",       "BtnCenter",    "BtnRight",        "BtnInc",       "BtnDec",
          "btnOPen",     "btnBtnPicture", "btnBackgroud", "btnPrint",        "btnSave",      "SclRVRuler1",
          "SclRVRuler2", "SRDocEdit",     "PMLineSpace",  "PMDocPrint",      "pmBackGD"})
        QVERIFY2(f.findChild<QObject *>(QString::fromLatin1(name)), name);
    // The func tool bar holds every button, in order, each with its hint.
    const QStringList hints{
        QStringLiteral("粗体"),          QStringLiteral("斜体"),         QStringLiteral("下划线"),
        QStringLiteral("上划线"),        QStringLiteral("字体颜色"),     QStringLiteral("行距"),
        QStringLiteral("数字序列"),      QStringLiteral("字符序列"),     QStringLiteral("左对齐"),
        QStringLiteral("居中对齐"),      QStringLiteral("右对齐"),       QStringLiteral("两端对齐"),
        QStringLiteral("增加缩进"),      QStringLiteral("减少缩进"),     QStringLiteral("打开"),
        QStringLiteral("插入图片"),      QStringLiteral("插入占位符"),   QStringLiteral("插入信签"),
        QStringLiteral("打印"),          QStringLiteral("页面设置"),     QStringLiteral("保存"),
        QStringLiteral("撤销 (Ctrl+Z)"), QStringLiteral("重做 (Ctrl+Y)")};
    // Only direct children of the func tool bar that have a non-empty tool tip are collected, so
    // helper buttons without a hint cannot shift the expected order.
    QStringList shown;
    for (QToolButton *b : f.FuncToolBar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        if (!b->toolTip().isEmpty())
            shown << b->toolTip();
    QCOMPARE(shown, hints);
    QCOMPARE(f.CBoxFontSize->count(), 16);
    QCOMPARE(f.CBoxFontSize->itemText(0), QStringLiteral("8"));
    QCOMPARE(f.CBoxFontSize->itemText(15), QStringLiteral("72"));
    QVERIFY(f.BtnLeft->isChecked());
    QVERIFY(f.MNLineOneHalf->isChecked());
    // A new letter: A4, the design margins, normal view, zoom 100.
    QCOMPARE(f.SRDocEdit->pageWidthCm(), 21.0);
    QCOMPARE(f.SRDocEdit->pageHeightCm(), 29.7);
    QCOMPARE(f.LeftMargin(), 1.5);
    QCOMPARE(f.TopMargin(), 2.5);
    QCOMPARE(f.ZoomMode(), zmCustom);
    QCOMPARE(f.PageFormat(), pfA4);
    QVERIFY(f.SRDocEdit->normalButton()->isChecked());
    QVERIFY(!f.FChanged);

    // Passing through the size box without typing changes nothing.
    writeParagraphs(f, {QStringLiteral("未改")});
    // FChanged is reset after writing, so only the focus round trip below could set it.
    caretTo(f, 0, true);
    f.FChanged = false;
    // Focus moves only inside the active window, so the frame is activated first. Leaving the size
    // box without typing must not apply its value, since applying it would set FChanged.
    QApplication::setActiveWindow(&f);
    f.CBoxFontSize->setFocus();
    QTRY_VERIFY(f.CBoxFontSize->hasFocus());
    f.SRDocEdit->setFocus();
    QTRY_VERIFY(f.SRDocEdit->hasFocus());
    QVERIFY(!f.FChanged);
}

void TestDocWriter::boldCreatesAtMostTwoStylesAndThenNone()
{
    TFrameDocWriter &f = *m_frame;
    QTextCursor c = f.SRDocEdit->mainCursor();
    QTextCharFormat big;
    big.setFontPointSize(20);
    c.insertText(QStringLiteral("大字"), big);
    QTextCharFormat small;
    small.setFontPointSize(12);
    c.insertText(QStringLiteral("小字"), small);
    c.select(QTextCursor::Document);
    f.SRDocEdit->setMainCursor(c);
    QTextDocument *doc = f.SRDocEdit->document();

    // The text is two runs of different sizes. Bolding both may add at most one bold variant of
    // each, which means at most two new character formats.
    const int before = charFormatCount(doc);
    f.BtnBold->click();
    QVERIFY(f.BtnBold->isChecked());
    QVERIFY(charFormatCount(doc) - before <= 2);
    // Walks the fragments of the first paragraph only. Both runs sit there because no block was
    // inserted.
    for (QTextBlock::iterator it = doc->begin().begin(); !it.atEnd(); ++it)
        QCOMPARE(it.fragment().charFormat().fontWeight(), int(QFont::Bold));
    const int afterFirst = charFormatCount(doc);

    f.BtnBold->click(); // off again: the original styles are reused
    QVERIFY(!f.BtnBold->isChecked());
    QCOMPARE(doc->begin().begin().fragment().charFormat().fontWeight() == QFont::Bold, false);
    f.BtnBold->click(); // on again: the bold styles already exist
    QCOMPARE(charFormatCount(doc), afterFirst);
    QVERIFY(f.FChanged);
}

void TestDocWriter::toggleButtonsFlipAndSyncWithCaret()
{
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("第一段"), QStringLiteral("第二段")});
    caretTo(f, 0, true);
    f.BtnItalic->click();
    f.BtnUnderLine->click();
    f.BtnTopLine->click();
    f.BtnCenter->click();
    // The alignment buttons act as one exclusive group: checking centre releases left and right.
    QVERIFY(f.BtnCenter->isChecked() && !f.BtnLeft->isChecked() && !f.BtnRight->isChecked());
    const QTextBlock first = f.SRDocEdit->document()->begin();
    QCOMPARE(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QTextCharFormat cf = first.begin().fragment().charFormat();
    QVERIFY(cf.fontItalic() && cf.fontUnderline() && cf.fontOverline());

    // The buttons follow the caret: plain left-aligned text releases them all.
    caretTo(f, 1);
    QVERIFY(!f.BtnItalic->isChecked() && !f.BtnUnderLine->isChecked() && !f.BtnTopLine->isChecked());
    QVERIFY(f.BtnLeft->isChecked() && !f.BtnCenter->isChecked());
    // Position 2 lies inside the first paragraph's text. Putting the caret there must read back
    // the italic, underline, overline and centre applied above.
    QTextCursor inFirst(first);
    inFirst.setPosition(first.position() + 2);
    f.SRDocEdit->setMainCursor(inFirst);
    QVERIFY(f.BtnItalic->isChecked() && f.BtnUnderLine->isChecked() && f.BtnTopLine->isChecked());
    QVERIFY(f.BtnCenter->isChecked());

    // Colour: the dialog opens on the caret's colour; its answer colours the selection.
    m_env->prompts().colors.enqueue(QColor(Qt::darkRed));
    // The queued colour answers the colour dialog. The second paragraph is selected, so the check
    // reads the first run of the last block.
    caretTo(f, 1, true);
    f.btnBtnFontColor->click();
    QCOMPARE(f.SRDocEdit->document()->lastBlock().begin().fragment().charFormat().foreground().color(),
             QColor(Qt::darkRed));

    // A read-only document takes neither commands nor typing.
    f.setDocReadOnly(true);
    // A snapshot of the HTML taken before the commands lets one comparison show that formatting,
    // alignment, numbering and typed keys all left the read-only document unchanged.
    const QString html = f.SRDocEdit->document()->toHtml();
    caretTo(f, 1, true);
    f.BtnBold->click();
    f.BtnRight->click();
    f.BtnNumber->click();
    QTest::keyClicks(f.SRDocEdit, QStringLiteral("x"));
    QCOMPARE(f.SRDocEdit->document()->toHtml(), html);
}

void TestDocWriter::indentStaysBetweenZeroAnd200_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<bool>("increase");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<double>("expected");
    // The rows fit a step of 20 clamped to 0..200: 60 - 2 x 20 = 20, 190 + 20 = 210 becomes 200,
    // 10 - 20 = -10 becomes 0, and 11 x 20 = 220 becomes 200.
    QTest::newRow("eleven increases from 0") << 0.0 << true << 11 << 200.0;
    QTest::newRow("one increase from 190") << 190.0 << true << 1 << 200.0;
    QTest::newRow("one decrease from 10") << 10.0 << false << 1 << 0.0;
    QTest::newRow("two decreases from 60") << 60.0 << false << 2 << 20.0;
}

void TestDocWriter::indentStaysBetweenZeroAnd200()
{
    QFETCH(double, start);
    QFETCH(bool, increase);
    QFETCH(int, clicks);
    QFETCH(double, expected);
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("缩进")});
    QTextCursor c = f.SRDocEdit->mainCursor();
    QTextBlockFormat bf = c.blockFormat();
    // The starting indent is written through TRichDocument's own setter, so the buttons find it
    // where they read it.
    TRichDocument::SetLeftIndent(bf, start);
    c.setBlockFormat(bf);
    f.SRDocEdit->setMainCursor(c);
    for (int i = 0; i < clicks; ++i)
        (increase ? f.BtnInc : f.BtnDec)->click();
    QCOMPARE(TRichDocument::LeftIndent(f.SRDocEdit->document()->begin().blockFormat()), expected);
}

void TestDocWriter::lineSpacingCheckFollowsCaret()
{
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("双倍"), QStringLiteral("单倍"), QStringLiteral("一百二")});
    QTextDocument *doc = f.SRDocEdit->document();
    // Paragraph 1 gets 100 and paragraph 2 gets 120 directly. Only paragraph 0 goes through the
    // menu, ending at 200.
    for (int i : {1, 2}) {
        QTextCursor c(doc->findBlockByNumber(i));
        QTextBlockFormat bf = c.blockFormat();
        TRichDocument::SetLineSpacing(bf, i == 1 ? 100 : 120);
        c.setBlockFormat(bf);
    }
    caretTo(f, 0);
    f.MNLineDouble->trigger();
    QCOMPARE(TRichDocument::LineSpacing(doc->begin().blockFormat()), 200);
    QVERIFY(f.MNLineDouble->isChecked());

    caretTo(f, 1);
    QVERIFY(f.MNLineSingle->isChecked());
    caretTo(f, 2); // 120: the previous check stands
    QVERIFY(f.MNLineSingle->isChecked());
    QVERIFY(!f.MNLineDouble->isChecked() && !f.MNLineOneHalf->isChecked());
    caretTo(f, 0);
    QVERIFY(f.MNLineDouble->isChecked());

    // The menu opens below its button.
    f.BtnLineSpace->click();
    QTRY_VERIFY(f.PMLineSpace->isVisible());
    // The menu's top-left must sit at the button's bottom-left in global coordinates, within two
    // pixels either way.
    const QPoint below = f.BtnLineSpace->mapToGlobal(QPoint(0, f.BtnLineSpace->height()));
    QVERIFY(qAbs(f.PMLineSpace->pos().x() - below.x()) <= 2);
    QVERIFY(qAbs(f.PMLineSpace->pos().y() - below.y()) <= 2);
    f.PMLineSpace->hide();
}

void TestDocWriter::numberingContinuesOrRestarts()
{
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("第一条"), QStringLiteral("第二条"), QStringLiteral("第三条"),
                        QStringLiteral("第四条")});
    QTextDocument *doc = f.SRDocEdit->document();
    // Returns the marker text of a paragraph's list item, or an empty string when the paragraph is
    // in no list.
    auto marker = [&](int block) {
        const QTextBlock b = doc->findBlockByNumber(block);
        return b.textList() ? b.textList()->itemText(b) : QString();
    };

    const QStringList fonts{QStringLiteral("AR PL UKai CN"), QStringLiteral("Noto Serif CJK SC")};
    // The boxes follow the caret's text; the user then picks the marker's font and size.
    auto boxes = [&](int font, const QString &size) {
        f.FillFontBox(fonts, font);
        f.CBoxFontSize->setCurrentText(size);
    };
    caretTo(f, 0);
    boxes(0, QStringLiteral("18"));
    f.BtnNumber->click();
    QVERIFY(f.BtnNumber->isChecked());
    QCOMPARE(marker(0), QStringLiteral("1."));

    // Same font and size right after a numbered paragraph: the numbering goes on.
    caretTo(f, 1);
    QVERIFY(!f.BtnNumber->isChecked());
    boxes(0, QStringLiteral("18"));
    f.BtnNumber->click();
    QCOMPARE(marker(1), QStringLiteral("2."));
    // Both paragraphs share one QTextList object. This proves the second paragraph joined the
    // first list instead of starting a new list that merely reads 2.
    QCOMPARE(doc->findBlockByNumber(1).textList(), doc->findBlockByNumber(0).textList());

    // Another font in the box: a new list starts at 1.
    caretTo(f, 2);
    boxes(1, QStringLiteral("18"));
    f.BtnNumber->click();
    QCOMPARE(marker(2), QStringLiteral("1."));
    QVERIFY(doc->findBlockByNumber(2).textList() != doc->findBlockByNumber(1).textList());

    // Another size, same font as the first list: new list again.
    caretTo(f, 3);
    boxes(0, QStringLiteral("24"));
    f.BtnNumber->click();
    QCOMPARE(marker(3), QStringLiteral("1."));

    // The marker takes the box's font and size.
    const QTextListFormat lf = doc->begin().textList()->format();
    // The first list keeps the marker font and size chosen when it was made, from font index 0 and
    // box size 18. Later lists with other choices do not change it.
    QCOMPARE(lf.property(TRichDocument::ListMarkerFamily).toString(), QStringLiteral("AR PL UKai CN"));
    QCOMPARE(lf.property(TRichDocument::ListMarkerSize).toDouble(), 18.0);
}

void TestDocWriter::bulletReleasesNumberAndTogglesOff()
{
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("甲"), QStringLiteral("乙")});
    QTextCursor all(f.SRDocEdit->document());
    all.select(QTextCursor::Document);
    f.SRDocEdit->setMainCursor(all);
    f.BtnNumber->click();
    QVERIFY(f.BtnNumber->isChecked());

    // Bullet on numbered paragraphs swaps the list style rather than adding a second list. The
    // loop checks that every paragraph is still in a list, but with a non-numbered style.
    f.BtnChar->click();
    QVERIFY(f.BtnChar->isChecked());
    QVERIFY(!f.BtnNumber->isChecked());
    for (QTextBlock b = f.SRDocEdit->document()->begin(); b.isValid(); b = b.next()) {
        QVERIFY(b.textList());
        QVERIFY(!TRichDocument::IsNumberedStyle(b.textList()->format().style()));
    }
    // The caret's list shows in the buttons after moving.
    caretTo(f, 1);
    QVERIFY(f.BtnChar->isChecked() && !f.BtnNumber->isChecked());

    // The selection is rebuilt because caretTo above collapsed it. A bullet click on a selection
    // that is all bullets removes the lists.
    all.select(QTextCursor::Document);
    f.SRDocEdit->setMainCursor(all);
    f.BtnChar->click();
    QVERIFY(!f.BtnChar->isChecked());
    for (QTextBlock b = f.SRDocEdit->document()->begin(); b.isValid(); b = b.next())
        QVERIFY(!b.textList());
}

void TestDocWriter::sizeBoxText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("size");
    // Only a whole number is applied. The rows with letters, or with a blank between digits,
    // expect 12, the size the text already had, so "1 4" is not read as 14.
    QTest::newRow("number") << QStringLiteral("13") << 13.0;
    QTest::newRow("letters") << QStringLiteral("abc") << 12.0;
    QTest::newRow("number with blank and letter") << QStringLiteral("1 4") << 12.0;
}

void TestDocWriter::sizeBoxText()
{
    QFETCH(QString, typed);
    QFETCH(double, size);
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("字号")});
    caretTo(f, 0, true);
    QLineEdit *edit = f.CBoxFontSize->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return); // leaving the box
    QCOMPARE(f.SRDocEdit->document()->begin().begin().fragment().charFormat().fontPointSize(), size);

    // Chosen from the list.
    caretTo(f, 0, true);
    // The popup is opened and Return pressed in its view, the path a pick from the list takes. The
    // item is found by its text, so the order of the list does not matter.
    f.CBoxFontSize->showPopup();
    QAbstractItemView *list = f.CBoxFontSize->view();
    list->setCurrentIndex(list->model()->index(f.CBoxFontSize->findText(QStringLiteral("24")), 0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(f.SRDocEdit->document()->begin().begin().fragment().charFormat().fontPointSize(), 24.0);
}

void TestDocWriter::fontBoxFollowsCaretAndApplies()
{
    TFrameDocWriter &f = *m_frame;
    f.FillFontBox({QStringLiteral("AR PL UKai CN"), QStringLiteral("Noto Serif CJK SC")}, 1);
    // Filling the box applies nothing.
    QVERIFY(!f.FChanged);
    // Text in a family the box does not list (a new letter itself starts in the box's font).
    QTextCharFormat song;
    // The family is set on the inserted text only. Since the box does not list it, the caret there
    // must leave the box with no current item.
    song.setFontFamilies(QStringList{QStringLiteral("宋体")});
    QTextCursor(f.SRDocEdit->document()).insertText(QStringLiteral("宋体的字"), song);
    caretTo(f, 0);
    QCOMPARE(f.CBoxFont->currentIndex(), -1); // "宋体" is not in the box
    caretTo(f, 0, true);
    // With the whole paragraph selected, choosing index 0 applies that family to the selection at
    // once.
    f.CBoxFont->setCurrentIndex(0);
    const QTextCharFormat cf = f.SRDocEdit->document()->begin().begin().fragment().charFormat();
    QCOMPARE(cf.fontFamilies().toStringList().value(0), QStringLiteral("AR PL UKai CN"));
    // Position 2 is inside the text that now has the new family, so moving the caret there must
    // read index 0 back into the box.
    QTextCursor c(f.SRDocEdit->document());
    c.setPosition(2);
    f.SRDocEdit->setMainCursor(c);
    QCOMPARE(f.CBoxFont->currentIndex(), 0);
}

void TestDocWriter::ctrlASelectsMainTextOnly()
{
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("正文一"), QStringLiteral("正文二")});
    // The header becomes the active part and takes the typed text. This gives it something to
    // select, so the next check can show that its own select-all did not run.
    f.SRDocEdit->focusPart(TSRDocEdit::ptHeader);
    QCOMPARE(f.SRDocEdit->activePart(), TSRDocEdit::ptHeader);
    QTest::keyClicks(f.SRDocEdit, QStringLiteral("xy"));
    QCOMPARE(f.SRDocEdit->headerDocument()->toPlainText(), QStringLiteral("xy"));

    QTest::keyClick(f.SRDocEdit, Qt::Key_A, Qt::ControlModifier);
    // The header's own select-all never ran; the main text is selected and active.
    QVERIFY(!f.SRDocEdit->textItem(TSRDocEdit::ptHeader)->textCursor().hasSelection());
    QCOMPARE(f.SRDocEdit->activePart(), TSRDocEdit::ptMain);
    const QTextCursor main = f.SRDocEdit->mainCursor();
    QCOMPARE(main.selectionStart(), 0);
    // characterCount includes the closing paragraph separator, so the selectable main text ends
    // one position earlier.
    QCOMPARE(main.selectionEnd(), f.SRDocEdit->document()->characterCount() - 1);

    // A right click beside the selection drops it (one inside keeps it for the menu).
    TSRTextItem *item = f.SRDocEdit->textItem();
    // A point 30 units in from the top-left of the first sheet's text rect, mapped from the text
    // item through the scene into viewport pixels.
    const QPoint inText =
        f.SRDocEdit->mapFromScene(item->mapToScene(f.SRDocEdit->textRect(0).topLeft() + QPointF(30, 30)));
    QTextCursor tail(f.SRDocEdit->document());
    tail.movePosition(QTextCursor::End);
    // Only the last character is selected, so the right-click point near the top-left lies outside
    // the selection and must drop it.
    tail.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
    f.SRDocEdit->setMainCursor(tail);
    QTest::mouseClick(f.SRDocEdit->viewport(), Qt::RightButton, {}, inText);
    QVERIFY(!f.SRDocEdit->mainCursor().hasSelection());
    // Everything in the main text is selected again, so a single typed key replaces all of it.
    f.SRDocEdit->selectAll();

    // Typing replaces the selection; undo brings it back.
    QTest::keyClicks(f.SRDocEdit, QStringLiteral("z"));
    QCOMPARE(f.SRDocEdit->document()->toPlainText(), QStringLiteral("z"));
    // A single Ctrl+Z brings back both paragraphs, so replacing the selection by typing is one
    // undo step.
    QTest::keyClick(f.SRDocEdit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.SRDocEdit->document()->toPlainText(), QStringLiteral("正文一\n正文二"));

    // The Tab key is text, not a move to the next control.
    QTextCursor end(f.SRDocEdit->document());
    end.movePosition(QTextCursor::End);
    f.SRDocEdit->setMainCursor(end);
    // Tab must both insert a tab character and leave the focus on the editor.
    QTest::keyClick(f.SRDocEdit, Qt::Key_Tab);
    QVERIFY(f.SRDocEdit->document()->toPlainText().endsWith(QLatin1Char('\t')));
    QVERIFY(f.SRDocEdit->hasFocus());
}

void TestDocWriter::setPageSize_data()
{
    QTest::addColumn<float>("height");
    QTest::addColumn<float>("width");
    QTest::addColumn<int>("unit");
    // The same A4 sheet given once in millimetres and once in centimetres. SetPageSize takes
    // height before width, and both rows must come out as 21 x 29.7 cm.
    QTest::newRow("millimetres") << 297.0f << 210.0f << int(psMM);
    QTest::newRow("centimetres") << 29.7f << 21.0f << int(psCM);
}

void TestDocWriter::setPageSize()
{
    QFETCH(float, height);
    QFETCH(float, width);
    QFETCH(int, unit);
    TFrameDocWriter &f = *m_frame;
    // Starting from A5 shows that a custom size switches the format to pfCustom rather than
    // keeping a named paper.
    f.setPageFormat(pfA5);
    f.SetPageSize(height, width, TPageSizeUnit(unit));
    QCOMPARE(f.PageFormat(), pfCustom);
    QCOMPARE(f.SRDocEdit->pageSetup().format, pfCustom);
    // The layout check below converts this width to layout units: 21 / 2.54 x 720 is about 5952.8,
    // rounded to 5953.
    QCOMPARE(f.SRDocEdit->pageWidthCm(), 21.0);
    QCOMPARE(f.SRDocEdit->pageHeightCm(), 29.7);
    // The layout follows: the sheet is 21 cm wide at 720 dpi.
    QCOMPARE(qRound(f.SRDocEdit->document()->pageSize().width()), qRound(21.0 / 2.54 * 720));
}

void TestDocWriter::pageFormats()
{
    TFrameDocWriter &f = *m_frame;
    f.setPageFormat(pfLedger);
    QCOMPARE(f.SRDocEdit->pageWidthCm(), 27.9);
    QCOMPARE(f.SRDocEdit->pageHeightCm(), 43.2);
    // Height comes first, so 100 mm high and 150 mm wide reads back as 15 x 10 cm once pfCustom
    // keeps the size.
    f.SetPageSize(100, 150, psMM);
    f.setPageFormat(pfCustom); // keeps the size
    QCOMPARE(f.SRDocEdit->pageWidthCm(), 15.0);
    QCOMPARE(f.SRDocEdit->pageHeightCm(), 10.0);
    f.setPageFormat(pfA5);
    QCOMPARE(f.SRDocEdit->pageWidthCm(), 14.8);
    QCOMPARE(f.SRDocEdit->pageHeightCm(), 21.0);

    // As the checks read it back, SetPageMargin's order is left, top, right, bottom, in
    // centimetres.
    f.SetPageMargin(2, 3, 2.5, 1);
    QCOMPARE(f.SRDocEdit->leftMarginCm(), 2.0);
    QCOMPARE(f.SRDocEdit->topMarginCm(), 3.0);
    QCOMPARE(f.SRDocEdit->rightMarginCm(), 2.5);
    QCOMPARE(f.SRDocEdit->bottomMarginCm(), 1.0);

    // Setting a percentage after a fit mode returns the zoom mode to zmCustom.
    f.setZoomMode(zmPageWidth);
    f.setZoomPercent(75);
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
    // Showing all tool bars again leaves the font tool bar hidden, so setAllToolbarVisible(true)
    // does not override a bar that was hidden on its own.
    f.setAllToolbarVisible(true);
    QVERIFY(f.FuncToolBar->isVisible() && !f.FontToolBar->isVisible());
}

void TestDocWriter::viewModesRestore_data()
{
    QTest::addColumn<bool>("header");
    QTest::addColumn<bool>("gradient");
    // Each row sets the header and gradient switches, goes to draft view and back, and expects
    // those switches to return unchanged.
    QTest::newRow("header and gradient") << true << true;
    QTest::newRow("neither") << false << false;
    QTest::newRow("header only") << true << false;
}

void TestDocWriter::viewModesRestore()
{
    QFETCH(bool, header);
    QFETCH(bool, gradient);
    TFrameDocWriter &f = *m_frame;
    f.setHeaderVisible(header);
    f.setBackgroudVisible(gradient);
    // Top-left placement is set, so draft view can be checked for left/top alignment and normal
    // view for left/vertical centre in spite of it.
    f.setPageVertical(pvTop);
    f.setPageHorizotal(phLeft);

    // Draft view takes away the page: no page view, header, footer or gradient, a white background
    // and scroll hints.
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

void TestDocWriter::zoomDoesNotLayOut()
{
    TFrameDocWriter &f = *m_frame;
    QStringList paras;
    // Sixty long paragraphs fill at least two pages, so the sheet-gap check at the end has a
    // second sheet to compare against.
    for (int i = 0; i < 60; ++i)
        paras << QStringLiteral("第%1段：一封写在信纸上的感谢信，字要写得工整。").arg(i);
    writeParagraphs(f, paras);
    QTextDocument *doc = f.SRDocEdit->document();
    const int pages = doc->pageCount();
    QVERIFY(pages >= 2);
    int layouts = 0;
    // Both layout signals are counted. Zoom percentages and fit modes must only scale the view, so
    // neither signal may fire and the page count must stay the same.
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

void TestDocWriter::letterPaperSetExportClear()
{
    TFrameDocWriter &f = *m_frame;
    const QString dir = m_env->dir();
    const QString paper = dir + QStringLiteral("/paper-in.png");
    QVERIFY(paperPicture().save(paper));

    // Nothing to export yet.
    m_env->prompts().fileNames.enqueue(dir + QStringLiteral("/empty"));
    f.MNExportBackground->trigger();
    QCOMPARE(m_env->pub().messages.value(0), QStringLiteral("导出失败！"));

    // The caption the scripted prompt recorded tells which dialog the command opened, here the
    // picture one.
    m_env->prompts().fileNames.enqueue(paper);
    f.MNSetBackground->trigger();
    QCOMPARE(m_env->prompts().captions.last(), QStringLiteral("插入图片"));
    QCOMPARE(f.Document()->Background().size(), QSize(560, 794));
    QVERIFY(f.FChanged);

    // The export appends .bmp to the chosen name: "paper" becomes paper.bmp, and "paper.bmp"
    // becomes paper.bmp.bmp, so an extension the user already typed is not taken as one.
    m_env->prompts().fileNames.enqueue(dir + QStringLiteral("/paper"));
    f.MNExportBackground->trigger();
    QCOMPARE(m_env->prompts().captions.last(), QStringLiteral("导出信签"));
    QVERIFY(QFile::exists(dir + QStringLiteral("/paper.bmp")));
    m_env->prompts().fileNames.enqueue(dir + QStringLiteral("/paper.bmp"));
    f.MNExportBackground->trigger();
    QVERIFY(QFile::exists(dir + QStringLiteral("/paper.bmp.bmp")));
    QCOMPARE(QImage(dir + QStringLiteral("/paper.bmp.bmp")).size(), QSize(560, 794));

    // A .bmp file whose content is not a picture. Loading it must fail with the file named and
    // keep the earlier paper.
    const QString broken = dir + QStringLiteral("/broken.bmp");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("BM not a bitmap");
    file.close();
    m_env->prompts().fileNames.enqueue(broken);
    f.MNSetBackground->trigger();
    QCOMPARE(m_env->pub().messages.last(), QStringLiteral("不能读取文件，从文件 ") + broken);
    QVERIFY(!f.Document()->Background().isNull()); // the old paper stays
    // A named pipe is refused before anything opens it: reading it would wait for ever.
    const QString pipe = dir + QStringLiteral("/pipe.bmp");
    // mkfifo creates a named pipe readable and writable by its owner only. The command must reject
    // it by its file type, without opening it.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    m_env->prompts().fileNames.enqueue(pipe);
    f.MNSetBackground->trigger();
    QCOMPARE(m_env->pub().messages.last(), QStringLiteral("不能读取文件：不是普通文件：") + pipe);
    QVERIFY(!f.Document()->Background().isNull());

    // Clearing leaves no paper at all, so Background() becomes a null image.
    f.MNClearBackground->trigger();
    QVERIFY(f.Document()->Background().isNull());
}

void TestDocWriter::pictureInsertAndUnreadableFile()
{
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("图前图后")});
    QTextCursor c(f.SRDocEdit->document());
    // Position 2 lies between the first two and the last two characters, where the picture is
    // meant to go.
    c.setPosition(2);
    f.SRDocEdit->setMainCursor(c);

    const QString wmf = m_env->dir() + QStringLiteral("/logo.wmf");
    QFile file(wmf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Six header bytes followed by 100 zero bytes, a file the picture loader cannot read. The text
    // must stay as it was and the message must name the file.
    file.write(QByteArray("\xd7\xcd\xc6\x9a\x00\x00", 6) + QByteArray(100, '\0'));
    file.close();
    m_env->prompts().fileNames.enqueue(wmf);
    f.btnBtnPicture->click();
    QCOMPARE(m_env->pub().messages.value(0), QStringLiteral("不能读取文件，从文件 ") + wmf);
    QCOMPARE(f.SRDocEdit->document()->toPlainText(), QStringLiteral("图前图后"));
    const QString pipe = m_env->dir() + QStringLiteral("/pipe.png");
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    m_env->prompts().fileNames.enqueue(pipe);
    f.btnBtnPicture->click();
    QCOMPARE(m_env->pub().messages.value(1), QStringLiteral("不能读取文件：不是普通文件：") + pipe);
    QCOMPARE(f.SRDocEdit->document()->toPlainText(), QStringLiteral("图前图后"));

    const QString png = m_env->dir() + QStringLiteral("/flower.png");
    QVERIFY(flowerPicture().save(png));
    m_env->prompts().fileNames.enqueue(png);
    f.btnBtnPicture->click();
    TRichDocument *doc = f.Document();
    // Counts the picture items in the rich document's own item list. Exactly one picture, together
    // with an unchanged ContentText, shows it was added as an item and not as text.
    int pictures = 0;
    for (int i = 0; i < doc->ItemCount(); ++i)
        if (doc->Item(i).kind == TItemKind::Picture)
            ++pictures;
    QCOMPARE(pictures, 1);
    QCOMPARE(doc->ContentText(), QStringLiteral("图前图后"));
    // In the QTextDocument the picture is the object replacement character at the caret's position
    // 2.
    QCOMPARE(f.SRDocEdit->document()->toPlainText().at(2), QChar::ObjectReplacementCharacter);
}

void TestDocWriter::loadStreamRoundTripAndResync()
{
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("粗体开头"), QStringLiteral("第二段")});
    caretTo(f, 0, true);
    f.BtnBold->click();
    f.BtnRight->click();
    f.setPageFormat(pfA5);
    QTextCursor header(f.SRDocEdit->headerDocument());
    header.insertText(QStringLiteral("页眉文字"));
    // The saved bytes carry body, formats, header and page setup, and the second frame must
    // rebuild all of them.
    const QByteArray bytes = f.SaveNative();
    QVERIFY(!bytes.isEmpty());

    TFrameDocWriter other;
    other.InitDocProperty();
    QVERIFY(!other.BtnBold->isChecked());
    // other is never shown, yet loading still syncs its tool bar to the caret at position 0,
    // inside the bold, right-aligned first paragraph.
    QVERIFY(other.LoadStream(bytes));
    QCOMPARE(other.ContentText(), QStringLiteral("粗体开头第二段"));
    QCOMPARE(other.SRDocEdit->headerDocument()->toPlainText(), QStringLiteral("页眉文字"));
    QCOMPARE(other.SRDocEdit->pageWidthCm(), 14.8);
    // The tool bar shows the text at the caret, which is at the start.
    QVERIFY(other.BtnBold->isChecked());
    QVERIFY(other.BtnRight->isChecked() && !other.BtnLeft->isChecked());
    QVERIFY(!other.SRDocEdit->modified());

    // Not a document of ours: false, and an empty editor.
    QVERIFY(!other.LoadStream(QByteArray("not a letter")));
    QCOMPARE(other.ContentText(), QString());

    // Clear on an editor that is already empty still resets the line spacing check to one and a
    // half, as in a new letter.
    other.Clear();
    QCOMPARE(other.ContentText(), QString());
    QVERIFY(other.MNLineOneHalf->isChecked());
}

void TestDocWriter::rulerDragsIndentsAndMargins()
{
    TFrameDocWriter &f = *m_frame;
    f.setZoomPercent(100);
    writeParagraphs(f, {QStringLiteral("尺子上的缩进")});
    caretTo(f, 0);
    TSRRuler *ruler = f.SclRVRuler1;
    const double k = f.SRDocEdit->viewScale() * 7.5; // screen pixels per 96 dpi pixel
    // Nine pixels above the ruler's bottom edge is where the indent triangles are grabbed. The
    // margin drags below use y 10 instead.
    const int y = ruler->height() - 9;

    // Hanging indent (bottom triangle) 48 screen pixels to the right.
    const double hanging = ruler->markerPos(TSRRuler::TMarker::HangingIndent);
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(qRound(hanging), y));
    QTest::mouseMove(ruler, QPoint(qRound(hanging + 48), y));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(qRound(hanging + 48), y));
    const QTextBlockFormat bf = f.SRDocEdit->document()->begin().blockFormat();
    // Moving the hanging marker by 48 screen pixels adds 48 / k to the left indent and subtracts
    // the same from the first-line indent, so the first line stays where it was. With k = 1, for
    // example, both change by 48.
    QVERIFY(qAbs(TRichDocument::LeftIndent(bf) - 48 / k) < 1.5);
    QVERIFY(qAbs(TRichDocument::FirstIndent(bf) + 48 / k) < 1.5); // the first line stayed

    // The right indent cannot be dragged past the left margin of the text.
    const double right = ruler->markerPos(TSRRuler::TMarker::RightIndent);
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(qRound(right), y));
    // The release is at x 5, far to the left. Even so, the stored right indent must not exceed the
    // text width in 96 dpi pixels.
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(5, y));
    const double textWidthPx = (f.SRDocEdit->textRect(0).width()) / 7.5;
    QVERIFY(TRichDocument::RightIndent(f.SRDocEdit->document()->begin().blockFormat()) <= textWidthPx);

    // The left margin: 1 cm further in.
    const double margin = ruler->markerPos(TSRRuler::TMarker::LeftMargin);
    // Layout units per centimetre on screen: 720 / 2.54, about 283.5 layout units, scaled by the
    // view.
    const double perCm = 720 / 2.54 * f.SRDocEdit->viewScale();
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(qRound(margin), 10));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(qRound(margin + perCm), 10));
    // The left margin starts at 1.5 cm, so a one-centimetre drag should give 2.5 cm, allowing 0.11
    // cm for pixel rounding.
    QVERIFY(qAbs(f.SRDocEdit->leftMarginCm() - 2.5) < 0.11);

    // Tab stops: the kind button cycles, a click sets a stop, dragging it off the ruler removes it.
    auto *kind = ruler->findChild<QToolButton *>(QStringLiteral("btnTabKind"));
    QVERIFY(kind);
    // One click moves the tab kind from its starting value to centre tabs.
    kind->click();
    QCOMPARE(ruler->tabKind(), QTextOption::CenterTab);
    const double t0 = ruler->markerPos(TSRRuler::TMarker::LeftMargin);
    const QPoint tabAt(qRound(t0 + 120), y);
    QTest::mouseClick(ruler, Qt::LeftButton, {}, tabAt);
    QList<QTextOption::Tab> tabs = f.SRDocEdit->document()->begin().blockFormat().tabPositions();
    QCOMPARE(tabs.size(), 1);
    QCOMPARE(tabs[0].type, QTextOption::CenterTab);
    // Tab positions are stored in layout units, so multiplying by viewScale should give back the
    // 120 screen pixels clicked from the margin.
    QVERIFY(qAbs(tabs[0].position * f.SRDocEdit->viewScale() - 120) < 2);
    QTest::mousePress(ruler, Qt::LeftButton, {}, tabAt);
    QTest::mouseMove(ruler, tabAt + QPoint(0, 40));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, tabAt + QPoint(0, 40));
    QVERIFY(f.SRDocEdit->document()->begin().blockFormat().tabPositions().isEmpty());

    // The vertical ruler drags the top margin.
    TSRRuler *vertical = f.SclRVRuler2;
    const double top = vertical->markerPos(TSRRuler::TMarker::TopMargin);
    QTest::mousePress(vertical, Qt::LeftButton, {}, QPoint(8, qRound(top)));
    // Dragging up by one centimetre takes the top margin from 2.5 cm to 1.5 cm.
    QTest::mouseRelease(vertical, Qt::LeftButton, {}, QPoint(8, qRound(top - perCm)));
    QVERIFY(qAbs(f.SRDocEdit->topMarginCm() - 1.5) < 0.11);
}

void TestDocWriter::pageSetupDialog()
{
    TFrameDocWriter &f = *m_frame;
    {
        // Refused choices keep the dialog open and say why.
        TPageSetupDialog d(f.SRDocEdit->pageSetup());
        d.cbxPaper->setCurrentIndex(d.cbxPaper->count() - 1); // 自定义
        QVERIFY(d.edtWidth->isEnabled());
        // Widths of 10 and 1200 both fall outside the accepted range. accept() must leave the
        // dialog unaccepted and name the range in the problem label.
        for (double width : {10.0, 1200.0}) {
            d.edtWidth->setValue(width);
            d.accept();
            QVERIFY(d.result() != QDialog::Accepted);
            QVERIFY2(d.lblProblem->text().contains(QStringLiteral("20 到 1000")),
                     qPrintable(d.lblProblem->text()));
        }
        // A 100 mm page with margins of 50 + 45 = 95 mm leaves 5 mm for text, which the dialog
        // refuses as margins that are too large.
        d.edtWidth->setValue(100);
        d.edtLeft->setValue(50);
        d.edtRight->setValue(45);
        d.accept();
        QVERIFY(d.lblProblem->text().contains(QStringLiteral("页边距太大")));
        // A named paper fills its size; the orientation turns it.
        d.cbxPaper->setCurrentIndex(pfA5);
        QVERIFY(!d.edtWidth->isEnabled());
        d.rbLandscape->setChecked(true);
        // For A5 the size fields are filled and disabled, and landscape turns 148 x 210 into 210 x
        // 148 mm.
        QCOMPARE(d.edtWidth->value(), 210.0);
        QCOMPARE(d.edtHeight->value(), 148.0);
    }

    // 16开 landscape with the seller's margins and a footer, through the tool bar button.
    int stationery = -1;
    // The paper is looked up by name because its index in PaperChoices is not fixed by the test.
    for (int i = 0; i < PaperChoices().size(); ++i)
        if (PaperChoices().at(i).name == QStringLiteral("16开"))
            stationery = i;
    QVERIFY(stationery >= 0);
    // OnNextDialog answers the dialog the button is about to open. Going through the tool bar must
    // apply every field and mark the letter as changed.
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
    f.FChanged = false;
    f.btnPageSetup->click();
    QVERIFY(f.FChanged);
    const TPageSetup page = f.SRDocEdit->pageSetup();
    // Landscape 16开 comes out as 26.0 x 18.4 cm, and the margins of 30/25/20/15 mm become
    // 3.0/2.5/2.0/1.5 cm.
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
    // calls counts how often the handler ran, so the shortcut must open exactly one dialog, which
    // is rejected.
    OnNextDialog<TPageSetupDialog>([](TPageSetupDialog *d) { d->reject(); }, &calls);
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    f.SRDocEdit->setFocus();
    // The key is sent to whichever widget actually holds focus, which may be a child of SRDocEdit
    // rather than the editor itself.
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
    // The reloaded page setup compares equal to the stored one as a whole, so the round trip loses
    // no field.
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

void TestDocWriter::handwritingInLetterPaperMenu()
{
    // Chosen in the letter-paper menu, kept with the letter, shown in the preview, where it can
    // be switched off to compare without the template's letters losing it.
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("感谢您的惠顾")});
    f.FChanged = false;
    QCOMPARE(f.Document()->HandLevel(), THandLevel::None);
    // The hand levels are actions found by object name inside the letter-paper menu.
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
    // Inside the preview the switch must be shown and checked. Clicking it must turn the effect
    // off in the preview's print object.
    OnNextDialog<TfrmPreview>([&shown](TfrmPreview *preview) {
        shown = preview->chkHand->isVisible() && preview->chkHand->isChecked();
        preview->chkHand->click();
        QVERIFY(!preview->FSRVPrint->HandEffectOn());
        preview->reject();
    });
    f.MNPreview->trigger();
    QVERIFY(shown);
    // Once the preview is closed, the frame's own print object still has the effect on at Medium,
    // so the preview switch did not change the letter.
    QVERIFY(f.SRVPrint1()->HandEffectOn());
    QCOMPARE(f.SRVPrint1()->HandLevel(), THandLevel::Medium);

    // Letters without the effect show no switch.
    f.PMHand->findChild<QAction *>(QStringLiteral("MNHand_none"))->trigger();
    OnNextDialog<TfrmPreview>([&shown](TfrmPreview *preview) {
        shown = !preview->chkHand->isHidden();
        preview->reject();
    });
    f.MNPreview->trigger();
    QVERIFY(!shown);
}

void TestDocWriter::directPrintWritesPages()
{
    TFrameDocWriter &f = *m_frame;
    const QString pdf = m_env->dir() + QStringLiteral("/out.pdf");

    // An empty document still has its one page; a cancelled dialog prints nothing.
    f.MNPrint->trigger();
    // Neither printToPdf nor printerName is set yet, so the print just triggered was cancelled.
    // The dialog ran once and no PDF exists.
    QCOMPARE(m_env->prompts().printerDialogs, 1);
    QVERIFY(!QFile::exists(pdf));

    QStringList paras;
    for (int i = 0; i < 70; ++i)
        paras << QStringLiteral("感谢您的惠顾%1").arg(i);
    writeParagraphs(f, paras);
    m_env->prompts().printToPdf = pdf;
    f.MNPrint->trigger();
    QVERIFY(QFile::exists(pdf));
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("感谢您的惠顾0")), qPrintable(text.left(200)));
    QVERIFY(text.contains(QStringLiteral("感谢您的惠顾69")));
    // pdfinfo must be on the path. Its output is expected to contain 预览.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    // Waits at most 30 seconds. If the program could not start, the output is empty and the check
    // below fails.
    info.waitForFinished(30000);
    QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains(QStringLiteral("预览")));
    // Printing leaves the editor's own pages (with their gaps) as they were.
    QVERIFY(f.SRDocEdit->document()->pageSize().height() > 29.7 / 2.54 * 720);
    // Printing uses its own print object, yet its page count must match the editor's pages.
    QCOMPARE(f.SRVPrint1()->PageCount(), f.SRDocEdit->pageCount());

    // The engine laying the editor's own document out edge to edge (as its page print object
    // does) is undone once that work is over, so the editor's sheets stay right.
    const double withGap = f.SRDocEdit->document()->pageSize().height();
    QCOMPARE(f.Document()->PageCount(), f.SRDocEdit->pageCount());
    QTRY_COMPARE(f.SRDocEdit->document()->pageSize().height(), withGap);
}

void TestDocWriter::previewShowsThePages()
{
    TFrameDocWriter &f = *m_frame;
    f.setPrintTitle(QStringLiteral("模板预览"));
    QStringList paras;
    for (int i = 0; i < 90; ++i)
        paras << QStringLiteral("预览第%1行").arg(i);
    writeParagraphs(f, paras);
    const int pages = f.SRDocEdit->pageCount();
    QVERIFY(pages >= 2);
    QString label;
    QString title;
    // The timer fires inside the preview's modal loop and reads the label and title before closing
    // it. With no preview it does nothing, and the checks below fail.
    QTimer::singleShot(0, this, [&] {
        auto *preview = qobject_cast<TfrmPreview *>(QApplication::activeModalWidget());
        if (!preview)
            return;
        label = preview->Label1->text();
        title = preview->FPrintTitle;
        preview->close();
    });
    f.MNPreview->trigger();
    // Ninety lines give at least two pages, and the label must name page 1 of that count.
    QCOMPARE(label, QStringLiteral("第1页/共%1页").arg(pages));
    QCOMPARE(title, QStringLiteral("模板预览"));
}

void TestDocWriter::editDocumentCommand()
{
    const QString png = m_env->dir() + QStringLiteral("/window.png");
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    // A file that does not exist yet is a new letter.
    QCOMPARE(RunEditDocument({m_env->dir() + QStringLiteral("/new.rvf"), QStringLiteral("--zoom"),
                              QStringLiteral("75"), QStringLiteral("--screenshot"), png},
                             out, err),
             0);
    // The new letter's screenshot at 75 % must be wider than 600 pixels, and nothing may be
    // written to the error stream.
    QVERIFY(QImage(png).width() > 600);
    QVERIFY(errText.isEmpty());

    // A file that is not a letter opens empty, with a complaint.
    const QString junk = m_env->dir() + QStringLiteral("/junk.rvf");
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("junk");
    file.close();
    QCOMPARE(RunEditDocument({junk, QStringLiteral("--screenshot"), png}, out, err), 0);
    QVERIFY(errText.contains(junk));
    // With no file argument at all the command returns 2 instead of 0.
    QCOMPARE(RunEditDocument({}, out, err), 2);

    // In the window: type, save with the save button, close; the file holds the letter.
    const QString saved = m_env->dir() + QStringLiteral("/saved.rvf");
    QString titleWhileChanged;
    bool changedAfterSave = true;
    // The window is driven from inside the command's own event loop. The title is read while edits
    // are unsaved and must start with "* "; after the save, FChanged must be false.
    InDocumentWindow(this, [&](QWidget *window, TFrameDocWriter *frame) {
        QTest::keyClicks(frame->SRDocEdit, QStringLiteral("hello"));
        titleWhileChanged = window->windowTitle();
        frame->btnSave->click();
        changedAfterSave = frame->FChanged;
        window->close();
    });
    QCOMPARE(RunEditDocument({saved}, out, err), 0);
    QVERIFY2(titleWhileChanged.startsWith(QLatin1String("* ")), qPrintable(titleWhileChanged));
    QVERIFY(!changedAfterSave);
    QFile file2(saved);
    QVERIFY(file2.open(QIODevice::ReadOnly));
    TRichDocument doc;
    QVERIFY(doc.LoadNative(file2.readAll()));
    QCOMPARE(doc.ContentText(), QStringLiteral("hello"));
}

void TestDocWriter::editDocumentNeverOverwritesAFileItCouldNotRead()
{
    const QString notes = m_env->dir() + QStringLiteral("/notes.txt");
    QFile file(notes);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("my own notes\n");
    file.close();
    const QString other = m_env->dir() + QStringLiteral("/letter.rvf");
    // The first save is answered with the same name (refused), the second with a new one.
    m_env->prompts().fileNames.enqueue(notes);
    // The first answer names the unreadable file itself and must be refused. The second answer is
    // a new name, which receives the letter.
    m_env->prompts().fileNames.enqueue(other);
    InDocumentWindow(this, [](QWidget *window, TFrameDocWriter *frame) {
        QTest::keyClicks(frame->SRDocEdit, QStringLiteral("hello"));
        frame->btnSave->click();
        frame->btnSave->click();
        window->close();
    });
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // The notes file is not a letter, so the command opens an empty editor and names the file on
    // the error stream. Its bytes are checked below to be unchanged.
    QCOMPARE(RunEditDocument({notes}, out, err), 0);
    QVERIFY(errText.contains(notes));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("my own notes\n"));
    file.close();
    QFile saved(other);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    TRichDocument doc;
    QVERIFY(doc.LoadNative(saved.readAll()));
    QCOMPARE(doc.ContentText(), QStringLiteral("hello"));
}

void TestDocWriter::demoLetter()
{
    // The letter of the README picture: A5 letter paper, a handwriting font, a numbered list and
    // a picture. With SCRIVORA_SHOTS set, the letter and screenshots at 75 % and page width are
    // written there.
    TFrameDocWriter &f = *m_frame;
    f.resize(1100, 820);
    f.FillFontBox({QStringLiteral("AR PL UKai CN"), QStringLiteral("Noto Serif CJK SC")}, 0);
    f.setPageFormat(pfA5);
    f.SetPageMargin(1.8, 3.2, 1.6, 1.8);
    // The paper is set directly on the document, bypassing the file dialog.
    f.Document()->SetBackground(paperPicture());

    QTextCursor c = f.SRDocEdit->mainCursor();
    QTextCharFormat hand;
    hand.setFontFamilies(QStringList{QStringLiteral("AR PL UKai CN")});
    hand.setFontPointSize(16);
    hand.setForeground(QColor(0x1d, 0x2b, 0x53));
    c.setCharFormat(hand);
    c.insertText(QStringLiteral("亲爱的#姓名#："));
    c.insertBlock();
    c.insertText(QStringLiteral("　　感谢您在小店购买手工信纸，包裹已经寄出。随信附上我们的一点心意，"
                                "愿这封手写的信带给您一天的好心情。"));
    // listStart is the first list paragraph: one past the end of the paragraph just written, after
    // the separator that the next insertBlock adds.
    const int listStart = c.position() + 1;
    for (const QString &item :
         {QStringLiteral("收到后请检查包装是否完好；"), QStringLiteral("信纸请避光保存，以免褪色；"),
          QStringLiteral("如有任何问题，随时联系我们。")}) {
        c.insertBlock();
        c.insertText(item);
    }
    f.SRDocEdit->setMainCursor(c);
    QTextCursor list(f.SRDocEdit->document());
    list.setPosition(listStart);
    list.setPosition(c.position(), QTextCursor::KeepAnchor);
    f.SRDocEdit->setMainCursor(list);
    // Size 16 in the box matches the text, so the number markers take the same size as their
    // items.
    f.CBoxFontSize->setCurrentText(QStringLiteral("16"));
    f.BtnNumber->click();

    c.movePosition(QTextCursor::End);
    c.insertBlock();
    f.Document()->RemoveLists(c); // Enter in a list continues it; the letter goes on without
    f.SRDocEdit->setMainCursor(c);
    // The alignment commands act on the editor's main cursor, so c is read back from the editor
    // after each one before more is inserted.
    f.BtnCenterClick();
    c = f.SRDocEdit->mainCursor();
    f.Document()->InsertPicture(c, flowerPicture());
    c.insertBlock();
    f.SRDocEdit->setMainCursor(c);
    f.BtnRightClick();
    c = f.SRDocEdit->mainCursor();
    c.insertText(QStringLiteral("小店店主　敬上"), hand);
    c.insertBlock();
    c.insertText(QStringLiteral("#今天#"), hand);
    QTextCursor header(f.SRDocEdit->headerDocument());
    QTextCharFormat small;
    small.setFontPointSize(9);
    small.setForeground(QColor(0x9a, 0x6a, 0x5a));
    header.insertText(QStringLiteral("手作信纸小店 · 感谢信"), small);
    caretTo(f, 0);

    // Paragraphs 2 to 4 form the list, so paragraph 4's marker must read "3.".
    QCOMPARE(f.SRDocEdit->document()->findBlockByNumber(2).textList()->itemText(
                 f.SRDocEdit->document()->findBlockByNumber(4)),
             QStringLiteral("3."));
    f.setZoomPercent(75);
    QApplication::processEvents();
    const QImage shot = f.grab().toImage();
    // The sheet shows the paper's cream colour, not plain white.
    const QRectF sheet = f.SRDocEdit->caretSheetRectInViewport();
    // A point 140 pixels below the centre of the caret's sheet, mapped from viewport to frame
    // coordinates, must show the paper's colour rather than white.
    const QPoint inPaper = f.SRDocEdit->viewport()->mapTo(&f, sheet.center().toPoint() + QPoint(0, 140));
    QVERIFY(shot.pixelColor(inPaper) != QColor(Qt::white));

    // Without the variable, the saved letter and the screenshots are skipped, while the checks
    // above still run.
    const QString shots = qEnvironmentVariable("SCRIVORA_SHOTS");
    if (!shots.isEmpty()) {
        QFile out(shots + QStringLiteral("/letter.rvf"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(f.SaveNative());
        out.close();
        shot.save(shots + QStringLiteral("/editor-75.png"));
        f.setZoomMode(zmPageWidth);
        QApplication::processEvents();
        f.grab().save(shots + QStringLiteral("/editor-width.png"));
        // A second sheet, the caret on it, at 50 %; then the draft view.
        QTextCursor more(f.SRDocEdit->document());
        more.movePosition(QTextCursor::End);
        for (int i = 0; i < 12; ++i) {
            more.insertBlock();
            more.insertText(QStringLiteral("第二页的第%1行字。").arg(i + 1), hand);
        }
        f.SRDocEdit->setMainCursor(more);
        f.setZoomPercent(50);
        QApplication::processEvents();
        f.grab().save(shots + QStringLiteral("/editor-pages.png"));
        f.SRDocEdit->draftButton()->click();
        QApplication::processEvents();
        f.grab().save(shots + QStringLiteral("/editor-draft.png"));
    }
}

void TestDocWriter::placeholderMenuTypesAtTheCaret()
{
    TFrameDocWriter &f = *m_frame;
    QTextCursor c = f.SRDocEdit->mainCursor();
    QTextCharFormat hand;
    hand.setFontFamilies({QStringLiteral("AR PL UKai CN")});
    hand.setFontPointSize(22);
    hand.setForeground(QColor(20, 60, 160));
    c.insertText(QStringLiteral("亲爱的："), hand);
    // Position 3 is just before the colon, after the three greeting characters.
    c.setPosition(3);
    f.SRDocEdit->setMainCursor(c);
    f.FChanged = false;

    QMenu *menu = f.btnPlaceholder->menu();
    QVERIFY(menu);
    QStringList captions;
    for (QAction *a : menu->actions())
        captions << a->text();
    QCOMPARE(captions, (QStringList{QStringLiteral("姓名"), QStringLiteral("姓"), QStringLiteral("今天")}));
    // Triggers the first and third entries. Each types its text at the caret and moves the caret
    // past it, so the second lands right after the first.
    menu->actions().at(0)->trigger();
    menu->actions().at(2)->trigger();

    QTextDocument *doc = f.SRDocEdit->document();
    QCOMPARE(doc->toPlainText(), QStringLiteral("亲爱的#姓名##今天#："));
    // One run: the placeholders carry the text's own font, size and colour.
    int runs = 0;
    // Every fragment of the paragraph must share the first one's format, and only one fragment is
    // expected. So the placeholders merged into the surrounding run.
    for (QTextBlock::iterator it = doc->begin().begin(); !it.atEnd(); ++it, ++runs)
        QVERIFY(TRichDocument::SameFormat(it.fragment().charFormat(),
                                          doc->begin().begin().fragment().charFormat()));
    QCOMPARE(runs, 1);
    QCOMPARE(doc->begin().begin().fragment().charFormat().fontPointSize(), 22.0);
    // The caret ends after both insertions: 3 + 4 + 4 = 11.
    QCOMPARE(f.SRDocEdit->mainCursor().position(), 11);
    QVERIFY(f.FChanged);
}

QTEST_MAIN(TestDocWriter)
#include "tst_docwriter.moc"

// --- word-processor commands -------------------------------------------------------------------------

namespace {
// Returns the name on success and an empty string if opening or writing fails, so callers can
// check the result with isEmpty.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return name;
}

// The root frame's left margin in 96 dpi pixels: what the layout of the text uses.
double frameLeftMargin(TSRDocEdit *e)
{
    // Read straight from the root frame's format, this shows whether the layout itself followed a
    // page setup change, not only the stored setup.
    return e->document()->rootFrame()->frameFormat().leftMargin();
}

// Selects the first picture of the main text.
void selectFirstPicture(TSRDocEdit *e)
{
    // The first object replacement character in the plain text marks the picture. The selection
    // spans that one character.
    const QString text = e->document()->toPlainText();
    const int at = int(text.indexOf(QChar::ObjectReplacementCharacter));
    QTextCursor c(e->document());
    c.setPosition(at);
    c.setPosition(at + 1, QTextCursor::KeepAnchor);
    e->setMainCursor(c);
}

// Answers the next modal dialog of the given class when it shows up.
template <typename Dialog, typename Fn> void answerDialog(QObject *context, Fn fn)
{
    // Both the check and the answer run from the event loop the dialog's exec starts. QTRY_VERIFY
    // waits until a modal widget of that class is active.
    QTimer::singleShot(0, context, [fn] {
        QTRY_VERIFY(qobject_cast<Dialog *>(QApplication::activeModalWidget()));
        fn(qobject_cast<Dialog *>(QApplication::activeModalWidget()));
    });
}
} // namespace

void TestDocWriter::undoRedoTakesBackPageAndPaper()
{
    TFrameDocWriter &f = *m_frame;
    TSRDocEdit *e = f.SRDocEdit;
    writeParagraphs(f, {QStringLiteral("一封信")});
    e->focusPart(TSRDocEdit::ptMain);
    // Writing the paragraph already made one undo step, so undo is enabled and redo is not.
    QVERIFY(f.btnUndo->isEnabled());
    QVERIFY(!f.btnRedo->isEnabled());
    const double frameBefore = frameLeftMargin(e);

    // Four margins set at once are one step; the layout follows the page set-up both ways.
    f.SetPageMargin(3, 3, 3, 3);
    QCOMPARE(e->leftMarginCm(), 3.0);
    QVERIFY(frameLeftMargin(e) > frameBefore);
    f.btnUndo->click();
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
    // From 3 cm, a drag of one centimetre gives 4 cm, and a single undo returns to 3 cm.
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
    // Clearing was the last step, so the first undo brings the paper back and the second undoes
    // setting it, leaving none. Redo then sets it again.
    e->undo();
    QCOMPARE(f.Document()->Background().size(), QSize(560, 794));
    e->undo();
    QVERIFY(f.Document()->Background().isNull());
    e->redo();
    QCOMPARE(f.Document()->Background().size(), QSize(560, 794));

    // Undo runs out at the typed text; redo then brings everything back in order.
    while (e->canUndo())
        e->undo();
    // Undo stops at the start of the stack, where the typed text is also gone and the margin is
    // back to 1.5 cm.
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
    // Read-only mode must report nothing to undo, even though the stack still holds steps.
    QVERIFY(!e->canUndo());
    f.setDocReadOnly(false);
}

void TestDocWriter::zoomBoxAndKeys()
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
    // Setting the index alone does not run the command, so activated is emitted as a pick by the
    // user would emit it.
    Q_EMIT box->activated(pageWidth);
    QCOMPARE(e->zoomMode(), TSRDocEdit::TZoomMode::PageWidth);
    // In page-width mode the box shows the resulting percentage, rounded, rather than the mode's
    // name.
    QCOMPARE(box->currentText(), QStringLiteral("%1%").arg(qRound(e->zoomPercent())));
    const int fifty = box->findText(QStringLiteral("50%"));
    Q_EMIT box->activated(fifty);
    QCOMPARE(e->zoomPercent(), 50.0);
    QCOMPARE(e->zoomMode(), TSRDocEdit::TZoomMode::Custom);

    // A typed value, clamped to what the box offers.
    box->setEditText(QStringLiteral("130 %"));
    // The typed text "130 %" is parsed in spite of the space and sign. Then 900 is clamped to the
    // box's largest value, 400.
    Q_EMIT box->lineEdit()->returnPressed();
    QCOMPARE(e->zoomPercent(), 130.0);
    box->setEditText(QStringLiteral("900"));
    Q_EMIT box->lineEdit()->returnPressed();
    QCOMPARE(e->zoomPercent(), 400.0);

    // Keys: Ctrl+加号 / 减号 step through the box's steps, Ctrl+0 is 100 %.
    e->focusPart(TSRDocEdit::ptMain);
    // From 400, Ctrl+minus steps down to 300 and Ctrl+0 resets to 100. Ctrl+plus and Ctrl+equal
    // both step up, 100 to 125 to 150.
    QTest::keyClick(e, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(e->zoomPercent(), 300.0);
    QTest::keyClick(e, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(e->zoomPercent(), 100.0);
    QTest::keyClick(e, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(e->zoomPercent(), 125.0);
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
    // nextStep moves a value between steps to the neighbouring step (110 up gives 125, 110 down
    // gives 100). At 400 going up or 50 going down it stays. Below the smallest step, 30 going up
    // gives 50 while 37 going down stays 37.
    for (const Step &s : {Step{100, true, 125}, Step{110, true, 125}, Step{110, false, 100},
                          Step{400, true, 400}, Step{50, false, 50}, Step{30, true, 50}, Step{37, false, 37}})
        QCOMPARE(TSRZoomBox::nextStep(s.from, s.larger), s.to);
    // Text without a number parses as 0.
    QCOMPARE(TSRZoomBox::parsePercent(QStringLiteral("abc")), 0.0);
}

void TestDocWriter::contextMenuCommands()
{
    TFrameDocWriter &f = *m_frame;
    TSRDocEdit *e = f.SRDocEdit;
    TSRContextMenu *menu = f.PMEditor;
    QVERIFY(menu);
    QStringList texts;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    QCOMPARE(texts,
             (QStringList{QStringLiteral("撤销"), QStringLiteral("重做"), QStringLiteral("剪切"),
                          QStringLiteral("复制"), QStringLiteral("粘贴"), QStringLiteral("全选"),
                          QStringLiteral("对齐"), QStringLiteral("行距"), QStringLiteral("图片大小…")}));

    writeParagraphs(f, {QStringLiteral("剪下这几个字")});
    caretTo(f, 0);
    e->focusPart(TSRDocEdit::ptMain);
    // refresh updates the actions from the editor's state. With no selection, cut and copy are
    // off, undo is on because of the typing, and picture size is hidden because no picture is
    // selected.
    menu->refresh();
    QVERIFY(!menu->cutAction()->isEnabled() && !menu->copyAction()->isEnabled());
    QVERIFY(menu->undoAction()->isEnabled());
    QVERIFY(!menu->pictureSizeAction()->isVisible());

    // A right click inside the selection keeps it and opens the menu there.
    QTextCursor c(e->document());
    c.setPosition(0);
    c.setPosition(2, QTextCursor::KeepAnchor);
    e->setMainCursor(c);
    const QRectF line = e->document()->documentLayout()->blockBoundingRect(e->document()->begin());
    const QPoint inside =
        e->mapFromScene(e->textItem()->mapToScene(line.topLeft() + QPointF(100, line.height() / 2)));
    // The point is 100 units into the first line at half its height, meant to land on the two
    // selected characters. The press must keep them selected.
    QTest::mousePress(e->viewport(), Qt::RightButton, {}, inside);
    QCOMPARE(e->mainCursor().selectedText(), QStringLiteral("剪下"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, e->viewport()->mapToGlobal(inside));
    QApplication::sendEvent(e->viewport(), &event);
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(menu->cutAction()->isEnabled());
    menu->close();

    // Cut and paste through the menu, then undo the paste.
    menu->cutAction()->trigger();
    // The cut puts the two characters on the clipboard, and the paste at the end of the text puts
    // them back there.
    QCOMPARE(e->document()->toPlainText(), QStringLiteral("这几个字"));
    QTextCursor end(e->document());
    end.movePosition(QTextCursor::End);
    e->setMainCursor(end);
    menu->refresh();
    QVERIFY(menu->pasteAction()->isEnabled());
    menu->pasteAction()->trigger();
    QCOMPARE(e->document()->toPlainText(), QStringLiteral("这几个字剪下"));
    menu->undoAction()->trigger();
    QCOMPARE(e->document()->toPlainText(), QStringLiteral("这几个字"));
    menu->selectAllAction()->trigger();
    QCOMPARE(e->mainCursor().selectedText(), QStringLiteral("这几个字"));

    // The paragraph menus run the tool bar's commands.
    QMenu *align = f.PMAlign;
    align->actions().at(3)->trigger(); // 两端对齐
    QCOMPARE(e->document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    QVERIFY(f.BtnJustify->isChecked() && !f.BtnLeft->isChecked());
}

void TestDocWriter::justifyAndSpacingSurviveSaveAndLayout()
{
    TFrameDocWriter &f = *m_frame;
    TSRDocEdit *e = f.SRDocEdit;
    writeParagraphs(
        f, {QStringLiteral("开头"), QStringLiteral("第二段，两端对齐的一段话。"), QStringLiteral("第三段")});
    QTextDocument *doc = e->document();
    // topOf gives a paragraph's top in layout units, and secondTop reads paragraph 2, the one
    // after the paragraph that is changed.
    auto topOf = [](QTextDocument *d, int block) {
        return d->documentLayout()->blockBoundingRect(d->findBlockByNumber(block)).top();
    };
    auto secondTop = [&](QTextDocument *d) { return topOf(d, 2); };
    const double middle = topOf(doc, 1);
    const double before = secondTop(doc);

    caretTo(f, 1, true);
    f.BtnJustify->click();
    auto trigger = [&](const char *name) {
        auto *a = f.findChild<QAction *>(QString::fromLatin1(name));
        QVERIFY2(a, name);
        a->trigger();
    };
    trigger("PMSpaceBefore12");
    trigger("PMSpaceAfter6");
    const QTextBlockFormat bf = doc->findBlockByNumber(1).blockFormat();
    QCOMPARE(bf.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    QCOMPARE(TRichDocument::SpaceBefore(bf), 12);
    QCOMPARE(TRichDocument::SpaceAfter(bf), 6);
    // On the 720 dpi layout a point is 10 units: 12 more above the paragraph, 18 above the next.
    QVERIFY2(qAbs(topOf(doc, 1) - middle - 120.0) < 2.0, qPrintable(QString::number(topOf(doc, 1) - middle)));
    QVERIFY2(qAbs(secondTop(doc) - before - 180.0) < 2.0,
             qPrintable(QString::number(secondTop(doc) - before)));

    // The caret in another paragraph shows its own settings.
    caretTo(f, 2);
    QVERIFY(f.BtnLeft->isChecked() && !f.BtnJustify->isChecked());
    QVERIFY(f.findChild<QAction *>(QStringLiteral("PMSpaceBefore0"))->isChecked());
    caretTo(f, 1);
    QVERIFY(f.BtnJustify->isChecked());
    QVERIFY(f.findChild<QAction *>(QStringLiteral("PMSpaceBefore12"))->isChecked());
    QVERIFY(f.findChild<QAction *>(QStringLiteral("PMSpaceAfter6"))->isChecked());

    // Saved and opened again: same formats, same layout; the print object lays it out alike.
    TFrameDocWriter other;
    other.InitDocProperty();
    QVERIFY(other.LoadStream(f.SaveNative()));
    QTextDocument *again = other.SRDocEdit->document();
    const QTextBlockFormat loaded = again->findBlockByNumber(1).blockFormat();
    QCOMPARE(loaded.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    QCOMPARE(TRichDocument::SpaceBefore(loaded), 12);
    QCOMPARE(TRichDocument::SpaceAfter(loaded), 6);
    QCOMPARE(secondTop(again), secondTop(doc));
    caretTo(other, 1);
    QVERIFY(other.BtnJustify->isChecked());
    // A TRichDocument loaded from the same bytes and formatted on its own must put paragraph 2 at
    // the same height, so the print path lays out the spacing alike.
    TRichDocument printed;
    QVERIFY(printed.LoadNative(f.SaveNative()));
    printed.Format();
    QCOMPARE(secondTop(printed.body()), secondTop(doc));

    // Back to no spacing: no margins left in the paragraph's style.
    caretTo(f, 1);
    trigger("PMSpaceBefore0");
    trigger("PMSpaceAfter0");
    // Zero spacing removes the margin properties instead of storing zeros, and paragraph 2 returns
    // to its first position.
    QVERIFY(!doc->findBlockByNumber(1).blockFormat().hasProperty(QTextFormat::BlockTopMargin));
    QVERIFY(!doc->findBlockByNumber(1).blockFormat().hasProperty(QTextFormat::BlockBottomMargin));
    QCOMPARE(secondTop(doc), before);
}

void TestDocWriter::pictureResizeIsOneUndoStepAndStored()
{
    TFrameDocWriter &f = *m_frame;
    TSRDocEdit *e = f.SRDocEdit;
    writeParagraphs(f, {QStringLiteral("图在这里")});
    QTextCursor at(e->document());
    at.setPosition(2);
    e->setMainCursor(at);
    const QString png = m_env->dir() + QStringLiteral("/flower.png");
    QVERIFY(flowerPicture().save(png));
    m_env->prompts().fileNames.enqueue(png);
    f.btnBtnPicture->click();

    QVERIFY(e->selectedPicture().isNull()); // the caret is after it, nothing selected
    selectFirstPicture(e);
    QVERIFY(!e->selectedPicture().isNull());
    // Right after insertion the displayed size equals the natural size, 160 x 110.
    QCOMPARE(e->pictureSize(), QSizeF(160, 110));
    QCOMPARE(e->pictureNaturalSize(), QSizeF(160, 110));

    e->setPictureSize(QSizeF(80, 55));
    QCOMPARE(e->pictureSize(), QSizeF(80, 55));
    e->undo();
    selectFirstPicture(e);
    QCOMPARE(e->pictureSize(), QSizeF(160, 110));
    e->redo();
    selectFirstPicture(e);
    QCOMPARE(e->pictureSize(), QSizeF(80, 55));
    // Four characters plus the picture's replacement character make five.
    QCOMPARE(e->document()->toPlainText().size(), 5); // the text around it untouched

    // Stored with the document.
    TRichDocument copy;
    QVERIFY(copy.LoadNative(f.SaveNative()));
    QTextBlock block = copy.body()->begin();
    QTextImageFormat stored;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat())
            stored = it.fragment().charFormat().toImageFormat();
    QCOMPARE(QSizeF(stored.width(), stored.height()), QSizeF(80, 55));

    // The size dialog: millimetres, the ratio kept while one side is typed.
    answerDialog<TSRPictureSizeDialog>(this, [](TSRPictureSizeDialog *d) {
        auto *width = d->findChild<QDoubleSpinBox *>(QStringLiteral("edtWidth"));
        auto *height = d->findChild<QDoubleSpinBox *>(QStringLiteral("edtHeight"));
        QCOMPARE(qRound(width->value() * 10), qRound(TSRPictureSizeDialog::pxToMm(80) * 10));
        // The dialog works in millimetres. With the ratio box on, typing 40 for the width sets the
        // height to 40 x 55 / 80 = 27.5.
        width->setValue(40);
        QVERIFY(qAbs(height->value() - 40 * 55.0 / 80.0) < 0.1);
        d->accept();
    });
    f.PMEditor->refresh();
    QVERIFY(f.PMEditor->pictureSizeAction()->isVisible());
    f.PMEditor->pictureSizeAction()->trigger();
    QVERIFY(qAbs(e->pictureSize().width() - TSRPictureSizeDialog::mmToPx(40)) < 0.5);
    QVERIFY(qAbs(e->pictureSize().height() - TSRPictureSizeDialog::mmToPx(27.5)) < 0.5);

    // Without the ratio box, and "原始大小".
    answerDialog<TSRPictureSizeDialog>(this, [](TSRPictureSizeDialog *d) {
        // With the ratio box cleared, a height of 10 mm changes only the height and leaves the
        // width at 40 mm.
        d->findChild<QCheckBox *>(QStringLiteral("chkKeepRatio"))->setChecked(false);
        d->findChild<QDoubleSpinBox *>(QStringLiteral("edtHeight"))->setValue(10);
        d->accept();
    });
    // askFor opens the same size dialog for the selected picture directly, without going through
    // the menu.
    TSRPictureSizeDialog::askFor(e);
    QVERIFY(qAbs(e->pictureSize().width() - TSRPictureSizeDialog::mmToPx(40)) < 0.5);
    QVERIFY(qAbs(e->pictureSize().height() - TSRPictureSizeDialog::mmToPx(10)) < 0.5);
    answerDialog<TSRPictureSizeDialog>(this, [](TSRPictureSizeDialog *d) {
        // The original-size button returns the picture to its natural 160 x 110.
        d->findChild<QPushButton *>(QStringLiteral("btnOriginalSize"))->click();
        d->accept();
    });
    TSRPictureSizeDialog::askFor(e);
    QVERIFY(qAbs(e->pictureSize().width() - 160) < 0.5);
    QVERIFY(qAbs(e->pictureSize().height() - 110) < 0.5);
}

void TestDocWriter::openRefusesWhatIsNoDocument()
{
    TFrameDocWriter &f = *m_frame;
    TSRDocEdit *e = f.SRDocEdit;
    writeParagraphs(f, {QStringLiteral("原来的信")});
    const QString paper = m_env->dir() + QStringLiteral("/paper.png");
    QVERIFY(paperPicture().save(paper));
    m_env->prompts().fileNames.enqueue(paper);
    f.MNSetBackground->trigger();

    // Garbage, an empty file and a picture are refused; the letter and its paper stay.
    const QString dir = m_env->dir();
    // Each entry is the name writeFile returned, or empty if writing failed, which the loop checks
    // first.
    const QStringList refused{
        writeFile(dir + QStringLiteral("/garbage.rvf"), QByteArray::fromHex("000102ff62696e617279fffe")),
        writeFile(dir + QStringLiteral("/empty.rvf"), QByteArray()),
        writeFile(dir + QStringLiteral("/latin1.txt"), QByteArray("caf\xe9 cr\xe8me")), paper};
    for (const QString &file : refused) {
        QVERIFY(!file.isEmpty());
        m_env->pub().messages.clear();
        m_env->prompts().fileNames.enqueue(file);
        f.btnOPen->click();
        // Each refusal must produce exactly the one message, which is why the list is cleared
        // before each attempt.
        QCOMPARE(m_env->pub().messages, QStringList{QStringLiteral("无法识别的文档文件！")});
        QCOMPARE(e->document()->toPlainText(), QStringLiteral("原来的信"));
        QVERIFY(!f.Document()->Background().isNull());
    }

    // Plain text and HTML become the letter's text as one undo step; the paper stays.
    m_env->pub().messages.clear();
    m_env->prompts().fileNames.enqueue(
        writeFile(dir + QStringLiteral("/letter.txt"), QStringLiteral("亲爱的买家：\r\n谢谢！").toUtf8()));
    f.btnOPen->click();
    QVERIFY(m_env->pub().messages.isEmpty());
    // The CRLF line break comes through as a single paragraph break.
    QCOMPARE(e->document()->toPlainText(), QStringLiteral("亲爱的买家：\n谢谢！"));
    QVERIFY(!f.Document()->Background().isNull());
    e->undo();
    QCOMPARE(e->document()->toPlainText(), QStringLiteral("原来的信"));
    m_env->prompts().fileNames.enqueue(
        writeFile(dir + QStringLiteral("/letter.html"),
                  QByteArray("<html><body><p><b>\xe4\xbd\xa0\xe5\xa5\xbd</b></p></body></html>")));
    // HTML with a bold paragraph: both its text and its bold weight must come through.
    f.btnOPen->click();
    QCOMPARE(e->document()->toPlainText(), QStringLiteral("你好"));
    QVERIFY(e->document()->begin().begin().fragment().charFormat().fontWeight() >= QFont::Bold);

    // A letter document replaces everything, paper and page included.
    TRichDocument stored;
    QTextCursor(stored.body()).insertText(QStringLiteral("存好的信"));
    // The stored letter is set to A5 and has no paper. Opening it must give a width of 14.8 cm and
    // clear the paper that was set before.
    TPageSetup a5 = stored.PageSetup();
    a5.setFormat(pfA5);
    stored.SetPageSetup(a5);
    m_env->prompts().fileNames.enqueue(writeFile(dir + QStringLiteral("/stored.rvf"), stored.SaveNative()));
    f.btnOPen->click();
    QCOMPARE(e->document()->toPlainText(), QStringLiteral("存好的信"));
    QCOMPARE(e->pageWidthCm(), 14.8);
    QVERIFY(f.Document()->Background().isNull());
}

void TestDocWriter::editDocumentAsksBeforeClosing()
{
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    const QString file = m_env->dir() + QStringLiteral("/asked.rvf");
    // Types, then closes; answers is what the question gets.
    auto typeAndClose = [&](const QString &typed) {
        bool closed = false;
        InDocumentWindow(this, [&closed, typed](QWidget *window, TFrameDocWriter *frame) {
            QTest::keyClicks(frame->SRDocEdit, typed);
            // close() returns whether the window accepted the close, and the save question is
            // asked inside it.
            closed = window->close();
        });
        const int rc = RunEditDocument({file}, out, err);
        return rc == 0 && closed;
    };

    // "否": closes without writing.
    m_env->pub().answers.enqueue(false);
    QVERIFY(typeAndClose(QStringLiteral("draft")));
    QCOMPARE(m_env->pub().questions, QStringList{QStringLiteral("内容已修改，是否保存？")});
    QVERIFY(!QFile::exists(file));

    // "是": saves, then closes.
    m_env->pub().answers.enqueue(true);
    QVERIFY(typeAndClose(QStringLiteral("kept")));
    TRichDocument doc;
    QVERIFY(doc.LoadFromFile(file));
    QCOMPARE(doc.ContentText(), QStringLiteral("kept"));
    // Each run asked the question once, so two questions in all.
    QCOMPARE(m_env->pub().questions.size(), 2);
}

void TestDocWriter::listMarkersFollowTheirText()
{
    TFrameDocWriter &f = *m_frame;
    TSRDocEdit *e = f.SRDocEdit;
    const QString hand = QStringLiteral("AR PL UKai CN");
    QTextDocument *doc = e->document();
    // The first paragraph's mark keeps the default serif face while its text is handwriting; the
    // others are handwriting through and through. Twelve items, large: "12." is wide.
    QTextCharFormat text;
    text.setFontFamilies(QStringList{hand});
    text.setFontPointSize(36);
    text.setForeground(QColor(0x20, 0x40, 0x90));
    QTextCursor c(doc);
    c.insertText(QStringLiteral("第1项"), text);
    for (int i = 2; i <= 12; ++i) {
        // Each new block also gets the text format as its block character format, while the first
        // block keeps the default one, which the next check shows.
        c.insertBlock(QTextBlockFormat(), text);
        c.insertText(QStringLiteral("第%1项").arg(i), text);
    }
    QVERIFY(doc->begin().charFormat().fontFamilies().toStringList() != QStringList{hand});
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    e->setMainCursor(all);
    f.CBoxFontSize->setCurrentText(QStringLiteral("36"));
    f.BtnNumber->click();
    QVERIFY(doc->begin().textList());

    // The root frame's margin is in 96 dpi pixels, and times 7.5 it is in the same layout units as
    // the block positions below.
    const double frameLeft = doc->rootFrame()->frameFormat().leftMargin() * 7.5;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QTextCharFormat mark = b.charFormat();
        QCOMPARE(mark.fontFamilies().toStringList(), QStringList{hand});
        QCOMPARE(mark.fontPointSize(), 36.0);
        QCOMPARE(mark.foreground().color(), QColor(0x20, 0x40, 0x90));
        // The marker ends a space before the text; it starts inside the text area.
        const QFont font(mark.font(), e->document()->documentLayout()->paintDevice());
        const QFontMetricsF m(font, e->document()->documentLayout()->paintDevice());
        // The marker's width is its text, such as "12.", plus one space, measured on the layout's
        // paint device so it matches the laid-out units.
        const double markerWidth = m.horizontalAdvance(b.textList()->itemText(b)) + m.horizontalAdvance(u' ');
        const double textStart = b.layout()->position().x() + b.layout()->lineAt(0).x();
        QVERIFY2(
            textStart - markerWidth >= frameLeft - 1,
            qPrintable(
                QStringLiteral("%1: %2 < %3").arg(b.text()).arg(textStart - markerWidth).arg(frameLeft)));
    }

    // Saved and opened again, the markers keep their text's look; the print copy makes the same room.
    TRichDocument copy;
    QVERIFY(copy.LoadNative(f.SaveNative()));
    QCOMPARE(copy.body()->begin().charFormat().fontFamilies().toStringList(), QStringList{hand});
    // The reloaded copy must make the same room for markers, and that room must exceed 24.
    QCOMPARE(copy.body()->indentWidth(), doc->indentWidth());
    QVERIFY(doc->indentWidth() > 24);

    // Changing the font of a paragraph's text later moves its marker along, in the same undo step.
    QTextCursor second(doc->findBlockByNumber(1));
    second.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    e->setMainCursor(second);
    f.FillFontBox({hand, QStringLiteral("Noto Sans CJK SC")}, 0);
    // Changing the selected text's font must also change the block's character format, which the
    // marker draws with. QTRY_COMPARE allows the update to arrive later.
    f.CBoxFont->setCurrentIndex(1);
    QTRY_COMPARE(doc->findBlockByNumber(1).charFormat().fontFamilies().toStringList(),
                 QStringList{QStringLiteral("Noto Sans CJK SC")});
    // One undo restores both the text's family and the marker's, so the two changed in a single
    // step.
    e->undo();
    QCOMPARE(doc->findBlockByNumber(1).charFormat().fontFamilies().toStringList(), QStringList{hand});
    QCOMPARE(doc->findBlockByNumber(1).begin().fragment().charFormat().fontFamilies().toStringList(),
             QStringList{hand});
}

void TestDocWriter::newLetterUsesTheBoxFont()
{
    TFrameDocWriter &f = *m_frame;
    TSRDocEdit *e = f.SRDocEdit;
    const QString hand = QStringLiteral("AR PL UKai CN");
    // Filling the box on an empty letter selects the handwriting face at index 1. It must count
    // neither as a change nor as an undo step.
    f.FillFontBox({QStringLiteral("Noto Sans CJK SC"), hand}, 1);
    QCOMPARE(f.CBoxFont->currentText(), hand);
    QVERIFY(!f.FChanged);
    QVERIFY(!e->canUndo());
    e->focusPart(TSRDocEdit::ptMain);
    QTest::keyClicks(e, QStringLiteral("abc"));
    QTextBlock b = e->document()->begin();
    QCOMPARE(b.begin().fragment().charFormat().fontFamilies().toStringList(), QStringList{hand});
    QCOMPARE(f.CBoxFont->currentText(), hand);

    // Clear: a new letter again, in the same family.
    f.Clear();
    QCOMPARE(f.CBoxFont->currentText(), hand);
    QTest::keyClicks(e, QStringLiteral("x"));
    QCOMPARE(e->document()->begin().begin().fragment().charFormat().fontFamilies().toStringList(),
             QStringList{hand});

    // A letter with text is left as it is.
    f.FillFontBox({QStringLiteral("Noto Sans CJK SC"), hand}, 0);
    // Filling with index 0 now must not change the family of text already written.
    QCOMPARE(e->document()->begin().begin().fragment().charFormat().fontFamilies().toStringList(),
             QStringList{hand});
}

void TestDocWriter::findAndReplace()
{
    TFrameDocWriter &f = *m_frame;
    TSRDocEdit *e = f.SRDocEdit;
    writeParagraphs(f, {QStringLiteral("Apple apple APPLE"), QStringLiteral("pineapple 苹果")});
    caretTo(f, 0);
    e->focusPart(TSRDocEdit::ptMain);
    TSRFindBar *bar = f.FindBar;
    QApplication::setActiveWindow(&f);
    QTest::keyClick(e, Qt::Key_H, Qt::ControlModifier);
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(bar->replaceEdit()->isVisible());
    // The paragraphs have 17 and 12 characters plus one separator, 30 in all, so Ctrl+H inserted
    // nothing.
    QCOMPARE(e->document()->toPlainText().size(), 30); // the key reached no text

    auto found = [&] {
        const QTextCursor c = e->mainCursor();
        return std::pair{c.selectionStart(), c.selectedText()};
    };
    bar->findEdit()->setText(QStringLiteral("apple"));
    bar->findNext();
    // Without case, matches fall at 0 and 6. With case on, the next lowercase match is inside
    // "pineapple": 18 + 4 = 22.
    QCOMPARE(found(), (std::pair{0, QStringLiteral("Apple")}));
    bar->findNext();
    QCOMPARE(found().first, 6);
    bar->matchCaseBox()->setChecked(true);
    bar->findNext();
    QCOMPARE(found(), (std::pair{22, QStringLiteral("apple")})); // in "pineapple"
    bar->findNext();
    QCOMPARE(found().first, 6); // round the end
    bar->wholeWordsBox()->setChecked(true);
    bar->findNext();
    // With case and whole words, only "apple" at 6 qualifies, so searching forward or backward
    // both stay there.
    QCOMPARE(found().first, 6); // the only whole word in this case
    bar->findNext(true);
    QCOMPARE(found().first, 6);
    bar->findEdit()->setText(QStringLiteral("pear"));
    bar->findNext();
    QCOMPARE(bar->statusLabel()->text(), QStringLiteral("找不到“pear”"));

    // Replace one: the current match, then on to the next.
    bar->matchCaseBox()->setChecked(false);
    bar->wholeWordsBox()->setChecked(false);
    bar->findEdit()->setText(QStringLiteral("apple"));
    bar->replaceEdit()->setText(QStringLiteral("梨"));
    caretTo(f, 0);
    bar->findNext();
    // replaceOne replaces the match at 0 and moves on. After the one-character replacement, the
    // next match starts at 2.
    bar->replaceOne();
    QCOMPARE(e->document()->toPlainText(), QStringLiteral("梨 apple APPLE\npineapple 苹果"));
    QCOMPARE(found().first, 2);

    // Replace all is one undo step, and keeps the text's format.
    QTextCursor bold(e->document());
    // Bolds positions 2 to 7, the second "apple". The probe at 3 reads the character before it,
    // the 梨 that replaced it, which must keep the bold.
    bold.setPosition(2);
    bold.setPosition(7, QTextCursor::KeepAnchor);
    QTextCharFormat b;
    b.setFontWeight(QFont::Bold);
    bold.mergeCharFormat(b);
    QCOMPARE(bar->replaceAll(), 3);
    QCOMPARE(bar->statusLabel()->text(), QStringLiteral("已替换 3 处"));
    QCOMPARE(e->document()->toPlainText(), QStringLiteral("梨 梨 梨\npine梨 苹果"));
    QTextCursor probe(e->document());
    probe.setPosition(3);
    QVERIFY(probe.charFormat().fontWeight() >= QFont::Bold);
    e->undo();
    QCOMPARE(e->document()->toPlainText(), QStringLiteral("梨 apple APPLE\npineapple 苹果"));

    // A replacement that holds the text does not run away.
    QCOMPARE(TSRFindBar::replaceIn(e->document(), QStringLiteral("梨"), QStringLiteral("梨梨"), {}), 1);
    // An empty search string replaces nothing. The call before it replaced 梨 with 梨梨 once, without
    // rescanning the inserted text.
    QCOMPARE(TSRFindBar::replaceIn(e->document(), QString(), QStringLiteral("x"), {}), 0);

    // Ctrl+F shows the find row alone; Escape closes the bar.
    QTest::keyClick(bar->findEdit(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    e->focusPart(TSRDocEdit::ptMain);
    QTest::keyClick(e, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(!bar->replaceEdit()->isVisible());
}

void TestDocWriter::pictureHandlesResize()
{
    TFrameDocWriter &f = *m_frame;
    TSRDocEdit *e = f.SRDocEdit;
    f.setZoomPercent(100);
    writeParagraphs(f, {QStringLiteral("图")});
    QTextCursor end(e->document());
    end.movePosition(QTextCursor::End);
    e->setMainCursor(end);
    // The paragraph holds one character, so the picture inserted at the end is character 1.
    QVERIFY(f.Document()->InsertPicture(end, flowerPicture()));
    TSRPictureHandles *handles = e->pictureHandles();
    QVERIFY(!handles->isVisible());

    // A click on the picture selects it and shows the handles around it.
    e->focusPart(TSRDocEdit::ptMain);
    const QRectF text = e->textRect(0);
    QVERIFY(!text.isEmpty());
    QTextCursor picture(e->document());
    picture.setPosition(1);
    picture.setPosition(2, QTextCursor::KeepAnchor);
    // The caret is moved away first, so it is the click below, not this cursor, that selects the
    // picture.
    e->setMainCursor(QTextCursor(e->document()));
    QVERIFY(e->selectedPicture().isNull());
    e->setMainCursor(picture);
    const QRectF rect = e->pictureSceneRect();
    QVERIFY(!rect.isEmpty());
    // Scene units are layout units, so 160 pixels x 7.5 gives 1200.
    QCOMPARE(qRound(rect.width()), qRound(160 * 7.5));
    e->setMainCursor(QTextCursor(e->document()));
    const QPoint centre = e->mapFromScene(rect.center());
    QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, centre);
    QVERIFY(!e->selectedPicture().isNull());
    QVERIFY(handles->isVisible());
    // Corner 2 is the bottom-right handle and must sit on the picture's bottom-right corner.
    QCOMPARE(handles->cornerPos(2), rect.bottomRight());

    // Sizes a drag gives: the ratio kept, or free with Shift.
    const QPointF further = rect.bottomRight() + QPointF(160 * 7.5, 20 * 7.5);
    // The drag goes 1200 x 150 units past the corner. With the ratio kept, the width decides: 160
    // becomes 320 and 110 becomes 220. With Shift the height moves on its own: 110 + 20 = 130.
    QCOMPARE(handles->dragSize(2, further, false), QSizeF(320, 220));
    QCOMPARE(handles->dragSize(2, further, true), QSizeF(320, 130));

    // Dragging the bottom-right corner to half the width halves the picture; one undo step.
    const QPoint from = e->mapFromScene(rect.bottomRight());
    // The drag ends at the picture's centre, halving both sides to about 80 x 55, and a single
    // undo restores 160 x 110.
    const QPoint to = e->mapFromScene(rect.topLeft() + QPointF(rect.width() / 2, rect.height() / 2));
    QTest::mousePress(e->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(e->viewport(), to);
    QTest::mouseRelease(e->viewport(), Qt::LeftButton, {}, to);
    QVERIFY2(qAbs(e->pictureSize().width() - 80) < 2, qPrintable(QString::number(e->pictureSize().width())));
    QVERIFY(qAbs(e->pictureSize().height() - 55) < 2);
    e->undo();
    e->setMainCursor(picture);
    QCOMPARE(e->pictureSize(), QSizeF(160, 110));

    // Read-only: no handles.
    f.setDocReadOnly(true);
    e->setMainCursor(picture);
    // Selecting the picture in a read-only document must not show the handles.
    QVERIFY(!handles->isVisible());
}

void TestDocWriter::opensWithTheTopOfThePageInView()
{
    // A letter opened in a fresh frame shows the top of its first sheet, at every zoom.
    TFrameDocWriter &f = *m_frame;
    QStringList paras;
    for (int i = 0; i < 80; ++i)
        paras << QStringLiteral("第%1段").arg(i);
    writeParagraphs(f, paras);
    const QByteArray bytes = f.SaveNative();
    // Each zoom gets a new shown frame. The first sheet's top, mapped into viewport coordinates,
    // must lie between 0 and 40 pixels.
    for (float zoom : {100.0f, 150.0f, 75.0f}) {
        TFrameDocWriter other;
        other.resize(900, 600);
        other.InitDocProperty();
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(other.LoadStream(bytes));
        other.setZoomPercent(zoom);
        other.SRDocEdit->focusPart(TSRDocEdit::ptMain);
        QCoreApplication::processEvents();
        const QRectF sheet = other.SRDocEdit->mapFromScene(other.SRDocEdit->sheetRect(0)).boundingRect();
        QVERIFY2(sheet.top() >= 0 && sheet.top() < 40,
                 qPrintable(QStringLiteral("%1 %: %2").arg(zoom).arg(sheet.top())));
    }
}
