// The program as a script runs it: the real executable in a separate process, its standard
// streams, its exit codes and the files it leaves behind.
#include "PdfTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
struct TRun
{
    int rc = -1;
    QByteArray out;
    QString err;
    QString text() const { return QString::fromUtf8(out); }
};

TRun runProgram(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(QStringLiteral(SCRIVORA_EXE), args);
    TRun r;
    if (!p.waitForStarted()) {
        r.err = QStringLiteral("<not started>");
        return r;
    }
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("<timed out>");
        return r;
    }
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

const QByteArray orders =
    "订单号,收货人,地址,邮编,手机,买家,下单时间,付款时间\n"
    "D1,张三,北京市朝阳区1号,100000,13800000001,买家1,2024-03-01 09:00:00,2024-03-01 09:05:00\n"
    "D2,李四,上海市浦东新区2号,200000,13800000002,买家2,2024-03-01 10:00:00,2024-03-01 10:05:00\n";
} // namespace

class TestScripting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void buyersDataIsPrivate();
    void existingFolderKeepsItsMode();

private:
    // The umask of a usual desktop session, which the program must not rely on.
    mode_t m_umask = 0;
};

void TestScripting::initTestCase()
{
    m_umask = ::umask(022);
}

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
    QCOMPARE(PdfTools::PageCount(pdf), 2);
    const QString backup = work.filePath(QStringLiteral("backup.mdb"));
    r = runProgram(dataDir + QStringList{QStringLiteral("backup"), backup});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    r = runProgram(dataDir + QStringList{QStringLiteral("compact")});
    QVERIFY2(r.rc == 0, qPrintable(r.err));

    QCOMPARE(modeOf(data), 0700);
    const QFileInfoList files = QDir(data).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    QVERIFY(!files.isEmpty());
    for (const QFileInfo &file : files)
        QVERIFY2(modeOf(file.filePath()) == 0600, qPrintable(file.fileName()));
    // What the seller asked for, wherever it was written.
    QCOMPARE(modeOf(pdf), 0600);
    QCOMPARE(modeOf(backup), 0600);
}

void TestScripting::existingFolderKeepsItsMode()
{
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(data));
    QVERIFY(QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                            QFile::ExeOther));
    const TRun r =
        runProgram({QStringLiteral("--data-dir"), data, QStringLiteral("new-group"), QStringLiteral("A")});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QCOMPARE(modeOf(data), 0755);
    QCOMPARE(modeOf(data + QStringLiteral("/Quillpost.mdb")), 0600);
}

QTEST_GUILESS_MAIN(TestScripting)
#include "tst_scripting.moc"
