/*
 * Reads and writes the print-task tables: template and group choices, storing a new task with its
 * recipients, the task list query, and recording or taking back printed letters. Task creation
 * goes through TTaskWriter, which holds one transaction from Begin to Commit. Begin numbers and
 * names the task and stores its row and its sheet header, Add inserts recipients with prepared
 * statements, and Commit writes Total and commits; CreateTask drives the writer over a column
 * table. The marks for letters are built as SQL text and run by runAll inside inTransaction, with
 * an optional beforeCommit step that runs last.
 */
#include "printing/TaskStore.h"

#include "customers/ColumnMemory.h"
#include "customers/RecipientTable.h"
#include "data/DatabaseError.h"
#include "data/DayNumber.h"
#include "data/SheetColumns.h"
#include "data/SqlFormat.h"
#include "platform/grid/TColumnTable.h"
#include "platform/ui/Clock.h"
#include "printing/EngineStatement.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace TaskStore {

// preselect is counted against choices as rows are appended, so it indexes the returned list:
// defaults at rows 0 and 2 give 2.
QList<TChoice> EnabledTemplates(TADOConnection &con, int *preselected)
{
    QList<TChoice> choices;
    int preselect = -1;
    TADOData data;
    data.setSQLText(QStringLiteral("select * from Tab_Mail where Status = 1"));
    if (data.GetData(con) > 0) {
        for (data.First(); !data.Eof(); data.Next()) {
            choices << TChoice{data.ValuesInt(QStringLiteral("XH")), data.ValuesStr(QStringLiteral("Title"))};
            if (data.ValuesInt(QStringLiteral("c_default")) == 1)
                preselect = int(choices.size()) - 1;
        }
    }
    if (preselected)
        *preselected = preselect;
    return choices;
}

QList<TChoice> Groups(TADOConnection &con)
{
    QList<TChoice> choices;
    TADOData data;
    data.setSQLText(QStringLiteral("select * from Tab_Dir"));
    if (data.GetData(con) > 0)
        for (data.First(); !data.Eof(); data.Next())
            choices << TChoice{data.ValuesInt(QStringLiteral("ID")),
                               data.ValuesStr(QStringLiteral("DirName"))};
    return choices;
}

int NextTaskXH(TADOConnection &con)
{
    TADOData data;
    data.setSQLText(QStringLiteral("SELECT MAX(XH)+1 as ID FROM Tab_Task"));
    if (data.GetData(con) <= 0)
        return 1;
    return data.ValuesInt(QStringLiteral("ID"));
}

// Counts the tasks whose CreateDay equals the day at 00:00, so two tasks already stored that day
// give "3".
QString NextDaySequence(TADOConnection &con, const QDate &day)
{
    TADOData data;
    data.setSQLText(FormatSQL(QStringLiteral("SELECT Count(*) + 1 as cnt FROM Tab_Task where CreateDay = %f"),
                              {QDateTime(day, QTime(0, 0))}));
    if (data.GetData(con) <= 0)
        return {};
    return data.ValuesStr(QStringLiteral("cnt"));
}

namespace {
// Runs `work` inside one write transaction and commits when it succeeds; otherwise everything is
// rolled back and the reason, the work's or the database's, is in `error`.
bool inTransaction(TADOConnection &con, QString *error, const std::function<bool(QString *why)> &work)
{
    // ok ends up holding the first step that failed: with begin the reason comes from the
    // transaction, with work the work sets it, with commit the transaction again; error is written
    // only on failure.
    TDbTransaction transaction(con);
    QString reason;
    bool ok = transaction.begin();
    if (!ok)
        reason = transaction.error();
    else if ((ok = work(&reason)) && !(ok = transaction.commit()))
        reason = transaction.error();
    if (!ok) {
        transaction.rollback();
        if (error)
            *error = reason;
    }
    return ok;
}

// Total is written from task.total, which is 0 when Begin calls this; Commit sets it later, and
// Finish and Status start at 0.
void storeTaskRow(TADOConnection &con, const TNewTask &task)
{
    TADOQuery qry;
    qry.setConnection(&con);
    qry.setSQL(FormatSQL(QStringLiteral("select * from Tab_Task where XH = %d"), {task.xh}));
    try {
        qry.Open();
        qry.Append();
        qry.SetInt(QStringLiteral("XH"), task.xh);
        qry.SetStr(QStringLiteral("TaskName"), task.name);
        qry.SetDateTimeText(QStringLiteral("CreateTime"), DateTimeToText(task.createTime));
        // CreateDay keeps only the date part of the creation time.
        qry.SetDateTimeText(QStringLiteral("CreateDay"),
                            task.createTime.toString(QStringLiteral("yyyy/MM/dd")));
        qry.SetInt(QStringLiteral("Total"), task.total);
        qry.SetInt(QStringLiteral("Finish"), 0);
        qry.SetInt(QStringLiteral("Status"), 0);
        qry.SetStr(QStringLiteral("Mail"), task.mail);
        qry.SetInt(QStringLiteral("MailID"), task.mailID);
        qry.SetStr(QStringLiteral("DirName"), task.dir);
        qry.SetInt(QStringLiteral("DirID"), task.dirID);
        qry.Post();
    } catch (...) {
        // Closes the dataset on failure too and rethrows, so Begin's catch rolls back the whole
        // task.
        qry.Close();
        throw;
    }
    qry.Close();
}

// The sheet's header with the task, and the statement that keeps each recipient's column texts;
// null when the task keeps none.
std::unique_ptr<TEngineStatement> storeHeader(TADOConnection &con, const TNewTask &task,
                                              const QStringList &header)
{
    // A null result leaves keepTexts empty, so Add stores no column texts.
    if (header.isEmpty())
        return {};
    QString error;
    if (!SheetColumns::ensure(con, &error))
        throw EDatabaseError(error);
    TEngineStatement insert(
        con.database(),
        QStringLiteral("INSERT OR REPLACE INTO Tab_TaskColumns (TaskID, Header) VALUES (?, ?)"));
    // `stored` is still alive when run executes, since the view bound as the second parameter
    // points into it.
    const QString stored = SheetColumns::encode(header);
    insert.bind(0, task.xh);
    insert.bind(1, QStringView(stored));
    if (!insert.run(&error))
        throw EDatabaseError(error);
    // Prepared once here and bound again for each row by Add.
    return std::make_unique<TEngineStatement>(
        con.database(), QStringLiteral("INSERT OR REPLACE INTO Tab_ClientColumns (ClientID, TaskID, Texts) "
                                       "VALUES (?, ?, ?)"));
}

using namespace RecipientTable;
// Text columns, then time columns, then Printed, is the parameter order; insertStatement and Add
// both walk these arrays, so they must stay in step.
constexpr Column textColumns[] = {DealCode, ReceiverName, ReceiverAddress, ReceiverPostcode, ReceiverMobile,
                                  BuyerUin, BuyerName,    DealState,       TenpayCode};
constexpr Column timeColumns[] = {CreateTime, PayTime};

QString insertStatement()
{
    QStringList names{QStringLiteral("DirID"), QStringLiteral("DirName"), QStringLiteral("TaskID")};
    for (const Column column : textColumns)
        names << name(column);
    for (const Column column : timeColumns)
        names << name(column);
    names << name(Printed);
    // DirID, DirName and TaskID plus 9 text columns, 2 time columns and Printed make 15 names and
    // 15 placeholders, numbered 0 to 14.
    return QStringLiteral("INSERT INTO Tab_Client (%1) VALUES (%2)")
        .arg(names.join(QLatin1Char(',')),
             QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(',')));
}
} // namespace

// One prepared insert for the recipients, bound row by row straight from the caller's texts.
struct TTaskWriter::TStatements
{
    // The insert is prepared against the open transaction; captions serves only to name a column
    // in error messages.
    explicit TStatements(TADOConnection &con) : insert(con.database(), insertStatement()) {}
    TEngineStatement insert;
    std::unique_ptr<TEngineStatement> keepTexts;
    const TColumnTable captions = RecipientTable::make();
};

TTaskWriter::TTaskWriter(TADOConnection &con) : m_con(con) {}

TTaskWriter::~TTaskWriter()
{
    Rollback();
}

bool TTaskWriter::Begin(const TTaskDraft &draft, QString *error)
{
    // Rollback first discards any unfinished task from an earlier Begin.
    Rollback();
    m_draft = draft;
    m_count = 0;
    m_transaction = std::make_unique<TDbTransaction>(m_con);
    if (!m_transaction->begin()) {
        if (error)
            *error = m_transaction->error();
        // Dropping the transaction makes a later Commit return false.
        m_transaction.reset();
        return false;
    }
    try {
        m_task = {};
        // The number and the day sequence are read after begin, inside the transaction.
        m_task.xh = NextTaskXH(m_con);
        QDateTime now = Clock::now();
        // Drops milliseconds, so createTime matches the stored text to the second.
        now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
        m_task.createTime = now;
        // The third task of a day is named yyyyMMdd-3; when the sequence query fails the name ends
        // in "-".
        m_task.name =
            now.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-') + NextDaySequence(m_con, now.date());
        m_task.mail = draft.mail;
        m_task.mailID = draft.mailID;
        m_task.dir = draft.dir;
        m_task.dirID = draft.dirID;
        storeTaskRow(m_con, m_task);
        m_statements = std::make_unique<TStatements>(m_con);
        m_statements->keepTexts = storeHeader(m_con, m_task, draft.sheetHeader);
    } catch (const EDatabaseError &e) {
        if (error)
            *error = e.message();
        Rollback();
        return false;
    }
    return true;
}

bool TTaskWriter::Add(const TCells &cells, bool printed, int sheetRow, QString *error)
{
    // Without a successful Begin, Add returns false and leaves error untouched.
    if (!m_statements)
        return false;
    TEngineStatement &insert = m_statements->insert;
    int parameter = 0;
    insert.bind(parameter++, m_task.dirID);
    insert.bind(parameter++, QStringView(m_task.dir));
    insert.bind(parameter++, m_task.xh);
    for (const Column column : textColumns)
        insert.bind(parameter++, cells(column));
    for (const Column column : timeColumns) {
        const QStringView text = cells(column);
        // An empty time stays empty; any other text must be a date-time.
        double days = 0;
        if (text.isEmpty()) {
            // An empty time is bound as NULL; other text becomes a day number or stops the row
            // with the sheet row and the column caption, while the transaction stays open for the
            // caller to roll back.
            insert.bindNull(parameter++);
        } else if (DayNumber::fromText(text, &days)) {
            insert.bind(parameter++, days);
        } else {
            if (error)
                *error = QStringLiteral("表格第%1行的%2“%3”不是有效的日期时间")
                             .arg(sheetRow)
                             .arg(m_statements->captions.caption(column), text.toString());
            return false;
        }
    }
    // Printed is the last placeholder, number 14.
    insert.bind(parameter, printed ? 1 : 0);
    QString why;
    if (!insert.run(&why)) {
        if (error)
            *error = QStringLiteral("表格第%1行：").arg(sheetRow) + why;
        return false;
    }
    // Texts are kept only when a header was stored and the row has some, keyed by the new
    // Tab_Client row from lastInsertId.
    if (const QStringView texts = m_statements->keepTexts ? cells(SheetTexts) : QStringView();
        !texts.isEmpty()) {
        TEngineStatement &keep = *m_statements->keepTexts;
        keep.bind(0, insert.lastInsertId());
        keep.bind(1, m_task.xh);
        keep.bind(2, texts);
        if (!keep.run(&why)) {
            if (error)
                *error = QStringLiteral("表格第%1行：").arg(sheetRow) + why;
            return false;
        }
    }
    // A row is counted only after both of its inserts have run.
    ++m_count;
    return true;
}

bool TTaskWriter::Commit(TNewTask &task, QString *error)
{
    if (!m_transaction)
        return false;
    // The prepared statements end before the update and the commit, as Rollback also requires.
    m_statements.reset();
    // Total is the number of successful Add calls: 120 added rows give Total 120.
    m_task.total = m_count;
    TADOData data;
    data.setSQLText(
        FormatSQL(QStringLiteral("UPDATE Tab_Task SET Total = %d WHERE XH = %D"), {m_task.total, m_task.xh}));
    QString reason;
    bool ok = data.ExecSQL(m_con);
    if (!ok)
        reason = data.ErrMsg();
    // A choice of columns made by hand is offered first for this group's next sheet.
    if (ok && !m_draft.chosenColumns.isEmpty())
        ok = ColumnMemory::save(m_con, m_draft.dirID, m_draft.chosenColumns, &reason);
    // The commit comes only after the update and the column memory succeeded; any failure rolls
    // back the whole task, its row included.
    if (ok && !(ok = m_transaction->commit()))
        reason = m_transaction->error();
    if (!ok) {
        if (error)
            *error = reason;
        Rollback();
        return false;
    }
    // Releasing the transaction leaves the destructor's Rollback nothing to undo; `task` is filled
    // only on success.
    m_transaction.reset();
    task = m_task;
    return true;
}

void TTaskWriter::Rollback()
{
    // Statements end before the transaction they belong to.
    m_statements.reset();
    if (m_transaction)
        m_transaction->rollback();
    m_transaction.reset();
    m_count = 0;
}

bool CreateTask(TADOConnection &con, const TTaskDraft &draft, const TColumnTable &recipients, TNewTask &task,
                QString *error, const TStoreProgress &progress)
{
    const int rows = recipients.rowCount();
    std::array<int, Count> columnOf{};
    // Required columns are found with indexIn; SheetTexts and SheetRow use columnOf, which may
    // give -1.
    for (const Column column : textColumns)
        columnOf[column] = indexIn(recipients, column);
    for (const Column column : timeColumns)
        columnOf[column] = indexIn(recipients, column);
    // Optional: tables laid out with the window's columns alone have neither.
    columnOf[SheetTexts] = recipients.columnOf(name(SheetTexts));
    const int sheetRowColumn = recipients.columnOf(name(SheetRow));
    const int printed = indexIn(recipients, Printed);
    TTaskDraft withTexts = draft;
    // Without a SheetTexts column the header is dropped, so no keepTexts statement exists and Add
    // never reads that column.
    if (columnOf[SheetTexts] < 0)
        withTexts.sheetHeader.clear();

    TTaskWriter writer(con);
    if (!writer.Begin(withTexts, error))
        return false;
    for (int row = 0; row < rows; ++row) {
        // Messages name the row where the seller finds it in the sheet; rows made otherwise are
        // counted as though under a header in row 1.
        bool fromSheet = false;
        // Rows that carry a sheet row number use it; otherwise row 0 is reported as sheet row 2.
        const int readRow = sheetRowColumn >= 0 ? recipients.view(row, sheetRowColumn).toInt(&fromSheet) : 0;
        const auto cells = [&](Column column) { return recipients.view(row, columnOf[column]); };
        // An early return leaves the writer's destructor to roll back everything stored so far.
        if (!writer.Add(cells, recipients.checked(row, printed), fromSheet ? readRow : row + 2, error))
            return false;
        if (progress)
            progress(row + 1, rows);
    }
    return writer.Commit(task, error);
}

int RepeatedCodes(TADOConnection &con, int taskXH, int *lineItems)
{
    // Codes as stored, as the printed marks compare them; a blank code is none.
    QString agree;
    // For each field the flag is 1 when the code's rows hold at most one distinct non-blank value;
    // the leading 0 starts the sum, so all 7 agreeing gives 7.
    for (const char *field : {"receiverName", "receiverAddress", "receiverPostcode", "receiverMobile",
                              "buyerUin", "createTime", "payTime"})
        agree += QStringLiteral(" + (count(DISTINCT nullif(trim(%1), '')) <= 1)").arg(QLatin1String(field));
    TADOData data;
    // A code on 3 rows with one name but two payTimes scores 6: it counts as repeated but not as a
    // line item.
    data.setSQLText(QStringLiteral("SELECT count(*) AS repeated, coalesce(sum(agreeing = 7), 0) AS lineItems "
                                   "FROM (SELECT 0") +
                    agree +
                    FormatSQL(QStringLiteral(" AS agreeing FROM Tab_Client WHERE TaskID = %d AND "
                                             "trim(coalesce(dealCode, '')) <> '' GROUP BY dealCode "
                                             "HAVING count(*) > 1)"),
                              {taskXH}));
    // With no result row, 0 is returned and lineItems is left unchanged.
    if (data.GetData(con) <= 0)
        return 0;
    if (lineItems)
        *lineItems = data.ValuesInt(QStringLiteral("lineItems"));
    return data.ValuesInt(QStringLiteral("repeated"));
}

QString ListStatement(const QDateTime &start, const QDateTime &end, int status)
{
    // Status 2 makes "%d = 2" true and removes the filter; between includes both ends, so an end
    // of 23:59:59 covers that whole day.
    return FormatSQL(QStringLiteral("select * from Tab_Task where (createTime between %f and %f)"
                                    " and (Status = %d or %d = 2) order by xh"),
                     {start, end, status, status});
}

int Progress(int finish, int total)
{
    // Integer division truncates: 2 of 3 gives 66.
    return total != 0 ? finish * 100 / total : 100;
}

QString StatusText(int status)
{
    switch (status) {
    case 0:
        return QStringLiteral("未完成");
    case 1:
        return QStringLiteral("完成");
    default:
        return {};
    }
}

namespace {
// The marks of one letter. A row without an order code marks only itself: marking by an empty
// code would mark every recipient without one, in every task.
QStringList markStatements(int taskXH, const TLetterRecord &letter)
{
    if (letter.withoutLetter)
        return {
            FormatSQL(QStringLiteral("UPDATE Tab_Client SET printed = 1 WHERE ID = %d"), {letter.clientID})};
    // Two statements: the order's Tab_TaskClient rows in this task, and Tab_Client rows by deal
    // code, which reach the order in every task.
    return {
        FormatSQL(
            QStringLiteral("UPDATE Tab_TaskClient SET Printed = 1 WHERE TaskXH = %D and DealCode = '%s'"),
            {taskXH, letter.dealCode}),
        letter.dealCode.isEmpty()
            ? FormatSQL(QStringLiteral("UPDATE Tab_Client SET printed = 1 WHERE ID = %d"), {letter.clientID})
            : FormatSQL(QStringLiteral("UPDATE Tab_Client SET printed = 1 WHERE dealCode = '%s'"),
                        {letter.dealCode}),
    };
}

// Adds a letter to the task's Finish, before its marks. A letter for a recipient already printed
// (a reprint) adds nothing, unless the counter lags behind the task's printed rows: a repeated
// order marked by an earlier letter of the run. A recipient settled without a letter counts as
// before: only a continued run settles, and it counted such rows as still to do.
QString countStatement(int taskXH, const TLetterRecord &letter)
{
    // Total > Finish keeps Finish from passing Total: with Total 10 and Finish 10 nothing changes.
    if (letter.withoutLetter)
        return FormatSQL(
            QStringLiteral("UPDATE Tab_Task SET Finish = Finish + 1 WHERE Total > Finish AND XH = %D"),
            {taskXH});
    // RecordLetters puts this before the letter's marks, so the unprinted test sees the row as it
    // was; with Finish 4 and 5 printed rows, a reprint still adds 1.
    return FormatSQL(
        QStringLiteral("UPDATE Tab_Task SET Finish = Finish + 1 WHERE Total > Finish AND XH = %D AND "
                       "(EXISTS (SELECT 1 FROM Tab_Client WHERE ID = %d AND coalesce(printed, 0) = 0) "
                       "OR Finish < (SELECT count(*) FROM Tab_Client WHERE TaskID = %D AND "
                       "coalesce(printed, 0) <> 0))"),
        {taskXH, letter.clientID, taskXH});
}

// Runs the statements inside one write transaction; `beforeCommit`, when given, runs last inside
// it and rolls everything back when it fails.
bool runAll(TADOConnection &con, const QStringList &statements, QString *error,
            const std::function<bool(QString *)> &beforeCommit = {})
{
    // Stops at the first failing statement and returns its driver message; beforeCommit runs only
    // after every statement succeeded.
    return inTransaction(con, error, [&](QString *why) {
        TADOData data;
        for (const QString &sql : statements) {
            data.setSQLText(sql);
            if (!data.ExecSQL(con)) {
                *why = data.ErrMsg();
                return false;
            }
        }
        return !beforeCommit || beforeCommit(why);
    });
}

bool isReadOnlyError(const QString &reason)
{
    return reason == DatabaseReadOnlyMessage() ||
           reason.contains(QLatin1String("readonly"), Qt::CaseInsensitive) ||
           reason.contains(QLatin1String("read-only"), Qt::CaseInsensitive);
}
} // namespace

bool DeleteTask(TADOConnection &con, int xh, QString *error)
{
    // Sheet column rows, recipients and the task row are deleted in one transaction.
    return runAll(con,
                  SheetColumns::deleteStatements(con, QString::number(xh)) +
                      QStringList{FormatSQL(QStringLiteral("delete from Tab_Client where TaskID = %d"), {xh}),
                                  FormatSQL(QStringLiteral("delete from Tab_Task where XH = %d"), {xh})},
                  error);
}

bool RecordLetters(TADOConnection &con, int taskXH, const QList<TLetterRecord> &letters,
                   TTaskCompletion completion, QString *error,
                   const std::function<bool(QString *)> &beforeCommit)
{
    QStringList statements;
    for (const TLetterRecord &letter : letters) {
        // Letters run in list order, so a later letter's count sees the marks of earlier ones in
        // the same transaction.
        statements << countStatement(taskXH, letter);
        statements << markStatements(taskXH, letter);
    }
    if (completion == TTaskCompletion::Complete)
        statements << FormatSQL(QStringLiteral("UPDATE Tab_Task SET Status = 1 WHERE XH = %D"), {taskXH});
    else if (completion == TTaskCompletion::FromCounters)
        statements << FormatSQL(
            QStringLiteral("UPDATE Tab_Task SET Status = 1 WHERE XH = %D AND Total > 0 AND Finish >= Total"),
            {taskXH});
    // With nothing to run, beforeCommit is still called, outside any transaction.
    if (statements.isEmpty())
        return !beforeCommit || beforeCommit(error);
    if (runAll(con, statements, error, beforeCommit))
        return true;
    // A read-only failure is reworded for the user; other reasons pass through unchanged.
    if (error && isReadOnlyError(*error))
        *error = ReadOnlyMessage();
    return false;
}

QStringList UnmarkStatements(int taskXH, const QList<TLetterRecord> &letters)
{
    QStringList statements;
    for (const TLetterRecord &letter : letters) {
        // Only a recipient still marked was counted; taking back twice takes off once.
        statements << FormatSQL(
            QStringLiteral("UPDATE Tab_Task SET Finish = Finish - 1 WHERE Finish > 0 AND XH = %D "
                           "AND EXISTS (SELECT 1 FROM Tab_Client WHERE ID = %d AND "
                           "coalesce(printed, 0) <> 0)"),
            {taskXH, letter.clientID});
        // The marks are cleared after Finish is lowered; in the other order the EXISTS test would
        // fail and Finish would never drop.
        statements << FormatSQL(
            QStringLiteral("UPDATE Tab_TaskClient SET Printed = 0 WHERE TaskXH = %D and DealCode = '%s'"),
            {taskXH, letter.dealCode});
        statements << (letter.dealCode.isEmpty()
                           ? FormatSQL(QStringLiteral("UPDATE Tab_Client SET printed = 0 WHERE ID = %d"),
                                       {letter.clientID})
                           : FormatSQL(
                                 QStringLiteral("UPDATE Tab_Client SET printed = 0 WHERE dealCode = '%s'"),
                                 {letter.dealCode}));
    }
    // Status goes back to 0 only while Finish is below Total after the lowering.
    statements << FormatSQL(QStringLiteral("UPDATE Tab_Task SET Status = 0 WHERE XH = %D AND Finish < Total"),
                            {taskXH});
    return statements;
}

bool UnmarkLetters(TADOConnection &con, int taskXH, const QList<TLetterRecord> &letters, QString *error)
{
    if (runAll(con, UnmarkStatements(taskXH, letters), error))
        return true;
    if (error && isReadOnlyError(*error))
        *error = ReadOnlyMessage();
    return false;
}

bool MarkRecipient(TADOConnection &con, int taskXH, const TLetterRecord &letter, QString *error,
                   const std::function<bool(QString *)> &beforeCommit)
{
    // Only the marks run, with no countStatement, so Finish stays the same.
    return runAll(con, markStatements(taskXH, letter), error, beforeCommit);
}

QString ReadOnlyMessage()
{
    return QStringLiteral("数据库是只读的，无法记录打印结果！");
}

bool CanRecord(TADOConnection &con, int taskXH, QString *error)
{
    // A write that changes nothing, rolled back: it needs the same locks and permissions as a mark.
    TDbTransaction transaction(con);
    TADOData data;
    bool ok = transaction.begin();
    // The reason starts as the transaction's error and is replaced by the statement's message once
    // it has run.
    QString reason = transaction.error();
    if (ok) {
        data.setSQLText(
            FormatSQL(QStringLiteral("UPDATE Tab_Task SET Finish = Finish WHERE XH = %D"), {taskXH}));
        ok = data.ExecSQL(con);
        reason = data.ErrMsg();
    }
    // The rollback runs on both paths, so the test never changes the task.
    transaction.rollback();
    if (!ok && error)
        *error = isReadOnlyError(reason) ? ReadOnlyMessage() : reason;
    return ok;
}

} // namespace TaskStore
