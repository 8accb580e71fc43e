#pragma once

#include "printing/CupsJobs.h"
#include "printing/TaskStore.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <atomic>

// Follows the CUPS jobs of the letters printed while the program runs. Every few seconds one
// Get-Jobs request per queue asks for all of them, on a thread of its own; a job the scheduler
// aborted or someone cancelled takes its letter's printed mark back (one transaction), so that
// "继续打印" prints it again.
//
// Lives on the interface thread; Follow may be called from any thread.
class TJobWatch : public QObject
{
    Q_OBJECT
public:
    struct TJob
    {
        int jobID = 0;
        QString queue;
        int taskXH = 0;
        TaskStore::TLetterRecord letter;
        QString databasePath; // marks are taken back only in the database that holds them
        CupsJobs::TJobState state = CupsJobs::TJobState::Pending;
    };

    explicit TJobWatch(QObject *parent = nullptr);
    ~TJobWatch() override;

    // Starts following the job of a letter whose printed mark is recorded.
    void Follow(const TJob &job);
    // The state of the newest job of a recipient ("排队", "打印中", "已完成", "失败"); empty when
    // this program has not printed it.
    QString StateText(int taskXH, int clientID) const;
    // True while some job is neither done nor failed.
    bool Following() const;

    // Time between polls (3 s unless set).
    void SetInterval(int ms) { m_timer.setInterval(ms); }
    // Polls now unless a poll is under way.
    void PollNow();
    int Polls() const { return m_polls; }
    // Requests the polls have sent to the scheduler.
    int Requests() const { return m_requests.load(); }

Q_SIGNALS:
    // After the marks of `count` letters of the task were taken back because their jobs failed.
    void LettersFailed(int taskXH, int count);
    // The marks of failed letters could not be taken back.
    void FailedNotRecorded(int taskXH, const QString &reason);
    // Some job changed its state.
    void StatesChanged();

private:
    void polled(const QHash<int, CupsJobs::TJobState> &states, const QStringList &answered);
    void takeBack(const QList<int> &jobIDs);

    QHash<int, TJob> m_jobs; // by job id
    QTimer m_timer;
    QThread m_thread;
    QObject *m_poller = nullptr; // lives on m_thread
    bool m_busy = false;
    int m_polls = 0;
    std::atomic<int> m_requests{0};
};
