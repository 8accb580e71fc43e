#pragma once

#include "printing/ImportCheck.h"
#include "printing/TaskStore.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class TDataGrid;

// The new-task dialog: template, group and the recipients read from an order sheet. In view mode
// (FType 1) it is the task details window.
class TfrmAddTask : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAddTask(QWidget *parent = nullptr);
    ~TfrmAddTask() override;

    // Fills the two lists when the dialog is for a new task (also called without showing it).
    void FormShow();
    void LoadMailList();
    void LoadDirList();
    // Number for a new task: MAX+1, 0 on an empty table, 1 when the query fails.
    int NewTaskXH();
    // Sequence number of a new task within today, as text.
    QString NextDaySequence();

    // The chosen template and group; -1 when none is chosen.
    int MailIndex() const;
    int DirIndex() const;
    // Selects the template / group with this number; false when the list has none.
    bool SelectMail(int xh);
    bool SelectDir(int id);
    // The message for a missing choice, empty when template and group are chosen.
    QString MissingChoice() const;

    // Checks the rows of gridClient (empty names and codes, repeated codes), draws the problem
    // rows in red and shows the summary in lblCheck. Runs after a sheet is read.
    void CheckImport();
    const ImportCheck::TResult &ImportResult() const { return FCheck; }
    // The name and code of every row of gridClient.
    QList<ImportCheck::TRow> GridRows() const;

    // Stores the task and its recipients all-or-nothing and fills `task`; false with the reason.
    bool StoreTask(TNewTask &task, QString *error);

    // Reads an order sheet into gridClient; tests and the command line may put another reader here.
    using TSheetReader = std::function<bool(const QString &, TDataGrid *, QLabel *, QProgressBar *)>;
    TSheetReader sheetReader;

    int FType = 0;
    QStringList FMaiXhlList;
    QStringList FDirList;

    QLabel *lblMail = nullptr;
    QComboBox *cbxMail = nullptr;
    QLabel *lblDir = nullptr;
    QComboBox *cbxDir = nullptr;
    QLabel *lblFile = nullptr;
    QWidget *DlgFile = nullptr;
    QLineEdit *edtFile = nullptr;
    QToolButton *btnBrowse = nullptr;
    TDataGrid *gridClient = nullptr;
    QLabel *lbl1 = nullptr;
    QProgressBar *Progress = nullptr;
    QLabel *lblCheck = nullptr;
    // Details only: reprints the selected recipient's letter (hidden in a new-task dialog).
    QPushButton *btnReprint = nullptr;
    QPushButton *btnPreview = nullptr; // details: the selected recipient's letter
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

public Q_SLOTS:
    void btnBrowseClick();
    // Runs when the browse dialog closes; reads the sheet when a file was chosen.
    void DlgFileDialogExit(bool fileChosen);
    void btnOKClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void storeRecipients(const TNewTask &task);
    bool m_shown = false;
    ImportCheck::TResult FCheck;
};
