#pragma once

#include "customers/OrderColumns.h"
#include "customers/OrderSheetGrid.h"
#include "printing/ImportCheck.h"
#include "printing/TaskStore.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStringListModel;
class QToolButton;
class TJobWatch;
class TDataGrid;
class TSheetReader;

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

    // Stores the task and its recipients all-or-nothing and fills `task`; false with the reason.
    [[nodiscard]] bool StoreTask(TNewTask &task, QString *error);

    // Reads an order sheet into gridClient; tests may put another reader here. Without one the
    // dialog reads the sheet itself, offers the choice of columns and asks whether an order's
    // product rows become one recipient.
    using TSheetReader = std::function<bool(const QString &, TDataGrid *, QLabel *, QProgressBar *)>;
    TSheetReader sheetReader;
    // Reads the file into gridClient and checks it; false when it could not be read.
    bool ReadSheet(const QString &fileName);

    // The columns the eight fields are read from, and the choice of one by the seller, which
    // re-fills the grid at once and is remembered for the chosen group.
    const TOrderColumns &Columns() const { return FColumns; }
    void SetFieldColumn(int field, int column);
    QString ColumnsText(int field) const;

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
    // The choice of columns, shown once a sheet is read: one drop-down per field.
    QWidget *pnlColumns = nullptr;
    std::array<QComboBox *, OrderFields::Count> cbxColumns{};
    // Details only: reprints the selected recipient's letter (hidden in a new-task dialog).
    QPushButton *btnReprint = nullptr;
    QPushButton *btnPreview = nullptr; // details: the selected recipient's letter
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // Makes the dialog the details window of stored task `taskXH`: template and group shown, the
    // recipients with their printed marks and their print jobs as `jobs` reports them; "补打" and
    // "预览" act on the selected recipient. `status` gets the lines for the main window's status
    // bar, also once the dialog has closed.
    using TStatusLine = std::function<void(const QString &text)>;
    void ShowDetails(int taskXH, int mailXH, const QString &mail, const QString &dir, TJobWatch *jobs,
                     TStatusLine status = {});

public Q_SLOTS:
    void btnBrowseClick();
    // Runs when the browse dialog closes; reads the sheet when a file was chosen.
    void DlgFileDialogExit(bool fileChosen);
    void btnOKClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refill();
    void loadRecipients();
    void showJobs();
    void updateDetailsState();
    void reprintSelected();
    void previewSelected();
    void showColumns();
    void applyRemembered();
    // Asks whether the orders on several rows become one recipient each, unless merged already.
    void askMerge();
    bool m_shown = false;
    ImportCheck::TResult FCheck;
    // The sheet read last, kept so that another choice of columns re-fills the grid at once.
    std::unique_ptr<::TSheetReader> FSheet;
    QStringList FHeader;
    TOrderColumns FColumns;
    bool FMerged = false;
    TOrderFill FFill;
    QStringListModel *FColumnNames = nullptr;
    // Details: the task shown and where its print jobs are followed.
    int FTaskXH = 0;
    int FMailXH = 0;
    QPointer<TJobWatch> FJobs;
    TStatusLine FStatus;
};
