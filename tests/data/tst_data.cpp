/*
 * Qt Test suite for the data layer: SQL pattern formatting, day-number date conversion, creating
 * and reading the database, the file-writing helpers, stream compression and the date-preset
 * helpers for combo boxes. Each database test first builds a TTestEnv, and the global ADOData and
 * frmDbConnect->con then work on that environment's database file, which the first query creates.
 * ADOData keeps one result set and one ADOQry, so every read sets SQL text, calls GetData or
 * ExecSQL, and only then reads values. Each data-driven pair has a name_data slot that adds
 * columns and rows and a name slot that QFETCHes them.
 */
#include "FileSystemLimits.h"
#include "TestEnv.h"

#include "data/Compression.h"
#include "data/DatabaseError.h"
#include "data/DayNumber.h"
#include "data/FileSafety.h"
#include "data/Schema.h"
#include "data/SqlFormat.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "platform/ui/Clock.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <sys/stat.h>

// QTEST_MAIN runs each private slot in declaration order, and every name_data slot supplies the
// rows for the slot called name.
class TestData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatSql_data();
    void formatSql();
    void formatSqlRejectsMismatchedArguments();
    void dayNumbers_data();
    void dayNumbers();
    void dateText_data();
    void dateText();
    void dayNumberText();

    void freshFolderGetsWorkingDatabase();
    void notADatabaseIsLeftAlone();
    void newDatabaseIsWholeOrAbsent();
    void filesAreWrittenWholeAndNeverThroughLinks();
    void scratchFilesAreNewAndTheirLeftoversGo();
    void fullDiskIsNamed();
    void engineFailuresAreToldInTheUsersWords();
    void errMsgSequence();
    void readersOfNullAndBadText();
    void readersMatchNamesWithoutCase();
    void newKeyOnEmptyTable();
    void dayNumberFilters();
    void getDataEndsPreviousWalk();
    void addComItems();
    void editPatternAppendsAndEdits();
    void editPatternRejectsBadDateText();
    void threadConnectionsShareTheFile();

    void compressionRoundTrip_data();
    void compressionRoundTrip();
    void compressionOfEmptyStream();
    void decompressRejectsGarbage();

    void changeStatus();
    void datePresets_data();
    void datePresets();
    void datePresetWidgets();
};

// %d and %D both take an integer. %s puts a string inside quotes and doubles each single quote, so
// the injected text stays one literal. %% gives one percent sign.
void TestData::formatSql_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    QTest::newRow("integer") << "delete from Tab_Mail where XH = %d"
                             << "delete from Tab_Mail where XH = 42";
    QTest::newRow("quote doubled") << "delete from Tab_Task where TaskName = '%s'"
                                   << "delete from Tab_Task where TaskName = 'O''Brien''; drop table x; --'";
    QTest::newRow("percent kept") << "select '100%%' from t where XH = %D"
                                  << "select '100%' from t where XH = 42";
}

void TestData::formatSql()
{
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    // Only the quote row has %s, so it gets the text with quotes in it and every other row gets
    // 42.
    const SqlArg arg = pattern.contains(QLatin1String("%s"))
                           ? SqlArg(QStringLiteral("O'Brien'; drop table x; --"))
                           : SqlArg(42);
    QCOMPARE(FormatSQL(pattern, {arg}), expected);
}

void TestData::formatSqlRejectsMismatchedArguments()
{
    // 15:07 on 2015-06-01 is written as 42156.63; the end of a day as the next midnight.
    QCOMPARE(
        FormatSQL(QStringLiteral("between %f and %f"), {QDateTime(QDate(2015, 6, 1), QTime(15, 7)),
                                                        QDateTime(QDate(2015, 6, 1), QTime(23, 59, 59))}),
        QStringLiteral("between 42156.63 and 42157.00"));
    // If there are fewer arguments than placeholders, or a string is given where %d wants an
    // integer, FormatSQL raises EDatabaseError and returns no half-filled text.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, FormatSQL(QStringLiteral("%d and %d"), {1}));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, FormatSQL(QStringLiteral("%d"), {QStringLiteral("x")}));
}

// A day number counts days from 1899-12-30, and its fraction is the time of day. Noon adds 0.5 and
// 06:00 adds 0.25.
void TestData::dayNumbers_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<double>("days");
    QTest::newRow("epoch") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
    QTest::newRow("midnight") << QDateTime(QDate(2015, 6, 1), QTime(0, 0)) << 42156.0;
    QTest::newRow("noon") << QDateTime(QDate(2015, 6, 1), QTime(12, 0)) << 42156.5;
    // 2024-02-29 is day 45351, so 06:00 on it is 45351 + 6/24 = 45351.25.
    QTest::newRow("leap day") << QDateTime(QDate(2024, 2, 29), QTime(6, 0)) << 45351.25;
}

void TestData::dayNumbers()
{
    QFETCH(QDateTime, moment);
    QFETCH(double, days);
    QCOMPARE(DayNumber::fromDateTime(moment), days);
    // Both directions are checked, so each row has to round-trip exactly.
    QCOMPARE(DayNumber::toDateTime(days), moment);
}

// A row gives the input text, the parsed moment (an invalid QDateTime when the text is refused)
// and how that moment is written back (empty for invalid). Moments at midnight are written as the
// date alone, and missing seconds become 00, so 9:05 is written as 09:05:00.
void TestData::dateText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("written");
    QTest::newRow("full") << "2015-06-01 15:07:09" << QDateTime(QDate(2015, 6, 1), QTime(15, 7, 9))
                          << "2015-06-01 15:07:09";
    QTest::newRow("date only") << "2015-06-01" << QDateTime(QDate(2015, 6, 1), QTime(0, 0)) << "2015-06-01";
    QTest::newRow("short parts") << "2015/6/1 9:05" << QDateTime(QDate(2015, 6, 1), QTime(9, 5))
                                 << "2015-06-01 09:05:00";
    QTest::newRow("not a date") << "tomorrow" << QDateTime() << "";
    // February 30 has the right shape but is no real date, so it is refused along with the
    // malformed rows below.
    QTest::newRow("bad day") << "2015-02-30" << QDateTime() << "";
    QTest::newRow("T and blanks") << " 2015-06-01T23:59:59 "
                                  << QDateTime(QDate(2015, 6, 1), QTime(23, 59, 59)) << "2015-06-01 23:59:59";
    QTest::newRow("five-digit year") << "20150-06-01" << QDateTime() << "";
    QTest::newRow("dangling T") << "2015-06-01 T" << QDateTime() << "";
    QTest::newRow("no minutes") << "2015-06-01 10" << QDateTime() << "";
    QTest::newRow("bad hour") << "2015-06-01 24:00" << QDateTime() << "";
}

void TestData::dateText()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, moment);
    QFETCH(QString, written);
    QCOMPARE(TextToDateTime(text), moment);
    // An invalid moment is written as an empty string.
    QCOMPARE(DateTimeToText(moment), written);
    // The field-wise conversions agree with the QDateTime ones.
    double days = -1;
    // fromText returns whether the text parsed and writes the result through the pointer. The -1
    // start value is compared only when the row expects a valid moment.
    QCOMPARE(DayNumber::fromText(text, &days), moment.isValid());
    if (moment.isValid()) {
        QCOMPARE(days, DayNumber::fromDateTime(moment));
        QCOMPARE(DayNumber::toText(days), written);
    }
}

// The rows cover rounding up to the next midnight and the epoch itself. Negative values count back
// whole days and then add the fraction forward: -1.25 is 1899-12-30 minus 1.25 days, which is
// 1899-12-28 18:00.
void TestData::dayNumberText()
{
    // Rounding to the millisecond, then whole seconds; under a second past midnight is not midnight.
    const struct
    {
        double days;
        const char *text;
    } cases[] = {{42156.5, "2015-06-01 12:00:00"},
                 {42156.0, "2015-06-01"},
                 {42156.0 + 0.5 / 86400, "2015-06-01 00:00:00"},
                 {42156.99999999999, "2015-06-02"},
                 {0, "1899-12-30"},
                 {-1.25, "1899-12-28 18:00:00"},
                 {2958465.5, "9999-12-31 12:00:00"}};
    for (const auto &c : cases) {
        QCOMPARE(DayNumber::toText(c.days), QString::fromLatin1(c.text));
        // The day-number text must match the text of the QDateTime path for every case.
        QCOMPARE(DayNumber::toText(c.days), DateTimeToText(DayNumber::toDateTime(c.days)));
    }
}

// Before any query there is no file and the connection is closed. The first GetData opens the
// connection and creates the database, and each of the six tables starts empty.
void TestData::freshFolderGetsWorkingDatabase()
{
    TTestEnv env;
    QVERIFY(!QFile::exists(env.databasePath()));
    QVERIFY(!frmDbConnect->con.isOpen());
    for (const char *table :
         {"Tab_Mail", "Tab_Fonts", "Tab_Dir", "Tab_Task", "Tab_Client", "Tab_TaskClient"}) {
        ADOData->setSQLText(QStringLiteral("select count(*) as n from ") + QLatin1String(table));
        // select count(*) always gives one row, so GetData returns 1 even for an empty table.
        QCOMPARE(ADOData->GetData(frmDbConnect->con), 1);
        QCOMPARE(ADOData->ValuesInt(QStringLiteral("n")), 0);
    }
    QVERIFY(QFile::exists(env.databasePath()));
    // The update of the printed marks runs on the empty table and changes nothing.
    ADOData->setSQLText(
        FormatSQL(QStringLiteral("UPDATE Tab_TaskClient SET Printed = 1 WHERE TaskXH = %D and "
                                 "DealCode = '%s'"),
                  {1, QStringLiteral("A1")}));
    // ExecSQL returns true when the statement runs, even if no rows match.
    QVERIFY(ADOData->ExecSQL(frmDbConnect->con));
}

// A file that holds something other than a database makes queries fail with a message set in
// ErrMsg. The bytes of the file must stay the same afterwards.
void TestData::notADatabaseIsLeftAlone()
{
    TTestEnv env;
    QFile file(env.databasePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray junk("this is not a database, it is a letter.\n");
    file.write(junk);
    file.close();

    ADOData->setSQLText(QStringLiteral("select * from Tab_Mail"));
    // GetData returns 0 on failure, the same value as for an empty result, so a caller has to
    // check ErrMsg to tell them apart.
    QCOMPARE(ADOData->GetData(frmDbConnect->con), 0);
    QVERIFY(!ADOData->ErrMsg().isEmpty());
    ADOData->setSQLText(QStringLiteral("delete from Tab_Mail where XH = 1"));
    QVERIFY(!ADOData->ExecSQL(frmDbConnect->con));

    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), junk);
}

// createDatabase reports failure through its return value and puts the reason in error.
void TestData::newDatabaseIsWholeOrAbsent()
{
    TTestEnv env;
    const QString path = env.dir() + QStringLiteral("/new.mdb");
    QString error;
    QVERIFY2(Database::createDatabase(path, &error), qPrintable(error));
    // Every table and index, in the journal mode the program uses, and no scratch file beside it.
    {
        TADOConnection con(path);
        TADOData data;
        data.setSQLText(
            QStringLiteral("select count(*) as n from sqlite_master where name not like 'sqlite%'"));
        QCOMPARE(data.GetData(con), 1);
        QCOMPARE(data.ValuesInt(QStringLiteral("n")), int(Schema::createStatements().size()));
        data.setSQLText(QStringLiteral("pragma journal_mode"));
        QCOMPARE(data.GetData(con), 1);
        QCOMPARE(data.data().text(0), QStringLiteral("wal"));
    }
    QStringList files = QDir(env.dir()).entryList(QDir::Files | QDir::Hidden);
    // -wal and -shm files belong to SQLite's WAL mode and can stay after the connection closes.
    // They are dropped from the list so the check is only that no other scratch file is left.
    files.removeIf([](const QString &f) {
        return f.contains(QLatin1String("-wal")) || f.contains(QLatin1String("-shm"));
    });
    QCOMPARE(files, QStringList{QStringLiteral("new.mdb")});

    // A file that exists is never changed, even an empty one.
    const QString empty = env.dir() + QStringLiteral("/empty.mdb");
    // This makes an empty file. createDatabase still returns true, but the size check proves it
    // did not write any schema into the file.
    QFile(empty).open(QIODevice::WriteOnly);
    QVERIFY(Database::createDatabase(empty, &error));
    QCOMPARE(QFileInfo(empty).size(), 0);
    // A creation that cannot finish leaves nothing.
    const QString nowhere = env.dir() + QStringLiteral("/no/such/folder/x.mdb");
    // The parent folders do not exist, so creation fails and no file of that name may appear.
    QVERIFY(!Database::createDatabase(nowhere, &error));
    QVERIFY(!QFileInfo::exists(nowhere));
}

// The link sits in the test folder and points at a file in a different temporary folder, so
// writing through it would change that outside file.
void TestData::filesAreWrittenWholeAndNeverThroughLinks()
{
    TTestEnv env;
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("victim.ttf"));
    QFile victim(outside);
    QVERIFY(victim.open(QIODevice::WriteOnly));
    victim.write("keep");
    victim.close();
    const QString link = env.dir() + QStringLiteral("/font.ttf");
    QVERIFY(QFile::link(outside, link));

    QString error;
    // A new file refuses a name taken by a link; a replacement replaces the link itself.
    QVERIFY(!FileSafety::writeNew(link, "new", &error));
    // writeReplacing puts a regular file where the link was. The target keeps "keep" and the new
    // file holds "new".
    QVERIFY(FileSafety::writeReplacing(link, "new", &error));
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(victim.open(QIODevice::ReadOnly));
    QCOMPARE(victim.readAll(), QByteArray("keep"));
    victim.close();
    QFile replaced(link);
    QVERIFY(replaced.open(QIODevice::ReadOnly));
    QCOMPARE(replaced.readAll(), QByteArray("new"));

    // Reading from outside: only regular files, and not past the limit.
    const QString fifo = env.dir() + QStringLiteral("/pipe");
    // mkfifo makes a named pipe, which is not a regular file, so readRegular must refuse it and
    // give a message in the user's language.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QByteArray bytes;
    bool tooLarge = false;
    QVERIFY(!FileSafety::readRegular(fifo, 100, &bytes, &error, &tooLarge));
    QVERIFY(error.contains(QStringLiteral("不是普通文件")));
    // The size limit includes its own value: a 4-byte file fails with a limit of 3 and sets
    // tooLarge, and succeeds with a limit of 4.
    QVERIFY(!FileSafety::readRegular(outside, 3, &bytes, &error, &tooLarge));
    QVERIFY(tooLarge);
    QVERIFY(FileSafety::readRegular(outside, 4, &bytes, &error, &tooLarge));
    QCOMPARE(bytes, QByteArray("keep"));
    // Only the files the test made are left.
    QCOMPARE(QDir(env.dir()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{QStringLiteral("font.ttf"), QStringLiteral("pipe")}));
}

// createScratch returns the path of a new file, or an empty string with error set. removeLeftovers
// deletes only scratch names that belong to ended processes.
void TestData::scratchFilesAreNewAndTheirLeftoversGo()
{
    TTestEnv env;
    const QString folder = env.dir();
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("victim"));
    const auto touch = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("keep") == 4;
    };
    QVERIFY(touch(outside));

    // Each scratch file is a new regular file under a name of its own.
    QString error;
    const QString first = FileSafety::createScratch(folder + QStringLiteral("/b.mdb"), &error);
    const QString second = FileSafety::createScratch(folder + QStringLiteral("/b.mdb"), &error);
    QVERIFY2(!first.isEmpty() && !second.isEmpty(), qPrintable(error));
    QVERIFY(first != second);
    // A scratch name is a dot, the base name, the process id and a dash, followed by a part that
    // differs between calls.
    QVERIFY(QFileInfo(first).fileName().startsWith(
        QStringLiteral(".b.mdb.%1-").arg(QCoreApplication::applicationPid())));
    QVERIFY(QFileInfo(first).isFile() && !QFileInfo(first).isSymLink());

    // Leftovers of ended processes go, links among them as links; this process's, and the
    // user's own files, stay.
    const qint64 ended = 99999999; // above any process number the system hands out
    // Each stale name has the number of an ended process in one of the shapes removeLeftovers
    // knows, including a WAL companion and a .new- file.
    const QStringList stale{
        QStringLiteral(".a.pdf.%1-k3j9.part").arg(ended),
        QStringLiteral(".font.ttf.%1-1.part").arg(ended),
        QStringLiteral(".Quillpost.mdb.%1-zz.part-wal").arg(ended),
        QStringLiteral("Quillpost.mdb.new-%1").arg(ended),
    };
    for (const QString &name : stale)
        QVERIFY(touch(folder + QLatin1Char('/') + name));
    const QString staleLink = QStringLiteral(".b.mdb.%1-2.part").arg(ended);
    QVERIFY(QFile::link(outside, folder + QLatin1Char('/') + staleLink));
    // These names do not match any of those shapes with an ended process number, so they count as
    // the user's own files and must stay.
    const QStringList kept{QStringLiteral("notes.part"), QStringLiteral(".notes.12.part"),
                           QStringLiteral("Quillpost.mdb.new-older")};
    for (const QString &name : kept)
        QVERIFY(touch(folder + QLatin1Char('/') + name));

    Database::removeLeftovers(folder);
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // The stale link is removed as a link: the file it pointed to still reads "keep" below.
    for (const QString &name : stale + QStringList{staleLink})
        QVERIFY2(!left.contains(name), qPrintable(name));
    for (const QString &name : kept + QStringList{QFileInfo(first).fileName(), QFileInfo(second).fileName()})
        QVERIFY2(left.contains(name), qPrintable(name));
    QFile victim(outside);
    QVERIFY(victim.open(QIODevice::ReadOnly));
    QCOMPARE(victim.readAll(), QByteArray("keep"));
}

// TSmallDisk mounts a small file system, which needs root, so the test skips when mounting fails.
void TestData::fullDiskIsNamed()
{
    TSmallDisk disk(16);
    if (!disk.ok())
        QSKIP("mounting a small file system needs root");
    const QString target = disk.path() + QStringLiteral("/big");
    QString error;
    // A 64 KiB write cannot fit. The error must begin with the out-of-space message, and no
    // partial file may be left.
    QVERIFY(!FileSafety::writeNew(target, QByteArray(64 * 1024, 'x'), &error));
    QVERIFY2(error.startsWith(QStringLiteral("磁盘空间不足")), qPrintable(error));
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // A 1 KiB write under the same name then succeeds, which shows the failed attempt did not keep
    // the name.
    QVERIFY(FileSafety::writeNew(target, QByteArray(1024, 'x'), &error));
}

void TestData::engineFailuresAreToldInTheUsersWords()
{
    TTestEnv env;
    env.exec(QStringLiteral("insert into Tab_Dir (ID, DirName) values (1, 'A')"));
    {
        // Another program holds the write lock; this one does not wait.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(env.databasePath());
        // BEGIN IMMEDIATE takes SQLite's write lock and keeps it until this connection closes.
        QVERIFY(other.open() && QSqlQuery(other).exec(QStringLiteral("BEGIN IMMEDIATE")));
        QSqlDatabase impatient =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("impatient"));
        impatient.setDatabaseName(env.databasePath());
        // With a busy timeout of 0, the delete fails at once instead of waiting for the lock.
        impatient.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        QVERIFY(impatient.open());
        QSqlQuery q(impatient);
        QVERIFY(!q.exec(QStringLiteral("delete from Tab_Dir")));
        // DriverMessage turns the engine's busy error into a message in the user's language.
        QCOMPARE(DriverMessage(q.lastError()), QStringLiteral("另一个程序正在写入数据库，请稍后再试"));
        // The query is finished and both connections are closed inside the block, because
        // QSqlDatabase::removeDatabase should only be called once no query or handle still uses
        // the connection.
        q.finish();
        impatient.close();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("impatient"));
    QSqlDatabase::removeDatabase(QStringLiteral("other"));

    // The engine's constraints in words, a trigger's refusal as it is worded.
    TADOData data;
    data.setSQLText(QStringLiteral("insert into Tab_Dir (ID, DirName) values (1, 'B')"));
    // ID 1 already exists, so the insert breaks a uniqueness constraint and is reported as a
    // conflict with existing data.
    QVERIFY(!data.ExecSQL(frmDbConnect->con));
    QCOMPARE(data.ErrMsg(), QStringLiteral("数据与已有的数据冲突"));
    // The trigger aborts every delete. Its own message is passed on after a fixed prefix.
    env.exec(QStringLiteral(
        "create trigger keep before delete on Tab_Dir begin select raise(abort, '分组已锁定'); end"));
    data.setSQLText(QStringLiteral("delete from Tab_Dir"));
    QVERIFY(!data.ExecSQL(frmDbConnect->con));
    QCOMPARE(data.ErrMsg(), QStringLiteral("数据库拒绝了修改：分组已锁定"));

    // A database in a folder this user cannot write is read, and a write says why it fails.
    frmDbConnect->con.close();
    TReadOnly readOnly(env.dir());
    if (!readOnly.ok())
        QSKIP("this machine cannot make a folder read-only for this user");
    // Reading still works: env.scalar gets the stored row, and the reopened connection is flagged
    // read-only.
    QCOMPARE(env.scalar(QStringLiteral("select DirName from Tab_Dir")), QStringLiteral("A"));
    QVERIFY(frmDbConnect->con.isReadOnly());
    data.setSQLText(QStringLiteral("update Tab_Dir set DirName = 'C'"));
    QVERIFY(!data.ExecSQL(frmDbConnect->con));
    // A write through the read-only connection fails with the read-only message instead of a raw
    // engine error.
    QCOMPARE(data.ErrMsg(), QStringLiteral("数据库文件是只读的！"));
    frmDbConnect->con.close();
}

void TestData::errMsgSequence()
{
    TTestEnv env;
    TADOData data;
    data.setSQLText(QStringLiteral("select * from Tab_Nothing"));
    // The table does not exist, so GetData returns 0 and ErrMsg names the table.
    QCOMPARE(data.GetData(frmDbConnect->con), 0);
    const QString failure = data.ErrMsg();
    QVERIFY(failure.contains(QLatin1String("Tab_Nothing")));

    // A successful statement keeps the earlier message; a successful query clears it.
    data.setSQLText(QStringLiteral("UPDATE Tab_Mail SET Status = 1 WHERE XH = 999"));
    QVERIFY(data.ExecSQL(frmDbConnect->con));
    // A successful ExecSQL leaves ErrMsg as it was, so the message of the failed query is still
    // there.
    QCOMPARE(data.ErrMsg(), failure);
    data.setSQLText(QStringLiteral("update Tab_Missing set a = 1"));
    QVERIFY(!data.ExecSQL(frmDbConnect->con));
    QVERIFY(data.ErrMsg().contains(QLatin1String("Tab_Missing")));
    data.setSQLText(QStringLiteral("select * from Tab_Mail"));
    // A successful GetData clears ErrMsg, even when it finds no rows, and the cursor then starts
    // at Eof.
    QCOMPARE(data.GetData(frmDbConnect->con), 0);
    QVERIFY(data.ErrMsg().isEmpty());
    QVERIFY(data.Eof());
}

void TestData::readersOfNullAndBadText()
{
    TTestEnv env;
    env.exec(QStringLiteral("insert into Tab_Dir (ID, DirName, Remark) values (1, '12abc', NULL)"));
    env.exec(QStringLiteral("insert into Tab_Mail (XH, Title) values (5, '')"));
    ADOData->setSQLText(QStringLiteral("select * from Tab_Dir"));
    QCOMPARE(ADOData->GetData(frmDbConnect->con), 1);
    // ValuesInt reads text that is not fully numeric as 0. It does not parse the leading 12.
    QCOMPARE(ADOData->ValuesInt(QStringLiteral("DirName")), 0);
    // NULL reads as 0 and as an empty QString, and IsNULL tells it apart from a stored zero or
    // empty text.
    QCOMPARE(ADOData->ValuesInt(QStringLiteral("Remark")), 0);
    QCOMPARE(ADOData->ValuesStr(QStringLiteral("Remark")), QString());
    QVERIFY(ADOData->IsNULL(QStringLiteral("Remark")));
    QCOMPARE(ADOData->ValuesDou(QStringLiteral("DirName")), 0.0);
    // Asking for a column the result does not have throws EDatabaseError instead of returning an
    // empty value.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ADOData->ValuesStr(QStringLiteral("NoSuchColumn")));

    ADOData->setSQLText(QStringLiteral("select * from Tab_Mail"));
    QCOMPARE(ADOData->GetData(frmDbConnect->con), 1);
    // Empty text reads as 0. Columns the insert left out also read as 0, and a missing blob reads
    // as an empty byte array.
    QCOMPARE(ADOData->ValuesInt(QStringLiteral("Title")), 0);
    QCOMPARE(ADOData->ValuesInt(QStringLiteral("c_Default")), 0);
    const QByteArray blob = ADOData->ValuesBin(QStringLiteral("ContentStream"));
    QVERIFY(blob.isEmpty());
}

void TestData::readersMatchNamesWithoutCase()
{
    TTestEnv env;
    // SQLite matches table and column names without case, so the lower-case insert fills the
    // mixed-case columns.
    env.exec(QStringLiteral("insert into tab_mail (xh, c_default, status, title) values (3, 1, 1, 'A')"));
    ADOData->setSQLText(
        QStringLiteral("select XH,c_Default,Status, Title,ContentStr from Tab_Mail order by XH"));
    QCOMPARE(ADOData->GetData(frmDbConnect->con), 1);
    // The Values readers find a column whatever the case of the name, as the upper and lower
    // spellings here show.
    QCOMPARE(ADOData->ValuesInt(QStringLiteral("c_default")), 1);
    QCOMPARE(ADOData->ValuesInt(QStringLiteral("C_DEFAULT")), 1);
    QCOMPARE(ADOData->ValuesStr(QStringLiteral("TITLE")), QStringLiteral("A"));
    QVERIFY(ADOData->ValuesBoo(QStringLiteral("status")));
}

void TestData::newKeyOnEmptyTable()
{
    TTestEnv env;
    // MAX over an empty table is one NULL row: the first key is 0, the next 1.
    for (int expected : {0, 1, 2}) {
        ADOData->setSQLText(QStringLiteral("SELECT MAX(XH)+1 AS XH FROM Tab_Mail"));
        QCOMPARE(ADOData->GetData(frmDbConnect->con), 1);
        const int key = ADOData->ValuesInt(QStringLiteral("XH"));
        QCOMPARE(key, expected);
        // Each key is inserted, so the next MAX(XH)+1 gives the next number: 0, 1, 2.
        env.exec(FormatSQL(QStringLiteral("insert into Tab_Mail (XH, Title) values (%d, 'm')"), {key}));
    }
}

void TestData::dayNumberFilters()
{
    TTestEnv env;
    const QDateTime created(QDate(2015, 6, 1), QTime(10, 0));
    // ADOQry is used the same way throughout: set the connection and SQL whose WHERE picks the
    // target rows, Open, Append or Edit, set fields, Post, Close.
    TADOQuery &q = ADOData->ADOQry;
    q.setConnection(&frmDbConnect->con);
    q.setSQL(QStringLiteral("select * from Tab_Task where XH = 1"));
    q.Open();
    q.Append();
    q.SetInt(QStringLiteral("XH"), 1);
    q.SetDateTime(QStringLiteral("CreateTime"), created);
    q.SetDateTime(QStringLiteral("CreateDay"), QDateTime(created.date(), QTime(0, 0)));
    q.SetInt(QStringLiteral("Total"), 2);
    q.SetInt(QStringLiteral("Finish"), 0);
    q.Post();
    q.Close();
    // %f writes midnight of that day as a day number equal to the stored CreateDay, so one row
    // matches and cnt is 1 + 1 = 2.
    ADOData->setSQLText(
        FormatSQL(QStringLiteral("SELECT Count(*) + 1 as cnt FROM Tab_Task where CreateDay = %f"),
                  {QDateTime(created.date(), QTime(0, 0))}));
    QCOMPARE(ADOData->GetData(frmDbConnect->con), 1);
    QCOMPARE(ADOData->ValuesInt(QStringLiteral("cnt")), 2);

    // Date columns read back as the program's date-time text.
    ADOData->setSQLText(QStringLiteral("select * from Tab_Task"));
    QCOMPARE(ADOData->GetData(frmDbConnect->con), 1);
    // ValuesStr reads date columns as date-time text. CreateDay is midnight, so it comes back as
    // the date alone.
    QCOMPARE(ADOData->ValuesStr(QStringLiteral("CreateTime")), QStringLiteral("2015-06-01 10:00:00"));
    QCOMPARE(ADOData->ValuesStr(QStringLiteral("CreateDay")), QStringLiteral("2015-06-01"));
    QCOMPARE(ADOData->ValuesDat(QStringLiteral("CreateTime")), created);

    // Finish never passes Total.
    for (int i = 0; i < 3; ++i)
        env.exec(
            QStringLiteral("UPDATE Tab_Task SET Finish = Finish + 1 WHERE (Total > Finish) and (XH = 1)"));
    QCOMPARE(env.scalar(QStringLiteral("select Finish from Tab_Task")), QStringLiteral("2"));
}

void TestData::getDataEndsPreviousWalk()
{
    TTestEnv env;
    env.exec(QStringLiteral("insert into Tab_Dir (ID, DirName) values (1, 'a'), (2, 'b')"));
    env.exec(QStringLiteral("insert into Tab_Mail (XH, Title) values (7, 'm')"));
    ADOData->setSQLText(QStringLiteral("select * from Tab_Dir order by ID"));
    // The cursor is moved off the first row before a new query is opened.
    QCOMPARE(ADOData->GetData(frmDbConnect->con), 2);
    ADOData->Next();
    ADOData->setSQLText(QStringLiteral("select * from Tab_Mail"));
    // GetData opens the new query from its first row, without the earlier position, and Next past
    // the only row reaches Eof.
    QCOMPARE(ADOData->GetData(frmDbConnect->con), 1);
    QCOMPARE(ADOData->ValuesInt(QStringLiteral("XH")), 7);
    ADOData->Next();
    QVERIFY(ADOData->Eof());
}

void TestData::addComItems()
{
    TTestEnv env;
    QComboBox box;
    env.exec(QStringLiteral("insert into Tab_Dir (ID, DirName) values (1, 'A'), (2, 'B')"));
    ADOData->setSQLText(QStringLiteral("select ID, DirName from Tab_Dir order by ID"));
    ADOData->GetData(frmDbConnect->con);
    // Each row becomes one item: the first column, the separator, then the second column. The
    // first item is selected.
    ADOData->AddComItems(&box, QStringLiteral("-"));
    QCOMPARE(box.count(), 2);
    QCOMPARE(box.itemText(0), QStringLiteral("1-A"));
    QCOMPARE(box.itemText(1), QStringLiteral("2-B"));
    QCOMPARE(box.currentIndex(), 0);
    // An empty separator gives the first column alone. The item count staying right shows the box
    // is cleared before it is filled.
    ADOData->AddComItems(&box, QString());
    QCOMPARE(box.itemText(1), QStringLiteral("2"));
    ADOData->setSQLText(QStringLiteral("select ID, DirName from Tab_Dir where ID > 5"));
    QCOMPARE(ADOData->GetData(frmDbConnect->con), 0);
    // An empty result leaves the box empty with no item selected.
    ADOData->AddComItems(&box, QStringLiteral("-"));
    QCOMPARE(box.count(), 0);
    QCOMPARE(box.currentIndex(), -1);
}

void TestData::editPatternAppendsAndEdits()
{
    TTestEnv env;
    TADOQuery &q = ADOData->ADOQry;
    q.setConnection(&frmDbConnect->con);
    // The SQL lists the columns in upper case while the setters use mixed case, so field names are
    // matched without case.
    q.setSQL(FormatSQL(QStringLiteral("select ID, DIRNAME, REMARK from Tab_Dir where ID = %d"), {4}));
    q.Open();
    // No row has ID 4 yet, so the query opens empty and Append adds the row.
    QCOMPARE(q.RecordCount(), 0);
    q.Append();
    q.SetInt(QStringLiteral("ID"), 4);
    // The value goes in through the field and not through SQL text, so the single quotes are
    // stored as they are.
    q.SetStr(QStringLiteral("DirName"), QStringLiteral("旗舰店 'A'"));
    q.Post();
    q.Close();

    q.Open();
    QCOMPARE(q.RecordCount(), 1);
    // The reopened query finds the one row. Edit changes Remark and keeps the DirName posted
    // earlier.
    q.Edit();
    q.SetStr(QStringLiteral("Remark"), QStringLiteral("老客户"));
    q.Post();
    q.Close();
    QCOMPARE(env.scalar(QStringLiteral("select DirName || '/' || Remark from Tab_Dir where ID = 4")),
             QStringLiteral("旗舰店 'A'/老客户"));

    // Several recipients appended in one opening; dates given as text.
    q.setSQL(QStringLiteral("SELECT * FROM Tab_Client WHERE ID = 0"));
    q.Open();
    for (int i = 0; i < 3; ++i) {
        q.Append();
        q.SetStr(QStringLiteral("dealCode"), QStringLiteral("D%1").arg(i));
        // SetDateTimeText stores the text as a day number: 2015-06-01 12:00:00 becomes 42156.5,
        // which the count query below checks.
        q.SetDateTimeText(QStringLiteral("payTime"), QStringLiteral("2015-06-01 12:00:00"));
        q.SetInt(QStringLiteral("TaskID"), 9);
        q.Post();
    }
    q.Close();
    QCOMPARE(
        env.scalar(QStringLiteral("select count(*) from Tab_Client where payTime = 42156.5 and TaskID = 9")),
        QStringLiteral("3"));
}

void TestData::editPatternRejectsBadDateText()
{
    TTestEnv env;
    TADOQuery &q = ADOData->ADOQry;
    q.setConnection(&frmDbConnect->con);
    q.setSQL(QStringLiteral("SELECT * FROM Tab_Client WHERE ID = 0"));
    q.Open();
    q.Append();
    try {
        // Text that is no date-time throws EDatabaseError, and its message quotes the text.
        q.SetDateTimeText(QStringLiteral("createTime"), QStringLiteral("下周一"));
        QFAIL("text that is no date-time was accepted");
    } catch (const EDatabaseError &e) {
        QVERIFY(e.message().contains(QStringLiteral("下周一")));
    }
    // After the throw the query is closed and the pending append is gone, so the table stays
    // empty.
    QVERIFY(!q.isOpen());
    QCOMPARE(env.scalar(QStringLiteral("select count(*) from Tab_Client")), QStringLiteral("0"));
}

void TestData::threadConnectionsShareTheFile()
{
    TTestEnv env;
    env.exec(QStringLiteral("insert into Tab_Dir (ID, DirName) values (1, 'A')"));
    int seen = -1;
    bool inserted = false;
    // The worker opens its own connection on the same file and never touches frmDbConnect->con.
    // seen and inserted are read only after wait returns.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        TADOConnection own(frmDbConnect->databasePath());
        TADOData data;
        data.setSQLText(QStringLiteral("select * from Tab_Dir"));
        seen = data.GetData(own);
        data.setSQLText(QStringLiteral("insert into Tab_Dir (ID, DirName) values (2, 'B')"));
        inserted = data.ExecSQL(own);
    }));
    worker->start();
    // wait is given up to 10000 ms. Afterwards the worker must have seen the committed row and its
    // insert must be visible on the main connection.
    QVERIFY(worker->wait(10000));
    QCOMPARE(seen, 1);
    QVERIFY(inserted);
    QCOMPARE(env.scalar(QStringLiteral("select count(*) from Tab_Dir")), QStringLiteral("2"));
}

void TestData::compressionRoundTrip_data()
{
    QTest::addColumn<int>("level");
    for (int level : {0, 1, 2, 3, 9})
        QTest::addRow("level %d", level) << level;
}

void TestData::compressionRoundTrip()
{
    QFETCH(int, level);
    QByteArray original;
    // 2000 numbered copies of one line repeat a lot, so any level that really compresses should
    // shrink them well.
    for (int i = 0; i < 2000; ++i)
        original += QStringLiteral("亲爱的#姓名#，感谢您的惠顾！%1\n").arg(i).toUtf8();
    QByteArray stream = original;
    CompressStream(stream, level);
    // A plain zlib header: deflate, 32K window, header checksum.
    QCOMPARE(quint8(stream.at(0)), quint8(0x78));
    QCOMPARE((quint8(stream.at(0)) * 256 + quint8(stream.at(1))) % 31, 0);
    // Level 0 only stores the data, so the header and checksum make the result larger than the
    // input. Every other level must get below a quarter of the input.
    if (level == 0)
        QVERIFY(stream.size() > original.size());
    else
        QVERIFY(stream.size() < original.size() / 4);
    DecompressStream(stream);
    QCOMPARE(stream, original);
}

void TestData::compressionOfEmptyStream()
{
    QByteArray stream;
    // Compressing nothing still gives a header and checksum, and decompressing them gives nothing
    // back.
    CompressStream(stream, 2);
    QVERIFY(!stream.isEmpty());
    DecompressStream(stream);
    QVERIFY(stream.isEmpty());
}

void TestData::decompressRejectsGarbage()
{
    QByteArray garbage("{\\rtf1 not compressed}");
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, DecompressStream(garbage));
    // A small stream that would inflate without end is refused, not swallowed.
    QByteArray bomb(4 * 1024 * 1024, '\0');
    CompressStream(bomb, 9);
    QVERIFY(bomb.size() < 16 * 1024);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, DecompressStream(bomb, 1024 * 1024));
    QByteArray truncated(5000, 'x');
    CompressStream(truncated, 2);
    // Cutting off the last four bytes removes zlib's Adler-32 trailer, so the stream is incomplete
    // and decompression throws.
    truncated.chop(4);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, DecompressStream(truncated));
}

void TestData::changeStatus()
{
    TPubFunc pub;
    // ChangeStatus maps known order status codes to display text. The match is case-sensitive: the
    // lower-case code and the empty string both give an empty string.
    QCOMPARE(pub.ChangeStatus(QStringLiteral("WAIT_SELLER_SEND_GOODS")), QStringLiteral("已付款"));
    QCOMPARE(pub.ChangeStatus(QStringLiteral("ALL_WAIT_PAY")), QStringLiteral("未付款"));
    QCOMPARE(pub.ChangeStatus(QStringLiteral("STATE_COD_SHIP_OK")), QStringLiteral("已发货"));
    QCOMPARE(pub.ChangeStatus(QStringLiteral("TRADE_CLOSED_BY_TAOBAO")), QStringLiteral("交易结束"));
    QCOMPARE(pub.ChangeStatus(QStringLiteral("wait_seller_send_goods")), QString());
    QCOMPARE(pub.ChangeStatus(QString()), QString());
    // MessageText turns each | into a line break.
    QCOMPARE(TPubFunc::MessageText(QStringLiteral("删除失败！|原因如下：|x")),
             QStringLiteral("删除失败！\n原因如下：\nx"));
}

void TestData::datePresets_data()
{
    // Indexes 0 to 3 go back 1, 2, 3 and 7 days with the same time of day. Index 4 goes back 30
    // days, so March 31 gives March 1. Index 5, the custom choice, starts like index 0. The end is
    // always now.
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("index");
    QTest::addColumn<QDateTime>("start");
    const QDateTime march10(QDate(2024, 3, 10), QTime(15, 20));
    QTest::newRow("one day") << march10 << 0 << QDateTime(QDate(2024, 3, 9), QTime(15, 20));
    QTest::newRow("two days") << march10 << 1 << QDateTime(QDate(2024, 3, 8), QTime(15, 20));
    QTest::newRow("three days") << march10 << 2 << QDateTime(QDate(2024, 3, 7), QTime(15, 20));
    QTest::newRow("week") << march10 << 3 << QDateTime(QDate(2024, 3, 3), QTime(15, 20));
    QTest::newRow("month is 30 days")
        << QDateTime(QDate(2024, 3, 31), QTime(8, 0)) << 4 << QDateTime(QDate(2024, 3, 1), QTime(8, 0));
    QTest::newRow("custom starts as one day") << march10 << 5 << QDateTime(QDate(2024, 3, 9), QTime(15, 20));
}

void TestData::datePresets()
{
    QFETCH(QDateTime, now);
    QFETCH(int, index);
    QFETCH(QDateTime, start);
    const auto range = DatePresets::rangeFor(index, now);
    QCOMPARE(range.start, start);
    QCOMPARE(range.end, now);
}

void TestData::datePresetWidgets()
{
    TTestEnv env;
    // Clock::setFixed fixes the time that DatePresets takes as now, so the ranges below can be
    // compared exactly.
    Clock::setFixed(QDateTime(QDate(2024, 3, 10), QTime(15, 20)));
    QComboBox box;
    QDateTimeEdit start, end;
    // fillBox adds six presets and selects the first.
    DatePresets::fillBox(&box);
    QCOMPARE(box.count(), 6);
    QCOMPARE(box.currentText(), QStringLiteral("最近一天"));
    box.setCurrentIndex(3);
    // A preset fills both editors and disables them, so the user cannot change the range it set.
    DatePresets::CBoxDateChange(&box, &start, &end);
    QCOMPARE(start.dateTime(), QDateTime(QDate(2024, 3, 3), QTime(15, 20)));
    QCOMPARE(end.dateTime(), QDateTime(QDate(2024, 3, 10), QTime(15, 20)));
    QVERIFY(!start.isEnabled() && !end.isEnabled());
    box.setCurrentIndex(5);
    // The custom index enables the editors and fills them with the one-day range, ready to be
    // edited.
    DatePresets::CBoxDateChange(&box, &start, &end);
    QVERIFY(start.isEnabled() && end.isEnabled());
    QCOMPARE(start.dateTime(), QDateTime(QDate(2024, 3, 9), QTime(15, 20)));
}

// QTEST_MAIN supplies main and runs every slot. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestData)
#include "tst_data.moc"
