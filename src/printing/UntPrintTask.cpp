/*
 * Shows the print tasks of a date range and status filter, and starts, continues, pauses,
 * previews, shows and deletes them. readTask fills gridTask from the database. Each row keeps the
 * task number, template key and group key in hidden columns, and run updates find their row by
 * that number through RowOfTask, since sorting, reloads and deletions move rows. Printing creates
 * one TPrintThread per task, whose signals drive the progress cells and the status line, while
 * UpdateToolBarState sets the buttons and their menu twins from the selected row and the task's
 * run state. Failures reported by the shared TJobWatch build up in FFailureNote and are appended
 * to later status messages until the seller acts again.
 */
#include "printing/UntPrintTask.h"

#include "data/DayNumber.h"
#include "data/SqlFormat.h"
#include "data/TemplateStore.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "data/UntPUBFunc.h"
#include "platform/grid/TDataGrid.h"
#include "platform/richtext/RichDocument.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/UntRes.h"
#include "printing/JobWatch.h"
#include "printing/LetterMerge.h"
#include "printing/UntAddTask.h"
#include "printing/UntPrintThread.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Adds an action with an icon from the shared resource class and gives it an object name, as the
// toolbar buttons get theirs.
QAction *menuItem(QMenu *menu, const QString &name, const QString &caption, const QString &iconName)
{
    QAction *action = menu->addAction(TFrmHISInhosRes::icon(iconName), caption);
    action->setObjectName(name);
    return action;
}

// A date-time editor showing minutes, with a calendar pop-up, used for both ends of the range.
QDateTimeEdit *picker(QWidget *parent, const QString &name)
{
    auto *edit = new QDateTimeEdit(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    edit->setCalendarPopup(true);
    edit->setMinimumWidth(130);
    return edit;
}
} // namespace

// Builds the toolbar, the filter strip, the task grid and its context menu, then wires every
// command. No tasks are read here; readTask runs when the filter changes.
TFrmPrintTask::TFrmPrintTask(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmPrintTask1"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tlbTask = new QToolBar(this);
    tlbTask->setObjectName(QStringLiteral("tlbTask"));
    tlbTask->setFixedHeight(65);
    tlbTask->setMovable(false);
    btnInsert = ToolBars::addButton(tlbTask, QStringLiteral("btnInsert"), QStringLiteral("新任务"),
                                    QStringLiteral("new"));
    btnDel = ToolBars::addButton(tlbTask, QStringLiteral("btnDel"), QStringLiteral("删除"),
                                 QStringLiteral("delete"));
    btnShow = ToolBars::addButton(tlbTask, QStringLiteral("btnShow"), QStringLiteral("详情"),
                                  QStringLiteral("details"));
    tlbTask->addSeparator();
    btnStart = ToolBars::addButton(tlbTask, QStringLiteral("btnStart"), QStringLiteral("打印"),
                                   QStringLiteral("print"));
    btnContinue = ToolBars::addButton(tlbTask, QStringLiteral("btnContinue"), QStringLiteral("继续打印"),
                                      QStringLiteral("print-task"));
    btnContinue->setToolTip(QStringLiteral("只打印本任务中还没有打印的信件"));
    // Continue and pause start disabled; UpdateToolBarState at the end of the constructor sets
    // them from the empty grid.
    btnContinue->setEnabled(false);
    btnStop = ToolBars::addButton(tlbTask, QStringLiteral("btnStop"), QStringLiteral("暂停"),
                                  QStringLiteral("pause"));
    btnStop->setEnabled(false);
    tlbTask->addSeparator();
    btnBtnHelp = ToolBars::addButton(tlbTask, QStringLiteral("btnBtnHelp"), QStringLiteral("帮助"),
                                     QStringLiteral("help"));
    btnBtnClose = ToolBars::addButton(tlbTask, QStringLiteral("btnBtnClose"), QStringLiteral("关闭"),
                                      QStringLiteral("close"));
    layout->addWidget(tlbTask);

    auto *filter = new QFrame(this);
    filter->setObjectName(QStringLiteral("pnlFilter"));
    filter->setFixedHeight(30);
    filter->setFrameShape(QFrame::StyledPanel);
    auto *strip = new QHBoxLayout(filter);
    strip->setContentsMargins(8, 2, 8, 2);
    strip->setSpacing(4);
    auto *lblDate = new QLabel(QStringLiteral("时间段："), filter);
    CBoxDate = new QComboBox(filter);
    CBoxDate->setObjectName(QStringLiteral("CBoxDate"));
    DatePresets::fillBox(CBoxDate);
    lblDate->setBuddy(CBoxDate);
    dtpStart = picker(filter, QStringLiteral("dtpStart"));
    auto *lblTo = new QLabel(QStringLiteral("~"), filter);
    dtpEnd = picker(filter, QStringLiteral("dtpEnd"));
    auto *lblZT = new QLabel(QStringLiteral("任务状态："), filter);
    cbxZT = new QComboBox(filter);
    cbxZT->setObjectName(QStringLiteral("cbxZT"));
    cbxZT->addItems({QStringLiteral("未完成"), QStringLiteral("完成"), QStringLiteral("所有")});
    // readTask passes this index, 0 to 2, as the status filter, so the items' order matters; index
    // 2 is the last item.
    cbxZT->setCurrentIndex(2);
    lblZT->setBuddy(cbxZT);
    strip->addWidget(lblDate);
    strip->addWidget(CBoxDate);
    strip->addSpacing(6);
    strip->addWidget(dtpStart);
    strip->addWidget(lblTo);
    strip->addWidget(dtpEnd);
    strip->addSpacing(16);
    strip->addWidget(lblZT);
    strip->addWidget(cbxZT);
    strip->addStretch(1);
    layout->addWidget(filter);
    // The pickers start disabled on the first preset's range until the first load.
    DatePresets::CBoxDateChange(CBoxDate, dtpStart, dtpEnd);

    gridTask = new TDataGrid(this);
    gridTask->setObjectName(QStringLiteral("gridTask"));
    if (FrmHISInhosRes)
        gridTask->SetImageList(FrmHISInhosRes->ilTreeImg());
    gridTask->AddColumn(TaskGrid::Icon, QString(), TColumnKind::Picture, 20);
    gridTask->AddColumn(TaskGrid::TaskName, QStringLiteral("任务名称"), TColumnKind::Text, -1, true,
                        Qt::AlignCenter);
    gridTask->AddColumn(TaskGrid::CreateTime, QStringLiteral("创建时间"), TColumnKind::MultiLineText, 120);
    gridTask->AddColumn(TaskGrid::DirName, QStringLiteral("分组"), TColumnKind::Text, 70);
    gridTask->AddColumn(TaskGrid::Mail, QStringLiteral("信件模板"), TColumnKind::Text, 120);
    gridTask->AddColumn(TaskGrid::Total, QStringLiteral("总数量"), TColumnKind::Text);
    gridTask->AddColumn(TaskGrid::Finished, QStringLiteral("完成数量"), TColumnKind::Text);
    gridTask->AddColumn(TaskGrid::UnFinished, QStringLiteral("未完成数量"), TColumnKind::Text);
    gridTask->AddColumn(TaskGrid::Progress, QStringLiteral("进度"), TColumnKind::Progress, 108);
    gridTask->AddColumn(TaskGrid::Status, QStringLiteral("状态"), TColumnKind::Text, 50);
    // The hidden XH, MailID and DirID columns carry the keys that every command reads from the
    // selected row.
    gridTask->AddColumn(TaskGrid::XH, QString(), TColumnKind::Text, -1, false);
    gridTask->AddColumn(TaskGrid::MailID, QString(), TColumnKind::Text, -1, false);
    gridTask->AddColumn(TaskGrid::DirID, QString(), TColumnKind::Text, -1, false);
    // The count columns sort by value, so 10 comes after 9 rather than after 1.
    for (const QString &count : {TaskGrid::Total, TaskGrid::Finished, TaskGrid::UnFinished})
        gridTask->SetSortsAsNumbers(count);
    gridTask->setContextMenuPolicy(Qt::CustomContextMenu);
    // A header click sorts the list; runs and commands find their rows by task number.
    gridTask->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    gridTask->setSortingEnabled(true);
    layout->addWidget(gridTask, 1);

    pmTask = new QMenu(gridTask);
    pmTask->setObjectName(QStringLiteral("pmTask"));
    pmmAdd = menuItem(pmTask, QStringLiteral("pmmAdd"), QStringLiteral("&I 新增"), QStringLiteral("new"));
    pmmDel = menuItem(pmTask, QStringLiteral("pmmDel"), QStringLiteral("&D 删除"), QStringLiteral("delete"));
    N8 = menuItem(pmTask, QStringLiteral("N8"), QStringLiteral("&V 详情"), QStringLiteral("details"));
    pmmPreview = menuItem(pmTask, QStringLiteral("pmmPreview"), QStringLiteral("&P 预览首封信件"),
                          QStringLiteral("details"));
    connect(pmmPreview, &QAction::triggered, this, [this] { HandleErrors([this] { pmmPreviewClick(); }); });
    pmTask->addSeparator();
    U1 = menuItem(pmTask, QStringLiteral("U1"), QStringLiteral("&U 打印"), QStringLiteral("print"));
    C1 = menuItem(pmTask, QStringLiteral("C1"), QStringLiteral("&C 继续打印"), QStringLiteral("print-task"));
    C1->setEnabled(false);
    S1 = menuItem(pmTask, QStringLiteral("S1"), QStringLiteral("&S 暂停"), QStringLiteral("pause"));
    S1->setEnabled(false);
    // The menu opens at the click point, mapped from the viewport to screen coordinates.
    connect(gridTask, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmTask->popup(gridTask->viewport()->mapToGlobal(pos)); });

    // Handlers run inside HandleErrors: a failure ends the action with the general error box.
    const auto guarded = [this](void (TFrmPrintTask::*handler)()) {
        // The returned lambda holds this and the member pointer by value, so each connection calls
        // its own handler.
        return [this, handler] { HandleErrors([this, handler] { (this->*handler)(); }); };
    };
    connect(btnInsert, &QToolButton::clicked, this, guarded(&TFrmPrintTask::btnInsertClick));
    connect(btnDel, &QToolButton::clicked, this, guarded(&TFrmPrintTask::btnDelClick));
    connect(btnShow, &QToolButton::clicked, this, guarded(&TFrmPrintTask::btnShowClick));
    connect(btnStart, &QToolButton::clicked, this, guarded(&TFrmPrintTask::btnStartClick));
    connect(btnStop, &QToolButton::clicked, this, guarded(&TFrmPrintTask::btnStopClick));
    connect(btnContinue, &QToolButton::clicked, this, guarded(&TFrmPrintTask::btnContinueClick));
    connect(pmmAdd, &QAction::triggered, this, guarded(&TFrmPrintTask::pmmAddClick));
    connect(pmmDel, &QAction::triggered, this, guarded(&TFrmPrintTask::pmmDelClick));
    connect(N8, &QAction::triggered, this, guarded(&TFrmPrintTask::N8Click));
    connect(U1, &QAction::triggered, this, guarded(&TFrmPrintTask::U1Click));
    connect(S1, &QAction::triggered, this, guarded(&TFrmPrintTask::S1Click));
    connect(C1, &QAction::triggered, this, guarded(&TFrmPrintTask::C1Click));
    connect(CBoxDate, &QComboBox::currentIndexChanged, this, guarded(&TFrmPrintTask::CBoxDateChange));
    connect(dtpStart, &QDateTimeEdit::dateTimeChanged, this, guarded(&TFrmPrintTask::dtpStartChange));
    connect(dtpEnd, &QDateTimeEdit::dateTimeChanged, this, guarded(&TFrmPrintTask::dtpEndChange));
    connect(cbxZT, &QComboBox::currentIndexChanged, this, guarded(&TFrmPrintTask::cbxZTChange));
    // Cell clicks only refresh the buttons, outside HandleErrors.
    connect(gridTask, &TDataGrid::CellClick, this, &TFrmPrintTask::gridTaskCellClick);
    // The keyboard moves the selection too: the buttons follow the selected task.
    connect(gridTask, &TDataGrid::SelectionChanged, this, &TFrmPrintTask::UpdateToolBarState);
    connect(gridTask, &TDataGrid::DblClick, this,
            [this](int column, int row) { HandleErrors([&] { gridTaskDblClick(column, row); }); });
    // One job watcher for the page. It is handed to every run and to each details dialog, so
    // failures from any of them come back to lettersFailed here.
    FJobWatch = new TJobWatch(this);
    connect(FJobWatch, &TJobWatch::LettersFailed, this, &TFrmPrintTask::lettersFailed);
    // The first argument is ignored; only the reason reaches the status bar.
    connect(FJobWatch, &TJobWatch::FailedNotRecorded, this, [this](int, const QString &reason) {
        Q_EMIT StatusMessage(QStringLiteral("信件打印失败，但未能标为未打印：") + reason);
    });
    UpdateToolBarState();
}

// Adds the count to a running total, so reports of 2 and then 3 letters read 5 until
// seenByTheSeller resets it. If the task is still listed, its row is refreshed from Tab_Task,
// since the failed letters changed its stored counts.
void TFrmPrintTask::lettersFailed(int taskXH, int count)
{
    // Kept in view, behind whatever runs say next, until the seller does something.
    FFailedLetters += count;
    FFailureNote = QStringLiteral("%1 封信件打印失败，已标为未打印").arg(FFailedLetters);
    Q_EMIT StatusMessage(FFailureNote);
    const int row = RowOfTask(taskXH);
    if (row < 0)
        return;
    TADOData data;
    data.setSQLText(
        FormatSQL(QStringLiteral("SELECT Total, Finish, Status FROM Tab_Task WHERE XH = %D"), {taskXH}));
    if (data.GetData(frmDbConnect->con) <= 0)
        return;
    const int total = data.ValuesInt(QStringLiteral("Total"));
    // Finish is clamped into 0..Total, so the unfinished count and the progress stay in range:
    // Finish 12 with Total 10 shows 10 finished and 0 unfinished.
    const int finish = qBound(0, data.ValuesInt(QStringLiteral("Finish")), total);
    gridTask->SetCellInt(row, TaskGrid::Finished, finish);
    gridTask->SetCellInt(row, TaskGrid::UnFinished, total - finish);
    gridTask->SetCellProgress(row, TaskGrid::Progress, TaskStore::Progress(finish, total));
    gridTask->SetCellText(row, TaskGrid::Status,
                          TaskStore::StatusText(data.ValuesInt(QStringLiteral("Status"))));
    UpdateToolBarState();
}

// Progress is an integer percent, rounded down: 7 of 9 gives 77. With a total of 0 the bar keeps
// its old value, which avoids dividing by zero.
void TFrmPrintTask::showTaskProgress(int taskXH, int finished, int total, bool completed)
{
    // Found by task number: a reload or a deletion may have moved or removed the row.
    const int row = RowOfTask(taskXH);
    if (row < 0)
        return;
    gridTask->SetCellInt(row, TaskGrid::Finished, finished);
    gridTask->SetCellInt(row, TaskGrid::UnFinished, total - finished);
    if (total > 0)
        gridTask->SetCellProgress(row, TaskGrid::Progress, finished * 100 / total);
    // Only a completed run writes the status, as code 1; a run that stops early leaves the status
    // text as it was.
    if (completed)
        gridTask->SetCellText(row, TaskGrid::Status, TaskStore::StatusText(1));
}

TFrmPrintTask::~TFrmPrintTask()
{
    // The grid outlives this part of the object while the widget tears its children down.
    disconnect(gridTask, nullptr, this, nullptr);
    // Every run was handed gridTask by startRun, and StopAll is called while the grid still
    // exists.
    TPrintThread::StopAll();
}

// Sets the pickers from the chosen preset, then reloads. Picker changes that are not blocked also
// call readTask through their own signals.
void TFrmPrintTask::CBoxDateChange()
{
    DatePresets::CBoxDateChange(CBoxDate, dtpStart, dtpEnd);
    readTask();
}

void TFrmPrintTask::dtpStartChange()
{
    readTask();
}

void TFrmPrintTask::dtpEndChange()
{
    readTask();
}

void TFrmPrintTask::cbxZTChange()
{
    readTask();
}

// Reloads the whole list for the range and status filter. An empty result clears the grid, and row
// 0 is selected either way before the buttons are refreshed.
void TFrmPrintTask::readTask()
{
    {
        // The end day is taken whole; written with two decimals it becomes the next midnight.
        const QSignalBlocker block(dtpEnd);
        // Blocked so that moving the end to 23:59:59 does not call readTask again through
        // dtpEndChange. An end at 14:00 becomes 23:59:59 of the same day, so tasks created later
        // that day are listed.
        dtpEnd->setDateTime(QDateTime(dtpEnd->date(), QTime(23, 59, 59)));
    }
    const int status = cbxZT->currentIndex();
    ADOData->setSQLText(TaskStore::ListStatement(dtpStart->dateTime(), dtpEnd->dateTime(), status));
    const int n = ADOData->GetData(frmDbConnect->con);
    if (n > 0) {
        gridTask->BeginUpdate();
        gridTask->ClearRows();
        // The grid is sized from n before the walk, and row follows the cursor.
        gridTask->SetRows(n);
        int row = 0;
        for (ADOData->First(); !ADOData->Eof(); ADOData->Next(), ++row) {
            const int total = ADOData->ValuesInt(QStringLiteral("Total"));
            const int finish = ADOData->ValuesInt(QStringLiteral("Finish"));
            gridTask->SetCellPicture(row, TaskGrid::Icon, 3);
            gridTask->SetCellText(row, TaskGrid::TaskName, ADOData->ValuesStr(QStringLiteral("TaskName")));
            gridTask->SetCellText(row, TaskGrid::CreateTime,
                                  ADOData->ValuesStr(QStringLiteral("CreateTime")));
            gridTask->SetCellInt(row, TaskGrid::Total, total);
            gridTask->SetCellInt(row, TaskGrid::Finished, finish);
            gridTask->SetCellInt(row, TaskGrid::UnFinished, total - finish);
            gridTask->SetCellProgress(row, TaskGrid::Progress, TaskStore::Progress(finish, total));
            gridTask->SetCellText(row, TaskGrid::Status,
                                  TaskStore::StatusText(ADOData->ValuesInt(QStringLiteral("Status"))));
            gridTask->SetCellText(row, TaskGrid::XH, ADOData->ValuesStr(QStringLiteral("XH")));
            gridTask->SetCellText(row, TaskGrid::Mail, ADOData->ValuesStr(QStringLiteral("Mail")));
            gridTask->SetCellText(row, TaskGrid::MailID, ADOData->ValuesStr(QStringLiteral("MailID")));
            gridTask->SetCellText(row, TaskGrid::DirName, ADOData->ValuesStr(QStringLiteral("DirName")));
            gridTask->SetCellText(row, TaskGrid::DirID, ADOData->ValuesStr(QStringLiteral("DirID")));
        }
        gridTask->EndUpdate();
    } else {
        gridTask->ClearRows();
    }
    // Also called on an empty grid; the buttons then follow from rowCount 0.
    gridTask->SelectRow(0);
    UpdateToolBarState();
}

// Each toolbar button and its menu twin share one state: delete, details and preview need a
// selection, print needs the task's run idle, pause needs it printing, and continue is decided in
// UpdateContinueState.
void TFrmPrintTask::UpdateToolBarState()
{
    const bool sel = gridTask->rowCount() > 0 && gridTask->SelectedRow() >= 0;
    // xh is 0 without a selection, and it is only used together with sel.
    const int xh = sel ? gridTask->CellInt(gridTask->SelectedRow(), QStringLiteral("XH")) : 0;
    btnDel->setEnabled(sel);
    btnShow->setEnabled(sel);
    // A task prints in one run at a time; "暂停" belongs to the selected task's run, so every run
    // can be paused from its own row whatever was clicked meanwhile.
    btnStart->setEnabled(sel && !TPrintThread::TaskBusy(xh));
    pmmDel->setEnabled(btnDel->isEnabled());
    N8->setEnabled(btnShow->isEnabled());
    pmmPreview->setEnabled(sel);
    U1->setEnabled(btnStart->isEnabled());
    btnStop->setEnabled(sel && TPrintThread::TaskPrinting(xh));
    S1->setEnabled(btnStop->isEnabled());
    UpdateContinueState();
}

// Continue needs unprinted letters by the grid's own count and no busy run. The count is the grid
// cell, so it is only as fresh as the last reload or progress report.
void TFrmPrintTask::UpdateContinueState()
{
    const int row = gridTask->rowCount() > 0 ? gridTask->SelectedRow() : -1;
    const bool enabled = row >= 0 && gridTask->CellInt(row, TaskGrid::UnFinished) > 0 &&
                         !TPrintThread::TaskBusy(gridTask->CellInt(row, TaskGrid::XH));
    btnContinue->setEnabled(enabled);
    C1->setEnabled(enabled);
}

// Appends a row for a task just stored, with nothing finished and status code 0, without
// reloading, so the row shows even outside the current filter. It returns the row so the caller
// can select it.
int TFrmPrintTask::AddTaskRow(const TNewTask &task)
{
    const int row = gridTask->AddRow();
    gridTask->SetCellPicture(row, TaskGrid::Icon, 3);
    gridTask->SetCellText(row, TaskGrid::TaskName, task.name);
    gridTask->SetCellText(row, TaskGrid::CreateTime, DateTimeToText(task.createTime));
    gridTask->SetCellInt(row, TaskGrid::Total, task.total);
    gridTask->SetCellInt(row, TaskGrid::Finished, 0);
    gridTask->SetCellInt(row, TaskGrid::UnFinished, task.total);
    gridTask->SetCellProgress(row, TaskGrid::Progress, 0);
    gridTask->SetCellText(row, TaskGrid::Status, TaskStore::StatusText(0));
    gridTask->SetCellInt(row, TaskGrid::XH, task.xh);
    gridTask->SetCellText(row, TaskGrid::Mail, task.mail);
    gridTask->SetCellInt(row, TaskGrid::MailID, task.mailID);
    gridTask->SetCellText(row, TaskGrid::DirName, task.dir);
    gridTask->SetCellInt(row, TaskGrid::DirID, task.dirID);
    return row;
}

// Compares the hidden XH text with the number as text, 42 as "42". It returns -1 when the task is
// not listed, as after a reload with another filter or a deletion.
int TFrmPrintTask::RowOfTask(int xh) const
{
    const QString key = QString::number(xh);
    for (int row = 0; row < gridTask->rowCount(); ++row)
        if (gridTask->CellText(row, TaskGrid::XH) == key)
            return row;
    return -1;
}

void TFrmPrintTask::gridTaskCellClick(int column, int row)
{
    Q_UNUSED(column)
    Q_UNUSED(row)
    UpdateToolBarState();
}

void TFrmPrintTask::gridTaskDblClick(int column, int row)
{
    Q_UNUSED(column)
    Q_UNUSED(row)
    if (btnShow->isEnabled())
        btnShowClick();
}

// While a failure note is pending it is appended after every message, so a run's later status does
// not hide it.
void TFrmPrintTask::tell(const QString &text)
{
    Q_EMIT StatusMessage(FFailureNote.isEmpty() ? text : text + QStringLiteral("；") + FFailureNote);
}

// Called when the seller starts a new task, a run or a pause: the note is dropped and the failure
// count starts again from 0.
void TFrmPrintTask::seenByTheSeller()
{
    FFailureNote.clear();
    FFailedLetters = 0;
}

// The dialog lives only in this block. StoreTask runs after accept, while the dialog and its grid
// rows still exist, and a stored task is added as a new, selected and visible row.
void TFrmPrintTask::btnInsertClick()
{
    seenByTheSeller();
    {
        TfrmAddTask dialog(this);
        if (dialog.exec() == QDialog::Accepted) {
            TNewTask task;
            QString error;
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const bool stored = dialog.StoreTask(task, &error);
            QApplication::restoreOverrideCursor();
            if (!stored) {
                PubFunc->ShowMsg(QStringLiteral("保存失败！|原因如下：") + error);
            } else {
                const int row = AddTaskRow(task);
                gridTask->SelectRow(row);
                gridTask->ScrollToRow(row);
            }
        }
    }
    UpdateToolBarState();
}

// Refuses while a run of the task is busy, asks, deletes by number, then removes the row.
void TFrmPrintTask::btnDelClick()
{
    const int row = gridTask->SelectedRow();
    if (row < 0)
        return;
    // The run would go on printing the letters of a task that is gone.
    if (TPrintThread::TaskBusy(gridTask->CellInt(row, TaskGrid::XH))) {
        PubFunc->ShowMsg(QStringLiteral("任务正在打印，请先暂停！"));
        return;
    }
    if (!PubFunc->QMsg(QStringLiteral("是否删除所选任务？")))
        return;
    // By the task's number: names repeat once a task of the day was deleted.
    QString error;
    if (!TaskStore::DeleteTask(frmDbConnect->con, gridTask->CellInt(row, TaskGrid::XH), &error)) {
        PubFunc->ShowMsg(QStringLiteral("删除失败！|原因如下：") + error);
        return;
    }
    gridTask->DeleteRow(row);
    // After a deletion the last row, not the deleted row's neighbour, is selected.
    if (gridTask->rowCount() > 0)
        gridTask->SelectRow(gridTask->rowCount() - 1);
    UpdateToolBarState();
}

// A modal details dialog for the selected task. FillDetails runs before exec, so the dialog is in
// details mode by its first show.
void TFrmPrintTask::btnShowClick()
{
    const int row = gridTask->SelectedRow();
    if (row < 0)
        return;
    TfrmAddTask dialog(this);
    FillDetails(dialog, row);
    dialog.exec();
}

// Reads the selected task's recipient with the lowest ID and previews the task's template for that
// recipient.
void TFrmPrintTask::pmmPreviewClick()
{
    const int row = gridTask->SelectedRow();
    if (row < 0)
        return;
    // The first letter a run prints.
    TADOData data;
    const int taskXH = gridTask->CellInt(row, TaskGrid::XH);
    data.setSQLText(FormatSQL(
        QStringLiteral("SELECT ID, receiverName, dealCode FROM Tab_Client WHERE taskID = %d ORDER BY ID"),
        {taskXH}));
    if (data.GetData(frmDbConnect->con) <= 0) {
        PubFunc->ShowMsg(QStringLiteral("该任务没有收信人。"));
        return;
    }
    const QString name = data.ValuesStr(QStringLiteral("receiverName"));
    const int clientID = data.ValuesInt(QStringLiteral("ID"));
    const quint64 hand = LetterMerge::HandSeed(taskXH, data.ValuesStr(QStringLiteral("dealCode")), clientID);
    // The values are read before Close ends the query.
    data.Close();
    if (!TPrintThread::PreviewLetter(gridTask->CellInt(row, TaskGrid::MailID), name, hand, clientID))
        PubFunc->ShowMsg(QStringLiteral("模板没有内容，无法预览。"));
}

// The status callback holds a QPointer to this page, so a reprint answered after the page is gone
// drops its message instead of emitting on a destroyed object.
void TFrmPrintTask::FillDetails(TfrmAddTask &dialog, int row)
{
    dialog.ShowDetails(gridTask->CellInt(row, TaskGrid::XH), gridTask->CellInt(row, TaskGrid::MailID),
                       gridTask->CellText(row, TaskGrid::Mail), gridTask->CellText(row, TaskGrid::DirName),
                       FJobWatch, [page = QPointer<TFrmPrintTask>(this)](const QString &text) {
                           if (page)
                               Q_EMIT page->StatusMessage(text);
                       });
}

// There are three checks: no busy run (without a message), at least one recipient, and a template
// that has letter content.
bool TFrmPrintTask::canPrint(int row)
{
    const int xh = gridTask->CellInt(row, TaskGrid::XH);
    // Checked again: a run may have started or the row changed since the toolbar was set.
    if (TPrintThread::TaskBusy(xh))
        return false;
    ADOData->setSQLText(
        FormatSQL(QStringLiteral("select count(*) as n from Tab_Client where TaskID = %d"), {xh}));
    // A failed count query counts as no recipients.
    const int recipients =
        ADOData->GetData(frmDbConnect->con) > 0 ? ADOData->ValuesInt(QStringLiteral("n")) : 0;
    ADOData->Close();
    if (recipients == 0) {
        PubFunc->ShowMsg(QStringLiteral("该任务没有收信人！"));
        return false;
    }
    TRichDocument letter;
    TPrintThread::LoadTemplate(frmDbConnect->con, gridTask->CellInt(row, TaskGrid::MailID), letter);
    if (!TemplateStore::HasLetter(letter)) {
        PubFunc->ShowMsg(TemplateStore::NoLetterText());
        return false;
    }
    return true;
}

// When some letters are already printed, asks which to print, with the last button, No, as the
// default.
void TFrmPrintTask::btnStartClick()
{
    const int row = gridTask->SelectedRow();
    if (row < 0 || !canPrint(row))
        return;
    // Letters already out are printed again only when the seller says so; Enter keeps them.
    const int xh = gridTask->CellInt(row, TaskGrid::XH);
    ADOData->setSQLText(
        FormatSQL(QStringLiteral("select count(*) as n from Tab_Client where TaskID = %d"), {xh}));
    const int total = ADOData->GetData(frmDbConnect->con) > 0 ? ADOData->ValuesInt(QStringLiteral("n")) : 0;
    ADOData->Close();
    const int unprinted = TPrintThread::UnprintedCount(frmDbConnect->con, xh);
    // printed is derived: total from Tab_Client minus TPrintThread's unprinted count; for example
    // 10 - 4 = 6.
    const int printed = total - unprinted;
    bool onlyUnprinted = false;
    if (printed > 0) {
        QStringList buttons{QStringLiteral("是(&Y)")};
        if (unprinted > 0)
            buttons << QStringLiteral("继续打印(&C)");
        buttons << QStringLiteral("否(&N)");
        const int answer =
            PubFunc->QChoose(QStringLiteral("该任务已打印 %1 封信件，是否全部重新打印？").arg(printed),
                             buttons, int(buttons.size()) - 1);
        // With 10 recipients and 4 unprinted, the buttons are Yes, Continue and No: answer 0
        // prints all, 1 prints the 4, and 2 stops. With none unprinted only Yes and No remain, so
        // answer 1 is No and stops. Any answer other than these returns too.
        if (answer == 1 && unprinted > 0)
            onlyUnprinted = true;
        else if (answer != 0)
            return;
    }
    startRun(onlyUnprinted);
}

// The same checks as print, but without the question: only unprinted letters are printed.
void TFrmPrintTask::btnContinueClick()
{
    const int row = gridTask->SelectedRow();
    if (row < 0 || !canPrint(row))
        return;
    startRun(true);
}

// Warns about unknown placeholders in the selected task's template, then creates a TPrintThread
// for the selected row, wires its signals and starts it.
void TFrmPrintTask::startRun(bool onlyUnprinted)
{
    seenByTheSeller();
    if (const int selected = gridTask->SelectedRow(); selected >= 0) {
        const QStringList unknown =
            LetterMerge::UnknownPlaceholders(frmDbConnect->con, gridTask->CellInt(selected, TaskGrid::MailID),
                                             gridTask->CellInt(selected, TaskGrid::XH));
        if (!unknown.isEmpty() && !PubFunc->QMsg(LetterMerge::UnknownPlaceholderMessage(unknown) +
                                                 QStringLiteral("|是否继续打印？")))
            return;
    }
    // The selection is read again after the question; with no selection no run starts.
    const int row = gridTask->SelectedRow();
    if (row < 0)
        return;
    // Runs of other tasks, paused or still printing, go on untouched.
    auto *run = new TPrintThread;
    run->setMailID(gridTask->CellInt(row, TaskGrid::MailID));
    run->setTaskXH(gridTask->CellInt(row, TaskGrid::XH));
    run->setgridTask(gridTask);
    run->setSelectRow(row);
    run->setOnlyUnprinted(onlyUnprinted);
    run->setJobWatch(FJobWatch);
    // The run has left the list of runs when it is destroyed: the buttons follow its end.
    connect(run, &QObject::destroyed, this, &TFrmPrintTask::UpdateToolBarState);
    connect(run->Run(), &TPrintRun::TaskProgress, this, &TFrmPrintTask::showTaskProgress);
    connect(run->Run(), &TPrintRun::LettersFailed, this, &TFrmPrintTask::lettersFailed);
    const QString name = gridTask->CellText(row, TaskGrid::TaskName);
    // The first argument is ignored. A report of 5 sent, 3 settled and 10 in all is shown under
    // the task name captured when the run started.
    connect(run->Run(), &TPrintRun::JobsProgress, this, [this, name](int, int sent, int settled, int total) {
        tell(QStringLiteral("任务 %1：已发送 %2 / 已完成 %3 / 共 %4")
                 .arg(name)
                 .arg(sent)
                 .arg(settled)
                 .arg(total));
    });
    // DirectConnection: the lambda reads the run's results on the thread that emits RunEnded. Only
    // tell and the message box, which touch widgets, are posted to this page with a queued
    // invokeMethod.
    connect(
        run, &TPrintThread::RunEnded, this,
        [this, run, name] {
            // On the run's thread, where its outcome is complete; told on the interface thread.
            QString text = RunEndText(name, run->LettersPrinted(), run->LettersSkipped(),
                                      run->DialogCancelled(), run->Paused(), run->LastError());
            // The print note is added only when at least one letter was printed.
            if (!run->PrintNote().isEmpty() && run->LettersPrinted() > 0)
                text += QStringLiteral("（%1）").arg(run->PrintNote());
            // Sent is not printed: the jobs still at the printer are followed on.
            if (const qsizetype pending = run->Run()->UnsettledJobs().size(); pending > 0)
                text += QStringLiteral("，%1 封在打印队列中").arg(pending);
            if (const QString empty = run->Run()->EmptyPlaceholderNote(); !empty.isEmpty())
                text += QStringLiteral("；") + empty;
            // A failure the seller did not choose is said in a box too: the status bar is easy to miss.
            const QString error = run->WaitDeclined() ? QString() : run->LastError();
            QMetaObject::invokeMethod(
                this,
                [this, text, error] {
                    tell(text);
                    if (!error.isEmpty())
                        PubFunc->ShowMsg(QStringLiteral("打印失败！|原因如下：") + error);
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    // Shown each time the run reports waiting, with the run's message in brackets.
    connect(run, &TPrintThread::QueueWaiting, this, [this, name](const QString &message) {
        tell(QStringLiteral("任务 %1 等待打印机恢复（%2）").arg(name, message));
    });
    // Only the newest run is kept here. Earlier runs go on, and TPrintThread's static calls reach
    // them by task number.
    FPrintThread = run;
    run->start();
    UpdateToolBarState();
}

// The checks run in order: cancelled comes first, then an error, then a pause. The counts mention
// skipped letters only when there are some. For example, 8 printed, 2 skipped and paused gives "任务
// X 已暂停：已打印 8 封，跳过 2 封".
QString TFrmPrintTask::RunEndText(const QString &taskName, int printed, int skipped, bool cancelled,
                                  bool paused, const QString &error)
{
    if (cancelled)
        return QStringLiteral("任务 %1 已取消打印").arg(taskName);
    QString counts = QStringLiteral("已打印 %1 封").arg(printed);
    if (skipped > 0)
        counts += QStringLiteral("，跳过 %1 封").arg(skipped);
    if (!error.isEmpty())
        return QStringLiteral("任务 %1 打印中断（%2）：%3").arg(taskName, error, counts);
    if (paused)
        return QStringLiteral("任务 %1 已暂停：%2").arg(taskName, counts);
    return QStringLiteral("任务 %1 打印结束：%2").arg(taskName, counts);
}

// Pauses the selected task's run by task number, then refreshes the buttons.
void TFrmPrintTask::btnStopClick()
{
    seenByTheSeller();
    const int row = gridTask->SelectedRow();
    if (row >= 0)
        TPrintThread::PauseTask(gridTask->CellInt(row, TaskGrid::XH));
    UpdateToolBarState();
}

// A new task needs no selection, so the toolbar command is called directly.
void TFrmPrintTask::pmmAddClick()
{
    btnInsertClick();
}

// The menu twins call their toolbar command only while its button is enabled, so they obey the
// same selection and run checks.
void TFrmPrintTask::pmmDelClick()
{
    if (btnDel->isEnabled())
        btnDelClick();
}

void TFrmPrintTask::N8Click()
{
    if (btnShow->isEnabled())
        btnShowClick();
}

void TFrmPrintTask::U1Click()
{
    if (btnStart->isEnabled())
        btnStartClick();
}

void TFrmPrintTask::C1Click()
{
    if (btnContinue->isEnabled())
        btnContinueClick();
}

void TFrmPrintTask::S1Click()
{
    if (btnStop->isEnabled())
        btnStopClick();
}
