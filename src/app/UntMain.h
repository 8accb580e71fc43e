#pragma once

#include <QMainWindow>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QWidget;
class TMaintenanceCommands;
class TMailPage;
class TFrmPrintTask;
class TfrmDir;

// The main window: a vertical tab set switching the four work areas, the main menu and the
// status bar.
class TFrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFrmMain(QWidget *parent = nullptr);

    // Page indexes of the tab set.
    enum Page { TaskPage = 0, TemplatePage = 1, FontsPage = 2, DirPage = 3 };

    QListWidget *AdvOfficeTabSet1 = nullptr;
    QSplitter *advspltr1 = nullptr;
    QStackedWidget *WorkPage = nullptr;
    QWidget *YWTab = nullptr;
    QWidget *TaskTab = nullptr;
    QWidget *FontsTab = nullptr;
    QWidget *DirTab = nullptr;
    QStatusBar *InfoBar = nullptr;
    TFrmPrintTask *TFrmPrintTask1 = nullptr;
    TfrmDir *frmDir = nullptr;

    QMenu *Styles1 = nullptr;
    QAction *Fantasy1 = nullptr;
    QAction *N4 = nullptr;
    QAction *N3 = nullptr;
    QAction *N7 = nullptr;
    QAction *N6 = nullptr;
    QMenu *Help1 = nullptr;
    QAction *Help2 = nullptr;
    QAction *N5 = nullptr;
    QAction *AboutInfo = nullptr;
    QAction *About1 = nullptr;

    // The template list on YWTab.
    TMailPage *MailPage = nullptr;
    // The commands of the menu "数据维护".
    TMaintenanceCommands *Maintenance = nullptr;

    // Loads every work area from the database: at the first showing and after a restore.
    void LoadWorkAreas();
    // Reloads the task list (after a task clean-up).
    void ReloadTasks();

    // The file the manual commands open.
    static QString helpFilePath();
    static QString vendorSite();
    // What 帮助 → 关于 says: the version and where the data live.
    static QString aboutText();

public Q_SLOTS:
    void AdvOfficeTabSet1Change();
    void Help2Click();
    void N5Click();
    void AboutInfoClick();
    void About1Click();
    void btnBtnCloseClick();
    void btnBtnHelpClick();

protected:
    void showEvent(QShowEvent *event) override;
    // Print runs stop after their current letter; the window closes once they have ended.
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    // First showing: select the task page and load every work area once.
    void FormShow();
    void createMenu();
    void createTabSet();
    QWidget *addPage(const QString &objectName);

    bool m_shown = false;
};

extern TFrmMain *FrmMain;
