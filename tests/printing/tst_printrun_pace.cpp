// Print runs at the printer's pace, on a scheduler of the test's own with a small limit of active
// jobs: a full scheduler waited for, jobs followed to the end by whichever program runs.
#include "PrintRunFixtures.h"
#include "PrivateCups.h"
#include "TestEnv.h"

#include "data/UntDbConnect.h"
#include "platform/grid/TDataGrid.h"
#include "printing/JobStore.h"
#include "printing/PrinterTarget.h"
#include "printing/UntAddTask.h"
#include "printing/UntPrintTask.h"
#include "printing/UntPrintThread.h"

#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <atomic>
#include <functional>

using namespace PrintRunFixtures;

namespace {

// Plays the printer: looks at the queue every 150 ms and lets a few held jobs print, or does
// whatever `act` says with them. Stops with the object.
class TPrinterPlay
{
public:
    using TAct = std::function<void(const QMap<int, TPrivateCups::TJob> &waiting)>;
    TPrinterPlay(const TPrivateCups &cups, const QString &queue, int perLook, TAct act = {})
    {
        // The thread captures cups by reference, so the TPrivateCups must outlive this object.
        // Each pass reads the held queue, records the peak, lets act see the jobs, then releases
        // up to perLook pending-held jobs in ascending job number before sleeping 150 ms.
        m_thread.reset(QThread::create([this, &cups, queue, perLook, act] {
            while (!m_stop.load()) {
                const QMap<int, TPrivateCups::TJob> waiting = cups.jobs(queue, false);
                // A plain load-then-store is enough here, because only this thread writes m_most;
                // the test thread only reads it.
                m_most = qMax(m_most.load(), int(waiting.size()));
                if (act)
                    act(waiting);
                QList<int> release;
                for (auto it = waiting.cbegin(); it != waiting.cend() && release.size() < perLook; ++it) {
                    if (it->state == QLatin1String("pending-held")) {
                        release << it.key();
                        // Locked because printed() reads the list from the test thread while this
                        // loop appends to it.
                        QMutexLocker lock(&m_mutex);
                        m_printed << it->name;
                    }
                }
                // Release is called on every pass, even when the list is empty.
                cups.release(release);
                QThread::msleep(150);
            }
        }));
        m_thread->start();
    }
    ~TPrinterPlay()
    {
        // The loop stops within one more pass plus its 150 ms sleep; jobs still held at that point
        // stay held in the queue.
        m_stop = true;
        m_thread->wait();
    }
    // The most jobs seen waiting at once.
    int most() const { return m_most.load(); }
    // The names of the jobs let print, sorted: the scheduler forgets completed jobs when full.
    QStringList printed() const
    {
        QMutexLocker lock(&m_mutex);
        QStringList names = m_printed;
        names.sort();
        return names;
    }

private:
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_most{0};
    // Mutable so that the const printed() can lock it.
    mutable QMutex m_mutex;
    QStringList m_printed;
};

// Skips the test with the scheduler's reason when the private scheduler cannot start. QSKIP
// returns from the calling test function, and do-while(false) makes the macro a single statement.
#define START_CUPS(cups, maxJobs)                                                                            \
    do {                                                                                                     \
        QString why;                                                                                         \
        if (!(cups).start(maxJobs, &why))                                                                    \
            QSKIP(qPrintable(why));                                                                          \
    } while (false)

QStringList numbered(int count)
{
    QStringList names;
    // Zero-padded to three digits, for example 7 becomes 收信人007, so a sorted list matches numeric
    // order; printed() sorts its names before they are compared with this list.
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("收信人%1").arg(i, 3, 10, QLatin1Char('0'));
    return names;
}

} // namespace

class TestPrintRunPace : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fullSchedulerIsWaitedFor();
    void printTaskWaitsAndTakesBackACancelledJob();
    void jobCancelledWhileNothingRunsIsTakenBackAtStart();
    void oneRunPerTaskWhateverRunsIt();
    void queueSaysWhyInChinese();
    void dialogPreselectsTheTasksPrinter();
};

void TestPrintRunPace::fullSchedulerIsWaitedFor()
{
    // 30 active jobs in all, 22 of them someone else's: the run's letters must wait their turn.
    TPrivateCups cups;
    // The private scheduler allows 30 active jobs in all.
    START_CUPS(cups, 30);
    QVERIFY(cups.addHeldQueue(QStringLiteral("slow")));
    QVERIFY(cups.addHeldQueue(QStringLiteral("other")));
    TTestEnv env;
    const QString filler = env.dir() + QStringLiteral("/filler.txt");
    QFile file(filler);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x\n") == 2);
    file.close();
    // 22 held jobs on the other queue leave room for only 8 of the run's 40 letters at a time.
    for (int i = 0; i < 22; ++i)
        QCOMPARE(
            QProcess::execute(QStringLiteral("lp"), {QStringLiteral("-d"), QStringLiteral("other"), filler}),
            0);

    addTemplate(1, {QStringLiteral("亲爱的#姓名#")});
    const QStringList names = numbered(40);
    addTask(env, 1, 1, people(names));
    QString errText, outText;
    int rc = 0;
    int most = 0;
    QStringList printed;
    {
        // Scoped so the printer thread stops before the results are checked; the collected values
        // are copied out before the object is destroyed.
        TPrinterPlay printer(cups, QStringLiteral("slow"), 2);
        rc = runCommand({QStringLiteral("print-task"), QStringLiteral("1"), QStringLiteral("--printer"),
                         QStringLiteral("slow")},
                        &errText, &outText);
        // The last letters are released once print-task has seen them through.
        most = printer.most();
        printed = printer.printed();
    }
    QVERIFY2(rc == 0, qPrintable(errText));
    // print-task writes one line of standard output per letter.
    QCOMPARE(outText.count(QLatin1Char('\n')), names.size());
    // Every letter exactly once.
    QCOMPARE(printed, names);
    QVERIFY(cups.jobs(QStringLiteral("slow"), false).isEmpty());
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QStringLiteral("40"));
    // Finish/Status must read 40/1 once all 40 letters are done; Tab_PrintJob must hold 40 rows,
    // all settled.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish || '/' || Status FROM Tab_Task WHERE XH = 1")),
             QStringLiteral("40/1"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) || '/' || SUM(Settled) FROM Tab_PrintJob")),
             QStringLiteral("40/40"));

    // With room at the scheduler, a slow printer: never more than a third of its limit waiting.
    for (const int job : cups.jobs(QStringLiteral("other"), false).keys())
        cups.cancel(job);
    addTask(env, 2, 1, people(numbered(25), QStringLiteral("B")));
    {
        TPrinterPlay printer(cups, QStringLiteral("slow"), 1);
        rc = runCommand({QStringLiteral("print-task"), QStringLiteral("2"), QStringLiteral("--printer"),
                         QStringLiteral("slow")},
                        &errText);
        most = printer.most();
        printed = printer.printed();
    }
    QVERIFY2(rc == 0, qPrintable(errText));
    // With one release per 150 ms, a third of the limit of 30 is 10 waiting jobs at most; the
    // lower bound of 5 shows the run keeps the queue fed rather than sending one letter at a time.
    QVERIFY2(most <= 10 && most >= 5, qPrintable(QString::number(most)));
    QCOMPARE(printed, numbered(25));
}

void TestPrintRunPace::printTaskWaitsAndTakesBackACancelledJob()
{
    TPrivateCups cups;
    START_CUPS(cups, 30);
    QVERIFY(cups.addHeldQueue(QStringLiteral("q")));
    TTestEnv env;
    addTemplate(1, {QStringLiteral("亲爱的#姓名#")});
    addTask(env, 1, 1,
            people({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"),
                    QStringLiteral("赵六")}));
    QString errText;
    int rc = 0;
    {
        // Someone cancels the second letter's job at the printer; the others print.
        TPrinterPlay printer(cups, QStringLiteral("q"), 10,
                             [&cups](const QMap<int, TPrivateCups::TJob> &waiting) {
                                 for (auto it = waiting.cbegin(); it != waiting.cend(); ++it)
                                     if (it->name == QStringLiteral("李四"))
                                         cups.cancel(it.key());
                             });
        rc = runCommand({QStringLiteral("print-task"), QStringLiteral("1"), QStringLiteral("--printer"),
                         QStringLiteral("q")},
                        &errText);
    }
    // Exit code 1 with the cancelled letter counted in the message; the letter goes back to
    // unprinted.
    QCOMPARE(rc, 1);
    QVERIFY2(errText.contains(QStringLiteral("1 封信件的打印作业被取消或中止，已标为未打印")),
             qPrintable(errText));
    QCOMPARE(env.scalar(QStringLiteral("SELECT group_concat(receiverName) FROM (SELECT receiverName FROM "
                                       "Tab_Client WHERE printed = 0 ORDER BY ID)")),
             QStringLiteral("李四"));
    // 3 of 4 letters finished, and the status stays 0 because one letter is unprinted.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish || '/' || Status FROM Tab_Task WHERE XH = 1")),
             QStringLiteral("3/0"));

    // --no-wait returns once the letters are sent and says how many are still at the printer.
    QString again;
    // --unprinted sends only the cancelled letter. With no printer thread running, its job stays
    // held, which the message reports as 1 still in the queue.
    QCOMPARE(runCommand({QStringLiteral("print-task"), QStringLiteral("1"), QStringLiteral("--unprinted"),
                         QStringLiteral("--printer"), QStringLiteral("q"), QStringLiteral("--no-wait")},
                        &again),
             0);
    QVERIFY2(again.contains(QStringLiteral("还有 1 封信件在打印队列中")), qPrintable(again));
}

void TestPrintRunPace::jobCancelledWhileNothingRunsIsTakenBackAtStart()
{
    TPrivateCups cups;
    START_CUPS(cups, 30);
    QVERIFY(cups.addHeldQueue(QStringLiteral("q")));
    TTestEnv env;
    addTemplate(1, {QStringLiteral("亲爱的#姓名#")});
    const QStringList names{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};
    const TNewTask task = addTask(env, 1, 1, people(names));
    QString errText;
    // Nothing releases the held jobs, so all three letters stay queued after the command returns.
    QCOMPARE(runCommand({QStringLiteral("print-task"), QStringLiteral("1"), QStringLiteral("--printer"),
                         QStringLiteral("q"), QStringLiteral("--no-wait")},
                        &errText),
             0);
    QVERIFY2(errText.contains(QStringLiteral("还有 3 封信件在打印队列中")), qPrintable(errText));

    // Cancelled while no program runs.
    const QMap<int, TPrivateCups::TJob> jobs = cups.jobs(QStringLiteral("q"));
    int cancelled = 0;
    for (auto it = jobs.cbegin(); it != jobs.cend(); ++it)
        if (it->name == QStringLiteral("李四"))
            cancelled = it.key();
    QVERIFY(cancelled > 0);
    cups.cancel(cancelled);

    // The window, when it starts, follows the stored jobs and takes the letter back.
    TFrmPrintTask page;
    QStringList status;
    // Connected before any event processing, so the status the window reports while following
    // stored jobs is caught by QTRY below.
    connect(&page, &TFrmPrintTask::StatusMessage, &page, [&status](const QString &text) { status << text; });
    // RowOfTask gives a negative value when the task is not in the grid; the row is then added.
    int row = page.RowOfTask(1);
    if (row < 0)
        row = page.AddTaskRow(task);
    QTRY_VERIFY_WITH_TIMEOUT(status.contains(QStringLiteral("1 封信件打印失败，已标为未打印")), 20000);
    QCOMPARE(
        env.scalar(QStringLiteral("SELECT group_concat(receiverName) FROM Tab_Client WHERE printed = 0")),
        QStringLiteral("李四"));
    const TRowCells cells = rowCells(page, row);
    QCOMPARE(QList<int>({cells.finished, cells.unfinished}), QList<int>({2, 1}));

    // The details show each letter's job as stored.
    TfrmAddTask details(&page);
    page.FillDetails(details, row);
    TDataGrid *grid = details.gridClient;
    QStringList states;
    // Joins each row's name and stored job state; the two jobs still held read as queued, and the
    // cancelled one reads as failed.
    for (int r = 0; r < grid->rowCount(); ++r)
        states << grid->CellText(r, QStringLiteral("receiverName")) +
                      grid->CellText(r, QStringLiteral("jobState"));
    QCOMPARE(states, (QStringList{QStringLiteral("张三排队"), QStringLiteral("李四失败"),
                                  QStringLiteral("王五排队")}));
}

void TestPrintRunPace::oneRunPerTaskWhateverRunsIt()
{
    TPrivateCups cups;
    START_CUPS(cups, 30);
    QVERIFY(cups.addHeldQueue(QStringLiteral("q")));
    TTestEnv env;
    addTemplate(1, {QStringLiteral("亲爱的#姓名#")});
    const TNewTask task =
        addTask(env, 1, 1, people({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")}));
    const QString backup = env.dir() + QStringLiteral("/backup.mdb");
    // The backup holds the task before any letter is marked printed; restoring it later shows
    // whether the database was replaced.
    QCOMPARE(runCommand({QStringLiteral("backup"), backup}), 0);

    // A command-line run in a program of its own, waiting for its held jobs.
    QProcess other;
    // A separate program on the same data directory, so its lease on the task is held by another
    // process.
    other.start(QStringLiteral(SCRIVORA_EXE),
                {QStringLiteral("--data-dir"), env.dir(), QStringLiteral("print-task"), QStringLiteral("1"),
                 QStringLiteral("--printer"), QStringLiteral("q")});
    QVERIFY(other.waitForStarted());
    // Its three held jobs appearing shows the other run is in progress and waiting.
    QTRY_COMPARE_WITH_TIMEOUT(cups.jobs(QStringLiteral("q")).size(), 3, 30000);
    QCOMPARE(other.state(), QProcess::Running);

    // A second run of the task is refused, here as in the window; the database is not replaced.
    QString errText, outText;
    QCOMPARE(runCommand({QStringLiteral("print-task"), QStringLiteral("1"), QStringLiteral("--printer"),
                         QStringLiteral("q"), QStringLiteral("--no-wait")},
                        &errText, &outText),
             1);
    QVERIFY2(errText.contains(QStringLiteral("该任务正在打印")), qPrintable(errText));
    QVERIFY(outText.isEmpty());
    TFrmPrintTask page;
    const int row = page.RowOfTask(1) >= 0 ? page.RowOfTask(1) : page.AddTaskRow(task);
    env.prompts().printerName = QStringLiteral("q");
    // The window's print is refused too: printRow yields an empty list, and the refusal arrives as
    // one published message.
    QCOMPARE(printRow(page, row), QStringList());
    QTRY_COMPARE(env.pub().messages.size(), 1);
    QVERIFY2(env.pub().messages.constFirst().contains(QStringLiteral("该任务正在打印")),
             qPrintable(env.pub().messages.constFirst()));
    QCOMPARE(cups.jobs(QStringLiteral("q")).size(), 3);
    // restore and compact are each refused with exit code 3 while a run holds the task.
    for (const QString &command : {QStringLiteral("restore"), QStringLiteral("compact")}) {
        QStringList args{command};
        if (command == QLatin1String("restore"))
            args << backup;
        QCOMPARE(runCommand(args, &errText), 3);
        QVERIFY2(errText.contains(QStringLiteral("正在打印，请稍后再试！")), qPrintable(errText));
    }
    // Still 3 printed letters: the backup, taken with none printed, was not restored.
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QStringLiteral("3"));

    // A run that was killed leaves a stale lease, taken over.
    other.kill();
    other.waitForFinished();
    // After the kill, restore succeeds and the printed count drops to the backup's 0.
    QCOMPARE(runCommand({QStringLiteral("restore"), backup}, &errText), 0);
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QStringLiteral("0"));
}

void TestPrintRunPace::queueSaysWhyInChinese()
{
    TPrivateCups cups;
    START_CUPS(cups, 30);
    QVERIFY(cups.addHeldQueue(QStringLiteral("q")));
    TTestEnv env;
    addTemplate(1, {QStringLiteral("亲爱的#姓名#")});
    addTask(env, 1, 1, people({QStringLiteral("张三")}));
    // Stopped and refusing without a reason given: the scheduler's English stock words stay out.
    const QList<QPair<QString, QString>> cases{
        {QStringLiteral("cupsdisable"), QStringLiteral("打印失败：打印机已暂停\n")},
        {QStringLiteral("cupsreject"), QStringLiteral("打印失败：打印机不接受新的打印任务\n")}};
    for (const auto &[tool, said] : cases) {
        // Stops or rejects the queue. The run must fail with 1, and its error must end exactly in
        // the Chinese reason.
        QCOMPARE(QProcess::execute(tool, {QStringLiteral("q")}), 0);
        QString errText;
        QCOMPARE(runCommand({QStringLiteral("print-task"), QStringLiteral("1"), QStringLiteral("--printer"),
                             QStringLiteral("q")},
                            &errText),
                 1);
        QVERIFY2(errText.endsWith(said), qPrintable(errText));
        // Re-enables and re-accepts the queue so the next case starts from a normal queue.
        QProcess::execute(QStringLiteral("cupsenable"), {QStringLiteral("q")});
        QProcess::execute(QStringLiteral("cupsaccept"), {QStringLiteral("q")});
    }
}

void TestPrintRunPace::dialogPreselectsTheTasksPrinter()
{
    TPrivateCups cups;
    START_CUPS(cups, 30);
    QVERIFY(cups.addHeldQueue(QStringLiteral("a_first")));
    QVERIFY(cups.addHeldQueue(QStringLiteral("b_used")));
    TTestEnv env;
    // No default printer, no run yet: the first local queue, as Qt would; then the last run's.
    QCOMPARE(PreselectedPrinter(frmDbConnect->con, 1, false), QStringLiteral("a_first"));
    // A stored job record on b_used for task 1 makes it that task's last-run printer; task 2 still
    // gets a_first.
    QVERIFY(JobStore::Add(frmDbConnect->con,
                          {QStringLiteral("b_used"), 7, 1, {1, QStringLiteral("D1"), false}}, nullptr));
    QCOMPARE(PreselectedPrinter(frmDbConnect->con, 1, false), QStringLiteral("b_used"));
    QCOMPARE(PreselectedPrinter(frmDbConnect->con, 2, false), QStringLiteral("a_first"));
    // With a default printer, "打印" takes it; "继续打印" and "补打" keep to the last run's.
    QCOMPARE(QProcess::execute(QStringLiteral("lpadmin"), {QStringLiteral("-d"), QStringLiteral("a_first")}),
             0);
    QCOMPARE(PreselectedPrinter(frmDbConnect->con, 1, false), QStringLiteral("a_first"));
    // The true argument selects the continue and reprint case, which keeps the last run's printer
    // even with a default set.
    QCOMPARE(PreselectedPrinter(frmDbConnect->con, 1, true), QStringLiteral("b_used"));
}

QTEST_MAIN(TestPrintRunPace)
#include "tst_printrun_pace.moc"
