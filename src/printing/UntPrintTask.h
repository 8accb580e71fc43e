#pragma once

#include "printing/TaskStore.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class TDataGrid;
class TfrmAddTask;
class TJobWatch;
class TPrintThread;

// The task list's columns, for every code that reads or writes its cells.
namespace TaskGrid {
inline const QString Icon = QStringLiteral("nxmgclmnICON");
inline const QString TaskName = QStringLiteral("TaskName");
inline const QString CreateTime = QStringLiteral("CreateTime");
inline const QString DirName = QStringLiteral("DirName");
inline const QString Mail = QStringLiteral("Mail");
inline const QString Total = QStringLiteral("Total");
inline const QString Finished = QStringLiteral("Finished");
inline const QString UnFinished = QStringLiteral("UnFinished");
inline const QString Progress = QStringLiteral("progress");
inline const QString Status = QStringLiteral("Status");
inline const QString XH = QStringLiteral("XH");
inline const QString MailID = QStringLiteral("MailID");
inline const QString DirID = QStringLiteral("DirID");
} // namespace TaskGrid

// The print task list: the tasks of a period and state with their counts and progress; tasks are
// created, printed, paused, inspected and deleted from here.
class TFrmPrintTask : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmPrintTask(QWidget *parent = nullptr);
    // Stops the runs after their current letters and waits for them.
    ~TFrmPrintTask() override;

    // Reloads the grid with the current filters (the data maintenance calls it after a clean-up).
    void readTask();
    void UpdateToolBarState();
    // Appends the grid row of a newly created task; returns its index.
    int AddTaskRow(const TNewTask &task);
    // The grid row of a task by its number, -1 when the list does not show it. A print run finds
    // its row this way, so a reload or a deletion meanwhile does not send it to another task.
    int RowOfTask(int xh) const;
    // Puts the dialog into view mode with the recipients of the task in grid row `row`.
    void FillDetails(TfrmAddTask &dialog, int row);
    // "继续打印" is offered for a selected task with letters still to print and no run of its own.
    void UpdateContinueState();

    QToolBar *tlbTask = nullptr;
    QToolButton *btnInsert = nullptr;
    QToolButton *btnDel = nullptr;
    QToolButton *btnShow = nullptr;
    QToolButton *btnStart = nullptr;
    QToolButton *btnContinue = nullptr;
    QToolButton *btnStop = nullptr;
    QToolButton *btnBtnHelp = nullptr;
    QToolButton *btnBtnClose = nullptr;

    QComboBox *CBoxDate = nullptr;
    QDateTimeEdit *dtpStart = nullptr;
    QDateTimeEdit *dtpEnd = nullptr;
    QComboBox *cbxZT = nullptr;

    TDataGrid *gridTask = nullptr;
    QMenu *pmTask = nullptr;
    QAction *pmmAdd = nullptr;
    QAction *pmmDel = nullptr;
    QAction *N8 = nullptr;
    QAction *U1 = nullptr;
    QAction *C1 = nullptr;
    QAction *S1 = nullptr;
    QAction *pmmPreview = nullptr; // 预览首封信件

    // The most recently started run; empty once it has ended.
    QPointer<TPrintThread> FPrintThread;
    // Follows the print jobs of every run started here while the page exists.
    TJobWatch *FJobWatch = nullptr;

    // The status-bar line of a run that has ended.
    static QString RunEndText(const QString &taskName, int printed, int skipped, bool cancelled, bool paused,
                              const QString &error);

Q_SIGNALS:
    // A line for the window's status bar: a run's end, a letter printed again.
    void StatusMessage(const QString &text);

private:
    // The marks of letters whose jobs failed were taken back: the row shows the stored counters.
    void lettersFailed(int taskXH, int count);
    // A run's counters of its task, shown in the task's row.
    void showTaskProgress(int taskXH, int finished, int total, bool completed);
    // A task prints when it has recipients and its template shows a letter; says why not.
    bool canPrint(int row);
    void startRun(bool onlyUnprinted);
    // A line for the status bar, with the note of failed letters while it stands.
    void tell(const QString &text);
    // The seller acted: the note of failed letters has been seen.
    void seenByTheSeller();

    QString FFailureNote;
    int FFailedLetters = 0;

public Q_SLOTS:
    void CBoxDateChange();
    void dtpStartChange();
    void dtpEndChange();
    void cbxZTChange();
    void gridTaskCellClick(int column, int row);
    void gridTaskDblClick(int column, int row);
    void btnInsertClick();
    void btnDelClick();
    void btnShowClick();
    void btnStartClick();
    void btnStopClick();
    void btnContinueClick();
    void pmmAddClick();
    void pmmDelClick();
    void N8Click();
    void U1Click();
    void C1Click();
    void S1Click();
    // The selected task's first letter in the preview window.
    void pmmPreviewClick();
};
