#pragma once

#include "customers/RecipientTable.h"
#include "data/DbTransaction.h"
#include "data/UntADOData.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TColumnTable;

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

// A template or group a new task can be labelled with.
struct TChoice
{
    int key = 0;
    QString title;
};
// The enabled templates; `preselected` is the index of the last default one, -1 without one.
QList<TChoice> EnabledTemplates(TADOConnection &con, int *preselected = nullptr);
// Every customer group, in stored order.
QList<TChoice> Groups(TADOConnection &con);

// What a new task is made of besides its recipients.
struct TTaskDraft
{
    int mailID = 0;
    QString mail;
    int dirID = 0;
    QString dir;
    // The seller's own choice of sheet columns (TOrderColumns::toText), remembered for the group
    // with the task; empty when the columns were not chosen by hand.
    QString chosenColumns;
    // The sheet's header row: with it, every recipient's sheetTexts are kept for the letters.
    QStringList sheetHeader;
};
// A task stored while its recipients are read: one write transaction from Begin to Commit, so a
// task is stored whole or not at all; a writer that goes without Commit leaves nothing.
class TTaskWriter
{
public:
    explicit TTaskWriter(TADOConnection &con);
    ~TTaskWriter();
    TTaskWriter(const TTaskWriter &) = delete;
    TTaskWriter &operator=(const TTaskWriter &) = delete;

    // Starts the transaction, numbers and names the task after today (read inside it, which holds
    // the write lock) and stores its row and its sheet's header; false with the reason.
    [[nodiscard]] bool Begin(const TTaskDraft &draft, QString *error);
    // A recipient's text of a recipient column: the order fields, buyerName, dealState,
    // tenpayCode, sheetTexts. A view, read before Add returns.
    using TCells = std::function<QStringView(RecipientTable::Column)>;
    // Stores one recipient; false with the reason, naming the sheet row.
    [[nodiscard]] bool Add(const TCells &cells, bool printed, int sheetRow, QString *error);
    int Count() const { return m_count; }
    // Sets the task's Total, remembers a choice of columns made by hand, commits and fills `task`.
    [[nodiscard]] bool Commit(TNewTask &task, QString *error);
    // Forgets everything stored since Begin.
    void Rollback();

private:
    struct TStatements;
    TADOConnection &m_con;
    TTaskDraft m_draft;
    TNewTask m_task;
    std::unique_ptr<TDbTransaction> m_transaction;
    std::unique_ptr<TStatements> m_statements;
    int m_count = 0;
};

// Number for a new task: MAX+1, 0 on an empty table, 1 when the query fails.
int NextTaskXH(TADOConnection &con);
// Sequence number of a new task within `day`, as text; empty when the query fails.
QString NextDaySequence(TADOConnection &con, const QDate &day);
// Told after each recipient stored.
using TStoreProgress = std::function<void(int stored, int total)>;
// Stores a task named after today and its sequence, with every row of `recipients` (a table of
// the recipient columns) as its recipients, all or nothing, and fills `task`. Number and sequence
// are read inside the write transaction. False with the reason, naming the sheet row of a
// recipient that could not be stored.
[[nodiscard]] bool CreateTask(TADOConnection &con, const TTaskDraft &draft, const TColumnTable &recipients,
                              TNewTask &task, QString *error, const TStoreProgress &progress = {});

// Order codes of a stored task that stand on more than one recipient; in `lineItems` those whose
// recipients agree on every order field they hold (one order's products).
int RepeatedCodes(TADOConnection &con, int taskXH, int *lineItems = nullptr);

// The task list's query for a period and a status filter (0 unfinished, 1 finished, 2 all).
QString ListStatement(const QDateTime &start, const QDateTime &end, int status);
// Per cent printed; a task without recipients counts as done.
int Progress(int finish, int total);
// "未完成" for 0, "完成" for 1, empty otherwise.
QString StatusText(int status);
// Deletes one task and its recipients, both or neither; false with the driver's message.
[[nodiscard]] bool DeleteTask(TADOConnection &con, int xh, QString *error);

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
[[nodiscard]] bool UnmarkLetters(TADOConnection &con, int taskXH, const QList<TLetterRecord> &letters,
                                 QString *error);
// The statements of UnmarkLetters, for a caller that runs them inside a transaction of its own.
QStringList UnmarkStatements(int taskXH, const QList<TLetterRecord> &letters);
// Marks one recipient and its order printed without touching the task's counters (a reprint).
// `beforeCommit` runs last inside its transaction, as for RecordLetters.
[[nodiscard]] bool MarkRecipient(TADOConnection &con, int taskXH, const TLetterRecord &letter, QString *error,
                                 const std::function<bool(QString *)> &beforeCommit = {});
// True when a write transaction on the task's row succeeds, so a run can record its letters.
// The reason names a read-only database in the user's words.
[[nodiscard]] bool CanRecord(TADOConnection &con, int taskXH, QString *error);
// The message of a database that cannot take the marks of printed letters.
QString ReadOnlyMessage();

} // namespace TaskStore
