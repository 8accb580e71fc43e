/*
 * Builds the main window. A splitter holds a list of four tabs on the left and a stack of four
 * work pages on the right, under a maintenance and help menu and above a four-panel status bar.
 * Choosing a tab row switches the stacked page, and each page's close and help buttons lead to the
 * same two window slots. At the first showing, FormShow selects the task page and loads every
 * area. The maintenance commands get two callbacks so they can reload every area, or only the task
 * list.
 */
#include "app/UntMain.h"

#include "customers/UntDir.h"
#include "data/UntDbConnect.h"
#include "data/UntPUBFunc.h"
#include "fonts/UntFonts.h"
#include "maintenance/UntMaintenance.h"
#include "platform/ui/AppPaths.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/UntRes.h"
#include "printing/UntPrintTask.h"
#include "printing/UntPrintThread.h"
#include "templates/UntMailList.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

// Set by the program start while the window exists and reset to null after the event loop ends.
TFrmMain *FrmMain = nullptr;

TFrmMain::TFrmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Scrivora"));
    QFont windowFont(QStringLiteral("宋体"));
    windowFont.setPixelSize(12);
    setFont(windowFont);
    // This size is the one the window returns to when it leaves the maximised state set in
    // FormCreate. The splitter sizes below add up to its width, 129 + 698 = 827.
    resize(827, 507);

    createMenu();

    auto *central = new QWidget(this);
    auto *layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    // With collapsing off, dragging the handle cannot hide the tab list or the work page
    // completely.
    advspltr1 = new QSplitter(Qt::Horizontal, central);
    advspltr1->setObjectName(QStringLiteral("advspltr1"));
    advspltr1->setHandleWidth(2);
    advspltr1->setChildrenCollapsible(false);
    layout->addWidget(advspltr1);
    // The tab list is created as a child of the splitter, so advspltr1 must exist first. The list
    // is added to the splitter below, as its first widget.
    createTabSet();

    WorkPage = new QStackedWidget(advspltr1);
    WorkPage->setObjectName(QStringLiteral("WorkPage"));
    // Pages are shown with setCurrentWidget, so their order in the stack does not have to match
    // the tab rows.
    TaskTab = addPage(QStringLiteral("TaskTab"));
    YWTab = addPage(QStringLiteral("YWTab"));
    FontsTab = addPage(QStringLiteral("FontsTab"));
    DirTab = addPage(QStringLiteral("DirTab"));
    MailPage = new TMailPage(YWTab);
    YWTab->layout()->addWidget(MailPage);
    connect(MailPage->btnBtnClose, &QToolButton::clicked, this, &TFrmMain::btnBtnCloseClick);
    connect(MailPage->btnBtnHelp, &QToolButton::clicked, this, &TFrmMain::btnBtnHelpClick);
    auto *frmFonts = new TfrmFonts(FontsTab);
    FontsTab->layout()->addWidget(frmFonts);
    connect(frmFonts->btnClose, &QToolButton::clicked, this, &TFrmMain::btnBtnCloseClick);
    connect(frmFonts->btnHelp, &QToolButton::clicked, this, &TFrmMain::btnBtnHelpClick);
    // The tab list becomes splitter index 0 and the work page index 1; stretch factor 1 on index 1
    // gives the extra width to the page.
    advspltr1->addWidget(AdvOfficeTabSet1);
    advspltr1->addWidget(WorkPage);
    advspltr1->setStretchFactor(1, 1);
    advspltr1->setSizes({129, 698});
    TFrmPrintTask1 = new TFrmPrintTask(TaskTab);
    TaskTab->layout()->addWidget(TFrmPrintTask1);
    connect(TFrmPrintTask1->btnBtnClose, &QToolButton::clicked, this, &TFrmMain::btnBtnCloseClick);
    connect(TFrmPrintTask1->btnBtnHelp, &QToolButton::clicked, this, &TFrmMain::btnBtnHelpClick);
    frmDir = new TfrmDir(DirTab);
    DirTab->layout()->addWidget(frmDir);
    connect(frmDir->btnBtnClose, &QToolButton::clicked, this, &TFrmMain::btnBtnCloseClick);
    connect(frmDir->btnBtnHelp, &QToolButton::clicked, this, &TFrmMain::btnBtnHelpClick);
    setCentralWidget(central);

    InfoBar = new QStatusBar(this);
    InfoBar->setObjectName(QStringLiteral("InfoBar"));
    InfoBar->setFixedHeight(19);
    InfoBar->setSizeGripEnabled(false);
    int panels = 0;
    // Four fixed-width panels named InfoPanel1 to InfoPanel4; the pre-increment makes the
    // numbering start at 1.
    for (int width : {280, 100, 130, 50}) {
        auto *panel = new QLabel(InfoBar);
        panel->setObjectName(QStringLiteral("InfoPanel%1").arg(++panels));
        panel->setFixedWidth(width);
        InfoBar->addWidget(panel);
    }
    // The first panel tells what the print task page did last; it grows for a long line.
    auto *info = InfoBar->findChild<QLabel *>(QStringLiteral("InfoPanel1"));
    info->setMinimumWidth(280);
    info->setMaximumWidth(QWIDGETSIZE_MAX);
    connect(TFrmPrintTask1, &TFrmPrintTask::StatusMessage, info, [info](const QString &text) {
        info->setText(text);
        info->setToolTip(text);
    });
    setStatusBar(InfoBar);

    // Maximising is done last, once the whole window has been built.
    FormCreate();
}

QWidget *TFrmMain::addPage(const QString &objectName)
{
    // Each page gets a zero-margin, zero-spacing vertical layout. The constructor adds each area
    // through page->layout(), so that call must not return null.
    auto *page = new QWidget(WorkPage);
    page->setObjectName(objectName);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    WorkPage->addWidget(page);
    return page;
}

void TFrmMain::createMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("AdvMainMenu1"));
    Styles1 = bar->addMenu(QStringLiteral("数据维护"));
    Styles1->setObjectName(QStringLiteral("Styles1"));
    // Creates a menu entry with an icon looked up by name and gives it its object name.
    auto item = [](QMenu *menu, const QString &name, const QString &caption, const QString &iconName) {
        QAction *action = menu->addAction(TFrmHISInhosRes::icon(iconName), caption);
        action->setObjectName(name);
        return action;
    };
    Fantasy1 =
        item(Styles1, QStringLiteral("Fantasy1"), QStringLiteral("数据备份"), QStringLiteral("backup"));
    N4 = item(Styles1, QStringLiteral("N4"), QStringLiteral("数据恢复"), QStringLiteral("restore"));
    N3 = Styles1->addSeparator();
    N3->setObjectName(QStringLiteral("N3"));
    N7 = item(Styles1, QStringLiteral("N7"), QStringLiteral("数据压缩"), QStringLiteral("compact"));
    N6 = item(Styles1, QStringLiteral("N6"), QStringLiteral("任务清理"), QStringLiteral("clear"));

    Help1 = bar->addMenu(QStringLiteral("帮助"));
    Help1->setObjectName(QStringLiteral("Help1"));
    Help2 = item(Help1, QStringLiteral("Help2"), QStringLiteral("使用手册"), QStringLiteral("help"));
    N5 = item(Help1, QStringLiteral("N5"), QStringLiteral("联系我们"), QStringLiteral("contact"));
    AboutInfo = item(Help1, QStringLiteral("AboutInfo"), QStringLiteral("关于"), QStringLiteral("about"));
    About1 = item(Help1, QStringLiteral("About1"), QStringLiteral("关闭"), QStringLiteral("close"));

    // LoadWorkAreas reloads every area; ReloadTasks reloads only the task list.
    Maintenance = new TMaintenanceCommands(
        this, [this] { LoadWorkAreas(); }, [this] { ReloadTasks(); });
    connect(Fantasy1, &QAction::triggered, Maintenance, &TMaintenanceCommands::Fantasy1Click);
    connect(N4, &QAction::triggered, Maintenance, &TMaintenanceCommands::N4Click);
    connect(N7, &QAction::triggered, Maintenance, &TMaintenanceCommands::N7Click);
    connect(N6, &QAction::triggered, Maintenance, &TMaintenanceCommands::N6Click);
    connect(Help2, &QAction::triggered, this, &TFrmMain::Help2Click);
    connect(N5, &QAction::triggered, this, &TFrmMain::N5Click);
    connect(AboutInfo, &QAction::triggered, this, &TFrmMain::AboutInfoClick);
    connect(About1, &QAction::triggered, this, &TFrmMain::About1Click);
}

void TFrmMain::createTabSet()
{
    AdvOfficeTabSet1 = new QListWidget(advspltr1);
    AdvOfficeTabSet1->setObjectName(QStringLiteral("AdvOfficeTabSet1"));
    AdvOfficeTabSet1->setIconSize(QSize(24, 24));
    AdvOfficeTabSet1->setMinimumWidth(96);
    AdvOfficeTabSet1->setFrameShape(QFrame::NoFrame);
    AdvOfficeTabSet1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AdvOfficeTabSet1->setStyleSheet(QStringLiteral(
        "QListWidget#AdvOfficeTabSet1 { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
        " stop:0 #e8eef7, stop:1 #dbe4f1); outline: 0; padding-top: 6px; }"
        "QListWidget#AdvOfficeTabSet1::item { height: 44px; padding-left: 10px; color: #1f3350;"
        " border-left: 3px solid transparent; }"
        "QListWidget#AdvOfficeTabSet1::item:hover { background: #eef3fa; }"
        "QListWidget#AdvOfficeTabSet1::item:selected { background: white; color: #0b4a8b;"
        " border-left: 3px solid #2f7bd6; font-weight: bold; }"));
    // The array order is the row order and must follow the Page enum, because
    // AdvOfficeTabSet1Change maps rows to pages through it.
    const struct
    {
        const char *caption;
        int picture;
    } tabs[] = {{"信件打印", 0}, {"信件模板", 31}, {"字体管理", 32}, {"网店分组", 19}};
    for (const auto &tab : tabs) {
        auto *entry = new QListWidgetItem(TFrmHISInhosRes::ilHotImg24(tab.picture),
                                          QString::fromUtf8(tab.caption), AdvOfficeTabSet1);
        entry->setSizeHint(QSize(120, 44));
    }
    // The row is chosen before the signal is connected. The slot would otherwise run now, while
    // WorkPage has not been created yet.
    AdvOfficeTabSet1->setCurrentRow(0);
    connect(AdvOfficeTabSet1, &QListWidget::currentRowChanged, this, &TFrmMain::AdvOfficeTabSet1Change);
}

void TFrmMain::FormCreate()
{
    // OR keeps any other window state bits already set.
    setWindowState(windowState() | Qt::WindowMaximized);
}

void TFrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // showEvent also comes after the window is restored from a minimised state, and the flag keeps
    // FormShow to the first showing only.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrmMain::closeEvent(QCloseEvent *event)
{
    // Print threads are told to stop before the base class handles the close.
    TPrintThread::StopAll();
    QMainWindow::closeEvent(event);
}

void TFrmMain::FormShow()
{
    // The page is set directly because setCurrentRow does not emit a change when row 0 is already
    // current.
    WorkPage->setCurrentWidget(TaskTab);
    AdvOfficeTabSet1->setCurrentRow(TaskPage);
    LoadWorkAreas();
}

void TFrmMain::LoadWorkAreas()
{
    // Templates and fonts load first. The fonts area has no member and is found among the page's
    // children; if it is missing, its load is skipped. Only the directory and task reads run
    // inside HandleErrors.
    MailPage->readMail();
    if (auto *frmFonts = FontsTab->findChild<TfrmFonts *>())
        frmFonts->readFonts(frmFonts->btnHideTag());
    HandleErrors([this] {
        frmDir->ReadDir();
        TFrmPrintTask1->CBoxDateChange();
    });
}

void TFrmMain::ReloadTasks()
{
    TFrmPrintTask1->readTask();
}

void TFrmMain::AdvOfficeTabSet1Change()
{
    // Any other row value, such as -1 when nothing is selected, leaves the page as it is.
    switch (AdvOfficeTabSet1->currentRow()) {
    case TaskPage:
        WorkPage->setCurrentWidget(TaskTab);
        break;
    case TemplatePage:
        WorkPage->setCurrentWidget(YWTab);
        break;
    case FontsPage:
        WorkPage->setCurrentWidget(FontsTab);
        break;
    case DirPage:
        WorkPage->setCurrentWidget(DirTab);
        break;
    default:
        break;
    }
}

QString TFrmMain::helpFilePath()
{
    return AppPaths::helpFile();
}

QString TFrmMain::vendorSite()
{
    return QStringLiteral("https://scrivora.app/");
}

QString TFrmMain::aboutText()
{
    return QStringLiteral("Scrivora 感谢信打印|版本 ") + QCoreApplication::applicationVersion() +
           QStringLiteral("||数据文件夹：") + QDir::toNativeSeparators(AppPaths::programDir()) +
           QStringLiteral("|数据库：") + QDir::toNativeSeparators(frmDbConnect->databasePath());
}

void TFrmMain::Help2Click()
{
    // Without a program that opens web pages nothing at all would happen.
    if (!Prompts().openUrl(helpFilePath()))
        PubFunc->ShowMsg(
            QStringLiteral("无法打开使用手册：系统中没有打开网页的程序（可安装 xdg-utils）。|手册文件：") +
            QDir::toNativeSeparators(helpFilePath()));
}

void TFrmMain::N5Click()
{
    // Same fallback as the manual: the site address is shown when it cannot be opened.
    if (!Prompts().openUrl(vendorSite()))
        PubFunc->ShowMsg(
            QStringLiteral("无法打开网站：系统中没有打开网页的程序（可安装 xdg-utils）。|网址：") +
            vendorSite());
}

void TFrmMain::AboutInfoClick()
{
    PubFunc->ShowMsg(aboutText());
}

void TFrmMain::About1Click()
{
    close();
}

// Every work area's close button is connected here and closes the window, so the closing runs
// through closeEvent.
void TFrmMain::btnBtnCloseClick()
{
    close();
}

void TFrmMain::btnBtnHelpClick()
{
    Help2Click();
}
