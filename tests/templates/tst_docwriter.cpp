// The document editor frame with real widgets under the offscreen platform: its commands, the
// style pools behind them, the tool bar synchronisation, page set-up, letter paper and output.
#include "ModalDialogs.h"
#include "PdfTools.h"
#include "TestEnv.h"

#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichPrint.h"
#include "platform/richtext/editor/PageSetupDialog.h"
#include "platform/richtext/editor/SRDocEdit.h"
#include "platform/richtext/editor/SRInsertTextButton.h"
#include "platform/richtext/editor/SRRuler.h"
#include "printing/PreviewFrm.h"
#include "templates/UntDocWriter.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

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
    if (select)
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    frame.SRDocEdit->setMainCursor(c);
}

// Appends paragraphs to the main text of a new document.
void writeParagraphs(TFrameDocWriter &frame, const QStringList &texts)
{
    QTextCursor c(frame.SRDocEdit->document());
    c.movePosition(QTextCursor::End);
    for (int i = 0; i < texts.size(); ++i) {
        if (i > 0)
            c.insertBlock();
        c.insertText(texts[i]);
    }
}

QImage paperPicture()
{
    // Cream letter paper with ruled lines and a red seal.
    QImage img(560, 794, QImage::Format_RGB32);
    img.fill(QColor(0xfb, 0xf4, 0xe2));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xd9, 0x9a, 0x8c), 1));
    for (int y = 120; y < 760; y += 34)
        p.drawLine(40, y, 520, y);
    p.setPen(QPen(QColor(0xc0, 0x39, 0x2b), 3));
    p.drawRoundedRect(QRectF(452, 30, 70, 70), 8, 8);
    p.setBrush(QColor(0xe8, 0x9f, 0x71, 90));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(QPointF(60 + i * 14, 70 - (i % 2) * 12), 18, 18);
    return img;
}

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

QString pdfText(const QString &file)
{
    return PdfTools::Text(file);
}

} // namespace

class TestDocWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TTestEnv>();
        m_frame = std::make_unique<TFrameDocWriter>();
        m_frame->resize(1000, 700);
        m_frame->InitDocProperty();
        m_frame->Clear();
        m_frame->FChanged = false; // as a host does after loading
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    }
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
    void setPageSize_data();
    void setPageSize();
    void pageFormats();
    void viewModesRestore_data();
    void viewModesRestore();
    void zoomDoesNotLayOut();
    void letterPaperSetExportClear();
    void pageSetupDialog();
    void pictureInsertAndUnreadableFile();
    void loadStreamRoundTripAndResync();
    void rulerDragsIndentsAndMargins();
    void directPrintWritesPages();
    void previewShowsThePages();
    void editDocumentCommand();
    void demoLetter();
    void placeholderMenuTypesAtTheCaret();

private:
    std::unique_ptr<TTestEnv> m_env;
    std::unique_ptr<TFrameDocWriter> m_frame;
};

void TestDocWriter::layoutAndStartState()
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
        QStringLiteral("粗体"),     QStringLiteral("斜体"),     QStringLiteral("下划线"),
        QStringLiteral("上划线"),   QStringLiteral("字体颜色"), QStringLiteral("行距"),
        QStringLiteral("数字序列"), QStringLiteral("字符序列"), QStringLiteral("左对齐"),
        QStringLiteral("居中对齐"), QStringLiteral("右对齐"),   QStringLiteral("增加缩进"),
        QStringLiteral("减少缩进"), QStringLiteral("打开"),     QStringLiteral("插入图片"),
        QStringLiteral("插入占位符"), QStringLiteral("插入信签"), QStringLiteral("打印"),
        QStringLiteral("页面设置"),
        QStringLiteral("保存")};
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
    caretTo(f, 0, true);
    f.FChanged = false;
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

    const int before = charFormatCount(doc);
    f.BtnBold->click();
    QVERIFY(f.BtnBold->isChecked());
    QVERIFY(charFormatCount(doc) - before <= 2);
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
    QVERIFY(f.BtnCenter->isChecked() && !f.BtnLeft->isChecked() && !f.BtnRight->isChecked());
    const QTextBlock first = f.SRDocEdit->document()->begin();
    QCOMPARE(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QTextCharFormat cf = first.begin().fragment().charFormat();
    QVERIFY(cf.fontItalic() && cf.fontUnderline() && cf.fontOverline());

    // The buttons follow the caret: plain left-aligned text releases them all.
    caretTo(f, 1);
    QVERIFY(!f.BtnItalic->isChecked() && !f.BtnUnderLine->isChecked() && !f.BtnTopLine->isChecked());
    QVERIFY(f.BtnLeft->isChecked() && !f.BtnCenter->isChecked());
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

void TestDocWriter::bulletReleasesNumberAndTogglesOff()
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
    writeParagraphs(f, {QStringLiteral("宋体的字")});
    caretTo(f, 0);
    QCOMPARE(f.CBoxFont->currentIndex(), -1); // "宋体" is not in the box
    caretTo(f, 0, true);
    f.CBoxFont->setCurrentIndex(0);
    const QTextCharFormat cf = f.SRDocEdit->document()->begin().begin().fragment().charFormat();
    QCOMPARE(cf.fontFamilies().toStringList().value(0), QStringLiteral("AR PL UKai CN"));
    QTextCursor c(f.SRDocEdit->document());
    c.setPosition(2);
    f.SRDocEdit->setMainCursor(c);
    QCOMPARE(f.CBoxFont->currentIndex(), 0);
}

void TestDocWriter::ctrlASelectsMainTextOnly()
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
    QCOMPARE(main.selectionEnd(), f.SRDocEdit->document()->characterCount() - 1);

    // A right click drops the selection.
    TSRTextItem *item = f.SRDocEdit->textItem();
    const QPoint inText =
        f.SRDocEdit->mapFromScene(item->mapToScene(f.SRDocEdit->textRect(0).topLeft() + QPointF(30, 30)));
    QTest::mouseClick(f.SRDocEdit->viewport(), Qt::RightButton, {}, inText);
    QVERIFY(!f.SRDocEdit->mainCursor().hasSelection());
    f.SRDocEdit->selectAll();

    // Typing replaces the selection; undo brings it back.
    QTest::keyClicks(f.SRDocEdit, QStringLiteral("z"));
    QCOMPARE(f.SRDocEdit->document()->toPlainText(), QStringLiteral("z"));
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

void TestDocWriter::setPageSize_data()
{
    QTest::addColumn<float>("height");
    QTest::addColumn<float>("width");
    QTest::addColumn<int>("unit");
    QTest::newRow("millimetres") << 297.0f << 210.0f << int(psMM);
    QTest::newRow("centimetres") << 29.7f << 21.0f << int(psCM);
}

void TestDocWriter::setPageSize()
{
    QFETCH(float, height);
    QFETCH(float, width);
    QFETCH(int, unit);
    TFrameDocWriter &f = *m_frame;
    f.setPageFormat(pfA5);
    f.SetPageSize(height, width, TPageSizeUnit(unit));
    QCOMPARE(f.PageFormat(), pfCustom);
    QCOMPARE(f.SRDocEdit->pageSetup().format, pfCustom);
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
    f.SetPageSize(100, 150, psMM);
    f.setPageFormat(pfCustom); // keeps the size
    QCOMPARE(f.SRDocEdit->pageWidthCm(), 15.0);
    QCOMPARE(f.SRDocEdit->pageHeightCm(), 10.0);
    f.setPageFormat(pfA5);
    QCOMPARE(f.SRDocEdit->pageWidthCm(), 14.8);
    QCOMPARE(f.SRDocEdit->pageHeightCm(), 21.0);

    f.SetPageMargin(2, 3, 2.5, 1);
    QCOMPARE(f.SRDocEdit->leftMarginCm(), 2.0);
    QCOMPARE(f.SRDocEdit->topMarginCm(), 3.0);
    QCOMPARE(f.SRDocEdit->rightMarginCm(), 2.5);
    QCOMPARE(f.SRDocEdit->bottomMarginCm(), 1.0);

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
    f.setAllToolbarVisible(true);
    QVERIFY(f.FuncToolBar->isVisible() && !f.FontToolBar->isVisible());
}

void TestDocWriter::viewModesRestore_data()
{
    QTest::addColumn<bool>("header");
    QTest::addColumn<bool>("gradient");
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

void TestDocWriter::zoomDoesNotLayOut()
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

    m_env->prompts().fileNames.enqueue(paper);
    f.MNSetBackground->trigger();
    QCOMPARE(m_env->prompts().captions.last(), QStringLiteral("插入图片"));
    QCOMPARE(f.Document()->Background().size(), QSize(560, 794));
    QVERIFY(f.FChanged);

    m_env->prompts().fileNames.enqueue(dir + QStringLiteral("/paper"));
    f.MNExportBackground->trigger();
    QCOMPARE(m_env->prompts().captions.last(), QStringLiteral("导出信签"));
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
    QCOMPARE(m_env->pub().messages.last(), QStringLiteral("不能读取文件，从文件 ") + broken);
    QVERIFY(!f.Document()->Background().isNull()); // the old paper stays

    f.MNClearBackground->trigger();
    QVERIFY(f.Document()->Background().isNull());
}

void TestDocWriter::pictureInsertAndUnreadableFile()
{
    TFrameDocWriter &f = *m_frame;
    writeParagraphs(f, {QStringLiteral("图前图后")});
    QTextCursor c(f.SRDocEdit->document());
    c.setPosition(2);
    f.SRDocEdit->setMainCursor(c);

    const QString wmf = m_env->dir() + QStringLiteral("/logo.wmf");
    QFile file(wmf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xd7\xcd\xc6\x9a\x00\x00", 6) + QByteArray(100, '\0'));
    file.close();
    m_env->prompts().fileNames.enqueue(wmf);
    f.btnBtnPicture->click();
    QCOMPARE(m_env->pub().messages.value(0), QStringLiteral("不能读取文件，从文件 ") + wmf);
    QCOMPARE(f.SRDocEdit->document()->toPlainText(), QStringLiteral("图前图后"));

    const QString png = m_env->dir() + QStringLiteral("/flower.png");
    QVERIFY(flowerPicture().save(png));
    m_env->prompts().fileNames.enqueue(png);
    f.btnBtnPicture->click();
    TRichDocument *doc = f.Document();
    int pictures = 0;
    for (int i = 0; i < doc->ItemCount(); ++i)
        if (doc->Item(i).kind == TItemKind::Picture)
            ++pictures;
    QCOMPARE(pictures, 1);
    QCOMPARE(doc->ContentText(), QStringLiteral("图前图后"));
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
    const QByteArray bytes = f.SaveNative();
    QVERIFY(!bytes.isEmpty());

    TFrameDocWriter other;
    other.InitDocProperty();
    QVERIFY(!other.BtnBold->isChecked());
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
    const int y = ruler->height() - 9;

    // Hanging indent (bottom triangle) 48 screen pixels to the right.
    const double hanging = ruler->markerPos(TSRRuler::TMarker::HangingIndent);
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(qRound(hanging), y));
    QTest::mouseMove(ruler, QPoint(qRound(hanging + 48), y));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(qRound(hanging + 48), y));
    const QTextBlockFormat bf = f.SRDocEdit->document()->begin().blockFormat();
    QVERIFY(qAbs(TRichDocument::LeftIndent(bf) - 48 / k) < 1.5);
    QVERIFY(qAbs(TRichDocument::FirstIndent(bf) + 48 / k) < 1.5); // the first line stayed

    // The right indent cannot be dragged past the left margin of the text.
    const double right = ruler->markerPos(TSRRuler::TMarker::RightIndent);
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(qRound(right), y));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(5, y));
    const double textWidthPx = (f.SRDocEdit->textRect(0).width()) / 7.5;
    QVERIFY(TRichDocument::RightIndent(f.SRDocEdit->document()->begin().blockFormat()) <= textWidthPx);

    // The left margin: 1 cm further in.
    const double margin = ruler->markerPos(TSRRuler::TMarker::LeftMargin);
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
    QVERIFY(qAbs(tabs[0].position * f.SRDocEdit->viewScale() - 120) < 2);
    QTest::mousePress(ruler, Qt::LeftButton, {}, tabAt);
    QTest::mouseMove(ruler, tabAt + QPoint(0, 40));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, tabAt + QPoint(0, 40));
    QVERIFY(f.SRDocEdit->document()->begin().blockFormat().tabPositions().isEmpty());

    // The vertical ruler drags the top margin.
    TSRRuler *vertical = f.SclRVRuler2;
    const double top = vertical->markerPos(TSRRuler::TMarker::TopMargin);
    QTest::mousePress(vertical, Qt::LeftButton, {}, QPoint(8, qRound(top)));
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
        for (double width : {10.0, 1200.0}) {
            d.edtWidth->setValue(width);
            d.accept();
            QVERIFY(d.result() != QDialog::Accepted);
            QVERIFY2(d.lblProblem->text().contains(QStringLiteral("20 到 1000")), qPrintable(d.lblProblem->text()));
        }
        d.edtWidth->setValue(100);
        d.edtLeft->setValue(50);
        d.edtRight->setValue(45);
        d.accept();
        QVERIFY(d.lblProblem->text().contains(QStringLiteral("页边距太大")));
        // A named paper fills its size; the orientation turns it.
        d.cbxPaper->setCurrentIndex(pfA5);
        QVERIFY(!d.edtWidth->isEnabled());
        d.rbLandscape->setChecked(true);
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
    f.FChanged = false;
    f.btnPageSetup->click();
    QVERIFY(f.FChanged);
    const TPageSetup page = f.SRDocEdit->pageSetup();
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
    OnNextDialog<TPageSetupDialog>([](TPageSetupDialog *d) { d->reject(); }, &calls);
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

void TestDocWriter::directPrintWritesPages()
{
    TFrameDocWriter &f = *m_frame;
    const QString pdf = m_env->dir() + QStringLiteral("/out.pdf");

    // An empty document still has its one page; a cancelled dialog prints nothing.
    f.MNPrint->trigger();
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
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    info.waitForFinished(30000);
    QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains(QStringLiteral("预览")));
    // Printing leaves the editor's own pages (with their gaps) as they were.
    QVERIFY(f.SRDocEdit->document()->pageSize().height() > 29.7 / 2.54 * 720);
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
    QTimer::singleShot(0, this, [&] {
        auto *preview = qobject_cast<TfrmPreview *>(QApplication::activeModalWidget());
        if (!preview)
            return;
        label = preview->Label1->text();
        title = preview->FPrintTitle;
        preview->close();
    });
    f.MNPreview->trigger();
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
    QCOMPARE(RunEditDocument({}, out, err), 2);

    // In the window: type, save with the save button, close; the file holds the letter.
    const QString saved = m_env->dir() + QStringLiteral("/saved.rvf");
    QString titleWhileChanged;
    bool changedAfterSave = true;
    QTimer::singleShot(0, this, [&] {
        QWidget *window = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("DocumentWindow") && w->isVisible())
                window = w;
        if (!window) {
            QApplication::quit();
            return;
        }
        auto *frame = window->findChild<TFrameDocWriter *>();
        QTest::keyClicks(frame->SRDocEdit, QStringLiteral("hello"));
        titleWhileChanged = window->windowTitle();
        frame->btnSave->click();
        changedAfterSave = frame->FChanged;
        window->close();
        QApplication::quit(); // the test's own frame is still open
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
    f.CBoxFontSize->setCurrentText(QStringLiteral("16"));
    f.BtnNumber->click();

    c.movePosition(QTextCursor::End);
    c.insertBlock();
    f.Document()->RemoveLists(c); // Enter in a list continues it; the letter goes on without
    f.SRDocEdit->setMainCursor(c);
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

    QCOMPARE(f.SRDocEdit->document()->findBlockByNumber(2).textList()->itemText(
                 f.SRDocEdit->document()->findBlockByNumber(4)),
             QStringLiteral("3."));
    f.setZoomPercent(75);
    QApplication::processEvents();
    const QImage shot = f.grab().toImage();
    // The sheet shows the paper's cream colour, not plain white.
    const QRectF sheet = f.SRDocEdit->caretSheetRectInViewport();
    const QPoint inPaper = f.SRDocEdit->viewport()->mapTo(&f, sheet.center().toPoint() + QPoint(0, 140));
    QVERIFY(shot.pixelColor(inPaper) != QColor(Qt::white));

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
    c.setPosition(3);
    f.SRDocEdit->setMainCursor(c);
    f.FChanged = false;

    QMenu *menu = f.btnPlaceholder->menu();
    QVERIFY(menu);
    QStringList captions;
    for (QAction *a : menu->actions())
        captions << a->text();
    QCOMPARE(captions, (QStringList{QStringLiteral("姓名"), QStringLiteral("姓"), QStringLiteral("今天")}));
    menu->actions().at(0)->trigger();
    menu->actions().at(2)->trigger();

    QTextDocument *doc = f.SRDocEdit->document();
    QCOMPARE(doc->toPlainText(), QStringLiteral("亲爱的#姓名##今天#："));
    // One run: the placeholders carry the text's own font, size and colour.
    int runs = 0;
    for (QTextBlock::iterator it = doc->begin().begin(); !it.atEnd(); ++it, ++runs)
        QVERIFY(TRichDocument::SameFormat(it.fragment().charFormat(), doc->begin().begin().fragment().charFormat()));
    QCOMPARE(runs, 1);
    QCOMPARE(doc->begin().begin().fragment().charFormat().fontPointSize(), 22.0);
    QCOMPARE(f.SRDocEdit->mainCursor().position(), 11);
    QVERIFY(f.FChanged);
}

QTEST_MAIN(TestDocWriter)
#include "tst_docwriter.moc"
