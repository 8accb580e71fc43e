/*
 * Walks the unsettled jobs that JobStore returns, sorted by queue and then by job number. Each run
 * of jobs on one queue is asked about in a single request, and only the jobs whose state differs
 * from the stored one are passed to JobStore::Apply.
 */
#include "printing/JobFollow.h"

#include "printing/PrintLog.h"

namespace JobFollow {

bool Poll(TADOConnection &con, CupsJobs::TConnection &cups, TPoll *result)
{
    *result = TPoll();
    QList<JobStore::TJob> stored;
    if (!JobStore::Unsettled(con, &stored, &result->error))
        return false;
    // Sorted by queue and number: each queue's first job is its oldest.
    QList<JobStore::TJob> changed;
    // Stored jobs (A,5), (A,7), (B,3) form the groups [0,2) and [2,3). Each queue is asked from
    // its lowest stored number: 5 for A and 3 for B.
    for (qsizetype first = 0; first < stored.size();) {
        const QString queue = stored.at(first).queue;
        qsizetype end = first;
        while (end < stored.size() && stored.at(end).queue == queue)
            ++end;
        QHash<int, CupsJobs::TJobState> states;
        bool gone = false;
        const bool asked = cups.JobStates(queue, stored.at(first).jobID, &states, nullptr, &gone);
        for (qsizetype i = first; i < end; ++i) {
            JobStore::TJob job = stored.at(i);
            // A failed request leaves the queue's jobs untouched and still unsettled, unless the
            // scheduler reported the queue gone. In that case every job of the queue reads as
            // Unknown.
            if (!asked && !gone) {
                result->unsettled[queue].insert(job.jobID);
                continue;
            }
            // A job the scheduler no longer lists (or a queue removed) has nothing more to say.
            const CupsJobs::TJobState state = states.value(job.jobID, CupsJobs::TJobState::Unknown);
            if (!JobStore::Settled(state))
                result->unsettled[queue].insert(job.jobID);
            if (state != job.state) {
                job.state = state;
                changed.append(job);
            }
        }
        first = end;
    }
    JobStore::TApplied applied;
    if (!JobStore::Apply(con, changed, &applied, &result->error)) {
        qCWarning(lcCups) << "job states not stored:" << result->error;
        return false;
    }
    result->changed = applied.changed;
    result->takenBack = applied.takenBack;
    return true;
}

} // namespace JobFollow
