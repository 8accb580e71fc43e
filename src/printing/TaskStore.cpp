#include "printing/TaskStore.h"

#include "data/SqlFormat.h"

#include <functional>

namespace TaskStore {

QString ListStatement(const QDateTime &start, const QDateTime &end, int status)
{
    return FormatSQL(QStringLiteral("select * from Tab_Task where (createTime between %f and %f)"
                                    " and (Status = %d or %d = 2) order by xh"),
                     {start, end, status, status});
}

int Progress(int finish, int total)
{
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
        return {FormatSQL(QStringLiteral("UPDATE Tab_Client SET printed = 1 WHERE ID = %d"), {letter.clientID})};
    return {
        FormatSQL(QStringLiteral("UPDATE Tab_TaskClient SET Printed = 1 WHERE TaskXH = %D and DealCode = '%s'"),
                  {taskXH, letter.dealCode}),
        letter.dealCode.isEmpty()
            ? FormatSQL(QStringLiteral("UPDATE Tab_Client SET printed = 1 WHERE ID = %d"), {letter.clientID})
            : FormatSQL(QStringLiteral("UPDATE Tab_Client SET printed = 1 WHERE dealCode = '%s'"),
                        {letter.dealCode}),
    };
}

// Runs the statements inside one write transaction; `beforeCommit`, when given, runs last inside
// it and rolls everything back when it fails.
bool runAll(TADOConnection &con, const QStringList &statements, QString *error,
            const std::function<bool(QString *)> &beforeCommit = {})
{
    TDbTransaction transaction(con);
    TADOData data;
    const auto fail = [&](const QString &reason) {
        transaction.rollback();
        if (error)
            *error = reason;
        return false;
    };
    if (!transaction.begin())
        return fail(transaction.error());
    for (const QString &sql : statements) {
        data.setSQLText(sql);
        if (!data.ExecSQL(con))
            return fail(data.ErrMsg());
    }
    QString reason;
    if (beforeCommit && !beforeCommit(&reason))
        return fail(reason);
    if (!transaction.commit())
        return fail(transaction.error());
    return true;
}

bool isReadOnlyError(const QString &reason)
{
    return reason.contains(QLatin1String("readonly"), Qt::CaseInsensitive) ||
           reason.contains(QLatin1String("read-only"), Qt::CaseInsensitive);
}
} // namespace

bool DeleteTask(TADOConnection &con, int xh, QString *error)
{
    return runAll(con,
                  {FormatSQL(QStringLiteral("delete from Tab_Client where TaskID = %d"), {xh}),
                   FormatSQL(QStringLiteral("delete from Tab_Task where XH = %d"), {xh})},
                  error);
}

bool RecordLetters(TADOConnection &con, int taskXH, const QList<TLetterRecord> &letters,
                   TTaskCompletion completion, QString *error, const std::function<bool(QString *)> &beforeCommit)
{
    QStringList statements;
    for (const TLetterRecord &letter : letters) {
        statements << markStatements(taskXH, letter);
        statements << FormatSQL(
            QStringLiteral("UPDATE Tab_Task SET Finish = Finish + 1 WHERE (Total > Finish) and (XH = %D)"), {taskXH});
    }
    if (completion == TTaskCompletion::Complete)
        statements << FormatSQL(QStringLiteral("UPDATE Tab_Task SET Status = 1 WHERE XH = %D"), {taskXH});
    else if (completion == TTaskCompletion::FromCounters)
        statements << FormatSQL(
            QStringLiteral("UPDATE Tab_Task SET Status = 1 WHERE XH = %D AND Total > 0 AND Finish >= Total"), {taskXH});
    if (statements.isEmpty())
        return !beforeCommit || beforeCommit(error);
    if (runAll(con, statements, error, beforeCommit))
        return true;
    if (error && isReadOnlyError(*error))
        *error = ReadOnlyMessage();
    return false;
}

bool UnmarkLetters(TADOConnection &con, int taskXH, const QList<TLetterRecord> &letters, QString *error)
{
    QStringList statements;
    for (const TLetterRecord &letter : letters) {
        statements << FormatSQL(
            QStringLiteral("UPDATE Tab_TaskClient SET Printed = 0 WHERE TaskXH = %D and DealCode = '%s'"),
            {taskXH, letter.dealCode});
        statements << (letter.dealCode.isEmpty()
                           ? FormatSQL(QStringLiteral("UPDATE Tab_Client SET printed = 0 WHERE ID = %d"),
                                       {letter.clientID})
                           : FormatSQL(QStringLiteral("UPDATE Tab_Client SET printed = 0 WHERE dealCode = '%s'"),
                                       {letter.dealCode}));
        statements << FormatSQL(QStringLiteral("UPDATE Tab_Task SET Finish = Finish - 1 WHERE Finish > 0 AND XH = %D"),
                                {taskXH});
    }
    statements << FormatSQL(QStringLiteral("UPDATE Tab_Task SET Status = 0 WHERE XH = %D AND Finish < Total"),
                            {taskXH});
    if (runAll(con, statements, error))
        return true;
    if (error && isReadOnlyError(*error))
        *error = ReadOnlyMessage();
    return false;
}

bool MarkRecipient(TADOConnection &con, int taskXH, const TLetterRecord &letter, QString *error)
{
    return runAll(con, markStatements(taskXH, letter), error);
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
    QString reason = transaction.error();
    if (ok) {
        data.setSQLText(FormatSQL(QStringLiteral("UPDATE Tab_Task SET Finish = Finish WHERE XH = %D"), {taskXH}));
        ok = data.ExecSQL(con);
        reason = data.ErrMsg();
    }
    transaction.rollback();
    if (!ok && error)
        *error = isReadOnlyError(reason) ? ReadOnlyMessage() : reason;
    return ok;
}

} // namespace TaskStore
