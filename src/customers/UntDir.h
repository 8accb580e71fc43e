#pragma once

#include "data/UntPUBFunc.h"

#include <QString>
#include <QWidget>

class QToolBar;
class QToolButton;
class TDataGrid;

// The group list's columns.
namespace DirGrid {
inline const QString Icon = QStringLiteral("nxmgclmnICON");
inline const QString DirName = QStringLiteral("DirName");
inline const QString Remark = QStringLiteral("Remark");
inline const QString ID = QStringLiteral("ID");
} // namespace DirGrid

// The work area of the customer groups: lists Tab_Dir and adds, renames and deletes groups.
class TfrmDir : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmDir(QWidget *parent = nullptr);

    // Appends the groups of the table to the grid (the main window calls it once).
    void ReadDir();
    // Opens the group dialog on the given values. When the user saves, the group is stored and its
    // number and trimmed name and remark come back; on cancel the three stay as they were.
    void EditDir(TOption option, int &id, QString &name, QString &remark);
    // The key a new group would get now: MAX+1, 0 on an empty table, 1 when the query fails. Only
    // a forecast: the group takes its number when it is saved.
    int NewDirID();
    void SetDirToolBarState();

    QToolBar *tlbDir = nullptr;
    QToolButton *btnInsert = nullptr;
    QToolButton *btnEdit = nullptr;
    QToolButton *btnDel = nullptr;
    QToolButton *btnBtnHelp = nullptr;
    QToolButton *btnBtnClose = nullptr;
    TDataGrid *gridDir = nullptr;

public Q_SLOTS:
    void btnInsertClick();
    void btnEditClick();
    void btnDelClick();
    void gridDirCellClick(int column, int row);

private:
    int appendRow(int id, const QString &name, const QString &remark);
};
