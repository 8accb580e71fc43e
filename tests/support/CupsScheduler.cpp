/*
 * Gives a test a CUPS scheduler. ensure() returns at once when lpstat reports one running;
 * otherwise, only as root and only when /usr/sbin/cupsd exists, it starts cupsd in the foreground
 * as a child process and polls lpstat every 250 ms, up to 40 times (about 10 s). The destructor
 * stops only that child: first terminate, then kill if it has not ended within 10 s.
 */
#include "CupsScheduler.h"

#include <QFile>
#include <QTest>

#include <unistd.h>

bool TCupsScheduler::ensure(QString *why)
{
    if (running())
        return true;
    if (::geteuid() != 0 || !QFile::exists(QStringLiteral("/usr/sbin/cupsd"))) {
        *why = QStringLiteral("no CUPS scheduler running and none can be started");
        return false;
    }
    m_cupsd.start(QStringLiteral("/usr/sbin/cupsd"), {QStringLiteral("-f")});
    // Another test may have started one meanwhile; this one then ends at once.
    for (int i = 0; i < 40; ++i) {
        if (running())
            return true;
        QTest::qWait(250);
    }
    *why = QStringLiteral("cupsd started but does not answer");
    return false;
}

TCupsScheduler::~TCupsScheduler()
{
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(10000))
            m_cupsd.kill();
    }
}

bool TCupsScheduler::running()
{
    // lpstat speaks the test's language; its English answer is the one to read.
    QProcess lpstat;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LANGUAGE is removed as well, because it can override LC_ALL for translated messages.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.remove(QStringLiteral("LANGUAGE"));
    lpstat.setProcessEnvironment(env);
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-r")});
    return lpstat.waitForFinished(60000) &&
           QString::fromUtf8(lpstat.readAllStandardOutput()).contains(QStringLiteral("is running"));
}
