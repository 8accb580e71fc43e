// Speed and memory of the data grid on large lists, through the calls the program makes.
// Run offscreen, one case per process so that the memory figures are its own:
//   QT_QPA_PLATFORM=offscreen ./bench_grid sheet|details|small|sort
#include "BenchData.h"
#include "TestEnv.h"

#include "customers/OrderSheet.h"
#include "data/DayNumber.h"
#include "data/UntDbConnect.h"
#include "platform/grid/TDataGrid.h"
#include "platform/ui/Clock.h"
#include "printing/UntAddTask.h"
#include "printing/UntPrintTask.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

namespace {
// Row count shared by the sheet, details and sort cases.
constexpr int Rows = 100000;

using BenchData::memoryMB;

void report(const char *what, qint64 ms, BenchData::Memory before, const char *goal)
{
    const auto after = memoryMB();
    // RSS is reported as growth since `before`, while the peak is the process's high-water mark
    // since it started.
    std::printf("%-48s %6lld ms  RSS +%5.0f MB (peak %4.0f MB)  goal %s\n", what, static_cast<long long>(ms),
                after.rss - before.rss, after.peak, goal);
    // Flushed at once so that each line appears even when output is piped or a later step crashes.
    std::fflush(stdout);
}

// One order as the sheet reader hands it over: eight fresh texts.
QStringList order(int i)
{
    // Each call builds new strings; i = 42 gives dealCode D000000042 and a mobile number ending in
    // 0042.
    return {QStringLiteral("D%1").arg(i, 9, 10, QLatin1Char('0')),
            QStringLiteral("收件人%1").arg(i),
            QStringLiteral("北京市朝阳区建国路%1号").arg(i),
            QStringLiteral("100020"),
            QStringLiteral("1380013%1").arg(i % 10000, 4, 10, QLatin1Char('0')),
            QStringLiteral("buyer%1").arg(i),
            QStringLiteral("2024-03-09 10:11:12"),
            QStringLiteral("2024-03-09 10:20:00")};
}

// What ReadOrderSheet does with the grid once the sheet is open, event processing per row included.
void fillLikeOrderSheet(TDataGrid *grid, int count)
{
    // texts.at(c) needs columnCount to be no more than the eight texts that order returns.
    const QStringList &columns = OrderSheet::gridColumns();
    grid->BeginUpdate();
    grid->ClearRows();
    // Rows are allocated up front and then filled, with one processEvents per row, inside
    // BeginUpdate/EndUpdate.
    grid->SetRows(count);
    for (int i = 0; i < count; ++i) {
        grid->SetCellPicture(i, QStringLiteral("C_ICON"), 3);
        const QStringList texts = order(i);
        for (int c = 0; c < OrderSheet::columnCount; ++c)
            grid->SetCellText(i, columns.at(c), texts.at(c));
        QCoreApplication::processEvents();
    }
    grid->EndUpdate();
}

int sheet()
{
    TTestEnv env;
    TfrmAddTask dialog;
    dialog.FormShow();
    dialog.show();
    QApplication::processEvents();
    // Measured after the dialog is shown, so the figures cover only the filled rows.
    const auto before = memoryMB();
    QElapsedTimer timer;
    timer.start();
    fillLikeOrderSheet(dialog.gridClient, Rows);
    QApplication::processEvents(); // the first paint of the filled grid
    report("order sheet rows into the recipient grid", timer.elapsed(), before, "< 1500 ms, < 150 MB");
    // The exit status also checks that every row reached the grid.
    return dialog.gridClient->rowCount() == Rows ? 0 : 1;
}

int details()
{
    TTestEnv env;
    // The clock is fixed at 15:20 on the same day the task is created at 14:00, so the listing's
    // date filter sees a task from a moment earlier.
    Clock::setFixed(QDateTime(QDate(2024, 3, 10), QTime(15, 20)));
    if (!frmDbConnect->con.ensureOpen())
        return 1;
    QSqlDatabase db = frmDbConnect->con.database();
    // A single transaction holds the task and all 100,000 recipient inserts.
    db.transaction();
    const QDateTime created(QDate(2024, 3, 10), QTime(14, 0));
    QSqlQuery task(db);
    task.prepare(QStringLiteral(
        "insert into Tab_Task (XH, TaskName, CreateTime, CreateDay, Total, Finish, Status, Mail, MailID, "
        "DirName, DirID) values (1, '20240310-1', ?, ?, 100000, 0, 0, '感谢信', 1, 'A店', 0)"));
    task.addBindValue(DayNumber::fromDateTime(created));
    task.addBindValue(DayNumber::fromDate(created.date()));
    if (!task.exec()) {
        std::fprintf(stderr, "task: %s\n", qPrintable(task.lastError().text()));
        return 1;
    }
    QSqlQuery client(db);
    client.prepare(QStringLiteral(
        "insert into Tab_Client (dealCode, receiverName, receiverAddress, receiverPostcode, receiverMobile, "
        "buyerUin, buyerName, createTime, payTime, tenpayCode, dealState, printed, TaskID, DirID, DirName) "
        "values (?, ?, ?, '100020', '13800138000', ?, '', 45360.42, 45360.43, '', 'TRADE_FINISHED', ?, 1, 0, "
        "'A店')"));
    for (int i = 0; i < Rows; ++i) {
        client.addBindValue(QStringLiteral("D%1").arg(i, 9, 10, QLatin1Char('0')));
        client.addBindValue(QStringLiteral("收件人%1").arg(i));
        client.addBindValue(QStringLiteral("北京市朝阳区建国路%1号").arg(i));
        client.addBindValue(QStringLiteral("buyer%1").arg(i));
        // Every third recipient is marked printed, although the task's Finish stays 0.
        client.addBindValue(i % 3 == 0 ? 1 : 0);
        // The exec results are not checked; the row count checked at the end shows whether any
        // were lost.
        client.exec();
    }
    db.commit();

    TFrmPrintTask frame;
    frame.resize(1200, 700);
    frame.show();
    frame.CBoxDateChange();
    QApplication::processEvents();
    const int row = frame.RowOfTask(1);
    // RowOfTask gives a negative row when task 1 is not in the listed tasks.
    if (row < 0) {
        std::fprintf(stderr, "the task is not listed\n");
        return 1;
    }
    // Taken before the dialog exists, so the growth includes the whole details window.
    const auto before = memoryMB();
    QElapsedTimer timer;
    timer.start();
    TfrmAddTask dialog(&frame);
    frame.FillDetails(dialog, row);
    dialog.show();
    QApplication::processEvents();
    report("details window of 100,000 recipients", timer.elapsed(), before, "< 1000 ms, < 200 MB");
    return dialog.gridClient->rowCount() == Rows ? 0 : 1;
}

// A list of a few hundred rows, filled again and again as the pages do.
int small()
{
    TTestEnv env;
    TfrmAddTask dialog;
    dialog.FormShow();
    dialog.show();
    QApplication::processEvents();
    const auto before = memoryMB();
    QElapsedTimer timer;
    timer.start();
    // The total time is divided by Rounds using integer division, so each figure is whole
    // milliseconds per fill.
    constexpr int Rounds = 50;
    for (int round = 0; round < Rounds; ++round) {
        fillLikeOrderSheet(dialog.gridClient, 300);
        // The selection moves to row `round` each time, which stays inside the 300 rows.
        dialog.gridClient->SelectRow(round);
        dialog.gridClient->viewport()->repaint();
    }
    report("300 rows filled and drawn (per fill)", timer.elapsed() / Rounds, before, "as fast as before");
    // A bare one-column grid, filled by appending rows one at a time instead of calling SetRows
    // first.
    TDataGrid grid;
    grid.AddColumn(QStringLiteral("Name"), QStringLiteral("名称"), TColumnKind::Text, 100);
    timer.restart();
    for (int round = 0; round < Rounds; ++round) {
        grid.ClearRows();
        grid.BeginUpdate();
        for (int r = 0; r < 300; ++r)
            grid.SetCellText(grid.AddRow(), QStringLiteral("Name"), QString::number(r));
        grid.EndUpdate();
    }
    // `before` is still the figure from before the first loop, so this RSS includes the dialog
    // rounds.
    report("300 rows one AddRow at a time (per fill)", timer.elapsed() / Rounds, before, "as fast as before");
    return 0;
}

int sort()
{
    TTestEnv env;
    TDataGrid grid;
    grid.AddColumn(QStringLiteral("progress"), QStringLiteral("进度"), TColumnKind::Progress, 100);
    grid.AddColumn(QStringLiteral("Name"), QStringLiteral("名称"), TColumnKind::Text, 100);
    grid.BeginUpdate();
    grid.SetRows(Rows);
    for (int r = 0; r < Rows; ++r) {
        // Progress values (r·37) % 101 cover 0 to 100 in scrambled order. Because 7919 shares no
        // factor with 100,000, (r·7919) % Rows takes each value from 0 to 99,999 exactly once, so
        // every name is unique.
        grid.SetCellProgress(r, QStringLiteral("progress"), (r * 37) % 101);
        grid.SetCellText(r, QStringLiteral("Name"), QStringLiteral("收件人%1").arg((r * 7919) % Rows));
    }
    grid.EndUpdate();
    const auto before = memoryMB();
    QElapsedTimer timer;
    timer.start();
    // Column 0 is the progress column, added first.
    grid.sortItems(0, Qt::AscendingOrder);
    report("sort 100,000 rows by progress", timer.elapsed(), before, "-");
    timer.restart();
    grid.sortItems(1, Qt::AscendingOrder);
    // Both sorts report against the same `before`.
    report("sort 100,000 rows by text", timer.elapsed(), before, "-");
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // With no argument the mode is empty, matches no case and ends in the usage message with exit
    // 2.
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("sheet"))
        return sheet();
    if (mode == QLatin1String("details"))
        return details();
    if (mode == QLatin1String("small"))
        return small();
    if (mode == QLatin1String("sort"))
        return sort();
    std::fprintf(stderr, "usage: bench_grid sheet|details|small|sort\n");
    return 2;
}
