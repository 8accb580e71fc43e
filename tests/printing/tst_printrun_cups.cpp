// Print runs on a queue of the machine's CUPS scheduler: jobs, refusals, stopped queues, papers.
#include "CupsScheduler.h"
#include "PdfTools.h"
#include "PrintRunFixtures.h"
#include "TestEnv.h"

#include "app/CommandLine.h"
#include "platform/grid/TDataGrid.h"
#include "platform/richtext/RichDocument.h"
#include "printing/JobWatch.h"
#include "printing/UntAddTask.h"
#include "printing/UntPrintTask.h"
#include "printing/UntPrintThread.h"

#include <QMap>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextStream>
#include <QToolButton>

using namespace PrintRunFixtures;
using PdfTools::RunTool;

namespace {

// A cups-pdf queue of one test on the machine's scheduler, removed again at the end. Its jobs are
// held, so they keep their names and attributes for reading back.
class TTestQueue
{
public:
    // The queue name joins the tag and the process id, so tag "jobs" in process 4242 gives
    // "scrivora_jobs_4242", and two test processes never share a queue. The model defaults to the
    // cups-pdf driver; the paper-size tests pass a PCL driver instead. Nothing reaches the
    // scheduler until add().
    explicit TTestQueue(const QString &tag,
                        const QString &model = QStringLiteral("lsb/usr/cups-pdf/CUPS-PDF_opt.ppd"))
        : name(QStringLiteral("scrivora_%1_%2").arg(tag).arg(QCoreApplication::applicationPid())),
          m_model(model)
    {
    }
    // The queue is removed with lpadmin -x only when add() succeeded, so a skipped test never
    // deletes a queue it did not create; lpadmin's exit code is not looked at.
    ~TTestQueue()
    {
        if (m_added)
            QProcess::execute(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name});
    }
    // Returns false with a reason in *why when m_cups.ensure refuses or lpadmin fails; callers
    // must pass a valid pointer, as ADD_QUEUE does.
    bool add(QString *why)
    {
        // On false, ensure leaves its own reason in *why and no lpadmin is started.
        if (!m_cups.ensure(why))
            return false;
        QProcess add;
        // -E enables the queue and lets it accept jobs, -v sends it to the cups-pdf backend, and
        // -m picks the driver. job-hold-until-default=indefinite holds every job, so jobs() can
        // read names and attributes back before anything prints.
        add.start(QStringLiteral("lpadmin"),
                  {QStringLiteral("-p"), name, QStringLiteral("-v"), QStringLiteral("cups-pdf:/"),
                   QStringLiteral("-E"), QStringLiteral("-m"), m_model, QStringLiteral("-o"),
                   QStringLiteral("job-hold-until-default=indefinite")});
        // Success needs both an end within 30000 ms and exit code 0; a hang counts as failure, and
        // m_added then stays false so the destructor leaves the name alone.
        m_added = add.waitForFinished(30000) && add.exitCode() == 0;
        if (!m_added)
            *why = QStringLiteral("a cups-pdf queue cannot be added");
        return m_added;
    }
    // cupsreject, cupsaccept, cupsdisable, cupsenable with an optional reason.
    void set(const QString &tool, const QString &reason = {}) const
    {
        // With an empty reason only the name is passed, so set("cupsenable") runs "cupsenable
        // <name>", while set("cupsreject", "卡纸") runs "cupsreject -r 卡纸 <name>". The tool's exit
        // code is ignored, so a failing tool shows only in later checks.
        QStringList args;
        if (!reason.isEmpty())
            args << QStringLiteral("-r") << reason;
        QProcess::execute(tool, args << name);
    }
    // The queue's jobs (held or not), one row of the requested attributes each, by job id.
    QMap<int, QStringList> jobs(const QStringList &attributes = {QStringLiteral("job-name")}) const
    {
        // The ipptool test goes into a temporary file; after close() the file stays on disk until
        // test leaves scope at the end of this method, after ipptool has read it.
        QTemporaryFile test;
        test.open();
        // Get-Jobs with which-jobs all lists held, cancelled and finished jobs alike; ipptool
        // fills in $uri and $user. job-id is always requested first so it is the first cell of
        // every row.
        QByteArray text =
            "{\n NAME \"Jobs\"\n OPERATION Get-Jobs\n GROUP operation-attributes-tag\n"
            " ATTR charset attributes-charset utf-8\n ATTR language attributes-natural-language en\n"
            " ATTR uri printer-uri $uri\n ATTR keyword which-jobs all\n"
            " ATTR name requesting-user-name $user\n ATTR keyword requested-attributes job-id,";
        // The DISPLAY lines follow the order of attributes, so with {job-name, media} a row reads
        // "id,name,media" and the returned list holds the name at 0 and the media at 1.
        text += attributes.join(QLatin1Char(',')).toUtf8() + "\n STATUS successful-ok\n DISPLAY job-id\n";
        for (const QString &a : attributes)
            text += " DISPLAY " + a.toUtf8() + '\n';
        test.write(text + "}\n");
        test.close();
        // -c makes ipptool print its DISPLAY values as comma-separated lines, one per job, after a
        // header line.
        const QString csv = RunTool(
            QStringLiteral("ipptool"),
            {QStringLiteral("-c"), QStringLiteral("ipp://localhost/printers/") + name, test.fileName()});
        QMap<int, QStringList> rows;
        // Each line is split on commas, so a value that itself holds a comma gives extra cells and
        // shifts the later ones.
        for (const QString &line : csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QStringList cells = line.split(QLatin1Char(','));
            bool ok = false;
            // The header line and any line whose first cell is not an integer fail toInt and are
            // dropped.
            const int id = cells.takeFirst().toInt(&ok);
            // A repeated id overwrites the earlier row; the map keeps rows in ascending job id.
            if (ok)
                rows.insert(id, cells);
        }
        return rows;
    }
    // Sorted so comparisons do not depend on job ids; a row without a name cell adds an empty
    // string through value(0).
    QStringList jobNames() const
    {
        QStringList names;
        for (const QStringList &row : jobs())
            names << row.value(0);
        names.sort();
        return names;
    }

    // Public so tests can pass it to --printer, the dialog prompts and the print setup.
    const QString name;

private:
    const QString m_model;
    TCupsScheduler m_cups;
    // Set only by add(); it decides whether the destructor removes the queue.
    bool m_added = false;
};

// A macro because QSKIP returns from the calling test function: a machine without a scheduler or
// cups-pdf skips the test instead of failing it. The do/while(false) makes the macro a single
// statement after an if.
#define ADD_QUEUE(queue)                                                                                     \
    do {                                                                                                     \
        QString why;                                                                                         \
        if (!(queue).add(&why))                                                                              \
            QSKIP(qPrintable(why));                                                                          \
    } while (false)

// A run of the task's letters on the queue, made by the test; waits for its end.
struct TQueueRun
{
    // Copied from the run when RunEnded fires; both stay 0 and empty if it never does within the
    // wait.
    int printed = 0;
    QString error;
};
// Starts a TPrintThread for task taskXH and mail mailXH straight onto the named queue with no
// dialog, waits for the thread object to go away, and returns what it reported.
// onLetterInRunThread receives each printed letter's number on the run's own thread, so a test can
// change the queue between two letters.
TQueueRun printOnQueue(int taskXH, int mailXH, const QString &queue,
                       const std::function<void(int)> &onLetterInRunThread = {}, bool onlyUnprinted = false)
{
    // QPointer turns null once the thread object is deleted; the wait below ends only then, so a
    // run that is never deleted makes the wait time out after 120 s.
    QPointer<TPrintThread> run = new TPrintThread;
    run->setTaskXH(taskXH);
    run->setMailID(mailXH);
    run->setOnlyUnprinted(onlyUnprinted);
    // Nobody waits for a queue that stops or refuses part-way.
    run->setQueueQuestion([](const QString &) { return false; });
    // Stands in for the printer dialog: NativeFormat sends the pages to the system queue rather
    // than a file, and returning true lets the run go on.
    run->setPrinterSetup([queue](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(queue);
        return true;
    });
    TQueueRun outcome;
    // A direct connection runs the callback in the emitting thread before the run goes on, so a
    // cupsreject after letter 1 is in force when letter 2 is handled.
    if (onLetterInRunThread)
        QObject::connect(
            run, &TPrintThread::LetterPrinted, run,
            [onLetterInRunThread](int n, const QString &) { onLetterInRunThread(n); }, Qt::DirectConnection);
    // Direct as well, so the counts are read while run is still alive, in the thread that ends the
    // run.
    QObject::connect(
        run, &TPrintThread::RunEnded, run,
        [&outcome, run] {
            outcome.printed = run->LettersPrinted();
            outcome.error = run->LastError();
        },
        Qt::DirectConnection);
    run->start();
    // qWaitFor keeps the event loop turning so queued signals and deferred deletion can happen; a
    // timeout only warns and returns whatever was copied so far.
    if (!QTest::qWaitFor([&] { return run.isNull(); }, 120000))
        qWarning("run did not end");
    return outcome;
}
} // namespace

// Every test slot after initTestCase makes its own queue and TTestEnv, so no queue, job or
// database row carries over from one slot to the next.
class TestPrintRunCups : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cupsQueueGetsOneJobPerLetter();
    void refusedJobLeavesItsLetterUnprinted();
    void stoppedQueueAskedBeforeFirstLetter();
    void cancelledJobMakesItsLetterUnprinted();
    void windowTellsWhyARunStopped();
    void commandLineKnowsThePrintersPapers();
    void reprintOnAPrinterIsMarkedWhenAccepted();
    void dialogChoicesArriveAsJobAttributes();
};

void TestPrintRunCups::initTestCase()
{
    // Fails at the start of the run when HandFont is not among the installed font families, before
    // any queue is made.
    QVERIFY2(QFontDatabase::families().contains(HandFont), "fonts-arphic-ukai is not installed");
}

void TestPrintRunCups::cupsQueueGetsOneJobPerLetter()
{
    TTestQueue queue(QStringLiteral("jobs"));
    ADD_QUEUE(queue);

    // The environment is made after ADD_QUEUE, so a skipped test never sets it up.
    TTestEnv env;
    addTemplate(1, {QStringLiteral("亲爱的#姓名#")});
    const QStringList names{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};
    addTask(env, 1, 1, people(names));
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // The queue holds its jobs: the command does not wait for them to print.
    const int rc = CommandLine::run({QStringLiteral("print-task"), QStringLiteral("1"),
                                     QStringLiteral("--printer"), queue.name, QStringLiteral("--no-wait")},
                                    out, err);
    // errText is printed with a failure so the command's own reason shows in the log.
    QVERIFY2(rc == 0, qPrintable(errText));
    // One line per letter, "number<TAB>name", in the order of the task's people.
    QCOMPARE(outText, QStringLiteral("1\t张三\n2\t李四\n3\t王五\n"));
    // Counted letters are jobs the scheduler holds already: no waiting for them to show.
    QStringList expected = names;
    expected.sort();
    QCOMPARE(queue.jobNames(), expected);

    // The same from the task page, through its printer dialog.
    const QStringList more{QStringLiteral("赵六"), QStringLiteral("钱七")};
    TFrmPrintTask page;
    const int row = page.AddTaskRow(addTask(env, 2, 1, people(more, QStringLiteral("P"))));
    // The name the stubbed printer dialog chooses when the page asks for a printer.
    env.prompts().printerName = queue.name;
    // printRow returns the names of the letters printed, in order.
    QCOMPARE(printRow(page, row), more);
    QCOMPARE(rowCells(page, row).status, QStringLiteral("完成"));
    expected += more;
    expected.sort();
    // Five held jobs now: three from the command and two from the page.
    QCOMPARE(queue.jobNames(), expected);
}

void TestPrintRunCups::refusedJobLeavesItsLetterUnprinted()
{
    TTestQueue queue(QStringLiteral("refuse"));
    ADD_QUEUE(queue);
    TTestEnv env;
    addTemplate(1, {QStringLiteral("亲爱的#姓名#")});
    addTask(env, 1, 1, people({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")}));

    // The scheduler takes the first letter, then refuses every further job: the operator's reason
    // is said.
    const TQueueRun run = printOnQueue(1, 1, queue.name, [&queue](int number) {
        if (number == 1)
            queue.set(QStringLiteral("cupsreject"), QStringLiteral("纸盒已空，请加纸"));
    });
    QCOMPARE(run.printed, 1);
    // The run's error is a fixed text followed by exactly the reason given to cupsreject.
    QCOMPARE(run.error, QStringLiteral("打印机不接受新的打印任务：纸盒已空，请加纸"));
    QCOMPARE(queue.jobNames(), QStringList{QStringLiteral("张三")});
    QCOMPARE(
        env.scalar(QStringLiteral("SELECT group_concat(receiverName) FROM Tab_Client WHERE printed = 1")),
        QStringLiteral("张三"));
    // "1/0": one letter counted as finished, and the task's Status not set.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish || '/' || Status FROM Tab_Task WHERE XH = 1")),
             QStringLiteral("1/0"));

    // From the command line: refused before the first letter, the reason said, a failing exit.
    QString errText, outText;
    // --unprinted leaves only 李四 and 王五, but the queue still refuses, so the command stops before
    // either: exit code 1, nothing on stdout, counts unchanged.
    QCOMPARE(runCommand({QStringLiteral("print-task"), QStringLiteral("1"), QStringLiteral("--unprinted"),
                         QStringLiteral("--printer"), queue.name},
                        &errText, &outText),
             1);
    QVERIFY2(errText.contains(QStringLiteral("打印机不接受新的打印任务：纸盒已空，请加纸")),
             qPrintable(errText));
    QVERIFY(outText.isEmpty());
    QCOMPARE(queue.jobNames(), QStringList{QStringLiteral("张三")});
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QStringLiteral("1"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 1")), QStringLiteral("1"));
}

void TestPrintRunCups::stoppedQueueAskedBeforeFirstLetter()
{
    TTestQueue queue(QStringLiteral("stopped"));
    ADD_QUEUE(queue);
    // Disabled before any run; the program must notice the stopped queue itself before sending a
    // letter.
    queue.set(QStringLiteral("cupsdisable"), QStringLiteral("卡纸"));
    TTestEnv env;
    addTemplate(1, {QStringLiteral("亲爱的#姓名#")});
    const QStringList names{QStringLiteral("张三"), QStringLiteral("李四")};
    const TNewTask task = addTask(env, 1, 1, people(names));
    // A failed QCOMPARE inside the lambda returns only from the lambda; the failure is recorded
    // and the test goes on.
    const auto nothingPrinted = [&] {
        QCOMPARE(queue.jobNames(), QStringList());
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
                 QStringLiteral("0"));
        QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 1")), QStringLiteral("0"));
    };

    // Nobody can answer on the command line: refused with the reason.
    QString errText, outText;
    // No one can answer a question on the command line, so the stopped queue ends the command with
    // exit code 1.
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
    // Answers are taken in order; this false answers the single question the page asks about the
    // stopped queue.
    env.pub().answers.enqueue(false);
    QCOMPARE(printRow(page, row), QStringList());
    // Exactly one question, its text starting with the reason from cupsdisable.
    QCOMPARE(env.pub().questions.size(), 1);
    QVERIFY2(env.pub().questions.constFirst().startsWith(QStringLiteral("打印机已暂停：卡纸")),
             qPrintable(env.pub().questions.constFirst()));
    // The status message arrives through the event loop, hence the retrying check.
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
    // A second question shows the new run has asked; its true answer makes it wait.
    QVERIFY(QTest::qWaitFor([&] { return env.pub().questions.size() == 2; }, 60000));
    QTRY_VERIFY(status.constLast().contains(QStringLiteral("等待打印机恢复")));
    // Still nothing marked while the run waits on the stopped queue.
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QStringLiteral("0"));
    // Enabling the queue lets the waiting run send both letters and end.
    queue.set(QStringLiteral("cupsenable"));
    waitForRun(run);
    QCOMPARE(queue.jobNames(), (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
    QCOMPARE(rowCells(page, row).status, QStringLiteral("完成"));
    // Both letters counted once the queue ran again.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 1")), QStringLiteral("2"));
}

void TestPrintRunCups::cancelledJobMakesItsLetterUnprinted()
{
    TTestQueue queue(QStringLiteral("cancel"));
    ADD_QUEUE(queue);
    TTestEnv env;
    addTemplate(1, {QStringLiteral("亲爱的#姓名#")});
    const QStringList names{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};
    TFrmPrintTask page;
    // A short polling interval so the cancelled job is noticed well within the 60 s wait below.
    page.FJobWatch->SetInterval(100);
    const int row = page.AddTaskRow(addTask(env, 1, 1, people(names)));
    env.prompts().printerName = queue.name;
    QStringList status;
    connect(&page, &TFrmPrintTask::StatusMessage, &page, [&status](const QString &text) { status << text; });
    QCOMPARE(printRow(page, row), names);

    TfrmAddTask details(&page);
    page.FillDetails(details, row);
    TDataGrid *grid = details.gridClient;
    // Gives "printed jobState" for a receiver, e.g. "1 排队" for a marked letter whose job is held;
    // an empty string if the name is not in the grid.
    const auto detailsOf = [grid](const QString &name) {
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->CellText(r, QStringLiteral("receiverName")) == name)
                return QStringLiteral("%1 %2")
                    .arg(grid->CellChecked(r, QStringLiteral("printed")) ? 1 : 0)
                    .arg(grid->CellText(r, QStringLiteral("jobState")));
        return QString();
    };
    for (const QString &name : names)
        QCOMPARE(detailsOf(name), QStringLiteral("1 排队"));

    // Someone cancels the accepted job of the second letter.
    const QMap<int, QStringList> jobs = queue.jobs();
    // key() finds the job whose row is exactly that name; it gives 0 when there is none, hence the
    // check.
    const int cancelled = jobs.key({QStringLiteral("李四")});
    QVERIFY(cancelled > 0);
    QCOMPARE(QProcess::execute(QStringLiteral("cancel"), {QString::number(cancelled)}), 0);
    // The page reports one failed letter marked unprinted once the cancelled job is seen.
    QTRY_VERIFY_WITH_TIMEOUT(status.contains(QStringLiteral("1 封信件打印失败，已标为未打印")), 60000);
    QCOMPARE(env.scalar(QStringLiteral("SELECT group_concat(receiverName) FROM (SELECT receiverName FROM "
                                       "Tab_Client WHERE printed = 1 ORDER BY ID)")),
             QStringLiteral("张三,王五"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish || '/' || Status FROM Tab_Task WHERE XH = 1")),
             QStringLiteral("2/0"));
    const TRowCells cells = rowCells(page, row);
    // Progress is 66 for 2 of 3 letters, matching 2 * 100 / 3 in integer division.
    QCOMPARE(QList<int>({cells.finished, cells.unfinished, cells.progress}), QList<int>({2, 1, 66}));
    QCOMPARE(cells.status, QStringLiteral("未完成"));
    // The cancelled letter loses its mark and shows the failed state.
    QTRY_COMPARE(detailsOf(QStringLiteral("李四")), QStringLiteral("0 失败"));
    QCOMPARE(detailsOf(QStringLiteral("张三")), QStringLiteral("1 排队"));

    // "继续打印" prints exactly that letter again.
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();
    // Continue is enabled because the task has an unfinished letter.
    QVERIFY(page.btnContinue->isEnabled());
    page.btnContinue->click();
    QPointer<TPrintThread> run = page.FPrintThread;
    QVERIFY(run);
    QStringList again;
    // Collects the names of the letters this second run prints.
    connect(run, &TPrintThread::LetterPrinted, &page, [&again](int, const QString &name) { again << name; });
    waitForRun(run);
    QCOMPARE(again, QStringList{QStringLiteral("李四")});
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish || '/' || Status FROM Tab_Task WHERE XH = 1")),
             QStringLiteral("3/1"));
    QCOMPARE(rowCells(page, row).status, QStringLiteral("完成"));
    // Four jobs: the three first ones, the cancelled one included since which-jobs is all, plus
    // the new one.
    QCOMPARE(queue.jobs().size(), 4);
    // The details follow the new job's held state.
    QTRY_COMPARE(detailsOf(QStringLiteral("李四")), QStringLiteral("0 排队"));
}

void TestPrintRunCups::windowTellsWhyARunStopped()
{
    // A printer whose largest paper is A3, given an A2 letter.
    TTestQueue queue(QStringLiteral("pcl"), QStringLiteral("drv:///sample.drv/generpcl.ppd"));
    ADD_QUEUE(queue);
    TTestEnv env;
    TRichDocument design;
    TPageSetup sheet;
    sheet.setFormat(pfA2);
    design.SetPageSetup(sheet);
    QTextCursor(design.body()).insertText(QStringLiteral("亲爱的#姓名#"));
    // The template is stored as the compressed design, so its A2 page setup travels with it.
    addTemplateBytes(1, compressed(design));
    TFrmPrintTask page;
    const int row = page.AddTaskRow(
        addTask(env, 1, 1, people({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")})));
    env.prompts().printerName = queue.name;
    QStringList status;
    connect(&page, &TFrmPrintTask::StatusMessage, &page, [&status](const QString &text) { status << text; });

    // The scheduler takes the first letter and refuses the rest; the refusal is handled before the
    // second letter is built, and the seller chooses not to wait.
    env.pub().answers.enqueue(false);
    // Here the callback also receives the letter's name; only letter 1 triggers the refusal.
    QCOMPARE(printRow(page, row,
                      [&queue](int number, const QString &) {
                          if (number == 1)
                              queue.set(QStringLiteral("cupsreject"), QStringLiteral("队列已满"));
                      }),
             QStringList{QStringLiteral("张三")});
    QTRY_VERIFY(!status.isEmpty());
    const QString last = status.constLast();
    // The last status joins three things: the reason, the count printed and the scaling notice.
    for (const QString &part :
         {QStringLiteral("打印机不接受新的打印任务：队列已满"), QStringLiteral("已打印 1 封"),
          QStringLiteral("信纸大于打印机的纸张，已缩小打印")})
        QVERIFY2(last.contains(part), qPrintable(last));
    QCOMPARE(env.pub().questions.size(), 1);
    QVERIFY2(
        env.pub().questions.constFirst().startsWith(QStringLiteral("打印机不接受新的打印任务：队列已满")),
        qPrintable(env.pub().questions.constFirst()));
    // Chosen, not suffered: no further box.
    QCOMPARE(env.pub().messages.size(), 0);
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 1")), QStringLiteral("1"));
    // Scaled onto the printer's own paper, which the job names.
    const QMap<int, QStringList> jobs = queue.jobs({QStringLiteral("job-name"), QStringLiteral("media")});
    QCOMPARE(jobs.size(), 1);
    // Non-empty and not A2: the letter went onto a paper the queue has.
    QVERIFY2(!jobs.first().value(1).isEmpty() &&
                 !jobs.first().value(1).contains(QStringLiteral("a2"), Qt::CaseInsensitive),
             qPrintable(jobs.first().join(u'|')));
}

void TestPrintRunCups::commandLineKnowsThePrintersPapers()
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
    // --no-wait returns once the job is held; warnings still go to errText with exit code 0.
    const int rc = runCommand({QStringLiteral("print-task"), QStringLiteral("1"), QStringLiteral("--printer"),
                               queue.name, QStringLiteral("--no-wait")},
                              &errText);
    QVERIFY2(rc == 0, qPrintable(errText));
    // The scaling notice goes to stderr even though the command succeeds.
    QVERIFY2(errText.contains(QStringLiteral("信纸大于打印机的纸张，已缩小打印")), qPrintable(errText));
    const QMap<int, QStringList> jobs = queue.jobs({QStringLiteral("job-name"), QStringLiteral("media")});
    QCOMPARE(jobs.size(), 1);
    const QString media = jobs.first().value(1);
    QVERIFY2(!media.isEmpty() && !media.contains(QStringLiteral("a2"), Qt::CaseInsensitive),
             qPrintable(media));
}

void TestPrintRunCups::reprintOnAPrinterIsMarkedWhenAccepted()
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
    // Waits for the page's status text naming the reprinted letter.
    QTRY_VERIFY(status.contains(QStringLiteral("已补打：李四")));
    QCOMPARE(queue.jobNames(), QStringList{QStringLiteral("李四")});
    QVERIFY(grid->CellChecked(1, QStringLiteral("printed")));
    // The detail row shows the held job's state right after the reprint.
    QCOMPARE(grid->CellText(1, QStringLiteral("jobState")), QStringLiteral("排队"));
    QCOMPARE(
        env.scalar(QStringLiteral("SELECT group_concat(receiverName) FROM Tab_Client WHERE printed = 1")),
        QStringLiteral("李四"));

    // A stopped or refusing queue: nothing sent, nothing marked, the reason said.
    queue.set(QStringLiteral("cupsdisable"), QStringLiteral("卡纸"));
    grid->SelectRow(0);
    details.btnReprint->click();
    QTRY_COMPARE(env.pub().messages.size(), 1);
    // The message gives a fixed heading and then the queue's reason.
    QCOMPARE(env.pub().messages.constFirst(), QStringLiteral("补打失败！\n原因如下：打印机已暂停：卡纸"));
    QVERIFY(!grid->CellChecked(0, QStringLiteral("printed")));
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QStringLiteral("1"));
    // Still only the first reprint's job.
    QCOMPARE(queue.jobNames(), QStringList{QStringLiteral("李四")});
}

void TestPrintRunCups::dialogChoicesArriveAsJobAttributes()
{
    TTestQueue queue(QStringLiteral("choices"));
    ADD_QUEUE(queue);
    TTestEnv env;
    TRichDocument design;
    // Gives the template an A5 sheet, against which the media attribute is checked.
    designA5Letter(design);
    addTemplateBytes(1, compressed(design));
    addTask(env, 1, 1, people({QStringLiteral("张三"), QStringLiteral("李四")}));
    QString errText;
    // --copies 2 must reach the scheduler as each job's copies attribute.
    QCOMPARE(
        runCommand({QStringLiteral("print-task"), QStringLiteral("1"), QStringLiteral("--printer"),
                    queue.name, QStringLiteral("--copies"), QStringLiteral("2"), QStringLiteral("--no-wait")},
                   &errText),
        0);
    // Four attributes, so each row holds them at indexes 0 to 3.
    const QMap<int, QStringList> jobs =
        queue.jobs({QStringLiteral("job-name"), QStringLiteral("copies"), QStringLiteral("media"),
                    QStringLiteral("multiple-document-handling")});
    QCOMPARE(jobs.size(), 2);
    QStringList names;
    for (const QStringList &job : jobs) {
        names << job.value(0);
        QCOMPARE(job.value(1), QStringLiteral("2"));
        // The template's A5 sheet, whatever the queue's default paper.
        QVERIFY2(job.value(2).contains(QStringLiteral("a5"), Qt::CaseInsensitive),
                 qPrintable(job.join(u'|')));
        // Each job collates its copies instead of printing each page twice in a row.
        QCOMPARE(job.value(3), QStringLiteral("separate-documents-collated-copies"));
    }
    // Job ids follow submission order, so the names come out in the task's order without sorting.
    QCOMPARE(names, (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
}

// Builds a main() that creates the application object and runs the test slots.
QTEST_MAIN(TestPrintRunCups)
#include "tst_printrun_cups.moc"
