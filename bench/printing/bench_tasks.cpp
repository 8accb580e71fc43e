// Timings of task creation, the task list and the details window on large databases.
// Run offscreen: QT_QPA_PLATFORM=offscreen ./bench_tasks
#include "BenchData.h"
#include "TestEnv.h"

#include "data/DayNumber.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "platform/grid/TDataGrid.h"
#include "platform/ui/Clock.h"
#include "printing/UntAddTask.h"
#include "printing/UntPrintTask.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTextStream>
#include <cstdio>

namespace {
using BenchData::memoryMB;

// Unlike bench_grid, this prints only the time and the goal.
void report(const char *what, qint64 ms, const char *goal)
{
    std::printf("%-62s %7lld ms   (goal %s)\n", what, static_cast<long long>(ms), goal);
    std::fflush(stdout);
}

// Only eight text columns are set; buyerName, dealState and tenpayCode, read later, are never
// filled here.
void fillGrid(TDataGrid *grid, int rows)
{
    grid->BeginUpdate();
    grid->SetRows(rows);
    for (int r = 0; r < rows; ++r) {
        grid->SetCellPicture(r, QStringLiteral("C_ICON"), 3);
        grid->SetCellText(r, QStringLiteral("dealCode"),
                          QStringLiteral("D%1").arg(r, 9, 10, QLatin1Char('0')));
        grid->SetCellText(r, QStringLiteral("receiverName"), QStringLiteral("收件人%1").arg(r));
        grid->SetCellText(r, QStringLiteral("receiverAddress"),
                          QStringLiteral("北京市朝阳区建国路%1号").arg(r));
        grid->SetCellText(r, QStringLiteral("receiverPostcode"), QStringLiteral("100020"));
        grid->SetCellText(r, QStringLiteral("receiverMobile"), QStringLiteral("13800138000"));
        grid->SetCellText(r, QStringLiteral("buyerUin"), QStringLiteral("buyer%1").arg(r));
        grid->SetCellText(r, QStringLiteral("createTime"), QStringLiteral("2024-03-09 10:11:12"));
        grid->SetCellText(r, QStringLiteral("payTime"), QStringLiteral("2024-03-09 10:20:00"));
    }
    grid->EndUpdate();
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // One fixed moment is used by both parts, so dates and list ranges do not depend on when the
    // run starts.
    const QDateTime now(QDate(2024, 3, 10), QTime(15, 20));

    {
        // 1. Storing a task of 100,000 recipients, the grid already filled.
        TTestEnv env;
        Clock::setFixed(now);
        // Seeds one template marked as default and group 0 before the dialog is shown.
        env.exec(
            QStringLiteral("insert into Tab_Mail (XH, Title, c_Default, Status) values (1, '感谢信', 1, 1)"));
        env.exec(QStringLiteral("insert into Tab_Dir values (0, 'A店', '')"));
        TfrmAddTask dialog;
        dialog.FormShow();
        fillGrid(dialog.gridClient, 100000);
        QElapsedTimer timer;
        timer.start();
        // The lengths are summed and printed later so that the reads have an observable result.
        qint64 chars = 0;
        // 11 columns × 100,000 rows gives 1,100,000 cell reads.
        for (int r = 0; r < 100000; ++r)
            for (const char *c :
                 {"dealCode", "receiverName", "receiverAddress", "receiverPostcode", "receiverMobile",
                  "buyerUin", "buyerName", "dealState", "tenpayCode", "createTime", "payTime"})
                chars += dialog.gridClient->CellText(r, QLatin1String(c)).size();
        report("  (part) reading the cells of 100,000 grid rows", timer.elapsed(), "-");
        timer.restart();
        for (int r = 0; r < 200000; ++r)
            chars += TextToDateTime(QStringLiteral("2024-03-09 10:11:12")).isValid();
        report("  (part) 200,000 date-time texts parsed", timer.elapsed(), "-");
        {
            // The appends run inside this block's transaction, which ends when `tr` leaves scope.
            TDbTransaction tr(frmDbConnect->con);
            if (!tr.begin())
                return 1;
            TADOQuery &qry = ADOData->ADOQry;
            qry.setConnection(&frmDbConnect->con);
            // No row has TaskXH −1, so the query opens empty and only its appends are timed.
            qry.setSQL(QStringLiteral("SELECT * FROM Tab_TaskClient WHERE TaskXH = -1"));
            qry.Open();
            timer.restart();
            for (int r = 0; r < 100000; ++r) {
                qry.Append();
                qry.SetInt(QStringLiteral("TaskXH"), r);
                qry.SetStr(QStringLiteral("DealCode"), QStringLiteral("D"));
                qry.SetInt(QStringLiteral("Printed"), 0);
                qry.Post();
            }
            report("  (part) 100,000 ADOQry appends of 3 columns", timer.elapsed(), "-");
            qry.Close();
        }
        // Only the parity is printed, which is enough to use `chars`.
        std::printf("%lld\n", static_cast<long long>(chars % 2));
        TNewTask task;
        QString error;
        timer.restart();
        // Only StoreTask is timed; the earlier part timings are separate.
        const bool ok = dialog.StoreTask(task, &error);
        report("create a task of 100,000 recipients", timer.elapsed(), "< 2000 ms");
        // The task counts as created only if StoreTask succeeded and Tab_Client holds exactly
        // 100,000 rows.
        if (!ok || env.scalar(QStringLiteral("select count(*) from Tab_Client")) != QLatin1String("100000")) {
            std::fprintf(stderr, "creation failed: %s\n", qPrintable(error));
            return 1;
        }
    }

    {
        // 2. 100,000 tasks over 300 days, 1,000,000 recipients; one task holds 100,000 of them.
        TTestEnv env;
        Clock::setFixed(now);
        QSqlDatabase db = frmDbConnect->con.database();
        // The handle taken before ensureOpen is replaced by a fresh one once the connection is
        // open.
        if (!frmDbConnect->con.ensureOpen())
            return 1;
        db = frmDbConnect->con.database();
        QElapsedTimer build;
        build.start();
        db.transaction();
        QSqlQuery task(db);
        task.prepare(QStringLiteral(
            "insert into Tab_Task (XH, TaskName, CreateTime, CreateDay, Total, Finish, Status, "
            "Mail, MailID, DirName, DirID) values (?, ?, ?, ?, ?, ?, ?, '感谢信', 1, 'A店', 0)"));
        const int tasks = 100000;
        for (int xh = 0; xh < tasks; ++xh) {
            // Spread evenly over 300 days: "最近一月" (30 days) finds 10,000 of them.
            const QDateTime created = now.addSecs(-qint64(xh) * 300 * 86400 / tasks - 60);
            task.addBindValue(xh);
            task.addBindValue(
                QString(created.toString(QStringLiteral("yyyyMMdd-")) + QString::number(xh % 333 + 1)));
            task.addBindValue(DayNumber::fromDateTime(created));
            task.addBindValue(DayNumber::fromDate(created.date()));
            // Task 1 claims 100,000 recipients and the others 9. Finish cycles 0, 1, 2 and Status
            // alternates 0 and 1.
            task.addBindValue(xh == 1 ? 100000 : 9);
            task.addBindValue(xh % 3);
            task.addBindValue(xh % 2);
            task.exec();
        }
        QSqlQuery client(db);
        client.prepare(QStringLiteral(
            "insert into Tab_Client (dealCode, receiverName, receiverAddress, receiverPostcode, "
            "receiverMobile, buyerUin, buyerName, createTime, payTime, tenpayCode, dealState, "
            "printed, TaskID, DirID, DirName) values (?, ?, '北京市朝阳区建国路88号', "
            "'100020', '13800138000', ?, '', 45360.42, 45360.43, '', 'TRADE_FINISHED', 0, ?, "
            "0, 'A店')"));
        for (int i = 0; i < 1000000; ++i) {
            // Task 1 gets 100,000 recipients, the others 9 each.
            const int taskID = i < 100000 ? 1 : 2 + (i - 100000) / 9;
            client.addBindValue(QStringLiteral("D%1").arg(i, 9, 10, QLatin1Char('0')));
            client.addBindValue(QStringLiteral("收件人%1").arg(i));
            client.addBindValue(QStringLiteral("buyer%1").arg(i));
            client.addBindValue(taskID);
            client.exec();
        }
        db.commit();
        std::printf("(built 100,000 tasks and 1,000,000 recipients in %lld ms)\n",
                    static_cast<long long>(build.elapsed()));

        TFrmPrintTask frame;
        frame.resize(1200, 700);
        frame.show();
        QApplication::processEvents();
        frame.CBoxDateChange(); // first load, "最近一天", warms the connection
        QComboBox *box = frame.CBoxDate;
        {
            // The blocker keeps the index change from starting a load of its own, so the timed
            // call below is the only load over 最近一月.
            const QSignalBlocker block(box);
            box->setCurrentIndex(4);
        }
        QElapsedTimer timer;
        timer.start();
        frame.CBoxDateChange();
        const qint64 listMs = timer.elapsed();
        // From the spacing above, about 10,000 tasks are expected here.
        std::printf("  listed %d tasks\n", frame.gridTask->rowCount());
        report("readTask, 最近一月 over 100,000 tasks", listMs, "< 300 ms");

        {
            QElapsedTimer part;
            part.start();
            // Reading the rows and sizing an empty grid are timed apart, to show how the details
            // time divides between them.
            TADOData data;
            data.setSQLText(QStringLiteral("SELECT * FROM TAB_CLIENT where taskID = 1"));
            const int n = data.GetData(frmDbConnect->con);
            report("  (part) reading 100,000 recipients", part.elapsed(), "-");
            TfrmAddTask empty;
            part.restart();
            empty.gridClient->BeginUpdate();
            empty.gridClient->SetRows(n);
            empty.gridClient->EndUpdate();
            report("  (part) 100,000 empty grid rows", part.elapsed(), "-");
        }
        const int row = frame.RowOfTask(1);
        // Taken after the list is loaded and before the details dialog exists, so the growth
        // printed below is the details window's alone.
        const auto before = memoryMB();
        TfrmAddTask details(&frame);
        timer.restart();
        frame.FillDetails(details, row);
        details.show();
        QApplication::processEvents();
        const qint64 detailsMs = timer.elapsed();
        const auto after = memoryMB();
        std::printf("  details rows: %d\n", details.gridClient->rowCount());
        report("details window of a 100,000-recipient task", detailsMs, "< 1000 ms");
        // Prints RSS growth, the process's peak and the RSS before the details window.
        std::printf("%-62s %7.0f MB   (goal < 200 MB; process peak %.0f MB, before %.0f MB)\n",
                    "memory of the details window (RSS growth)", after.rss - before.rss, after.peak,
                    before.rss);
    }
    return 0;
}
