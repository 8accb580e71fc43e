#include "printing/UntAddTask.h"

#include "printing/EngineStatement.h"

#include "customers/ColumnMemory.h"
#include "customers/OrderSheet.h"
#include "data/DatabaseError.h"
#include "data/DayNumber.h"
#include "data/SqlFormat.h"
#include "data/UntADOData.h"
#include "data/UntPUBFunc.h"
#include "platform/grid/TDataGrid.h"
#include "platform/sheet/SheetReader.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/UntRes.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <vector>

namespace {
// Text columns of a recipient, stored as the grid holds them.
const char *const textColumns[] = {"dealCode",         "receiverName",   "receiverAddress",
                                   "receiverPostcode", "receiverMobile", "buyerUin",
                                   "buyerName",        "dealState",      "tenpayCode"};
// Let the window repaint this often while recipients are stored.
constexpr int RepaintEvery = 2000;

} // namespace

TfrmAddTask::TfrmAddTask(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAddTask"));
    setWindowTitle(QStringLiteral("添加任务"));
    QFont dialogFont(QStringLiteral("宋体"));
    dialogFont.setPixelSize(12);
    setFont(dialogFont);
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
        columnsGrid->addWidget(label, f / 4, (f % 4) * 2, Qt::AlignRight);
        columnsGrid->addWidget(box, f / 4, (f % 4) * 2 + 1);
        connect(box, &QComboBox::activated, this, [this, f](int index) {
            HandleErrors([this, f, index] { SetFieldColumn(f, index); });
        });
    }
    for (int c = 1; c < 8; c += 2)
        columnsGrid->setColumnStretch(c, 1);
    pnlColumns->hide();
    layout->addWidget(pnlColumns);

    gridClient = new TDataGrid(this);
    gridClient->setObjectName(QStringLiteral("gridClient"));
    if (FrmHISInhosRes)
        gridClient->SetImageList(FrmHISInhosRes->ilTreeImg());
    const Qt::Alignment centred = Qt::AlignCenter;
    gridClient->AddColumn(QStringLiteral("C_ICON"), QString(), TColumnKind::Picture, 20);
    gridClient->AddColumn(QStringLiteral("dealCode"), QStringLiteral("定单编码"), TColumnKind::Text);
    gridClient->AddColumn(QStringLiteral("receiverName"), QStringLiteral("收货人姓名"), TColumnKind::Text, -1,
                          true, centred);
    gridClient->AddColumn(QStringLiteral("receiverAddress"), QStringLiteral("收货人地址"), TColumnKind::Text,
                          120, true, centred);
    gridClient->AddColumn(QStringLiteral("receiverPostcode"), QStringLiteral("收货人邮编"),
                          TColumnKind::Text);
    gridClient->AddColumn(QStringLiteral("receiverMobile"), QStringLiteral("手机号码"), TColumnKind::Text);
    gridClient->AddColumn(QStringLiteral("buyerUin"), QStringLiteral("帐号"), TColumnKind::Text);
    gridClient->AddColumn(QStringLiteral("buyerName"), QStringLiteral("买家名称"), TColumnKind::Text, -1,
                          false);
    gridClient->AddColumn(QStringLiteral("dealState"), QStringLiteral("订单状态"), TColumnKind::Text, -1,
                          false);
    gridClient->AddColumn(QStringLiteral("createTime"), QStringLiteral("下单时间"), TColumnKind::Text, 110);
    gridClient->AddColumn(QStringLiteral("payTime"), QStringLiteral("付款时间"), TColumnKind::Text, 110);
    gridClient->AddColumn(QStringLiteral("tenpayCode"), QStringLiteral("付款单号"), TColumnKind::Text, -1,
                          false);
    gridClient->AddColumn(QStringLiteral("printed"), QStringLiteral("打印状态"), TColumnKind::CheckBox, 60,
                          false, centred);
    gridClient->AddColumn(QStringLiteral("ID"), QString(), TColumnKind::Text, -1, false);
    layout->addWidget(gridClient, 1);

    lblCheck = new QLabel(this);
    lblCheck->setObjectName(QStringLiteral("lblCheck"));
    lblCheck->hide();
    layout->addWidget(lblCheck);
    // Rows with a problem are drawn in red; the rule reads the last check.
    gridClient->SetRowColorRule([this](int row) {
        return FCheck.problemRows.contains(row) ? QColor(Qt::red) : QColor();
    });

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
    connect(btnOK, &QPushButton::clicked, this, &TfrmAddTask::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Another group may remember another choice of columns for the sheet already read.
    connect(cbxDir, &QComboBox::currentIndexChanged, this, [this] {
        if (FSheet)
            HandleErrors([this] { applyRemembered(); });
    });
}

TfrmAddTask::~TfrmAddTask() = default;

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
    if (FType != 0)
        return;
    LoadMailList();
    LoadDirList();
}

void TfrmAddTask::LoadMailList()
{
    ADOData->setSQLText(QStringLiteral("select * from Tab_Mail where Status = 1"));
    if (ADOData->GetData(frmDbConnect->con) <= 0)
        return;
    for (ADOData->First(); !ADOData->Eof(); ADOData->Next()) {
        FMaiXhlList << QString::number(ADOData->ValuesInt(QStringLiteral("XH")));
        cbxMail->addItem(ADOData->ValuesStr(QStringLiteral("Title")));
        if (ADOData->ValuesInt(QStringLiteral("c_default")) == 1)
            cbxMail->setCurrentIndex(cbxMail->count() - 1);
        else if (cbxMail->count() == 1)
            cbxMail->setCurrentIndex(-1); // no default yet: nothing chosen
    }
}

void TfrmAddTask::LoadDirList()
{
    ADOData->setSQLText(QStringLiteral("select * from Tab_Dir"));
    if (ADOData->GetData(frmDbConnect->con) > 0) {
        for (ADOData->First(); !ADOData->Eof(); ADOData->Next()) {
            FDirList << QString::number(ADOData->ValuesInt(QStringLiteral("ID")));
            cbxDir->addItem(ADOData->ValuesStr(QStringLiteral("DirName")));
        }
    }
    if (cbxDir->count() > 0)
        cbxDir->setCurrentIndex(0);
}

int TfrmAddTask::NewTaskXH()
{
    ADOData->setSQLText(QStringLiteral("SELECT MAX(XH)+1 as ID FROM Tab_Task"));
    if (ADOData->GetData(frmDbConnect->con) <= 0)
        return 1;
    return ADOData->ValuesInt(QStringLiteral("ID"));
}

QString TfrmAddTask::NextDaySequence()
{
    ADOData->setSQLText(
        FormatSQL(QStringLiteral("SELECT Count(*) + 1 as cnt FROM Tab_Task where CreateDay = %f"),
                  {QDateTime(Clock::today(), QTime(0, 0))}));
    if (ADOData->GetData(frmDbConnect->con) <= 0)
        return {};
    return ADOData->ValuesStr(QStringLiteral("cnt"));
}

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
    const QString fileName = Prompts().openFileName(
        this, QStringLiteral("打开订单表格"),
        QStringLiteral("*.xls (*.xls);;*.xlsx (*.xlsx);;*.xlsm (*.xlsm);;所有文件 (*)"), edtFile->text(),
        QStringLiteral("所有文件 (*)"));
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
    const int dir = DirIndex();
    const QString memory =
        dir >= 0 ? ColumnMemory::load(frmDbConnect->con, TextToIntOrZero(FDirList.at(dir))) : QString();
    // The group's remembered choice where it fits the sheet, else the columns the header names.
    const auto columnsFor = [memory](const QStringList &header) {
        const std::optional<TOrderColumns> remembered = TOrderColumns::restore(memory, header);
        return remembered ? *remembered : TOrderColumns::recognise(header);
    };
    std::unique_ptr<::TSheetReader> sheet = OpenOrderSheet(
        fileName, gridClient, lbl1, Progress, keepAllColumns ? OrderSheet::TColumnChoice() : columnsFor);
    if (!sheet)
        return false;
    FSheet = std::move(sheet);
    FHeader = OrderSheet::header(*FSheet);
    FMerged = false;
    // Column names for the drop-downs: none, then every column of the sheet.
    QStringList names{QStringLiteral("（未选择）")};
    const int columns = std::max(int(FHeader.size()), std::max(FSheet->usedRange().lastColumn, 8));
    names.reserve(columns + 1);
    for (int c = 1; c <= columns; ++c)
        names << TOrderColumns::columnLabel(c, FHeader);
    FColumnNames->setStringList(names);
    FColumns = columnsFor(FHeader);
    refill();
    if (FCheck.lineItemOrders > 0) {
        const bool merge = mergeRepeats ? *mergeRepeats : PubFunc->QMsg(FCheck.MergeQuestion());
        if (merge) {
            FMerged = true;
            refill();
        }
    }
    return true;
}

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

void TfrmAddTask::showColumns()
{
    for (int f = 0; f < OrderFields::Count; ++f) {
        QComboBox *box = cbxColumns.at(size_t(f));
        box->setCurrentIndex(FColumns.column(f));
        box->setToolTip(FColumns.describe(f, FHeader));
    }
    pnlColumns->setVisible(FType == 0);
}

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
    // A choice the seller just made stays unless the group has one of its own.
    const bool same = columns == FColumns;
    FColumns = columns;
    if (!same)
        refill();
}

void TfrmAddTask::SetFieldColumn(int field, int column)
{
    if (!FSheet || field < 0 || field >= OrderFields::Count || column < 0 ||
        column >= FColumnNames->rowCount() || FColumns.column(field) == column)
        return;
    FColumns.setColumn(field, column);
    refill();
}

QString TfrmAddTask::ColumnsText(int field) const
{
    return FColumns.describe(field, FHeader);
}

void TfrmAddTask::CheckImport()
{
    // Read from the grid where the texts are: no copy of the rows for the check.
    const int code = gridClient->ColumnIndex(QStringLiteral("dealCode"));
    const int name = gridClient->ColumnIndex(QStringLiteral("receiverName"));
    const QStringList &names = OrderSheet::gridColumns();
    std::vector<int> fieldColumns;
    for (const QString &column : names)
        fieldColumns.push_back(gridClient->ColumnIndex(column));
    FCheck = ImportCheck::Check(ImportCheck::TRowSource{
        gridClient->rowCount(), [this, code](int row) { return gridClient->CellView(row, code); },
        [this, name](int row) { return gridClient->CellView(row, name); },
        [this, &fieldColumns](int row) {
            QStringList fields;
            fields.reserve(qsizetype(fieldColumns.size()));
            for (const int column : fieldColumns)
                fields << gridClient->CellTextAt(row, column);
            return fields;
        }});
    FCheck.emptyRows = FFill.emptyRows;
    FCheck.mergedOrders = FFill.mergedOrders;
    lblCheck->setText(FCheck.Summary());
    lblCheck->setStyleSheet(FCheck.Problems() > 0 ? QStringLiteral("color: #c00000;") : QString());
    lblCheck->show();
    gridClient->viewport()->update();
}

void TfrmAddTask::btnOKClick()
{
    // Without a template or a group there is nothing to label the task with: say so and stay.
    const QString missing = MissingChoice();
    if (!missing.isEmpty()) {
        PubFunc->ShowMsg(missing);
        return;
    }
    // Every row is still stored; the seller only confirms having seen the problems.
    if (FCheck.Problems() > 0 && !PubFunc->QMsg(FCheck.Question()))
        return;
    accept();
}

bool TfrmAddTask::StoreTask(TNewTask &task, QString *error)
{
    const QString missing = MissingChoice();
    if (!missing.isEmpty()) {
        if (error)
            *error = missing;
        return false;
    }
    TDbTransaction transaction(frmDbConnect->con);
    if (!transaction.begin()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    try {
        // Key and sequence are read inside the transaction, which holds the write lock.
        task.xh = NewTaskXH();
        QDateTime now = Clock::now();
        now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
        task.createTime = now;
        task.name = now.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-') + NextDaySequence();
        task.total = gridClient->rowCount();
        task.mail = cbxMail->currentText();
        task.mailID = TextToIntOrZero(FMaiXhlList.at(MailIndex()));
        task.dir = cbxDir->currentText();
        task.dirID = TextToIntOrZero(FDirList.at(DirIndex()));

        TADOQuery &qry = ADOData->ADOQry;
        qry.setConnection(&frmDbConnect->con);
        qry.setSQL(FormatSQL(QStringLiteral("select * from Tab_Task where XH = %d"), {task.xh}));
        try {
            qry.Open();
            qry.Append();
            qry.SetInt(QStringLiteral("XH"), task.xh);
            qry.SetStr(QStringLiteral("TaskName"), task.name);
            qry.SetDateTimeText(QStringLiteral("CreateTime"), DateTimeToText(task.createTime));
            qry.SetDateTimeText(QStringLiteral("CreateDay"), now.toString(QStringLiteral("yyyy/MM/dd")));
            qry.SetInt(QStringLiteral("Total"), task.total);
            qry.SetInt(QStringLiteral("Finish"), 0);
            qry.SetInt(QStringLiteral("Status"), 0);
            qry.SetStr(QStringLiteral("Mail"), task.mail);
            qry.SetInt(QStringLiteral("MailID"), task.mailID);
            qry.SetStr(QStringLiteral("DirName"), task.dir);
            qry.SetInt(QStringLiteral("DirID"), task.dirID);
            qry.Post();
        } catch (...) {
            qry.Close();
            throw;
        }
        qry.Close();
        storeRecipients(task);
        // A choice of columns made by hand is offered first for this group's next sheet.
        if (FSheet && FColumns.source() == TOrderColumns::Source::Chosen) {
            QString memoryError;
            if (!ColumnMemory::save(frmDbConnect->con, task.dirID, FColumns.toText(FHeader), &memoryError))
                throw EDatabaseError(memoryError);
        }
    } catch (const EDatabaseError &e) {
        transaction.rollback();
        if (error)
            *error = e.message();
        return false;
    }
    if (!transaction.commit()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    return true;
}

void TfrmAddTask::storeRecipients(const TNewTask &task)
{
    // One prepared insert, bound row by row inside the caller's transaction straight from the
    // grid's texts.
    QStringList columns{QStringLiteral("DirID"), QStringLiteral("DirName"), QStringLiteral("TaskID")};
    const qsizetype firstText = columns.size();
    for (const char *name : textColumns)
        columns << QLatin1String(name);
    const qsizetype firstTime = columns.size();
    columns << QStringLiteral("createTime") << QStringLiteral("payTime") << QStringLiteral("printed");
    std::vector<int> gridColumn(size_t(columns.size()), -1);
    for (qsizetype c = firstText; c < firstTime + 2; ++c)
        gridColumn[size_t(c)] = gridClient->ColumnIndex(columns.at(c));

    TEngineStatement insert(frmDbConnect->con.database(),
                      QStringLiteral("INSERT INTO Tab_Client (%1) VALUES (%2)")
                          .arg(columns.join(QLatin1Char(',')),
                               QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','))));
    const QString dir = task.dir;
    const int rows = gridClient->rowCount();
    for (int row = 0; row < rows; ++row) {
        // Row 1 of the sheet is its header: grid row 0 came from sheet row 2.
        const int sheetRow = row + 2;
        insert.bind(0, task.dirID);
        insert.bind(1, QStringView(dir));
        insert.bind(2, task.xh);
        for (qsizetype c = firstText; c < firstTime; ++c)
            insert.bind(int(c), gridClient->CellView(row, gridColumn[size_t(c)]));
        for (qsizetype c = firstTime; c < firstTime + 2; ++c) {
            const QStringView text = gridClient->CellView(row, gridColumn[size_t(c)]);
            // An empty time stays empty; any other text must be a date-time.
            if (text.isEmpty()) {
                insert.bindNull(int(c));
                continue;
            }
            double days = 0;
            if (!DayNumber::fromText(text, &days)) {
                throw EDatabaseError(QStringLiteral("表格第%1行的%2“%3”不是有效的日期时间")
                                         .arg(sheetRow)
                                         .arg(gridClient->HeaderText(gridColumn[size_t(c)]), text.toString()));
            }
            insert.bind(int(c), days);
        }
        insert.bind(int(firstTime + 2), gridClient->CellChecked(row, QStringLiteral("printed")) ? 1 : 0);
        QString error;
        if (!insert.run(&error))
            throw EDatabaseError(QStringLiteral("表格第%1行：").arg(sheetRow) + error);
        if ((row + 1) % RepaintEvery == 0)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}
