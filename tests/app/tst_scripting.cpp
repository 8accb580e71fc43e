// The program as a script runs it: the real executable in a separate process, its standard
// streams, its exit codes and the files it leaves behind.
#include "PdfTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Result of one child process. rc stays -1 when the process did not start, timed out or crashed,
// and err then holds a marker in angle brackets instead of the program's own messages.
struct TRun
{
    int rc = -1;
    QByteArray out;
    QString err;
    // Standard output is kept as bytes so binary output such as a PDF or database survives; this
    // decodes it as UTF-8 for text commands.
    QString text() const { return QString::fromUtf8(out); }
};

// Starts `program` with `args`, feeds `input` on standard input and waits up to 120000 ms (two
// minutes) for it to end. Output and errors are read only after it finishes.
TRun run(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(program, args);
    TRun r;
    if (!p.waitForStarted()) {
        r.err = QStringLiteral("<not started>");
        return r;
    }
    p.write(input);
    // Closing the write channel gives the child end-of-file; a command reading "-" would otherwise
    // wait for more input until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        // A hung child is killed and reaped before returning, so it does not outlive the test.
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("<timed out>");
        return r;
    }
    // exitCode() means nothing after a crash, so a crash is reported as -1 and can never equal an
    // expected 0, 1 or 2.
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TRun runProgram(const QStringList &args, const QByteArray &input = {})
{
    // Every call runs the real executable whose path the build puts in SCRIVORA_EXE, as a new
    // process that shares no state with the test.
    return run(QStringLiteral(SCRIVORA_EXE), args, input);
}

// The program run by the shell, for arguments that are bytes rather than text: in `script`, "$0"
// is the program and $1... are `args` after printf's escapes (\\266 for the byte 0xb6).
TRun runShell(const QString &script, const QStringList &args)
{
    // Builds `set -- "$(printf 'a1')" "$(printf 'a2')" ...`, so $1, $2 hold printf's output and
    // can be any bytes. Each argument sits inside single quotes and is used as a printf format, so
    // it must not contain a single quote, and a % starts a conversion.
    QString expanded = QStringLiteral("set -- ");
    for (qsizetype i = 0; i < args.size(); ++i)
        expanded += QStringLiteral("\"$(printf '%1')\" ").arg(args.at(i));
    // sh -c gives the word after the script to $0, which is how "$0" in `script` names the
    // executable.
    return run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), expanded + QStringLiteral("; ") + script,
                                           QStringLiteral(SCRIVORA_EXE)});
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opened and every byte was written; an existing file is truncated
    // first.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int modeOf(const QString &path)
{
    struct stat st;
    // lstat reports a symbolic link's own mode, not its target's. The mask keeps the permission
    // bits and the setuid, setgid and sticky bits, so a file made as rw------- gives 0600; a
    // missing path gives -1.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A header line and two orders. The tests expect two output lines and two PDF pages from it, so
// the header must never be treated as an order.
const QByteArray orders =
    "订单号,收货人,地址,邮编,手机,买家,下单时间,付款时间\n"
    "D1,张三,北京市朝阳区1号,100000,13800000001,买家1,2024-03-01 09:00:00,2024-03-01 09:05:00\n"
    "D2,李四,上海市浦东新区2号,200000,13800000002,买家2,2024-03-01 10:00:00,2024-03-01 10:05:00\n";
} // namespace

// Each test runs commands against a data folder inside a fresh QTemporaryDir, so no database
// carries over between tests.
class TestScripting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void buyersDataIsPrivate();
    void existingFolderKeepsItsMode();
    void dashIsStandardInputAndOutput();
    void namesThatAreNotUtf8();
    void exitCodes_data();
    void exitCodes();

private:
    // The umask of a usual desktop session, which the program must not rely on.
    mode_t m_umask = 0;
};

void TestScripting::initTestCase()
{
    // The mask is inherited by every child process. With 022 a file the program makes without
    // setting its own mode comes out 0644, so the 0600 and 0700 checks below fail unless the
    // program sets the modes itself. umask returns the previous mask, which is what m_umask holds.
    m_umask = ::umask(022);
}

// Runs one whole workflow (group, template, task, print, backup, compact), then checks that every
// file it made is readable by its owner only.
void TestScripting::buyersDataIsPrivate()
{
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("data"));
    const QStringList dataDir{QStringLiteral("--data-dir"), data};
    QVERIFY(writeFile(work.filePath(QStringLiteral("orders.csv")), orders));
    QVERIFY(writeFile(work.filePath(QStringLiteral("letter.txt")), "亲爱的#姓名#：感谢您的惠顾！"));

    TRun r = runProgram(dataDir + QStringList{QStringLiteral("new-group"), QStringLiteral("旗舰店")});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    r = runProgram(dataDir +
                   QStringList{QStringLiteral("new-template"), QStringLiteral("--title=感谢信"),
                               QStringLiteral("--from=") + work.filePath(QStringLiteral("letter.txt"))});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    const QString templateXH = r.text().section(QLatin1Char('\t'), 0, 0);
    r = runProgram(dataDir +
                   QStringList{QStringLiteral("new-task"),
                               QStringLiteral("--sheet=") + work.filePath(QStringLiteral("orders.csv")),
                               QStringLiteral("--template=") + templateXH});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    const QString task = r.text().section(QLatin1Char('\t'), 0, 0);
    const QString pdf = work.filePath(QStringLiteral("letters.pdf"));
    r = runProgram(dataDir + QStringList{QStringLiteral("print-task"), task, QStringLiteral("--pdf"), pdf});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    // One page per order row of `orders`.
    QCOMPARE(PdfTools::PageCount(pdf), 2);
    const QString backup = work.filePath(QStringLiteral("backup.mdb"));
    r = runProgram(dataDir + QStringList{QStringLiteral("backup"), backup});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    r = runProgram(dataDir + QStringList{QStringLiteral("compact")});
    QVERIFY2(r.rc == 0, qPrintable(r.err));

    QCOMPARE(modeOf(data), 0700);
    // Hidden and System are included so dot-files and special files left in the folder are checked
    // too.
    const QFileInfoList files = QDir(data).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    // Guards the loop below, which would pass on an empty folder.
    QVERIFY(!files.isEmpty());
    for (const QFileInfo &file : files)
        QVERIFY2(modeOf(file.filePath()) == 0600, qPrintable(file.fileName()));
    // What the seller asked for, wherever it was written.
    QCOMPARE(modeOf(pdf), 0600);
    QCOMPARE(modeOf(backup), 0600);
}

// The program must not change the mode of a data folder that already exists, yet the database it
// creates there is still 0600.
void TestScripting::existingFolderKeepsItsMode()
{
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(data));
    // These flags give rwxr-xr-x, which modeOf reports as 0755.
    QVERIFY(QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                            QFile::ExeOther));
    const TRun r =
        runProgram({QStringLiteral("--data-dir"), data, QStringLiteral("new-group"), QStringLiteral("A")});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QCOMPARE(modeOf(data), 0755);
    QCOMPARE(modeOf(data + QStringLiteral("/Quillpost.mdb")), 0600);
}

// "-" stands for standard input where a file is read and standard output where one is written; it
// must never become a file named "-".
void TestScripting::dashIsStandardInputAndOutput()
{
    QTemporaryDir work;
    const QStringList dataDir{QStringLiteral("--data-dir"), work.filePath(QStringLiteral("data"))};
    // read-sheet prints one tab-separated line per order, starting with the order code, receiver
    // and address.
    TRun r = runProgram(dataDir + QStringList{QStringLiteral("read-sheet"), QStringLiteral("-")}, orders);
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QCOMPARE(r.text().count(QLatin1Char('\n')), 2);
    QVERIFY(r.text().startsWith(QStringLiteral("D1\t张三\t北京市朝阳区1号")));

    QVERIFY(runProgram(dataDir + QStringList{QStringLiteral("new-group"), QStringLiteral("旗舰店")}).rc == 0);
    // The option values here are separate arguments ("--title" "感谢信"), where buyersDataIsPrivate
    // uses the "--title=" form.
    r = runProgram(dataDir + QStringList{QStringLiteral("new-template"), QStringLiteral("--title"),
                                         QStringLiteral("感谢信"), QStringLiteral("--from"),
                                         QStringLiteral("-")},
                   QStringLiteral("亲爱的#姓名#：感谢您的惠顾！").toUtf8());
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    // --template=0 and the task number 0 below rely on numbering starting at 0 in a fresh data
    // folder, as the list-groups output at the end shows for groups.
    r = runProgram(dataDir + QStringList{QStringLiteral("new-task"), QStringLiteral("--sheet=-"),
                                         QStringLiteral("--template=0")},
                   orders);
    QVERIFY2(r.rc == 0, qPrintable(r.err));

    // The letters come out as the PDF alone: no report line is mixed into it.
    r = runProgram(dataDir + QStringList{QStringLiteral("print-task"), QStringLiteral("0"),
                                         QStringLiteral("--pdf"), QStringLiteral("-")});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    // Any report line written to standard output would come before the PDF header or after its end
    // marker and fail one of these checks.
    QVERIFY(r.out.startsWith("%PDF-"));
    QVERIFY(r.out.trimmed().endsWith("%%EOF"));
    const QString pdf = work.filePath(QStringLiteral("letters.pdf"));
    QVERIFY(writeFile(pdf, r.out));
    QCOMPARE(PdfTools::PageCount(pdf), 2);
    // Compact drops the blanks, so the check ignores the layout's spacing; this is the greeting of
    // the second order.
    QVERIFY(PdfTools::Compact(PdfTools::Text(pdf)).contains(QStringLiteral("亲爱的李四")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("-")));

    r = runProgram(dataDir + QStringList{QStringLiteral("backup"), QStringLiteral("-")});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    // A backup written to standard output is an SQLite database file, recognised by its header.
    QVERIFY(r.out.startsWith("SQLite format 3"));
    const QByteArray backup = r.out;
    // A group added after the backup must be gone once the backup is restored, leaving only the
    // first group in the listing.
    QVERIFY(runProgram(dataDir + QStringList{QStringLiteral("new-group"), QStringLiteral("后来的")}).rc == 0);
    r = runProgram(dataDir + QStringList{QStringLiteral("restore"), QStringLiteral("-")}, backup);
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QCOMPARE(runProgram(dataDir + QStringList{QStringLiteral("list-groups")}).text(),
             QStringLiteral("0\t旗舰店\t\n"));

    // Standard input is one stream.
    r = runProgram(dataDir +
                   QStringList{QStringLiteral("restore"), QStringLiteral("-"), QStringLiteral("-")});
    // Two "-" arguments would both need standard input, which the program rejects as a usage error
    // with exit code 2.
    QCOMPARE(r.rc, 2);
}

// Paths whose bytes are not valid UTF-8 must still work as arguments and as folders for new files.
void TestScripting::namesThatAreNotUtf8()
{
    QTemporaryDir work;
    // "订单" in GBK, as a zip made on Windows unpacks it.
    const QByteArray gbk = "\xb6\xa9\xb5\xa5";
    const QByteArray folder = QFile::encodeName(work.path()) + '/' + gbk;
    // Made with mkdir and fopen on raw bytes, because a QString path is re-encoded on the way to
    // the system and cannot name these bytes.
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    const QByteArray sheet = folder + '/' + gbk + ".csv";
    {
        FILE *f = std::fopen(sheet.constData(), "wb");
        QVERIFY(f);
        QCOMPARE(std::fwrite(orders.constData(), 1, orders.size(), f), size_t(orders.size()));
        std::fclose(f);
    }
    const QString data = work.filePath(QStringLiteral("data"));
    // printf in runShell turns these octal escapes into the bytes of `gbk`, so the shell paths
    // name the folder and sheet made above.
    const QString gbkName = QStringLiteral("\\266\\251\\265\\245");
    const QString sheetArg =
        work.path() + QLatin1Char('/') + gbkName + QLatin1Char('/') + gbkName + QStringLiteral(".csv");
    // QProcess would pass QString arguments as UTF-8, so the shell passes the raw bytes: $1 is the
    // sheet and $2 the data folder. exec replaces the shell, so the exit code is the program's
    // own.
    TRun r = runShell(QStringLiteral("exec \"$0\" --data-dir \"$2\" read-sheet \"$1\""), {sheetArg, data});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QCOMPARE(r.text().count(QLatin1Char('\n')), 2);

    QVERIFY(
        runProgram({QStringLiteral("--data-dir"), data, QStringLiteral("new-group"), QStringLiteral("店")})
            .rc == 0);
    QVERIFY(writeFile(work.filePath(QStringLiteral("letter.txt")), "亲爱的#姓名#"));
    QVERIFY(runProgram({QStringLiteral("--data-dir"), data, QStringLiteral("new-template"),
                        QStringLiteral("--title=信"),
                        QStringLiteral("--from=") + work.filePath(QStringLiteral("letter.txt"))})
                .rc == 0);
    r = runShell(QStringLiteral("exec \"$0\" --data-dir \"$2\" new-task --sheet=\"$1\" --template=0"),
                 {sheetArg, data});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    // A new file in a folder of such a name.
    r = runShell(QStringLiteral("exec \"$0\" --data-dir \"$2\" backup \"$1\""),
                 {work.path() + QLatin1Char('/') + gbkName + QStringLiteral("/backup.mdb"), data});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    const QByteArray backup = folder + "/backup.mdb";
    // The backup must exist under the raw-byte folder name and be readable.
    QCOMPARE(::access(backup.constData(), R_OK), 0);
}

// Each row gives the arguments, the expected exit code and a message the standard error must
// contain; an empty message is not checked. Going by the rows, 0 is success, 2 a mistake in the
// command line and 1 a failure while carrying out a valid command.
void TestScripting::exitCodes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QString>("message");
    const auto row = [](const char *name, const QStringList &args, int rc, const QString &message) {
        QTest::newRow(name) << args << rc << message;
    };
    row("done", {QStringLiteral("list-groups")}, 0, {});
    row("help", {QStringLiteral("--help")}, 0, {});
    row("unknown command", {QStringLiteral("list-nothing")}, 2, QStringLiteral("未知命令：list-nothing"));
    // The message names "-hv" as given, so grouped short options are not split into -h and -v.
    row("unknown short options", {QStringLiteral("-hv")}, 2, QStringLiteral("未知选项：-hv\n"));
    row("switch with a value", {QStringLiteral("--help=x")}, 2, QStringLiteral("选项 --help 不带参数值"));
    row("empty data folder", {QStringLiteral("--data-dir="), QStringLiteral("list-groups")}, 2,
        QStringLiteral("选项 --data-dir 的值不能是空的"));
    row("task number", {QStringLiteral("print-task"), QStringLiteral("abc"), QStringLiteral("--pdf=x.pdf")},
        2, QStringLiteral("任务编号应是整数：abc"));
    row("group number",
        {QStringLiteral("new-task"), QStringLiteral("--sheet=none.csv"), QStringLiteral("--group=abc")}, 2,
        QStringLiteral("分组编号应是整数：abc"));
    row("date", {QStringLiteral("list-tasks"), QStringLiteral("--from=昨天")}, 2,
        QStringLiteral("不是有效的日期：昨天"));
    row("missing file", {QStringLiteral("read-sheet"), QStringLiteral("none.csv")}, 1,
        QStringLiteral("无法读取文件"));
    row("no database to check", {QStringLiteral("check")}, 1, QStringLiteral("数据文件夹中还没有数据库"));
    // The engine's English stays in the log; the user reads the cause.
    row("database is a folder", {QStringLiteral("list-groups")}, 1,
        QStringLiteral("无法打开数据库文件：不是普通文件"));
    row("no database to compact", {QStringLiteral("compact")}, 1, QStringLiteral("数据文件夹中还没有数据库"));
}

// Every row runs with --data-dir set to a folder that does not exist yet, inside a fresh temporary
// folder.
void TestScripting::exitCodes()
{
    QFETCH(QStringList, args);
    QFETCH(int, rc);
    QFETCH(QString, message);
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("data"));
    // A directory where the database file belongs, so opening it fails for a reason other than a
    // missing file.
    if (QByteArray(QTest::currentDataTag()) == "database is a folder")
        QVERIFY(QDir().mkpath(data + QStringLiteral("/Quillpost.mdb")));
    const TRun r = runProgram(QStringList{QStringLiteral("--data-dir"), data} + args);
    // The failure message shows the actual code followed by the standard error.
    QVERIFY2(r.rc == rc, qPrintable(QString::number(r.rc) + r.err));
    if (!message.isEmpty())
        QVERIFY2(r.err.startsWith(message) || r.err.contains(message), qPrintable(r.err));
    // A usage after a mistake names the folder that was asked for.
    if (r.err.contains(QStringLiteral("数据文件夹：")) &&
        !QByteArray(QTest::currentDataTag()).startsWith("empty"))
        QVERIFY2(
            r.err.contains(QStringLiteral("数据文件夹：") + data + QStringLiteral("（由 --data-dir 指定）")),
            qPrintable(r.err));
}

// No GUI application is needed: the program runs only in child processes.
QTEST_GUILESS_MAIN(TestScripting)
#include "tst_scripting.moc"
