/*
 * Qt Test cases for the main window and the data grid. Each main-window case first builds a
 * TTestEnv, whose pub() and prompts() record messages, errors and opened links rather than showing
 * them. It then builds TFrmMain and drives it through its actions and slots. The grid cases build
 * a bare TDataGrid, add named columns, fill cells, and check values, model signals, selection,
 * sorting and painted pixels. TTextColumn is checked directly against a parallel QStringList.
 * QTEST_MAIN runs the private slots in declaration order under a QApplication.
 */
#include "TestEnv.h"

#include "app/CommandLine.h"
#include "app/UntMain.h"
#include "platform/grid/TDataGrid.h"
#include "platform/grid/TextColumn.h"
#include "platform/ui/UntRes.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>
#include <algorithm>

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
    void gridBulkFillIsOneNotice();
    void gridTakesRowsFilledApart();
    void gridSortMovesWholeRowsAndSelection();
    void gridTextsSurviveRewrites();
    void gridDrawsRowColourAndCells();
};

void TestApp::mainWindowOpensOnTaskPage()
{
    TTestEnv env;
    TFrmHISInhosRes res;
    // The global is set before the window is built and cleared at the end, because res lives only
    // on this function's stack.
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
    // The info bar holds exactly four labels.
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
    // Rows are visited out of order so each switch leaves a different page. Row i must show
    // pages[i].
    for (int tab : {3, 1, 2, 0}) {
        window.AdvOfficeTabSet1->setCurrentRow(tab);
        QCOMPARE(window.WorkPage->currentWidget(), pages.at(tab));
    }
    // The Dir page can also be found by its object name.
    QCOMPARE(window.findChild<QWidget *>(QStringLiteral("DirTab")), window.DirTab);
}

void TestApp::helpAndClose()
{
    TTestEnv env;
    TFrmMain window;
    window.show();
    window.Help2->trigger();
    window.btnBtnHelpClick();
    // The Help2 action and the help button both open one link, the local manual.
    QCOMPARE(env.prompts().openedUrls.size(), 2);
    QVERIFY(env.prompts().openedUrls.at(0).endsWith(QLatin1String("/help.html")));
    QCOMPARE(env.prompts().openedUrls.at(0), env.prompts().openedUrls.at(1));
    window.N5->trigger();
    // N5 opens a web link.
    QVERIFY(env.prompts().openedUrls.at(2).startsWith(QLatin1String("https://")));
    QVERIFY(env.pub().messages.isEmpty());
    // Without a program to open it the user is told where the manual is.
    env.prompts().urlsOpen = false;
    window.Help2->trigger();
    // Exactly one message, so a failed open is reported once.
    QCOMPARE(env.pub().messages.size(), 1);
    QVERIFY2(env.pub().messages.at(0).contains(QStringLiteral("xdg-utils")) &&
                 env.pub().messages.at(0).contains(TFrmMain::helpFilePath()),
             qPrintable(env.pub().messages.at(0)));
    // 关于 names the version and the data folder.
    window.AboutInfo->trigger();
    QCOMPARE(env.pub().messages.size(), 2);
    QVERIFY(env.pub().messages.at(1).contains(QCoreApplication::applicationVersion()));
    QVERIFY2(env.pub().messages.at(1).contains(QStringLiteral("数据文件夹：") + env.dir()),
             qPrintable(env.pub().messages.at(1)));
    // Triggering About1 hides the main window.
    window.About1->trigger();
    QVERIFY(!window.isVisible());
    // The window is shown again so the close button is tested on a visible window.
    window.show();
    window.btnBtnCloseClick();
    QVERIFY(!window.isVisible());
}

void TestApp::menuHasEveryItem()
{
    TTestEnv env;
    TFrmMain window;
    // The empty QString stands for the separator, whose text is empty.
    const QStringList captions{QStringLiteral("数据备份"), QStringLiteral("数据恢复"), QString(),
                               QStringLiteral("数据压缩"), QStringLiteral("任务清理")};
    QStringList seen;
    for (QAction *a : window.Styles1->actions())
        seen << a->text();
    QCOMPARE(seen, captions);
    seen.clear();
    for (QAction *a : window.Help1->actions())
        seen << a->text();
    QCOMPARE(seen, (QStringList{QStringLiteral("使用手册"), QStringLiteral("联系我们"),
                                QStringLiteral("关于"), QStringLiteral("关闭")}));
    QCOMPARE(window.Styles1->title(), QStringLiteral("数据维护"));
}

void TestApp::commandLineOptions()
{
    // The first element is the program name, as in argv.
    auto opts = CommandLine::parse(
        {QStringLiteral("scrivora"), QStringLiteral("--data-dir"), QStringLiteral("/tmp/x")});
    QCOMPARE(opts.dataDir, QStringLiteral("/tmp/x"));
    QVERIFY(opts.command.isEmpty());
    QVERIFY(opts.error.isEmpty());
    // --data-dir without a value is an error.
    opts = CommandLine::parse({QStringLiteral("scrivora"), QStringLiteral("--data-dir")});
    QVERIFY(!opts.error.isEmpty());
    opts = CommandLine::parse({QStringLiteral("scrivora"), QStringLiteral("no-such-command")});
    // An unknown command is an error that quotes the command.
    QVERIFY(opts.error.contains(QLatin1String("no-such-command")));
}

void TestApp::gridColumnsByName()
{
    TDataGrid grid;
    grid.AddColumn(QStringLiteral("Name"), QStringLiteral("名称"), TColumnKind::Text, 100);
    grid.AddColumn(QStringLiteral("Done"), QStringLiteral("完成"), TColumnKind::CheckBox, 30);
    grid.AddColumn(QStringLiteral("progress"), QStringLiteral("进度"), TColumnKind::Progress, 108);
    // Width -1 with false gives a hidden column, checked below.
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
    // A cell never written reads as empty.
    QCOMPARE(grid.CellText(0, QStringLiteral("Name")), QString());
    // Row 5 of a two-row grid reads as empty rather than failing.
    QCOMPARE(grid.CellText(5, QStringLiteral("Name")), QString());
    // A new grid has no selection.
    QCOMPARE(grid.SelectedRow(), -1);
    grid.SelectRow(1);
    QCOMPARE(grid.SelectedRow(), 1);
    grid.SetRowColorRule([&grid](int row) {
        return grid.CellChecked(row, QStringLiteral("Done")) ? QColor(Qt::red) : QColor();
    });
    QCOMPARE(grid.RowTextColor(1), QColor(Qt::red));
    // Rows the rule leaves alone get an invalid colour.
    QVERIFY(!grid.RowTextColor(0).isValid());

    QSignalSpy clicks(&grid, &TDataGrid::CellClick);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QRect cell = grid.CellRect(0, 0);
    // A click in the centre of cell (0,0) must give one CellClick, whose second argument is 0, and
    // must also select row 0.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.at(0).at(1).toInt(), 0);
    QCOMPARE(grid.SelectedRow(), 0);
    // Grabbing forces a paint of every cell kind.
    grid.grab(); // paints progress and check box cells
}

void TestApp::picturesComeFromTheResources()
{
    TFrmHISInhosRes res;
    // Every picture a list index names is a real picture, not the drawn stand-in.
    for (int index : {0, 3, 4, 6, 8, 9, 10, 12, 15, 17, 19, 27, 31, 32}) {
        const QIcon icon = res.HImg24(index);
        QVERIFY2(!icon.isNull(), qPrintable(QString::number(index)));
        // Each icon must offer a 48 or a 32 pixel size.
        QVERIFY2(icon.availableSizes().contains(QSize(48, 48)) ||
                     icon.availableSizes().contains(QSize(32, 32)),
                 qPrintable(QString::number(index)));
    }
    // Four tree pictures; index 3 is the one readMail sets on every template row.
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
    // Progress sorts numerically, 9, 20, 100, so the row named "100" ends up last.
    grid.sortItems(0, Qt::AscendingOrder);
    QCOMPARE(grid.CellText(0, QStringLiteral("Name")), QStringLiteral("9"));
    QCOMPARE(grid.CellText(2, QStringLiteral("Name")), QStringLiteral("100"));
    // The text column sorts as strings: "100" < "20" < "9", so "100" comes first.
    grid.sortItems(1, Qt::AscendingOrder);
    QCOMPARE(grid.CellText(0, QStringLiteral("Name")), QStringLiteral("100"));
}

void TestApp::gridBulkFillIsOneNotice()
{
    TDataGrid grid;
    grid.AddColumn(QStringLiteral("C_ICON"), QString(), TColumnKind::Picture, 20);
    grid.AddColumn(QStringLiteral("Name"), QStringLiteral("名称"), TColumnKind::Text, 100);
    grid.AddColumn(QStringLiteral("printed"), QString(), TColumnKind::CheckBox, 30);
    // Four entries, so picture index 3 used below is in range.
    grid.SetImageList({QIcon(), QIcon(), QIcon(), QIcon(QStringLiteral(":/no-such-picture"))});
    grid.SetRows(3);
    grid.SetCellText(2, QStringLiteral("Name"), QStringLiteral("旧"));
    // Row 2 gets old values, to show later that clearing wipes them.
    grid.SetCellChecked(2, QStringLiteral("printed"), true);

    QSignalSpy changed(grid.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(grid.model(), &QAbstractItemModel::rowsInserted);
    grid.BeginUpdate();
    grid.ClearRows();
    grid.SetRows(5000);
    for (int r = 0; r < 5000; ++r) {
        grid.SetCellPicture(r, QStringLiteral("C_ICON"), 3);
        grid.SetCellText(r, QStringLiteral("Name"), QString::number(r));
    }
    // Nothing is announced while the batch is open.
    QCOMPARE(changed.size(), 0);
    grid.EndUpdate();
    // The view hears of the fill once, over every cell, not once per cell.
    QCOMPARE(changed.size(), 1);
    // The one notice spans row 0, column 0 to row 4999, column 2: every row and all three columns.
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), grid.model()->index(0, 0));
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), grid.model()->index(4999, 2));
    // The 5000 rows arrive as one insertion.
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(grid.rowCount(), 5000);
    // Cleared rows leave nothing behind in the rows made again.
    QCOMPARE(grid.CellText(2, QStringLiteral("Name")), QStringLiteral("2"));
    QVERIFY(!grid.CellChecked(2, QStringLiteral("printed")));
    QCOMPARE(grid.CellPicture(4999, QStringLiteral("C_ICON")), 3);
    // An unchecked check-box cell reads as the text "False".
    QCOMPARE(grid.CellText(4999, QStringLiteral("printed")), QStringLiteral("False"));
    // Outside a batch a change is told for its own cell.
    changed.clear();
    // Row 7 is checked outside any batch.
    grid.SetCellChecked(7, QStringLiteral("printed"), true);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), grid.model()->index(7, 2));
    QCOMPARE(grid.model()->index(7, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    grid.DeleteRow(0);
    QCOMPARE(grid.rowCount(), 4999);
    QCOMPARE(grid.CellText(0, QStringLiteral("Name")), QStringLiteral("1"));
    // Deleting row 0 shifts every row up one, so the row checked as 7 is now 6.
    QVERIFY(grid.CellChecked(6, QStringLiteral("printed")));
    grid.setRowCount(10);
    QCOMPARE(grid.rowCount(), 10);
    // setRowCount(10) keeps the first ten rows. Row 9 is named "10" because of the earlier shift,
    // and row 10 no longer exists.
    QCOMPARE(grid.CellText(9, QStringLiteral("Name")), QStringLiteral("10"));
    QCOMPARE(grid.CellText(10, QStringLiteral("Name")), QString());
}

void TestApp::gridTakesRowsFilledApart()
{
    TDataGrid grid;
    grid.AddColumn(QStringLiteral("C_ICON"), QString(), TColumnKind::Picture, 20);
    grid.AddColumn(QStringLiteral("Name"), QStringLiteral("名称"), TColumnKind::Text, 100);
    grid.setSortingEnabled(true);
    grid.sortByColumn(1, Qt::DescendingOrder);
    grid.SetRows(2);
    // Two empty rows with row 1 selected, so the test can show the selection is dropped.
    grid.SelectRow(1);

    // Rows filled by code that knows no grid come in as one insertion, sorted as the grid is.
    TColumnTable rows = grid.Table().withoutRows();
    // withoutRows keeps the columns and their captions but no rows.
    QCOMPARE(rows.caption(1), QStringLiteral("名称"));
    rows.setRowCount(3);
    for (int r = 0; r < 3; ++r) {
        rows.setText(r, 1, QStringLiteral("R%1").arg(r));
        // The number in column 0 is the picture index, here equal to the row.
        rows.setNumber(r, 0, r);
    }
    QSignalSpy inserted(grid.model(), &QAbstractItemModel::rowsInserted);
    grid.TakeRows(std::move(rows));
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(grid.rowCount(), 3);
    // Taking rows drops the old selection.
    QCOMPARE(grid.SelectedRow(), -1);
    // Sorted descending by name, R2 comes first and keeps picture 2; R0 ends at row 2.
    QCOMPARE(grid.CellText(0, QStringLiteral("Name")), QStringLiteral("R2"));
    QCOMPARE(grid.CellPicture(0, QStringLiteral("C_ICON")), 2);
    QCOMPARE(grid.model()->index(2, 1).data().toString(), QStringLiteral("R0"));
}

void TestApp::gridSortMovesWholeRowsAndSelection()
{
    TDataGrid grid;
    grid.AddColumn(QStringLiteral("Name"), QStringLiteral("名称"), TColumnKind::Text, 100);
    grid.AddColumn(QStringLiteral("progress"), QStringLiteral("进度"), TColumnKind::Progress, 100);
    grid.AddColumn(QStringLiteral("Done"), QString(), TColumnKind::CheckBox, 30);
    grid.AddColumn(QStringLiteral("XH"), QString(), TColumnKind::Text, -1, false);
    const struct
    {
        const char *name;
        int progress;
        bool done;
    } rows[] = {{"甲", 5, false}, {"乙", 100, true}, {"丙", 50, false}, {"丁", 9, true}, {"戊", 50, true}};
    grid.BeginUpdate();
    for (const auto &row : rows) {
        const int r = grid.AddRow();
        grid.SetCellText(r, QStringLiteral("Name"), QString::fromUtf8(row.name));
        grid.SetCellProgress(r, QStringLiteral("progress"), row.progress);
        grid.SetCellChecked(r, QStringLiteral("Done"), row.done);
        // XH is r + 1 so each row can be traced back to rows[] after the sort.
        grid.SetCellInt(r, QStringLiteral("XH"), r + 1);
    }
    grid.EndUpdate();
    grid.SelectRow(0); // 甲, 5 %
    // The spy starts after the first selection, so it counts only what follows.
    QSignalSpy selection(&grid, &TDataGrid::SelectionChanged);

    // Descending by progress: 乙 100, 丙 50, 戊 50, 丁 9, 甲 5. 丙 stays ahead of 戊 because it was added
    // first.
    grid.sortItems(1, Qt::DescendingOrder);
    // 100 before 50 before 9 (numbers, not texts); equal values keep their order.
    QStringList names;
    for (int r = 0; r < grid.rowCount(); ++r)
        names << grid.CellText(r, QStringLiteral("Name"));
    QCOMPARE(names, QStringList({QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("戊"),
                                 QStringLiteral("丁"), QStringLiteral("甲")}));
    // Every column of a row moves with it, the hidden one too.
    for (int r = 0; r < grid.rowCount(); ++r) {
        const int xh = grid.CellInt(r, QStringLiteral("XH"));
        // xh - 1 finds the row's source entry in rows[].
        QCOMPARE(grid.CellProgress(r, QStringLiteral("progress")), rows[xh - 1].progress);
        QCOMPARE(grid.CellChecked(r, QStringLiteral("Done")), rows[xh - 1].done);
    }
    QVERIFY(grid.isColumnHidden(grid.ColumnIndex(QStringLiteral("XH"))));
    // The selected row stays selected where it went.
    QCOMPARE(grid.SelectedRow(), 4);
    QCOMPARE(grid.CellText(grid.SelectedRow(), QStringLiteral("Name")), QStringLiteral("甲"));
    QCOMPARE(grid.currentIndex().row(), 4);
    grid.SelectRow(0);
    // One signal in total: the sort emitted none, the explicit SelectRow(0) emitted one.
    QCOMPARE(selection.size(), 1);
    QCOMPARE(grid.CellText(grid.SelectedRow(), QStringLiteral("Name")), QStringLiteral("乙"));
}

void TestApp::gridTextsSurviveRewrites()
{
    // What each row should read, kept beside the column as plain strings.
    TTextColumn column;
    QStringList expected;
    // Compares the size, then each row's view with expected; a failure names the stage and the
    // row.
    const auto check = [&](const char *when) {
        QCOMPARE(column.size(), int(expected.size()));
        for (int r = 0; r < column.size(); ++r)
            QVERIFY2(column.view(r) == expected.at(r),
                     qPrintable(QStringLiteral("%1, row %2").arg(QLatin1String(when)).arg(r)));
    };
    // 400 rows that were never written must all read as empty.
    column.resize(400);
    expected = QStringList(400, QString());
    check("never written");
    // Rewrites of other lengths leave old texts behind until the column packs itself.
    const QString huge(20000, QLatin1Char('x'));
    for (int round = 0; round < 60; ++round) {
        for (int r = 0; r < 400; ++r) {
            // In rounds 6, 13, 20 and so on, every third row is emptied.
            QString text =
                round % 7 == 6 && r % 3 == 0 ? QString() : QStringLiteral("第%1轮第%2行").arg(round).arg(r);
            // Row 17 gets the 20000-character text in odd rounds. Round 59 is odd, so it ends
            // long.
            if (r == 17 && round % 2 == 1)
                text = huge + QString::number(round);
            column.set(r, text);
            expected[r] = text;
        }
    }
    check("rewritten");
    QVERIFY(column.text(17).startsWith(huge));
    // Same length in place, then removal, reordering, copies and cuts.
    column.set(3, QStringLiteral("第59轮第X行"));
    expected[3] = QStringLiteral("第59轮第X行");
    column.removeAt(0);
    expected.removeAt(0);
    check("removed");
    std::vector<int> byNew(size_t(column.size()));
    for (int r = 0; r < column.size(); ++r)
        byNew[size_t(r)] = column.size() - 1 - r;
    column.reorder(byNew);
    std::reverse(expected.begin(), expected.end());
    check("reversed");
    // The copy is taken before the changes below; it must not see them.
    TTextColumn copy(column);
    column.set(0, QStringLiteral("改"));
    copy.resize(5);
    // 399 rows grow to 450, adding 51 empty ones.
    column.resize(450);
    for (int r = 0; r < 51; ++r)
        expected << QString();
    expected[0] = QStringLiteral("改");
    check("grown");
    QCOMPARE(copy.size(), 5);
    QVERIFY(copy.view(0) != QStringLiteral("改"));
    // Row 1 is unchanged since the copy was taken, so both agree.
    QCOMPARE(copy.text(1), expected.at(1));
    copy.resize(0);
    copy.resize(2);
    // Shrinking to 0 and growing again gives empty rows, not old texts.
    QVERIFY(copy.view(1).isEmpty());
}

void TestApp::gridDrawsRowColourAndCells()
{
    TDataGrid grid;
    grid.AddColumn(QStringLiteral("Name"), QStringLiteral("名称"), TColumnKind::Text, 120);
    grid.AddColumn(QStringLiteral("Done"), QStringLiteral("完成"), TColumnKind::CheckBox, 40);
    grid.AddColumn(QStringLiteral("progress"), QStringLiteral("进度"), TColumnKind::Progress, 100);
    grid.SetRows(2);
    for (int r = 0; r < 2; ++r)
        grid.SetCellText(r, QStringLiteral("Name"), QStringLiteral("██████"));
    grid.SetCellChecked(1, QStringLiteral("Done"), true);
    // Row 1 is checked, so the rule paints it red; row 0 gets a full progress bar.
    grid.SetCellProgress(0, QStringLiteral("progress"), 100);
    grid.SetRowColorRule([&grid](int row) {
        return grid.CellChecked(row, QStringLiteral("Done")) ? QColor(Qt::red) : QColor();
    });
    // 300 pixels leaves room for the 120 + 40 + 100 pixels of columns.
    grid.resize(300, 120);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    const QImage image = grid.viewport()->grab().toImage();
    // Counts the pixels in rect of the grabbed image that match.
    const auto count = [&image](const QRect &rect, const std::function<bool(QColor)> &match) {
        int n = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                n += match(image.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    const auto red = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    // The rule colours the text of its row only, and follows the row after a sort.
    QVERIFY(count(grid.CellRect(1, 0), red) > 0);
    QCOMPARE(count(grid.CellRect(0, 0), red), 0);
    // A full bar is green across the cell.
    const auto green = [](QColor c) { return c.green() > 180 && c.red() < 160 && c.blue() < 160; };
    const QRect bar = grid.CellRect(0, 2);
    // More than a third of the full bar's cell must be green.
    QVERIFY(count(bar, green) > bar.width() * bar.height() / 3);
    // Row 1's progress was never set, so its cell shows no green.
    QCOMPARE(count(grid.CellRect(1, 2), green), 0);

    // Sorting by Done descending moves the checked row to the top, so its red text must now be in
    // row 0.
    grid.sortItems(1, Qt::DescendingOrder);
    const QImage sorted = grid.viewport()->grab().toImage();
    int redInFirst = 0;
    const QRect first = grid.CellRect(0, 0);
    for (int y = first.top(); y <= first.bottom(); ++y)
        for (int x = first.left(); x <= first.right(); ++x)
            redInFirst += red(sorted.pixelColor(x, y)) ? 1 : 0;
    QVERIFY(redInFirst > 0);
}

QTEST_MAIN(TestApp)
#include "tst_app.moc"
