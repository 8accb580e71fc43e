#include "printing/JobWatch.h"

#include "data/UntDbConnect.h"

#include <QMap>
#include <algorithm>

namespace {
// The polls' own connection to the scheduler, on the watch's thread.
class TPoller : public QObject
{
public:
    CupsJobs::TConnection cups;
};

bool settled(CupsJobs::TJobState state)
{
    using S = CupsJobs::TJobState;
    return state == S::Completed || state == S::Canceled || state == S::Aborted || state == S::Unknown;
}
} // namespace

TJobWatch::TJobWatch(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(3000);
    connect(&m_timer, &QTimer::timeout, this, &TJobWatch::PollNow);
    m_poller = new TPoller;
    m_poller->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_poller, &QObject::deleteLater);
    m_thread.start();
}

TJobWatch::~TJobWatch()
{
    m_thread.quit();
    m_thread.wait();
}

void TJobWatch::Follow(const TJob &job)
{
    QMetaObject::invokeMethod(this, [this, job] {
        m_jobs.insert(job.jobID, job);
        if (!m_timer.isActive())
            m_timer.start();
        Q_EMIT StatesChanged();
    });
}

QString TJobWatch::StateText(int taskXH, int clientID) const
{
    int newest = 0;
    CupsJobs::TJobState state = CupsJobs::TJobState::Unknown;
    for (const TJob &job : m_jobs) {
        if (job.taskXH == taskXH && job.letter.clientID == clientID && job.jobID > newest) {
            newest = job.jobID;
            state = job.state;
        }
    }
    return newest > 0 ? CupsJobs::StateText(state) : QString();
}

bool TJobWatch::Following() const
{
    for (const TJob &job : m_jobs)
        if (!settled(job.state))
            return true;
    return false;
}

void TJobWatch::PollNow()
{
    if (m_busy)
        return;
    // One request per queue, from its oldest job still under way.
    QMap<QString, int> firstJob;
    for (const TJob &job : std::as_const(m_jobs)) {
        if (settled(job.state))
            continue;
        auto it = firstJob.find(job.queue);
        if (it == firstJob.end())
            firstJob.insert(job.queue, job.jobID);
        else
            *it = qMin(*it, job.jobID);
    }
    if (firstJob.isEmpty()) {
        m_timer.stop();
        return;
    }
    m_busy = true;
    ++m_polls;
    auto *poller = static_cast<TPoller *>(m_poller);
    QMetaObject::invokeMethod(poller, [this, poller, firstJob] {
        QHash<int, CupsJobs::TJobState> states;
        QStringList answered;
        for (auto it = firstJob.cbegin(); it != firstJob.cend(); ++it) {
            QHash<int, CupsJobs::TJobState> some;
            if (!poller->cups.JobStates(it.key(), it.value(), &some, nullptr))
                continue;
            states.insert(some);
            answered << it.key();
        }
        m_requests = poller->cups.Requests();
        // The watch waits for this thread before it goes, so it is still there.
        QMetaObject::invokeMethod(
            this, [this, states, answered] { polled(states, answered); }, Qt::QueuedConnection);
    });
}

void TJobWatch::polled(const QHash<int, CupsJobs::TJobState> &states, const QStringList &answered)
{
    m_busy = false;
    bool changed = false;
    QList<int> failed;
    for (TJob &job : m_jobs) {
        if (settled(job.state) || !answered.contains(job.queue))
            continue;
        // A job the scheduler no longer lists has left its history: nothing more to learn.
        const CupsJobs::TJobState state = states.value(job.jobID, CupsJobs::TJobState::Unknown);
        if (state == job.state)
            continue;
        job.state = state;
        changed = true;
        if (CupsJobs::Failed(state))
            failed << job.jobID;
    }
    if (!failed.isEmpty())
        takeBack(failed);
    if (changed)
        Q_EMIT StatesChanged();
}

void TJobWatch::takeBack(const QList<int> &jobIDs)
{
    const QString database = frmDbConnect ? frmDbConnect->databasePath() : QString();
    QMap<int, QList<TaskStore::TLetterRecord>> byTask;
    for (const int id : jobIDs) {
        const TJob &job = m_jobs[id];
        if (job.databasePath != database)
            continue;
        // A newer job of the same letter that has not failed still stands for it.
        const bool superseded = std::any_of(m_jobs.cbegin(), m_jobs.cend(), [&job](const TJob &other) {
            return other.jobID > job.jobID && other.taskXH == job.taskXH &&
                   other.letter.clientID == job.letter.clientID && !CupsJobs::Failed(other.state);
        });
        if (!superseded)
            byTask[job.taskXH] << job.letter;
    }
    for (auto it = byTask.cbegin(); it != byTask.cend(); ++it) {
        QString reason;
        if (TaskStore::UnmarkLetters(frmDbConnect->con, it.key(), it.value(), &reason))
            Q_EMIT LettersFailed(it.key(), int(it.value().size()));
        else
            Q_EMIT FailedNotRecorded(it.key(), reason);
    }
}
