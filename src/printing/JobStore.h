#pragma once

#include "printing/TaskStore.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

class TADOConnection;

// The print jobs of the letters sent to a printer queue, kept in the database so that whichever
// program runs next (the window, or a command-line run) goes on following them until each is
// completed or failed, also after a restart. A failed job takes its letter's printed mark back
// once, whoever sees it first.
namespace JobStore {

// In the order of IPP's job states, pending to completed; Unknown is a job the scheduler no longer
// lists (gone from its history): nothing more to learn about it.
enum class TJobState { Pending, Held, Processing, Stopped, Canceled, Aborted, Completed, Unknown };

// Cancelled and aborted jobs gave no letter.
inline bool Failed(TJobState state)
{
    return state == TJobState::Canceled || state == TJobState::Aborted;
}
// Nothing more will happen to the job.
inline bool Settled(TJobState state)
{
    return Failed(state) || state == TJobState::Completed || state == TJobState::Unknown;
}
// How the details window names a job's state: 排队, 打印中, 已完成, 失败.
QString StateText(TJobState state);

struct TJob
{
    QString queue;
    int jobID = 0;
    int taskXH = 0;
    TaskStore::TLetterRecord letter;
    TJobState state = TJobState::Pending;
};

// Creates the table where it is missing (a database of an older version).
[[nodiscard]] bool EnsureTable(TADOConnection &con, QString *error);
// Stores a job just submitted. Meant to run inside the transaction that marks its letter, so the
// mark and the job that may take it back are recorded together.
[[nodiscard]] bool Add(TADOConnection &con, const TJob &job, QString *error);
// Every job not yet settled, oldest first.
[[nodiscard]] bool Unsettled(TADOConnection &con, QList<TJob> *jobs, QString *error);

// What applying a poll changed.
struct TApplied
{
    bool changed = false;     // some job's stored state changed
    QMap<int, int> takenBack; // letters unmarked again, by task
};
// Stores the new states of polled jobs, in one transaction: a job that failed takes its letter's
// mark back unless a newer job of the same recipient still stands for it. A job already settled
// by someone else is left as it is, so a letter is never taken back twice.
[[nodiscard]] bool Apply(TADOConnection &con, const QList<TJob> &polled, TApplied *applied, QString *error);

// The state of the newest job of each recipient of the task, by recipient (Tab_Client.ID).
QHash<int, TJobState> TaskStates(TADOConnection &con, int taskXH);
// The queue of the task's newest job; empty when none was sent to a printer.
QString LastQueue(TADOConnection &con, int taskXH);
// How many jobs of the task are not settled.
int UnsettledOfTask(TADOConnection &con, int taskXH);

} // namespace JobStore
