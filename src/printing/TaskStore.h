#pragma once

#include "data/DbTransaction.h"
#include "data/UntADOData.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

// A task as task creation stores it and the task list shows it.
struct TNewTask
{
    int xh = 0;
    QString name;
    QDateTime createTime;
    int total = 0;
    QString mail;
    int mailID = 0;
    QString dir;
    int dirID = 0;
};

namespace TaskStore {

// The task list's query for a period and a status filter (0 unfinished, 1 finished, 2 all).
QString ListStatement(const QDateTime &start, const QDateTime &end, int status);
// Per cent printed; a task without recipients counts as done.
int Progress(int finish, int total);
// "未完成" for 0, "完成" for 1, empty otherwise.
QString StatusText(int status);
// Deletes one task and its recipients, both or neither; false with the driver's message.
bool DeleteTask(TADOConnection &con, int xh, QString *error);

// One printed letter as the database records it, or a recipient a run settled without a letter
// because the order was printed elsewhere (then only its own row is marked).
struct TLetterRecord
{
    int clientID = 0;
    QString dealCode;
    bool withoutLetter = false;
};
// What recording a letter does to the task's Status: nothing, set it to finished, or set it when
// the stored counters say every recipient is done. Ordered from weakest to strongest.
enum class TTaskCompletion { Unchanged, FromCounters, Complete };

// Records letters of task `taskXH` as one transaction: the recipients' marks, the marks of their
// orders in every task, the task's Finish and its Status. All or nothing; false with the reason.
// `beforeCommit` (putting the letters' file in place) runs last inside the transaction: when it
// fails nothing is recorded, and the marks are committed right after it succeeded.
bool RecordLetters(TADOConnection &con, int taskXH, const QList<TLetterRecord> &letters,
                   TTaskCompletion completion, QString *error,
                   const std::function<bool(QString *)> &beforeCommit = {});
// Takes back the marks of letters whose print jobs failed, as one transaction: the recipients
// and their orders unprinted, the task's Finish lowered by one per letter, its Status unfinished.
bool UnmarkLetters(TADOConnection &con, int taskXH, const QList<TLetterRecord> &letters, QString *error);
// Marks one recipient and its order printed without touching the task's counters (a reprint).
bool MarkRecipient(TADOConnection &con, int taskXH, const TLetterRecord &letter, QString *error);
// True when a write transaction on the task's row succeeds, so a run can record its letters.
// The reason names a read-only database in the user's words.
bool CanRecord(TADOConnection &con, int taskXH, QString *error);
// The message of a database that cannot take the marks of printed letters.
QString ReadOnlyMessage();

} // namespace TaskStore
