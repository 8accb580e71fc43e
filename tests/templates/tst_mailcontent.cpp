/*
 * Tests the mail-template editor window, how it stores letters in Tab_Mail, the preview and print
 * paths, the command line, and the import bounds checker. Each test builds a TTestEnv, which
 * supplies the database, the scripted prompts read through env.pub() and a scratch directory. It
 * inserts a row, then sets FXH on a TFrmHISBaseRefDrugContent and calls ReadContent before any
 * edit. It then checks the row with env.scalar, along with the questions and messages the prompts
 * recorded. Modal steps go through onModal, which queues work on the event loop so it runs inside
 * the next dialog's own loop. The helpers compare documents by their text runs and by the font
 * faces the text resolves to, and they map PDF font names back to those faces.
 */
#include "PdfTools.h"
#include "TestEnv.h"

#include "app/CommandLine.h"
#include "data/Compression.h"
#include "data/DatabaseError.h"
#include "data/ImportBounds.h"
#include "data/TemplateStore.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichPrint.h"
#include "platform/richtext/editor/SRDocEdit.h"
#include "platform/ui/Clock.h"
#include "printing/LetterMerge.h"
#include "printing/PreviewFrm.h"
#include "printing/UntPrintThread.h"
#include "templates/UntDocWriter.h"
#include "templates/UntMailContent.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QMessageBox>
#include <QPrinter>
#include <QScopeGuard>
#include <QSet>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <sys/stat.h>

namespace {
// A letter the loader refuses: a column so narrow that every character is a line.
void fillBeyondBounds(TRichDocument &doc)
{
    // The cursor starts at the body's first block, so the indent and the text both go into that
    // one paragraph.
    QTextCursor c(doc.body());
    QTextBlockFormat para;
    // The indent counts indentation steps of the document's indent width, not pixels, so 50 steps
    // leave almost no room for text.
    para.setIndent(50);
    c.setBlockFormat(para);
    // The count is one past 100,000 copies of a single character. The same document serves the
    // save refusal, the read refusal and the import refusal.
    c.insertText(QString(100 * 1000 + 1, QChar(0x8C22)));
}

// Runs `step` on the next modal window once it is open.
void onModal(std::function<void(QWidget *)> step)
{
    // With a zero delay, the lambda runs at the next event-loop pass. The caller next opens a
    // modal window, so it fires inside that window's nested loop, where activeModalWidget finds
    // it. A failing QVERIFY here leaves only the lambda; the failure is still recorded.
    QTimer::singleShot(0, [step] {
        QWidget *modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        step(modal);
    });
}

// Appends the given paragraphs after the editor's current text, with a new block before each one
// but the first, so {"A","B","C"} adds three paragraphs. Handing the moved cursor back leaves the
// editor's caret after the last insertion.
void typeParagraphs(TFrmHISBaseRefDrugContent &window, const QStringList &paragraphs)
{
    QTextCursor cursor = window.FrameDocWriter1->SRDocEdit->textCursor();
    cursor.movePosition(QTextCursor::End);
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(paragraphs.at(i));
    }
    window.FrameDocWriter1->SRDocEdit->setTextCursor(cursor);
}

// Text runs of the main text with their formats, paragraph breaks as "\n" runs.
QList<QPair<QString, QTextCharFormat>> runs(const TRichDocument &doc)
{
    // Qt splits fragments wherever the character format changes. A paragraph with one bold word in
    // the middle therefore gives three runs, and a second paragraph adds a "\n" run with an empty
    // format before its own runs.
    QList<QPair<QString, QTextCharFormat>> list;
    for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next()) {
        // The separator goes before every block but the first, so N paragraphs give N-1 "\n" runs.
        if (b != doc.body()->begin())
            list.append({QStringLiteral("\n"), QTextCharFormat()});
        for (auto it = b.begin(); !it.atEnd(); ++it)
            list.append({it.fragment().text(), it.fragment().charFormat()});
    }
    return list;
}

// The faces the text of the three parts is drawn in, as names without blanks and case.
QSet<QString> shownFaces(const TRichDocument &doc)
{
    QSet<QString> faces;
    // Covers all three parts, so a face set by default in only the header or footer still shows
    // up.
    for (QTextDocument *part : {doc.body(), doc.header(), doc.footer()}) {
        for (QTextBlock b = part->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                // Fragments of nothing but blanks are skipped, so only text that draws glyphs
                // decides the set.
                if (it.fragment().text().trimmed().isEmpty())
                    continue;
                // resolve fills every property the fragment leaves unset from the part's default
                // font, so text that names no family reports the part's default. QFontInfo then
                // gives the family the font system actually matched, not the one requested.
                const QFont font = it.fragment().charFormat().font().resolve(part->defaultFont());
                // Normalised so "A B C" and "abc" compare equal, the same form pdfFaces produces.
                faces.insert(QFontInfo(font).family().remove(QLatin1Char(' ')).toLower());
            }
        }
    }
    return faces;
}

// The fonts a PDF embeds, by the family part of their PostScript names ("ABCDEF+Name-Style"),
// told as the known face they are (a PostScript name may drop a vendor prefix: "UKaiCN").
QSet<QString> pdfFaces(const QString &pdf, const QSet<QString> &known)
{
    QSet<QString> faces;
    // pdffonts prints a heading line and a rule line before the font rows, hence the start at
    // index 2. Each row begins with the font's name up to the first space.
    const QStringList lines = PdfTools::RunTool(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'));
    for (qsizetype i = 2; i < lines.size(); ++i) {
        QString name = lines.at(i).section(QLatin1Char(' '), 0, 0);
        if (name.isEmpty())
            continue;
        // A name like "ABCDEF+Name-Style" loses its subset tag before "+" and its style after "-",
        // which leaves "name".
        name = name.section(QLatin1Char('+'), -1).section(QLatin1Char('-'), 0, 0).toLower();
        QString face = name;
        // A name that starts with a known face, or that a known face ends with, is reported as
        // that face. For example, known "abcdef" claims "cdef". A name that matches nothing stays
        // as read, so an unexpected embedded font makes the set comparison fail.
        for (const QString &k : known)
            if (name.startsWith(k) || k.endsWith(name))
                face = k;
        faces.insert(face);
    }
    return faces;
}

// Reads the stored native bytes through TemplateStore::LoadNative on the global connection. env is
// not used, but a test must hold one while calling.
QByteArray storedNative(TTestEnv &env, int xh)
{
    Q_UNUSED(env)
    return TemplateStore::LoadNative(frmDbConnect->con, xh);
}
} // namespace

// QTEST_MAIN runs these slots one after another. Each *_data slot supplies the rows for the test
// slot of the same name, which then runs once per row.
class TestMailContent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyTemplateOpensEmptyAndSaves();
    void paragraphsAreStoredWithoutBreaks();
    void letterPaperAndPageSetUpSurviveTheDatabase();
    void closingWithoutSavingKeepsTheDatabase();
    void yesWithAFailingSaveKeepsTheWindow();
    void closeQuestionGoesBackByDefault_data();
    void closeQuestionGoesBackByDefault();
    void keysSaveAndFormat();
    void savingADeletedTemplateFails();
    void escapeDoesNotCloseTheEditor();
    void fontBoxListsEnabledFonts();
    void previewIsThePrintedLetter();
    void everyRunPrintsInTheFaceItIsShownIn();
    void unknownPlaceholderAskedBeforeSaving();
    void damagedStreamIsAnError();
    void letterBeyondTheBoundsIsNotStored();
    void commandLineTemplates();
    void importTakesOnlyWholeBoundedDocuments_data();
    void importTakesOnlyWholeBoundedDocuments();
    void htmlDepth_data();
    void htmlDepth();
    void htmlShape();
};

// Only the fixed clock makes the hint's date suffix known in advance, since CaptionHint builds it
// from Clock.
void TestMailContent::emptyTemplateOpensEmptyAndSaves()
{
    TTestEnv env;
    Clock::setFixed(QDateTime(QDate(2015, 6, 1), QTime(9, 30)));
    env.exec(QStringLiteral("insert into Tab_Mail (XH, Title, c_Default, Status) values (3, 't', 0, 1)"));
    TFrmHISBaseRefDrugContent window;
    window.FXH = 3;
    // The row has neither content column set, so the editor opens with empty text.
    window.ReadContent();
    QCOMPARE(window.FrameDocWriter1->ContentText(), QString());
    // FrameDocWriter1BtnSaveClick returns whether the save went through.
    QVERIFY(window.FrameDocWriter1BtnSaveClick());
    // No box to click away: the status bar says it.
    QVERIFY(env.pub().messages.isEmpty());
    QVERIFY(window.StatusBar->currentMessage().startsWith(QStringLiteral("已保存")));
    // Even an empty letter has a non-empty native form.
    QVERIFY(!storedNative(env, 3).isEmpty());
    // The expression gives 1 only for an empty string; a NULL ContentStr would give NULL, so this
    // proves the save wrote "" and not nothing.
    QCOMPARE(env.scalar(QStringLiteral(
                 "select ContentStr is not null and ContentStr = '' from Tab_Mail where XH = 3")),
             QStringLiteral("1"));
    QVERIFY(TFrmHISBaseRefDrugContent::CaptionHint().endsWith(QStringLiteral("会自动替换为：2015-06-01")));
}

// The plain-text column joins paragraphs with nothing between them ("A","B","C" give "ABC"), while
// the native blob keeps the breaks.
void TestMailContent::paragraphsAreStoredWithoutBreaks()
{
    TTestEnv env;
    env.exec(QStringLiteral("insert into Tab_Mail (XH, Title, c_Default, Status) values (1, 't', 0, 1)"));
    {
        // This window lives only inside the braces. It is destroyed after its save has cleared
        // FChanged, before the second window reads the row.
        TFrmHISBaseRefDrugContent window;
        window.FXH = 1;
        window.ReadContent();
        typeParagraphs(window, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        QVERIFY(window.FrameDocWriter1->FChanged);
        window.FrameDocWriter1BtnSaveClick();
        QVERIFY(!window.FrameDocWriter1->FChanged);
    }
    QCOMPARE(env.scalar(QStringLiteral("select ContentStr from Tab_Mail where XH = 1")),
             QStringLiteral("ABC"));
    // The blob is a plain zlib stream of the native document.
    TFrmHISBaseRefDrugContent again;
    again.FXH = 1;
    again.ReadContent();
    QCOMPARE(again.FrameDocWriter1->Document()->body()->toPlainText(), QStringLiteral("A\nB\nC"));
    // The placement was never set here, yet it reads back as bpCentered.
    QCOMPARE(again.FrameDocWriter1->Document()->BackgroundPlacement(), bpCentered);
}

void TestMailContent::letterPaperAndPageSetUpSurviveTheDatabase()
{
    TTestEnv env;
    env.exec(QStringLiteral("insert into Tab_Mail (XH, Title, c_Default, Status) values (2, 't', 0, 1)"));
    // Any small filled image works; only its size is checked after the round trip.
    QImage paper(120, 160, QImage::Format_RGB32);
    paper.fill(QColor(250, 240, 220));
    {
        TFrmHISBaseRefDrugContent window;
        window.FXH = 2;
        window.ReadContent();
        TRichDocument *doc = window.FrameDocWriter1->Document();
        TPageSetup page = doc->PageSetup();
        page.setFormat(pfA5);
        page.leftCm = 2.0;
        doc->SetPageSetup(page);
        doc->SetBackground(paper);
        doc->SetBackgroundPlacement(bpTiled);
        typeParagraphs(window, {QStringLiteral("您好")});
        window.FrameDocWriter1BtnSaveClick();
    }
    // Stored as one plain zlib stream.
    ADOData->setSQLText(QStringLiteral("select ContentStream from Tab_Mail where XH = 2"));
    // The query selects the single row with XH 2, so GetData must report 1.
    QCOMPARE(ADOData->GetData(frmDbConnect->con), 1);
    const QByteArray blob = ADOData->ValuesBin(QStringLiteral("ContentStream"));
    // 0x78 is the usual first byte of a zlib header for deflate with a 32 KiB window, so the blob
    // starts as a bare zlib stream with no extra prefix.
    QCOMPARE(quint8(blob.at(0)), quint8(0x78));

    TFrmHISBaseRefDrugContent again;
    again.FXH = 2;
    again.ReadContent();
    TRichDocument *doc = again.FrameDocWriter1->Document();
    // Paper format and margin come back exactly as set before the save.
    QCOMPARE(doc->PageSetup().format, pfA5);
    QCOMPARE(doc->PageSetup().leftCm, 2.0);
    QVERIFY(doc->HasBackground());
    QCOMPARE(doc->Background().size(), paper.size());
    // Whatever placement was stored, a loaded template shows its paper centred.
    QCOMPARE(doc->BackgroundPlacement(), bpCentered);
    QCOMPARE(again.FrameDocWriter1->ContentText(), QStringLiteral("您好"));
}

// EditMailContent opens the editor as a modal window and returns its text at close. Answering "no"
// to the save question closes without writing, so the typed text comes back while the row keeps
// 'old'.
void TestMailContent::closingWithoutSavingKeepsTheDatabase()
{
    TTestEnv env;
    env.exec(QStringLiteral(
        "insert into Tab_Mail (XH, Title, c_Default, Status, ContentStr) values (1, 't', 0, 1, 'old')"));
    // choices is consumed in order by the scripted choice prompts; index 1 picks the second
    // button.
    env.pub().choices.enqueue(1); // 否
    onModal([](QWidget *modal) {
        auto *window = qobject_cast<TFrmHISBaseRefDrugContent *>(modal);
        QVERIFY(window);
        QVERIFY(window->windowTitle().startsWith(
            QStringLiteral("温馨提示：#姓名# 会自动替换为收信人 姓名；  #姓#")));
        typeParagraphs(*window, {QStringLiteral("新的内容")});
        window->close();
    });
    // Blocks until the window closes; the queued step types into it and closes it.
    const QString text = EditMailContent(1);
    QCOMPARE(text, QStringLiteral("新的内容"));
    QCOMPARE(env.pub().questions, QStringList{QStringLiteral("内容已修改，是否保存？")});
    QCOMPARE(env.scalar(QStringLiteral("select ContentStr from Tab_Mail where XH = 1")),
             QStringLiteral("old"));
    QVERIFY(env.pub().messages.isEmpty());
}

// A trigger that aborts every update makes the save fail inside the first close. The first answer,
// "yes", tries to save and the window refuses to close. The second close is answered "no" and ends
// the modal run.
void TestMailContent::yesWithAFailingSaveKeepsTheWindow()
{
    TTestEnv env;
    env.exec(QStringLiteral("insert into Tab_Mail (XH, Title, c_Default, Status) values (1, 't', 0, 1)"));
    env.pub().choices.enqueue(0); // 是: the save fails, the letter stays open
    env.pub().choices.enqueue(1); // 否: closes
    bool stayedOpen = false;
    onModal([&env, &stayedOpen](QWidget *modal) {
        auto *window = qobject_cast<TFrmHISBaseRefDrugContent *>(modal);
        QVERIFY(window);
        typeParagraphs(*window, {QStringLiteral("x")});
        // The trigger is created only after the window has opened and read the row, so loading is
        // unaffected.
        env.exec(QStringLiteral(
            "create trigger no_save before update on Tab_Mail begin select raise(abort, 'read only'); end"));
        // QWidget::close returns false when the close is refused. All three conditions must hold:
        // refused, still shown, and still holding unsaved edits.
        stayedOpen = !window->close() && window->isVisible() && window->FrameDocWriter1->FChanged;
        window->close();
    });
    QCOMPARE(EditMailContent(1), QStringLiteral("x"));
    QVERIFY(stayedOpen);
    // Two choice prompts were recorded, one for each close.
    QCOMPARE(env.pub().choiceButtons.size(), 2);
    QCOMPARE(env.pub().messages.size(), 1);
    QVERIFY(env.pub().messages.first().startsWith(QStringLiteral("保存失败！\n原因如下：")));
    QVERIFY(env.pub().messages.first().contains(QLatin1String("read only")));
}

void TestMailContent::closeQuestionGoesBackByDefault_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("Escape") << 0;
    QTest::newRow("close box") << 1;
    QTest::newRow("Enter") << 2;
}

// Replaces the global PubFunc with a real TPubFunc, so an actual message box appears. The scope
// guard puts the scripted one back even when a failed check returns early.
void TestMailContent::closeQuestionGoesBackByDefault()
{
    QFETCH(int, answer);
    TTestEnv env;
    env.exec(QStringLiteral(
        "insert into Tab_Mail (XH, Title, c_Default, Status, ContentStr) values (1, 't', 0, 1, 'old')"));
    // The real question box, answered by a slip of a key or a click.
    TPubFunc boxes;
    TPubFunc *scripted = PubFunc;
    PubFunc = &boxes;
    const auto restore = qScopeGuard([scripted] { PubFunc = scripted; });
    TFrmHISBaseRefDrugContent window;
    window.FXH = 1;
    window.ReadContent();
    window.show();
    // The window must be on screen before keys and a modal box can reach it.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    typeParagraphs(window, {QStringLiteral("写了一半的信")});
    QStringList buttons;
    // Captures answer and buttons by reference. Both outlive the lambda, because it runs inside
    // window.close() below, while the question is open.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("内容已修改，是否保存？"));
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        // Each row dismisses the box in a different way: 0 presses Escape, 1 closes it, and 2
        // presses Enter on the default button. Every way must count as going back to the letter.
        if (answer == 0)
            QTest::keyClick(box, Qt::Key_Escape);
        else if (answer == 1)
            box->close();
        else
            QTest::keyClick(box, Qt::Key_Return);
    });
    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    // Sorted, so only the set of buttons is checked, not their order.
    buttons.sort();
    QCOMPARE(buttons,
             (QStringList{QStringLiteral("取消"), QStringLiteral("否(&N)"), QStringLiteral("是(&Y)")}));
    QCOMPARE(window.FrameDocWriter1->ContentText(), QStringLiteral("写了一半的信"));
    QVERIFY(window.FrameDocWriter1->FChanged);
    QCOMPARE(env.scalar(QStringLiteral("select ContentStr from Tab_Mail where XH = 1")),
             QStringLiteral("old"));
    // Cleared so the window leaves scope without unsaved edits.
    window.FrameDocWriter1->FChanged = false;
}

void TestMailContent::keysSaveAndFormat()
{
    TTestEnv env;
    env.exec(QStringLiteral("insert into Tab_Mail (XH, Title, c_Default, Status) values (1, 't', 0, 1)"));
    TFrmHISBaseRefDrugContent window;
    window.FXH = 1;
    window.ReadContent();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TSRDocEdit *edit = window.FrameDocWriter1->SRDocEdit;
    // Keys go to the body part; the header and footer have focus parts of their own.
    edit->focusPart(TSRDocEdit::ptMain);
    QTest::keyClicks(edit, QStringLiteral("thanks"));
    // Ctrl+A selects all of the text, so each format key below applies to the whole word.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    const std::pair<Qt::Key, std::function<bool(const QTextCharFormat &)>> formats[] = {
        {Qt::Key_B, [](const QTextCharFormat &f) { return f.fontWeight() == QFont::Bold; }},
        {Qt::Key_I, [](const QTextCharFormat &f) { return f.fontItalic(); }},
        {Qt::Key_U, [](const QTextCharFormat &f) { return f.fontUnderline(); }}};
    for (const auto &[key, isOn] : formats) {
        QTest::keyClick(edit, key, Qt::ControlModifier);
        // charFormat gives the format of the character before the cursor, so position 1 reads the
        // first typed character.
        QTextCursor first(edit->document());
        first.setPosition(1);
        QVERIFY(isOn(first.charFormat()));
    }
    // Ctrl+S saves like the button: ContentStr gets the word, FChanged clears and the status bar
    // reports it, with no message box.
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(env.scalar(QStringLiteral("select ContentStr from Tab_Mail where XH = 1")),
             QStringLiteral("thanks"));
    QVERIFY(!window.FrameDocWriter1->FChanged);
    QVERIFY(env.pub().messages.isEmpty());
    QVERIFY(window.StatusBar->currentMessage().startsWith(QStringLiteral("已保存")));
    // Ctrl+P prints straight away, on the printer the dialog chooses.
    env.prompts().printToPdf = env.dir() + QStringLiteral("/keys.pdf");
    QTest::keyClick(edit, Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(env.prompts().printerDialogs, 1);
    QVERIFY(PdfTools::Text(env.prompts().printToPdf).contains(QStringLiteral("thanks")));
}

// The row is deleted after the window has read it. The save must fail with the store's "template
// gone" text, keep FChanged, and not create the row again (count stays 0).
void TestMailContent::savingADeletedTemplateFails()
{
    TTestEnv env;
    env.exec(QStringLiteral("insert into Tab_Mail (XH, Title, c_Default, Status) values (2, 't', 0, 1)"));
    TFrmHISBaseRefDrugContent window;
    window.FXH = 2;
    window.ReadContent();
    typeParagraphs(window, {QStringLiteral("谢谢")});
    // Gone while its letter is open: the save says so and the edits stay unsaved.
    env.exec(QStringLiteral("delete from Tab_Mail"));
    window.FrameDocWriter1BtnSaveClick();
    QCOMPARE(env.pub().messages,
             QStringList{QStringLiteral("保存失败！\n原因如下：") + TemplateStore::TemplateGoneText()});
    QVERIFY(window.FrameDocWriter1->FChanged);
    QCOMPARE(env.scalar(QStringLiteral("select count(*) from Tab_Mail")), QStringLiteral("0"));
}

// No FXH and no ReadContent: with nothing edited, Escape must not close the window, and the later
// close asks no question.
void TestMailContent::escapeDoesNotCloseTheEditor()
{
    TTestEnv env;
    TFrmHISBaseRefDrugContent window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(window.isVisible());
    window.close();
    QVERIFY(!window.isVisible());
    QVERIFY(env.pub().questions.isEmpty());
}

void TestMailContent::fontBoxListsEnabledFonts()
{
    TTestEnv env;
    TFrmHISBaseRefDrugContent window;
    // With Tab_Fonts empty the box stays empty.
    window.FillFontBox();
    QCOMPARE(window.FrameDocWriter1->CBoxFont->count(), 0);
    // Only rows with status 1 are listed, so the third row is left out. Both listed rows carry
    // c_default 1, and the box lands on the later one, XH 2.
    env.exec(QStringLiteral("insert into Tab_Fonts (XH, name, fontname, property, c_default, status) values "
                            "(1, 'a', 'AR PL UKai CN', 1, 1, 1), (2, 'b', 'Noto Serif CJK SC', 1, 1, 1), "
                            "(3, 'c', 'DejaVu Sans', 1, 1, 0)"));
    window.FillFontBox();
    QComboBox *box = window.FrameDocWriter1->CBoxFont;
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->currentText(), QStringLiteral("Noto Serif CJK SC"));
}

// The placeholder is split into three runs by a bold middle, and the second paragraph uses
// full-width marks. The preview must still replace every placeholder, and its runs must equal what
// the print path produces for the same recipient.
void TestMailContent::previewIsThePrintedLetter()
{
    TTestEnv env;
    Clock::setFixed(QDateTime(QDate(2015, 6, 1), QTime(9, 30)));
    // "#姓名#" with a bold middle, full-width marks: the preview fills in all of them.
    TRichDocument doc;
    QTextCursor cursor(doc.body());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("亲爱的#"));
    cursor.insertText(QStringLiteral("姓名"), bold);
    cursor.insertText(QStringLiteral("#："), QTextCharFormat());
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("＃姓＃先生，#今天#"));
    env.exec(QStringLiteral("insert into Tab_Mail (XH, Title, c_Default, Status) values (5, 't', 0, 1)"));
    QString error;
    // Saved through TemplateStore directly, so the stored document keeps the split runs exactly as
    // built here.
    QVERIFY2(TemplateStore::Save(frmDbConnect->con, 5, doc.SaveNative(), doc.ContentText(), &error),
             qPrintable(error));

    QString previewText;
    QList<QPair<QString, QTextCharFormat>> previewRuns;
    // Any modal window is closed so PreviewMailTemplate returns; text and runs are taken only when
    // the window is a TfrmPreview.
    onModal([&](QWidget *modal) {
        if (auto *preview = qobject_cast<TfrmPreview *>(modal)) {
            previewText = preview->FSRVPrint->Source()->body()->toPlainText();
            previewRuns = runs(*preview->FSRVPrint->Source());
        }
        modal->close();
    });
    PreviewMailTemplate(5);
    QCOMPARE(previewText, QStringLiteral("亲爱的李小明：\n李先生，2015.06.01"));

    // The letter a run prints for a buyer of that name: same text, same formats.
    TRichDocument printed;
    // The print path: LoadTemplate reads row 5 into a document, then MergeLetter fills in the
    // recipient's name.
    TPrintThread::LoadTemplate(frmDbConnect->con, 5, printed);
    MergeLetter(printed, QStringLiteral("李小明"), true);
    const QList<QPair<QString, QTextCharFormat>> printedRuns = runs(printed);
    // The run count must match first, so the indexed loop compares run for run and can't run past
    // either list.
    QCOMPARE(previewRuns.size(), printedRuns.size());
    for (qsizetype i = 0; i < printedRuns.size(); ++i) {
        QCOMPARE(previewRuns.at(i).first, printedRuns.at(i).first);
        // SameFormat compares character formats as TRichDocument defines sameness, not by
        // QTextCharFormat's operator==.
        QVERIFY(TRichDocument::SameFormat(previewRuns.at(i).second, printedRuns.at(i).second));
    }
}

// Only one font is enabled, and nothing typed names a family. Body, header and footer must all
// show in that face, print in it, embed only it in the PDF, and keep it after reopening.
void TestMailContent::everyRunPrintsInTheFaceItIsShownIn()
{
    TTestEnv env;
    env.exec(QStringLiteral("insert into Tab_Mail (XH, Title, c_Default, Status) values (6, 't', 0, 1)"));
    env.exec(QStringLiteral("insert into Tab_Fonts (XH, name, fontname, property, c_default, status) values "
                            "(1, 'a', 'AR PL UKai CN', 1, 1, 1)"));
    TFrmHISBaseRefDrugContent window;
    window.FXH = 6;
    window.ReadContent();
    window.FillFontBox();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TFrameDocWriter &frame = *window.FrameDocWriter1;
    QCOMPARE(frame.CBoxFont->currentText(), QStringLiteral("AR PL UKai CN"));
    TPageSetup page = frame.SRDocEdit->pageSetup();
    // The header and footer bands must be visible before focusPart can type into them.
    page.headerVisible = true;
    page.footerVisible = true;
    frame.ApplyPageSetup(page);

    // Typed into the body, the header band and the footer band: nothing names a family there
    // but the editor's defaults.
    frame.SRDocEdit->focusPart(TSRDocEdit::ptMain);
    QTest::keyClicks(frame.SRDocEdit, QStringLiteral("Y62 body"));
    frame.SRDocEdit->focusPart(TSRDocEdit::ptHeader);
    QTest::keyClicks(frame.SRDocEdit, QStringLiteral("Y62 head"));
    frame.SRDocEdit->focusPart(TSRDocEdit::ptFooter);
    QTest::keyClicks(frame.SRDocEdit, QStringLiteral("Y62 foot"));
    QCOMPARE(frame.Document()->header()->toPlainText(), QStringLiteral("Y62 head"));
    // Exactly one normalised face is allowed, so a header or footer falling back to another
    // default would add a second entry.
    const QSet<QString> shown = shownFaces(*frame.Document());
    QCOMPARE(shown, QSet<QString>{QStringLiteral("arplukaicn")});
    QVERIFY(window.FrameDocWriter1BtnSaveClick());

    // The letter a run prints, read back from its PDF.
    TRichDocument printed;
    TPrintThread::LoadTemplate(frmDbConnect->con, 6, printed);
    QCOMPARE(shownFaces(printed), shown);
    // MissingFamilies is empty when every family the loaded letter names is available for
    // printing.
    QVERIFY(printed.MissingFamilies().isEmpty());
    TPageLayoutPrint print(&printed);
    const QString pdf = env.dir() + QStringLiteral("/letter.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QVERIFY(print.Print(printer, QStringLiteral("t")));
    // The embedded fonts, mapped onto the shown faces, must be exactly that set.
    QCOMPARE(pdfFaces(pdf, shown), shown);
    const QString text = PdfTools::Text(pdf);
    // Each band's text must appear in the PDF, which proves the header and footer were printed and
    // not just stored.
    for (const char *typed : {"Y62 body", "Y62 head", "Y62 foot"})
        QVERIFY2(text.contains(QLatin1String(typed)), qPrintable(text));

    // Reopened, the text still names the face it was written in.
    window.ReadContent();
    QCOMPARE(shownFaces(*frame.Document()), shown);
    window.FillFontBox();
    QCOMPARE(frame.CBoxFont->currentText(), QStringLiteral("AR PL UKai CN"));
}

// A placeholder the store doesn't know raises a yes/no question before anything is written.
// answers feeds those questions in order, and choices feeds the close question.
void TestMailContent::unknownPlaceholderAskedBeforeSaving()
{
    TTestEnv env;
    env.exec(QStringLiteral("insert into Tab_Mail (XH, Title, c_Default, Status) values (4, 't', 0, 1)"));
    const QString question = QStringLiteral("模板中有无法识别的占位符：#名字#\n是否仍然保存？");
    const QString stored = QStringLiteral("select ContentStr from Tab_Mail where XH = 4");
    TFrmHISBaseRefDrugContent window;
    window.FXH = 4;
    window.ReadContent();
    typeParagraphs(window, {QStringLiteral("亲爱的#名字#：")});

    // "否" goes back to the letter: nothing is written.
    env.pub().answers.enqueue(false);
    // Declining returns false and writes nothing; the stored column reads back empty while it is
    // still NULL.
    QVERIFY(!window.FrameDocWriter1BtnSaveClick());
    QCOMPARE(env.pub().questions, QStringList{question});
    QCOMPARE(env.scalar(stored), QString());
    QVERIFY(window.FrameDocWriter1->FChanged);

    // Closing: "保存" then "否" keeps the window and the edits.
    bool closed = false;
    connect(&window, &QDialog::rejected, this, [&closed] { closed = true; });
    // The close question answered "save" (index 0) leads to the placeholder question. Declining
    // that keeps the window open, and rejected never fires.
    env.pub().choices.enqueue(0);
    env.pub().answers.enqueue(false);
    window.reject();
    QVERIFY(!closed);
    QVERIFY(window.FrameDocWriter1->FChanged);
    QCOMPARE(env.scalar(stored), QString());

    // "是" saves the text as typed.
    env.pub().answers.enqueue(true);
    QVERIFY(window.FrameDocWriter1BtnSaveClick());
    QCOMPARE(env.scalar(stored), QStringLiteral("亲爱的#名字#："));
    QVERIFY(!window.FrameDocWriter1->FChanged);

    // A letter whose placeholders are all known is saved without a question.
    window.FrameDocWriter1->Document()->body()->setPlainText(QStringLiteral("#姓名#，＃今天＃"));
    env.pub().questions.clear();
    QVERIFY(window.FrameDocWriter1BtnSaveClick());
    QCOMPARE(env.pub().questions, QStringList());
    QCOMPARE(env.scalar(stored), QStringLiteral("#姓名#，＃今天＃"));
}

void TestMailContent::damagedStreamIsAnError()
{
    TTestEnv env;
    // Four bytes that are no valid stream. ReadContent throws something derived from
    // std::exception, and the editor keeps its empty text.
    env.exec(QStringLiteral("insert into Tab_Mail (XH, Title, c_Default, Status, ContentStream) values "
                            "(1, 't', 0, 1, x'00112233')"));
    TFrmHISBaseRefDrugContent window;
    window.FXH = 1;
    bool failed = false;
    try {
        window.ReadContent();
    } catch (const std::exception &) {
        failed = true;
    }
    QVERIFY(failed);
    QCOMPARE(window.FrameDocWriter1->ContentText(), QString());
}

void TestMailContent::letterBeyondTheBoundsIsNotStored()
{
    TTestEnv env;
    env.exec(QStringLiteral("insert into Tab_Mail (XH, Title, c_Default, Status) values (5, 't', 0, 1)"));
    TFrmHISBaseRefDrugContent window;
    window.FXH = 5;
    window.ReadContent();
    // FChanged is set by hand, because filling the document through its own cursor does not go
    // through typeParagraphs.
    fillBeyondBounds(*window.FrameDocWriter1->Document());
    window.FrameDocWriter1->FChanged = true;
    // It would not open again: the editor says so and keeps the letter and the old template.
    QVERIFY(!window.FrameDocWriter1BtnSaveClick());
    QCOMPARE(env.pub().messages.size(), 1);
    QVERIFY2(env.pub().messages.first().contains(QStringLiteral("无法保存")),
             qPrintable(env.pub().messages.first()));
    QVERIFY(window.FrameDocWriter1->FChanged);
    // The refused save never touched the blob, so it is still NULL.
    QCOMPARE(env.scalar(QStringLiteral("select ContentStream is null from Tab_Mail where XH = 5")),
             QStringLiteral("1"));

    // A template stored beyond the bounds (by an older program) is refused when read.
    TRichDocument large;
    fillBeyondBounds(large);
    QString error;
    // TemplateStore::Save stores the oversized letter without the editor's check, so the read side
    // is tested on its own.
    QVERIFY(TemplateStore::Save(frmDbConnect->con, 5, large.SaveNative(), large.ContentText(), &error));
    TFrmHISBaseRefDrugContent again;
    again.FXH = 5;
    try {
        again.ReadContent();
        // Reached only if ReadContent returns normally; the refusal must come as an EDatabaseError
        // carrying the import bound's message.
        QFAIL("read");
    } catch (const EDatabaseError &e) {
        QCOMPARE(e.message(), QStringLiteral("文件过大或结构过深，无法导入！"));
    }
}

void TestMailContent::commandLineTemplates()
{
    TTestEnv env;
    const QString text = env.dir() + QStringLiteral("/letter.txt");
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("亲爱的#姓名#：\n感谢您的惠顾！\n");
    f.close();
    const QString html = env.dir() + QStringLiteral("/letter.html");
    QFile h(html);
    QVERIFY(h.open(QIODevice::WriteOnly));
    h.write("<html><body><p><b>您好</b>，#姓名#</p></body></html>");
    h.close();
    const QString binary = env.dir() + QStringLiteral("/letter.bin");
    QFile b(binary);
    QVERIFY(b.open(QIODevice::WriteOnly));
    // Five arbitrary bytes that must not be taken as a text or HTML letter.
    b.write(QByteArray("\xff\xfe\x00\x81\x82", 5));
    b.close();

    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // Each new-template call stores one row. Numbers start at 0 and follow the successful calls
    // only, because the refused ones store nothing.
    QCOMPARE(CommandLine::run({QStringLiteral("new-template"), QStringLiteral("--title"),
                               QStringLiteral("感谢信"), QStringLiteral("--from"), text},
                              out, err),
             0);
    QCOMPARE(CommandLine::run({QStringLiteral("new-template"), QStringLiteral("--title"),
                               QStringLiteral("问候"), QStringLiteral("--from"), html},
                              out, err),
             0);
    QVERIFY(CommandLine::run({QStringLiteral("new-template"), QStringLiteral("--title"), QStringLiteral("坏"),
                              QStringLiteral("--from"), binary},
                             out, err) != 0);
    // --title with no value after it is a usage error and must return non-zero.
    QVERIFY(CommandLine::run({QStringLiteral("new-template"), QStringLiteral("--title")}, out, err) != 0);
    // Cleared so only the listing is compared.
    outText.clear();
    QCOMPARE(CommandLine::run({QStringLiteral("list-templates")}, out, err), 0);
    // QTextStream buffers, so the string sees the listing only after the flush.
    out.flush();
    // One tab-separated line per template. The text file's two lines are joined with no break, as
    // the editor stores paragraphs, and its trailing newline adds nothing.
    QCOMPARE(outText, QStringLiteral("0\t感谢信\tfalse\t1\t启用\t亲爱的#姓名#"
                                     "：感谢您的惠顾！\n1\t问候\tfalse\t1\t启用\t您好，#姓名#\n"));

    // What the command stored opens in the editor as the editor would have saved it.
    TFrmHISBaseRefDrugContent window;
    window.FXH = 1;
    window.ReadContent();
    QCOMPARE(window.FrameDocWriter1->ContentText(), QStringLiteral("您好，#姓名#"));
    // The HTML import keeps the bold of the first run.
    QVERIFY(window.FrameDocWriter1->Document()->ItemStyle(0).fontWeight() >= QFont::Bold);
}

namespace {
// Repeats open depth times, then "x", then close depth times. nested("<b>","</b>",2) gives
// "<html><body><b><b>x</b></b></body></html>". With an empty open string the close part becomes a
// flat sequence of depth siblings.
QByteArray nested(const QByteArray &open, const QByteArray &close, int depth)
{
    return "<html><body>" + open.repeated(depth) + "x" + close.repeated(depth) + "</body></html>";
}
} // namespace

void TestMailContent::importTakesOnlyWholeBoundedDocuments_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("content");
    // An empty message also passes error.contains in the test, so accepted rows are checked only
    // through ok and the content.
    QTest::addColumn<QString>("message"); // empty: accepted
    TRichDocument letter;
    QTextCursor(letter.body()).insertText(QStringLiteral("亲爱的#姓名#"));
    const QByteArray whole = letter.SaveNative();
    const QString refused = QStringLiteral("文件过大或结构过深，无法导入！");
    // A whole native document built here is accepted; the same bytes cut to 20 are reported as
    // damaged.
    QTest::newRow("a letter document") << QByteArray("file") << whole << QString();
    QTest::newRow("a truncated letter document")
        << QByteArray("file") << whole.left(20) << QStringLiteral("文档已损坏");
    QTest::newRow("an empty file") << QByteArray("file") << QByteArray() << QStringLiteral("文件是空的");
    // html and body add their own levels around the divs.
    QTest::newRow("html 32 deep") << QByteArray("html") << nested("<div>", "</div>", 30) << QString();
    QTest::newRow("html 33 deep") << QByteArray("html") << nested("<div>", "</div>", 32) << refused;
    QTest::newRow("nested tables") << QByteArray("html")
                                   << nested("<table><tr><td>", "</td></tr></table>", 20) << refused;
    QTest::newRow("50,000 nested b and i")
        << QByteArray("html") << nested("<b><i>", "</i></b>", 50000) << refused;
    // Qt reads a quote inside a name as part of it: nothing after it is hidden from the check.
    QTest::newRow("2,000 divs after a stray quote")
        << QByteArray("html") << QByteArray("<img a=1 b\">") + nested("<div>", "</div>", 2000) << refused;
    QTest::newRow("50,001 elements after a stray quote")
        << QByteArray("html") << QByteArray("<p x='1' y\">") + nested("", "<b>x</b>", 50 * 1000) << refused;
    // An unclosed script is not raw text to Qt, so the divs inside it still nest.
    QTest::newRow("2,000 divs in an unclosed script")
        << QByteArray("html") << QByteArray("<script>") + nested("<div>", "</div>", 2000) << refused;
    QTest::newRow("quoted values with markup in them")
        << QByteArray("html")
        << QByteArray("<p style=\"color: red\" title='a > b <div>'>Hi <span title=\"<b>\">there</span></p>")
        << QString();
    // 2000 unclosed paragraphs are accepted, because each new p closes the one before it instead
    // of nesting.
    QTest::newRow("many open paragraphs")
        << QByteArray("html")
        << QByteArray("<html><body>") + QByteArray("<p>line<br>").repeated(2000) + "</body></html>"
        << QString();
    // One byte past 20 MiB is refused by size; one character past a million is refused even though
    // it is far smaller.
    QTest::newRow("text over 20 MB") << QByteArray("file") << QByteArray(20 * 1024 * 1024 + 1, 'a')
                                     << refused;
    QTest::newRow("text over a million characters")
        << QByteArray("file") << QByteArray(1000 * 1000 + 1, 'a') << refused;
    // Ten nested tables are 32 deep and cost 2046 cell layouts; five of them are too many.
    QTest::newRow("ten nested tables, repeated")
        << QByteArray("html")
        << nested("",
                  "<table><tr><td>" + QByteArray("<table><tr><td>").repeated(9) + "x" +
                      QByteArray("</td></tr></table>").repeated(10),
                  5)
        << refused;
    // 2000 small tables side by side keep both the depth and the per-table work low, so they pass.
    QTest::newRow("flat tables") << QByteArray("html") << nested("", "<table><tr><td>a<td>b</table>", 2000)
                                 << QString();
    // Qt widens every row to the widest and to the cells' spans: a few elements, a million cells.
    QTest::newRow("rows padded to the widest") << QByteArray("html")
                                               << "<table><tr>" + QByteArray("<td>a").repeated(1000) +
                                                      QByteArray("<tr><td>b").repeated(1000) + "</table>"
                                               << refused;
    QTest::newRow("a cell spanning many columns")
        << QByteArray("html") << nested("", "<table><tr><td colspan=\"&#49;0000\">a<tr><td>b</table>", 1)
        << refused;
    QTest::newRow("html of too many elements")
        << QByteArray("html") << nested("", "<b>x</b>", 50 * 1000 + 1) << refused;
    // Few characters, but each paragraph a page high: past the page bound, then so far that
    // the layout's positions wrap around to a few hundred pages.
    const QByteArray hugeType = "<p style='font-size:1000pt'>x</p>";
    QTest::newRow("more than 1000 pages") << QByteArray("html") << nested("", hugeType, 1500) << refused;
    QTest::newRow("positions past the layout") << QByteArray("html") << nested("", hugeType, 6000) << refused;
    TRichDocument large;
    fillBeyondBounds(large);
    QTest::newRow("a letter document beyond the bounds")
        << QByteArray("file") << large.SaveNative() << refused;
    // The content is ignored; the path is made a pipe and must be refused as not being a regular
    // file.
    QTest::newRow("a pipe") << QByteArray("fifo") << QByteArray() << QStringLiteral("不是普通文件");
}

void TestMailContent::importTakesOnlyWholeBoundedDocuments()
{
    QFETCH(QByteArray, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    TTestEnv env;
    const QString path =
        env.dir() + (kind == "html" ? QStringLiteral("/letter.html") : QStringLiteral("/letter"));
    if (kind == "fifo") {
        // Nobody writes to it: opening it to read would block for ever.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    TRichDocument doc;
    QString error;
    // Returns whether the import was accepted and explains a refusal in error.
    const bool ok = TemplateStore::ImportFile(path, doc, &error);
    QCOMPARE(ok, message.isEmpty());
    QVERIFY2(error.contains(message), qPrintable(error));
    if (ok)
        QVERIFY(!doc.ContentText().isEmpty());
}

void TestMailContent::htmlDepth_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("depth");
    QTest::newRow("flat") << QStringLiteral("<p>a</p><p>b</p>") << 1;
    QTest::newRow("void and self-closed") << QStringLiteral("<div><br><img src='a>b'><span/></div>") << 1;
    QTest::newRow("comment") << QStringLiteral("<div><!-- <b><b> --><! <b> ></div>") << 1;
    // Qt gives script and style no raw text: markup in them nests like any other.
    QTest::newRow("script and style hold markup")
        << QStringLiteral("<script><div><div></script><style><b>p > b {}</style>") << 3;
    QTest::newRow("a quote inside a name") << QStringLiteral("<img a=1 b\"><div><div>x\"</div>") << 2;
    QTest::newRow("markup in quoted values")
        << QStringLiteral("<p title=\"<b><b>\"><img alt='<i><i>'>x") << 1;
    QTest::newRow("an escaped single quote") << QStringLiteral("<img alt='a\\'><div>'><b>x") << 1;
    QTest::newRow("attributes only after a space") << QStringLiteral("<\"b\"x='><i>'>") << 2;
    // "<2 3>", "< 4>" and "<5/x>" each open an element, and none closes, which gives 3.
    QTest::newRow("every < opens a tag") << QStringLiteral("1 <2 3> < 4><5/x>x") << 3;
    // A "<" right after another one starts no element, and the text up to the next ">" is
    // swallowed, so nothing opens.
    QTest::newRow("a lone < swallows up to >") << QStringLiteral("a <<b> c <= <i>") << 0;
    QTest::newRow("elements that are void only outside Qt") << QStringLiteral("<link><input><col>x") << 3;
    QTest::newRow("select options nest") << QStringLiteral("<select><option>a<option>b") << 3;
    // An li closes the open li together with the b inside it, so both opened pairs end at ul, li,
    // b and the depth is only 3 deep at the second b. The row expects 5, because an inline parent
    // does not stop the nesting.
    QTest::newRow("a list item inside inline markup") << QStringLiteral("<ul><li><b><li><b>x") << 5;
    QTest::newRow("a paragraph inside a block") << QStringLiteral("<p><div><p><div>x") << 4;
    // The second p closes the first p and the b inside it, so the depth never passes p, b = 2.
    QTest::newRow("a paragraph after inline markup") << QStringLiteral("<p><b>x<p><b>y") << 2;
    QTest::newRow("a bare cell gets a table") << QStringLiteral("<td>x<td>y") << 3;
    QTest::newRow("a name by character reference") << QStringLiteral("<t&#100;>x<'t&#100;'>") << 4;
    // table, tr and td open twice, which gives 6 levels.
    QTest::newRow("nested tables") << QStringLiteral("<table><tr><td><table><tr><td>x</table></table>") << 6;
    // Each li closes the one before it, so the depth stays at ul plus one li = 2.
    QTest::newRow("list items close each other") << QStringLiteral("<ul><li>a<li>b<li>c</ul>") << 2;
    QTest::newRow("stray closing tags") << QStringLiteral("</b></i><b>x</b>") << 1;
    QTest::newRow("upper case") << QStringLiteral("<DIV><Div><div>x</DIV></div></div>") << 3;
    QTest::newRow("unclosed") << QStringLiteral("<b><i><u>x") << 3;
}

void TestMailContent::htmlShape()
{
    // Elements are start tags of every kind; a cell costs two layouts per table around it.
    const auto shape = ImportBounds::MeasureHtml(
        QStringLiteral("<p>a<br><img src=x><table><tr><td>b<td><table><tr><th>c</table></table>"));
    QCOMPARE(shape.elements, 10);
    QCOMPARE(shape.tableWork, 2 + 2 + 4);
    // Qt puts a bare cell in a table and a row of its own.
    const auto bare = ImportBounds::MeasureHtml(QStringLiteral("<td>x"));
    // The bare cell counts with the table and the row added around it, which makes 3 elements, and
    // one cell under one table costs 2.
    QCOMPARE(bare.elements, 3);
    QCOMPARE(bare.tableWork, 2);
    // The grid Qt makes: rows by the widest row, spans and closed cells included.
    const struct
    {
        // The table markup to measure.
        const char *html;
        // The expected work: 2 times rows times columns of the padded grid.
        qsizetype work;
    } grids[] = {
        {"<table><tr><td>a<td>b<td>c<tr><td>d</table>", 2 * 2 * 3},
        {"<table><tr><td colspan=' 4 '>a<tr><td>b</table>", 2 * 2 * 4},
        {"<table><tr><td rowspan=3>a<td>b<tr><td>c<td>d<tr><td>e</table>", 2 * 3 * 3},
        {"<table><tr><td rowspan=2>a<tr><td>b<tr><td>c</table>", 2 * 3 * 2},
        {"<table><tr><td/><td/></table>", 2 * 1 * 2},
    };
    for (const auto &grid : grids)
        QCOMPARE(ImportBounds::MeasureHtml(QString::fromLatin1(grid.html)).tableWork, grid.work);
    // Qt makes rows of nameless tags in a table; no page has them.
    QVERIFY(ImportBounds::MeasureHtml(QStringLiteral("<table><tr><><><td>y</table>")).tableWork >
            ImportBounds::MaxTableWork);
}

void TestMailContent::htmlDepth()
{
    QFETCH(QString, html);
    QFETCH(int, depth);
    // HtmlDepth returns the deepest nesting of open elements, with no implied html or body level.
    QCOMPARE(ImportBounds::HtmlDepth(html), depth);
}

// Creates the application object the windows need and runs every private slot of the class in
// order.
QTEST_MAIN(TestMailContent)
#include "tst_mailcontent.moc"
