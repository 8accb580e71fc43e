/*
 * Runs the database maintenance commands from the command line. Each command parses its arguments
 * against its declared syntax, checks its preconditions, calls the shared DataMaintenance routine
 * on the open connection and writes the outcome to out or err. The exit codes are 0 on success, 1
 * when the operation or check fails, 2 for a usage error and 3 when the database is in use.
 * Restore, compact and clear-tasks keep the object returned by lockDatabase alive until they
 * return.
 */
#include "maintenance/MaintenanceCli.h"

#include "data/DayNumber.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "maintenance/DataMaintenance.h"
#include "platform/ui/DataFolderLock.h"
#include "printing/TaskLease.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace MaintenanceCli {

const CommandSyntax &backupSyntax()
{
    // Built once on the first call and shared by the parser and the help text. Its one required
    // argument is marked as an output stream, so the help says that "-" stands for standard
    // output.
    static const CommandSyntax syntax{
        "backup", "备份数据库（不覆盖已有文件）", {{"文件", "备份文件", false, CommandStream::Output}}, {}};
    return syntax;
}

const CommandSyntax &restoreSyntax()
{
    static const CommandSyntax syntax{
        "restore", "用备份文件恢复数据库", {{"文件", "备份文件", false, CommandStream::Input}}, {}};
    return syntax;
}

const CommandSyntax &compactSyntax()
{
    static const CommandSyntax syntax{"compact", "压缩数据库", {}, {}};
    return syntax;
}

const CommandSyntax &checkSyntax()
{
    static const CommandSyntax syntax{"check", "检查数据库是否完好", {}, {}};
    return syntax;
}

const CommandSyntax &clearTasksSyntax()
{
    // Both options take a date value and are required, so parse rejects a run that lacks either
    // one before any date is converted.
    static const CommandSyntax syntax{
        "clear-tasks",
        "清理这段日期内创建的任务",
        {},
        {
            {"from", "日期", "起始日期，如 2024-03-01 或 \"2024-03-01 15:00:00\"", true},
            {"to", "日期", "截止日期", true},
        }};
    return syntax;
}

namespace {
// Commands that replace or rewrite the database hold the window's lock while they work; null
// (after the message) while a window uses the database.
std::unique_ptr<TDataFolderLock> lockDatabase(QTextStream &err)
{
    // The caller keeps the returned object for the whole command. On either refusal the object is
    // destroyed here and the caller exits with 3.
    auto lock = std::make_unique<TDataFolderLock>(frmDbConnect->databasePath());
    // The folder lock is tried before the leases, so a window holding the database is reported
    // ahead of a print run.
    if (lock->tryLock() == TDataFolderLock::TResult::HeldByOther) {
        err << TDataFolderLock::databaseInUseText() << Qt::endl;
        return nullptr;
    }
    // A command-line run holds no window's lock, but its task's lease.
    if (TTaskLease::AnyHeld(frmDbConnect->con)) {
        err << QString::fromUtf16(DataMaintenance::BusyPrinting) << Qt::endl;
        return nullptr;
    }
    return lock;
}

// Checking or compacting a database that was never made would make an empty one first.
bool hasDatabase(QTextStream &err)
{
    const QFileInfo file(frmDbConnect->databasePath());
    if (file.exists())
        return true;
    err << QStringLiteral("数据文件夹中还没有数据库：") << QDir::toNativeSeparators(file.absolutePath())
        << Qt::endl;
    return false;
}
} // namespace

int backup(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandArgs parsed;
    if (!parsed.parse(backupSyntax(), args, err))
        return 2;
    QString error;
    // Backup does not go through lockDatabase, so it goes ahead while a window has the database or
    // a task is printing.
    if (!DataMaintenance::Backup(frmDbConnect->con, parsed.positional().constFirst(), &error)) {
        err << QStringLiteral("备份失败，请重新备份！") << Qt::endl << error << Qt::endl;
        return 1;
    }
    out << QStringLiteral("备份成功！") << Qt::endl;
    return 0;
}

int restore(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandArgs parsed;
    if (!parsed.parse(restoreSyntax(), args, err))
        return 2;
    // Arguments are validated before the lock is taken, so a usage error exits with 2 without
    // touching the lock.
    const auto lock = lockDatabase(err);
    if (!lock)
        return 3;
    QString error;
    if (!DataMaintenance::Restore(frmDbConnect->con, parsed.positional().constFirst(), &error)) {
        err << QStringLiteral("数据恢复失败，请重新恢复！") << Qt::endl << error << Qt::endl;
        return 1;
    }
    out << QStringLiteral("数据恢复成功！") << Qt::endl;
    return 0;
}

int compact(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandArgs parsed;
    if (!parsed.parse(compactSyntax(), args, err))
        return 2;
    // The existence check comes before the lock, so a missing database gives exit code 1, not 3.
    if (!hasDatabase(err))
        return 1;
    const auto lock = lockDatabase(err);
    if (!lock)
        return 3;
    QString error;
    switch (DataMaintenance::Compact(frmDbConnect->con, &error)) {
    case DataMaintenance::CompactResult::Compacted:
        out << QStringLiteral("压缩成功！") << Qt::endl;
        return 0;
    // Both failures share one message, and the detail comes from error as Compact filled it.
    case DataMaintenance::CompactResult::ReadOnly:
    case DataMaintenance::CompactResult::EngineFailed:
        break;
    }
    err << QStringLiteral("压缩失败！") << Qt::endl << error << Qt::endl;
    return 1;
}

int clearTasks(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandArgs parsed;
    if (!parsed.parse(clearTasksSyntax(), args, err))
        return 2;
    // Both dates are converted first. If either result is invalid, the command prints usage and
    // exits with 2 before any lock is taken.
    const QDateTime from = TextToDateTime(parsed.value(QStringLiteral("from")));
    const QDateTime to = TextToDateTime(parsed.value(QStringLiteral("to")));
    if (!from.isValid() || !to.isValid()) {
        err << QStringLiteral("用法：scrivora clear-tasks --from 日期 --to 日期（日期如 2024-03-01 或 "
                              "\"2024-03-01 15:00:00\"）")
            << Qt::endl;
        return 2;
    }
    const auto lock = lockDatabase(err);
    if (!lock)
        return 3;
    QString error;
    if (!DataMaintenance::ClearTasks(frmDbConnect->con, from, to, &error)) {
        err << QStringLiteral("操作失败！") << Qt::endl << error << Qt::endl;
        return 1;
    }
    out << QStringLiteral("任务清理完毕！") << Qt::endl;
    return 0;
}

int check(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandArgs parsed;
    if (!parsed.parse(checkSyntax(), args, err))
        return 2;
    if (!hasDatabase(err))
        return 1;
    QString error;
    // Integrity is checked on the file path before the query below reads any table.
    if (!DataMaintenance::IsProgramDatabase(frmDbConnect->databasePath(), &error)) {
        err << QStringLiteral("数据库已损坏：") << error << Qt::endl;
        return 1;
    }
    TADOData data;
    // Selects each task whose Total differs from the number of Tab_Client rows carrying its XH as
    // TaskID. For example, a task with Total 5 and 3 such rows comes back with n = 3.
    data.setSQLText(
        QStringLiteral("select t.XH, t.Total, (select count(*) from Tab_Client c where c.TaskID = t.XH) "
                       "as n from Tab_Task t where t.Total <> (select count(*) from Tab_Client c "
                       "where c.TaskID = t.XH)"));
    // The returned count decides the exit code below, while a failed query is detected through
    // ErrMsg instead.
    const int broken = data.GetData(frmDbConnect->con);
    if (!data.ErrMsg().isEmpty()) {
        err << data.ErrMsg() << Qt::endl;
        return 1;
    }
    // Every mismatch is listed on err, one line per task, before the exit code is chosen, so a
    // script sees all of them.
    for (data.First(); !data.Eof(); data.Next())
        err << QStringLiteral("任务 %1 应有 %2 个收件人，实有 %3 个")
                   .arg(data.ValuesInt(QStringLiteral("XH")))
                   .arg(data.ValuesInt(QStringLiteral("Total")))
                   .arg(data.ValuesInt(QStringLiteral("n")))
            << Qt::endl;
    if (broken > 0)
        return 1;
    out << QStringLiteral("数据库完好") << Qt::endl;
    return 0;
}

} // namespace MaintenanceCli
