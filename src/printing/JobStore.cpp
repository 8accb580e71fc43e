/*
 * Keeps the print jobs sent to the scheduler in Tab_PrintJob, keyed by queue and job number and
 * linked to the task and recipient they print. Add records a job, Unsettled lists the ones still
 * followed, and Apply stores the newly polled states and marks a letter unprinted again when its
 * failed job has no newer live job. Every entry point creates the table if needed.
 */
#include "printing/JobStore.h"

#include "data/DayNumber.h"
#include "data/DbTransaction.h"
#include "data/UntDbConnect.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

namespace JobStore {

namespace {
// This always returns false, so `exec() || failWith(...)` gives false together with the
// connection's reason whenever the statement fails.
bool failWith(TADOConnection &con, const QSqlQuery &q, QString *error)
{
    if (error)
        *error = con.errorText(q.lastError());
    return false;
}

bool opened(TADOConnection &con, QString *error)
{
    return con.ensureOpen(error);
}
} // namespace

QString StateText(TJobState state)
{
    switch (state) {
    case TJobState::Pending:
    case TJobState::Held:
        return QStringLiteral("排队");
    case TJobState::Processing:
    case TJobState::Stopped:
        return QStringLiteral("打印中");
    case TJobState::Completed:
        return QStringLiteral("已完成");
    case TJobState::Canceled:
    case TJobState::Aborted:
        return QStringLiteral("失败");
    case TJobState::Unknown:
        break;
    }
    return {};
}

bool EnsureTable(TADOConnection &con, QString *error)
{
    if (!opened(con, error))
        return false;
    QSqlQuery q(con.database());
    // The index on (Settled, Queue, JobID) serves Unsettled's filter and order. The index on
    // (TaskXH, ClientID) serves the search in Apply for newer jobs of the same letter and the
    // per-task reads.
    for (const char *sql :
         {"CREATE TABLE IF NOT EXISTS Tab_PrintJob (Queue TEXT NOT NULL, JobID INTEGER NOT NULL, "
          "TaskXH INTEGER, ClientID INTEGER, DealCode TEXT, SentTime REAL, State INTEGER DEFAULT 0, "
          "Settled INTEGER DEFAULT 0, PRIMARY KEY (Queue, JobID))",
          "CREATE INDEX IF NOT EXISTS IX_PrintJob_Settled ON Tab_PrintJob (Settled, Queue, JobID)",
          "CREATE INDEX IF NOT EXISTS IX_PrintJob_Client ON Tab_PrintJob (TaskXH, ClientID)"}) {
        if (!q.exec(QString::fromLatin1(sql)))
            return failWith(con, q, error);
    }
    return true;
}

bool Add(TADOConnection &con, const TJob &job, QString *error)
{
    if (!EnsureTable(con, error))
        return false;
    QSqlQuery q(con.database());
    // The scheduler may hand out a number again after its history was reset: the newer job wins.
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO Tab_PrintJob (Queue, JobID, TaskXH, ClientID, DealCode, "
                             "SentTime, State, Settled) VALUES (?, ?, ?, ?, ?, ?, ?, 0)"));
    q.addBindValue(job.queue);
    q.addBindValue(job.jobID);
    q.addBindValue(job.taskXH);
    q.addBindValue(job.letter.clientID);
    q.addBindValue(job.letter.dealCode);
    q.addBindValue(DayNumber::fromDateTime(QDateTime::currentDateTime()));
    q.addBindValue(int(job.state));
    return q.exec() || failWith(con, q, error);
}

bool Unsettled(TADOConnection &con, QList<TJob> *jobs, QString *error)
{
    jobs->clear();
    if (!EnsureTable(con, error))
        return false;
    QSqlQuery q(con.database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT Queue, JobID, TaskXH, ClientID, DealCode, State FROM Tab_PrintJob "
                               "WHERE Settled = 0 ORDER BY Queue, JobID")))
        return failWith(con, q, error);
    while (q.next()) {
        TJob job;
        job.queue = q.value(0).toString();
        job.jobID = q.value(1).toInt();
        job.taskXH = q.value(2).toInt();
        job.letter.clientID = q.value(3).toInt();
        job.letter.dealCode = q.value(4).toString();
        // A stored state outside the enum is clamped: a value above Unknown reads as Unknown, and
        // a value below 0 reads as the state numbered 0.
        job.state = TJobState(qBound(0, q.value(5).toInt(), int(TJobState::Unknown)));
        jobs->append(job);
    }
    return true;
}

bool Apply(TADOConnection &con, const QList<TJob> &polled, TApplied *applied, QString *error)
{
    *applied = TApplied();
    if (polled.isEmpty())
        return true;
    TDbTransaction transaction(con);
    if (!transaction.begin()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    QSqlQuery update(con.database());
    // The conditions Settled = 0 and State <> new state make the update touch only a row still
    // open whose state really changed. That lets numRowsAffected tell a real change from an
    // unchanged or already settled job.
    update.prepare(
        QStringLiteral("UPDATE Tab_PrintJob SET State = ?, Settled = ? WHERE Queue = ? AND JobID = ? "
                       "AND Settled = 0 AND State <> ?"));
    QSqlQuery newer(con.database());
    // The self-join compares each row against the failed job j. It looks for a later row (higher
    // rowid) of the same task and client whose state is neither Canceled nor Aborted.
    newer.prepare(QStringLiteral(
        "SELECT 1 FROM Tab_PrintJob n, Tab_PrintJob j WHERE j.Queue = ? AND j.JobID = ? AND "
        "n.TaskXH = j.TaskXH AND n.ClientID = j.ClientID AND n.rowid > j.rowid AND n.State NOT IN (?, ?)"));
    QMap<int, QList<TaskStore::TLetterRecord>> takeBack;
    for (const TJob &job : polled) {
        update.addBindValue(int(job.state));
        // The Settled flag follows the state itself, so a finished job leaves the list that
        // Unsettled returns in the same write that stores its state.
        update.addBindValue(Settled(job.state) ? 1 : 0);
        update.addBindValue(job.queue);
        update.addBindValue(job.jobID);
        update.addBindValue(int(job.state));
        if (!update.exec())
            return failWith(con, update, error);
        // Settled meanwhile by another program, or unchanged: nothing to do here.
        if (update.numRowsAffected() <= 0)
            continue;
        applied->changed = true;
        if (!Failed(job.state))
            continue;
        // A newer job of the same letter that has not failed still stands for it.
        newer.addBindValue(job.queue);
        newer.addBindValue(job.jobID);
        newer.addBindValue(int(TJobState::Canceled));
        newer.addBindValue(int(TJobState::Aborted));
        if (!newer.exec())
            return failWith(con, newer, error);
        const bool superseded = newer.next();
        // The query is finished so that it can be bound and run again for the next failed job in
        // the loop.
        newer.finish();
        if (!superseded)
            takeBack[job.taskXH].append(job.letter);
    }
    // The unmark statements run inside the same transaction as the state updates. Either both are
    // stored or the commit below fails and this returns false.
    TADOData exec;
    for (auto it = takeBack.cbegin(); it != takeBack.cend(); ++it) {
        for (const QString &sql : TaskStore::UnmarkStatements(it.key(), it.value())) {
            exec.setSQLText(sql);
            if (!exec.ExecSQL(con)) {
                if (error)
                    *error = exec.ErrMsg();
                return false;
            }
        }
    }
    if (!transaction.commit()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    // The counts are filled only after a successful commit, so a caller never hears of take-backs
    // that were not stored. For example, two failed letters of task 12 give takenBack[12] = 2.
    for (auto it = takeBack.cbegin(); it != takeBack.cend(); ++it)
        applied->takenBack.insert(it.key(), int(it.value().size()));
    return true;
}

QHash<int, TJobState> TaskStates(TADOConnection &con, int taskXH)
{
    QHash<int, TJobState> states;
    if (!EnsureTable(con, nullptr))
        return states;
    QSqlQuery q(con.database());
    q.setForwardOnly(true);
    // Oldest first: the newest job of each recipient is the one left standing.
    q.prepare(QStringLiteral("SELECT ClientID, State FROM Tab_PrintJob WHERE TaskXH = ? ORDER BY rowid"));
    q.addBindValue(taskXH);
    // Rows are read in rowid order and each insert overwrites the one before, so the last job sent
    // to a client decides that client's state. A failed query gives an empty map.
    if (q.exec())
        while (q.next())
            states.insert(q.value(0).toInt(),
                          TJobState(qBound(0, q.value(1).toInt(), int(TJobState::Unknown))));
    return states;
}

QString LastQueue(TADOConnection &con, int taskXH)
{
    if (!EnsureTable(con, nullptr))
        return {};
    QSqlQuery q(con.database());
    q.prepare(QStringLiteral("SELECT Queue FROM Tab_PrintJob WHERE TaskXH = ? ORDER BY rowid DESC LIMIT 1"));
    q.addBindValue(taskXH);
    // This is empty both when the task has no job and when the query fails.
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

int UnsettledOfTask(TADOConnection &con, int taskXH)
{
    if (!EnsureTable(con, nullptr))
        return 0;
    QSqlQuery q(con.database());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM Tab_PrintJob WHERE TaskXH = ? AND Settled = 0"));
    q.addBindValue(taskXH);
    // A failed query counts as 0, the same answer a task with no open job gets.
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

} // namespace JobStore
