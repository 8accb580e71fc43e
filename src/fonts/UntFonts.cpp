/*
 * A font-library frame: a toolbar, a data grid of Tab_Fonts records and a context menu whose items
 * only click the matching toolbar buttons. readFonts fills the grid from the shared ADOData query
 * and loads each handwriting font's file into FontRegistry; hidden columns carry XH, the numeric
 * property and fontname, which each action reads back from the selected row. Deleting, enabling,
 * disabling and setting the default run SQL on frmDbConnect->con and change grid cells only after
 * the statement succeeds. SetToolBarState recomputes every button and menu item from the selected
 * row and runs after each action that can change it.
 */
#include "fonts/UntFonts.h"

#include "data/SqlFormat.h"
#include "data/TemplateStore.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "data/UntPUBFunc.h"
#include "fonts/FontLibrary.h"
#include "fonts/FontRegistry.h"
#include "fonts/UntFontShow.h"
#include "fonts/UntFontsAdd.h"
#include "platform/grid/TDataGrid.h"
#include "platform/ui/UntRes.h"

#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfrmFonts::TfrmFonts(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmFonts"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar = new QToolBar(QStringLiteral("工具条"), this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar->setIconSize(QSize(24, 24));
    ToolBar->setMovable(false);
    // Each button is created by addButton and placed on ToolBar in call order, so ToolBar must
    // exist before the first call.
    btnInsert = addButton(QStringLiteral("btnInsert"), QStringLiteral("添加"), QStringLiteral("new"));
    btnDel = addButton(QStringLiteral("btnDel"), QStringLiteral("删除"), QStringLiteral("delete"));
    btnShow = addButton(QStringLiteral("btnShow"), QStringLiteral("示例"), QStringLiteral("preview"));
    btnHide = addButton(QStringLiteral("btnHide"), QStringLiteral("显示系统字库"), QStringLiteral("font"));
    btnHide->setMinimumWidth(90);
    ToolBar->addSeparator();
    btnUse = addButton(QStringLiteral("btnUse"), QStringLiteral("启用"), QStringLiteral("enable"));
    btnStop = addButton(QStringLiteral("btnStop"), QStringLiteral("停用"), QStringLiteral("disable"));
    btnDefault = addButton(QStringLiteral("btnDefault"), QStringLiteral("默认"), QStringLiteral("default"));
    ToolBar->addSeparator();
    btnHelp = addButton(QStringLiteral("btnHelp"), QStringLiteral("帮助"), QStringLiteral("help"));
    btnClose = addButton(QStringLiteral("btnClose"), QStringLiteral("关闭"), QStringLiteral("close"));
    layout->addWidget(ToolBar);

    // createGrid must run before createMenu, which connects the context menu to gridFonts.
    createGrid();
    layout->addWidget(gridFonts, 1);
    createMenu();

    // The host binds "帮助" and "关闭"; the rest are the frame's own.
    connect(btnInsert, &QToolButton::clicked, this, &TfrmFonts::btnInsertClick);
    connect(btnDel, &QToolButton::clicked, this, &TfrmFonts::btnDelClick);
    connect(btnShow, &QToolButton::clicked, this, &TfrmFonts::btnShowClick);
    connect(btnHide, &QToolButton::clicked, this, &TfrmFonts::btnHideClick);
    connect(btnUse, &QToolButton::clicked, this, &TfrmFonts::btnUseClick);
    connect(btnStop, &QToolButton::clicked, this, &TfrmFonts::btnStopClick);
    connect(btnDefault, &QToolButton::clicked, this, &TfrmFonts::btnDefaultClick);
    // The grid has no rows yet, so delete, sample and default start disabled; adding is never
    // disabled.
    SetToolBarState();
}

QToolButton *TfrmFonts::addButton(const QString &name, const QString &caption, const QString &icon)
{
    auto *button = new QToolButton(ToolBar);
    button->setObjectName(name);
    button->setText(caption);
    button->setIcon(TFrmHISInhosRes::icon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumWidth(48);
    ToolBar->addWidget(button);
    return button;
}

void TfrmFonts::createGrid()
{
    gridFonts = new TDataGrid(this);
    gridFonts->setObjectName(QStringLiteral("gridFonts"));
    if (FrmHISInhosRes)
        gridFonts->SetImageList(FrmHISInhosRes->ilTreeImg());
    gridFonts->AddColumn(FontGrid::Icon, QString(), TColumnKind::Picture, 20);
    // XH, PropertyNumber and FontName have no caption, width -1 and false; they hold the record
    // number, numeric kind and raw family list the actions read back from a row.
    gridFonts->AddColumn(FontGrid::XH, QString(), TColumnKind::Text, -1, false);
    gridFonts->AddColumn(FontGrid::Name, QStringLiteral("字体名称"), TColumnKind::Text, 120);
    gridFonts->AddColumn(FontGrid::Property, QStringLiteral("字体属性"), TColumnKind::Text, 100);
    gridFonts->AddColumn(FontGrid::Comment, QStringLiteral("说明"), TColumnKind::Text, 150);
    gridFonts->AddColumn(FontGrid::Status, QStringLiteral("状态"), TColumnKind::CheckBox, 40, true,
                         Qt::AlignCenter);
    gridFonts->AddColumn(FontGrid::Default, QStringLiteral("默认"), TColumnKind::CheckBox, 40, true,
                         Qt::AlignCenter);
    gridFonts->AddColumn(FontGrid::PropertyNumber, QString(), TColumnKind::Text, -1, false);
    gridFonts->AddColumn(FontGrid::FontName, QString(), TColumnKind::Text, -1, false);
    gridFonts->SetHeaderHeight(20);
    gridFonts->SetRowHeight(17);
    // Disabled fonts are drawn in red.
    gridFonts->SetRowColorRule([this](int row) {
        return gridFonts->CellChecked(row, FontGrid::Status) ? QColor() : QColor(255, 0, 0);
    });
    connect(gridFonts, &TDataGrid::CellClick, this, &TfrmFonts::gridFontsCellClick);
    connect(gridFonts, &TDataGrid::DblClick, this, &TfrmFonts::gridFontsDblClick);
    // Keyboard moves change the selected font as well as clicks do.
    connect(gridFonts, &TDataGrid::SelectionChanged, this, &TfrmFonts::SetToolBarState);
}

void TfrmFonts::createMenu()
{
    pmFonts = new QMenu(this);
    pmFonts->setObjectName(QStringLiteral("pmFonts"));
    auto item = [this](const QString &name, const QString &caption, const QString &icon,
                       void (TfrmFonts::*slot)()) {
        QAction *action = pmFonts->addAction(TFrmHISInhosRes::icon(icon), caption);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    pmmAdd = item(QStringLiteral("pmmAdd"), QStringLiteral("&I 添加"), QStringLiteral("new"),
                  &TfrmFonts::pmmAddClick);
    pmmDel = item(QStringLiteral("pmmDel"), QStringLiteral("&D 删除"), QStringLiteral("delete"),
                  &TfrmFonts::pmmDelClick);
    N8 =
        item(QStringLiteral("N8"), QStringLiteral("&V 示例"), QStringLiteral("preview"), &TfrmFonts::N8Click);
    pmFonts->addSeparator();
    U1 = item(QStringLiteral("U1"), QStringLiteral("&U 启用"), QStringLiteral("enable"), &TfrmFonts::U1Click);
    S1 =
        item(QStringLiteral("S1"), QStringLiteral("&S 停用"), QStringLiteral("disable"), &TfrmFonts::S1Click);
    M1 =
        item(QStringLiteral("M1"), QStringLiteral("&M 默认"), QStringLiteral("default"), &TfrmFonts::M1Click);

    gridFonts->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(gridFonts, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The menu acts on the row under the pointer.
        const int row = gridFonts->rowAt(pos.y());
        // A click below the last row gives a negative row; the previous selection then stays and
        // the menu acts on it.
        if (row >= 0)
            gridFonts->SelectRow(row);
        // Runs before popup so the menu items match the row just selected.
        SetToolBarState();
        pmFonts->popup(gridFonts->viewport()->mapToGlobal(pos));
    });
}

void TfrmFonts::readFonts(int AType)
{
    gridFonts->ClearRows();
    // AType 0 lists every record; any other value lists only property 1, the handwriting kind.
    ADOData->setSQLText(AType != 0 ? QStringLiteral("select * from Tab_Fonts where property = 1")
                                   : QStringLiteral("select * from Tab_Fonts"));
    // With zero rows or a failed query the grid stays cleared and no row is selected.
    if (ADOData->GetData(frmDbConnect->con) > 0) {
        gridFonts->BeginUpdate();
        for (ADOData->First(); !ADOData->Eof(); ADOData->Next()) {
            const int row = gridFonts->AddRow();
            const QString name = ADOData->ValuesStr(QStringLiteral("name"));
            const int property = ADOData->ValuesInt(QStringLiteral("property"));
            gridFonts->SetCellPicture(row, FontGrid::Icon, 3);
            gridFonts->SetCellInt(row, FontGrid::XH, ADOData->ValuesInt(QStringLiteral("XH")));
            gridFonts->SetCellText(row, FontGrid::Name, name);
            gridFonts->SetCellText(row, FontGrid::Property, FontLibrary::KindCaption(property));
            gridFonts->SetCellText(row, FontGrid::Comment, ADOData->ValuesStr(QStringLiteral("comment")));
            gridFonts->SetCellInt(row, FontGrid::Status, ADOData->ValuesInt(QStringLiteral("status")));
            gridFonts->SetCellInt(row, FontGrid::Default, ADOData->ValuesInt(QStringLiteral("c_default")));
            gridFonts->SetCellInt(row, FontGrid::PropertyNumber, property);
            gridFonts->SetCellText(row, FontGrid::FontName, ADOData->ValuesStr(QStringLiteral("fontname")));
            // Handwriting files are loaded each time the list is read; AddFontFile returns early
            // for a path already loaded, so rereading loads nothing twice.
            if (property == FontLibrary::HandwritingFont)
                FontRegistry::AddFontFile(FontLibrary::FontFilePath(name));
        }
        gridFonts->EndUpdate();
        // Row 0 is selected only when rows were added, so SetToolBarState below sees a selection.
        gridFonts->SelectRow(0);
    }
    SetToolBarState();
}

void TfrmFonts::SetToolBarState()
{
    const bool hasRows = gridFonts->rowCount() > 0;
    const int row = gridFonts->SelectedRow();
    const bool selected = row >= 0;
    // The hidden PropertyNumber decides the kind, not the Property caption text.
    const bool handwriting =
        selected && gridFonts->CellInt(row, FontGrid::PropertyNumber) == FontLibrary::HandwritingFont;
    const bool isDefault = selected && gridFonts->CellChecked(row, FontGrid::Default);
    const bool enabled = selected && gridFonts->CellChecked(row, FontGrid::Status);

    // Only handwriting fonts can be deleted; system-kind rows keep delete disabled.
    btnDel->setEnabled(hasRows && handwriting);
    btnShow->setEnabled(hasRows);
    // A row already marked default cannot be made default again; enable and disable likewise offer
    // only the state the row is not in.
    btnDefault->setEnabled(hasRows && selected && !isDefault);
    btnUse->setEnabled(selected && !enabled);
    btnStop->setEnabled(selected && enabled);

    // Adding needs no selection, so its menu item stays enabled; each other item mirrors its
    // button.
    pmmAdd->setEnabled(true);
    pmmDel->setEnabled(btnDel->isEnabled());
    N8->setEnabled(btnShow->isEnabled());
    U1->setEnabled(btnUse->isEnabled());
    S1->setEnabled(btnStop->isEnabled());
    M1->setEnabled(btnDefault->isEnabled());
}

void TfrmFonts::btnInsertClick()
{
    // The add dialog is handed gridFonts; the toolbar state is recomputed afterwards since rows or
    // the selection may have changed.
    ShowFontsAdd(gridFonts, this);
    SetToolBarState();
}

QString TfrmFonts::DeleteQuestion(const QString &name, const QStringList &templates)
{
    // Letters of those templates would print in a substitute font: the seller should know.
    if (templates.size() == 1)
        return QStringLiteral("模板“%1”使用此字体，是否删除？").arg(templates.first());
    // With templates {"A", "B", "C"} the question names "A" and the count 3; with none it only
    // asks to confirm deleting the font by name.
    if (templates.size() > 1)
        return QStringLiteral("模板“%1”等 %2 个模板使用此字体，是否删除？")
            .arg(templates.first())
            .arg(templates.size());
    return QStringLiteral("请确认是否删除字体“%1”？").arg(name);
}

void TfrmFonts::btnDelClick()
{
    const int row = gridFonts->SelectedRow();
    if (row < 0)
        return;
    const QString name = gridFonts->CellText(row, FontGrid::Name);
    // A collection records each of its families on a line of its own: any of them may be in use.
    const QStringList families = FontLibrary::Families(gridFonts->CellText(row, FontGrid::FontName));
    // Templates using any of the families are looked up before asking; declining leaves the record
    // and the loaded font untouched.
    if (!PubFunc->QMsg(DeleteQuestion(name, TemplateStore::TemplatesUsingFont(frmDbConnect->con, families))))
        return;
    // The record is deleted by its hidden XH, so two rows with one display name are told apart.
    ADOData->setSQLText(FormatSQL(QStringLiteral("DELETE from tab_fonts WHERE XH = %D"),
                                  {gridFonts->CellInt(row, FontGrid::XH)}));
    if (!ADOData->ExecSQL(frmDbConnect->con)) {
        PubFunc->ShowMsg(QStringLiteral("删除失败！|原因如下：") + ADOData->ErrMsg());
        return;
    }
    // The font leaves the font table only once its record is gone, so a failed delete leaves it
    // usable. The file stays in the program folder.
    FontRegistry::RemoveFontFile(FontLibrary::FontFilePath(name));
    gridFonts->DeleteRow(row);
    // The last remaining row is selected, wherever the deleted row was.
    gridFonts->SelectRow(gridFonts->rowCount() - 1);
    SetToolBarState();
}

void TfrmFonts::btnShowClick()
{
    const int row = gridFonts->SelectedRow();
    if (row < 0)
        return;
    ShowFontSample(gridFonts->CellText(row, FontGrid::FontName), this);
}

void TfrmFonts::btnHideClick()
{
    // FHideTag 1 means system fonts are hidden and the button offers to show them; each click
    // flips it and rereads the list with it as AType.
    if (FHideTag != 0) {
        FHideTag = 0;
        btnHide->setText(QStringLiteral("隐藏系统字库"));
    } else {
        FHideTag = 1;
        btnHide->setText(QStringLiteral("显示系统字库"));
    }
    readFonts(FHideTag);
}

void TfrmFonts::btnUseClick()
{
    SetFontStatus(1);
}

void TfrmFonts::btnStopClick()
{
    SetFontStatus(0);
}

void TfrmFonts::btnDefaultClick()
{
    SetFontDefault();
}

void TfrmFonts::SetFontStatus(int AStatus)
{
    const int row = gridFonts->SelectedRow();
    if (row < 0)
        return;
    // status takes AStatus, 1 from enable and 0 from disable; the grid cell changes only when the
    // update succeeds.
    ADOData->setSQLText(FormatSQL(QStringLiteral("UPDATE tab_Fonts SET status = %D WHERE XH = %D"),
                                  {AStatus, gridFonts->CellInt(row, FontGrid::XH)}));
    if (ADOData->ExecSQL(frmDbConnect->con)) {
        gridFonts->SetCellInt(row, FontGrid::Status, AStatus);
        // Repaints so the row colour rule reads the Status cell again and the row turns red or
        // back.
        gridFonts->viewport()->update();
    } else {
        PubFunc->ShowMsg(QStringLiteral("操作失败！|原因如下：") + ADOData->ErrMsg());
    }
    SetToolBarState();
}

void TfrmFonts::SetFontDefault()
{
    const int row = gridFonts->SelectedRow();
    if (row < 0)
        return;
    // Every other default goes, listed or not: a hidden system font left at 1 would compete
    // with the new default in the template editor.
    ADOData->setSQLText(
        FormatSQL(QStringLiteral("UPDATE tab_Fonts SET c_default = 0 WHERE XH <> %D AND c_default <> 0"),
                  {gridFonts->CellInt(row, FontGrid::XH)}));
    // When clearing fails nothing has changed and the second update is not run.
    if (!ADOData->ExecSQL(frmDbConnect->con)) {
        PubFunc->ShowMsg(QStringLiteral("操作失败！|原因如下：") + ADOData->ErrMsg());
        SetToolBarState();
        return;
    }
    // Grid cells are cleared only after the database update, matching the records whatever rows
    // are listed.
    for (int r = 0; r < gridFonts->rowCount(); ++r)
        if (r != row)
            gridFonts->SetCellChecked(r, FontGrid::Default, false);

    // If this update fails, the other defaults stay cleared, so the table may be left without a
    // default.
    ADOData->setSQLText(FormatSQL(QStringLiteral("UPDATE tab_Fonts SET c_default = %D WHERE XH = %D"),
                                  {1, gridFonts->CellInt(row, FontGrid::XH)}));
    if (ADOData->ExecSQL(frmDbConnect->con))
        gridFonts->SetCellChecked(row, FontGrid::Default, true);
    else
        PubFunc->ShowMsg(QStringLiteral("操作失败！|原因如下：") + ADOData->ErrMsg());
    SetToolBarState();
}

void TfrmFonts::pmmAddClick()
{
    // Each menu handler clicks its toolbar button, so menu and toolbar share one path, and
    // clicking a disabled button does nothing.
    btnInsert->click();
}

void TfrmFonts::pmmDelClick()
{
    btnDel->click();
}

void TfrmFonts::N8Click()
{
    btnShow->click();
}

void TfrmFonts::U1Click()
{
    btnUse->click();
}

void TfrmFonts::S1Click()
{
    btnStop->click();
}

void TfrmFonts::M1Click()
{
    btnDefault->click();
}

// Any cell click may change the selection, so the toolbar is refreshed; the row and column are not
// needed.
void TfrmFonts::gridFontsCellClick(int, int)
{
    SetToolBarState();
}

void TfrmFonts::gridFontsDblClick(int, int)
{
    // A double-click opens the sample for the selected row through the Show button, which does
    // nothing while disabled.
    btnShow->click();
}
