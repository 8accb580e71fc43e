#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class TDataGrid;

// The template list's columns.
namespace MailGrid {
inline const QString Icon = QStringLiteral("nxmgclmn1");
inline const QString XH = QStringLiteral("XH");
inline const QString Title = QStringLiteral("Title");
inline const QString Content = QStringLiteral("Content");
inline const QString Default = QStringLiteral("c_default");
inline const QString Status = QStringLiteral("Status");
} // namespace MailGrid

// The template list page: every letter template with its commands.
class TMailPage : public QWidget
{
    Q_OBJECT
public:
    explicit TMailPage(QWidget *parent = nullptr);

    QToolBar *toolBar = nullptr;
    QToolButton *btnInsert = nullptr;
    QToolButton *btnEdit = nullptr;
    QToolButton *btnDel = nullptr;
    QToolButton *btnShow = nullptr;
    QToolButton *btnUse = nullptr;
    QToolButton *btnStop = nullptr;
    QToolButton *btnDefault = nullptr;
    QToolButton *btnBtnHelp = nullptr;
    QToolButton *btnBtnClose = nullptr;
    TDataGrid *gridMail = nullptr;
    QMenu *advpmnMain = nullptr;
    QAction *pmmAdd = nullptr;
    QAction *pmmEdt = nullptr;
    QAction *pmmDel = nullptr;
    QAction *N8 = nullptr;
    QAction *U1 = nullptr;
    QAction *S1 = nullptr;
    QAction *M1 = nullptr;

    void readMail();
    void SetMailToolBarState();
    // The number a new template would get now; only a forecast, the template takes its number
    // when it is saved.
    int NewMailXH();
    void SetMailStatus(int status);
    void SetMailDefault(int value);

public Q_SLOTS:
    void btnInsertClick();
    void btnBtnEditClick();
    void btnDelClick();
    void btnShowClick();
    void btnUseClick();
    void btnStopClick();
    void btnDefaultClick();
    void gridMailCellClick();
    void gridMailCellDblClick();

private:
    int selectedXH() const;
};
