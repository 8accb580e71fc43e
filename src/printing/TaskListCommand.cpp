/*
 * Runs the list-tasks command. It parses the options against ListTasksSyntax and turns them into a
 * period and a status filter. It then runs TaskStore::ListStatement through an engine statement
 * and hands each task row to a ListWriter, as tab-separated text or as JSON. The exit code is 2
 * for bad arguments, 1 for a database failure and 0 for success. Rows are written as they are
 * read, so a failure part way through leaves the earlier rows in `out` and skips list.finish().
 */
#include "printing/TaskListCommand.h"

#include "data/DatabaseError.h"
#include "data/DayNumber.h"
#include "data/UntDbConnect.h"
#include "platform/cli/ListWriter.h"
#include "platform/ui/Clock.h"
#include "printing/EngineStatement.h"
#include "printing/TaskStore.h"

namespace TaskCommands {

const CommandSyntax &ListTasksSyntax()
{
    // Built on the first call and returned by reference afterwards; each option gives its name,
    // its value placeholder and its help text, and json has an empty placeholder.
    static const CommandSyntax syntax{"list-tasks",
                                      "列出一段日期内创建的打印任务（默认最近一天）",
                                      {},
                                      {
                                          {"from", "日期", "起始日期，如 2024-03-01"},
                                          {"to", "日期", "截止日期（含当天）"},
                                          {"status", "0|1|2", "0：未完成，1：完成，2：所有（默认）"},
                                          {"json", {}, "以 JSON 数组输出"},
                                      }};
    return syntax;
}

int ListTasks(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    CommandArgs options;
    if (!options.parse(ListTasksSyntax(), arguments, err))
        return 2;
    // Without dates: the last day, as the task page starts.
    const QDateTime now = Clock::now();
    // The default window is the 24 hours before now, so a run at 10:00 starts at 10:00 the day
    // before.
    QDateTime from = now.addDays(-1);
    QDateTime to = now;
    if (options.isSet(QStringLiteral("from"))) {
        from = TextToDateTime(options.value(QStringLiteral("from")));
        if (!from.isValid()) {
            err << QStringLiteral("不是有效的日期：") << options.value(QStringLiteral("from")) << Qt::endl;
            return 2;
        }
    }
    if (options.isSet(QStringLiteral("to"))) {
        to = TextToDateTime(options.value(QStringLiteral("to")));
        if (!to.isValid()) {
            err << QStringLiteral("不是有效的日期：") << options.value(QStringLiteral("to")) << Qt::endl;
            return 2;
        }
    }
    // The end day is taken whole, as on the task page.
    to.setTime(QTime(23, 59, 59));
    // Status defaults to 2 (all); toInt clears statusOk on text like "x", and "3" parses but fails
    // the range check.
    int status = 2;
    bool statusOk = true;
    if (options.isSet(QStringLiteral("status")))
        status = options.value(QStringLiteral("status")).trimmed().toInt(&statusOk);
    if (!statusOk || status < 0 || status > 2) {
        err << QStringLiteral("--status 只能是 0（未完成）、1（完成）或 2（所有）") << Qt::endl;
        return 2;
    }

    const bool json = options.isSet(QStringLiteral("json"));
    // These eleven names fix the order of the fields, and each row below must give exactly eleven
    // field calls in the same order: group comes from DirName and template from Mail.
    ListWriter list(out, json,
                    {"xh", "name", "createTime", "group", "template", "total", "printed", "remaining",
                     "progress", "status", "status_text"});
    // Rows go from the engine to the output one at a time: a month of a busy shop is thousands.
    QString error;
    try {
        // Every failure is thrown as EDatabaseError, so a single catch turns it into `error`.
        if (!frmDbConnect->con.ensureOpen(&error))
            throw EDatabaseError(error);
        TEngineStatement query(frmDbConnect->con.database(), TaskStore::ListStatement(from, to, status));
        enum { XH, TaskName, CreateTime, DirName, Mail, Total, Finish, Status, Count };
        const char *const names[Count] = {"XH",   "TaskName", "CreateTime", "DirName",
                                          "Mail", "Total",    "Finish",     "Status"};
        int column[Count];
        // Columns are looked up by name once, before any row is read, so a missing column stops
        // the command with its name instead of reading the wrong positions.
        for (int c = 0; c < Count; ++c) {
            column[c] = query.column(QString::fromLatin1(names[c]));
            if (column[c] < 0)
                throw EDatabaseError(QStringLiteral("字段不存在：") + QLatin1String(names[c]));
        }
        // The loop ends when next returns false; `error` is checked after the loop, so a message
        // that next leaves in it is reported like a thrown one.
        while (query.next(&error)) {
            const int total = query.integer(column[Total]);
            const int finish = query.integer(column[Finish]);
            const int created = column[CreateTime];
            list.field(query.integer(column[XH]));
            list.field(query.text(column[TaskName]));
            // CreateTime may hold a day number, which is converted with DayNumber::toText, or
            // text, which is shown as stored.
            list.field(query.isNumber(created) ? DayNumber::toText(query.number(created))
                                               : query.text(created));
            list.field(query.text(column[DirName]));
            list.field(query.text(column[Mail]));
            list.field(total);
            list.field(finish);
            list.field(total - finish);
            list.field(TaskStore::Progress(finish, total));
            const int status = query.integer(column[Status]);
            list.field(status);
            list.field(TaskStore::StatusText(status));
            list.endRow();
        }
    } catch (const EDatabaseError &e) {
        error = e.message();
    }
    if (!error.isEmpty()) {
        err << QStringLiteral("读取任务失败：") << error << Qt::endl;
        return 1;
    }
    // Reached only when every row was read without error.
    list.finish();
    return 0;
}

} // namespace TaskCommands
