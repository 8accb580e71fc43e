#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A CUPS scheduler of the test's own, on a free local port, with its own configuration (a small
// limit of active jobs, file devices allowed), so a test can fill it without touching the
// machine's scheduler. Every CUPS client of the process and of the programs it starts talks to it
// once start() returned (CUPS_SERVER); stopped at the end.
class TPrivateCups
{
public:
    TPrivateCups() = default;
    TPrivateCups(const TPrivateCups &) = delete;
    TPrivateCups &operator=(const TPrivateCups &) = delete;
    ~TPrivateCups();

    // False with the reason when no scheduler can be started here (not root, no cupsd).
    bool start(int maxJobs, QString *why);
    QString server() const { return m_server; }

    // A queue whose jobs wait, held, until released, and then print to nowhere at once.
    bool addHeldQueue(const QString &name);
    // Lets the scheduler print the held jobs given.
    void release(const QList<int> &jobs) const;
    void cancel(int job) const;

    // The queue's jobs by id: their name and state ("pending-held", "completed", ...).
    struct TJob
    {
        QString name;
        QString state;
    };
    QMap<int, TJob> jobs(const QString &queue, bool all = true) const;

private:
    QTemporaryDir m_dir;
    QProcess m_cupsd;
    QString m_server;
    QByteArray m_oldServer;
};
