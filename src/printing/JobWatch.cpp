#include "printing/JobWatch.h"

#include "data/UntDbConnect.h"
#include "printing/JobFollow.h"

#include <ctime>
#include <memory>
#include <utility>

namespace {
// The polls' own connections to the scheduler and the database, on the watch's thread.
class TPoller : public QObject
{
public:
    CupsJobs::TConnection cups;
};
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
} // namespace

TJobWatch::TJobWatch(QObject *parent, const QString &databasePath)
    : QObject(parent), m_databasePath(!databasePath.isEmpty() ? databasePath
                                      : frmDbConnect          ? frmDbConnect->databasePath()
                                                              : QString())
{
    m_timer.setInterval(3000);
    connect(&m_timer, &QTimer::timeout, this, &TJobWatch::PollNow);
    m_poller = new TPoller;
    m_poller->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_poller, &QObject::deleteLater);
    m_thread.start();
    if (!m_databasePath.isEmpty()) {
        m_timer.start();
        // Jobs left by an earlier session or another program are followed from the start.
        QMetaObject::invokeMethod(this, &TJobWatch::PollNow, Qt::QueuedConnection);
    }
}

TJobWatch::~TJobWatch()
{
    m_thread.quit();
    m_thread.wait();
}

void TJobWatch::Follow()
{
    QMetaObject::invokeMethod(this, [this] {
        if (m_busy)
            m_again = true;
        else
            PollNow();
    });
}

void TJobWatch::PollNow()
{
    if (m_busy || m_databasePath.isEmpty())
        return;
    m_busy = true;
    ++m_polls;
    auto *poller = static_cast<TPoller *>(m_poller);
    QMetaObject::invokeMethod(poller, [this, poller, path = m_databasePath] {
        // Opened for each poll: a restored database is a new file at the same place.
        const double cpuBefore = threadCpuMs();
        TADOConnection con(path);
        auto poll = std::make_shared<JobFollow::TPoll>();
        JobFollow::Poll(con, poller->cups, poll.get());
        const double cpu = threadCpuMs() - cpuBefore;
        m_requests = poller->cups.Requests();
        // The watch waits for this thread before it goes, so it is still there.
        QMetaObject::invokeMethod(
            this,
            [this, poll, cpu] {
                m_busy = false;
                m_timer.setInterval(NextInterval(m_interval, cpu));
                m_following = !poll->unsettled.isEmpty();
                for (auto it = poll->takenBack.cbegin(); it != poll->takenBack.cend(); ++it)
                    Q_EMIT LettersFailed(it.key(), it.value());
                if (!poll->error.isEmpty())
                    Q_EMIT FailedNotRecorded(0, poll->error);
                if (poll->changed)
                    Q_EMIT StatesChanged();
                Q_EMIT Polled();
                if (std::exchange(m_again, false))
                    PollNow();
            },
            Qt::QueuedConnection);
    });
}
