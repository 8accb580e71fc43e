// The document editor's text commands with real widgets under the offscreen platform: the tool
// bars and the style pools behind them, fonts and sizes, lists, paragraph settings, the context
// menu, placeholders and find and replace.
#include "DocWriterFixture.h"

#include "platform/richtext/RichDocument.h"
#include "platform/richtext/editor/SRContextMenu.h"
#include "platform/richtext/editor/SRFindBar.h"
#include "platform/richtext/editor/SRInsertTextButton.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>

namespace {

// Counts only the character formats in the document's format table, because allFormats also
// returns block, list and frame formats; the tests use this count to see how many new styles a
// command registered.
int charFormatCount(const QTextDocument *doc)
{
    int n = 0;
    for (const QTextFormat &f : doc->allFormats())
        if (f.isCharFormat())
            ++n;
    return n;
}

} // namespace

// Each test slot runs against a fresh environment and a freshly shown writer frame, both built in
// init and destroyed in cleanup, so no state carries over from one test to the next.
class TestDocWriterText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The environment is created before the frame and destroyed after it, so it is there for the
    // frame's whole life; the exposure wait matters because the focus, popup and mouse tests need
    // a mapped window under the offscreen platform.
    void init()
    {
        m_env = std::make_unique<TTestEnv>();
        m_frame = NewShownDocWriter();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    }
    // Tears down in the reverse order of init: the frame goes first, while the environment it was
    // built under still exists.
    void cleanup()
    {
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
    void placeholderMenuTypesAtTheCaret();
    void contextMenuCommands();
    void justifyAndSpacingSurviveSaveAndLayout();
    void listMarkersFollowTheirText();
    void newLetterUsesTheBoxFont();
    void findAndReplace();

private:
    // Owns the test environment; the colour test queues the colour dialog's answer through its
    // prompts.
    std::unique_ptr<TTestEnv> m_env;
    // The writer under test, replaced for every test function by init.
    std::unique_ptr<TFrameDocWriter> m_frame;
};

// Checks that the frame builds every named child, that the function tool bar's tooltips come in a
// fixed order, that the size box holds its preset list, and that a new letter starts unchanged, on
// A4, left-aligned and at one-and-a-half line spacing.
void TestDocWriterText::layoutAndStartState()
{
    TFrameDocWriter &f = *m_frame;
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
    // Only direct children that have a tooltip are collected, so untipped tool buttons drop out,
    // and the list keeps the tool bar's child order, which is what the comparison with hints
    // checks.
    QStringList shown;
    for (QToolButton *b : f.FuncToolBar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        if (!b->toolTip().isEmpty())
            shown << b->toolTip();
    QCOMPARE(shown, hints);
    // Sixteen preset sizes, running from 8 at the top of the list to 72 at the bottom.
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
    caretTo(f, 0, true);
    // The flag is cleared after the text is written, so the only thing that could set it again is
    // the focus round trip below.
    f.FChanged = false;
    // Focus changes take effect only in the active window; QTRY_VERIFY then waits for the focus
    // events to arrive before the next step.
    QApplication::setActiveWindow(&f);
    f.CBoxFontSize->setFocus();
    QTRY_VERIFY(f.CBoxFontSize->hasFocus());
    f.SRDocEdit->setFocus();
    QTRY_VERIFY(f.SRDocEdit->hasFocus());
    QVERIFY(!f.FChanged);
}

// Two runs at 20 and 12 point are selected together, so bold should register at most one new
// format per distinct run. Turning bold off must fall back to the original formats, and turning it
// on again must reuse the two bold formats it already made.
void TestDocWriterText::boldCreatesAtMostTwoStylesAndThenNone()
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

    const int before = charFormatCount(doc);
    f.BtnBold->click();
    QVERIFY(f.BtnBold->isChecked());
    QVERIFY(charFormatCount(doc) - before <= 2);
    // Walks every fragment of the single paragraph; each of the two runs must now be bold.
    for (QTextBlock::iterator it = doc->begin().begin(); !it.atEnd(); ++it)
        QCOMPARE(it.fragment().charFormat().fontWeight(), int(QFont::Bold));
    const int afterFirst = charFormatCount(doc);

    f.BtnBold->click(); // off again: the original styles are reused
    QVERIFY(!f.BtnBold->isChecked());
    QCOMPARE(doc->begin().begin().fragment().charFormat().fontWeight() == QFont::Bold, false);
    f.BtnBold->click(); // on again: the bold styles already exist
    // The count equals the one taken after the first bold, so this second bold registered no new
    // character format.
    QCOMPARE(charFormatCount(doc), afterFirst);
    QVERIFY(f.FChanged);
}

// Italic, underline, overline and centring are applied to the first paragraph. The buttons must
// then track the caret: they release in plain text and check again inside the styled text. The
// colour dialog's answer colours the selection, and a read-only document ignores both commands and
// typing.
void TestDocWriterText::toggleButtonsFlipAndSyncWithCaret()
{
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("第一段"), QStringLiteral("第二段")});
    caretTo(f, 0, true);
    f.BtnItalic->click();
    f.BtnUnderLine->click();
    f.BtnTopLine->click();
    f.BtnCenter->click();
    // The three alignment buttons act as one group, so checking centre releases left and right.
    QVERIFY(f.BtnCenter->isChecked() && !f.BtnLeft->isChecked() && !f.BtnRight->isChecked());
    const QTextBlock first = f.SRDocEdit->document()->begin();
    // Only the horizontal bits are compared, because the alignment value can also carry vertical
    // flags.
    QCOMPARE(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QTextCharFormat cf = first.begin().fragment().charFormat();
    QVERIFY(cf.fontItalic() && cf.fontUnderline() && cf.fontOverline());

    // The buttons follow the caret: plain left-aligned text releases them all.
    caretTo(f, 1);
    QVERIFY(!f.BtnItalic->isChecked() && !f.BtnUnderLine->isChecked() && !f.BtnTopLine->isChecked());
    QVERIFY(f.BtnLeft->isChecked() && !f.BtnCenter->isChecked());
    // Puts the caret two characters into the formatted paragraph; handing the cursor to
    // setMainCursor is what makes the buttons update.
    QTextCursor inFirst(first);
    inFirst.setPosition(first.position() + 2);
    f.SRDocEdit->setMainCursor(inFirst);
    QVERIFY(f.BtnItalic->isChecked() && f.BtnUnderLine->isChecked() && f.BtnTopLine->isChecked());
    QVERIFY(f.BtnCenter->isChecked());

    // Colour: the dialog opens on the caret's colour; its answer colours the selection.
    m_env->prompts().colors.enqueue(QColor(Qt::darkRed));
    caretTo(f, 1, true);
    f.btnBtnFontColor->click();
    QCOMPARE(f.SRDocEdit->document()->lastBlock().begin().fragment().charFormat().foreground().color(),
             QColor(Qt::darkRed));

    // A read-only document takes neither commands nor typing.
    f.setDocReadOnly(true);
    // Takes an HTML snapshot before the bold, alignment and numbering commands and the typed key;
    // an identical snapshot afterwards shows that none of them changed the document.
    const QString html = f.SRDocEdit->document()->toHtml();
    caretTo(f, 1, true);
    f.BtnBold->click();
    f.BtnRight->click();
    f.BtnNumber->click();
    QTest::keyClicks(f.SRDocEdit, QStringLiteral("x"));
    QCOMPARE(f.SRDocEdit->document()->toHtml(), html);
}

// The rows show a 20-unit step clamped to the range 0 to 200: eleven steps from 0 would reach 220
// and stop at 200, 190 plus 20 stops at 200, 10 minus 20 stops at 0, and 60 minus two steps gives
// 20.
void TestDocWriterText::indentStaysBetweenZeroAnd200_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<bool>("increase");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<double>("expected");
    QTest::newRow("eleven increases from 0") << 0.0 << true << 11 << 200.0;
    QTest::newRow("one increase from 190") << 190.0 << true << 1 << 200.0;
    QTest::newRow("one decrease from 10") << 10.0 << false << 1 << 0.0;
    QTest::newRow("two decreases from 60") << 60.0 << false << 2 << 20.0;
}

// The starting indent is written straight into the block format, bypassing the buttons, so each
// row can begin near one of the limits.
void TestDocWriterText::indentStaysBetweenZeroAnd200()
{
    QFETCH(double, start);
    QFETCH(bool, increase);
    QFETCH(int, clicks);
    QFETCH(double, expected);
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("缩进")});
    QTextCursor c = f.SRDocEdit->mainCursor();
    QTextBlockFormat bf = c.blockFormat();
    TRichDocument::SetLeftIndent(bf, start);
    c.setBlockFormat(bf);
    f.SRDocEdit->setMainCursor(c);
    for (int i = 0; i < clicks; ++i)
        (increase ? f.BtnInc : f.BtnDec)->click();
    QCOMPARE(TRichDocument::LeftIndent(f.SRDocEdit->document()->begin().blockFormat()), expected);
}

// Paragraph 0 has the default spacing, paragraph 1 is set to 100 and paragraph 2 to 120, which
// matches no menu entry. Double spacing applied through the menu stores 200. Moving the caret then
// checks the matching entry, and on the 120 paragraph it leaves the previous check as it was.
void TestDocWriterText::lineSpacingCheckFollowsCaret()
{
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("双倍"), QStringLiteral("单倍"), QStringLiteral("一百二")});
    QTextDocument *doc = f.SRDocEdit->document();
    for (int i : {1, 2}) {
        QTextCursor c(doc->findBlockByNumber(i));
        QTextBlockFormat bf = c.blockFormat();
        // Block 1 gets 100, the value that checks the single entry; block 2 gets 120, which
        // matches none of the entries.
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
    const QPoint below = f.BtnLineSpace->mapToGlobal(QPoint(0, f.BtnLineSpace->height()));
    QVERIFY(qAbs(f.PMLineSpace->pos().x() - below.x()) <= 2);
    QVERIFY(qAbs(f.PMLineSpace->pos().y() - below.y()) <= 2);
    f.PMLineSpace->hide();
}

// Numbering continues the previous list only when the paragraph directly follows a numbered one
// and the font and size boxes match that list's marker; a change in either box starts a new list
// at 1. The marker's family and size are stored as custom properties on the list format.
void TestDocWriterText::numberingContinuesOrRestarts()
{
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("第一条"), QStringLiteral("第二条"), QStringLiteral("第三条"),
                        QStringLiteral("第四条")});
    QTextDocument *doc = f.SRDocEdit->document();
    // Returns the list marker text for a block, or an empty string when the block is in no list.
    auto marker = [&](int block) {
        const QTextBlock b = doc->findBlockByNumber(block);
        return b.textList() ? b.textList()->itemText(b) : QString();
    };

    const QStringList fonts{QStringLiteral("AR PL UKai CN"), QStringLiteral("Noto Serif CJK SC")};
    // The boxes follow the caret's text; the user then picks the marker's font and size.
    f.FillFontBox(fonts, 0);
    // Sets both boxes just before the click, standing in for a user who picks the marker's font
    // and size.
    auto boxes = [&](int font, const QString &size) {
        f.CBoxFont->setCurrentIndex(font);
        f.CBoxFontSize->setCurrentText(size);
    };
    caretTo(f, 0);
    boxes(0, QStringLiteral("18"));
    f.BtnNumber->click();
    QVERIFY(f.BtnNumber->isChecked());
    QCOMPARE(marker(0), QStringLiteral("1."));

    // Same font and size right after a numbered paragraph: the numbering goes on.
    caretTo(f, 1);
    // The button follows the caret, so it is released in the paragraph that is not yet numbered.
    QVERIFY(!f.BtnNumber->isChecked());
    boxes(0, QStringLiteral("18"));
    f.BtnNumber->click();
    QCOMPARE(marker(1), QStringLiteral("2."));
    // The second paragraph joined the same list object rather than a new list that merely happens
    // to show 2.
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
    QCOMPARE(lf.property(TRichDocument::ListMarkerFamily).toString(), QStringLiteral("AR PL UKai CN"));
    QCOMPARE(lf.property(TRichDocument::ListMarkerSize).toDouble(), 18.0);
}

// With both paragraphs numbered, the bullet button turns every paragraph into an unnumbered list
// and releases the number button; a second bullet click on the whole selection removes the lists
// altogether.
void TestDocWriterText::bulletReleasesNumberAndTogglesOff()
{
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("甲"), QStringLiteral("乙")});
    QTextCursor all(f.SRDocEdit->document());
    all.select(QTextCursor::Document);
    f.SRDocEdit->setMainCursor(all);
    f.BtnNumber->click();
    QVERIFY(f.BtnNumber->isChecked());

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

    // The selection is restored because caretTo replaced the main cursor with a bare caret.
    all.select(QTextCursor::Document);
    f.SRDocEdit->setMainCursor(all);
    f.BtnChar->click();
    QVERIFY(!f.BtnChar->isChecked());
    for (QTextBlock b = f.SRDocEdit->document()->begin(); b.isValid(); b = b.next())
        QVERIFY(!b.textList());
}

// A plain number is applied as the size; text with letters, or a number with a blank in it, is not
// applied in part, and the text stays at 12 point.
void TestDocWriterText::sizeBoxText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("size");
    QTest::newRow("number") << QStringLiteral("13") << 13.0;
    QTest::newRow("letters") << QStringLiteral("abc") << 12.0;
    QTest::newRow("number with blank and letter") << QStringLiteral("1 4") << 12.0;
}

void TestDocWriterText::sizeBoxText()
{
    QFETCH(QString, typed);
    QFETCH(double, size);
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("字号")});
    caretTo(f, 0, true);
    // The size box is editable; selecting everything first makes the typed text replace the
    // current entry, and Return commits it.
    QLineEdit *edit = f.CBoxFontSize->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return); // leaving the box
    QCOMPARE(f.SRDocEdit->document()->begin().begin().fragment().charFormat().fontPointSize(), size);

    // Chosen from the list.
    caretTo(f, 0, true);
    // Exercises the second path, choosing from the popup: the view's current index is set to the
    // row of 24, and Return activates that row.
    f.CBoxFontSize->showPopup();
    QAbstractItemView *list = f.CBoxFontSize->view();
    list->setCurrentIndex(list->model()->index(f.CBoxFontSize->findText(QStringLiteral("24")), 0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(f.SRDocEdit->document()->begin().begin().fragment().charFormat().fontPointSize(), 24.0);
}

// Filling the font box must not mark the letter changed. Text in a family the box does not list
// leaves the box with no selection. Picking an entry applies that family to the selection, and a
// caret inside the restyled text shows the entry again.
void TestDocWriterText::fontBoxFollowsCaretAndApplies()
{
    TFrameDocWriter &f = *m_frame;
    f.FillFontBox({QStringLiteral("AR PL UKai CN"), QStringLiteral("Noto Serif CJK SC")}, 1);
    // Filling the box applies nothing.
    QVERIFY(!f.FChanged);
    // Text in a family the box does not list (a new letter itself starts in the box's font).
    QTextCharFormat song;
    song.setFontFamilies(QStringList{QStringLiteral("宋体")});
    // A cursor built on the document starts at position 0, so the run goes in at the very start.
    QTextCursor(f.SRDocEdit->document()).insertText(QStringLiteral("宋体的字"), song);
    caretTo(f, 0);
    QCOMPARE(f.CBoxFont->currentIndex(), -1); // "宋体" is not in the box
    caretTo(f, 0, true);
    f.CBoxFont->setCurrentIndex(0);
    const QTextCharFormat cf = f.SRDocEdit->document()->begin().begin().fragment().charFormat();
    QCOMPARE(cf.fontFamilies().toStringList().value(0), QStringLiteral("AR PL UKai CN"));
    QTextCursor c(f.SRDocEdit->document());
    // Position 2 lies inside the run that was just restyled, so the box must read that run's
    // family.
    c.setPosition(2);
    f.SRDocEdit->setMainCursor(c);
    QCOMPARE(f.CBoxFont->currentIndex(), 0);
}

// Typing in the header shows the keys reach it. Ctrl+A then selects the main text, not the header,
// and makes the main part active. The test also covers a right click outside the selection, typing
// over and undoing a selection, and Tab entered as text.
void TestDocWriterText::ctrlASelectsMainTextOnly()
{
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("正文一"), QStringLiteral("正文二")});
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
    // characterCount includes the document's final paragraph separator, hence the minus one.
    QCOMPARE(main.selectionEnd(), f.SRDocEdit->document()->characterCount() - 1);

    // A right click beside the selection drops it (one inside keeps it for the menu).
    TSRTextItem *item = f.SRDocEdit->textItem();
    // The click point is 30 units right and down from the top-left of the first text rectangle,
    // mapped from item to scene to view coordinates; the selection below holds only the last
    // character, so the click lands outside it.
    const QPoint inText =
        f.SRDocEdit->mapFromScene(item->mapToScene(f.SRDocEdit->textRect(0).topLeft() + QPointF(30, 30)));
    QTextCursor tail(f.SRDocEdit->document());
    tail.movePosition(QTextCursor::End);
    tail.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
    f.SRDocEdit->setMainCursor(tail);
    QTest::mouseClick(f.SRDocEdit->viewport(), Qt::RightButton, {}, inText);
    QVERIFY(!f.SRDocEdit->mainCursor().hasSelection());
    f.SRDocEdit->selectAll();

    // Typing replaces the selection; undo brings it back.
    QTest::keyClicks(f.SRDocEdit, QStringLiteral("z"));
    QCOMPARE(f.SRDocEdit->document()->toPlainText(), QStringLiteral("z"));
    // A single Ctrl+Z undoes the typed replacement, bringing back both paragraphs, shown in plain
    // text with a newline between them.
    QTest::keyClick(f.SRDocEdit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.SRDocEdit->document()->toPlainText(), QStringLiteral("正文一\n正文二"));

    // The Tab key is text, not a move to the next control.
    QTextCursor end(f.SRDocEdit->document());
    end.movePosition(QTextCursor::End);
    f.SRDocEdit->setMainCursor(end);
    QTest::keyClick(f.SRDocEdit, Qt::Key_Tab);
    QVERIFY(f.SRDocEdit->document()->toPlainText().endsWith(QLatin1Char('\t')));
    QVERIFY(f.SRDocEdit->hasFocus());
}

// The caret sits before the final character of a four-character run in a custom font, size and
// colour. Two menu entries each insert a placeholder of four characters, so the caret moves from 3
// to 3 plus 4 plus 4, which is 11. Inserting must not split the run's format, and it must mark the
// letter changed.
void TestDocWriterText::placeholderMenuTypesAtTheCaret()
{
    TFrameDocWriter &f = *m_frame;
    QTextCursor c = f.SRDocEdit->mainCursor();
    QTextCharFormat hand;
    hand.setFontFamilies({QStringLiteral("AR PL UKai CN")});
    hand.setFontPointSize(22);
    hand.setForeground(QColor(20, 60, 160));
    c.insertText(QStringLiteral("亲爱的："), hand);
    c.setPosition(3);
    f.SRDocEdit->setMainCursor(c);
    f.FChanged = false;

    // The placeholder button carries its own menu; its first entries are fixed and the order
    // fields follow them.
    QMenu *menu = f.btnPlaceholder->menu();
    QVERIFY(menu);
    QStringList captions;
    for (QAction *a : menu->actions())
        captions << a->text();
    // The name and the date first, then the fixed names of the order's fields.
    QCOMPARE(captions.mid(0, 3),
             (QStringList{QStringLiteral("姓名"), QStringLiteral("姓"), QStringLiteral("今天")}));
    for (const char *field : {"订单编号", "收货地址", "邮编", "手机", "买家账号", "下单时间", "付款时间"})
        QVERIFY2(captions.contains(QString::fromUtf8(field)), field);
    menu->actions().at(0)->trigger();
    menu->actions().at(2)->trigger();

    QTextDocument *doc = f.SRDocEdit->document();
    QCOMPARE(doc->toPlainText(), QStringLiteral("亲爱的#姓名##今天#："));
    // One run: the placeholders carry the text's own font, size and colour.
    int runs = 0;
    // Counts fragments and checks each against the first; a single fragment shows the inserted
    // placeholders took exactly the surrounding character format.
    for (QTextBlock::iterator it = doc->begin().begin(); !it.atEnd(); ++it, ++runs)
        QVERIFY(TRichDocument::SameFormat(it.fragment().charFormat(),
                                          doc->begin().begin().fragment().charFormat()));
    QCOMPARE(runs, 1);
    QCOMPARE(doc->begin().begin().fragment().charFormat().fontPointSize(), 22.0);
    QCOMPARE(f.SRDocEdit->mainCursor().position(), 11);
    QVERIFY(f.FChanged);
}

// The editor's context menu: its non-separator entries come in a fixed order, and its enabled
// states follow the selection. A right click inside a selection keeps it, cut, paste and undo run
// through the menu, and the paragraph submenus run the tool bar's commands.
void TestDocWriterText::contextMenuCommands()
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
    // refresh recomputes the entries' states; with only a caret, cut and copy are off, undo is on
    // because text was already written, and the picture size entry is hidden.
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
    QTest::mousePress(e->viewport(), Qt::RightButton, {}, inside);
    QCOMPARE(e->mainCursor().selectedText(), QStringLiteral("剪下"));
    // A separate context menu event is sent because the mouse press alone does not open the menu
    // here.
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, e->viewport()->mapToGlobal(inside));
    QApplication::sendEvent(e->viewport(), &event);
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(menu->cutAction()->isEnabled());
    menu->close();

    // Cut and paste through the menu, then undo the paste.
    menu->cutAction()->trigger();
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

// Justification plus 12 points before and 6 after the middle paragraph must move the layout by
// fixed amounts, survive a save and reload into another frame and a print document, and set the
// matching checks as the caret moves. Returning both spacings to 0 must leave no margin property
// behind.
void TestDocWriterText::justifyAndSpacingSurviveSaveAndLayout()
{
    TFrameDocWriter &f = *m_frame;
    TSRDocEdit *e = f.SRDocEdit;
    writeParagraphs(
        f, {QStringLiteral("开头"), QStringLiteral("第二段，两端对齐的一段话。"), QStringLiteral("第三段")});
    QTextDocument *doc = e->document();
    // Returns the top of a block's bounding rectangle in the document layout's coordinates.
    auto topOf = [](QTextDocument *d, int block) {
        return d->documentLayout()->blockBoundingRect(d->findBlockByNumber(block)).top();
    };
    // Block 2 is the third paragraph, the one after the spaced paragraph; its top moves by both
    // the space before and the space after.
    auto secondTop = [&](QTextDocument *d) { return topOf(d, 2); };
    // Both tops are taken before any spacing is set and serve as the baselines for the offsets
    // checked below.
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
    // The third paragraph moves by 12 plus 6 points, so 180 units.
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
    // A document without any editor loads the same saved bytes and lays them out with Format, and
    // its third paragraph must land at the same height as in the editor.
    TRichDocument printed;
    QVERIFY(printed.LoadNative(f.SaveNative()));
    printed.Format();
    QCOMPARE(secondTop(printed.body()), secondTop(doc));

    // Back to no spacing: no margins left in the paragraph's style.
    caretTo(f, 1);
    trigger("PMSpaceBefore0");
    trigger("PMSpaceAfter0");
    // Zero spacing removes the margin properties instead of storing zeros, and the layout goes
    // back to its starting position.
    QVERIFY(!doc->findBlockByNumber(1).blockFormat().hasProperty(QTextFormat::BlockTopMargin));
    QVERIFY(!doc->findBlockByNumber(1).blockFormat().hasProperty(QTextFormat::BlockBottomMargin));
    QCOMPARE(secondTop(doc), before);
}

// Twelve numbered 36-point paragraphs in a handwriting font. Each marker must take its text's
// family, size and colour, and must start no further left than the text area minus one unit. The
// look and indent width must survive a save, and a later font change must move the marker with the
// text in a single undo step.
void TestDocWriterText::listMarkersFollowTheirText()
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
        // Blocks added with insertBlock get the handwriting format as their block character
        // format; the first paragraph, written into the existing block, keeps the default one, as
        // the check below confirms.
        c.insertBlock(QTextBlockFormat(), text);
        c.insertText(QStringLiteral("第%1项").arg(i), text);
    }
    QVERIFY(doc->begin().charFormat().fontFamilies().toStringList() != QStringList{hand});
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    e->setMainCursor(all);
    // The size box is set to 36 so that numbering takes the same size as the text.
    f.CBoxFontSize->setCurrentText(QStringLiteral("36"));
    f.BtnNumber->click();
    QVERIFY(doc->begin().textList());

    const double frameLeft = doc->rootFrame()->frameFormat().leftMargin() * 7.5;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QTextCharFormat mark = b.charFormat();
        QCOMPARE(mark.fontFamilies().toStringList(), QStringList{hand});
        QCOMPARE(mark.fontPointSize(), 36.0);
        QCOMPARE(mark.foreground().color(), QColor(0x20, 0x40, 0x90));
        // The marker ends a space before the text; it starts inside the text area.
        const QFont font(mark.font(), e->document()->documentLayout()->paintDevice());
        const QFontMetricsF m(font, e->document()->documentLayout()->paintDevice());
        // The marker's room is its item text plus one space; subtracting that from the x of the
        // first line gives where the marker starts.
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
    QCOMPARE(copy.body()->indentWidth(), doc->indentWidth());
    QVERIFY(doc->indentWidth() > 24);

    // Changing the font of a paragraph's text later moves its marker along, in the same undo step.
    QTextCursor second(doc->findBlockByNumber(1));
    second.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    e->setMainCursor(second);
    f.FillFontBox({hand, QStringLiteral("Noto Sans CJK SC")}, 0);
    f.CBoxFont->setCurrentIndex(1);
    // QTRY_COMPARE waits for the marker's family to follow the text's; a single undo must then
    // revert both the text and the marker.
    QTRY_COMPARE(doc->findBlockByNumber(1).charFormat().fontFamilies().toStringList(),
                 QStringList{QStringLiteral("Noto Sans CJK SC")});
    e->undo();
    QCOMPARE(doc->findBlockByNumber(1).charFormat().fontFamilies().toStringList(), QStringList{hand});
    QCOMPARE(doc->findBlockByNumber(1).begin().fragment().charFormat().fontFamilies().toStringList(),
             QStringList{hand});
}

// Filling the box with entry 1 selected neither marks the letter changed nor creates an undo step.
// Typing in the empty letter takes the box's family, and so does typing after Clear; refilling the
// box once the letter has text leaves that text as it is.
void TestDocWriterText::newLetterUsesTheBoxFont()
{
    TFrameDocWriter &f = *m_frame;
    TSRDocEdit *e = f.SRDocEdit;
    const QString hand = QStringLiteral("AR PL UKai CN");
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
    QCOMPARE(e->document()->begin().begin().fragment().charFormat().fontFamilies().toStringList(),
             QStringList{hand});
}

// The text is 17 characters, a newline and 12 more, 30 in total. Case-insensitive matches start at
// 0 and 6; with match case on, the next one is at 22 inside pineapple, and the search wraps round
// to 6. With whole words also on, only 6 is left. Replacing one match moves on to the next,
// replace all forms one undo step that keeps the format, and Escape and Ctrl+F control the bar.
void TestDocWriterText::findAndReplace()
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
    QCOMPARE(e->document()->toPlainText().size(), 30); // the key reached no text

    // Returns the start of the main cursor's selection together with the selected text, so each
    // search step can be compared as a single value.
    auto found = [&] {
        const QTextCursor c = e->mainCursor();
        return std::pair{c.selectionStart(), c.selectedText()};
    };
    bar->findEdit()->setText(QStringLiteral("apple"));
    bar->findNext();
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
    // Case is ignored again and the caret is back at 0, so the first match is Apple at 0; the
    // replacement is one character long, so the next match, apple, now starts at 2.
    caretTo(f, 0);
    bar->findNext();
    bar->replaceOne();
    QCOMPARE(e->document()->toPlainText(), QStringLiteral("梨 apple APPLE\npineapple 苹果"));
    QCOMPARE(found().first, 2);

    // Replace all is one undo step, and keeps the text's format.
    QTextCursor bold(e->document());
    bold.setPosition(2);
    bold.setPosition(7, QTextCursor::KeepAnchor);
    QTextCharFormat b;
    b.setFontWeight(QFont::Bold);
    bold.mergeCharFormat(b);
    // Three matches remain: apple at 2, APPLE at 8, and the one inside pineapple.
    QCOMPARE(bar->replaceAll(), 3);
    QCOMPARE(bar->statusLabel()->text(), QStringLiteral("已替换 3 处"));
    QCOMPARE(e->document()->toPlainText(), QStringLiteral("梨 梨 梨\npine梨 苹果"));
    QTextCursor probe(e->document());
    probe.setPosition(3);
    QVERIFY(probe.charFormat().fontWeight() >= QFont::Bold);
    // One undo restores every replacement at once, bringing back the text from before replace all.
    e->undo();
    QCOMPARE(e->document()->toPlainText(), QStringLiteral("梨 apple APPLE\npineapple 苹果"));

    // A replacement that holds the text does not run away.
    QCOMPARE(TSRFindBar::replaceIn(e->document(), QStringLiteral("梨"), QStringLiteral("梨梨"), {}), 1);
    QCOMPARE(TSRFindBar::replaceIn(e->document(), QString(), QStringLiteral("x"), {}), 0);

    // Ctrl+F shows the find row alone; Escape closes the bar.
    QTest::keyClick(bar->findEdit(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    e->focusPart(TSRDocEdit::ptMain);
    QTest::keyClick(e, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(!bar->replaceEdit()->isVisible());
}

QTEST_MAIN(TestDocWriterText)
#include "tst_docwriter_text.moc"
