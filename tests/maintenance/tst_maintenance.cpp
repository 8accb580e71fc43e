/*
 * Exercises the maintenance commands and the DataMaintenance routines against a scratch database
 * that TTestEnv sets up: backup, restore, compaction and clearing tasks by date range. Each test
 * builds its own TTestEnv and seeds rows through addTask or raw SQL. It queues answers and file
 * names on env.pub() and env.prompts() before calling TMaintenanceCommands or the main window,
 * then checks the recorded messages, questions and row counts. Several tests cover awkward
 * file-system conditions: read-only files and folders, a small mounted disk, a second connection
 * held open, and symbolic links at the backup target. Tests whose helper reports it cannot set up
 * the condition skip.
 */
#include "FileSystemLimits.h"
#include "TestEnv.h"

#include "app/UntMain.h"
#include "customers/UntDir.h"
#include "data/DayNumber.h"
#include "data/SqlFormat.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "maintenance/DataMaintenance.h"
#include "maintenance/UntMaintenance.h"
#include "maintenance/UntTaskClear.h"
#include "platform/grid/TDataGrid.h"
#include "platform/ui/Clock.h"
#include "printing/ActiveRuns.h"
#include "templates/UntMailList.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>

namespace {
// Inserts one Tab_Task row with the given XH and creation time, plus `recipients` Tab_Client rows
// whose TaskID points at it, all unprinted and with Finish and Status zero. The task row goes
// through the shared ADOQry bound to frmDbConnect->con, so it lands in whatever file that
// connection points at. Each recipient's dealCode is D<xh>-<i>: xh 2 with 3 recipients gives D2-0,
// D2-1 and D2-2.
void addTask(TTestEnv &env, int xh, const QDateTime &created, int recipients)
{
    TADOQuery &q = ADOData->ADOQry;
    q.setConnection(&frmDbConnect->con);
    // The select only opens a dataset over Tab_Task so that Append has the table's columns; Post
    // then writes the new row.
    q.setSQL(FormatSQL(QStringLiteral("select * from Tab_Task where XH = %d"), {xh}));
    q.Open();
    q.Append();
    q.SetInt(QStringLiteral("XH"), xh);
    // TaskName is the creation date followed by -1, e.g. 20240310-1 for 2024-03-10.
    q.SetStr(QStringLiteral("TaskName"), created.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("-1"));
    q.SetDateTime(QStringLiteral("CreateTime"), created);
    // CreateDay keeps only the date at midnight, so 2024-03-10 09:00 gives 2024-03-10 00:00.
    q.SetDateTime(QStringLiteral("CreateDay"), QDateTime(created.date(), QTime(0, 0)));
    q.SetInt(QStringLiteral("Total"), recipients);
    q.SetInt(QStringLiteral("Finish"), 0);
    q.SetInt(QStringLiteral("Status"), 0);
    q.Post();
    q.Close();
    for (int i = 0; i < recipients; ++i)
        env.exec(FormatSQL(QStringLiteral("insert into Tab_Client (dealCode, receiverName, TaskID, printed) "
                                          "values ('%s', '收货人', %d, 0)"),
                           {QStringLiteral("D%1-%2").arg(xh).arg(i), xh}));
}

// Row count of a table through env.scalar; the table name is pasted into the SQL as given.
int count(TTestEnv &env, const QString &table)
{
    return env.scalar(QStringLiteral("select count(*) from ") + table).toInt();
}
} // namespace

// Qt Test fixture: each private slot runs as a test case, and a slot ending in _data supplies the
// rows for the slot of the same name.
class TestMaintenance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void backupMakesAnIdenticalDatabase();
    void backupRefusesAnExistingFile();
    void cancelAndNoChangeNothing();
    void restoreChecksTheFile_data();
    void restoreChecksTheFile();
    void restoreOfAGoodBackup();
    void restoreReloadsTheListsOnce();
    void compactionShrinksAndReplacesLeftover();
    void compactionOfADamagedFileIsSilent();
    void clearTasksKeepsYesterday();
    void clearTasksWithReversedRangeRemovesNothing();
    void clearTasksReportsAFailedStatement();
    void refusesWhilePrinting();
    void taskClearDialog();
    void anotherConnectionKeepsWritingThroughCompactionAndRestore();
    void clearTasksIsAllOrNothing();
    void readOnlyDatabaseIsRefused();
    void readOnlyFolderStillServesReadingAndBackup();
    void readOnlyFolderShowsTheRowsOfItsJournal_data();
    void readOnlyFolderShowsTheRowsOfItsJournal();
    void backupOnAFullDiskLeavesNothing();
    void fullDataDiskStillReadsAndBacksUp();
    void restoreOfAnotherPageSize();
    void backupNeverWritesThroughALink();
};

void TestMaintenance::backupMakesAnIdenticalDatabase()
{
    TTestEnv env;
    addTask(env, 1, QDateTime(QDate(2024, 3, 10), QTime(9, 0)), 3);
    // Both hooks are empty here. Restore tests pass a counter as the second argument and the clear
    // test passes one as the third.
    TMaintenanceCommands commands(nullptr, {}, {});
    const QString target = env.dir() + QStringLiteral("/backup/Quillpost.mdb");
    // The backup folder is created first, so this checks a backup into an existing folder.
    QDir().mkpath(env.dir() + QStringLiteral("/backup"));
    // The queued path is the file dialog's answer, so Fantasy1Click takes it as the backup target
    // without showing a dialog.
    env.prompts().fileNames.enqueue(target);
    commands.Fantasy1Click();
    QCOMPARE(env.pub().messages, QStringList{QStringLiteral("备份成功！")});
    QVERIFY(DataMaintenance::IsProgramDatabase(target));
    // The copy holds the same rows.
    TADOConnection copy(target);
    TADOData data;
    data.setSQLText(QStringLiteral("select count(*) as n from Tab_Client where TaskID = 1"));
    // The count query must yield one row, and its n column must hold the three recipients of task
    // 1.
    QCOMPARE(data.GetData(copy), 1);
    QCOMPARE(data.ValuesInt(QStringLiteral("n")), 3);
}

// A file already at the chosen path must make the backup fail with the failure message and leave
// that file's bytes unchanged.
void TestMaintenance::backupRefusesAnExistingFile()
{
    TTestEnv env;
    TMaintenanceCommands commands(nullptr, {}, {});
    const QString target = env.dir() + QStringLiteral("/old.mdb");
    QFile existing(target);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    env.prompts().fileNames.enqueue(target);
    commands.Fantasy1Click();
    QCOMPARE(env.pub().messages, QStringList{QStringLiteral("备份失败，请重新备份！")});
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("keep me"));
}

void TestMaintenance::cancelAndNoChangeNothing()
{
    TTestEnv env;
    addTask(env, 1, QDateTime(QDate(2024, 3, 10), QTime(9, 0)), 1);
    TMaintenanceCommands commands(nullptr, {}, {});
    // With no file name queued, the dialog behaves as cancelled. Answers are queued just before
    // each call that asks a question.
    commands.Fantasy1Click(); // file dialog cancelled
    env.pub().answers.enqueue(false);
    commands.N4Click(); // "No" to the restore question
    env.pub().answers.enqueue(true);
    commands.N4Click(); // file dialog cancelled
    env.pub().answers.enqueue(false);
    // The false answer declines the clear, even though the range from 2000 to 2100 covers the
    // task.
    commands.ClearTasks(QDateTime(QDate(2000, 1, 1), QTime(0, 0)), QDateTime(QDate(2100, 1, 1), QTime(0, 0)));
    QVERIFY(env.pub().messages.isEmpty());
    QCOMPARE(count(env, QStringLiteral("Tab_Task")), 1);
    QCOMPARE(count(env, QStringLiteral("Tab_Client")), 1);
}

void TestMaintenance::restoreChecksTheFile_data()
{
    QTest::addColumn<QByteArray>("kind");
    // The three bad sources are 4096 bytes of text, a real database that lacks Tab_TaskClient, and
    // a path that does not exist.
    QTest::newRow("not a database") << QByteArray("text");
    QTest::newRow("database without the tables") << QByteArray("foreign");
    QTest::newRow("missing file") << QByteArray("missing");
}

void TestMaintenance::restoreChecksTheFile()
{
    QFETCH(QByteArray, kind);
    TTestEnv env;
    addTask(env, 1, QDateTime(QDate(2024, 3, 10), QTime(9, 0)), 2);
    const QString source = env.dir() + QStringLiteral("/other.mdb");
    if (kind == "text") {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    } else if (kind == "foreign") {
        // A database opened at seed.db in the env folder loses Tab_TaskClient and is then renamed
        // to the source path.
        TADOConnection other(env.dir() + QStringLiteral("/seed.db"));
        QVERIFY(other.ensureOpen());
        TADOData data;
        data.setSQLText(QStringLiteral("drop table Tab_TaskClient"));
        QVERIFY(data.ExecSQL(other));
        other.close();
        QVERIFY(QFile::rename(env.dir() + QStringLiteral("/seed.db"), source));
    }
    bool reloaded = false;
    // When the restore is refused, the reload hook must not run and the two recipients must
    // remain.
    TMaintenanceCommands commands(nullptr, [&] { reloaded = true; }, {});
    env.pub().answers.enqueue(true);
    env.prompts().fileNames.enqueue(source);
    commands.N4Click();
    QCOMPARE(env.pub().messages, QStringList{QStringLiteral("数据恢复失败，请重新恢复！")});
    QVERIFY(!reloaded);
    QCOMPARE(count(env, QStringLiteral("Tab_Client")), 2);
}

void TestMaintenance::restoreOfAGoodBackup()
{
    TTestEnv env;
    addTask(env, 1, QDateTime(QDate(2024, 3, 10), QTime(9, 0)), 2);
    const QString backup = env.dir() + QStringLiteral("/b.mdb");
    QVERIFY(DataMaintenance::Backup(frmDbConnect->con, backup));
    // The backup holds task 1 with 2 recipients. Task 2 adds 5 more for 7 in total, so counts of 2
    // and 1 afterwards show that the backup replaced the live data.
    addTask(env, 2, QDateTime(QDate(2024, 3, 11), QTime(9, 0)), 5);
    QCOMPARE(count(env, QStringLiteral("Tab_Client")), 7);

    int reloads = 0;
    TMaintenanceCommands commands(nullptr, [&] { ++reloads; }, {});
    env.pub().answers.enqueue(true);
    env.prompts().fileNames.enqueue(backup);
    commands.N4Click();
    QCOMPARE(env.pub().questions, QStringList{QStringLiteral("数据恢复后将覆盖当前数据，是否恢复？")});
    QCOMPARE(env.pub().messages, QStringList{QStringLiteral("数据恢复成功，请重新打开软件！")});
    QCOMPARE(reloads, 1);
    // The next statements read the restored file.
    QCOMPARE(count(env, QStringLiteral("Tab_Client")), 2);
    QCOMPARE(count(env, QStringLiteral("Tab_Task")), 1);
    // No .restore file may remain next to the database once the restore succeeds.
    QVERIFY(!QFile::exists(env.databasePath() + QStringLiteral(".restore")));
}

void TestMaintenance::restoreReloadsTheListsOnce()
{
    TTestEnv env;
    // Runs the restore through the main window's N4 action so that the real reload of the
    // directory and mail lists happens.
    env.exec(QStringLiteral("insert into Tab_Dir (ID, DirName) values (0, 'A'), (1, 'B')"));
    env.exec(QStringLiteral("insert into Tab_Mail (XH, Title, c_Default, Status) values (0, 'm', 1, 1)"));
    const QString backup = env.dir() + QStringLiteral("/b.mdb");
    QVERIFY(DataMaintenance::Backup(frmDbConnect->con, backup));
    env.exec(QStringLiteral("insert into Tab_Dir (ID, DirName) values (2, 'only in the old file')"));

    TFrmMain window;
    window.show();
    // Three Tab_Dir rows are live before the restore: A, B and the one added after the backup. The
    // grid must fall to the backup's 2 rather than grow.
    QCOMPARE(window.frmDir->gridDir->rowCount(), 3);
    env.pub().answers.enqueue(true);
    env.prompts().fileNames.enqueue(backup);
    window.N4->trigger();
    QCOMPARE(env.pub().messages, QStringList{QStringLiteral("数据恢复成功，请重新打开软件！")});
    // The lists show the restored file, each row once.
    QCOMPARE(window.frmDir->gridDir->rowCount(), 2);
    QCOMPARE(window.MailPage->gridMail->rowCount(), 1);
}

void TestMaintenance::compactionShrinksAndReplacesLeftover()
{
    TTestEnv env;
    // Twenty tasks of 100 recipients each are added and then every recipient is deleted, leaving
    // free pages behind.
    for (int t = 0; t < 20; ++t)
        addTask(env, t, QDateTime(QDate(2024, 3, 10), QTime(9, 0)), 100);
    env.exec(QStringLiteral("delete from Tab_Client"));
    // The TRUNCATE checkpoint moves the journal into the main file, so the size read next includes
    // those free pages.
    env.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const qint64 before = QFileInfo(env.databasePath()).size();
    // A stale temp.mdb in the data folder must not stop compaction and must be gone afterwards.
    const QString leftover = env.dir() + QStringLiteral("/temp.mdb");
    QFile f(leftover);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("stale");
    f.close();

    TMaintenanceCommands commands(nullptr, {}, {});
    QVERIFY(commands.CompactDataFile());
    QCOMPARE(env.pub().messages, QStringList{QStringLiteral("压缩成功！")});
    QVERIFY(!QFile::exists(leftover));
    // The file must shrink while all 20 tasks remain.
    QVERIFY(QFileInfo(env.databasePath()).size() < before);
    QCOMPARE(count(env, QStringLiteral("Tab_Task")), 20);
}

void TestMaintenance::compactionOfADamagedFileIsSilent()
{
    TTestEnv env;
    QFile f(env.databasePath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The live file is overwritten with 8192 bytes of 0x5a. Compaction must return false, show no
    // message and leave those bytes unchanged.
    const QByteArray junk(8192, '\x5a');
    f.write(junk);
    f.close();
    TMaintenanceCommands commands(nullptr, {}, {});
    QVERIFY(!commands.CompactDataFile());
    QVERIFY(env.pub().messages.isEmpty());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), junk);
}

void TestMaintenance::clearTasksKeepsYesterday()
{
    TTestEnv env;
    const QDateTime now(QDate(2015, 6, 1), QTime(15, 7));
    // With the clock fixed at 2015-06-01 15:07, the dialog's default choice puts the start one day
    // earlier at 2015-05-31 15:07. Task 1 at 16:00 on May 31 and task 2 on June 1 both fall after
    // that start.
    Clock::setFixed(now);
    addTask(env, 1, QDateTime(QDate(2015, 5, 31), QTime(16, 0)), 2); // yesterday, after 15:07
    addTask(env, 2, QDateTime(QDate(2015, 6, 1), QTime(9, 0)), 3);   // today
    int reloads = 0;
    // The clear hook counts reloads, and exactly one reload must follow the clear.
    TMaintenanceCommands commands(nullptr, {}, [&] { ++reloads; });
    TfrmTaskClear dialog;
    dialog.show();
    QCOMPARE(dialog.CBoxDate->currentText(), QStringLiteral("最近一天"));
    QCOMPARE(dialog.dtpStart->dateTime(), now.addDays(-1));
    // Passing the dialog's own start and end tests the range the dialog builds, not a hand-picked
    // one.
    commands.ClearTasks(dialog.dtpStart->dateTime(), dialog.dtpEnd->dateTime());
    // The question says how many tasks go: today's one, not yesterday's.
    QCOMPARE(env.pub().questions,
             QStringList{QStringLiteral("所选范围内有 1 个任务将被删除。\n是否清理所选范围任务？")});
    QCOMPARE(env.pub().messages, QStringList{QStringLiteral("任务清理完毕！")});
    QCOMPARE(reloads, 1);
    // Only XH 1 may remain, together with its 2 recipients.
    QCOMPARE(env.scalar(QStringLiteral("select group_concat(XH) from Tab_Task")), QStringLiteral("1"));
    QCOMPARE(count(env, QStringLiteral("Tab_Client")), 2);
}

void TestMaintenance::clearTasksWithReversedRangeRemovesNothing()
{
    TTestEnv env;
    addTask(env, 1, QDateTime(QDate(2015, 6, 1), QTime(9, 0)), 2);
    TMaintenanceCommands commands(nullptr, {}, {});
    // A start later than the end still reports completion, but it must delete nothing.
    commands.ClearTasks(QDateTime(QDate(2015, 6, 2), QTime(0, 0)), QDateTime(QDate(2015, 5, 1), QTime(0, 0)));
    QCOMPARE(env.pub().messages, QStringList{QStringLiteral("任务清理完毕！")});
    QCOMPARE(count(env, QStringLiteral("Tab_Task")), 1);
}

void TestMaintenance::clearTasksReportsAFailedStatement()
{
    TTestEnv env;
    // With Tab_Client dropped, ClearTasks must show exactly one message: the failure prefix
    // followed by a database error that names the missing table.
    env.exec(QStringLiteral("drop table Tab_Client"));
    TMaintenanceCommands commands(nullptr, {}, {});
    commands.ClearTasks(QDateTime(QDate(2015, 6, 1), QTime(0, 0)), QDateTime(QDate(2015, 6, 2), QTime(0, 0)));
    QCOMPARE(env.pub().messages.size(), 1);
    QVERIFY(env.pub().messages.first().startsWith(QStringLiteral("操作失败！\n原因如下：")));
    QVERIFY(env.pub().messages.first().contains(QLatin1String("Tab_Client")));
}

void TestMaintenance::refusesWhilePrinting()
{
    TTestEnv env;
    addTask(env, 1, QDateTime(QDate(2015, 6, 1), QTime(9, 0)), 2);
    TMaintenanceCommands commands(nullptr, {}, {});
    {
        // While an ActiveRuns::Guard is in scope, each of the three commands must refuse with the
        // printing message and ask no question. The block ends the guard before the data is
        // checked.
        ActiveRuns::Guard run;
        commands.N4Click();
        commands.N7Click();
        commands.N6Click();
    }
    QCOMPARE(env.pub().messages, QStringList(3, QStringLiteral("正在打印，请稍后再试！")));
    QVERIFY(env.pub().questions.isEmpty());
    QCOMPARE(count(env, QStringLiteral("Tab_Client")), 2);
}

void TestMaintenance::taskClearDialog()
{
    TTestEnv env;
    Clock::setFixed(QDateTime(QDate(2024, 3, 10), QTime(15, 20)));
    TfrmTaskClear dialog;
    dialog.show();
    // With the default choice the start picker is disabled; choosing index 5 enables both pickers.
    QVERIFY(!dialog.dtpStart->isEnabled());
    dialog.CBoxDate->setCurrentIndex(5);
    QVERIFY(dialog.dtpStart->isEnabled() && dialog.dtpEnd->isEnabled());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("任务清理"));
    // The zero-delay timer clicks Cancel once exec has started its event loop, so exec returns
    // Rejected instead of blocking.
    QTimer::singleShot(0, dialog.btnCancel, &QPushButton::click);
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

void TestMaintenance::anotherConnectionKeepsWritingThroughCompactionAndRestore()
{
    TTestEnv env;
    // A second TADOConnection stays open on the same file through compaction and restore. Every
    // write it makes after either step must show up in what the main connection reads.
    addTask(env, 1, QDateTime(QDate(2024, 3, 10), QTime(9, 0)), 300);
    // Deleting all but the first ten recipients leaves free pages for compaction to reclaim; ten
    // recipients must remain afterwards.
    env.exec(QStringLiteral("delete from Tab_Client where ID > 10"));
    // Mode 0640 is set beforehand so the end can check that the file keeps its permissions.
    QVERIFY(::chmod(QFile::encodeName(env.databasePath()).constData(), 0640) == 0);
    // Another program's connection, open all along.
    TADOConnection other(env.databasePath());
    TADOData data;
    const auto otherExec = [&](const QString &sql) {
        data.setSQLText(sql);
        return data.ExecSQL(other);
    };
    // The other connection also writes before compaction, so both of its rows must appear, in
    // order.
    QVERIFY(otherExec(QStringLiteral("insert into Tab_Dir (ID, DirName) values (1, 'before')")));

    TMaintenanceCommands commands(nullptr, {}, {});
    QVERIFY(commands.CompactDataFile());
    // Its next write lands in the database everybody reads, not in a file replaced under it.
    QVERIFY(otherExec(QStringLiteral("insert into Tab_Dir (ID, DirName) values (2, 'after compaction')")));
    QCOMPARE(env.scalar(QStringLiteral("select group_concat(DirName, '|') from Tab_Dir")),
             QStringLiteral("before|after compaction"));
    QCOMPARE(count(env, QStringLiteral("Tab_Client")), 10);

    const QString backup = env.dir() + QStringLiteral("/b.mdb");
    QVERIFY(DataMaintenance::Backup(frmDbConnect->con, backup));
    // Row 3 is written after the backup, so the restore must drop it. The other connection then
    // counts 2 rows, IDs 1 and 2.
    env.exec(QStringLiteral("insert into Tab_Dir (ID, DirName) values (3, 'undone by the restore')"));
    QString error;
    // Restore is called directly here; on failure, its error out-parameter is printed with the
    // failed check.
    QVERIFY2(DataMaintenance::Restore(frmDbConnect->con, backup, &error), qPrintable(error));
    // The other connection sees the restored data at once, and its writes count.
    data.setSQLText(QStringLiteral("select count(*) as n from Tab_Dir"));
    QCOMPARE(data.GetData(other), 1);
    QCOMPARE(data.ValuesInt(QStringLiteral("n")), 2);
    QVERIFY(otherExec(QStringLiteral("insert into Tab_Dir (ID, DirName) values (4, 'after restore')")));
    QCOMPARE(env.scalar(QStringLiteral("select group_concat(ID) from Tab_Dir")), QStringLiteral("1,2,4"));
    // Both kept the file itself: its mode is the user's.
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(env.databasePath()).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 0777), 0640);
    // No intermediate file is left.
    QStringList files = QDir(env.dir()).entryList(QDir::Files | QDir::Hidden);
    files.removeIf([](const QString &f) {
        return f.endsWith(QLatin1String("-wal")) || f.endsWith(QLatin1String("-shm"));
    });
    files.sort();
    QCOMPARE(files, (QStringList{QStringLiteral("Quillpost.mdb"), QStringLiteral("b.mdb")}));
}

void TestMaintenance::clearTasksIsAllOrNothing()
{
    TTestEnv env;
    addTask(env, 1, QDateTime(QDate(2015, 6, 1), QTime(9, 0)), 3);
    // The second statement fails: the recipients deleted by the first come back.
    env.exec(QStringLiteral(
        "create trigger held before delete on Tab_Task begin select raise(abort, 'held'); end"));
    QString error;
    QVERIFY(!DataMaintenance::ClearTasks(frmDbConnect->con, QDateTime(QDate(2015, 6, 1), QTime(0, 0)),
                                         QDateTime(QDate(2015, 6, 2), QTime(0, 0)), &error));
    QVERIFY2(error.contains(QLatin1String("held")), qPrintable(error));
    QCOMPARE(count(env, QStringLiteral("Tab_Task")), 1);
    QCOMPARE(count(env, QStringLiteral("Tab_Client")), 3);
}

void TestMaintenance::readOnlyDatabaseIsRefused()
{
    TTestEnv env;
    addTask(env, 1, QDateTime(QDate(2015, 6, 1), QTime(9, 0)), 3);
    const QString backup = env.dir() + QStringLiteral("/b.mdb");
    QVERIFY(DataMaintenance::Backup(frmDbConnect->con, backup));
    frmDbConnect->con.close();
    // The live file's bytes are captured, then the file is made read-only for the lifetime of
    // TReadOnly.
    QFile file(env.databasePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    {
        TReadOnly readOnly(env.databasePath());
        if (!readOnly.ok())
            QSKIP("this machine cannot make a file read-only for this user");
        TMaintenanceCommands commands(nullptr, {}, {});
        // Both compaction and restore must report the read-only message. After the scope ends, the
        // file must match the captured bytes.
        QVERIFY(!commands.CompactDataFile());
        env.pub().answers.enqueue(true);
        env.prompts().fileNames.enqueue(backup);
        commands.N4Click();
        QCOMPARE(env.pub().messages, QStringList(2, QStringLiteral("数据库文件是只读的！")));
        frmDbConnect->con.close();
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestMaintenance::readOnlyFolderStillServesReadingAndBackup()
{
    TTestEnv env;
    addTask(env, 1, QDateTime(QDate(2015, 6, 1), QTime(9, 0)), 3);
    frmDbConnect->con.close();
    QTemporaryDir elsewhere;
    const QString backup = elsewhere.filePath(QStringLiteral("b.mdb"));
    {
        // With the data folder read-only, counting rows, the program-database check and a backup
        // into another folder must all still succeed.
        TReadOnly readOnly(env.dir());
        if (!readOnly.ok())
            QSKIP("this machine cannot make a folder read-only for this user");
        QCOMPARE(count(env, QStringLiteral("Tab_Client")), 3);
        QVERIFY(DataMaintenance::IsProgramDatabase(env.databasePath()));
        QString error;
        QVERIFY2(DataMaintenance::Backup(frmDbConnect->con, backup, &error), qPrintable(error));
        frmDbConnect->con.close();
    }
    QVERIFY(DataMaintenance::IsProgramDatabase(backup));
}

void TestMaintenance::readOnlyFolderShowsTheRowsOfItsJournal_data()
{
    QTest::addColumn<bool>("sharedIndex");
    QTest::newRow("journal alone") << false;
    QTest::newRow("journal and shared index") << true;
}

void TestMaintenance::readOnlyFolderShowsTheRowsOfItsJournal()
{
    QFETCH(bool, sharedIndex);
    TTestEnv env;
    // Rows committed to the journal only, as a program killed before its checkpoint leaves them.
    env.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    addTask(env, 1, QDateTime(QDate(2015, 6, 1), QTime(9, 0)), 3);
    QTemporaryDir folder;
    const QString path = folder.filePath(Database::fileName());
    QStringList suffixes{QString(), QStringLiteral("-wal")};
    if (sharedIndex)
        suffixes << QStringLiteral("-shm");
    // The database and its journal are copied to a fresh folder, and in the second data row the
    // -shm file is copied too. That folder is then made read-only.
    for (const QString &suffix : suffixes)
        QVERIFY(QFile::copy(env.databasePath() + suffix, path + suffix));
    // A non-empty journal confirms that the rows really sit outside the main file.
    QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);

    QTemporaryDir elsewhere;
    const QString backup = elsewhere.filePath(QStringLiteral("b.mdb"));
    {
        TReadOnly readOnly(folder.path());
        if (!readOnly.ok())
            QSKIP("this machine cannot make a folder read-only for this user");
        TADOConnection con(path);
        TADOData data;
        data.setSQLText(QStringLiteral("select count(*) as n from Tab_Client"));
        // Opening the read-only copy must still show the 3 recipients, and the backup taken
        // through this connection must hold them as well.
        QCOMPARE(data.GetData(con), 1);
        QCOMPARE(data.ValuesInt(QStringLiteral("n")), 3);
        QString error;
        QVERIFY2(DataMaintenance::IsProgramDatabase(path, &error), qPrintable(error));
        QVERIFY2(DataMaintenance::Backup(con, backup, &error), qPrintable(error));
    }
    TADOConnection copy(backup);
    TADOData data;
    data.setSQLText(QStringLiteral("select count(*) as n from Tab_Client"));
    QCOMPARE(data.GetData(copy), 1);
    QCOMPARE(data.ValuesInt(QStringLiteral("n")), 3);
}

void TestMaintenance::backupOnAFullDiskLeavesNothing()
{
    TTestEnv env;
    addTask(env, 1, QDateTime(QDate(2015, 6, 1), QTime(9, 0)), 5000);
    // A backup onto the small disk must fail with the disk-full message and leave no file, hidden
    // or not.
    TSmallDisk disk(256);
    if (!disk.ok())
        QSKIP("mounting a small file system needs root");
    const QString target = disk.path() + QStringLiteral("/b.mdb");
    QString error;
    QVERIFY(!DataMaintenance::Backup(frmDbConnect->con, target, &error));
    QCOMPARE(error, QStringLiteral("磁盘空间不足"));
    // No partial file, nothing to block the next try.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // After every recipient is deleted and the database vacuumed, the same target must succeed, so
    // the failed try left nothing in the way.
    env.exec(QStringLiteral("delete from Tab_Client"));
    env.exec(QStringLiteral("vacuum"));
    QVERIFY2(DataMaintenance::Backup(frmDbConnect->con, target, &error), qPrintable(error));
    QVERIFY(DataMaintenance::IsProgramDatabase(target));
}

void TestMaintenance::fullDataDiskStillReadsAndBacksUp()
{
    TTestEnv env;
    TSmallDisk disk(1024);
    if (!disk.ok())
        QSKIP("mounting a small file system needs root");
    const QString path = disk.path() + QLatin1Char('/') + Database::fileName();
    // The shared connection is pointed at a file on the small disk, and addTask then writes
    // through it before the disk is filled.
    frmDbConnect->con.setFilePath(path);
    addTask(env, 1, QDateTime(QDate(2015, 6, 1), QTime(9, 0)), 3);
    frmDbConnect->con.close();
    disk.fill();

    // On the full disk, reading, the program-database check and a backup to another disk must
    // still work.
    QCOMPARE(count(env, QStringLiteral("Tab_Client")), 3);
    QVERIFY(DataMaintenance::IsProgramDatabase(path));
    QTemporaryDir elsewhere;
    const QString backup = elsewhere.filePath(QStringLiteral("b.mdb"));
    QString error;
    QVERIFY2(DataMaintenance::Backup(frmDbConnect->con, backup, &error), qPrintable(error));
    QVERIFY(DataMaintenance::IsProgramDatabase(backup));
    // Writes name the full disk.
    TADOData data;
    data.setSQLText(QStringLiteral("delete from Tab_Client"));
    // A delete and a restore must both fail, with the disk-full message in ErrMsg and in the error
    // out-parameter.
    QVERIFY(!data.ExecSQL(frmDbConnect->con));
    QCOMPARE(data.ErrMsg(), QStringLiteral("磁盘空间不足"));
    QVERIFY(!DataMaintenance::Restore(frmDbConnect->con, backup, &error));
    QCOMPARE(error, QStringLiteral("磁盘空间不足"));
    frmDbConnect->con.close();
}

void TestMaintenance::restoreOfAnotherPageSize()
{
    TTestEnv env;
    addTask(env, 1, QDateTime(QDate(2024, 3, 10), QTime(9, 0)), 2);
    const QString backup = env.dir() + QStringLiteral("/b.mdb");
    QVERIFY(DataMaintenance::Backup(frmDbConnect->con, backup));
    {
        // The same data with the larger pages another engine may have chosen.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("pages"));
        db.setDatabaseName(backup);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The journal mode is set to DELETE first because SQLite cannot change the page size of a
        // database in WAL mode; VACUUM then applies the new size.
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode=DELETE")));
        QVERIFY(q.exec(QStringLiteral("PRAGMA page_size=16384")) && q.exec(QStringLiteral("VACUUM")));
        QVERIFY(q.exec(QStringLiteral("PRAGMA page_size")) && q.next());
        QCOMPARE(q.value(0).toInt(), 16384);
        q.finish();
        db.close();
    }
    // removeDatabase runs after db has left its scope, so no QSqlDatabase copy still refers to the
    // connection.
    QSqlDatabase::removeDatabase(QStringLiteral("pages"));
    addTask(env, 2, QDateTime(QDate(2024, 3, 11), QTime(9, 0)), 5);
    QString error;
    // Restoring that file must still replace the live data, leaving 2 recipients and 1 task
    // instead of the 7 and 2 present before.
    QVERIFY2(DataMaintenance::Restore(frmDbConnect->con, backup, &error), qPrintable(error));
    QCOMPARE(count(env, QStringLiteral("Tab_Client")), 2);
    QCOMPARE(count(env, QStringLiteral("Tab_Task")), 1);
}

void TestMaintenance::backupNeverWritesThroughALink()
{
    TTestEnv env;
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("planted.mdb"));
    const QString link = env.dir() + QStringLiteral("/b.mdb");
    // With a symbolic link at the target, the backup must fail without creating the file the link
    // points to, and the link itself must stay.
    QVERIFY(QFile::link(outside, link));
    QString error;
    QVERIFY(!DataMaintenance::Backup(frmDbConnect->con, link, &error));
    QVERIFY(!QFile::exists(outside));
    QVERIFY(QFileInfo(link).isSymLink());

    // Links planted at the scratch names an earlier version used are passed by.
    const QString target = env.dir() + QStringLiteral("/c.mdb");
    // Links sit at hidden names of the form .c.mdb.<pid>-<n>.part for n from 1 to 3. A backup to
    // c.mdb must step past them and write a regular file.
    for (int n = 1; n <= 3; ++n)
        QVERIFY(QFile::link(
            outside,
            env.dir() + QStringLiteral("/.c.mdb.%1-%2.part").arg(QCoreApplication::applicationPid()).arg(n)));
    QVERIFY2(DataMaintenance::Backup(frmDbConnect->con, target, &error), qPrintable(error));
    QVERIFY(!QFile::exists(outside));
    QVERIFY(QFileInfo(target).isFile() && !QFileInfo(target).isSymLink());
    QVERIFY(DataMaintenance::IsProgramDatabase(target));
    // No scratch file of its own is left: only the planted links.
    QCOMPARE(QDir(env.dir())
                 .entryList({QStringLiteral(".c.mdb.*")}, QDir::Files | QDir::Hidden | QDir::System)
                 .size(),
             3);
}

// QTEST_MAIN supplies main, which creates the application object and runs every test slot. The moc
// include is needed because a Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
