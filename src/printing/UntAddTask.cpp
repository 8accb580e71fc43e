/*
 * Builds a new print task from a chosen template, a chosen group and the rows of an order sheet,
 * and also serves as the details window of a stored task once ShowDetails sets FType to 1. In
 * new-task mode the first show fills the template and group lists from the database. Choosing a
 * file reads the sheet into FSheet and matches its columns to the order fields. refill then fills
 * gridClient and runs CheckImport, whose FCheck result colours problem rows and gates btnOKClick.
 * Changing a field's column or the group re-fills the grid and may ask to merge an order's product
 * rows, and the caller stores the accepted dialog with StoreTask. In details mode the recipients
 * come from TAB_CLIENT, job states from the job store, and a timer keeps the reprint and preview
 * buttons in step with the task's run.
 */
#include "printing/UntAddTask.h"

#include "customers/ColumnMemory.h"
#include "customers/RecipientTable.h"
#include "data/SqlFormat.h"
#include "data/UntADOData.h"
#include "data/UntPUBFunc.h"
#include "platform/grid/TDataGrid.h"
#include "platform/sheet/SheetReader.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/UntRes.h"
#include "printing/CupsJobs.h"
#include "printing/JobStore.h"
#include "printing/JobWatch.h"
#include "printing/LetterMerge.h"
#include "printing/UntPrintThread.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

namespace {
// Let the window repaint this often while recipients are stored.
constexpr int RepaintEvery = 2000;

// The recipient columns as the window shows them: width (-1 the default), shown, header alignment.
void addRecipientColumns(TDataGrid *grid)
{
    using namespace RecipientTable;
    // One column's look. A default TLook keeps the grid's default width, shows the column and
    // aligns its header left and vertically centred, so only the columns that differ are set
    // below.
    struct TLook
    {
        int width = -1;
        bool visible = true;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };
    const Qt::Alignment centred = Qt::AlignCenter;
    // Value-initialised, so every column not named below keeps the TLook defaults; the array is
    // indexed by the RecipientTable column values, each of which must be below Count.
    std::array<TLook, Count> looks{};
    looks[Icon].width = 20;
    looks[ReceiverName].alignment = centred;
    looks[ReceiverAddress] = {120, true, centred};
    looks[BuyerName].visible = false;
    looks[DealState].visible = false;
    looks[CreateTime].width = 110;
    looks[PayTime].width = 110;
    looks[TenpayCode].visible = false;
    looks[Printed] = {60, false, centred};
    looks[ID].visible = false;
    looks[SheetRow].visible = false;
    looks[SheetTexts].visible = false;
    // Names, captions and kinds come from the shared recipient column table, and the loop adds
    // them in the table's order, so grid column c gets looks[c].
    const TColumnTable columns = make();
    for (int c = 0; c < Count; ++c) {
        const TLook &look = looks.at(size_t(c));
        grid->AddColumn(columns.columnName(c), columns.caption(c), columns.columnKind(c), look.width,
                        look.visible, look.alignment);
    }
}
} // namespace

// Builds the whole window in code: a header strip with template, group and file choice, the hidden
// column-choice panel, the recipient grid, the check summary, and a bottom row of progress and
// buttons. Nothing is read from the database here; that waits for the first show.
TfrmAddTask::TfrmAddTask(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAddTask"));
    setWindowTitle(QStringLiteral("添加任务"));
    QFont dialogFont(QStringLiteral("宋体"));
    dialogFont.setPixelSize(12);
    setFont(dialogFont);
    // The window keeps this one size, matching the fixed-size hint given to QDialog.
    setFixedSize(770, 473);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 8);
    layout->setSpacing(6);

    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("pnlTop"));
    header->setFrameShape(QFrame::StyledPanel);
    auto *strip = new QHBoxLayout(header);
    strip->setContentsMargins(8, 6, 8, 6);
    lblMail = new QLabel(QStringLiteral("信件模板："), header);
    cbxMail = new QComboBox(header);
    cbxMail->setObjectName(QStringLiteral("cbxMail"));
    cbxMail->setMinimumWidth(150);
    lblMail->setBuddy(cbxMail);
    lblDir = new QLabel(QStringLiteral("分组："), header);
    cbxDir = new QComboBox(header);
    cbxDir->setObjectName(QStringLiteral("cbxDir"));
    cbxDir->setMinimumWidth(120);
    lblDir->setBuddy(cbxDir);
    lblFile = new QLabel(QStringLiteral("文件路径："), header);
    DlgFile = new QWidget(header);
    DlgFile->setObjectName(QStringLiteral("DlgFile"));
    auto *fileBox = new QHBoxLayout(DlgFile);
    fileBox->setContentsMargins(0, 0, 0, 0);
    fileBox->setSpacing(2);
    edtFile = new QLineEdit(DlgFile);
    edtFile->setObjectName(QStringLiteral("edtFile"));
    btnBrowse = new QToolButton(DlgFile);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setText(QStringLiteral("..."));
    btnBrowse->setToolTip(QStringLiteral("选择订单表格"));
    fileBox->addWidget(edtFile, 1);
    fileBox->addWidget(btnBrowse);
    lblFile->setBuddy(edtFile);
    strip->addWidget(lblMail);
    strip->addWidget(cbxMail);
    strip->addSpacing(10);
    strip->addWidget(lblDir);
    strip->addWidget(cbxDir);
    strip->addSpacing(10);
    strip->addWidget(lblFile);
    strip->addWidget(DlgFile, 1);
    strip->addStretch(0); // keeps the lists at the left when the file box is hidden (details)
    layout->addWidget(header);

    // Which column of the sheet feeds each field; all drop-downs share one list of columns.
    pnlColumns = new QFrame(this);
    pnlColumns->setObjectName(QStringLiteral("pnlColumns"));
    auto *columnsGrid = new QGridLayout(pnlColumns);
    columnsGrid->setContentsMargins(4, 0, 4, 0);
    columnsGrid->setHorizontalSpacing(4);
    columnsGrid->setVerticalSpacing(3);
    // One model is shared by every column drop-down. ReadSheet replaces its list, so all the boxes
    // change together, and row 0 is the 'none' entry, which is why column 0 means no column.
    FColumnNames = new QStringListModel(this);
    for (int f = 0; f < OrderFields::Count; ++f) {
        auto *label = new QLabel(OrderFields::caption(f) + QStringLiteral(" ←"), pnlColumns);
        auto *box = new QComboBox(pnlColumns);
        box->setObjectName(QStringLiteral("cbxColumn%1").arg(f));
        box->setModel(FColumnNames);
        box->setMinimumWidth(90);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(8);
        box->setToolTip(QStringLiteral("从表格的哪一列读取%1").arg(OrderFields::caption(f)));
        label->setBuddy(box);
        cbxColumns.at(size_t(f)) = box;
        // Four fields per grid row, each label beside its box: field 5, for example, goes to row
        // 5/4 = 1, with the label in column (5%4)*2 = 2 and the box in column 3.
        columnsGrid->addWidget(label, f / 4, (f % 4) * 2, Qt::AlignRight);
        columnsGrid->addWidget(box, f / 4, (f % 4) * 2 + 1);
        // activated fires only on the user's choice, not on setCurrentIndex, so showColumns can
        // set the boxes without calling SetFieldColumn back. The index passed on is the row in
        // FColumnNames.
        connect(box, &QComboBox::activated, this,
                [this, f](int index) { HandleErrors([this, f, index] { SetFieldColumn(f, index); }); });
    }
    // Only the box columns 1, 3, 5 and 7 stretch, so extra width goes to the drop-downs and the
    // labels keep their size.
    for (int c = 1; c < 8; c += 2)
        columnsGrid->setColumnStretch(c, 1);
    pnlColumns->hide();
    layout->addWidget(pnlColumns);

    gridClient = new TDataGrid(this);
    gridClient->setObjectName(QStringLiteral("gridClient"));
    // The image list is set only when the shared resource form exists; without it the grid gets
    // none.
    if (FrmHISInhosRes)
        gridClient->SetImageList(FrmHISInhosRes->ilTreeImg());
    addRecipientColumns(gridClient);
    layout->addWidget(gridClient, 1);

    lblCheck = new QLabel(this);
    lblCheck->setObjectName(QStringLiteral("lblCheck"));
    lblCheck->hide();
    layout->addWidget(lblCheck);
    // Rows with a problem are drawn in red; the rule reads the last check.
    gridClient->SetRowColorRule(
        [this](int row) { return FCheck.problemRows.contains(row) ? QColor(Qt::red) : QColor(); });

    auto *bottom = new QHBoxLayout;
    lbl1 = new QLabel(QStringLiteral("进度："), this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl1->hide();
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setFixedWidth(300);
    Progress->hide();
    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消(&X)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // The reprint and preview buttons are built here but shown only by ShowDetails.
    btnReprint = new QPushButton(QStringLiteral("补打"), this);
    btnReprint->setObjectName(QStringLiteral("btnReprint"));
    btnReprint->setToolTip(QStringLiteral("重新打印所选收信人的信件"));
    btnReprint->setEnabled(false);
    btnReprint->hide();
    btnPreview = new QPushButton(QStringLiteral("预览"), this);
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    btnPreview->setToolTip(QStringLiteral("预览所选收信人的信件"));
    btnPreview->hide();
    bottom->addWidget(lbl1);
    bottom->addWidget(Progress);
    bottom->addStretch(1);
    bottom->addWidget(btnPreview);
    bottom->addWidget(btnReprint);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);

    connect(btnBrowse, &QToolButton::clicked, this, [this] { HandleErrors([this] { btnBrowseClick(); }); });
    // OK goes through btnOKClick, which accepts only after its checks; Cancel rejects at once.
    connect(btnOK, &QPushButton::clicked, this, &TfrmAddTask::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Another group may remember another choice of columns for the sheet already read.
    connect(cbxDir, &QComboBox::currentIndexChanged, this, [this] {
        // Signals raised while LoadDirList or ShowDetails fill the list also land here, and they
        // do nothing while no sheet is kept.
        if (FSheet)
            HandleErrors([this] { applyRemembered(); });
    });
}

TfrmAddTask::~TfrmAddTask() = default;

// FormShow runs on the first show only. m_shown keeps a later show from appending the template and
// group items a second time.
void TfrmAddTask::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmAddTask::FormShow()
{
    // In details mode ShowDetails has already put the stored task's names into the two lists, so
    // nothing is loaded.
    if (FType != 0)
        return;
    LoadMailList();
    LoadDirList();
}

// FMaiXhlList holds each template's key as text, at the same index as its combo item. MailIndex
// and StoreTask use this to map the chosen item back to a key. Items are appended, so the lists
// must be loaded once.
void TfrmAddTask::LoadMailList()
{
    int preselected = -1;
    const QList<TaskStore::TChoice> templates = TaskStore::EnabledTemplates(frmDbConnect->con, &preselected);
    for (const TaskStore::TChoice &choice : templates) {
        FMaiXhlList << QString::number(choice.key);
        cbxMail->addItem(choice.title);
    }
    // Without a default template nothing is chosen.
    cbxMail->setCurrentIndex(preselected);
}

// FDirList parallels cbxDir in the same way. The first group is chosen whenever there is one, so a
// new task starts with a group but may start without a template.
void TfrmAddTask::LoadDirList()
{
    for (const TaskStore::TChoice &choice : TaskStore::Groups(frmDbConnect->con)) {
        FDirList << QString::number(choice.key);
        cbxDir->addItem(choice.title);
    }
    if (cbxDir->count() > 0)
        cbxDir->setCurrentIndex(0);
}

int TfrmAddTask::NewTaskXH()
{
    return TaskStore::NextTaskXH(frmDbConnect->con);
}

// Today's date is taken from Clock, not from the database, and passed to the store.
QString TfrmAddTask::NextDaySequence()
{
    return TaskStore::NextDaySequence(frmDbConnect->con, Clock::today());
}

// The index is also checked against FMaiXhlList. In details mode cbxMail holds one item but the
// list stays empty, so MailIndex is -1 there, and so is DirIndex.
int TfrmAddTask::MailIndex() const
{
    const int index = cbxMail->currentIndex();
    return index >= 0 && index < FMaiXhlList.size() ? index : -1;
}

int TfrmAddTask::DirIndex() const
{
    const int index = cbxDir->currentIndex();
    return index >= 0 && index < FDirList.size() ? index : -1;
}

// Matches by key text: xh 12 is looked up as "12" in FMaiXhlList, and the combo moves to the same
// index. SelectDir works the same way on FDirList.
bool TfrmAddTask::SelectMail(int xh)
{
    const qsizetype index = FMaiXhlList.indexOf(QString::number(xh));
    if (index < 0)
        return false;
    cbxMail->setCurrentIndex(int(index));
    return true;
}

bool TfrmAddTask::SelectDir(int id)
{
    const qsizetype index = FDirList.indexOf(QString::number(id));
    if (index < 0)
        return false;
    cbxDir->setCurrentIndex(int(index));
    return true;
}

// The template is checked first, so with neither chosen only the template message is given.
QString TfrmAddTask::MissingChoice() const
{
    if (MailIndex() < 0)
        return QStringLiteral("请选择信件模板！");
    if (DirIndex() < 0)
        return QStringLiteral("请选择分组！");
    return {};
}

void TfrmAddTask::btnBrowseClick()
{
    // The box opens at the path in edtFile. An empty result leaves edtFile as it was and, through
    // DlgFileDialogExit, reads nothing.
    const QString fileName = Prompts().openFileName(
        this, QStringLiteral("打开订单表格"),
        QStringLiteral(
            "订单表格 (*.xlsx *.xlsm *.xls *.ods *.csv *.txt *.xml);;*.xls (*.xls);;*.xlsx (*.xlsx);;"
            "*.xlsm (*.xlsm);;*.ods (*.ods);;*.csv (*.csv);;*.txt (*.txt);;*.xml (*.xml);;所有文件 (*)"),
        edtFile->text(), QStringLiteral("所有文件 (*)"));
    if (!fileName.isEmpty())
        edtFile->setText(fileName);
    DlgFileDialogExit(!fileName.isEmpty());
}

void TfrmAddTask::DlgFileDialogExit(bool fileChosen)
{
    if (!fileChosen)
        return;
    ReadSheet(edtFile->text());
}

// There are two ways in. If a reader is set in sheetReader, it fills the grid itself: the kept
// sheet, the fill counts and the column panel are cleared, and only the check runs. Otherwise the
// sheet is opened here, kept in FSheet and matched to the fields before the grid is filled.
bool TfrmAddTask::ReadSheet(const QString &fileName)
{
    if (sheetReader) {
        FSheet.reset();
        FFill = {};
        pnlColumns->hide();
        const bool read = sheetReader(fileName, gridClient, lbl1, Progress);
        CheckImport();
        return read;
    }
    // Every column is kept, for the seller may choose others.
    std::unique_ptr<::TSheetReader> sheet = OpenOrderSheet(fileName, gridClient, lbl1, Progress);
    // A sheet that cannot be opened leaves FSheet, FHeader and FColumns as they were.
    if (!sheet)
        return false;
    FSheet = std::move(sheet);
    FHeader = OrderSheet::header(*FSheet);
    // A new sheet starts unmerged; askMerge may change that once the rows have been checked.
    FMerged = false;
    // Column names for the drop-downs: none, then every column of the sheet.
    QStringList names{QStringLiteral("（未选择）")};
    // At least eight columns are offered, more when the header or the used range is wider. A
    // header of 5 names in a sheet using 3 columns still lists columns 1 to 8, after the none
    // entry at row 0.
    const int columns = std::max(int(FHeader.size()), std::max(FSheet->usedRange().lastColumn, 8));
    names.reserve(columns + 1);
    for (int c = 1; c <= columns; ++c)
        names << TOrderColumns::columnLabel(c, FHeader);
    FColumnNames->setStringList(names);
    const int dir = DirIndex();
    // With a group chosen, that group's entry in ColumnMemory guides the match; without a group
    // the columns are recognised from the header alone.
    FColumns = OrderSheet::columnsOf(
        *FSheet, dir >= 0 ? ColumnMemory::columnsFor(frmDbConnect->con, TextToIntOrZero(FDirList.at(dir)))
                          : OrderSheet::TColumnChoice(&TOrderColumns::recognise));
    refill();
    // A product report is shown with no name, never with a product as the name: the seller sees
    // why and may still choose the name's column.
    if (FColumns.needsName())
        PubFunc->ShowMsg(TOrderColumns::missingNameMessage(FHeader));
    else
        askMerge();
    return true;
}

// Asks only while the sheet is unmerged, and only when the last check counted orders spread over
// several rows. A yes sets FMerged and re-fills, so the merged grid is checked again. A no leaves
// FMerged false, so a later change of columns or group asks again.
void TfrmAddTask::askMerge()
{
    if (FMerged || FCheck.lineItemOrders == 0 || !PubFunc->QMsg(FCheck.MergeQuestion()))
        return;
    FMerged = true;
    refill();
}

// Re-reads the kept sheet into the grid using the current columns and merge choice, then updates
// the drop-downs and the check. The wait cursor covers the fill only.
void TfrmAddTask::refill()
{
    if (!FSheet)
        return;
    lbl1->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FFill = FillOrderGrid(*FSheet, FColumns, FMerged, gridClient, Progress);
    QApplication::restoreOverrideCursor();
    lbl1->hide();
    showColumns();
    CheckImport();
}

// Each box shows its field's column as a row of FColumnNames, and its tooltip describes the match.
// The panel is shown in new-task mode only.
void TfrmAddTask::showColumns()
{
    for (int f = 0; f < OrderFields::Count; ++f) {
        QComboBox *box = cbxColumns.at(size_t(f));
        box->setCurrentIndex(FColumns.column(f));
        box->setToolTip(FColumns.describe(f, FHeader));
    }
    pnlColumns->setVisible(FType == 0);
}

// Picks the columns for the group just chosen. That is the group's remembered choice if it has
// one. Otherwise, if the current columns came from another group's memory, they are recognised
// afresh from the header. Otherwise the current columns stay, which may be the seller's own
// choice.
void TfrmAddTask::applyRemembered()
{
    const int dir = DirIndex();
    if (!FSheet || dir < 0)
        return;
    const std::optional<TOrderColumns> remembered = TOrderColumns::restore(
        ColumnMemory::load(frmDbConnect->con, TextToIntOrZero(FDirList.at(dir))), FHeader);
    TOrderColumns columns = FColumns;
    if (remembered)
        columns = *remembered;
    else if (FColumns.source() == TOrderColumns::Source::Remembered)
        columns = TOrderColumns::recognise(FHeader); // the other group's choice does not apply here
    // The header row belongs to the sheet, not to a group's choice, so it is carried over before
    // the comparison.
    columns.setHeaderRow(FColumns.headerRow());
    // A choice the seller just made stays unless the group has one of its own.
    const bool same = columns == FColumns;
    FColumns = columns;
    // Only a real change re-fills and asks about merging, so switching between groups with the
    // same columns leaves the grid alone.
    if (!same) {
        refill();
        askMerge();
    }
}

// Ignored without a kept sheet, for a field or column out of range, or when the field already
// reads that column. Column 0, the none entry, is accepted and clears the field.
void TfrmAddTask::SetFieldColumn(int field, int column)
{
    if (!FSheet || field < 0 || field >= OrderFields::Count || column < 0 ||
        column >= FColumnNames->rowCount() || FColumns.column(field) == column)
        return;
    FColumns.setColumn(field, column);
    refill();
    // Other columns may make other rows one order's products.
    askMerge();
}

QString TfrmAddTask::ColumnsText(int field) const
{
    return FColumns.describe(field, FHeader);
}

// The grid's own checks come from ImportCheck. The counts found by the fill (empty and summary
// rows, merged orders, time notes) are copied in from FFill, which ReadSheet clears when a test
// reader is used.
void TfrmAddTask::CheckImport()
{
    FCheck = ImportCheck::Check(gridClient->Table());
    FCheck.emptyRows = FFill.emptyRows;
    FCheck.summaryRows = FFill.summaryRows;
    FCheck.mergedOrders = FFill.mergedOrders;
    FCheck.timeNotes = OrderSheet::timeNotes(FFill);
    lblCheck->setText(FCheck.Summary());
    // The text is red only while Problems() is above 0; otherwise the style sheet is cleared, so
    // an earlier red does not linger.
    lblCheck->setStyleSheet(FCheck.Problems() > 0 ? QStringLiteral("color: #c00000;") : QString());
    lblCheck->show();
    // The row colour rule reads FCheck when it paints, so the viewport is repainted to show the
    // new problem rows.
    gridClient->viewport()->update();
}

// The dialog only accepts here; the caller stores the task afterwards through StoreTask.
void TfrmAddTask::btnOKClick()
{
    // Without a template or a group there is nothing to label the task with: say so and stay.
    const QString missing = MissingChoice();
    if (!missing.isEmpty()) {
        PubFunc->ShowMsg(missing);
        return;
    }
    // Letters need someone to address: a sheet read without a name column makes no task.
    if (FSheet && FColumns.column(OrderFields::ReceiverName) == 0) {
        // There are two messages: one built from the header when FColumns reports that a name is
        // needed, otherwise a plain request to pick the column.
        PubFunc->ShowMsg(FColumns.needsName() ? TOrderColumns::missingNameMessage(FHeader)
                                              : QStringLiteral("请选择收货人姓名所在的列！"));
        return;
    }
    // Every row is still stored; the seller only confirms having seen the problems.
    if (FCheck.Problems() > 0 && !PubFunc->QMsg(FCheck.Question()))
        return;
    accept();
}

// Builds a draft from the chosen template and group, whose keys are looked up through the parallel
// lists, and hands it to TaskStore::CreateTask with the grid's rows. The order of checks matters:
// MissingChoice must pass first, or the .at() lookups would get -1.
bool TfrmAddTask::StoreTask(TNewTask &task, QString *error)
{
    const QString missing = MissingChoice();
    if (!missing.isEmpty()) {
        if (error)
            *error = missing;
        return false;
    }
    TaskStore::TTaskDraft draft;
    draft.mail = cbxMail->currentText();
    draft.mailID = TextToIntOrZero(FMaiXhlList.at(MailIndex()));
    draft.dir = cbxDir->currentText();
    draft.dirID = TextToIntOrZero(FDirList.at(DirIndex()));
    // The column choice is saved only when the seller picked it; the sheet header is saved
    // whenever a sheet was read here.
    if (FSheet && FColumns.source() == TOrderColumns::Source::Chosen)
        draft.chosenColumns = FColumns.toText(FHeader);
    if (FSheet)
        draft.sheetHeader = OrderSheet::headerOf(*FSheet, FColumns);
    // Clicks wait: the rows being stored are the grid's.
    const auto repaint = [](int stored, int) {
        if (stored % RepaintEvery == 0)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    return TaskStore::CreateTask(frmDbConnect->con, draft, gridClient->Table(), task, error, repaint);
}

// Turns the dialog into the details window. It must be called before exec, so that FType is
// already 1 at the first show and FormShow loads nothing. The two lists get one stored name each
// and are disabled.
void TfrmAddTask::ShowDetails(int taskXH, int mailXH, const QString &mail, const QString &dir,
                              TJobWatch *jobs, TStatusLine status)
{
    FTaskXH = taskXH;
    FMailXH = mailXH;
    FJobs = jobs;
    FStatus = std::move(status);
    FType = 1;
    setWindowTitle(QStringLiteral("任务详情"));
    DlgFile->hide();
    lblFile->hide();
    btnOK->hide();
    cbxMail->setEnabled(false);
    cbxDir->setEnabled(false);
    cbxDir->addItem(dir);
    cbxDir->setCurrentIndex(0);
    cbxMail->addItem(mail);
    cbxMail->setCurrentIndex(0);
    btnCancel->setText(QStringLiteral("退出"));
    btnCancel->setDefault(true);
    // The printed state is what the seller looks for here: shown next to the name, not scrolled away.
    const int printedColumn = gridClient->ColumnIndex(RecipientTable::name(RecipientTable::Printed));
    gridClient->setColumnHidden(printedColumn, false);
    QHeaderView *header = gridClient->horizontalHeader();
    // moveSection works on visual positions, so the logical columns are mapped first; the printed
    // column then lands right after the name.
    header->moveSection(
        header->visualIndex(printedColumn),
        header->visualIndex(gridClient->ColumnIndex(RecipientTable::name(RecipientTable::ReceiverName))) + 1);
    // Each letter's print job as the scheduler last reported it, beside the printed mark.
    const int jobColumn =
        gridClient->AddColumn(QStringLiteral("jobState"), QStringLiteral("打印作业"), TColumnKind::Text, 70);
    header->moveSection(header->visualIndex(jobColumn), header->visualIndex(printedColumn) + 1);
    btnReprint->show();
    btnPreview->show();

    // The order matters: the rows come first, so showJobs has rows to fill and the title can count
    // them.
    loadRecipients();
    showJobs();
    updateDetailsState();
    // FJobs may be null. Then job states are read only once, here, and only the timer and grid
    // signals refresh the window.
    if (FJobs) {
        connect(FJobs, &TJobWatch::StatesChanged, this, [this] {
            showJobs();
            updateDetailsState();
        });
    }
    // Clicks and selection changes keep the two buttons on the selected row.
    connect(gridClient, &TDataGrid::CellClick, this, &TfrmAddTask::updateDetailsState);
    connect(gridClient, &TDataGrid::SelectionChanged, this, &TfrmAddTask::updateDetailsState);
    connect(btnReprint, &QPushButton::clicked, this, [this] { HandleErrors([this] { reprintSelected(); }); });
    connect(btnPreview, &QPushButton::clicked, this, [this] { HandleErrors([this] { previewSelected(); }); });
    // A run of the task may start or end while the window is open.
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &TfrmAddTask::updateDetailsState);
    // Polled every 500 ms, because updateDetailsState asks TPrintThread whether the task is busy
    // rather than being told.
    timer->start(500);
}

// Reads the task's stored recipients into a row-less copy of the grid's table and hands it over
// whole with TakeRows. Stored columns are matched by name without regard to case, and a column
// missing from the result is simply left empty.
void TfrmAddTask::loadRecipients()
{
    using namespace RecipientTable;
    TADOData data;
    data.setSQLText(FormatSQL(QStringLiteral("SELECT * FROM TAB_CLIENT where taskID = %d"), {FTaskXH}));
    const int n = data.GetData(frmDbConnect->con);
    // A count of zero or less leaves the grid with its columns and no rows.
    if (n <= 0)
        return;
    const TADOResult &result = data.data();
    const auto position = [&result](const QString &name) {
        for (int c = 0; c < result.columnCount(); ++c)
            if (result.columnName(c).compare(name, Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    };
    TColumnTable rows = gridClient->Table().withoutRows();
    // Columns are looked up once, not once per cell: stored position -> table column.
    QList<QPair<int, int>> columns;
    for (const Column column : {DealCode, ReceiverName, ReceiverAddress, ReceiverPostcode, ReceiverMobile,
                                BuyerUin, BuyerName, CreateTime, PayTime, TenpayCode, ID}) {
        if (position(name(column)) >= 0)
            columns.append({position(name(column)), indexIn(rows, column)});
    }
    const int dealState = position(name(DealState));
    const int printed = position(name(Printed));
    const int icon = indexIn(rows, Icon);
    const int dealStateColumn = indexIn(rows, DealState);
    const int printedColumn = indexIn(rows, Printed);
    // The table is sized from n before the walk, and r follows the cursor row by row.
    rows.setRowCount(n);
    int r = 0;
    for (data.First(); !data.Eof(); data.Next(), ++r) {
        rows.setNumber(r, icon, 3);
        for (const auto &[from, to] : std::as_const(columns))
            rows.setText(r, to, result.text(from));
        // The stored deal state is turned into display text through PubFunc->ChangeStatus.
        if (dealState >= 0)
            rows.setText(r, dealStateColumn, PubFunc->ChangeStatus(result.text(dealState)));
        // A stored value read as 0 leaves the mark off; any other number checks it.
        if (printed >= 0 && TextToIntOrZero(result.text(printed)) != 0)
            rows.setChecked(r, printedColumn, true);
    }
    data.Close(); // the rows are in the table now; do not hold them twice
    gridClient->TakeRows(std::move(rows));
}

// Writes each row's job state, read from the job store and keyed by recipient ID. A row with no
// stored job gets empty text.
void TfrmAddTask::showJobs()
{
    // The stored states: they outlive the session that sent the jobs.
    const QHash<int, JobStore::TJobState> states = JobStore::TaskStates(frmDbConnect->con, FTaskXH);
    const QString jobState = QStringLiteral("jobState");
    const QString printed = RecipientTable::name(RecipientTable::Printed);
    const QString id = RecipientTable::name(RecipientTable::ID);
    for (int r = 0; r < gridClient->rowCount(); ++r) {
        const auto known = states.constFind(gridClient->CellInt(r, id));
        const QString state = known == states.cend() ? QString() : JobStore::StateText(*known);
        // A row is touched only when its text differs. So the printed mark is cleared once, when
        // the state first turns to the aborted text; a later reprint's mark is not undone by the
        // next refresh.
        if (state == gridClient->CellText(r, jobState))
            continue;
        gridClient->SetCellText(r, jobState, state);
        // A failed job's letter was marked unprinted again.
        if (state == CupsJobs::StateText(CupsJobs::TJobState::Aborted))
            gridClient->SetCellChecked(r, printed, false);
    }
}

// Counts the checked printed marks for the title: 3 checked of 10 rows reads "已打印 3 / 共 10".
// Preview needs only a selected row; reprint also needs no busy run of the task.
void TfrmAddTask::updateDetailsState()
{
    const QString printedName = RecipientTable::name(RecipientTable::Printed);
    int printed = 0;
    for (int r = 0; r < gridClient->rowCount(); ++r)
        if (gridClient->CellChecked(r, printedName))
            ++printed;
    setWindowTitle(QStringLiteral("任务详情 - 已打印 %1 / 共 %2").arg(printed).arg(gridClient->rowCount()));
    const bool selected = gridClient->rowCount() > 0 && gridClient->SelectedRow() >= 0;
    btnPreview->setEnabled(selected);
    btnReprint->setEnabled(selected && !TPrintThread::TaskBusy(FTaskXH));
}

// Sends one letter again through TPrintThread::ReprintLetter, whose TReprint result says whether
// it was cancelled, failed, printed at once or is still being sent; in the last case the sent
// callback reports later.
void TfrmAddTask::reprintSelected()
{
    using namespace RecipientTable;
    const int r = gridClient->SelectedRow();
    if (r < 0)
        return;
    // A run of the task going on would count and mark this recipient itself.
    if (TPrintThread::TaskBusy(FTaskXH)) {
        PubFunc->ShowMsg(QStringLiteral("该任务正在打印，请暂停或等打印结束后再补打。"));
        updateDetailsState();
        return;
    }
    const int clientID = gridClient->CellInt(r, name(ID));
    const QString receiver = gridClient->CellText(r, name(ReceiverName));
    const QString code = gridClient->CellText(r, name(DealCode));
    // The letter's marks in the window follow those of the database; the window may have been
    // closed by the time the scheduler answered.
    const auto reprinted = [receiver, code, clientID, status = FStatus,
                            dialog = QPointer<TfrmAddTask>(this)] {
        if (status)
            status(QStringLiteral("已补打：") + receiver);
        if (!dialog)
            return;
        TDataGrid *rows = dialog->gridClient;
        for (int other = 0; other < rows->rowCount(); ++other)
            if (rows->CellInt(other, name(ID)) == clientID ||
                (!code.isEmpty() && rows->CellText(other, name(DealCode)) == code))
                rows->SetCellChecked(other, name(Printed), true);
        dialog->updateDetailsState();
    };
    // Used for the Sending case. Accepted marks the letter as reprinted. Any error text is shown,
    // prefixed as a failure only when the job was not accepted.
    const auto sent = [reprinted](bool accepted, const QString &error) {
        if (accepted)
            reprinted();
        if (!error.isEmpty())
            PubFunc->ShowMsg((accepted ? QString() : QStringLiteral("补打失败！|原因如下：")) + error);
    };
    QString error;
    switch (
        TPrintThread::ReprintLetter(this, FMailXH, FTaskXH, clientID, code, receiver, &error, FJobs, sent)) {
    case TPrintThread::TReprint::Cancelled:
        break;
    case TPrintThread::TReprint::Failed:
        PubFunc->ShowMsg(QStringLiteral("补打失败！|原因如下：") + error);
        break;
    case TPrintThread::TReprint::Printed:
        // Printed at once: the marks are set now, and error may still carry a note that is shown
        // without the failure prefix.
        reprinted();
        if (!error.isEmpty())
            PubFunc->ShowMsg(error);
        break;
    // Sending: the marks wait for the sent callback, and only the status line says that the letter
    // is on its way.
    case TPrintThread::TReprint::Sending:
        if (FStatus)
            FStatus(QStringLiteral("正在补打：") + receiver);
        break;
    }
}

// The hand seed is built from the same three values that the task list's first-letter preview
// uses: task number, deal code and recipient ID.
void TfrmAddTask::previewSelected()
{
    const int r = gridClient->SelectedRow();
    if (r < 0)
        return;
    const quint64 hand = LetterMerge::HandSeed(
        FTaskXH, gridClient->CellText(r, RecipientTable::name(RecipientTable::DealCode)),
        gridClient->CellInt(r, RecipientTable::name(RecipientTable::ID)));
    // A false from PreviewLetter is reported as a template with no content.
    if (!TPrintThread::PreviewLetter(
            FMailXH, gridClient->CellText(r, RecipientTable::name(RecipientTable::ReceiverName)), hand,
            gridClient->CellInt(r, RecipientTable::name(RecipientTable::ID))))
        PubFunc->ShowMsg(QStringLiteral("模板没有内容，无法预览。"));
}
