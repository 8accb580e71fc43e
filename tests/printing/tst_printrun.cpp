/*
 * Prints merged letters end to end and checks the results: templates and tasks are written
 * straight into Tab_Mail, Tab_Task and Tab_Client, then printed from the task page, from a
 * TPrintThread built in the test, or through CommandLine::run. Results are read back from the task
 * grid, from the database, from the produced PDF through poppler's command-line tools, and from
 * jobs held on a CUPS queue made for the test. Each test builds its own TTestEnv; its prompts()
 * answer the printer dialog with a PDF path or a queue name, and its pub() collects messages,
 * errors and questions and supplies queued answers. A template must be stored before its task is
 * printed, and a grid row must be added with AddTaskRow before printRow can press "打印" on it.
 * Queue tests skip themselves when the machine's scheduler cannot take a cups-pdf queue.
 */
#include "CupsScheduler.h"
#include "FileSystemLimits.h"
#include "ModalDialogs.h"
#include "PdfTools.h"
#include "TestEnv.h"

#include "app/CommandLine.h"
#include "app/UntMain.h"
#include "data/Compression.h"
#include "data/SqlFormat.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "platform/grid/TDataGrid.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichPrint.h"
#include "platform/ui/Clock.h"
#include "printing/ActiveRuns.h"
#include "printing/JobWatch.h"
#include "printing/LetterMerge.h"
#include "printing/PreviewFrm.h"
#include "printing/UntAddTask.h"
#include "printing/UntPrintTask.h"
#include "printing/UntPrintThread.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <unistd.h>

namespace {
// The family every template body and the A5 design are set in; initTestCase stops the case without
// it, and threeRecipientsPrintToOnePdf looks for it among the PDF's embedded fonts.
const QString HandFont = QStringLiteral("AR PL UKai CN");

using PdfTools::Compact;
using PdfTools::RunTool;

// Short names for the page texts and page count of a produced PDF, as PdfTools reads them.
QStringList pdfPages(const QString &pdf)
{
    return PdfTools::Pages(pdf);
}

int pdfPageCount(const QString &pdf)
{
    return PdfTools::PageCount(pdf);
}

// A template body: one paragraph per text, all in the handwriting font.
QByteArray templateStream(const QStringList &paragraphs)
{
    // A block is inserted only between texts, so N paragraphs give N blocks with no empty block at
    // the start; every run of text carries the 16 pt handwriting format.
    TRichDocument doc;
    QTextCursor cursor(doc.body());
    QTextCharFormat format;
    format.setFontFamilies({HandFont});
    format.setFontPointSize(16);
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(paragraphs.at(i), format);
    }
    // Saved in the native form and compressed exactly as compressed() does, which is the form
    // addTemplateBytes stores in ContentStream.
    QByteArray bytes = doc.SaveNative();
    CompressStream(bytes, 2);
    return bytes;
}

// Declared ahead because their definitions sit in the second anonymous-namespace block further
// down; runCommand's default arguments live only here, so the later definition must not repeat
// them.
void addTemplateBytes(int xh, const QByteArray &compressed);
void designA5Letter(TRichDocument &doc);
QByteArray compressed(const TRichDocument &doc);
int runCommand(const QStringList &args, QString *errText = nullptr, QString *outText = nullptr);

// Shortcut for the plain templates most tests use: one stored row whose body is the given
// paragraphs.
void addTemplate(int xh, const QStringList &paragraphs)
{
    addTemplateBytes(xh, templateStream(paragraphs));
}

void addTemplateBytes(int xh, const QByteArray &compressed)
{
    // The application's shared query on the application's connection, so the row lands in the same
    // database the print run later reads.
    TADOQuery &q = ADOData->ADOQry;
    q.setConnection(&frmDbConnect->con);
    // The filter matches no existing row; opening it only yields an empty set with Tab_Mail's
    // columns to append to.
    q.setSQL(QStringLiteral("SELECT * FROM Tab_Mail WHERE XH = -1"));
    q.Open();
    q.Append();
    // XH is the number a task names in MailID; the title is built from it, e.g. xh 2 gives 模板2,
    // and Status 1 with c_Default 0 is stored for every row.
    q.SetInt(QStringLiteral("XH"), xh);
    q.SetStr(QStringLiteral("Title"), QStringLiteral("模板%1").arg(xh));
    q.SetInt(QStringLiteral("Status"), 1);
    q.SetInt(QStringLiteral("c_Default"), 0);
    // The body goes in already compressed; a MailID for which this helper was never called, such
    // as 42 later on, has no template row at all.
    q.SetBlob(QStringLiteral("ContentStream"), compressed);
    q.Post();
    q.Close();
}

// One recipient as Tab_Client stores it: the order code and the name that replaces #姓名#.
struct TRecipient
{
    QString dealCode;
    QString name;
};

// A task with its recipients in the database; the row for the task list.
TNewTask addTask(TTestEnv &env, int xh, int mailID, const QList<TRecipient> &recipients, int finish = 0,
                 int status = 0)
{
    // Total is the number of recipients, so an empty list gives a task with Total 0; finish and
    // status let a test start from a task already counted as done.
    env.exec(
        FormatSQL(QStringLiteral("INSERT INTO Tab_Task (XH, TaskName, CreateTime, Total, Finish, Status, "
                                 "Mail, MailID) VALUES (%d, '%s', %f, %d, %d, %d, '%s', %d)"),
                  {xh, QStringLiteral("20260101-%1").arg(xh), Clock::now(), int(recipients.size()), finish,
                   status, QStringLiteral("模板"), mailID}));
    // Every recipient starts unprinted and belongs to this task through TaskID.
    for (const TRecipient &r : recipients)
        env.exec(FormatSQL(QStringLiteral("INSERT INTO Tab_Client (dealCode, receiverName, printed, TaskID) "
                                          "VALUES ('%s', '%s', 0, %d)"),
                           {r.dealCode, r.name, xh}));
    // The returned row mirrors what was inserted so AddTaskRow can show the task without reading
    // the database; tests that print by task number alone ignore it.
    TNewTask task;
    task.xh = xh;
    task.name = QStringLiteral("20260101-%1").arg(xh);
    task.createTime = Clock::now();
    task.total = int(recipients.size());
    task.mail = QStringLiteral("模板");
    task.mailID = mailID;
    return task;
}

// Order codes are the prefix plus a 1-based index, e.g. two names with prefix "A" give A1 and A2.
// Tests with two tasks in one database pass different prefixes, since a code shared by two tasks
// marks both tasks' rows.
QList<TRecipient> people(const QStringList &names, const QString &prefix = QStringLiteral("D"))
{
    QList<TRecipient> list;
    for (qsizetype i = 0; i < names.size(); ++i)
        list.append({prefix + QString::number(i + 1), names.at(i)});
    return list;
}

// Snapshot of one task row as the grid shows it: finished and unfinished counts, progress
// percentage and status text.
struct TRowCells
{
    int finished, unfinished, progress;
    QString status;
};

// Cells are read by row index, not by task number; after rows are deleted the caller must pass the
// row's current index.
TRowCells rowCells(TFrmPrintTask &page, int row)
{
    TDataGrid *g = page.gridTask;
    return {g->CellInt(row, QStringLiteral("Finished")), g->CellInt(row, QStringLiteral("UnFinished")),
            g->CellProgress(row, QStringLiteral("progress")), g->CellText(row, QStringLiteral("Status"))};
}

// Presses "打印" on a row and waits until the run has ended and released itself.
// Returns the names of the letters in the order they were reported.
QStringList printRow(TFrmPrintTask &page, int row,
                     const std::function<void(int, const QString &)> &onLetter = {})
{
    // Selecting alone does not refresh the buttons; UpdateToolBarState must run before the click
    // or btnStart may still be disabled.
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();
    page.btnStart->click();
    // A QPointer because the run object goes away by itself when it ends; its turning null is the
    // end waited for below.
    QPointer<TPrintThread> run = page.FPrintThread;
    QStringList names;
    // No run was made, e.g. when the page refused the task before starting; the empty list then
    // tells the caller nothing was printed.
    if (!run)
        return names;
    // With the page as context object the lambda runs in the page's thread, delivered while
    // qWaitFor below spins the event loop, so names and the caller's callback see letters in
    // report order.
    QObject::connect(run, &TPrintThread::LetterPrinted, &page,
                     [&names, onLetter](int number, const QString &name) {
                         names << name;
                         if (onLetter)
                             onLetter(number, name);
                     });
    // Two minutes at most; a timeout only warns, so the caller's comparisons then fail showing the
    // names gathered so far.
    if (!QTest::qWaitFor([&] { return run.isNull(); }, 120000))
        qWarning("run did not end");
    return names;
}

// Waits for a run the test made itself.
void waitForRun(QPointer<TPrintThread> &run)
{
    // QVERIFY here returns only from this helper, so a timed-out wait fails the test while the
    // caller's next steps still run.
    QVERIFY(QTest::qWaitFor([&] { return run.isNull(); }, 120000));
}
} // namespace

// QtTest runs the private slots in declaration order, initTestCase first; each test builds its own
// TTestEnv, so tests share no rows.
class TestPrintRun : public QObject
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
    void cupsQueueGetsOneJobPerLetter();
    void refusedJobLeavesItsLetterUnprinted();
    void stoppedQueueAskedBeforeFirstLetter();
    void cancelledJobMakesItsLetterUnprinted();
    void windowTellsWhyARunStopped();
    void commandLineKnowsThePrintersPapers();
    void reprintOnAPrinterIsMarkedWhenAccepted();
    void dialogChoicesArriveAsJobAttributes();
    void lettersTakeTheTemplatesPage();
    void letterPaperPrintsOnlyWhenAsked_data();
    void letterPaperPrintsOnlyWhenAsked();
    void newTemplatePageOptions();
    void previewsShowRealLetters();
    void eachRecipientHasOneHand();
    void pdfAppearsWholeWithItsMarks();
    void readOnlyDatabasePrintsNothing();
    void fullDiskMarksNothing();
};

void TestPrintRun::initTestCase()
{
    // Page texts and the embedded-font check depend on this family; without it the whole case
    // stops here, naming the package to install.
    QVERIFY2(QFontDatabase::families().contains(HandFont), "fonts-arphic-ukai is not installed");
}

void TestPrintRun::threeRecipientsPrintToOnePdf()
{
    TTestEnv env;
    // Three placeholders: #姓名# is the full name, #姓# its first character, #今天# the date of the
    // clock fixed next.
    addTemplate(1, {QStringLiteral("亲爱的#姓名#："), QStringLiteral("#姓#先生您好，#今天#")});
    // Fixed before anything prints, so the merged date is known when the expected text is built.
    Clock::setFixed(QDateTime(QDate(2026, 6, 1), QTime(9, 0)));
    const QStringList names{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};
    TFrmPrintTask page;
    const int row = page.AddTaskRow(addTask(env, 7, 1, people(names)));
    const QString pdf = env.dir() + QStringLiteral("/letters.pdf");
    // Setting printToPdf answers the printer dialog with a PDF file at that path.
    env.prompts().printToPdf = pdf;

    // Started by hand rather than with printRow so the button states can be checked right after
    // the click, before the run ends.
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();
    page.btnStart->click();
    // "打印" is taken, "暂停" offered, until the list's next refresh.
    QVERIFY(!page.btnStart->isEnabled());
    QVERIFY(!page.U1->isEnabled());
    QVERIFY(page.btnStop->isEnabled());
    QVERIFY(page.S1->isEnabled());
    // The run counts as active while it lives; the count is back to zero once it is released.
    QCOMPARE(ActiveRuns::count(), 1);
    QPointer<TPrintThread> run = page.FPrintThread;
    QVERIFY(run);
    QCOMPARE(run->TaskXH(), 7);
    QCOMPARE(run->MailID(), 1);
    // The run keeps the task number, template number and grid row it was started for.
    QCOMPARE(run->SelectRow(), row);
    QStringList reported;
    connect(run, &TPrintThread::LetterPrinted, &page, [&](int, const QString &n) { reported << n; });
    waitForRun(run);

    QCOMPARE(reported, names);
    // One dialog for the whole run, not one per letter.
    QCOMPARE(env.prompts().printerDialogs, 1);
    QCOMPARE(ActiveRuns::count(), 0);
    const TRowCells cells = rowCells(page, row);
    QCOMPARE(cells.finished, 3);
    QCOMPARE(cells.unfinished, 0);
    QCOMPARE(cells.progress, 100);
    QCOMPARE(cells.status, QStringLiteral("完成"));
    // The database agrees with the grid: Finish 3, Status 1, and all three recipients marked
    // printed.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 7")), QStringLiteral("3"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 7")), QStringLiteral("1"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE TaskID = 7 AND printed = 1")),
             QStringLiteral("3"));

    // One file, one letter per page, each with its own recipient only.
    QCOMPARE(pdfPageCount(pdf), 3);
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 3);
    // Each page is compared whole, e.g. page 2 must read 亲爱的李四：李先生您好， followed by the fixed date
    // written with dots.
    for (int i = 0; i < 3; ++i) {
        const QString text = Compact(pages.at(i));
        const QString expected = QStringLiteral("亲爱的") + names.at(i) + QStringLiteral("：") +
                                 names.at(i).left(1) + QStringLiteral("先生您好，2026.06.01");
        // NFKC turns full-width punctuation such as the colon into its plain form, which is the
        // form the extracted text is compared in.
        QCOMPARE(text, expected.normalized(QString::NormalizationForm_KC));
        // No other recipient's name may appear on a page, and no placeholder may survive unmerged.
        for (int j = 0; j < 3; ++j)
            if (j != i)
                QVERIFY2(!text.contains(names.at(j)), qPrintable(text));
        QVERIFY(!text.contains(QLatin1Char('#')));
    }
    // Set in the template's handwriting font, embedded.
    const QString fonts = RunTool(QStringLiteral("pdffonts"), {pdf});
    // The first pdffonts line naming UKai; a " yes " field in it is taken as the embedded column.
    const QString line = fonts.split(QLatin1Char('\n')).filter(QStringLiteral("UKai")).value(0);
    QVERIFY2(!line.isEmpty(), qPrintable(fonts));
    QVERIFY2(line.contains(QStringLiteral(" yes ")), qPrintable(line));
}

void TestPrintRun::progressOfEightLetters()
{
    TTestEnv env;
    // One placeholder per letter keeps each page to just the recipient's name.
    addTemplate(1, {QStringLiteral("#姓名#")});
    QStringList names;
    for (int i = 1; i <= 8; ++i)
        names << QStringLiteral("收信人%1").arg(i);
    TFrmPrintTask page;
    const int row = page.AddTaskRow(addTask(env, 1, 1, people(names)));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/eight.pdf");
    QList<int> progress;
    QStringList status;
    // Read inside the letter callback, so each value is the cell as it stands right after that
    // letter is reported.
    printRow(page, row, [&](int, const QString &) {
        progress << page.gridTask->CellProgress(row, QStringLiteral("progress"));
        status << page.gridTask->CellText(row, QStringLiteral("Status"));
    });
    // Integer percentages of k letters out of 8, rounded down: 1/8 is 12.5 and shows 12, 3/8 shows
    // 37, 8/8 shows 100.
    QCOMPARE(progress, (QList<int>{12, 25, 37, 50, 62, 75, 87, 100}));
    // The status turns to 完成 only with the eighth letter, never earlier.
    QCOMPARE(status.count(QStringLiteral("完成")), 1);
    QCOMPARE(status.last(), QStringLiteral("完成"));
    QCOMPARE(pdfPageCount(env.prompts().printToPdf), 8);
}

void TestPrintRun::cancelledDialogPrintsNothing()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    TFrmPrintTask page;
    const int row =
        page.AddTaskRow(addTask(env, 1, 1, people({QStringLiteral("张三"), QStringLiteral("李四")})));
    env.prompts().printToPdf.clear(); // the dialog is cancelled
    const QStringList printed = printRow(page, row);
    QVERIFY(printed.isEmpty());
    // The dialog is still shown once; cancelling it counts nothing.
    QCOMPARE(env.prompts().printerDialogs, 1);
    const TRowCells cells = rowCells(page, row);
    QCOMPARE(cells.finished, 0);
    QCOMPARE(cells.unfinished, 2);
    QCOMPARE(cells.progress, 0);
    QCOMPARE(cells.status, QStringLiteral("未完成"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 1")), QStringLiteral("0"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QStringLiteral("0"));
    // Cancelling is silent: no PDF of any name in the folder, no message box and no error.
    QVERIFY(QDir(env.dir()).entryList({QStringLiteral("*.pdf")}).isEmpty());
    QVERIFY(env.pub().messages.isEmpty());
    QVERIFY(env.pub().errors.isEmpty());
}

void TestPrintRun::orderCodeSharedByTwoTasks()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    TFrmPrintTask page;
    // Both tasks carry the order code SHARED, each beside one code of its own.
    const int rowA = page.AddTaskRow(addTask(env, 1, 1,
                                             {{QStringLiteral("SHARED"), QStringLiteral("张三")},
                                              {QStringLiteral("A2"), QStringLiteral("李四")}}));
    const int rowB = page.AddTaskRow(addTask(env, 2, 1,
                                             {{QStringLiteral("SHARED"), QStringLiteral("张三")},
                                              {QStringLiteral("B2"), QStringLiteral("赵六")}}));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/a.pdf");
    QCOMPARE(printRow(page, rowA).size(), 2);
    // The other task's row of the same order is marked printed, its counters are not touched.
    QCOMPARE(
        env.scalar(QStringLiteral("SELECT printed FROM Tab_Client WHERE TaskID = 2 AND dealCode = 'SHARED'")),
        QStringLiteral("1"));
    QCOMPARE(
        env.scalar(QStringLiteral("SELECT printed FROM Tab_Client WHERE TaskID = 2 AND dealCode = 'B2'")),
        QStringLiteral("0"));
    // Task 2's Finish and Status stay at 0 though one of its rows is now marked, and so does its
    // grid row.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 2")), QStringLiteral("0"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 2")), QStringLiteral("0"));
    QCOMPARE(rowCells(page, rowB).finished, 0);
    QCOMPARE(rowCells(page, rowA).status, QStringLiteral("完成"));
}

void TestPrintRun::quotesInOrderCodes()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    TFrmPrintTask page;
    // The second code would mark every order printed if it were pasted into the statement.
    const int row = page.AddTaskRow(addTask(env, 1, 1,
                                            {{QStringLiteral("O'Brien-1"), QStringLiteral("O'Brien")},
                                             {QStringLiteral("x' OR '1'='1"), QStringLiteral("李四")}}));
    // A task outside the one printed; had a quote in a code ended a string in the marking
    // statement, this row would be marked too.
    addTask(env, 2, 1, people({QStringLiteral("旁人")}, QStringLiteral("OTHER")));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/q.pdf");
    // Names come back in insertion order with their quotes intact.
    QCOMPARE(printRow(page, row), (QStringList{QStringLiteral("O'Brien"), QStringLiteral("李四")}));
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE TaskID = 1 AND printed = 1")),
             QStringLiteral("2"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT printed FROM Tab_Client WHERE TaskID = 2")),
             QStringLiteral("0"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 1")), QStringLiteral("2"));
    // The apostrophe also survives the merge onto the page.
    QVERIFY(Compact(pdfPages(env.prompts().printToPdf).value(0)).contains(QStringLiteral("O'Brien")));
}

void TestPrintRun::pauseAfterSecondThenPrintAgain()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    const QStringList names{QStringLiteral("甲一"), QStringLiteral("乙二"), QStringLiteral("丙三"),
                            QStringLiteral("丁四"), QStringLiteral("戊五")};
    TFrmPrintTask page;
    const int row = page.AddTaskRow(addTask(env, 3, 1, people(names)));
    const QString first = env.dir() + QStringLiteral("/first.pdf");
    env.prompts().printToPdf = first;
    // Pressing "暂停" inside the callback of letter 2 stops the run after that letter.
    const QStringList run1 = printRow(page, row, [&](int number, const QString &) {
        if (number == 2)
            page.btnStop->click();
    });
    // Exactly the first two names; the stopped run's PDF is still a complete file of 2 pages.
    QCOMPARE(run1, names.mid(0, 2));
    // Once the run has ended the page offers "打印" again and withdraws "暂停".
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
    // The status is read right after each letter of the second run.
    const QStringList run2 = printRow(page, row, [&](int, const QString &) {
        statusAfter << page.gridTask->CellText(row, QStringLiteral("Status"));
    });
    QCOMPARE(run2, names);
    QCOMPARE(run1.size() + run2.size(), 7);
    // Traced: the first run counted 2, so the total of 5 is reached at the third letter of the
    // second run (2 + 3), and from then on the row reads 完成.
    QCOMPARE(statusAfter,
             (QStringList{QStringLiteral("未完成"), QStringLiteral("未完成"), QStringLiteral("完成"),
                          QStringLiteral("完成"), QStringLiteral("完成")}));
    const TRowCells cells = rowCells(page, row);
    // The counter stops at the total: 5, not the 2 + 5 letters printed across both runs.
    QCOMPARE(cells.finished, 5);
    QCOMPARE(cells.unfinished, 0);
    QCOMPARE(cells.progress, 100);
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 3")), QStringLiteral("5"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 3")), QStringLiteral("1"));
    QCOMPARE(pdfPageCount(second), 5);
}

void TestPrintRun::finishedTaskPrintedAgain()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    TFrmPrintTask page;
    // Inserted with Finish 3 and Status 1 and the grid set to match, so the run starts from a
    // finished task.
    TNewTask task = addTask(
        env, 4, 1, people({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")}), 3, 1);
    const int row = page.AddTaskRow(task);
    page.gridTask->SetCellInt(row, QStringLiteral("Finished"), 3);
    page.gridTask->SetCellInt(row, QStringLiteral("UnFinished"), 0);
    page.gridTask->SetCellProgress(row, QStringLiteral("progress"), 100);
    page.gridTask->SetCellText(row, QStringLiteral("Status"), QStringLiteral("完成"));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/again.pdf");
    // All three are printed again, and the counters stay at the total of 3 instead of growing to
    // 6.
    QCOMPARE(printRow(page, row).size(), 3);
    const TRowCells cells = rowCells(page, row);
    QCOMPARE(cells.finished, 3);
    QCOMPARE(cells.unfinished, 0);
    QCOMPARE(cells.progress, 100);
    QCOMPARE(cells.status, QStringLiteral("完成"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 4")), QStringLiteral("3"));
    QCOMPARE(pdfPageCount(env.prompts().printToPdf), 3);
}

void TestPrintRun::deletedTemplatePrintsEmptyLetters()
{
    // Blank sheets counted as letters would be lost letters: the task is refused instead.
    TTestEnv env;
    TFrmPrintTask page;
    // MailID 42 has no row in Tab_Mail, since no template was added in this test.
    const int row =
        page.AddTaskRow(addTask(env, 5, 42, people({QStringLiteral("张三"), QStringLiteral("李四")})));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/empty.pdf");
    QVERIFY(printRow(page, row).isEmpty());
    // The refusal is a single message box with this exact text, and no file is created.
    QCOMPARE(env.pub().messages, QStringList{QStringLiteral("信件模板不存在或内容为空！")});
    QVERIFY(!QFile::exists(env.prompts().printToPdf));
    QCOMPARE(rowCells(page, row).status, QStringLiteral("未完成"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 5")), QStringLiteral("0"));
}

void TestPrintRun::failedMarkRecordsNothingOfTheLetter()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    // Printed by number alone, without a page or grid.
    addTask(env, 6, 1, people({QStringLiteral("张三"), QStringLiteral("李四")}));
    // Tab_TaskClient is a table the marking step writes to, as the expected error text shows;
    // dropping it makes that step fail at the first letter.
    env.exec(QStringLiteral("DROP TABLE Tab_TaskClient"));
    // A letter's marks and counters are one transaction: the failing first statement takes the
    // others with it, and the run ends with the reason.
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    const QString pdf = env.dir() + QStringLiteral("/chain.pdf");
    // Exit code 1 is a failed run, as opposed to 2 for misuse of the command.
    QCOMPARE(CommandLine::run(
                 {QStringLiteral("print-task"), QStringLiteral("6"), QStringLiteral("--pdf"), pdf}, out, err),
             1);
    // The reason given names the missing table.
    QVERIFY2(errText.contains(QLatin1String("Tab_TaskClient")), qPrintable(errText));
    // Letters that cannot be recorded are not delivered either: no file, no marks.
    QVERIFY(!QFile::exists(pdf));
    // The run writes through hidden ".part" files, as pdfAppearsWholeWithItsMarks shows;
    // QDir::Hidden is needed to list them, and none may be left behind.
    QCOMPARE(QDir(env.dir()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden),
             QStringList());
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QStringLiteral("0"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 6")), QStringLiteral("0"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 6")), QStringLiteral("0"));
}

void TestPrintRun::rowGoneMeanwhile()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    TFrmPrintTask page;
    const QList<TRecipient> two = people({QStringLiteral("张三"), QStringLiteral("李四")});
    // Task 2 sits in the middle row between one-recipient tasks 1 and 3, whose codes are prefixed
    // X and Y so they differ from task 2's.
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
    // Deleted right after the click, before the run reaches its first letter.
    page.gridTask->DeleteRow(0);
    waitForRun(run);
    // Task 2 has moved up to row 0 and carries the counts; task 3's row, now at the index the run
    // was started with, keeps 0.
    QCOMPARE(page.gridTask->CellInt(0, QStringLiteral("XH")), 2);
    QCOMPARE(rowCells(page, 0).finished, 2);
    QCOMPARE(rowCells(page, 0).status, QStringLiteral("完成"));
    QCOMPARE(rowCells(page, 1).finished, 0);
    QCOMPARE(rowCells(page, 1).status, QStringLiteral("未完成"));

    // The row is gone altogether: the run goes on and only the database is updated; the task's
    // completion then follows the database's counters.
    env.exec(QStringLiteral("UPDATE Tab_Task SET Finish = 0, Status = 0 WHERE XH = 2"));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/gone.pdf");
    row = 0;
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();
    page.btnStart->click();
    run = page.FPrintThread;
    // Row 0 holds task 2 here; after deleting it, row 0 is task 3's.
    page.gridTask->DeleteRow(row);
    waitForRun(run);
    // The file still holds both letters though the row is gone.
    QCOMPARE(pdfPageCount(env.prompts().printToPdf), 2);
    QCOMPARE(rowCells(page, 0).finished, 0);
    // The database alone takes the count, and with Finish 2 of Total 2 the task becomes done.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 2")), QStringLiteral("2"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 2")), QStringLiteral("1"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 3")), QStringLiteral("0"));
}

void TestPrintRun::taskWithoutRecipients()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    TFrmPrintTask page;
    // A task with Total 0 and no Tab_Client rows.
    const int row = page.AddTaskRow(addTask(env, 8, 1, {}));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/none.pdf");
    // No letter and no file, and the task is not counted as done: 0 of 0 does not set Status 1.
    QVERIFY(printRow(page, row).isEmpty());
    QVERIFY(!QFile::exists(env.prompts().printToPdf));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 8")), QStringLiteral("0"));
    QCOMPARE(rowCells(page, row).status, QStringLiteral("未完成"));
}

void TestPrintRun::twoRunsKeepTheirOwnTemplates()
{
    TTestEnv env;
    // The two templates differ in their leading text, so each page shows which template it came
    // from.
    addTemplate(1, {QStringLiteral("甲模板 #姓名#")});
    addTemplate(2, {QStringLiteral("乙模板 #姓名#")});
    QStringList names;
    for (int i = 1; i <= 6; ++i)
        names << QStringLiteral("客%1").arg(i);
    // The same names in both tasks, codes prefixed A and B so the tasks share no order code.
    addTask(env, 1, 1, people(names, QStringLiteral("A")));
    addTask(env, 2, 2, people(names, QStringLiteral("B")));
    const QString pdfA = env.dir() + QStringLiteral("/a.pdf");
    const QString pdfB = env.dir() + QStringLiteral("/b.pdf");
    QList<QPointer<TPrintThread>> runs;
    for (int task : {1, 2}) {
        // Built directly, without a page: the printer-setup callback replaces the dialog, and
        // returning true lets the run go on with the printer as set.
        auto *run = new TPrintThread;
        run->setTaskXH(task);
        run->setMailID(task);
        const QString pdf = task == 1 ? pdfA : pdfB;
        run->setPrinterSetup([pdf](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        runs << run;
    }
    // Both are started before either is waited for, so the runs overlap and ActiveRuns counts
    // both.
    for (const auto &run : runs)
        run->start();
    QCOMPARE(ActiveRuns::count(), 2);
    // Waits on each QPointer until its run has released itself.
    for (auto &run : runs)
        waitForRun(run);
    QCOMPARE(ActiveRuns::count(), 0);
    const QStringList a = pdfPages(pdfA);
    const QStringList b = pdfPages(pdfB);
    QCOMPARE(a.size(), 6);
    QCOMPARE(b.size(), 6);
    // Page i of each file is the i-th recipient after that file's own template text.
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(Compact(a.at(i)), QStringLiteral("甲模板") + names.at(i));
        QCOMPARE(Compact(b.at(i)), QStringLiteral("乙模板") + names.at(i));
    }
    // Without a grid the task's completion follows the database.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 2")), QStringLiteral("1"));
}

void TestPrintRun::pauseActsOnTheLatestRunOnly()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    QStringList names;
    // 25 recipients keep run A busy long enough for run B to start while it prints.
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
    // Waits until run A has had its dialog and taken pdfA; only then is printToPdf switched for
    // run B.
    QVERIFY(QTest::qWaitFor([&] { return env.prompts().printerDialogs == 1; }, 60000));

    // The list's refresh offers "打印" again while the first run prints.
    env.prompts().printToPdf = pdfB;
    page.gridTask->SelectRow(rowB);
    page.UpdateToolBarState();
    // The refresh enables "打印" again though run A is still printing.
    QVERIFY(page.btnStart->isEnabled());
    page.btnStart->click();
    QPointer<TPrintThread> runB = page.FPrintThread;
    // FPrintThread now points at run B, a different object from run A.
    QVERIFY(runB && runB != runA);
    // "暂停" pressed after run B's first letter must stop run B only.
    connect(runB, &TPrintThread::LetterPrinted, &page, [&](int number, const QString &) {
        if (number == 1)
            page.btnStop->click();
    });
    waitForRun(runA);
    waitForRun(runB);
    // Run A prints all 25 letters; run B stops after one, and task 2's Finish is 1.
    QCOMPARE(pdfPageCount(pdfA), 25);
    QCOMPARE(pdfPageCount(pdfB), 1);
    QCOMPARE(rowCells(page, rowA).status, QStringLiteral("完成"));
    QCOMPARE(rowCells(page, rowB).finished, 1);
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 2")), QStringLiteral("1"));
}

void TestPrintRun::copiesRepeatPagesInAFile()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    addTask(env, 1, 1, people({QStringLiteral("张三"), QStringLiteral("李四")}));
    // Two passes, collated and not, into differently named files.
    for (bool collate : {true, false}) {
        const QString pdf = env.dir() + QStringLiteral("/copies%1.pdf").arg(collate);
        QPointer<TPrintThread> run = new TPrintThread;
        run->setTaskXH(1);
        run->setMailID(1);
        run->setPrinterSetup([pdf, collate](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            // Two copies of every letter.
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

void TestPrintRun::closingMainWindowStopsRuns()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    QStringList names;
    // 30 letters, so the run is still printing when the window closes after the third.
    for (int i = 1; i <= 30; ++i)
        names << QStringLiteral("客%1").arg(i);
    const QString pdf = env.dir() + QStringLiteral("/closing.pdf");
    env.prompts().printToPdf = pdf;
    int letters = 0;
    {
        // The main window holds the task page; the scope destroys the window before the final
        // checks.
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
        // With the window as context the lambda stops firing once the window is gone; letters
        // keeps the number of the latest letter reported.
        connect(run, &TPrintThread::LetterPrinted, &window, [&](int number, const QString &) {
            letters = number;
            // The flag keeps close() from being called a second time.
            if (number == 3 && !closed) {
                closed = true;
                window.close();
            }
        });
        QVERIFY(QTest::qWaitFor([&] { return closed; }, 120000));
        // The close waited for the run: it has ended and been released.
        QVERIFY(run.isNull());
        QCOMPARE(TPrintThread::RunCount(), 0);
        QCOMPARE(ActiveRuns::count(), 0);
    }
    QTest::qWait(50); // late deliveries of a dropped hand-over find nothing to do
    // At least the three reported before the close, and fewer than all 30: the close cut the run
    // short.
    QVERIFY(letters >= 3);
    QVERIFY(letters < names.size());
    // Every letter on paper is counted, and the file is complete.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 9")),
             QString::number(letters));
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QString::number(letters));
    // Finish, the marked rows and the PDF's pages all equal the number of the last letter
    // reported.
    QCOMPARE(pdfPageCount(pdf), letters);
}

void TestPrintRun::commandLinePrintsToPdf()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("尊敬的#姓名#")});
    addTask(env, 11, 1, people({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")}));
    const QString pdf = env.dir() + QStringLiteral("/cli.pdf");
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // --copies 2 prints each letter twice, one after the other, in the one file.
    const int rc =
        CommandLine::run({QStringLiteral("print-task"), QStringLiteral("11"), QStringLiteral("--pdf"), pdf,
                          QStringLiteral("--copies"), QStringLiteral("2")},
                         out, err);
    QCOMPARE(rc, 0);
    QVERIFY2(errText.isEmpty(), qPrintable(errText));
    // stdout gets one line per letter: its number, a tab, the name.
    QCOMPARE(outText, QStringLiteral("1\t张三\n2\t李四\n3\t王五\n"));
    QStringList pages = pdfPages(pdf);
    for (QString &p : pages)
        p = Compact(p);
    QCOMPARE(pages, (QStringList{QStringLiteral("尊敬的张三"), QStringLiteral("尊敬的张三"),
                                 QStringLiteral("尊敬的李四"), QStringLiteral("尊敬的李四"),
                                 QStringLiteral("尊敬的王五"), QStringLiteral("尊敬的王五")}));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 11")), QStringLiteral("3"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 11")), QStringLiteral("1"));
    // No run object outlives the command.
    QCOMPARE(TPrintThread::RunCount(), 0);
}

void TestPrintRun::commandLineErrors()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    addTask(env, 1, 1, people({QStringLiteral("张三")}));
    // One command-line case: the arguments after "print-task", the exit code expected and a piece
    // of the error text.
    struct TCase
    {
        QStringList args;
        int rc;
        QString message;
    };
    const QString pdf = env.dir() + QStringLiteral("/x.pdf");
    // Exit code 2 is misuse: neither or both of --pdf and --printer, a missing or non-integer task
    // number, zero copies, an option without its value. Exit code 1 is a well-formed command that
    // fails: an unknown task, a PDF folder that does not exist, an unknown queue.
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
    // Every case must also leave stdout empty.
    for (const TCase &c : cases) {
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        const int rc = CommandLine::run(QStringList{QStringLiteral("print-task")} + c.args, out, err);
        QVERIFY2(rc == c.rc, qPrintable(c.args.join(QLatin1Char(' ')) + QStringLiteral(" -> ") + errText));
        QVERIFY2(errText.contains(c.message), qPrintable(errText));
        QVERIFY(outText.isEmpty());
    }
    // None of the cases creates the PDF or counts a letter.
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
    QVERIFY(!QFile::exists(pdf));
}

namespace {

// A cups-pdf queue of one test on the machine's scheduler, removed again at the end. Its jobs are
// held, so they keep their names and attributes for reading back.
class TTestQueue
{
public:
    // The name joins the tag and the process id, so queues of two test processes at once cannot
    // collide; the default model is the cups-pdf PPD.
    explicit TTestQueue(const QString &tag,
                        const QString &model = QStringLiteral("lsb/usr/cups-pdf/CUPS-PDF_opt.ppd"))
        : name(QStringLiteral("scrivora_%1_%2").arg(tag).arg(QCoreApplication::applicationPid())),
          m_model(model)
    {
    }
    // Removes the queue only if add() made it, so a skipped test leaves the scheduler as it found
    // it.
    ~TTestQueue()
    {
        if (m_added)
            QProcess::execute(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name});
    }
    // Failure comes back as a reason rather than an abort, so ADD_QUEUE can skip the test.
    bool add(QString *why)
    {
        // TCupsScheduler must first be able to provide a running scheduler.
        if (!m_cups.ensure(why))
            return false;
        QProcess add;
        // Makes an enabled (-E) queue on the cups-pdf backend; job-hold-until-default=indefinite
        // holds every job, so jobs stay listed with their attributes.
        add.start(QStringLiteral("lpadmin"),
                  {QStringLiteral("-p"), name, QStringLiteral("-v"), QStringLiteral("cups-pdf:/"),
                   QStringLiteral("-E"), QStringLiteral("-m"), m_model, QStringLiteral("-o"),
                   QStringLiteral("job-hold-until-default=indefinite")});
        // Added means lpadmin finished within 30 s with exit code 0.
        m_added = add.waitForFinished(30000) && add.exitCode() == 0;
        if (!m_added)
            *why = QStringLiteral("a cups-pdf queue cannot be added");
        return m_added;
    }
    // cupsreject, cupsaccept, cupsdisable, cupsenable with an optional reason.
    void set(const QString &tool, const QString &reason = {}) const
    {
        // The -r reason goes before the queue name, e.g. set("cupsdisable", "卡纸") runs cupsdisable
        // -r 卡纸 followed by the queue.
        QStringList args;
        if (!reason.isEmpty())
            args << QStringLiteral("-r") << reason;
        QProcess::execute(tool, args << name);
    }
    // The queue's jobs (held or not), one row of the requested attributes each, by job id.
    QMap<int, QStringList> jobs(const QStringList &attributes = {QStringLiteral("job-name")}) const
    {
        // The ipptool test description goes into a temporary file, closed before ipptool reads it.
        QTemporaryFile test;
        test.open();
        // Get-Jobs for all jobs of this user, job-id first and then each requested attribute;
        // ipptool fills in $uri and $user.
        QByteArray text =
            "{\n NAME \"Jobs\"\n OPERATION Get-Jobs\n GROUP operation-attributes-tag\n"
            " ATTR charset attributes-charset utf-8\n ATTR language attributes-natural-language en\n"
            " ATTR uri printer-uri $uri\n ATTR keyword which-jobs all\n"
            " ATTR name requesting-user-name $user\n ATTR keyword requested-attributes job-id,";
        text += attributes.join(QLatin1Char(',')).toUtf8() + "\n STATUS successful-ok\n DISPLAY job-id\n";
        for (const QString &a : attributes)
            text += " DISPLAY " + a.toUtf8() + '\n';
        test.write(text + "}\n");
        test.close();
        // -c makes ipptool print one comma-separated row per job.
        const QString csv = RunTool(
            QStringLiteral("ipptool"),
            {QStringLiteral("-c"), QStringLiteral("ipp://localhost/printers/") + name, test.fileName()});
        QMap<int, QStringList> rows;
        // Rows whose first cell is not a number, such as the header, are dropped; the rest are
        // keyed by job id, so iteration follows submission order.
        for (const QString &line : csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QStringList cells = line.split(QLatin1Char(','));
            bool ok = false;
            const int id = cells.takeFirst().toInt(&ok);
            if (ok)
                rows.insert(id, cells);
        }
        return rows;
    }
    // Sorted, so tests compare the set of names whatever order the scheduler lists them in.
    QStringList jobNames() const
    {
        QStringList names;
        for (const QStringList &row : jobs())
            names << row.value(0);
        names.sort();
        return names;
    }

    const QString name;

private:
    const QString m_model;
    TCupsScheduler m_cups;
    bool m_added = false;
};

// A macro rather than a function because QSKIP must return from the test slot itself;
// do/while(false) makes it act as one statement.
#define ADD_QUEUE(queue)                                                                                     \
    do {                                                                                                     \
        QString why;                                                                                         \
        if (!(queue).add(&why))                                                                              \
            QSKIP(qPrintable(why));                                                                          \
    } while (false)

// A run of the task's letters on the queue, made by the test; waits for its end.
struct TQueueRun
{
    // What the run reported at its end: the letters it printed and its last error text.
    int printed = 0;
    QString error;
};
TQueueRun printOnQueue(int taskXH, int mailXH, const QString &queue,
                       const std::function<void(int)> &onLetterInRunThread = {}, bool onlyUnprinted = false)
{
    // A QPointer so the wait below can see the run release itself.
    QPointer<TPrintThread> run = new TPrintThread;
    run->setTaskXH(taskXH);
    run->setMailID(mailXH);
    // With onlyUnprinted the run leaves out recipients already marked.
    run->setOnlyUnprinted(onlyUnprinted);
    // NativeFormat sends each letter to the named queue instead of a file.
    run->setPrinterSetup([queue](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(queue);
        return true;
    });
    TQueueRun outcome;
    // DirectConnection runs the callback in the run's own thread as the letter is reported, before
    // the run moves on; tests use this to change the queue between two letters.
    if (onLetterInRunThread)
        QObject::connect(
            run, &TPrintThread::LetterPrinted, run,
            [onLetterInRunThread](int n, const QString &) { onLetterInRunThread(n); }, Qt::DirectConnection);
    // Read in the run's thread at its end, while the object still exists; outcome lives on this
    // frame until the wait returns, so the reference stays valid.
    QObject::connect(
        run, &TPrintThread::RunEnded, run,
        [&outcome, run] {
            outcome.printed = run->LettersPrinted();
            outcome.error = run->LastError();
        },
        Qt::DirectConnection);
    run->start();
    if (!QTest::qWaitFor([&] { return run.isNull(); }, 120000))
        qWarning("run did not end");
    return outcome;
}
} // namespace

void TestPrintRun::cupsQueueGetsOneJobPerLetter()
{
    TTestQueue queue(QStringLiteral("jobs"));
    ADD_QUEUE(queue);

    TTestEnv env;
    addTemplate(1, {QStringLiteral("亲爱的#姓名#")});
    const QStringList names{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};
    addTask(env, 1, 1, people(names));
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // The command line prints straight to the queue by its name.
    const int rc = CommandLine::run(
        {QStringLiteral("print-task"), QStringLiteral("1"), QStringLiteral("--printer"), queue.name}, out,
        err);
    QVERIFY2(rc == 0, qPrintable(errText));
    QCOMPARE(outText, QStringLiteral("1\t张三\n2\t李四\n3\t王五\n"));
    // Counted letters are jobs the scheduler holds already: no waiting for them to show.
    QStringList expected = names;
    expected.sort();
    QCOMPARE(queue.jobNames(), expected);

    // The same from the task page, through its printer dialog.
    const QStringList more{QStringLiteral("赵六"), QStringLiteral("钱七")};
    TFrmPrintTask page;
    const int row = page.AddTaskRow(addTask(env, 2, 1, people(more, QStringLiteral("P"))));
    // printerName answers the page's printer dialog with this queue.
    env.prompts().printerName = queue.name;
    QCOMPARE(printRow(page, row), more);
    QCOMPARE(rowCells(page, row).status, QStringLiteral("完成"));
    expected += more;
    expected.sort();
    // Two more held jobs, five in all.
    QCOMPARE(queue.jobNames(), expected);
}

void TestPrintRun::refusedJobLeavesItsLetterUnprinted()
{
    TTestQueue queue(QStringLiteral("refuse"));
    ADD_QUEUE(queue);
    TTestEnv env;
    addTemplate(1, {QStringLiteral("亲爱的#姓名#")});
    addTask(env, 1, 1, people({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")}));

    // The scheduler takes the first letter, then refuses every further job (a full queue does so).
    const TQueueRun run = printOnQueue(1, 1, queue.name, [&queue](int number) {
        if (number == 1)
            queue.set(QStringLiteral("cupsreject"), QStringLiteral("队列已满"));
    });
    // Only letter 1 counts.
    QCOMPARE(run.printed, 1);
    // The prefix is eleven characters; requiring more than 12 means at least two characters of
    // reason follow it.
    QVERIFY2(run.error.startsWith(QStringLiteral("打印机拒绝了打印任务：")) && run.error.size() > 12,
             qPrintable(run.error));
    QCOMPARE(queue.jobNames(), QStringList{QStringLiteral("张三")});
    QCOMPARE(
        env.scalar(QStringLiteral("SELECT group_concat(receiverName) FROM Tab_Client WHERE printed = 1")),
        QStringLiteral("张三"));
    // Finish 1 of 3, Status still 0.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish || '/' || Status FROM Tab_Task WHERE XH = 1")),
             QStringLiteral("1/0"));

    // From the command line: refused before the first letter, the reason said, a failing exit.
    QString errText, outText;
    // --unprinted asks only for the two unmarked letters; the refusing queue is reported before
    // the first of them, with the queue's own reason.
    QCOMPARE(runCommand({QStringLiteral("print-task"), QStringLiteral("1"), QStringLiteral("--unprinted"),
                         QStringLiteral("--printer"), queue.name},
                        &errText, &outText),
             1);
    QVERIFY2(errText.contains(QStringLiteral("打印机已暂停：队列已满")), qPrintable(errText));
    QVERIFY(outText.isEmpty());
    QCOMPARE(queue.jobNames(), QStringList{QStringLiteral("张三")});
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QStringLiteral("1"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 1")), QStringLiteral("1"));
}

void TestPrintRun::stoppedQueueAskedBeforeFirstLetter()
{
    TTestQueue queue(QStringLiteral("stopped"));
    ADD_QUEUE(queue);
    // Stopped with the reason 卡纸 before any letter is made.
    queue.set(QStringLiteral("cupsdisable"), QStringLiteral("卡纸"));
    TTestEnv env;
    addTemplate(1, {QStringLiteral("亲爱的#姓名#")});
    const QStringList names{QStringLiteral("张三"), QStringLiteral("李四")};
    const TNewTask task = addTask(env, 1, 1, people(names));
    // Checked after each attempt: no job, no mark, no count.
    const auto nothingPrinted = [&] {
        QCOMPARE(queue.jobNames(), QStringList());
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
                 QStringLiteral("0"));
        QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 1")), QStringLiteral("0"));
    };

    // Nobody can answer on the command line: refused with the reason.
    QString errText, outText;
    QCOMPARE(runCommand(
                 {QStringLiteral("print-task"), QStringLiteral("1"), QStringLiteral("--printer"), queue.name},
                 &errText, &outText),
             1);
    QVERIFY2(errText.contains(QStringLiteral("打印机已暂停：卡纸")), qPrintable(errText));
    QVERIFY(outText.isEmpty());
    nothingPrinted();

    // The window asks; "否" cancels the run before its first letter.
    TFrmPrintTask page;
    const int row = page.AddTaskRow(task);
    env.prompts().printerName = queue.name;
    QStringList status;
    connect(&page, &TFrmPrintTask::StatusMessage, &page, [&status](const QString &text) { status << text; });
    // The next question is answered "否".
    env.pub().answers.enqueue(false);
    // Asked once; the run ends with nothing printed.
    QCOMPARE(printRow(page, row), QStringList());
    QCOMPARE(env.pub().questions.size(), 1);
    QVERIFY2(env.pub().questions.constFirst().startsWith(QStringLiteral("打印机已暂停：卡纸")),
             qPrintable(env.pub().questions.constFirst()));
    // The status text reaches the page through the event loop, hence the polling verify.
    QTRY_VERIFY(!status.isEmpty());
    QVERIFY2(status.constLast().contains(QStringLiteral("打印机已暂停：卡纸")),
             qPrintable(status.constLast()));
    nothingPrinted();

    // "是" waits: the letters go out once the queue runs again.
    env.pub().answers.enqueue(true);
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();
    page.btnStart->click();
    QPointer<TPrintThread> run = page.FPrintThread;
    QVERIFY(run);
    // The second question overall comes from this start.
    QVERIFY(QTest::qWaitFor([&] { return env.pub().questions.size() == 2; }, 60000));
    // After "是" the page reports that it waits, and nothing is marked while the queue stays
    // disabled.
    QTRY_VERIFY(status.constLast().contains(QStringLiteral("等待打印机恢复")));
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QStringLiteral("0"));
    // Enabling the queue lets the waiting run send both letters.
    queue.set(QStringLiteral("cupsenable"));
    waitForRun(run);
    QCOMPARE(queue.jobNames(), (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
    QCOMPARE(rowCells(page, row).status, QStringLiteral("完成"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 1")), QStringLiteral("2"));
}

void TestPrintRun::cancelledJobMakesItsLetterUnprinted()
{
    TTestQueue queue(QStringLiteral("cancel"));
    ADD_QUEUE(queue);
    TTestEnv env;
    addTemplate(1, {QStringLiteral("亲爱的#姓名#")});
    const QStringList names{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};
    TFrmPrintTask page;
    // The job watch polls every 100 ms so a cancelled job is noticed quickly.
    page.FJobWatch->SetInterval(100);
    const int row = page.AddTaskRow(addTask(env, 1, 1, people(names)));
    env.prompts().printerName = queue.name;
    QStringList status;
    connect(&page, &TFrmPrintTask::StatusMessage, &page, [&status](const QString &text) { status << text; });
    QCOMPARE(printRow(page, row), names);

    // The task's details window, filled from the row; its grid shows a printed check and a job
    // state for each recipient.
    TfrmAddTask details(&page);
    page.FillDetails(details, row);
    TDataGrid *grid = details.gridClient;
    // Gives "printed-flag job-state", e.g. "1 排队", for the recipient of that name, or an empty
    // string if no row has it.
    const auto detailsOf = [grid](const QString &name) {
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->CellText(r, QStringLiteral("receiverName")) == name)
                return QStringLiteral("%1 %2")
                    .arg(grid->CellChecked(r, QStringLiteral("printed")) ? 1 : 0)
                    .arg(grid->CellText(r, QStringLiteral("jobState")));
        return QString();
    };
    // Every letter's job is held, so all three read printed and queued.
    for (const QString &name : names)
        QCOMPARE(detailsOf(name), QStringLiteral("1 排队"));

    // Someone cancels the accepted job of the second letter.
    const QMap<int, QStringList> jobs = queue.jobs();
    // key() finds the job whose row is exactly that name; it gives 0 when none matches, which the
    // next check rules out.
    const int cancelled = jobs.key({QStringLiteral("李四")});
    QVERIFY(cancelled > 0);
    QCOMPARE(QProcess::execute(QStringLiteral("cancel"), {QString::number(cancelled)}), 0);
    // Up to a minute for the watch to notice the cancel.
    QTRY_VERIFY_WITH_TIMEOUT(status.contains(QStringLiteral("1 封信件打印失败，已标为未打印")), 60000);
    QCOMPARE(env.scalar(QStringLiteral("SELECT group_concat(receiverName) FROM (SELECT receiverName FROM "
                                       "Tab_Client WHERE printed = 1 ORDER BY ID)")),
             QStringLiteral("张三,王五"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish || '/' || Status FROM Tab_Task WHERE XH = 1")),
             QStringLiteral("2/0"));
    const TRowCells cells = rowCells(page, row);
    // 2 of 3 shows 66 %, rounded down from 66.7.
    QCOMPARE(QList<int>({cells.finished, cells.unfinished, cells.progress}), QList<int>({2, 1, 66}));
    QCOMPARE(cells.status, QStringLiteral("未完成"));
    QTRY_COMPARE(detailsOf(QStringLiteral("李四")), QStringLiteral("0 失败"));
    QCOMPARE(detailsOf(QStringLiteral("张三")), QStringLiteral("1 排队"));

    // "继续打印" prints exactly that letter again.
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();
    QVERIFY(page.btnContinue->isEnabled());
    page.btnContinue->click();
    QPointer<TPrintThread> run = page.FPrintThread;
    QVERIFY(run);
    QStringList again;
    connect(run, &TPrintThread::LetterPrinted, &page, [&again](int, const QString &name) { again << name; });
    waitForRun(run);
    QCOMPARE(again, QStringList{QStringLiteral("李四")});
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish || '/' || Status FROM Tab_Task WHERE XH = 1")),
             QStringLiteral("3/1"));
    QCOMPARE(rowCells(page, row).status, QStringLiteral("完成"));
    // The three first jobs plus the one printed again.
    QCOMPARE(queue.jobs().size(), 4);
    QTRY_COMPARE(detailsOf(QStringLiteral("李四")), QStringLiteral("0 排队"));
}

void TestPrintRun::windowTellsWhyARunStopped()
{
    // A printer whose largest paper is A3, given an A2 letter.
    TTestQueue queue(QStringLiteral("pcl"), QStringLiteral("drv:///sample.drv/generpcl.ppd"));
    ADD_QUEUE(queue);
    TTestEnv env;
    TRichDocument design;
    TPageSetup sheet;
    // A template built in code with an A2 page setup instead of through templateStream.
    sheet.setFormat(pfA2);
    design.SetPageSetup(sheet);
    QTextCursor(design.body()).insertText(QStringLiteral("亲爱的#姓名#"));
    addTemplateBytes(1, compressed(design));
    TFrmPrintTask page;
    const int row = page.AddTaskRow(
        addTask(env, 1, 1, people({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")})));
    env.prompts().printerName = queue.name;
    QStringList status;
    connect(&page, &TFrmPrintTask::StatusMessage, &page, [&status](const QString &text) { status << text; });

    // The scheduler takes the first letter and refuses the rest; the refusal is handled before the
    // second letter is built.
    QCOMPARE(printRow(page, row,
                      [&queue](int number, const QString &) {
                          if (number == 1)
                              queue.set(QStringLiteral("cupsreject"), QStringLiteral("队列已满"));
                      }),
             QStringList{QStringLiteral("张三")});
    QTRY_VERIFY(!status.isEmpty());
    const QString last = status.constLast();
    // The last status text must hold the refusal, the count printed so far and the scaling
    // warning.
    for (const QString &part : {QStringLiteral("打印机拒绝了打印任务："), QStringLiteral("已打印 1 封"),
                                QStringLiteral("信纸大于打印机的纸张，已缩小打印")})
        QVERIFY2(last.contains(part), qPrintable(last));
    // A single message box for the failure.
    QCOMPARE(env.pub().messages.size(), 1);
    QVERIFY2(env.pub().messages.constFirst().startsWith(
                 QStringLiteral("打印失败！\n原因如下：打印机拒绝了打印任务：")),
             qPrintable(env.pub().messages.constFirst()));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 1")), QStringLiteral("1"));
    // Scaled onto the printer's own paper, which the job names.
    const QMap<int, QStringList> jobs = queue.jobs({QStringLiteral("job-name"), QStringLiteral("media")});
    QCOMPARE(jobs.size(), 1);
    // The one job's media is set and is not A2.
    QVERIFY2(!jobs.first().value(1).isEmpty() &&
                 !jobs.first().value(1).contains(QStringLiteral("a2"), Qt::CaseInsensitive),
             qPrintable(jobs.first().join(u'|')));
}

void TestPrintRun::commandLineKnowsThePrintersPapers()
{
    // Without a printer dialog the scheduler says which papers the queue takes: an A2 letter on a
    // printer whose largest paper is A3 is scaled onto the queue's default paper, as in the window.
    TTestQueue queue(QStringLiteral("pclcli"), QStringLiteral("drv:///sample.drv/generpcl.ppd"));
    ADD_QUEUE(queue);
    TTestEnv env;
    TRichDocument design;
    TPageSetup sheet;
    sheet.setFormat(pfA2);
    design.SetPageSetup(sheet);
    QTextCursor(design.body()).insertText(QStringLiteral("亲爱的#姓名#"));
    addTemplateBytes(1, compressed(design));
    addTask(env, 1, 1, people({QStringLiteral("张三")}));
    QString errText;
    // The scaling warning goes to stderr though the run succeeds.
    const int rc =
        runCommand({QStringLiteral("print-task"), QStringLiteral("1"), QStringLiteral("--printer"), queue.name}, &errText);
    QVERIFY2(rc == 0, qPrintable(errText));
    QVERIFY2(errText.contains(QStringLiteral("信纸大于打印机的纸张，已缩小打印")), qPrintable(errText));
    const QMap<int, QStringList> jobs = queue.jobs({QStringLiteral("job-name"), QStringLiteral("media")});
    QCOMPARE(jobs.size(), 1);
    const QString media = jobs.first().value(1);
    QVERIFY2(!media.isEmpty() && !media.contains(QStringLiteral("a2"), Qt::CaseInsensitive), qPrintable(media));
}

void TestPrintRun::reprintOnAPrinterIsMarkedWhenAccepted()
{
    TTestQueue queue(QStringLiteral("reprint"));
    ADD_QUEUE(queue);
    TTestEnv env;
    addTemplate(1, {QStringLiteral("亲爱的#姓名#")});
    TFrmPrintTask page;
    const int row =
        page.AddTaskRow(addTask(env, 1, 1, people({QStringLiteral("张三"), QStringLiteral("李四")})));
    env.prompts().printerName = queue.name;
    QStringList status;
    connect(&page, &TFrmPrintTask::StatusMessage, &page, [&status](const QString &text) { status << text; });
    TfrmAddTask details(&page);
    page.FillDetails(details, row);
    TDataGrid *grid = details.gridClient;

    // "补打" of the second letter: marked once the scheduler holds its job.
    grid->SelectRow(1);
    details.btnReprint->click();
    // The status "已补打：" with the name appears once the job is accepted.
    QTRY_VERIFY(status.contains(QStringLiteral("已补打：李四")));
    QCOMPARE(queue.jobNames(), QStringList{QStringLiteral("李四")});
    QVERIFY(grid->CellChecked(1, QStringLiteral("printed")));
    QCOMPARE(grid->CellText(1, QStringLiteral("jobState")), QStringLiteral("排队"));
    QCOMPARE(
        env.scalar(QStringLiteral("SELECT group_concat(receiverName) FROM Tab_Client WHERE printed = 1")),
        QStringLiteral("李四"));

    // A stopped or refusing queue: nothing sent, nothing marked, the reason said.
    queue.set(QStringLiteral("cupsdisable"), QStringLiteral("卡纸"));
    grid->SelectRow(0);
    details.btnReprint->click();
    // The failure comes as a message box, checked word for word.
    QTRY_COMPARE(env.pub().messages.size(), 1);
    QCOMPARE(env.pub().messages.constFirst(), QStringLiteral("补打失败！\n原因如下：打印机已暂停：卡纸"));
    QVERIFY(!grid->CellChecked(0, QStringLiteral("printed")));
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QStringLiteral("1"));
    // No job was sent for the first recipient.
    QCOMPARE(queue.jobNames(), QStringList{QStringLiteral("李四")});
}

void TestPrintRun::dialogChoicesArriveAsJobAttributes()
{
    TTestQueue queue(QStringLiteral("choices"));
    ADD_QUEUE(queue);
    TTestEnv env;
    TRichDocument design;
    designA5Letter(design);
    addTemplateBytes(1, compressed(design));
    addTask(env, 1, 1, people({QStringLiteral("张三"), QStringLiteral("李四")}));
    QString errText;
    // --copies 2 asks CUPS for copies = 2 on each job.
    QCOMPARE(runCommand({QStringLiteral("print-task"), QStringLiteral("1"), QStringLiteral("--printer"),
                         queue.name, QStringLiteral("--copies"), QStringLiteral("2")},
                        &errText),
             0);
    const QMap<int, QStringList> jobs =
        queue.jobs({QStringLiteral("job-name"), QStringLiteral("copies"), QStringLiteral("media"),
                    QStringLiteral("multiple-document-handling")});
    QCOMPARE(jobs.size(), 2);
    QStringList names;
    // QMap iterates in job-id order, so names come in submission order.
    for (const QStringList &job : jobs) {
        names << job.value(0);
        QCOMPARE(job.value(1), QStringLiteral("2"));
        // The template's A5 sheet, whatever the queue's default paper.
        QVERIFY2(job.value(2).contains(QStringLiteral("a5"), Qt::CaseInsensitive),
                 qPrintable(job.join(u'|')));
        // Copies are collated per job.
        QCOMPARE(job.value(3), QStringLiteral("separate-documents-collated-copies"));
    }
    QCOMPARE(names, (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
}

namespace {
// A5 landscape letter with 30 mm margins, a header and a long merged paragraph.
void designA5Letter(TRichDocument &doc)
{
    // 3.0 cm on every side is the 30 mm margin lettersTakeTheTemplatesPage measures as 85 pt.
    TPageSetup page;
    page.setLandscape(true);
    page.setFormat(pfA5);
    page.leftCm = page.topCm = page.rightCm = page.bottomCm = 3.0;
    // headerVisible lets the header text below appear on the page.
    page.headerVisible = true;
    doc.SetPageSetup(page);
    QTextCharFormat format;
    format.setFontFamilies({HandFont});
    format.setFontPointSize(16);
    QTextCursor(doc.header()).insertText(QStringLiteral("小店抬头"), format);
    QTextCursor cursor(doc.body());
    cursor.insertText(QStringLiteral("亲爱的#姓名#："), format);
    cursor.insertBlock();
    // Long enough to wrap over several lines of the A5 sheet, which the line-by-line comparison
    // needs.
    cursor.insertText(QStringLiteral("感谢您在小店购物，这封信是我们一笔一画写给您的，希望您喜欢收到的宝贝，"
                                     "如果有任何问题请随时联系我们，祝您生活愉快，万事如意，天天开心。"),
                      format);
}

// The same save and compression as templateStream, for documents built in code.
QByteArray compressed(const TRichDocument &doc)
{
    QByteArray bytes = doc.SaveNative();
    CompressStream(bytes, 2);
    return bytes;
}

// Words of page 1 as pdftotext -bbox reports them: text, xMin, yMin (points).
struct TWord
{
    QString text;
    double x, y;
};
QList<TWord> pdfWords(const QString &pdf)
{
    // Page 1 only; "-" sends the HTML to stdout.
    const QString html = RunTool(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                  QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    // Captures xMin, yMin and the text of each word element.
    const QRegularExpression re(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    QList<TWord> words;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // The text is put in NFKC form; coordinates are in points from the page's top-left corner.
        words.append({m.captured(3).normalized(QString::NormalizationForm_KC), m.captured(1).toDouble(),
                      m.captured(2).toDouble()});
    }
    return words;
}

// The lines of page 1 without their white space: where the lines break.
QStringList pdfLines(const QString &pdf)
{
    // Blank lines are dropped and each line compacted, so two lists compare where lines break
    // rather than spacing.
    QStringList lines;
    for (const QString &line : PdfTools::Pages(pdf).value(0).split(QLatin1Char('\n')))
        if (!Compact(line).isEmpty())
            lines << Compact(line);
    return lines;
}

QSizeF pdfPageSize(const QString &pdf)
{
    // Takes width and height from the "Page size" line, e.g. "595.3 x 419.5 pts"; no match gives
    // an empty size.
    const QRegularExpression re(QStringLiteral("([0-9.]+) x ([0-9.]+) pts"));
    const auto m = re.match(PdfTools::Info(pdf, QStringLiteral("Page size")));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

int pdfImageCount(const QString &pdf)
{
    // pdfimages -list: two header lines, then one line per image.
    const QStringList lines = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // E.g. five output lines mean three images; output no longer than the header gives 0, not a
    // negative count.
    return int(qMax<qsizetype>(0, lines.size() - 2));
}

// Larger than an A5 sheet at its natural size: it covers the margins too.
QImage paperPicture()
{
    // This colour is what letterPaperPrintsOnlyWhenAsked looks for in a margin pixel.
    QImage paper(900, 700, QImage::Format_RGB32);
    paper.fill(qRgb(250, 230, 200));
    return paper;
}

// Runs the command on in-memory streams and hands back whichever texts the caller asks for.
int runCommand(const QStringList &args, QString *errText, QString *outText)
{
    QString o, e;
    QTextStream out(&o), err(&e);
    const int rc = CommandLine::run(args, out, err);
    if (errText)
        *errText = e;
    if (outText)
        *outText = o;
    return rc;
}

// The number new-template reports for the template it made.
int newTemplate(const QStringList &args)
{
    QString err, out;
    const int rc = runCommand(QStringList{QStringLiteral("new-template")} + args, &err, &out);
    // On failure the error goes to the log and -1 comes back, which the callers' checks reject.
    if (rc != 0) {
        qWarning("%s", qPrintable(err));
        return -1;
    }
    // The first tab-separated field of stdout is the new template's number.
    return out.section(QLatin1Char('\t'), 0, 0).toInt();
}
} // namespace

void TestPrintRun::lettersTakeTheTemplatesPage()
{
    TTestEnv env;
    TRichDocument design;
    designA5Letter(design);
    addTemplateBytes(1, compressed(design));
    addTask(env, 1, 1, people({QStringLiteral("欧阳明月")}));
    const QString run = env.dir() + QStringLiteral("/run.pdf");
    QString err;
    QCOMPARE(
        runCommand({QStringLiteral("print-task"), QStringLiteral("1"), QStringLiteral("--pdf"), run}, &err),
        0);

    // A5 landscape, as designed, not the printer's A4 portrait.
    const QSizeF size = pdfPageSize(run);
    // A5 landscape is 210 x 148 mm, about 595.3 x 419.5 pt at 72 pt per inch.
    QVERIFY2(qAbs(size.width() - 595.3) < 1 && qAbs(size.height() - 419.5) < 1,
             qPrintable(PdfTools::Info(run, QStringLiteral("Page size"))));
    // The text starts at the 30 mm margin (85 pt); the header stands 0.8 cm (23 pt) from the top
    // edge, as in the editor.
    const QList<TWord> words = pdfWords(run);
    QVERIFY(!words.isEmpty());
    // The smallest xMin of all words is the text's left edge.
    double left = 1e9;
    for (const TWord &w : words) {
        left = qMin(left, w.x);
        // The header word must stand about 22.7 pt (0.8 cm) down, within 4 pt; every other word
        // lies below 80 pt, under the top margin.
        if (w.text.contains(QStringLiteral("抬头")))
            QVERIFY2(qAbs(w.y - 22.7) < 4, qPrintable(QString::number(w.y)));
        else
            QVERIFY2(w.y > 80, qPrintable(w.text + QLatin1Char(' ') + QString::number(w.y)));
    }
    QVERIFY2(qAbs(left - 85.0) < 3, qPrintable(QString::number(left)));

    // Line for line what the template's own "直接打印" gives for the same merged text.
    TRichDocument letter;
    // Loaded from the design's own bytes, so the direct print starts from the same document as the
    // run.
    QVERIFY(letter.LoadNative(design.SaveNative()));
    MergeLetter(letter, QStringLiteral("欧阳明月"), true);
    TPageLayoutPrint direct(&letter);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString directPdf = env.dir() + QStringLiteral("/direct.pdf");
    printer.setOutputFileName(directPdf);
    // TPageLayoutPrint is the template's own print path; its PDF is the reference the run is held
    // to.
    QVERIFY(direct.Print(printer, QStringLiteral("预览")));
    const QStringList lines = pdfLines(run);
    // At least four lines, so a single unwrapped line cannot pass.
    QVERIFY2(lines.size() >= 4, qPrintable(lines.join(QLatin1Char('|'))));
    QCOMPARE(lines, pdfLines(directPdf));
    QVERIFY(lines.join(QString()).contains(QStringLiteral("亲爱的欧阳明月")));
}

void TestPrintRun::letterPaperPrintsOnlyWhenAsked_data()
{
    // Columns: whether the template asks for its paper, an extra option, and how many images the
    // PDF must hold.
    QTest::addColumn<bool>("templateAsks");
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("images");
    // The option overrides the template: --background adds the paper, --no-background removes it.
    QTest::newRow("not asked") << false << QString() << 0;
    QTest::newRow("not asked, --background") << false << QStringLiteral("--background") << 1;
    QTest::newRow("asked") << true << QString() << 1;
    QTest::newRow("asked, --no-background") << true << QStringLiteral("--no-background") << 0;
}

void TestPrintRun::letterPaperPrintsOnlyWhenAsked()
{
    QFETCH(bool, templateAsks);
    QFETCH(QString, option);
    QFETCH(int, images);
    TTestEnv env;
    TRichDocument design;
    designA5Letter(design);
    // The picture is kept in the template in every row; only SetPrintBackground differs.
    design.SetBackground(paperPicture());
    design.SetPrintBackground(templateAsks);
    addTemplateBytes(1, compressed(design));
    addTask(env, 1, 1, people({QStringLiteral("张三")}));
    const QString pdf = env.dir() + QStringLiteral("/bg.pdf");
    QStringList args{QStringLiteral("print-task"), QStringLiteral("1"), QStringLiteral("--pdf"), pdf};
    if (!option.isEmpty())
        args << option;
    QCOMPARE(runCommand(args), 0);
    QCOMPARE(pdfImageCount(pdf), images);

    // The screen shows the paper either way: it is what the letter is designed on.
    TRichDocument letter;
    QVERIFY(letter.LoadNative(design.SaveNative()));
    TPageLayoutPrint print(&letter);
    // A 420 x 297 px sheet drawn by PaintPage for page 0.
    QImage sheet(420, 297, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    print.PaintPage(painter, 0, QRectF(0, 0, 420, 297));
    painter.end();
    // Pixel (3,3) lies in the margin, where only the paper shows; the picture is larger than the
    // sheet and covers the margins too.
    QCOMPARE(sheet.pixel(3, 3), qRgb(250, 230, 200));
}

void TestPrintRun::newTemplatePageOptions()
{
    TTestEnv env;
    const QString text = env.dir() + QStringLiteral("/letter.txt");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A text file used as the template body through --from.
    file.write("亲爱的#姓名#：谢谢您。");
    file.close();
    const QString png = env.dir() + QStringLiteral("/paper.png");
    QVERIFY(paperPicture().save(png));

    // Every page option at once: 16开 landscape, margins in millimetres, a background that prints,
    // and the medium hand.
    const int first = newTemplate(
        {QStringLiteral("--title"), QStringLiteral("信"), QStringLiteral("--from"), text,
         QStringLiteral("--page"), QStringLiteral("16开"), QStringLiteral("--landscape"),
         QStringLiteral("--margins"), QStringLiteral("30,25,20,15"), QStringLiteral("--background"), png,
         QStringLiteral("--print-background"), QStringLiteral("--hand"), QStringLiteral("medium")});
    QVERIFY(first >= 0);
    TRichDocument doc;
    TPrintThread::LoadTemplate(frmDbConnect->con, first, doc);
    const TPageSetup &page = doc.PageSetup();
    // 16开 landscape is 26 x 18.4 cm.
    QCOMPARE(page.widthCm, 26.0);
    QCOMPARE(page.heightCm, 18.4);
    QCOMPARE(PaperChoices().at(PaperChoiceOf(page)).name, QStringLiteral("16开"));
    // --margins is left, top, right, bottom in mm: 30,25,20,15 gives 3.0, 2.5, 2.0 and 1.5 cm.
    QCOMPARE(page.leftCm, 3.0);
    QCOMPARE(page.topCm, 2.5);
    QCOMPARE(page.rightCm, 2.0);
    QCOMPARE(page.bottomCm, 1.5);
    QCOMPARE(doc.Background().size(), QSize(900, 700));
    QVERIFY(doc.PrintBackground());
    QCOMPARE(doc.HandLevel(), THandLevel::Medium);

    // A named format keeps its format; a size in millimetres is a custom sheet as it lies.
    const int a5 = newTemplate({QStringLiteral("--title"), QStringLiteral("A5"), QStringLiteral("--from"),
                                text, QStringLiteral("--page"), QStringLiteral("a5")});
    // Numbers grow with each template made.
    QVERIFY(a5 > first);
    TPrintThread::LoadTemplate(frmDbConnect->con, a5, doc);
    // A lower-case "a5" is taken; without --print-background and --hand the template prints no
    // paper and has no hand.
    QCOMPARE(doc.PageSetup().format, pfA5);
    QCOMPARE(doc.PageSetup().widthCm, 14.8);
    QVERIFY(!doc.PrintBackground());
    QCOMPARE(doc.HandLevel(), THandLevel::None);
    const int wide = newTemplate({QStringLiteral("--title"), QStringLiteral("宽"), QStringLiteral("--from"),
                                  text, QStringLiteral("--page"), QStringLiteral("200x100")});
    QVERIFY(wide > a5);
    TPrintThread::LoadTemplate(frmDbConnect->con, wide, doc);
    // 200x100 mm gives a custom 20 x 10 cm sheet.
    QCOMPARE(doc.PageSetup().format, pfCustom);
    QCOMPARE(doc.PageSetup().widthCm, 20.0);
    QCOMPARE(doc.PageSetup().heightCm, 10.0);

    // Each is misuse, exit code 2, with its message: an unknown paper, a side outside 20 to 1000,
    // three margins instead of four, margins too large for the page, --page without a value, an
    // unknown hand level.
    const QList<QPair<QStringList, QString>> bad{
        {{QStringLiteral("--page"), QStringLiteral("A10")}, QStringLiteral("不认识的纸张")},
        {{QStringLiteral("--page"), QStringLiteral("10x300")}, QStringLiteral("20 到 1000")},
        {{QStringLiteral("--margins"), QStringLiteral("10,10,10")}, QStringLiteral("页边距")},
        {{QStringLiteral("--margins"), QStringLiteral("110,10,100,10")}, QStringLiteral("页边距太大")},
        {{QStringLiteral("--page")}, QStringLiteral("用法")},
        {{QStringLiteral("--hand"), QStringLiteral("middle")}, QStringLiteral("手写效果应是")},
    };
    QString err;
    // Each case is the valid base command plus its extra arguments.
    for (const auto &[extra, message] : bad) {
        QVERIFY2(runCommand(QStringList{QStringLiteral("new-template"), QStringLiteral("--title"),
                                        QStringLiteral("坏"), QStringLiteral("--from"), text} +
                                extra,
                            &err) == 2,
                 qPrintable(extra.join(QLatin1Char(' '))));
        QVERIFY2(err.contains(message), qPrintable(err));
    }
    // A picture that cannot be read is a failure of the file, not of the command's use.
    QCOMPARE(runCommand({QStringLiteral("new-template"), QStringLiteral("--title"), QStringLiteral("坏"),
                         QStringLiteral("--from"), text, QStringLiteral("--background"), text},
                        &err),
             1);
    QVERIFY2(err.contains(QStringLiteral("不能读取信签图片")), qPrintable(err));
    // Only the three good templates were stored; no failing command adds a row.
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Mail")), QStringLiteral("3"));
}

void TestPrintRun::previewsShowRealLetters()
{
    TTestEnv env;
    TRichDocument design;
    designA5Letter(design);
    addTemplateBytes(1, compressed(design));
    TFrmPrintTask page;
    const int row =
        page.AddTaskRow(addTask(env, 1, 1, people({QStringLiteral("张三"), QStringLiteral("李四")})));
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();

    // What the preview window shows: its print object's letter.
    QString shown;
    QSizeF sheet;
    // Records the preview's letter text and sheet size, then rejects it so the trigger returns.
    const auto look = [&](TfrmPreview *preview) {
        shown = preview->FSRVPrint->Source()->body()->toPlainText();
        sheet = preview->FSRVPrint->SheetSizeMm();
        preview->reject();
    };
    // OnNextDialog handles the next dialog of that type when it opens.
    OnNextDialog<TfrmPreview>(look);
    QVERIFY(page.pmmPreview->isEnabled());
    page.pmmPreview->trigger();
    QVERIFY2(shown.startsWith(QStringLiteral("亲爱的张三：")), qPrintable(shown));
    // 210 x 148 mm: the template's A5 landscape sheet.
    QVERIFY(qAbs(sheet.width() - 210) < 0.5 && qAbs(sheet.height() - 148) < 0.5);

    // The details window previews the selected recipient's letter.
    shown.clear();
    // The handler for the details window arms one for its preview, picks the second recipient and
    // closes the window.
    OnNextDialog<TfrmAddTask>([&](TfrmAddTask *details) {
        QVERIFY(details->btnPreview->isVisible());
        details->gridClient->SelectRow(1);
        OnNextDialog<TfrmPreview>(look);
        details->btnPreview->click();
        details->reject();
    });
    page.btnShow->click();
    QVERIFY2(shown.startsWith(QStringLiteral("亲爱的李四：")), qPrintable(shown));
    // The preview is merged: no placeholder is left.
    QVERIFY(!shown.contains(QLatin1Char('#')));
}

void TestPrintRun::eachRecipientHasOneHand()
{
    // Two buyers of one name get the same text written by two hands; a buyer's reprint and
    // preview are the letter of the run.
    TTestEnv env;
    TRichDocument design;
    designA5Letter(design);
    design.SetHandLevel(THandLevel::Medium);
    addTemplateBytes(1, compressed(design));
    TFrmPrintTask page;
    // Two recipients with the same name but codes D1 and D2.
    const int row = page.AddTaskRow(addTask(
        env, 1, 1,
        {{QStringLiteral("D1"), QStringLiteral("张三")}, {QStringLiteral("D2"), QStringLiteral("张三")}}));
    // Renders each page at 50 dpi in grey into files named after the PDF; the name-sorted listing
    // yields the pages in order.
    const auto pageImages = [&env](const QString &pdf) {
        const QString prefix = pdf + QStringLiteral("-page");
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-gray"), pdf, prefix});
        QList<QImage> images;
        for (const QString &file : QDir(env.dir()).entryList(
                 {QFileInfo(prefix).fileName() + QStringLiteral("*")}, QDir::Files, QDir::Name))
            images << QImage(env.dir() + QLatin1Char('/') + file);
        return images;
    };

    const QString run = env.dir() + QStringLiteral("/run.pdf");
    env.prompts().printToPdf = run;
    QCOMPARE(printRow(page, row).size(), 2);
    const QList<QImage> letters = pageImages(run);
    QCOMPARE(letters.size(), 2);
    // The same text on both pages but different pictures: the hand differs between recipients.
    QVERIFY(letters[0] != letters[1]);
    QCOMPARE(PdfTools::Compact(PdfTools::Pages(run).at(0)), PdfTools::Compact(PdfTools::Pages(run).at(1)));

    TfrmAddTask details(&page);
    page.FillDetails(details, row);
    const QString reprint = env.dir() + QStringLiteral("/reprint.pdf");
    env.prompts().printToPdf = reprint;
    details.gridClient->SelectRow(0);
    details.btnReprint->click();
    // The reprint of recipient 0 is, pixel for pixel, page 1 of the run.
    QCOMPARE(pageImages(reprint), QList<QImage>{letters[0]});

    quint64 previewed = 0;
    OnNextDialog<TfrmPreview>([&previewed](TfrmPreview *preview) {
        // The preview offers the hand and has it switched on.
        QVERIFY(preview->chkHand->isVisible() && preview->chkHand->isChecked());
        previewed = preview->FSRVPrint->HandSeed();
        preview->reject();
    });
    details.gridClient->SelectRow(1);
    details.btnPreview->click();
    // The preview's seed is the one LetterMerge derives from 1, the order code D2 and the row's
    // ID.
    QCOMPARE(previewed, LetterMerge::HandSeed(1, QStringLiteral("D2"),
                                              details.gridClient->CellInt(1, QStringLiteral("ID"))));
}

void TestPrintRun::pdfAppearsWholeWithItsMarks()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    TFrmPrintTask page;
    const int row = page.AddTaskRow(addTask(
        env, 12, 1, people({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")})));
    const QString pdf = env.dir() + QStringLiteral("/whole.pdf");
    env.prompts().printToPdf = pdf;
    QStringList seen;
    printRow(page, row, [&](int number, const QString &) {
        // While the run writes, the user's file does not exist and nothing is marked.
        seen << QStringLiteral("%1:%2:%3")
                    .arg(number)
                    .arg(QFile::exists(pdf))
                    .arg(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")));
    });
    // For each letter: file absent (0), nothing marked (0).
    QCOMPARE(seen, (QStringList{QStringLiteral("1:0:0"), QStringLiteral("2:0:0"), QStringLiteral("3:0:0")}));
    QCOMPARE(pdfPageCount(pdf), 3);
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QStringLiteral("3"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish || '/' || Status FROM Tab_Task WHERE XH = 12")),
             QStringLiteral("3/1"));
    // Only the user's file is left in the folder.
    QCOMPARE(QDir(env.dir()).entryList({QStringLiteral("*.pdf*"), QStringLiteral(".*.part")},
                                       QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("whole.pdf")});
}

void TestPrintRun::readOnlyDatabasePrintsNothing()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    addTask(env, 13, 1, people({QStringLiteral("张三"), QStringLiteral("李四")}));
    // Closed first, so the command does not go on with a connection opened while the file was
    // writable.
    frmDbConnect->con.close();
    // The PDF goes to a folder of its own, outside env.dir().
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("ro.pdf"));
    QString outText, errText;
    {
        // The database file is read-only for the life of this scope.
        TReadOnly readOnly(env.databasePath());
        if (!readOnly.ok())
            QSKIP("this machine cannot make a file read-only for this user");
        QTextStream o(&outText), e(&errText);
        QCOMPARE(
            CommandLine::run(
                {QStringLiteral("print-task"), QStringLiteral("13"), QStringLiteral("--pdf"), pdf}, o, e),
            1);
        // Closed again inside the scope, before the file becomes writable once more.
        frmDbConnect->con.close();
    }
    QVERIFY2(errText.contains(QStringLiteral("数据库是只读的，无法记录打印结果！")), qPrintable(errText));
    QVERIFY(outText.isEmpty());
    // The refusal comes before any letter: no file.
    QVERIFY(!QFile::exists(pdf));
}

void TestPrintRun::fullDiskMarksNothing()
{
    TTestEnv env;
    addTemplate(1, {QStringLiteral("#姓名#")});
    addTask(env, 14, 1, people({QStringLiteral("张三"), QStringLiteral("李四")}));
    TSmallDisk disk(16);
    if (!disk.ok())
        QSKIP("mounting a small file system needs root");
    disk.fill(4);
    const QString pdf = disk.path() + QStringLiteral("/full.pdf");
    QString outText, errText;
    QTextStream o(&outText), e(&errText);
    QCOMPARE(CommandLine::run(
                 {QStringLiteral("print-task"), QStringLiteral("14"), QStringLiteral("--pdf"), pdf}, o, e),
             1);
    QVERIFY2(errText.contains(QStringLiteral("磁盘空间不足")), qPrintable(errText));
    // Only the filler file is left: no partial PDF and no hidden part file.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("filler")});
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QStringLiteral("0"));
    // Nothing marked and nothing counted.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 14")), QStringLiteral("0"));
}

// QTEST_MAIN creates the application object the widgets need; the moc include supplies the
// meta-data for this file's Q_OBJECT class.
QTEST_MAIN(TestPrintRun)
#include "tst_printrun.moc"
