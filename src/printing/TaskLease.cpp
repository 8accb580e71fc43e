/*
 * Gives each task at most one live print run, through a row in Tab_TaskLease keyed by the task
 * number. take checks the existing row and replaces it unless its holder is alive, both inside one
 * transaction. renew refreshes the row's time, and release deletes the row. Both touch the row
 * only while it still names this process and host. Times are day numbers, so StaleAfterDays is 15
 * minutes: 15/1440 of a day.
 */
#include "printing/TaskLease.h"

#include "data/DayNumber.h"
#include "data/DbTransaction.h"
#include "data/UntDbConnect.h"
#include "printing/TaskStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

#include <cerrno>
#include <csignal>

namespace {
// A run on another host renews its lease with every letter and every look at its jobs; one silent
// this long has gone.
constexpr double StaleAfterDays = 15.0 / (24 * 60);

QString host()
{
    return QSysInfo::machineHostName();
}

// A fractional day number, so differences are in days.
double now()
{
    return DayNumber::fromDateTime(QDateTime::currentDateTime());
}

bool ensureTable(TADOConnection &con)
{
    // The table is created on first use by any caller.
    if (!con.ensureOpen())
        return false;
    QSqlQuery q(con.database());
    return q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS Tab_TaskLease (TaskXH INTEGER PRIMARY KEY, "
                                 "Pid INTEGER, Host TEXT, Beat REAL)"));
}

bool alive(qint64 pid, const QString &leaseHost, double beat)
{
    if (leaseHost != host())
        return now() - beat < StaleAfterDays;
    // Signal 0 only tests whether the process exists. EPERM means it exists under another user, so
    // the lease still counts as held. A pid of 0 or less is never alive.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}
} // namespace

TTaskLease::~TTaskLease()
{
    release();
}

QString TTaskLease::BusyText()
{
    return QStringLiteral("该任务正在打印");
}

bool TTaskLease::take(TADOConnection &con, int taskXH, QString *error)
{
    // Any lease this object already holds, on any task, is given back first.
    release();
    const auto failed = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    // A read-only database gets the read-only message, since the lease cannot be written.
    if (!ensureTable(con) || con.isReadOnly())
        return failed(TaskStore::ReadOnlyMessage());
    TDbTransaction transaction(con);
    if (!transaction.begin())
        return failed(transaction.error());
    QSqlQuery q(con.database());
    q.prepare(QStringLiteral("SELECT Pid, Host, Beat FROM Tab_TaskLease WHERE TaskXH = ?"));
    q.addBindValue(taskXH);
    if (!q.exec())
        return failed(con.errorText(q.lastError()));
    // With no row, or with a holder that is gone or stale, the code goes on to take the lease.
    if (q.next() && alive(q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toDouble()))
        return failed(BusyText());
    // The SELECT is finished before the same query object is reused for the insert.
    q.finish();
    // The task number is the primary key, so REPLACE overwrites a stale holder's row.
    q.prepare(
        QStringLiteral("INSERT OR REPLACE INTO Tab_TaskLease (TaskXH, Pid, Host, Beat) VALUES (?, ?, ?, ?)"));
    q.addBindValue(taskXH);
    q.addBindValue(QCoreApplication::applicationPid());
    q.addBindValue(host());
    q.addBindValue(now());
    if (!q.exec())
        return failed(con.errorText(q.lastError()));
    if (!transaction.commit())
        return failed(transaction.error());
    // The connection is recorded only after the commit, so held() is true only when the lease was
    // really taken.
    m_con = &con;
    m_taskXH = taskXH;
    return true;
}

void TTaskLease::renew()
{
    if (!m_con)
        return;
    QSqlQuery q(m_con->database());
    // Matching pid and host means a lease taken over by another run is left alone.
    q.prepare(QStringLiteral("UPDATE Tab_TaskLease SET Beat = ? WHERE TaskXH = ? AND Pid = ? AND Host = ?"));
    q.addBindValue(now());
    q.addBindValue(m_taskXH);
    q.addBindValue(QCoreApplication::applicationPid());
    q.addBindValue(host());
    q.exec();
}

void TTaskLease::release()
{
    if (!m_con)
        return;
    QSqlQuery q(m_con->database());
    q.prepare(QStringLiteral("DELETE FROM Tab_TaskLease WHERE TaskXH = ? AND Pid = ? AND Host = ?"));
    q.addBindValue(m_taskXH);
    q.addBindValue(QCoreApplication::applicationPid());
    q.addBindValue(host());
    q.exec();
    // The object forgets the lease even if the DELETE failed.
    m_con = nullptr;
}

bool TTaskLease::AnyHeld(TADOConnection &con)
{
    // A table that cannot be made, or a failed query, counts as no lease held.
    if (!ensureTable(con))
        return false;
    QSqlQuery q(con.database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT Pid, Host, Beat FROM Tab_TaskLease")))
        return false;
    // Stale rows are skipped but not removed.
    while (q.next())
        if (alive(q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toDouble()))
            return true;
    return false;
}
