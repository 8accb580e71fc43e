/*
 * Runs a CUPS scheduler for this test alone. start() writes cupsd.conf and cups-files.conf into a
 * temporary directory, runs cupsd in the foreground on a free loopback port, and points
 * CUPS_SERVER and this thread's CUPS client at it. It then waits until lpstat answers.
 * addHeldQueue, release, cancel and jobs drive that scheduler through lpadmin, lp, cancel and
 * ipptool, which pick it up from the inherited CUPS_SERVER. The destructor stops cupsd and
 * restores the previous CUPS_SERVER.
 */
#include "PrivateCups.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTest>
#include <QThread>

#include <cups/cups.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int freePort()
{
    // Binding to port 0 lets the kernel pick an unused loopback port, which getsockname reads
    // back; the result is 0 when either call fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool write(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QString runTool(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

TPrivateCups::~TPrivateCups()
{
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(10000))
            m_cupsd.kill();
    }
    // m_server is set only once start() has launched cupsd, so an instance that never started
    // leaves the environment alone.
    if (!m_server.isEmpty()) {
        if (m_oldServer.isEmpty())
            qunsetenv("CUPS_SERVER");
        else
            qputenv("CUPS_SERVER", m_oldServer);
        // nullptr drops the server set for this thread, so the client reads its setting from the
        // environment again.
        cupsSetServer(nullptr);
    }
}

bool TPrivateCups::start(int maxJobs, QString *why)
{
    if (::geteuid() != 0 || !QFile::exists(QStringLiteral("/usr/sbin/cupsd"))) {
        *why = QStringLiteral("a scheduler of the test's own needs root and cupsd");
        return false;
    }
    // The port is chosen before any file is written, because both the Listen line and CUPS_SERVER
    // need it.
    const int port = freePort();
    const QString root = m_dir.path();
    // The scheduler's helpers run as another user: they must reach the spool.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
    for (const char *sub : {"spool", "cache", "state", "tmp", "log", "ppd"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    const QByteArray r = root.toUtf8();
    // The scheduler listens on loopback only. PreserveJobHistory keeps finished jobs, so jobs()
    // with all set still lists them. The default policy sets no Deny, so any local client may run
    // any operation.
    const QByteArray conf = "Listen 127.0.0.1:" + QByteArray::number(port) + "\nMaxJobs " +
                            QByteArray::number(maxJobs) +
                            "\nLogLevel warn\nWebInterface No\nPreserveJobHistory Yes\n"
                            "<Location />\n Order allow,deny\n Allow localhost\n</Location>\n"
                            "<Location /admin>\n Order allow,deny\n Allow localhost\n</Location>\n"
                            "<Policy default>\n <Limit All>\n  Order deny,allow\n </Limit>\n</Policy>\n";
    // All of the scheduler's files live under the temporary directory. FileDevice allows the file:
    // device URI that addHeldQueue uses.
    const QByteArray files = "ServerRoot " + r + "\nRequestRoot " + r + "/spool\nCacheDir " + r +
                             "/cache\nStateDir " + r + "/state\nTempDir " + r + "/tmp\nAccessLog " + r +
                             "/log/access_log\nErrorLog " + r + "/log/error_log\nPageLog " + r +
                             "/log/page_log\nFileDevice Yes\n";
    if (!write(root + QStringLiteral("/cupsd.conf"), conf) ||
        !write(root + QStringLiteral("/cups-files.conf"), files)) {
        *why = QStringLiteral("the scheduler's configuration cannot be written");
        return false;
    }
    // -f keeps cupsd in the foreground, so the QProcess owns it and the destructor can stop it.
    m_cupsd.start(QStringLiteral("/usr/sbin/cupsd"),
                  {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                   QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
    // The old value is saved before it is overwritten, so the destructor can restore it or unset
    // the variable if it was empty.
    m_oldServer = qgetenv("CUPS_SERVER");
    m_server = QStringLiteral("127.0.0.1:%1").arg(port);
    qputenv("CUPS_SERVER", m_server.toUtf8());
    // This thread's client has its server already; threads started from now on read it afresh.
    cupsSetServer(m_server.toUtf8().constData());
    // lpstat inherits the new CUPS_SERVER, so "is running" here comes from this scheduler; it is
    // polled 40 times, 250 ms apart.
    for (int i = 0; i < 40; ++i) {
        if (runTool(QStringLiteral("lpstat"), {QStringLiteral("-r")}).contains(QStringLiteral("is running")))
            return true;
        QTest::qWait(250);
    }
    *why = QStringLiteral("a scheduler of the test's own does not answer");
    return false;
}

bool TPrivateCups::addHeldQueue(const QString &name)
{
    // -E enables the queue and makes it accept jobs. Because jobs are held indefinitely by
    // default, each one waits until release() or cancel() acts on it.
    return QProcess::execute(QStringLiteral("lpadmin"),
                             {QStringLiteral("-p"), name, QStringLiteral("-v"),
                              QStringLiteral("file:///dev/null"), QStringLiteral("-E"), QStringLiteral("-o"),
                              QStringLiteral("job-hold-until-default=indefinite")}) == 0;
}

void TPrivateCups::release(const QList<int> &jobs) const
{
    // Lifts each job's hold so that the scheduler prints it to /dev/null.
    for (const int job : jobs)
        runTool(QStringLiteral("lp"),
                {QStringLiteral("-i"), QString::number(job), QStringLiteral("-H"), QStringLiteral("resume")});
}

void TPrivateCups::cancel(int job) const
{
    runTool(QStringLiteral("cancel"), {QString::number(job)});
}

QMap<int, TPrivateCups::TJob> TPrivateCups::jobs(const QString &queue, bool all) const
{
    // The ipptool script is written once per directory and then reused; $which is given with -d,
    // and $uri comes from the URI argument.
    const QString test = m_dir.path() + QStringLiteral("/jobs.test");
    if (!QFile::exists(test))
        write(test, "{\n NAME \"Jobs\"\n OPERATION Get-Jobs\n GROUP operation-attributes-tag\n"
                    " ATTR charset attributes-charset utf-8\n ATTR language attributes-natural-language en\n"
                    " ATTR uri printer-uri $uri\n ATTR keyword which-jobs $which\n"
                    " ATTR name requesting-user-name $user\n"
                    " ATTR keyword requested-attributes job-id,job-name,job-state\n"
                    " STATUS successful-ok\n DISPLAY job-id\n DISPLAY job-name\n DISPLAY job-state\n}\n");
    // -c prints one CSV line per job with the three displayed attributes.
    const QString csv =
        runTool(QStringLiteral("ipptool"),
                {QStringLiteral("-c"), QStringLiteral("-d"),
                 QStringLiteral("which=") + (all ? QStringLiteral("all") : QStringLiteral("not-completed")),
                 QStringLiteral("ipp://%1/printers/%2").arg(m_server, queue), test});
    QMap<int, TJob> rows;
    for (const QString &line : csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList cells = line.split(QLatin1Char(','));
        bool ok = false;
        // The CSV header line and any line with fewer than three cells are skipped, because only
        // rows with a numeric id are kept.
        const int id = cells.value(0).toInt(&ok);
        if (ok && cells.size() >= 3)
            rows.insert(id, {cells.at(1), cells.at(2)});
    }
    return rows;
}
