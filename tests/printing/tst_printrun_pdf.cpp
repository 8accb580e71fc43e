// Print runs to a PDF file: from the task page, from runs made directly and from the command line.
#include "FileSystemLimits.h"
#include "PdfTools.h"
#include "PrintRunFixtures.h"
#include "TestEnv.h"

#include "app/CommandLine.h"
#include "app/UntMain.h"
#include "platform/grid/TDataGrid.h"
#include "platform/ui/Clock.h"
#include "printing/ActiveRuns.h"
#include "printing/UntPrintTask.h"
#include "printing/UntPrintThread.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QToolButton>

using namespace PrintRunFixtures;
using PdfTools::Compact;
using PdfTools::RunTool;

// Qt Test runs each private slot below as a test case in declaration order, with initTestCase
// first; when initTestCase fails, the remaining cases are skipped.
class TestPrintRunPdf : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void threeRecipientsPrintToOnePdf();
    void progressOfEightLetters();
    void cancelledDialogPrintsNothing();
    void orderCodeSharedByTwoTasks();
    void quotesInOrderCodes();
    void pauseAfterSecondThenPrintAgain();
    void finishedTaskPrintedAgain();
    void deletedTemplatePrintsEmptyLetters();
    void failedMarkRecordsNothingOfTheLetter();
    void rowGoneMeanwhile();
    void taskWithoutRecipients();
    void twoRunsKeepTheirOwnTemplates();
    void pauseActsOnTheLatestRunOnly();
    void copiesRepeatPagesInAFile();
    void closingMainWindowStopsRuns();
    void commandLinePrintsToPdf();
    void commandLineErrors();
    void pdfAppearsWholeWithItsMarks();
    void readOnlyDatabasePrintsNothing();
    void fullDiskMarksNothing();
};

// Every later check on page text and embedded fonts needs the handwriting font family named by
// HandFont, so its absence is reported once here rather than as scattered text mismatches.
void TestPrintRunPdf::initTestCase()
{
    QVERIFY2(QFontDatabase::families().contains(HandFont), "fonts-arphic-ukai is not installed");
}

// One run over three recipients must give one PDF with one page per recipient, with every
// placeholder of the two-line template filled in and the run's state shown on the grid row, in
// Tab_Task and in Tab_Client.
void TestPrintRunPdf::threeRecipientsPrintToOnePdf()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("亲爱的#姓名#："), QStringLiteral("#姓#先生您好，#今天#")});
    // Pinning the clock makes the "#今天#" placeholder expand to a known string, so the expected
    // page text built further down can include it literally.
    Clock::setFixed(QDateTime(QDate(2026, 6, 1), QTime(9, 0)));
    const QStringList names{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};
    TFrmPrintTask page;
    const int row = page.AddTaskRow(addTask(env, 7, 1, people(names)));
    const QString pdf = env.dir() + QStringLiteral("/letters.pdf");
    // The test environment answers the printer dialog with this file name; an empty name stands
    // for a cancelled dialog, as cancelledDialogPrintsNothing uses.
    env.prompts().printToPdf = pdf;

    // The toolbar state is refreshed after selecting so that btnStart matches the selected row
    // before it is clicked.
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();
    page.btnStart->click();
    // "打印" is taken, "暂停" offered, until the list's next refresh.
    QVERIFY(!page.btnStart->isEnabled());
    QVERIFY(!page.U1->isEnabled());
    QVERIFY(page.btnStop->isEnabled());
    QVERIFY(page.S1->isEnabled());
    QCOMPARE(ActiveRuns::count(), 1);
    // A QPointer turns null when the run object is deleted, so later checks can tell a released
    // run from a live one.
    QPointer<TPrintThread> run = page.FPrintThread;
    QVERIFY(run);
    QCOMPARE(run->TaskXH(), 7);
    QCOMPARE(run->MailID(), 1);
    QCOMPARE(run->SelectRow(), row);
    QStringList reported;
    connect(run, &TPrintThread::LetterPrinted, &page, [&](int, const QString &n) { reported << n; });
    waitForRun(run);

    QCOMPARE(reported, names);
    // printerDialogs counts the prompts shown, so exactly one prompt means the dialog was asked
    // once for the whole run and not once per letter.
    QCOMPARE(env.prompts().printerDialogs, 1);
    QCOMPARE(ActiveRuns::count(), 0);
    const TRowCells cells = rowCells(page, row);
    QCOMPARE(cells.finished, 3);
    QCOMPARE(cells.unfinished, 0);
    QCOMPARE(cells.progress, 100);
    QCOMPARE(cells.status, QStringLiteral("完成"));
    // scalar returns each value as text, so counters and status codes are compared as strings such
    // as "3" and "1".
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 7")), QStringLiteral("3"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 7")), QStringLiteral("1"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE TaskID = 7 AND printed = 1")),
             QStringLiteral("3"));

    // One file, one letter per page, each with its own recipient only.
    QCOMPARE(pdfPageCount(pdf), 3);
    // pdfPages yields the text of each page in order, so page i must belong to recipient i.
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The expected text is NFKC-normalized to match the compacted page text; for example, the
        // full-width '：' and '，' become ':' and ',', which the raw literal would not match.
        const QString text = Compact(pages.at(i));
        // "#姓#" takes the first character of the name: "张三" gives "张", so the first page must read
        // "亲爱的张三：张先生您好，" followed by the fixed date.
        const QString expected = QStringLiteral("亲爱的") + names.at(i) + QStringLiteral("：") +
                                 names.at(i).left(1) + QStringLiteral("先生您好，2026.06.01");
        QCOMPARE(text, expected.normalized(QString::NormalizationForm_KC));
        // No other recipient's name may leak onto a page, so a page must not hold its neighbours'
        // text.
        for (int j = 0; j < 3; ++j)
            if (j != i)
                QVERIFY2(!text.contains(names.at(j)), qPrintable(text));
        // A '#' left in the text would mean some placeholder was not replaced.
        QVERIFY(!text.contains(QLatin1Char('#')));
    }
    // Set in the template's handwriting font, embedded.
    const QString fonts = RunTool(QStringLiteral("pdffonts"), {pdf});
    const QString line = fonts.split(QLatin1Char('\n')).filter(QStringLiteral("UKai")).value(0);
    QVERIFY2(!line.isEmpty(), qPrintable(fonts));
    QVERIFY2(line.contains(QStringLiteral(" yes ")), qPrintable(line));
}

// The row's progress cell is read after each letter, so the values show how the percentage is
// derived from the count of letters printed.
void TestPrintRunPdf::progressOfEightLetters()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    QStringList names;
    for (int i = 1; i <= 8; ++i)
        names << QStringLiteral("收信人%1").arg(i);
    TFrmPrintTask page;
    const int row = page.AddTaskRow(addTask(env, 1, 1, people(names)));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/eight.pdf");
    QList<int> progress;
    QStringList status;
    printRow(page, row, [&](int, const QString &) {
        progress << page.gridTask->CellProgress(row, QStringLiteral("progress"));
        status << page.gridTask->CellText(row, QStringLiteral("Status"));
    });
    // The values are the letter count times 100 divided by 8, with integer truncation: letter 1
    // gives 12, letter 3 gives 300/8 = 37.5, truncated to 37, and letter 8 gives 100.
    QCOMPARE(progress, (QList<int>{12, 25, 37, 50, 62, 75, 87, 100}));
    // The status text must turn to "完成" only at the last letter, not earlier.
    QCOMPARE(status.count(QStringLiteral("完成")), 1);
    QCOMPARE(status.last(), QStringLiteral("完成"));
    QCOMPARE(pdfPageCount(env.prompts().printToPdf), 8);
}

// A cancelled printer dialog must leave everything as it was: no letters, no counters, no file and
// no message box.
void TestPrintRunPdf::cancelledDialogPrintsNothing()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    TFrmPrintTask page;
    const int row =
        page.AddTaskRow(addTask(env, 1, 1, people({QStringLiteral("张三"), QStringLiteral("李四")})));
    // An empty answer to the printer dialog makes the dialog count as cancelled.
    env.prompts().printToPdf.clear(); // the dialog is cancelled
    const QStringList printed = printRow(page, row);
    QVERIFY(printed.isEmpty());
    QCOMPARE(env.prompts().printerDialogs, 1);
    const TRowCells cells = rowCells(page, row);
    QCOMPARE(cells.finished, 0);
    QCOMPARE(cells.unfinished, 2);
    QCOMPARE(cells.progress, 0);
    QCOMPARE(cells.status, QStringLiteral("未完成"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 1")), QStringLiteral("0"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QStringLiteral("0"));
    // Not even an empty PDF may be created when the user cancels.
    QVERIFY(QDir(env.dir()).entryList({QStringLiteral("*.pdf")}).isEmpty());
    // The cancellation is silent; neither an informational message nor an error is raised.
    QVERIFY(env.pub().messages.isEmpty());
    QVERIFY(env.pub().errors.isEmpty());
}

// Both tasks hold a recipient with the order code "SHARED", so printing task 1 shows how marks
// spread by order code across tasks.
void TestPrintRunPdf::orderCodeSharedByTwoTasks()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    TFrmPrintTask page;
    const int rowA = page.AddTaskRow(addTask(env, 1, 1,
                                             {{QStringLiteral("SHARED"), QStringLiteral("张三")},
                                              {QStringLiteral("A2"), QStringLiteral("李四")}}));
    const int rowB = page.AddTaskRow(addTask(env, 2, 1,
                                             {{QStringLiteral("SHARED"), QStringLiteral("张三")},
                                              {QStringLiteral("B2"), QStringLiteral("赵六")}}));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/a.pdf");
    // Both of task 1's recipients are printed, including the one whose order code task 2 also
    // holds.
    QCOMPARE(printRow(page, rowA).size(), 2);
    // The other task's row of the same order is marked printed, its counters are not touched.
    QCOMPARE(
        env.scalar(QStringLiteral("SELECT printed FROM Tab_Client WHERE TaskID = 2 AND dealCode = 'SHARED'")),
        QStringLiteral("1"));
    QCOMPARE(
        env.scalar(QStringLiteral("SELECT printed FROM Tab_Client WHERE TaskID = 2 AND dealCode = 'B2'")),
        QStringLiteral("0"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 2")), QStringLiteral("0"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 2")), QStringLiteral("0"));
    // Task 2's grid row keeps its counters too, not only its database record.
    QCOMPARE(rowCells(page, rowB).finished, 0);
    QCOMPARE(rowCells(page, rowA).status, QStringLiteral("完成"));
}

// Order codes containing quotes must reach the database as values, so only task 1's two rows are
// marked.
void TestPrintRunPdf::quotesInOrderCodes()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    TFrmPrintTask page;
    // The second code would mark every order printed if it were pasted into the statement.
    const int row = page.AddTaskRow(addTask(env, 1, 1,
                                            {{QStringLiteral("O'Brien-1"), QStringLiteral("O'Brien")},
                                             {QStringLiteral("x' OR '1'='1"), QStringLiteral("李四")}}));
    // Task 2's single row, with order code "OTHER", must stay unmarked; it is what a pasted
    // statement would also have marked.
    addTask(env, 2, 1, people({QStringLiteral("旁人")}, QStringLiteral("OTHER")));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/q.pdf");
    // The apostrophe in a recipient name must also survive into the letter's text.
    QCOMPARE(printRow(page, row), (QStringList{QStringLiteral("O'Brien"), QStringLiteral("李四")}));
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE TaskID = 1 AND printed = 1")),
             QStringLiteral("2"));
    // Task 2's row reading "0" shows that no statement matched beyond task 1's own codes.
    QCOMPARE(env.scalar(QStringLiteral("SELECT printed FROM Tab_Client WHERE TaskID = 2")),
             QStringLiteral("0"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 1")), QStringLiteral("2"));
    QVERIFY(Compact(pdfPages(env.prompts().printToPdf).value(0)).contains(QStringLiteral("O'Brien")));
}

// Clicking the stop button while letter 2 is reported ends the run after two letters; a second
// start then prints all five again into a new file.
void TestPrintRunPdf::pauseAfterSecondThenPrintAgain()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    const QStringList names{QStringLiteral("甲一"), QStringLiteral("乙二"), QStringLiteral("丙三"),
                            QStringLiteral("丁四"), QStringLiteral("戊五")};
    TFrmPrintTask page;
    const int row = page.AddTaskRow(addTask(env, 3, 1, people(names)));
    const QString first = env.dir() + QStringLiteral("/first.pdf");
    env.prompts().printToPdf = first;
    // The callback runs once per printed letter with its 1-based number, so the stop is clicked
    // right after the second letter.
    const QStringList run1 = printRow(page, row, [&](int number, const QString &) {
        if (number == 2)
            page.btnStop->click();
    });
    QCOMPARE(run1, names.mid(0, 2));
    // After the pause, btnStart is offered again and btnStop is taken away.
    QVERIFY(page.btnStart->isEnabled());
    QVERIFY(!page.btnStop->isEnabled());
    QCOMPARE(rowCells(page, row).finished, 2);
    QCOMPARE(rowCells(page, row).status, QStringLiteral("未完成"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 3")), QStringLiteral("2"));
    QCOMPARE(pdfPageCount(first), 2);

    // A paused run is never continued: "打印" starts from the first recipient again.
    const QString second = env.dir() + QStringLiteral("/second.pdf");
    env.prompts().printToPdf = second;
    QStringList statusAfter;
    const QStringList run2 = printRow(page, row, [&](int, const QString &) {
        statusAfter << page.gridTask->CellText(row, QStringLiteral("Status"));
    });
    QCOMPARE(run2, names);
    // 2 + 5 = 7 letters in all: the second run printed the first two recipients again, not only
    // the three that were left.
    QCOMPARE(run1.size() + run2.size(), 7);
    // Per the expectation, the row turns to "完成" at the third letter, when the first run's two
    // plus this run's three make five; the stored Finish still ends at 5, not 7.
    QCOMPARE(statusAfter,
             (QStringList{QStringLiteral("未完成"), QStringLiteral("未完成"), QStringLiteral("完成"),
                          QStringLiteral("完成"), QStringLiteral("完成")}));
    const TRowCells cells = rowCells(page, row);
    QCOMPARE(cells.finished, 5);
    QCOMPARE(cells.unfinished, 0);
    QCOMPARE(cells.progress, 100);
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 3")), QStringLiteral("5"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 3")), QStringLiteral("1"));
    QCOMPARE(pdfPageCount(second), 5);
}

// The row is set to look complete before the run, to check that a reprint shows fresh progress
// while the stored counters stay at the full count.
void TestPrintRunPdf::finishedTaskPrintedAgain()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    TFrmPrintTask page;
    TNewTask task = addTask(
        env, 4, 1, people({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")}), 3, 1);
    const int row = page.AddTaskRow(task);
    // These cell writes make the grid row match an already finished task: 3 done, 0 left, 100
    // percent and status "完成".
    page.gridTask->SetCellInt(row, QStringLiteral("Finished"), 3);
    page.gridTask->SetCellInt(row, QStringLiteral("UnFinished"), 0);
    page.gridTask->SetCellProgress(row, QStringLiteral("progress"), 100);
    page.gridTask->SetCellText(row, QStringLiteral("Status"), QStringLiteral("完成"));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/again.pdf");
    // The row shows this run's progress from 0; the stored counters stay complete.
    QList<int> progress;
    QCOMPARE(
        printRow(page, row, [&](int, const QString &) { progress << rowCells(page, row).progress; }).size(),
        3);
    // With three letters the percentages are 100/3 = 33, 200/3 = 66 and 100, truncated, so the
    // progress starts again from 0 instead of staying at 100.
    QCOMPARE(progress, QList<int>({33, 66, 100}));
    const TRowCells cells = rowCells(page, row);
    QCOMPARE(cells.finished, 3);
    QCOMPARE(cells.unfinished, 0);
    QCOMPARE(cells.progress, 100);
    QCOMPARE(cells.status, QStringLiteral("完成"));
    // Finish stays at 3; reprinting the same three recipients does not raise it to 6.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 4")), QStringLiteral("3"));
    QCOMPARE(pdfPageCount(env.prompts().printToPdf), 3);
}

void TestPrintRunPdf::deletedTemplatePrintsEmptyLetters()
{
    // Blank sheets counted as letters would be lost letters: the task is refused instead.
    TTestEnv env;
    // No template with number 42 is added, so the task refers to a template that does not exist.
    TFrmPrintTask page;
    const int row =
        page.AddTaskRow(addTask(env, 5, 42, people({QStringLiteral("张三"), QStringLiteral("李四")})));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/empty.pdf");
    QVERIFY(printRow(page, row).isEmpty());
    // The user sees exactly this one message, and nothing is printed.
    QCOMPARE(env.pub().messages, QStringList{QStringLiteral("信件模板不存在或内容为空！")});
    // The refusal happens before any output file is written.
    QVERIFY(!QFile::exists(env.prompts().printToPdf));
    QCOMPARE(rowCells(page, row).status, QStringLiteral("未完成"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 5")), QStringLiteral("0"));
}

// The task is printed from the command line after Tab_TaskClient is dropped, so each letter's
// transaction fails on its first statement.
void TestPrintRunPdf::failedMarkRecordsNothingOfTheLetter()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    addTask(env, 6, 1, people({QStringLiteral("张三"), QStringLiteral("李四")}));
    env.exec(QStringLiteral("DROP TABLE Tab_TaskClient"));
    // A letter's marks and counters are one transaction: the failing first statement takes the
    // others with it, and the run ends with the reason.
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    const QString pdf = env.dir() + QStringLiteral("/chain.pdf");
    // Exit code 1 marks a run that failed after its arguments were accepted.
    QCOMPARE(CommandLine::run(
                 {QStringLiteral("print-task"), QStringLiteral("6"), QStringLiteral("--pdf"), pdf}, out, err),
             1);
    QVERIFY2(errText.contains(QLatin1String("Tab_TaskClient")), qPrintable(errText));
    // Letters that cannot be recorded are not delivered either: no file, no marks.
    QVERIFY(!QFile::exists(pdf));
    // No temporary "*.part" file, hidden or not, may be left in the folder after the failure.
    QCOMPARE(QDir(env.dir()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden),
             QStringList());
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QStringLiteral("0"));
    // Finish and Status both stay 0, so no counter moved for any letter.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 6")), QStringLiteral("0"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 6")), QStringLiteral("0"));
}

// The grid row of the running task moves, and later disappears, while the run prints; the run must
// still update the right row and the database.
void TestPrintRunPdf::rowGoneMeanwhile()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    TFrmPrintTask page;
    const QList<TRecipient> two = people({QStringLiteral("张三"), QStringLiteral("李四")});
    // Three rows are added so the task under test sits at index 1 with a different task on each
    // side.
    page.AddTaskRow(addTask(env, 1, 1, people({QStringLiteral("别人")}, QStringLiteral("X"))));
    int row = page.AddTaskRow(addTask(env, 2, 1, two));
    page.AddTaskRow(addTask(env, 3, 1, people({QStringLiteral("旁人")}, QStringLiteral("Y"))));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/moved.pdf");

    // A row above goes before the first letter: the run's index now names task 3's row, yet
    // the run counts in its own task's row, found by number.
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();
    page.btnStart->click();
    QPointer<TPrintThread> run = page.FPrintThread;
    // Row 0 is deleted right after the start, so the row the run was started on now sits at index
    // 0.
    page.gridTask->DeleteRow(0);
    waitForRun(run);
    // Index 0 now holds task 2's row, the one the run belongs to.
    QCOMPARE(page.gridTask->CellInt(0, QStringLiteral("XH")), 2);
    QCOMPARE(rowCells(page, 0).finished, 2);
    QCOMPARE(rowCells(page, 0).status, QStringLiteral("完成"));
    // Task 3's row, now at index 1, which the run's old index points to, is left untouched.
    QCOMPARE(rowCells(page, 1).finished, 0);
    QCOMPARE(rowCells(page, 1).status, QStringLiteral("未完成"));

    // The row is gone altogether: the run goes on and only the database is updated; the task's
    // completion then follows the database's counters.
    env.exec(QStringLiteral("UPDATE Tab_Task SET Finish = 0, Status = 0 WHERE XH = 2"));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/gone.pdf");
    // After the first deletion, task 2's row is at index 0.
    row = 0;
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();
    page.btnStart->click();
    run = page.FPrintThread;
    // The running task's own row is removed, so the run has no grid row left to update.
    page.gridTask->DeleteRow(row);
    waitForRun(run);
    QCOMPARE(pdfPageCount(env.prompts().printToPdf), 2);
    // Row 0 now holds task 3, which must still show 0 finished.
    QCOMPARE(rowCells(page, 0).finished, 0);
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 2")), QStringLiteral("2"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 2")), QStringLiteral("1"));
    // Task 3 is not marked complete by a run that belonged to task 2.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 3")), QStringLiteral("0"));
}

void TestPrintRunPdf::taskWithoutRecipients()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    TFrmPrintTask page;
    // An empty recipient list gives a task with nothing to print.
    const int row = page.AddTaskRow(addTask(env, 8, 1, {}));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/none.pdf");
    QVERIFY(printRow(page, row).isEmpty());
    // With no letters, no output file is created.
    QVERIFY(!QFile::exists(env.prompts().printToPdf));
    // A task with no recipients is not marked complete, in the database or on its row.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 8")), QStringLiteral("0"));
    QCOMPARE(rowCells(page, row).status, QStringLiteral("未完成"));
}

// Two runs are made directly, with no page or grid, each with its own template and file, and run
// at the same time; neither may print with the other's template.
void TestPrintRunPdf::twoRunsKeepTheirOwnTemplates()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("甲模板 #姓名#")});
    addTemplate(2, {QStringLiteral("乙模板 #姓名#")});
    QStringList names;
    for (int i = 1; i <= 6; ++i)
        names << QStringLiteral("客%1").arg(i);
    addTask(env, 1, 1, people(names, QStringLiteral("A")));
    addTask(env, 2, 2, people(names, QStringLiteral("B")));
    const QString pdfA = env.dir() + QStringLiteral("/a.pdf");
    const QString pdfB = env.dir() + QStringLiteral("/b.pdf");
    QList<QPointer<TPrintThread>> runs;
    for (int task : {1, 2}) {
        // The run objects are created without a parent and held through QPointer, so each one's
        // release can be observed.
        auto *run = new TPrintThread;
        run->setTaskXH(task);
        run->setMailID(task);
        const QString pdf = task == 1 ? pdfA : pdfB;
        // Instead of a printer dialog, the setup callback sets the QPrinter to PDF output into
        // this run's own file and returns true.
        run->setPrinterSetup([pdf](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        runs << run;
    }
    // Both runs are started before any wait, so they overlap, as ActiveRuns::count reporting 2
    // shows.
    for (const auto &run : runs)
        run->start();
    QCOMPARE(ActiveRuns::count(), 2);
    for (auto &run : runs)
        waitForRun(run);
    QCOMPARE(ActiveRuns::count(), 0);
    const QStringList a = pdfPages(pdfA);
    const QStringList b = pdfPages(pdfB);
    QCOMPARE(a.size(), 6);
    QCOMPARE(b.size(), 6);
    // Each page must pair its own template's fixed text with the recipient in order, so neither
    // file holds the other run's template.
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(Compact(a.at(i)), QStringLiteral("甲模板") + names.at(i));
        QCOMPARE(Compact(b.at(i)), QStringLiteral("乙模板") + names.at(i));
    }
    // Without a grid the task's completion follows the database.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 2")), QStringLiteral("1"));
}

// Run A has 25 letters so it is still printing when run B starts; stopping B must leave A to
// finish.
void TestPrintRunPdf::pauseActsOnTheLatestRunOnly()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    QStringList names;
    for (int i = 1; i <= 25; ++i)
        names << QStringLiteral("客%1").arg(i);
    TFrmPrintTask page;
    const int rowA = page.AddTaskRow(addTask(env, 1, 1, people(names, QStringLiteral("A"))));
    const int rowB = page.AddTaskRow(addTask(env, 2, 1, people(names, QStringLiteral("B"))));
    const QString pdfA = env.dir() + QStringLiteral("/a.pdf");
    const QString pdfB = env.dir() + QStringLiteral("/b.pdf");
    env.prompts().printToPdf = pdfA;
    page.gridTask->SelectRow(rowA);
    page.UpdateToolBarState();
    page.btnStart->click();
    QPointer<TPrintThread> runA = page.FPrintThread;
    // Waiting up to 60 seconds for the first dialog ensures run A has taken its file name before
    // the answer is changed to pdfB.
    QVERIFY(QTest::qWaitFor([&] { return env.prompts().printerDialogs == 1; }, 60000));

    // The list's refresh offers "打印" again while the first run prints.
    env.prompts().printToPdf = pdfB;
    page.gridTask->SelectRow(rowB);
    page.UpdateToolBarState();
    // btnStart is enabled again for another row while run A is still printing.
    QVERIFY(page.btnStart->isEnabled());
    // page.FPrintThread now refers to run B, the latest run started from the page.
    page.btnStart->click();
    QPointer<TPrintThread> runB = page.FPrintThread;
    QVERIFY(runB && runB != runA);
    // The stop button is clicked right after B's first letter; per the test's title, it acts on B
    // alone.
    connect(runB, &TPrintThread::LetterPrinted, &page, [&](int number, const QString &) {
        if (number == 1)
            page.btnStop->click();
    });
    waitForRun(runA);
    waitForRun(runB);
    // Run A prints all 25 pages, so the stop did not reach it; run B stops after one page.
    QCOMPARE(pdfPageCount(pdfA), 25);
    QCOMPARE(pdfPageCount(pdfB), 1);
    QCOMPARE(rowCells(page, rowA).status, QStringLiteral("完成"));
    QCOMPARE(rowCells(page, rowB).finished, 1);
    // B's stored Finish is 1, matching its one printed page.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 2")), QStringLiteral("1"));
}

// The same task is printed twice, with two copies each time, once collated and once not.
void TestPrintRunPdf::copiesRepeatPagesInAFile()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    addTask(env, 1, 1, people({QStringLiteral("张三"), QStringLiteral("李四")}));
    for (bool collate : {true, false}) {
        // The file name carries the collate flag so the two runs do not overwrite each other's
        // output.
        const QString pdf = env.dir() + QStringLiteral("/copies%1.pdf").arg(collate);
        QPointer<TPrintThread> run = new TPrintThread;
        run->setTaskXH(1);
        run->setMailID(1);
        run->setPrinterSetup([pdf, collate](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            // Two copies with one page per letter means four pages per file.
            printer.setCopyCount(2);
            printer.setCollateCopies(collate);
            return true;
        });
        run->start();
        waitForRun(run);
        QStringList pages = pdfPages(pdf);
        for (QString &p : pages)
            p = Compact(p);
        // One page per letter: collated or not, each letter's copies follow each other.
        QCOMPARE(pages, (QStringList{QStringLiteral("张三"), QStringLiteral("张三"), QStringLiteral("李四"),
                                     QStringLiteral("李四")}));
    }
    // Copies are printed letters, not counted ones.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 1")), QStringLiteral("2"));
}

// Closing the main window during a run must wait for the run to end, leaving the printed count,
// the marks and the PDF consistent with each other.
void TestPrintRunPdf::closingMainWindowStopsRuns()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    QStringList names;
    // Thirty recipients keep the run going well past the third letter, when the window is closed.
    for (int i = 1; i <= 30; ++i)
        names << QStringLiteral("客%1").arg(i);
    const QString pdf = env.dir() + QStringLiteral("/closing.pdf");
    env.prompts().printToPdf = pdf;
    int letters = 0;
    {
        TFrmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TFrmPrintTask &page = *window.TFrmPrintTask1;
        const int row = page.AddTaskRow(addTask(env, 9, 1, people(names)));
        page.gridTask->SelectRow(row);
        page.UpdateToolBarState();
        page.btnStart->click();
        QPointer<TPrintThread> run = page.FPrintThread;
        QVERIFY(run);
        bool closed = false;
        // letters keeps the last reported number; the closed flag makes sure the window is closed
        // only once, at letter 3.
        connect(run, &TPrintThread::LetterPrinted, &window, [&](int number, const QString &) {
            letters = number;
            if (number == 3 && !closed) {
                closed = true;
                window.close();
            }
        });
        // The wait allows up to 120 seconds for the run to reach its third letter.
        QVERIFY(QTest::qWaitFor([&] { return closed; }, 120000));
        // The close waited for the run: it has ended and been released.
        QVERIFY(run.isNull());
        // RunCount reports no run left alive once the close has returned.
        QCOMPARE(TPrintThread::RunCount(), 0);
        QCOMPARE(ActiveRuns::count(), 0);
    }
    QTest::qWait(50); // late deliveries of a dropped hand-over find nothing to do
    // At least 3 letters were printed, and fewer than 30, so the close stopped the run early.
    QVERIFY(letters >= 3);
    QVERIFY(letters < names.size());
    // Every letter on paper is counted, and the file is complete.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 9")),
             QString::number(letters));
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QString::number(letters));
    QCOMPARE(pdfPageCount(pdf), letters);
}

// "print-task" with "--pdf" and "--copies" prints without a GUI, writing one line per letter to
// the output stream.
void TestPrintRunPdf::commandLinePrintsToPdf()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("尊敬的#姓名#")});
    addTask(env, 11, 1, people({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")}));
    const QString pdf = env.dir() + QStringLiteral("/cli.pdf");
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    const int rc =
        CommandLine::run({QStringLiteral("print-task"), QStringLiteral("11"), QStringLiteral("--pdf"), pdf,
                          QStringLiteral("--copies"), QStringLiteral("2")},
                         out, err);
    // Exit code 0 and an empty error stream mean success.
    QCOMPARE(rc, 0);
    QVERIFY2(errText.isEmpty(), qPrintable(errText));
    // Each line holds a letter number, a tab and the recipient; there are three lines, one per
    // letter and not one per copy.
    QCOMPARE(outText, QStringLiteral("1\t张三\n2\t李四\n3\t王五\n"));
    QStringList pages = pdfPages(pdf);
    for (QString &p : pages)
        p = Compact(p);
    // With two copies each letter's page appears twice in a row, giving six pages.
    QCOMPARE(pages, (QStringList{QStringLiteral("尊敬的张三"), QStringLiteral("尊敬的张三"),
                                 QStringLiteral("尊敬的李四"), QStringLiteral("尊敬的李四"),
                                 QStringLiteral("尊敬的王五"), QStringLiteral("尊敬的王五")}));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 11")), QStringLiteral("3"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 11")), QStringLiteral("1"));
    // The command-line run leaves no run object behind once it returns.
    QCOMPARE(TPrintThread::RunCount(), 0);
}

// Each bad command line must fail with the expected exit code and message, print nothing and leave
// the task untouched; afterwards a stored body that is not a document must fail the run too.
void TestPrintRunPdf::commandLineErrors()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    addTask(env, 1, 1, people({QStringLiteral("张三")}));
    // args follow "print-task"; rc is the expected exit code; message is a substring the error
    // stream must contain.
    struct TCase
    {
        QStringList args;
        int rc;
        QString message;
    };
    const QString pdf = env.dir() + QStringLiteral("/x.pdf");
    // Going by the cases, argument errors exit with 2 and failures found once the arguments are
    // accepted, such as an unknown task, folder or printer, exit with 1.
    const QList<TCase> cases{
        {{QStringLiteral("1")}, 2, QStringLiteral("二者选一")},
        {{QStringLiteral("1"), QStringLiteral("--pdf"), pdf, QStringLiteral("--printer"),
          QStringLiteral("q")},
         2,
         QStringLiteral("二者选一")},
        {{QStringLiteral("--pdf"), pdf}, 2, QStringLiteral("缺少任务编号")},
        {{QStringLiteral("abc"), QStringLiteral("--pdf"), pdf}, 2, QStringLiteral("任务编号应是整数")},
        {{QStringLiteral("1"), QStringLiteral("--pdf"), pdf, QStringLiteral("--copies"), QStringLiteral("0")},
         2,
         QStringLiteral("份数")},
        {{QStringLiteral("1"), QStringLiteral("--pdf")}, 2, QStringLiteral("缺少参数值")},
        {{QStringLiteral("99"), QStringLiteral("--pdf"), pdf}, 1, QStringLiteral("没有这个任务")},
        {{QStringLiteral("1"), QStringLiteral("--pdf"), env.dir() + QStringLiteral("/no/such/x.pdf")},
         1,
         QStringLiteral("文件夹不存在")},
        {{QStringLiteral("1"), QStringLiteral("--printer"), QStringLiteral("no-such-queue-scrivora")},
         1,
         QStringLiteral("找不到打印机")},
    };
    for (const TCase &c : cases) {
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        // "print-task" is prepended so each case lists only the arguments under test.
        const int rc = CommandLine::run(QStringList{QStringLiteral("print-task")} + c.args, out, err);
        // On a mismatch, the failure message shows the arguments and the error text.
        QVERIFY2(rc == c.rc, qPrintable(c.args.join(QLatin1Char(' ')) + QStringLiteral(" -> ") + errText));
        QVERIFY2(errText.contains(c.message), qPrintable(errText));
        // No failing case may write a letter line to the output stream.
        QVERIFY(outText.isEmpty());
    }
    // None of the cases created the PDF or counted a letter.
    QVERIFY(!QFile::exists(pdf));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 1")), QStringLiteral("0"));

    // A stored body that is not a document fails the run: nothing printed, a non-zero exit.
    env.exec(QStringLiteral("UPDATE Tab_Mail SET ContentStream = X'00010203' WHERE XH = 1"));
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    QCOMPARE(CommandLine::run(
                 {QStringLiteral("print-task"), QStringLiteral("1"), QStringLiteral("--pdf"), pdf}, out, err),
             1);
    QVERIFY2(errText.contains(QStringLiteral("打印失败")), qPrintable(errText));
    QVERIFY(outText.isEmpty());
    // Failing to read the document leaves no output file.
    QVERIFY(!QFile::exists(pdf));
}

// The user's file appears only once the run has finished, and the database marks appear together
// with it, not letter by letter.
void TestPrintRunPdf::pdfAppearsWholeWithItsMarks()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    TFrmPrintTask page;
    const int row = page.AddTaskRow(addTask(
        env, 12, 1, people({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")})));
    const QString pdf = env.dir() + QStringLiteral("/whole.pdf");
    env.prompts().printToPdf = pdf;
    QStringList seen;
    // While the run prints, each callback records "number:fileExists:printedCount".
    printRow(page, row, [&](int number, const QString &) {
        // While the run writes, the user's file does not exist and nothing is marked.
        seen << QStringLiteral("%1:%2:%3")
                    .arg(number)
                    .arg(QFile::exists(pdf))
                    .arg(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")));
    });
    // For every letter the file is still absent and nothing is marked, so the file and the marks
    // appear only after the third letter.
    QCOMPARE(seen, (QStringList{QStringLiteral("1:0:0"), QStringLiteral("2:0:0"), QStringLiteral("3:0:0")}));
    QCOMPARE(pdfPageCount(pdf), 3);
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QStringLiteral("3"));
    // Finish and Status are read together, so "3/1" means all three counted and the task complete.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish || '/' || Status FROM Tab_Task WHERE XH = 12")),
             QStringLiteral("3/1"));
    // Only the user's file is left in the folder.
    QCOMPARE(QDir(env.dir()).entryList({QStringLiteral("*.pdf*"), QStringLiteral(".*.part")},
                                       QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("whole.pdf")});
}

// With the database file read-only, the run must refuse before writing a PDF it could not record.
void TestPrintRunPdf::readOnlyDatabasePrintsNothing()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    addTask(env, 13, 1, people({QStringLiteral("张三"), QStringLiteral("李四")}));
    // The shared connection is closed before the database file's permissions are changed.
    frmDbConnect->con.close();
    QTemporaryDir out;
    // The PDF goes to a separate temporary folder, not the environment's folder.
    const QString pdf = out.filePath(QStringLiteral("ro.pdf"));
    QString outText, errText;
    {
        TReadOnly readOnly(env.databasePath());
        // The test is skipped when the file's permissions cannot be taken away from the current
        // user.
        if (!readOnly.ok())
            QSKIP("this machine cannot make a file read-only for this user");
        QTextStream o(&outText), e(&errText);
        QCOMPARE(
            CommandLine::run(
                {QStringLiteral("print-task"), QStringLiteral("13"), QStringLiteral("--pdf"), pdf}, o, e),
            1);
        // The connection opened during the run is closed while the file is still read-only, before
        // readOnly goes out of scope.
        frmDbConnect->con.close();
    }
    // The user is told that the database is read-only and the print results cannot be recorded.
    QVERIFY2(errText.contains(QStringLiteral("数据库是只读的，无法记录打印结果！")), qPrintable(errText));
    QVERIFY(outText.isEmpty());
    QVERIFY(!QFile::exists(pdf));
}

// A small file system that is nearly full makes writing the PDF fail; nothing may be marked and no
// partial file may remain.
void TestPrintRunPdf::fullDiskMarksNothing()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    addTask(env, 14, 1, people({QStringLiteral("张三"), QStringLiteral("李四")}));
    // The test is skipped where such a small file system cannot be mounted.
    TSmallDisk disk(16);
    if (!disk.ok())
        QSKIP("mounting a small file system needs root");
    // Space on the small file system is taken up before the run, by the file "filler".
    disk.fill(4);
    const QString pdf = disk.path() + QStringLiteral("/full.pdf");
    QString outText, errText;
    QTextStream o(&outText), e(&errText);
    QCOMPARE(CommandLine::run(
                 {QStringLiteral("print-task"), QStringLiteral("14"), QStringLiteral("--pdf"), pdf}, o, e),
             1);
    QVERIFY2(errText.contains(QStringLiteral("磁盘空间不足")), qPrintable(errText));
    // Only "filler" remains, so no PDF and no temporary file is left on the disk.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("filler")});
    // With no file written, no recipient is marked and Finish stays 0.
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QStringLiteral("0"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 14")), QStringLiteral("0"));
}

// QTEST_MAIN creates the application object and runs every test slot of TestPrintRunPdf.
QTEST_MAIN(TestPrintRunPdf)
#include "tst_printrun_pdf.moc"
