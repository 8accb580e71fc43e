/*
 * Carries out the maintenance menu's commands inside the window. Each slot asks the user, calls
 * the matching DataMaintenance routine on the shared connection under a wait cursor and reports
 * through message boxes. Restore, compaction and clean-up first pass through refuseWhilePrinting,
 * and backup does not. The window hears of changed data only through the two callbacks: m_reload
 * after a successful restore and m_reloadTasks after each clean-up attempt.
 */
#include "maintenance/UntMaintenance.h"

#include "data/SqlFormat.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "data/UntPUBFunc.h"
#include "maintenance/DataMaintenance.h"
#include "maintenance/UntTaskClear.h"
#include "platform/ui/Prompts.h"
#include "printing/ActiveRuns.h"
#include "printing/TaskLease.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QGuiApplication>

namespace {
// Busy cursor for the file operations.
class BusyCursor
{
public:
    // The cursor is overridden for the object's lifetime. Callers scope it in a block so the
    // cursor is restored before the result message appears.
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};
} // namespace

TMaintenanceCommands::TMaintenanceCommands(QWidget *owner, std::function<void()> reload,
                                           std::function<void()> reloadTasks)
    : QObject(owner), m_owner(owner), m_reload(std::move(reload)), m_reloadTasks(std::move(reloadTasks))
{
}

bool TMaintenanceCommands::refuseWhilePrinting()
{
    // Runs of this window, and runs of the command line, which hold their tasks' leases.
    if (ActiveRuns::count() == 0 && !TTaskLease::AnyHeld(frmDbConnect->con))
        return false;
    PubFunc->ShowMsg(QString::fromUtf16(DataMaintenance::BusyPrinting));
    return true;
}

void TMaintenanceCommands::Fantasy1Click()
{
    const QString target =
        Prompts().saveFileName(m_owner, QStringLiteral("数据备份"), QStringLiteral("(*.mdb)"),
                               QDir::home().filePath(QStringLiteral("Quillpost.mdb")), false);
    if (target.isEmpty())
        return;
    bool ok = false;
    {
        BusyCursor busy;
        ok = DataMaintenance::Backup(frmDbConnect->con, target);
    }
    PubFunc->ShowMsg(ok ? QStringLiteral("备份成功！") : QStringLiteral("备份失败，请重新备份！"));
}

void TMaintenanceCommands::N4Click()
{
    if (refuseWhilePrinting())
        return;
    // The confirmation comes before the file dialog, so declining leaves nothing chosen and
    // nothing touched.
    if (!PubFunc->QMsg(QStringLiteral("数据恢复后将覆盖当前数据，是否恢复？")))
        return;
    const QString source =
        Prompts().openFileName(m_owner, QStringLiteral("数据恢复"), QStringLiteral("(*.mdb)"));
    if (source.isEmpty())
        return;
    bool ok = false;
    QString error;
    {
        BusyCursor busy;
        ok = DataMaintenance::Restore(frmDbConnect->con, source, &error);
    }
    // The work areas are reloaded only on success, and a failed restore leaves them as they were.
    if (ok && m_reload)
        m_reload();
    // A read-only database is reported with its own message instead of the generic failure text.
    if (!ok && error == DataMaintenance::ReadOnlyFile())
        PubFunc->ShowMsg(error);
    else
        PubFunc->ShowMsg(ok ? QStringLiteral("数据恢复成功，请重新打开软件！")
                            : QStringLiteral("数据恢复失败，请重新恢复！"));
}

bool TMaintenanceCommands::CompactDataFile()
{
    DataMaintenance::CompactResult result;
    {
        BusyCursor busy;
        result = DataMaintenance::Compact(frmDbConnect->con);
    }
    switch (result) {
    case DataMaintenance::CompactResult::Compacted:
        PubFunc->ShowMsg(QStringLiteral("压缩成功！"));
        return true;
    case DataMaintenance::CompactResult::ReadOnly:
        PubFunc->ShowMsg(DataMaintenance::ReadOnlyFile());
        return false;
    // An engine failure shows no message here and returns false, the same result as the read-only
    // case.
    case DataMaintenance::CompactResult::EngineFailed:
        break;
    }
    return false;
}

void TMaintenanceCommands::N7Click()
{
    if (refuseWhilePrinting())
        return;
    CompactDataFile();
}

int TMaintenanceCommands::TasksInRange(const QDateTime &start, const QDateTime &end)
{
    // The same days the clean-up's statements select.
    TADOData data;
    data.setSQLText(
        FormatSQL(QStringLiteral("select count(*) as n from Tab_Task where CreateDay between %f and %f"),
                  {start, end}));
    // When the query yields no row the count is taken as 0, so the confirmation then names 0
    // tasks.
    return data.GetData(frmDbConnect->con) > 0 ? data.ValuesInt(QStringLiteral("n")) : 0;
}

void TMaintenanceCommands::ClearTasks(const QDateTime &start, const QDateTime &end)
{
    // The seller sees what the range holds before anything goes.
    const int tasks = TasksInRange(start, end);
    if (!PubFunc->QMsg(QStringLiteral("所选范围内有 %1 个任务将被删除。|是否清理所选范围任务？").arg(tasks)))
        return;
    QString error;
    const bool ok = DataMaintenance::ClearTasks(frmDbConnect->con, start, end, &error);
    // The task list is refreshed after a success and after a failure alike.
    if (m_reloadTasks)
        m_reloadTasks();
    PubFunc->ShowMsg(ok ? QStringLiteral("任务清理完毕！") : QStringLiteral("操作失败！|原因如下：") + error);
}

void TMaintenanceCommands::N6Click()
{
    if (refuseWhilePrinting())
        return;
    TfrmTaskClear dialog(m_owner);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The range is read from the two pickers only after the dialog is accepted, so a cancelled
    // dialog deletes nothing.
    ClearTasks(dialog.dtpStart->dateTime(), dialog.dtpEnd->dateTime());
}
