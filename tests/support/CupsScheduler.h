#pragma once

#include <QProcess>
#include <QString>

// A CUPS scheduler for a test: the running one, or one started here (as root) and stopped again at
// the end. The scheduler is machine-wide: one started by another test is used, never stopped.
class TCupsScheduler
{
public:
    TCupsScheduler() = default;
    TCupsScheduler(const TCupsScheduler &) = delete;
    TCupsScheduler &operator=(const TCupsScheduler &) = delete;
    ~TCupsScheduler();

    // False with the reason when no scheduler answers and none can be started.
    bool ensure(QString *why);
    static bool running();

private:
    QProcess m_cupsd;
};
