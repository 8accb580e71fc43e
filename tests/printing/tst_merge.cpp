// The letter merge: surnames, placeholders in any format or width, one pass, and the check for
// text that only looks like a placeholder, down to printed letters.
#include "PdfTools.h"
#include "TestEnv.h"

#include "app/CommandLine.h"
#include "data/Compression.h"
#include "data/SqlFormat.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "platform/richtext/RichDocument.h"
#include "platform/ui/Clock.h"
#include "printing/ActiveRuns.h"
#include "printing/LetterMerge.h"
#include "printing/TaskStore.h"
#include "printing/UntPrintTask.h"
#include "printing/UntPrintThread.h"

#include <QFontDatabase>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextStream>
#include <QToolButton>

namespace {
// Tests the letter merge alone and inside printing: surname extraction, placeholder replacement in
// plain text and in rich documents whose placeholders cross format runs, and the scan that reports
// placeholder-like text it does not know. The helpers in the namespace build rich templates in the
// handwriting font, store them compressed in Tab_Mail, and add a Tab_Task row with one Tab_Client
// row per name. With those, the last two tests start a print run from the task page or the command
// line and read the printed PDF back. Tests that check a merged date fix the clock first.
const QString HandFont = QStringLiteral("AR PL UKai CN");
// The date the merge must print, in year.month.day form; mergeTexts passes it to MergeItemText and
// fixes the clock to the same day so MergeLetter has to agree.
const QString Today = QStringLiteral("2015.03.09");

// The character format used for every run: the handwriting font that initTestCase requires, at 16
// points. Bold is set only when asked, so a character's weight after the merge shows which run it
// came from.
QTextCharFormat hand(bool bold = false)
{
    QTextCharFormat format;
    format.setFontFamilies({HandFont});
    format.setFontPointSize(16);
    if (bold)
        format.setFontWeight(QFont::Bold);
    return format;
}

// Runs of text in turn; "\n" starts a new paragraph, "*" before a run makes it bold.
void writeRuns(TRichDocument &doc, const QStringList &runs)
{
    // The cursor starts at the body's start and each insert moves it past its text, so runs land
    // in the order given; a run that is exactly "\n" carries no text of its own.
    QTextCursor cursor(doc.body());
    for (const QString &run : runs) {
        if (run == QStringLiteral("\n"))
            cursor.insertBlock();
        else if (run.startsWith(u'*'))
            cursor.insertText(run.mid(1), hand(true));
        else
            cursor.insertText(run, hand());
    }
}

// Stores template xh with the given runs as its body. The row is inserted first with Status 1 and
// c_Default 0, then reopened through the shared query so the compressed native bytes can be
// written with SetBlob and Post.
void addTemplate(TTestEnv &env, int xh, const QStringList &runs)
{
    TRichDocument doc;
    writeRuns(doc, runs);
    QByteArray bytes = doc.SaveNative();
    CompressStream(bytes, 2);
    env.exec(FormatSQL(QStringLiteral("INSERT INTO Tab_Mail (XH, Title, Status, c_Default) VALUES (%d, '%s', 1, 0)"),
                       {xh, QStringLiteral("模板%1").arg(xh)}));
    TADOQuery &q = ADOData->ADOQry;
    q.setConnection(&frmDbConnect->con);
    q.setSQL(FormatSQL(QStringLiteral("SELECT XH, ContentStream FROM Tab_Mail WHERE XH = %d"), {xh}));
    q.Open();
    q.Edit();
    q.SetBlob(QStringLiteral("ContentStream"), bytes);
    q.Post();
    q.Close();
}

// Creates task xh on template mailID with one unprinted recipient per name, dealCodes D1, D2 and
// so on. Total is the name count, so three names mean three letters. The returned TNewTask holds
// the same values, ready for AddTaskRow.
TNewTask addTask(TTestEnv &env, int xh, int mailID, const QStringList &names)
{
    TNewTask task;
    task.xh = xh;
    task.name = QStringLiteral("20150309-%1").arg(xh);
    task.createTime = Clock::now();
    task.total = int(names.size());
    task.mail = QStringLiteral("模板");
    task.mailID = mailID;
    env.exec(FormatSQL(QStringLiteral("INSERT INTO Tab_Task (XH, TaskName, CreateTime, Total, Finish, Status, Mail, "
                                      "MailID) VALUES (%d, '%s', %f, %d, 0, 0, '%s', %d)"),
                       {xh, task.name, task.createTime, task.total, task.mail, mailID}));
    for (qsizetype i = 0; i < names.size(); ++i)
        env.exec(FormatSQL(QStringLiteral("INSERT INTO Tab_Client (dealCode, receiverName, printed, TaskID) "
                                          "VALUES ('%s', '%s', 0, %d)"),
                           {QStringLiteral("D%1").arg(i + 1), names.at(i), xh}));
    return task;
}
// The text pdftotext gives back for a letter: compatibility forms folded.
QString pdfText(const QString &text)
{
    // Compatibility normalization folds full-width forms to their plain ones, so a "：" in an
    // expectation becomes ":" before it is compared with extracted page text.
    return text.normalized(QString::NormalizationForm_KC);
}
} // namespace

class TestMerge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void surnames_data();
    void surnames();
    void mergeTexts_data();
    void mergeTexts();
    void placeholdersAcrossFormats();
    void unknownPlaceholders_data();
    void unknownPlaceholders();
    void printRunAddressesEveryBuyer();
    void runStartWarnsOfUnknownPlaceholders();
};

void TestMerge::initTestCase()
{
    // Font and PDF checks all rely on this font, so a missing font fails the run here instead of
    // as scattered mismatches later.
    QVERIFY2(QFontDatabase::families().contains(HandFont), "fonts-arphic-ukai is not installed");
}

void TestMerge::surnames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("surname");
    const auto row = [](const char *tag, const QString &name, const QString &surname) {
        QTest::newRow(tag) << name << surname;
    };
    row("single", QStringLiteral("张三"), QStringLiteral("张"));
    row("compound", QStringLiteral("欧阳修"), QStringLiteral("欧阳"));
    row("compound 2", QStringLiteral("司马光"), QStringLiteral("司马"));
    row("compound traditional", QStringLiteral("歐陽修"), QStringLiteral("歐陽"));
    // A two-character name keeps one character as the surname, so some given name is left even
    // where the pair could read as a compound surname.
    row("two characters are surname and given name", QStringLiteral("钟离"), QStringLiteral("钟"));
    // A character outside the basic plane takes two UTF-16 units in a QString; the expected
    // surname holds both, so the split counts characters, not units.
    row("outside the basic plane", QStringLiteral("𠮷野家"), QStringLiteral("𠮷"));
    row("emoji", QStringLiteral("😀小明"), QStringLiteral("😀"));
    // The skin-tone modifier is a separate code point, and the expected surname keeps it with the
    // emoji it follows.
    row("emoji with skin tone", QStringLiteral("👍🏽小明"), QStringLiteral("👍🏽"));
    // Latin names take the last blank-separated word. In the next row, leading, trailing and
    // repeated blanks are ignored, and the hyphen and apostrophe stay inside their words.
    row("latin", QStringLiteral("John Smith"), QStringLiteral("Smith"));
    row("latin, many blanks", QStringLiteral(" Mary-Jane   O'Neil "), QStringLiteral("O'Neil"));
    row("blanks around", QStringLiteral("  王五 "), QStringLiteral("王"));
    // Empty and blank-only names give an empty surname, which the bracketed merge in surnames
    // turns into "[]".
    row("empty", QString(), QString());
    row("blanks only", QStringLiteral("   "), QString());
}

void TestMerge::surnames()
{
    QFETCH(QString, name);
    QFETCH(QString, surname);
    // The same name is checked through Surname and through a merge of the bare surname
    // placeholder; the brackets keep an empty surname visible in the comparison.
    QCOMPARE(LetterMerge::Surname(name), surname);
    // The merged letter says the same.
    QCOMPARE(LetterMerge::MergeItemText(QStringLiteral("[#姓#]"), name, true, Today), u'[' + surname + u']');
}

void TestMerge::mergeTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withSurname");
    QTest::addColumn<QString>("expected");
    // Named for readability: rows pass it as withSurname, and pass false where the surname
    // placeholder has to survive.
    const bool print = true;
    const auto row = [](const char *tag, const QString &text, const QString &name, bool withSurname,
                        const QString &expected) { QTest::newRow(tag) << text << name << withSurname << expected; };
    row("name", QStringLiteral("亲爱的#姓名#："), QStringLiteral("张三"), print, QStringLiteral("亲爱的张三："));
    row("surname", QStringLiteral("#姓#先生您好"), QStringLiteral("王小明"), print, QStringLiteral("王先生您好"));
    // With withSurname false the surname placeholder is left exactly as typed, marks included,
    // while other placeholders would still be replaced.
    row("surname left when not asked", QStringLiteral("#姓#先生您好"), QStringLiteral("王小明"), false,
        QStringLiteral("#姓#先生您好"));
    row("name twice", QStringLiteral("#姓名#，#姓名#"), QStringLiteral("张三"), print, QStringLiteral("张三，张三"));
    // Worked case: 欧阳修 has a compound surname, so #姓# gives 欧阳 while #姓名# gives the whole name,
    // and the date follows after a blank.
    row("name, surname and date together", QStringLiteral("#姓名# #姓#先生 #今天#"), QStringLiteral("欧阳修"), print,
        QStringLiteral("欧阳修 欧阳先生 ") + Today);
    // Full-width marks work like ASCII ones, and the next row shows one placeholder may open with
    // one kind and close with the other.
    row("full width", QStringLiteral("＃姓名＃，＃姓＃先生，＃今天＃"), QStringLiteral("张三"), print,
        QStringLiteral("张三，张先生，") + Today);
    row("mixed widths", QStringLiteral("#姓名＃ ＃今天#"), QStringLiteral("张三"), print,
        QStringLiteral("张三 ") + Today);
    // Of "##姓名##" only the inner "#姓名#" is replaced, leaving one mark on each side; "#姓 名#" has a
    // blank inside and stays as text.
    row("extra marks stay", QStringLiteral("##姓名## #姓 名#"), QStringLiteral("张三"), print,
        QStringLiteral("#张三# #姓 名#"));
    // An empty name empties both the name and the surname placeholders instead of leaving them in
    // the letter.
    row("empty name", QStringLiteral("[#姓名#][#姓#]"), QString(), print, QStringLiteral("[][]"));
    row("no placeholder", QStringLiteral("谢谢惠顾"), QStringLiteral("张三"), print, QStringLiteral("谢谢惠顾"));
    // What comes from the buyer is never read as a placeholder.
    row("name holding the date", QStringLiteral("#姓名#，#今天#"), QStringLiteral("#今天#"), print,
        QStringLiteral("#今天#，") + Today);
    // Replacement is a single pass: the buyer's "#姓#" is printed as written, so a name cannot pull
    // in other fields.
    row("name holding surname", QStringLiteral("#姓名#"), QStringLiteral("#姓#"), print, QStringLiteral("#姓#"));
    // A line break inside the name becomes a blank, keeping the merged text on one line: "张\n三"
    // gives "张 三".
    row("name holding a break", QStringLiteral("[#姓名#]"), QStringLiteral("张\n三"), print,
        QStringLiteral("[张 三]"));
}

void TestMerge::mergeTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(bool, withSurname);
    QFETCH(QString, expected);
    QCOMPARE(LetterMerge::MergeItemText(text, name, withSurname, Today), expected);
    TTestEnv env;
    // MergeLetter gets no date argument; fixing the clock to the day in Today makes the document
    // merge print the same date as the plain one.
    Clock::setFixed(QDateTime(QDate(2015, 3, 9), QTime(10, 0)));
    TRichDocument doc;
    // The whole text goes in as a single run, so this checks replacement without format
    // boundaries; placeholdersAcrossFormats covers split runs.
    QTextCursor(doc.body()).insertText(text, hand());
    MergeLetter(doc, name, withSurname);
    QCOMPARE(doc.body()->toPlainText(), expected);
}

void TestMerge::placeholdersAcrossFormats()
{
    TTestEnv env;
    // Fixed late in the evening; the merged date in the second paragraph must still be this day.
    Clock::setFixed(QDateTime(QDate(2015, 6, 1), QTime(23, 0)));
    TRichDocument doc;
    // "#姓名#" with its middle bold, "＃今天＃" split three ways, and a placeholder cut by a
    // paragraph break, which is no placeholder.
    writeRuns(doc, {QStringLiteral("亲爱的#"), QStringLiteral("*姓名"), QStringLiteral("#："), QStringLiteral("\n"),
                    QStringLiteral("*＃今"), QStringLiteral("天"), QStringLiteral("＃"), QStringLiteral("\n"),
                    QStringLiteral("#姓"), QStringLiteral("\n"), QStringLiteral("名#")});
    // A cursor built from a block sits at the block's start, so the red "#姓#" goes before "名#" and
    // the paragraph reads "#姓#名#" before the merge.
    QTextCharFormat red = hand();
    red.setForeground(QColor(200, 30, 30));
    QTextCursor(doc.body()->lastBlock()).insertText(QStringLiteral("#姓#"), red);

    // withSurname is true, so surname placeholders are replaced along with the name and the date.
    MergeLetter(doc, QStringLiteral("张三"), true);

    QTextBlock block = doc.body()->firstBlock();
    QCOMPARE(block.text(), QStringLiteral("亲爱的张三："));
    // The name takes the format of the placeholder's first character (plain here).
    int at = block.position() + int(block.text().indexOf(QStringLiteral("张三")));
    // "亲爱的" is three characters, so at is the block position plus 3. A cursor's charFormat is the
    // format of the character before it: at+1 reads 张 and at+2 reads 三.
    QTextCursor probe(doc.body());
    probe.setPosition(at + 1);
    // Both name characters are plain even though the placeholder's middle was bold, because the
    // run holding the opening "#" was plain.
    QCOMPARE(probe.charFormat().fontWeight(), int(QFont::Normal));
    QCOMPARE(probe.charFormat().fontFamilies().toStringList(), QStringList{HandFont});
    QCOMPARE(probe.charFormat().fontPointSize(), 16.0);
    probe.setPosition(at + 2);
    QCOMPARE(probe.charFormat().fontWeight(), int(QFont::Normal));

    block = block.next();
    // The date has ten characters, so position+10 reads its last one. It is bold because the
    // full-width mark that opened the placeholder was bold, even though the "天" run was plain.
    QCOMPARE(block.text(), QStringLiteral("2015.06.01"));
    probe.setPosition(block.position() + 10);
    QCOMPARE(probe.charFormat().fontWeight(), int(QFont::Bold));

    block = block.next();
    // A paragraph break inside "#姓…名#" keeps it from being a placeholder, so this block is
    // untouched.
    QCOMPARE(block.text(), QStringLiteral("#姓"));
    block = block.next();
    // The red "#姓#" became 张 in red. "名#" keeps its own format and is not rescanned after the
    // replacement.
    QCOMPARE(block.text(), QStringLiteral("张名#"));
    probe.setPosition(block.position() + 1);
    QCOMPARE(probe.charFormat().foreground().color(), QColor(200, 30, 30));
    probe.setPosition(block.position() + 2);
    QCOMPARE(probe.charFormat().foreground().color(), hand().foreground().color());
}

void TestMerge::unknownPlaceholders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("unknown");
    const auto row = [](const char *tag, const QString &text, const QStringList &unknown) {
        QTest::newRow(tag) << text << unknown;
    };
    // Known placeholders in either width give an empty list.
    row("known only", QStringLiteral("#姓名#＃姓＃#今天#"), {});
    row("unknown", QStringLiteral("亲爱的#名字#："), {QStringLiteral("#名字#")});
    // Each unknown text is reported once, in order of first appearance and spelled as written, so
    // full-width "＃地址＃" and mixed "#名字＃" come back as they stand.
    row("full width, once", QStringLiteral("＃地址＃ ＃地址＃ #名字＃"), {QStringLiteral("＃地址＃"), QStringLiteral("#名字＃")});
    // Adjacent placeholders split at each pair of marks: "#今天#", "#名字#", "#姓名#", and only the
    // middle one is unknown.
    row("beside known ones", QStringLiteral("#今天##名字##姓名#"), {QStringLiteral("#名字#")});
    // Up to six characters between marks count as a placeholder. The next row shows seven are
    // ordinary text, so a longer remark inside marks is not reported.
    row("six characters", QStringLiteral("#收货人的名字#"), {QStringLiteral("#收货人的名字#")});
    row("seven characters are text", QStringLiteral("#这是普通的话啊#"), {});
    // A blank right inside either mark makes the text ordinary, so numbered items like "#1 和 #2"
    // are not read as one placeholder.
    row("blank beside a mark is text", QStringLiteral("第 #1 和 #2 号。备注：# 注 #"), {});
    row("empty marks", QStringLiteral("## ＃＃"), {});
    // A blank in the middle is still reported, which catches a mistyped "#姓名#"; "#今天 #" is text
    // because its blank touches the closing mark.
    row("typo with a blank", QStringLiteral("#姓 名#，#今天 #姓#"), {QStringLiteral("#姓 名#")});
}

void TestMerge::unknownPlaceholders()
{
    QFETCH(QString, text);
    QFETCH(QStringList, unknown);
    // The whole list is compared, so order and duplicates both matter.
    QCOMPARE(LetterMerge::UnknownPlaceholders(text), unknown);
}

void TestMerge::printRunAddressesEveryBuyer()
{
    TTestEnv env;
    Clock::setFixed(QDateTime(QDate(2015, 3, 9), QTime(9, 0)));
    // The first paragraph splits "#姓名#" across a bold run; the second uses full-width marks only.
    addTemplate(env, 1, {QStringLiteral("致#"), QStringLiteral("*姓名"), QStringLiteral("#："), QStringLiteral("\n"),
                         QStringLiteral("＃姓＃先生，＃今天＃")});
    // The third buyer is named like the date placeholder: it must print as its name, and its
    // surname is its first character "#".
    const QStringList names{QStringLiteral("欧阳修"), QStringLiteral("John Smith"), QStringLiteral("#今天#")};
    TFrmPrintTask page;
    // AddTaskRow returns the grid row of task 7. It is selected before UpdateToolBarState so the
    // start button acts on that task.
    const int row = page.AddTaskRow(addTask(env, 7, 1, names));
    const QString pdf = env.dir() + QStringLiteral("/letters.pdf");
    // The run prints to this PDF file instead of a printer, through the test prompts.
    env.prompts().printToPdf = pdf;
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();
    page.btnStart->click();
    // The run's thread object is watched through a QPointer, so the wait ends once it has been
    // deleted, with a limit of 120 seconds.
    QPointer<TPrintThread> run = page.FPrintThread;
    QVERIFY(run);
    QVERIFY(QTest::qWaitFor([&] { return run.isNull(); }, 120000));

    // The template holds only known placeholders, so no question comes before the run.
    QCOMPARE(env.pub().questions, QStringList());
    const QStringList pages = PdfTools::Pages(pdf);
    // One page per recipient, in the order the names were added.
    QCOMPARE(pages.size(), 3);
    // Compacted page text is compared with expectations written without blanks, so "John Smith"
    // appears as "JohnSmith" while its surname is still "Smith".
    QCOMPARE(PdfTools::Compact(pages.at(0)), pdfText(QStringLiteral("致欧阳修：欧阳先生，2015.03.09")));
    QCOMPARE(PdfTools::Compact(pages.at(1)), pdfText(QStringLiteral("致JohnSmith：Smith先生，2015.03.09")));
    QCOMPARE(PdfTools::Compact(pages.at(2)), pdfText(QStringLiteral("致#今天#：#先生，2015.03.09")));
}

void TestMerge::runStartWarnsOfUnknownPlaceholders()
{
    TTestEnv env;
    // Two unknown placeholders across two paragraphs, #名字# twice and #地址# once; the warning must
    // list them once each, in the order first seen.
    addTemplate(env, 1, {QStringLiteral("亲爱的#名字#："), QStringLiteral("\n"), QStringLiteral("#地址#，#名字#")});
    TFrmPrintTask page;
    const int row = page.AddTaskRow(addTask(env, 7, 1, {QStringLiteral("张三")}));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/letters.pdf");
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();

    // "否": nothing starts and "打印" stays offered.
    env.pub().answers.enqueue(false);
    page.btnStart->click();
    // One question per click, and the warning starts with the unknown list joined by "、".
    QCOMPARE(env.pub().questions.size(), 1);
    QVERIFY(env.pub().questions.at(0).startsWith(QStringLiteral("模板中有无法识别的占位符：#名字#、#地址#")));
    QVERIFY(!page.FPrintThread);
    QCOMPARE(ActiveRuns::count(), 0);
    QVERIFY(page.btnStart->isEnabled());
    // No printer dialog was opened, so refusing stops the run before the output is chosen.
    QCOMPARE(env.prompts().printerDialogs, 0);

    // "是": the run goes on with the text as typed.
    env.pub().answers.enqueue(true);
    page.btnStart->click();
    // A second click asks again, so the earlier answer is not kept.
    QCOMPARE(env.pub().questions.size(), 2);
    QPointer<TPrintThread> run = page.FPrintThread;
    QVERIFY(run);
    QVERIFY(QTest::qWaitFor([&] { return run.isNull(); }, 120000));
    // Finish 1 shows the single recipient was printed with the unknown text left in the letter.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 7")), QStringLiteral("1"));

    // From the command line nobody can answer: the warning is written and the letters print.
    addTask(env, 8, 1, {QStringLiteral("李四")});
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    const QString pdf = env.dir() + QStringLiteral("/cli.pdf");
    // Task 8 uses template 1 too, so the same two unknown placeholders are found, and exit code 0
    // shows the warning did not stop the run.
    QCOMPARE(CommandLine::run({QStringLiteral("print-task"), QStringLiteral("8"), QStringLiteral("--pdf"), pdf}, out, err),
             0);
    // The warning is written to the error stream as one line, with the same list as the dialog's
    // question.
    QCOMPARE(errText, QStringLiteral("模板中有无法识别的占位符：#名字#、#地址#\n"));
    // One page for the one recipient of task 8.
    QCOMPARE(PdfTools::PageCount(pdf), 1);
}

QTEST_MAIN(TestMerge)
#include "tst_merge.moc"
