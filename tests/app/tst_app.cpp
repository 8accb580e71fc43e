#include "TestEnv.h"

#include "app/CommandLine.h"
#include "app/UntMain.h"
#include "app/UntRes.h"
#include "platform/grid/TDataGrid.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>

class TestApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mainWindowOpensOnTaskPage();
    void tabsSwitchPages();
    void helpAndClose();
    void menuHasEveryItem();
    void commandLineOptions();
    void gridColumnsByName();
    void picturesComeFromTheResources();
    void gridSortsNumbersAsNumbers();
};

void TestApp::mainWindowOpensOnTaskPage()
{
    TTestEnv env;
    TFrmHISInhosRes res;
    FrmHISInhosRes = &res;
    TFrmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("Scrivora"));
    QVERIFY(window.windowState() & Qt::WindowMaximized);
    QCOMPARE(window.WorkPage->currentWidget(), window.TaskTab);
    QCOMPARE(window.AdvOfficeTabSet1->currentRow(), 0);
    QCOMPARE(window.AdvOfficeTabSet1->count(), 4);
    QCOMPARE(window.AdvOfficeTabSet1->item(0)->text(), QStringLiteral("信件打印"));
    QCOMPARE(window.AdvOfficeTabSet1->item(3)->text(), QStringLiteral("网店分组"));
    QCOMPARE(window.InfoBar->findChildren<QLabel *>().size(), 4);
    // An empty database opens without any message.
    QVERIFY(env.pub().messages.isEmpty());
    QVERIFY(env.pub().errors.isEmpty());
    FrmHISInhosRes = nullptr;
}

void TestApp::tabsSwitchPages()
{
    TTestEnv env;
    TFrmMain window;
    window.show();
    const QList<QWidget *> pages{window.TaskTab, window.YWTab, window.FontsTab, window.DirTab};
    for (int tab : {3, 1, 2, 0}) {
        window.AdvOfficeTabSet1->setCurrentRow(tab);
        QCOMPARE(window.WorkPage->currentWidget(), pages.at(tab));
    }
    QCOMPARE(window.findChild<QWidget *>(QStringLiteral("DirTab")), window.DirTab);
}

void TestApp::helpAndClose()
{
    TTestEnv env;
    TFrmMain window;
    window.show();
    window.Help2->trigger();
    window.btnBtnHelpClick();
    QCOMPARE(env.prompts().openedUrls.size(), 2);
    QVERIFY(env.prompts().openedUrls.at(0).endsWith(QLatin1String("/help.html")));
    QCOMPARE(env.prompts().openedUrls.at(0), env.prompts().openedUrls.at(1));
    window.N5->trigger();
    QVERIFY(env.prompts().openedUrls.at(2).startsWith(QLatin1String("https://")));
    window.About1->trigger();
    QVERIFY(!window.isVisible());
    window.show();
    window.btnBtnCloseClick();
    QVERIFY(!window.isVisible());
}

void TestApp::menuHasEveryItem()
{
    TTestEnv env;
    TFrmMain window;
    const QStringList captions{QStringLiteral("数据备份"), QStringLiteral("数据恢复"), QString(),
                               QStringLiteral("数据压缩"), QStringLiteral("任务清理")};
    QStringList seen;
    for (QAction *a : window.Styles1->actions())
        seen << a->text();
    QCOMPARE(seen, captions);
    seen.clear();
    for (QAction *a : window.Help1->actions())
        seen << a->text();
    QCOMPARE(seen, (QStringList{QStringLiteral("使用手册"), QStringLiteral("联系我们"), QStringLiteral("关闭")}));
    QCOMPARE(window.Styles1->title(), QStringLiteral("数据维护"));
}

void TestApp::commandLineOptions()
{
    auto opts = CommandLine::parse({QStringLiteral("scrivora"), QStringLiteral("--data-dir"), QStringLiteral("/tmp/x")});
    QCOMPARE(opts.dataDir, QStringLiteral("/tmp/x"));
    QVERIFY(opts.command.isEmpty());
    QVERIFY(opts.error.isEmpty());
    opts = CommandLine::parse({QStringLiteral("scrivora"), QStringLiteral("--data-dir")});
    QVERIFY(!opts.error.isEmpty());
    opts = CommandLine::parse({QStringLiteral("scrivora"), QStringLiteral("no-such-command")});
    QVERIFY(opts.error.contains(QLatin1String("no-such-command")));
}

void TestApp::gridColumnsByName()
{
    TDataGrid grid;
    grid.AddColumn(QStringLiteral("Name"), QStringLiteral("名称"), TColumnKind::Text, 100);
    grid.AddColumn(QStringLiteral("Done"), QStringLiteral("完成"), TColumnKind::CheckBox, 30);
    grid.AddColumn(QStringLiteral("progress"), QStringLiteral("进度"), TColumnKind::Progress, 108);
    grid.AddColumn(QStringLiteral("XH"), QString(), TColumnKind::Text, -1, false);
    grid.SetRows(2);
    grid.SetCellText(1, QStringLiteral("Name"), QStringLiteral("乙"));
    grid.SetCellInt(1, QStringLiteral("XH"), 12);
    grid.SetCellChecked(1, QStringLiteral("Done"), true);
    grid.SetCellProgress(1, QStringLiteral("progress"), 40);
    QCOMPARE(grid.CellInt(1, QStringLiteral("XH")), 12);
    QVERIFY(grid.isColumnHidden(grid.ColumnIndex(QStringLiteral("XH"))));
    QVERIFY(grid.CellChecked(1, QStringLiteral("Done")));
    QCOMPARE(grid.CellProgress(1, QStringLiteral("progress")), 40);
    QCOMPARE(grid.CellText(0, QStringLiteral("Name")), QString());
    QCOMPARE(grid.CellText(5, QStringLiteral("Name")), QString());
    QCOMPARE(grid.SelectedRow(), -1);
    grid.SelectRow(1);
    QCOMPARE(grid.SelectedRow(), 1);
    grid.SetRowColorRule([&grid](int row) { return grid.CellChecked(row, QStringLiteral("Done")) ? QColor(Qt::red) : QColor(); });
    QCOMPARE(grid.RowTextColor(1), QColor(Qt::red));
    QVERIFY(!grid.RowTextColor(0).isValid());

    QSignalSpy clicks(&grid, &TDataGrid::CellClick);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QRect cell = grid.CellRect(0, 0);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.at(0).at(1).toInt(), 0);
    QCOMPARE(grid.SelectedRow(), 0);
    grid.grab(); // paints progress and check box cells
}

void TestApp::picturesComeFromTheResources()
{
    TFrmHISInhosRes res;
    // Every picture a list index names is a real picture, not the drawn stand-in.
    for (int index : {0, 3, 4, 6, 8, 9, 10, 12, 15, 17, 19, 27, 31, 32}) {
        const QIcon icon = res.HImg24(index);
        QVERIFY2(!icon.isNull(), qPrintable(QString::number(index)));
        QVERIFY2(icon.availableSizes().contains(QSize(48, 48)) || icon.availableSizes().contains(QSize(32, 32)),
                 qPrintable(QString::number(index)));
    }
    QCOMPARE(res.ilTreeImg().size(), 4);
    QVERIFY(!res.ilTreeImg().at(3).isNull());
}

void TestApp::gridSortsNumbersAsNumbers()
{
    TDataGrid grid;
    grid.AddColumn(QStringLiteral("progress"), QStringLiteral("进度"), TColumnKind::Progress);
    grid.AddColumn(QStringLiteral("Name"), QStringLiteral("名称"), TColumnKind::Text);
    grid.BeginUpdate();
    for (int value : {9, 100, 20}) {
        const int row = grid.AddRow();
        grid.SetCellProgress(row, QStringLiteral("progress"), value);
        grid.SetCellText(row, QStringLiteral("Name"), QString::number(value));
    }
    grid.EndUpdate();
    grid.sortItems(0, Qt::AscendingOrder);
    QCOMPARE(grid.CellText(0, QStringLiteral("Name")), QStringLiteral("9"));
    QCOMPARE(grid.CellText(2, QStringLiteral("Name")), QStringLiteral("100"));
    grid.sortItems(1, Qt::AscendingOrder);
    QCOMPARE(grid.CellText(0, QStringLiteral("Name")), QStringLiteral("100"));
}

QTEST_MAIN(TestApp)
#include "tst_app.moc"
