// The print run without a window: a plain graphics application, no widgets, a real database file
// and a real PDF read back.
#include "PdfTools.h"

#include "customers/RecipientTable.h"
#include "data/Compression.h"
#include "data/UntDbConnect.h"
#include "platform/richtext/RichDocument.h"
#include "printing/ActiveRuns.h"
#include "printing/CupsJobs.h"
#include "printing/PrintRun.h"
#include "printing/TaskStore.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QThread>

namespace {
// Font family of every template character; initTestCase checks that the font database lists it
// before any test prints.
const QString HandFont = QStringLiteral("AR PL UKai CN");

// Owns a temporary directory with a newly created database file, stores template XH 1 there and
// creates one task with a row per name through TaskStore, as the program does; taskXH then names
// that task for TPrintRun.
class TRunFixture
{
public:
    // A task of `names` with one template, stored as the program stores them.
    explicit TRunFixture(const QStringList &names) : m_con(path())
    {
        QString why;
        // A failed check returns from the constructor at once, so the later steps are skipped and
        // taskXH stays -1.
        QVERIFY2(Database::createDatabase(path(), &why), qPrintable(why));
        QVERIFY(m_con.ensureOpen(&why));
        TRichDocument doc;
        QTextCharFormat format;
        format.setFontFamilies({HandFont});
        format.setFontPointSize(16);
        // The #姓名# placeholder is replaced for each recipient, so printsATaskToPdf expects each
        // page to read this text with that recipient's name in its place.
        QTextCursor(doc.body()).insertText(QStringLiteral("亲爱的#姓名#，谢谢您！"), format);
        QByteArray stream = doc.SaveNative();
        CompressStream(stream, 2);
        QSqlQuery mail(m_con.database());
        // The template gets XH 1, the number the draft's mailID and each test's setMailXH(1) refer
        // to.
        mail.prepare(QStringLiteral("INSERT INTO Tab_Mail (XH, Title, Status, c_Default, ContentStream) "
                                    "VALUES (1, '感谢信', 1, 0, ?)"));
        mail.addBindValue(stream);
        QVERIFY2(mail.exec(), qPrintable(mail.lastError().text()));
        // The task as the new-task window and new-task store it.
        TColumnTable rows = RecipientTable::make();
        rows.setRowCount(int(names.size()));
        // Each row gets a deal code from its index and the name at that index: for three names,
        // D1, D2 and D3.
        for (int i = 0; i < rows.rowCount(); ++i) {
            rows.setText(i, RecipientTable::indexIn(rows, RecipientTable::DealCode),
                         QStringLiteral("D%1").arg(i + 1));
            rows.setText(i, RecipientTable::indexIn(rows, RecipientTable::ReceiverName), names.at(i));
        }
        TaskStore::TTaskDraft draft;
        draft.mailID = 1;
        draft.mail = QStringLiteral("感谢信");
        TNewTask task;
        QVERIFY2(TaskStore::CreateTask(m_con, draft, rows, task, &why), qPrintable(why));
        taskXH = task.xh;
    }

    int taskXH = -1;

    QString path() const { return m_dir.filePath(QStringLiteral("Quillpost.mdb")); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    void exec(const QString &sql)
    {
        QSqlQuery query(m_con.database());
        QVERIFY2(query.exec(sql), qPrintable(sql + QLatin1Char(' ') + query.lastError().text()));
    }
    // Returns the first column of the first row as text, or an empty string when the query fails
    // or yields no row, so one compare against the expected text covers both failures.
    QString scalar(const QString &sql)
    {
        QSqlQuery query(m_con.database());
        return query.exec(sql) && query.next() ? query.value(0).toString() : QString();
    }

private:
    // Declared before m_con so it is constructed first: the constructor builds m_con from path(),
    // which reads this directory.
    QTemporaryDir m_dir;
    TADOConnection m_con;
};

// Runs Execute on a thread of its own, as a program with a window does, and waits for its end.
void executeOnThread(TPrintRun &run)
{
    // The lambda holds run by reference, so run must outlive the thread; the thread is deleted
    // only after it has finished.
    QThread *thread = QThread::create([&run] { run.Execute(); });
    thread->start();
    // qWaitFor runs the event loop while it polls, for up to 120000 ms, so signals queued from the
    // run's thread to receivers on this thread are delivered during the wait.
    QVERIFY(QTest::qWaitFor([thread] { return thread->isFinished(); }, 120000));
    delete thread;
    // Delivers queued signals still pending after the thread ended, so the tests' lambdas have
    // seen every one before their checks.
    QCoreApplication::processEvents();
}

TPrintRun::TTargetSetup toPdf(const QString &pdf)
{
    return [pdf](TPrintTarget &target) {
        target.pdfFile = pdf;
        return true;
    };
}
} // namespace

class TestPrintRunCore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void printsATaskToPdf();
    void failedStatusIsReported();
    void queueReasonsInChinese_data();
    void queueReasonsInChinese();
};

void TestPrintRunCore::queueReasonsInChinese_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("reasons");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QString>("text");
    // The messages Paused and Rejecting Jobs add no text; any other message comes first, then the
    // texts of the reasons joined by the Chinese comma; reasons paused and none add nothing, and
    // two jam reasons give 卡纸 once.
    QTest::newRow("paused, no reason") << "Paused" << QStringList{"paused"} << true << "打印机已暂停";
    QTest::newRow("operator's reason")
        << "纸盒已空，请加纸" << QStringList{"paused"} << true << "打印机已暂停：纸盒已空，请加纸";
    QTest::newRow("rejecting, no reason")
        << "Rejecting Jobs" << QStringList{"none"} << false << "打印机不接受新的打印任务";
    QTest::newRow("paper and jam") << "" << QStringList{"media-empty-error", "media-jam-warning"} << true
                                   << "打印机已暂停：缺纸，卡纸";
    QTest::newRow("offline") << "" << QStringList{"offline-report", "paused"} << true
                             << "打印机已暂停：打印机离线";
    QTest::newRow("both said once") << "卡纸了" << QStringList{"media-jam-error", "media-jam-report"} << true
                                    << "打印机已暂停：卡纸了，卡纸";
}

void TestPrintRunCore::queueReasonsInChinese()
{
    QFETCH(QString, message);
    QFETCH(QStringList, reasons);
    QFETCH(bool, stopped);
    QFETCH(QString, text);
    CupsJobs::TQueueState state;
    // accepting follows stopped, which gives the two states the rows need: stopped and accepting
    // reads as paused, running and not accepting reads as refusing new jobs.
    state.stopped = stopped;
    state.accepting = stopped;
    state.reason = CupsJobs::QueueReason(message, reasons);
    QCOMPARE(TPrintRun::QueueText(state), text);
}

void TestPrintRunCore::initTestCase()
{
    // The run must work under a QGuiApplication alone, so the application object must not be a
    // QApplication.
    QVERIFY(!QCoreApplication::instance()->inherits("QApplication"));
    QVERIFY2(QFontDatabase::families().contains(HandFont), "fonts-arphic-ukai is not installed");
}

void TestPrintRunCore::printsATaskToPdf()
{
    const QStringList names{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};
    TRunFixture db(names);
    const QString pdf = db.file(QStringLiteral("letters.pdf"));
    TPrintRun run(db.path());
    run.setTaskXH(db.taskXH);
    run.setMailXH(1);
    run.setTargetSetup(toPdf(pdf));
    // The constructed run already counts in ActiveRuns; once Execute ends the count is back to 0.
    QCOMPARE(ActiveRuns::count(), 1);
    QStringList progress;
    QStringList letters;
    // Records task:finished/total with ! once completed; the single task is index 0, so three
    // letters give 0:1/3, 0:2/3 and 0:3/3!.
    connect(&run, &TPrintRun::TaskProgress, this, [&](int task, int finished, int total, bool completed) {
        progress << QStringLiteral("%1:%2/%3%4").arg(task).arg(finished).arg(total).arg(completed ? "!" : "");
    });
    connect(&run, &TPrintRun::LetterPrinted, this,
            [&](int number, const QString &name) { letters << QString::number(number) + name; });
    QSignalSpy ended(&run, &TPrintRun::RunEnded);
    executeOnThread(run);

    QCOMPARE(ended.size(), 1);
    QVERIFY2(run.LastError().isEmpty(), qPrintable(run.LastError()));
    QCOMPARE(run.LettersPrinted(), 3);
    QCOMPARE(ActiveRuns::count(), 0);
    QCOMPARE(letters,
             (QStringList{QStringLiteral("1张三"), QStringLiteral("2李四"), QStringLiteral("3王五")}));
    QCOMPARE(progress,
             (QStringList{QStringLiteral("0:1/3"), QStringLiteral("0:2/3"), QStringLiteral("0:3/3!")}));
    // Finish and Status are joined into one text so a single compare checks both: three letters
    // finished, Status 1.
    QCOMPARE(db.scalar(QStringLiteral("SELECT Finish || '/' || Status FROM Tab_Task")),
             QStringLiteral("3/1"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
             QStringLiteral("3"));
    const QStringList pages = PdfTools::Pages(pdf);
    QCOMPARE(pages.size(), 3);
    // Each page's text, compacted, must be the template line with that recipient's name, after the
    // compatibility normalization the extracted PDF text needs.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(PdfTools::Compact(pages.at(i)),
                 QString(QStringLiteral("亲爱的") + names.at(i) + QStringLiteral("，谢谢您！"))
                     .normalized(QString::NormalizationForm_KC));
    // The PDF's Title entry is the first recipient's name.
    QCOMPARE(PdfTools::Info(pdf, QStringLiteral("Title")), names.constFirst());
}

void TestPrintRunCore::failedStatusIsReported()
{
    // Every letter is out already: a continued run only settles the task, whose Status cannot be
    // written. The run says so instead of leaving the task unfinished in silence.
    TRunFixture db({QStringLiteral("张三"), QStringLiteral("李四")});
    // All clients are marked printed, so a run limited to unprinted letters finds none to print.
    db.exec(QStringLiteral("UPDATE Tab_Client SET printed = 1"));
    // The trigger aborts every update of Tab_Task.Status with this message, which the run's
    // LastError must carry.
    db.exec(QStringLiteral("CREATE TRIGGER no_status BEFORE UPDATE OF Status ON Tab_Task "
                           "BEGIN SELECT RAISE(ABORT, 'status is locked'); END"));
    TPrintRun run(db.path());
    run.setTaskXH(db.taskXH);
    run.setMailXH(1);
    run.setOnlyUnprinted(true);
    int targets = 0;
    // Counts each target setup; the count stays 0 when no letter needs a target.
    run.setTargetSetup([&targets](TPrintTarget &) { return ++targets > 0; });
    QSignalSpy failed(&run, &TPrintRun::Failed);
    executeOnThread(run);

    QCOMPARE(failed.size(), 1);
    QVERIFY2(run.LastError().contains(QLatin1String("status is locked")), qPrintable(run.LastError()));
    QCOMPARE(targets, 0);
    QCOMPARE(run.LettersPrinted(), 0);
    // Status is still 0 because the trigger aborted its update.
    QCOMPARE(db.scalar(QStringLiteral("SELECT Finish || '/' || Status FROM Tab_Task")),
             QStringLiteral("2/0"));
}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    TestPrintRunCore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_printruncore.moc"
