#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <atomic>

// Follows, while the window is open, every print job the database holds that is not yet settled:
// the jobs of its own runs, of command-line runs and of earlier sessions alike. Every few seconds
// one Get-Jobs request per queue asks for all of them, on a thread of its own; a job the scheduler
// aborted or someone cancelled takes its letter's printed mark back, so that "继续打印" prints it
// again.
//
// Lives on the interface thread.
class TJobWatch : public QObject
{
    Q_OBJECT
public:
    // Follows the jobs stored in the database at `databasePath` (the program's, when empty).
    explicit TJobWatch(QObject *parent = nullptr, const QString &databasePath = {});
    ~TJobWatch() override;

    // A job was stored: polls soon rather than at the next tick.
    void Follow();
    // True while the last poll left some job neither done nor failed.
    bool Following() const { return m_following; }

    // Time between polls (3 s unless set). A poll that costs much stretches the time to the next,
    // so following a large backlog of jobs never takes more than a small share of a core.
    void SetInterval(int ms)
    {
        m_interval = ms;
        m_timer.setInterval(ms);
    }
    int Interval() const { return m_timer.interval(); }
    // The time to the next poll after one that took `cpuMs` of processor time: at most 0.5 % of
    // a core.
    static int NextInterval(int base, double cpuMs) { return qMax(base, int(cpuMs * 200)); }
    // Polls now unless a poll is under way.
    void PollNow();
    int Polls() const { return m_polls; }
    // Requests the polls have sent to the scheduler.
    int Requests() const { return m_requests.load(); }

Q_SIGNALS:
    // After the marks of `count` letters of the task were taken back because their jobs failed.
    void LettersFailed(int taskXH, int count);
    // The states of failed letters could not be stored.
    void FailedNotRecorded(int taskXH, const QString &reason);
    // Some job changed its state.
    void StatesChanged();
    // A poll has been answered.
    void Polled();

private:
    QString m_databasePath;
    QTimer m_timer;
    QThread m_thread;
    QObject *m_poller = nullptr; // lives on m_thread
    int m_interval = 3000;
    bool m_busy = false;
    bool m_again = false;
    bool m_following = false;
    int m_polls = 0;
    std::atomic<int> m_requests{0};
};
