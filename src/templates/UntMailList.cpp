/*
 * Shows every row of Tab_Mail in a grid and runs the template commands on it. The constructor
 * builds the toolbar, the grid's columns and a context menu whose items mirror the toolbar
 * buttons. readMail fills the grid from the database. Each command writes to Tab_Mail through the
 * shared ADOData query on frmDbConnect's connection, then patches only the affected cells instead
 * of reloading. SetMailToolBarState runs after selection changes and commands, and works out which
 * buttons, and through syncMenu which menu items, are enabled from the selected row's Default and
 * Status cells.
 */
#include "templates/UntMailList.h"

#include "data/SqlFormat.h"
#include "data/UntADOData.h"
#include "data/UntPUBFunc.h"
#include "platform/grid/TDataGrid.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/UntRes.h"
#include "templates/UntMailContent.h"
#include "templates/UntMailEdt.h"

#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TMailPage::TMailPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MailPage"));
    toolBar = ToolBars::create(this, QStringLiteral("MailToolBar"));
    btnInsert = ToolBars::addButton(toolBar, QStringLiteral("btnInsert"), QStringLiteral("新增"), 4);
    btnEdit = ToolBars::addButton(toolBar, QStringLiteral("btnEdit"), QStringLiteral("编辑"), 15);
    btnDel = ToolBars::addButton(toolBar, QStringLiteral("btnDel"), QStringLiteral("删除"), 6);
    btnShow = ToolBars::addButton(toolBar, QStringLiteral("btnShow"), QStringLiteral("预览"), 27);
    toolBar->addSeparator();
    btnUse = ToolBars::addButton(toolBar, QStringLiteral("btnUse"), QStringLiteral("启用"), 9);
    btnStop = ToolBars::addButton(toolBar, QStringLiteral("btnStop"), QStringLiteral("停用"), 10);
    btnDefault = ToolBars::addButton(toolBar, QStringLiteral("btnDefault"), QStringLiteral("默认"), 17);
    toolBar->addSeparator();
    btnBtnHelp = ToolBars::addButton(toolBar, QStringLiteral("btnBtnHelp"), QStringLiteral("帮助"), 8);
    btnBtnClose = ToolBars::addButton(toolBar, QStringLiteral("btnBtnClose"), QStringLiteral("关闭"), 12);

    gridMail = new TDataGrid(this);
    gridMail->setObjectName(QStringLiteral("gridMail"));
    // The image list is attached only when the resource form exists; picture index 3 used below
    // comes from it.
    if (FrmHISInhosRes)
        gridMail->SetImageList(FrmHISInhosRes->ilTreeImg());
    QFont gridFont(QStringLiteral("宋体"));
    gridFont.setPixelSize(12);
    gridMail->setFont(gridFont);
    gridMail->AddColumn(MailGrid::Icon, QString(), TColumnKind::Picture, 20);
    // Width -1 with false makes this a hidden column; it carries the template number that every
    // command reads.
    gridMail->AddColumn(MailGrid::XH, QString(), TColumnKind::Text, -1, false);
    gridMail->AddColumn(MailGrid::Title, QStringLiteral("名称"), TColumnKind::Text, 150, true, Qt::AlignCenter);
    gridMail->AddColumn(MailGrid::Content, QStringLiteral("内容"), TColumnKind::Text, 800, true, Qt::AlignCenter);
    gridMail->AddColumn(MailGrid::Default, QStringLiteral("默认"), TColumnKind::CheckBox, 30, true, Qt::AlignCenter);
    gridMail->AddColumn(MailGrid::Status, QStringLiteral("状态"), TColumnKind::CheckBox, 30, true, Qt::AlignCenter);
    // The letter text takes the room left, so the check boxes stay in view on small screens.
    gridMail->SetStretchColumn(MailGrid::Content);
    // Disabled templates are drawn in red.
    gridMail->SetRowColorRule([this](int row) {
        // An invalid QColor leaves the row in the grid's normal text colour.
        return gridMail->CellInt(row, MailGrid::Status) == 0 ? QColor(255, 0, 0) : QColor();
    });

    advpmnMain = new QMenu(this);
    advpmnMain->setObjectName(QStringLiteral("advpmnMain"));
    pmmAdd = ToolBars::addMenuItem(advpmnMain, QStringLiteral("pmmAdd"), QStringLiteral("&I 新增"), btnInsert);
    pmmEdt = ToolBars::addMenuItem(advpmnMain, QStringLiteral("pmmEdt"), QStringLiteral("&E 编辑"), btnEdit);
    pmmDel = ToolBars::addMenuItem(advpmnMain, QStringLiteral("pmmDel"), QStringLiteral("&D 删除"), btnDel);
    N8 = ToolBars::addMenuItem(advpmnMain, QStringLiteral("N8"), QStringLiteral("&V 预览"), btnShow);
    advpmnMain->addSeparator()->setObjectName(QStringLiteral("pmmLose"));
    U1 = ToolBars::addMenuItem(advpmnMain, QStringLiteral("U1"), QStringLiteral("&U 启用"), btnUse);
    S1 = ToolBars::addMenuItem(advpmnMain, QStringLiteral("S1"), QStringLiteral("&S 停用"), btnStop);
    M1 = ToolBars::addMenuItem(advpmnMain, QStringLiteral("M1"), QStringLiteral("&M 默认"), btnDefault);
    ToolBars::attachPopup(gridMail, advpmnMain);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(gridMail);

    connect(btnInsert, &QToolButton::clicked, this, &TMailPage::btnInsertClick);
    connect(btnEdit, &QToolButton::clicked, this, &TMailPage::btnBtnEditClick);
    connect(btnDel, &QToolButton::clicked, this, &TMailPage::btnDelClick);
    connect(btnShow, &QToolButton::clicked, this, &TMailPage::btnShowClick);
    connect(btnUse, &QToolButton::clicked, this, &TMailPage::btnUseClick);
    connect(btnStop, &QToolButton::clicked, this, &TMailPage::btnStopClick);
    connect(btnDefault, &QToolButton::clicked, this, &TMailPage::btnDefaultClick);
    connect(gridMail, &TDataGrid::CellClick, this, &TMailPage::gridMailCellClick);
    connect(gridMail, &TDataGrid::DblClick, this, &TMailPage::gridMailCellDblClick);
    connect(gridMail, &TDataGrid::SelectionChanged, this, &TMailPage::SetMailToolBarState);
    // With no rows yet, this disables every command except 新增.
    SetMailToolBarState();
}

int TMailPage::selectedXH() const
{
    // Reads the column by the literal "XH", the same name as MailGrid::XH.
    return gridMail->CellInt(gridMail->SelectedRow(), QStringLiteral("XH"));
}

void TMailPage::readMail()
{
    // A reload (after a restore) must not keep rows of the previous file.
    gridMail->ClearRows();
    ADOData->setSQLText(QStringLiteral("select XH,c_Default,Status, Title,ContentStr from Tab_Mail order by XH"));
    const int n = ADOData->GetData(frmDbConnect->con);
    // An empty table still refreshes the buttons, so the ones needing a selection are disabled
    // after the grid is cleared.
    if (n <= 0) {
        SetMailToolBarState();
        return;
    }
    // The batch lets the view hear of the whole fill at once rather than once per cell.
    gridMail->BeginUpdate();
    // Rows are made up front, so the loop writes by index, moving row forward together with the
    // query cursor.
    gridMail->SetRows(n);
    int row = 0;
    for (ADOData->First(); !ADOData->Eof(); ADOData->Next(), ++row) {
        gridMail->SetCellPicture(row, MailGrid::Icon, 3);
        gridMail->SetCellInt(row, MailGrid::XH, ADOData->ValuesInt(QStringLiteral("XH")));
        gridMail->SetCellInt(row, MailGrid::Default, ADOData->ValuesInt(QStringLiteral("c_Default")));
        gridMail->SetCellInt(row, MailGrid::Status, ADOData->ValuesInt(QStringLiteral("Status")));
        gridMail->SetCellText(row, MailGrid::Title, ADOData->ValuesStr(QStringLiteral("Title")));
        gridMail->SetCellText(row, MailGrid::Content, ADOData->ValuesStr(QStringLiteral("ContentStr")));
    }
    gridMail->EndUpdate();
    // The first row is selected so the commands are usable right after loading.
    gridMail->SelectRow(0);
    SetMailToolBarState();
}

void TMailPage::SetMailToolBarState()
{
    const int row = gridMail->SelectedRow();
    // A row is only usable when the grid has rows and one is selected.
    const bool sel = gridMail->rowCount() > 0 && row >= 0;
    btnDel->setEnabled(sel);
    btnEdit->setEnabled(sel);
    btnShow->setEnabled(sel);
    // 默认 is offered only for a row that is not already the default.
    btnDefault->setEnabled(sel && gridMail->CellInt(row, MailGrid::Default) == 0);
    // Status is read before sel is checked, but it is only used when sel is true.
    const int status = gridMail->CellInt(row, MailGrid::Status);
    btnUse->setEnabled(sel && status == 0);
    btnStop->setEnabled(sel && status == 1);
    btnInsert->setEnabled(true);
    // Copies the buttons' enabled state to the context menu items.
    ToolBars::syncMenu(advpmnMain);
}

int TMailPage::NewMailXH()
{
    ADOData->setSQLText(QStringLiteral("SELECT MAX(XH)+1 AS XH FROM Tab_Mail"));
    // With no row returned, the first template gets number 1.
    if (ADOData->GetData(frmDbConnect->con) <= 0)
        return 1;
    return ADOData->ValuesInt(QStringLiteral("XH"));
}

void TMailPage::btnInsertClick()
{
    HandleErrors([this] {
        // Only a forecast; EditMailTitle writes back the number the template was actually stored
        // under.
        int xh = NewMailXH();
        QString title;
        EditMailTitle(TOption::OptionAdd, xh, title, this);
        // A cancelled dialog leaves title empty. A saved one cannot be blank, since the dialog
        // refuses blank names.
        if (title.trimmed().isEmpty())
            return;
        // The new row is filled by hand to match what was just stored: enabled, not the default,
        // with no content yet.
        const int row = gridMail->AddRow();
        gridMail->SetCellPicture(row, MailGrid::Icon, 3);
        gridMail->SetCellInt(row, MailGrid::Default, 0);
        gridMail->SetCellText(row, MailGrid::Title, title);
        gridMail->SetCellInt(row, MailGrid::Status, 1);
        gridMail->SetCellInt(row, MailGrid::XH, xh);
        gridMail->SelectRow(row);
    });
    // Runs outside HandleErrors, so the buttons are refreshed even when the store failed.
    SetMailToolBarState();
}

void TMailPage::btnBtnEditClick()
{
    const int row = gridMail->SelectedRow();
    if (row < 0)
        return;
    HandleErrors([this, row] {
        // The editor's text shows whether or not it was saved.
        const QString text = EditMailContent(gridMail->CellInt(row, MailGrid::XH), window());
        gridMail->SetCellText(row, MailGrid::Content, text);
    });
}

void TMailPage::btnDelClick()
{
    const int row = gridMail->SelectedRow();
    if (row < 0)
        return;
    // Tasks still to print would be refused without their template: the seller should know.
    ADOData->setSQLText(FormatSQL(
        QStringLiteral("select count(*) as n from Tab_Task where MailID = %d and coalesce(Status, 0) = 0"),
        {selectedXH()}));
    // No result row counts as zero unfinished tasks.
    const int unfinished = ADOData->GetData(frmDbConnect->con) > 0 ? ADOData->ValuesInt(QStringLiteral("n")) : 0;
    ADOData->Close();
    const QString question = unfinished > 0 ? QStringLiteral("有 %1 个未完成的任务使用此模板，是否删除所选模板？").arg(unfinished)
                                            : QStringLiteral("是否删除所选模板？");
    // Stops here when the user answers no.
    if (!PubFunc->QMsg(question))
        return;
    ADOData->setSQLText(FormatSQL(QStringLiteral("delete from Tab_Mail where XH = %d"), {selectedXH()}));
    if (!ADOData->ExecSQL(frmDbConnect->con)) {
        // The row stays: the template is still there.
        PubFunc->ShowMsg(QStringLiteral("删除失败！|原因如下：") + ADOData->ErrMsg());
        return;
    }
    // After deleting, the last row is selected. For example, with three rows, deleting any one
    // leaves two and row 1 is selected.
    gridMail->DeleteRow(row);
    if (gridMail->rowCount() > 0)
        gridMail->SelectRow(gridMail->rowCount() - 1);
    SetMailToolBarState();
}

void TMailPage::btnShowClick()
{
    const int row = gridMail->SelectedRow();
    if (row < 0)
        return;
    HandleErrors([this, row] { PreviewMailTemplate(gridMail->CellInt(row, MailGrid::XH), window()); });
}

void TMailPage::SetMailStatus(int status)
{
    const int row = gridMail->SelectedRow();
    if (row < 0)
        return;
    // The grid cell is changed only after the database write succeeds.
    ADOData->setSQLText(FormatSQL(QStringLiteral("UPDATE tab_Mail SET status = %D WHERE XH = %D"), {status, selectedXH()}));
    if (!ADOData->ExecSQL(frmDbConnect->con)) {
        PubFunc->ShowMsg(QStringLiteral("操作失败！|原因如下：") + ADOData->ErrMsg());
        return;
    }
    gridMail->SetCellInt(row, MailGrid::Status, status);
    // Repaints so the red rule for disabled rows follows the new status at once.
    gridMail->viewport()->update();
}

// Keeps at most one default. The loop clears the first row marked 1, in the grid and in Tab_Mail,
// then stops, and the selected row is marked afterwards. For example, with Default cells [0,1,0]
// and row 2 selected, row 1 becomes 0 and row 2 is checked.
void TMailPage::SetMailDefault(int value)
{
    const int selected = gridMail->SelectedRow();
    if (selected < 0)
        return;
    for (int row = 0; row < gridMail->rowCount(); ++row) {
        if (gridMail->CellInt(row, MailGrid::Default) != 1)
            continue;
        gridMail->SetCellInt(row, MailGrid::Default, 0);
        ADOData->setSQLText(FormatSQL(QStringLiteral("UPDATE tab_Mail SET c_default = %D WHERE XH = %D"),
                                      {0, gridMail->CellInt(row, MailGrid::XH)}));
        // If clearing the old default fails, the new one is not written.
        if (!ADOData->ExecSQL(frmDbConnect->con)) {
            PubFunc->ShowMsg(QStringLiteral("操作失败！|原因如下：") + ADOData->ErrMsg());
            return;
        }
        break;
    }
    ADOData->setSQLText(FormatSQL(QStringLiteral("UPDATE tab_Mail SET c_default = %D WHERE XH = %D"), {value, selectedXH()}));
    if (ADOData->ExecSQL(frmDbConnect->con))
        gridMail->SetCellChecked(selected, MailGrid::Default, true);
    else
        PubFunc->ShowMsg(QStringLiteral("操作失败！|原因如下：") + ADOData->ErrMsg());
}

void TMailPage::btnUseClick()
{
    // 启用 writes status 1, the value that the red rule and the 停用 button test for.
    SetMailStatus(1);
    SetMailToolBarState();
}

void TMailPage::btnStopClick()
{
    SetMailStatus(0);
    SetMailToolBarState();
}

void TMailPage::btnDefaultClick()
{
    // The button is only enabled for a row that is not yet the default.
    SetMailDefault(1);
    SetMailToolBarState();
}

void TMailPage::gridMailCellClick()
{
    SetMailToolBarState();
}

void TMailPage::gridMailCellDblClick()
{
    // Double-click edits only when 编辑 is enabled, that is, when a row is selected.
    if (btnEdit->isEnabled())
        btnBtnEditClick();
}
