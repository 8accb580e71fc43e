/*
 * The group list window: a toolbar above a grid of groups, each row showing a name and a remark
 * and holding its ID. ReadDir loads the rows through GroupStore::List. New and edit go through the
 * TfrmDirEdt dialog, which saves the group itself. Delete removes the group through
 * GroupStore::Delete after the user confirms. Each action ends with SetDirToolBarState, which
 * enables edit and delete only while a row is selected.
 */
#include "customers/UntDir.h"

#include "customers/GroupStore.h"
#include "customers/UntDirEdt.h"
#include "data/UntADOData.h"
#include "platform/grid/TDataGrid.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/UntRes.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfrmDir::TfrmDir(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmDir"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tlbDir = new QToolBar(this);
    tlbDir->setObjectName(QStringLiteral("tlbDir"));
    tlbDir->setFixedHeight(65);
    tlbDir->setMovable(false);
    btnInsert = ToolBars::addButton(tlbDir, QStringLiteral("btnInsert"), QStringLiteral("新增"),
                                    QStringLiteral("new"));
    btnEdit = ToolBars::addButton(tlbDir, QStringLiteral("btnEdit"), QStringLiteral("修改"),
                                  QStringLiteral("edit"));
    btnDel = ToolBars::addButton(tlbDir, QStringLiteral("btnDel"), QStringLiteral("删除"),
                                 QStringLiteral("delete"));
    tlbDir->addSeparator();
    btnBtnHelp = ToolBars::addButton(tlbDir, QStringLiteral("btnBtnHelp"), QStringLiteral("帮助"),
                                     QStringLiteral("help"));
    btnBtnClose = ToolBars::addButton(tlbDir, QStringLiteral("btnBtnClose"), QStringLiteral("关闭"),
                                      QStringLiteral("close"));
    layout->addWidget(tlbDir);

    gridDir = new TDataGrid(this);
    gridDir->setObjectName(QStringLiteral("gridDir"));
    if (FrmHISInhosRes)
        gridDir->SetImageList(FrmHISInhosRes->ilTreeImg());
    // SetHeaderIcon(0, …) below relies on the icon column being added first.
    gridDir->AddColumn(DirGrid::Icon, QString(), TColumnKind::Picture, 20);
    gridDir->SetHeaderIcon(0, TFrmHISInhosRes::icon(QStringLiteral("group")));
    gridDir->AddColumn(DirGrid::DirName, QStringLiteral("分组名称"), TColumnKind::Text, 200);
    gridDir->AddColumn(DirGrid::Remark, QStringLiteral("备注"), TColumnKind::MultiLineText, 500);
    // Each row carries its group's key here, which edit and delete hand to the dialog and the
    // store.
    gridDir->AddColumn(DirGrid::ID, QString(), TColumnKind::Text, 80, false);
    layout->addWidget(gridDir, 1);

    // Handlers run inside HandleErrors: a failure ends the action with the general error box.
    connect(btnInsert, &QToolButton::clicked, this, [this] { HandleErrors([this] { btnInsertClick(); }); });
    connect(btnEdit, &QToolButton::clicked, this, [this] { HandleErrors([this] { btnEditClick(); }); });
    connect(btnDel, &QToolButton::clicked, this, [this] { HandleErrors([this] { btnDelClick(); }); });
    connect(gridDir, &TDataGrid::CellClick, this, &TfrmDir::gridDirCellClick);
    // Both clicks and selection changes refresh the toolbar, since either can change whether a row
    // is selected.
    connect(gridDir, &TDataGrid::SelectionChanged, this, &TfrmDir::SetDirToolBarState);
    // The grid starts empty, so edit and delete start disabled.
    SetDirToolBarState();
}

int TfrmDir::appendRow(int id, const QString &name, const QString &remark)
{
    const int row = gridDir->AddRow();
    // Picture 3 of the image list set above is the group icon.
    gridDir->SetCellPicture(row, DirGrid::Icon, 3);
    gridDir->SetCellText(row, DirGrid::DirName, name);
    gridDir->SetCellText(row, DirGrid::Remark, remark);
    gridDir->SetCellInt(row, DirGrid::ID, id);
    // The row is returned so that callers can select the new group.
    return row;
}

void TfrmDir::ReadDir()
{
    // A reload (after a restore) must not keep rows of the previous file.
    gridDir->ClearRows();
    // A table that cannot be read shows an empty list.
    QList<TGroup> groups;
    // A failed read and an empty table are treated alike: no rows are added.
    if (GroupStore::List(frmDbConnect->con, &groups, nullptr) && !groups.isEmpty()) {
        // Batching the updates avoids a repaint per appended group.
        gridDir->BeginUpdate();
        for (const TGroup &group : std::as_const(groups))
            appendRow(group.id, group.name, group.remark);
        gridDir->EndUpdate();
    }
    // The first group is selected so that edit and delete are usable at once.
    if (gridDir->rowCount() > 0)
        gridDir->SelectRow(0);
    SetDirToolBarState();
}

int TfrmDir::NewDirID()
{
    ADOData->setSQLText(QStringLiteral("SELECT MAX(ID)+1 AS ID FROM Tab_Dir"));
    // When the query yields no row, numbering starts at 1.
    if (ADOData->GetData(frmDbConnect->con) <= 0)
        return 1;
    return ADOData->ValuesInt(QStringLiteral("ID"));
}

// The id, name and remark are in/out parameters: they are left untouched when the dialog is
// cancelled, and after saving they take back the dialog's id and its trimmed texts.
void TfrmDir::EditDir(TOption option, int &id, QString &name, QString &remark)
{
    TfrmDirEdt dialog(this);
    dialog.FOption = option;
    dialog.FXH = id;
    dialog.edtName->setText(name);
    dialog.edtRemark->setText(remark);
    if (dialog.exec() != QDialog::Accepted)
        return;
    dialog.SaveDir();
    id = dialog.FXH;
    name = dialog.edtName->text().trimmed();
    remark = dialog.edtRemark->text().trimmed();
}

void TfrmDir::SetDirToolBarState()
{
    const bool selected = gridDir->rowCount() > 0 && gridDir->SelectedRow() >= 0;
    btnEdit->setEnabled(selected);
    btnDel->setEnabled(selected);
}

void TfrmDir::btnInsertClick()
{
    int id = NewDirID();
    QString name;
    QString remark;
    EditDir(TOption::OptionAdd, id, name, remark);
    // A cancelled dialog leaves name empty, so no row is added.
    if (!name.isEmpty())
        gridDir->SelectRow(appendRow(id, name, remark));
    SetDirToolBarState();
}

void TfrmDir::btnEditClick()
{
    const int row = gridDir->SelectedRow();
    if (row < 0)
        return;
    int id = gridDir->CellInt(row, DirGrid::ID);
    QString remark = gridDir->CellText(row, DirGrid::Remark);
    QString name = gridDir->CellText(row, DirGrid::DirName);
    // After a cancel the values are still those read from the row, so writing them back below
    // changes nothing.
    EditDir(TOption::OptionModify, id, name, remark);
    gridDir->SetCellText(row, DirGrid::DirName, name);
    gridDir->SetCellText(row, DirGrid::Remark, remark);
    gridDir->SetCellInt(row, DirGrid::ID, id);
    gridDir->SelectRow(gridDir->rowCount() - 1);
    SetDirToolBarState();
}

void TfrmDir::btnDelClick()
{
    const int row = gridDir->SelectedRow();
    if (row < 0)
        return;
    const QString name = gridDir->CellText(row, DirGrid::DirName);
    // Declining the confirmation leaves both the store and the grid unchanged.
    if (!PubFunc->QMsg(QStringLiteral("请确认是否删分组“%1”？").arg(name)))
        return;
    const int id = gridDir->CellInt(row, DirGrid::ID);
    QString error;
    // The row is removed only after the store deleted the group; on failure the reason is shown
    // and the grid is kept.
    if (!GroupStore::Delete(frmDbConnect->con, id, &error)) {
        PubFunc->ShowMsg(QStringLiteral("删除失败！|原因如下：") + error);
        return;
    }
    gridDir->DeleteRow(row);
    // Selection moves to the last remaining row so the toolbar stays usable.
    if (gridDir->rowCount() > 0)
        gridDir->SelectRow(gridDir->rowCount() - 1);
    SetDirToolBarState();
}

void TfrmDir::gridDirCellClick(int column, int row)
{
    // Where the click landed does not matter; only the toolbar state is refreshed.
    Q_UNUSED(column)
    Q_UNUSED(row)
    SetDirToolBarState();
}
