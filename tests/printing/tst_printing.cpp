// The print task list, task details and task creation, on a real database with real widgets.
#include "ModalDialogs.h"
#include "OrderXlsx.h"
#include "TestEnv.h"

#include "app/CommandLine.h"
#include "app/UntMain.h"
#include "data/DayNumber.h"
#include "data/SqlFormat.h"
#include "data/UntADOData.h"
#include "platform/grid/TDataGrid.h"
#include "platform/ui/Clock.h"
#include "platform/ui/UntRes.h"
#include "printing/TaskCommands.h"
#include "printing/UntAddTask.h"
#include "printing/UntPrintTask.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {
// Tests the print-task page, the task dialog and the task commands against a real database and
// real widgets. init gives each test a fresh TTestEnv and fixes the clock at Now, so task names,
// periods and creation times are predictable; the resource form lives for the whole case. Private
// helpers insert tasks, recipients and templates straight through SQL, or create a task the way a
// user does by filling the next TfrmAddTask dialog. Results are read from grid cells, enabled
// states, the messages and questions the test environment records, and scalar queries on Tab_Task
// and Tab_Client.
const QDateTime Now(QDate(2024, 3, 10), QTime(15, 20));

// The day number of a moment as text with eight decimals. One second is about 0.0000116 day, so
// this keeps times to the second when they are written into SQL directly.
QString dn(const QDateTime &moment)
{
    return QString::number(DayNumber::fromDateTime(moment), 'f', 8);
}

// One recipient as the order sheet gives it: columns A to H.
using Recipient = QStringList;
// Field names for columns A to H. fillRecipients uses position c in a Recipient as the index here,
// and value(c) gives an empty text when a Recipient is shorter.
const QStringList SheetColumns{QStringLiteral("dealCode"),        QStringLiteral("receiverName"),
                               QStringLiteral("receiverAddress"), QStringLiteral("receiverPostcode"),
                               QStringLiteral("receiverMobile"),  QStringLiteral("buyerUin"),
                               QStringLiteral("createTime"),      QStringLiteral("payTime")};

// Replaces the grid's rows with the given recipients. Each row gets picture 3 in C_ICON, the same
// value the dialog shows for loaded rows, and every column past H stays empty.
void fillRecipients(TDataGrid *grid, const QList<Recipient> &rows)
{
    grid->ClearRows();
    grid->SetRows(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        grid->SetCellPicture(r, QStringLiteral("C_ICON"), 3);
        for (int c = 0; c < SheetColumns.size(); ++c)
            grid->SetCellText(r, SheetColumns.at(c), rows.at(r).value(c));
    }
}

// The same filling for a TColumnTable, the form the command-line readers fill. Setting the row
// count to 0 first drops earlier rows and their values.
void fillRecipients(TColumnTable *table, const QList<Recipient> &rows)
{
    table->setRowCount(0);
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        table->setNumber(r, table->columnOf(u"C_ICON"), 3);
        for (int c = 0; c < SheetColumns.size(); ++c)
            table->setText(r, table->columnOf(SheetColumns.at(c)), rows.at(r).value(c));
    }
}

// Recipient i: the dealCode is zero-padded to six digits, so recipient(2) is "D000002" and codes
// stay distinct below a million. Both times are valid texts, and the pay time has no seconds.
Recipient recipient(int i)
{
    return {QStringLiteral("D%1").arg(i, 6, 10, QLatin1Char('0')),
            QStringLiteral("收件人%1").arg(i),
            QStringLiteral("北京市朝阳区%1号").arg(i),
            QStringLiteral("100020"),
            QStringLiteral("13800138000"),
            QStringLiteral("buyer%1").arg(i),
            QStringLiteral("2024-03-09 10:11:12"),
            QStringLiteral("2024-03-09 10:20")};
}
} // namespace

class TestPrinting : public QObject
{
    Q_OBJECT

private:
    // Replaced in init and destroyed in cleanup, so no rows or recorded prompts carry over between
    // tests.
    std::unique_ptr<TTestEnv> m_env;
    // Created once in initTestCase and published through the global FrmHISInhosRes;
    // cleanupTestCase clears the global before this pointer releases the object.
    std::unique_ptr<TFrmHISInhosRes> m_res;
    TTestEnv &env() { return *m_env; }

    // Inserts a Tab_Task row. CreateDay gets the creation day at midnight, and CreateTime is then
    // overwritten with the exact day number from dn. Total, finish and status are stored exactly
    // as given.
    void addTask(int xh, const QString &name, const QDateTime &created, int total, int finish, int status,
                 const QString &mail = QStringLiteral("感谢信"), int mailID = 1,
                 const QString &dir = QStringLiteral("A店"), int dirID = 0)
    {
        env().exec(
            FormatSQL(QStringLiteral("insert into Tab_Task (XH, TaskName, CreateDay, Total, Finish, Status, "
                                     "Mail, MailID, DirName, DirID) values (%d, '%s', %f, %d, %d, %d, '%s', "
                                     "%d, '%s', %d)"),
                      {xh, name, QDateTime(created.date(), QTime(0, 0)), total, finish, status, mail, mailID,
                       dir, dirID}));
        env().exec(
            QStringLiteral("update Tab_Task set CreateTime = %1 where XH = %2").arg(dn(created)).arg(xh));
    }

    // Inserts one recipient of taskID with fixed contact fields; printed marks it as already
    // printed, and state is stored as dealState text. The times go in as 0 first and are replaced
    // on the row just inserted, found with last_insert_rowid().
    void addClient(int taskID, const QString &dealCode, const QString &name, const QString &state = {},
                   int printed = 0)
    {
        env().exec(FormatSQL(
            QStringLiteral("insert into Tab_Client (dealCode, receiverName, receiverAddress, "
                           "receiverPostcode, receiverMobile, buyerUin, buyerName, createTime, "
                           "payTime, tenpayCode, dealState, printed, TaskID) values ('%s', '%s', "
                           "'地址', '100020', '13800138000', 'uin', '买家', %d, %d, 'T1', '%s', %d, "
                           "%d)"),
            {dealCode, name, 0, 0, state, printed, taskID}));
        // Exact day numbers: "%f" would round them to 0.01 day.
        env().exec(QStringLiteral(
                       "update Tab_Client set createTime = %1, payTime = %2 where ID = last_insert_rowid()")
                       .arg(dn(QDateTime(QDate(2024, 3, 9), QTime(10, 0))),
                            dn(QDateTime(QDate(2024, 3, 9), QTime(12, 0)))));
    }

    // Writes only the Tab_Mail row, with no content; the tests here only choose templates.
    // isDefault and status are passed as 1 or 0.
    void addTemplate(int xh, const QString &title, int isDefault, int status)
    {
        env().exec(
            FormatSQL(QStringLiteral("insert into Tab_Mail (XH, Title, c_Default, Status) values (%d, '%s', "
                                     "%d, %d)"),
                      {xh, title, isDefault, status}));
    }

    // The texts of one column from top to bottom, in the grid's current order, so sorting and
    // filtering show directly in the list.
    static QStringList column(TDataGrid *grid, const QString &name)
    {
        QStringList values;
        for (int r = 0; r < grid->rowCount(); ++r)
            values << grid->CellText(r, name);
        return values;
    }
    // Widgets are looked up by object name, so these helpers also work on a page hosted inside the
    // main window.
    static QToolButton *button(QWidget *frame, const char *name)
    {
        return frame->findChild<QToolButton *>(QLatin1String(name));
    }
    static QAction *menuItem(QWidget *frame, const char *name)
    {
        return frame->findChild<QAction *>(QLatin1String(name));
    }
    static TDataGrid *taskGrid(QWidget *frame)
    {
        return frame->findChild<TDataGrid *>(QStringLiteral("gridTask"));
    }

    // The states of 删除/详情/打印/暂停 and their menu items, as one text.
    static QString toolbarState(QWidget *frame)
    {
        // Five buttons, then five menu items, '1' for enabled. "10000/10000" leaves just btnInsert
        // and pmmAdd enabled; "11110/11110" enables all but btnStop and S1.
        QString s;
        for (const char *b : {"btnInsert", "btnDel", "btnShow", "btnStart", "btnStop"})
            s += button(frame, b)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        s += QLatin1Char('/');
        for (const char *m : {"pmmAdd", "pmmDel", "N8", "U1", "S1"})
            s += menuItem(frame, m)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }

    // Creates a task through the dialog with these recipients; returns whether the dialog came up.
    bool createThroughDialog(TFrmPrintTask &frame, const QList<Recipient> &rows)
    {
        // OnNextDialog runs the lambda on the next TfrmAddTask and counts the calls in calls. A
        // count other than 1 means the insert button brought up no dialog.
        int calls = 0;
        OnNextDialog<TfrmAddTask>(
            [&](TfrmAddTask *dlg) {
                fillRecipients(dlg->findChild<TDataGrid *>(QStringLiteral("gridClient")), rows);
                dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
            },
            &calls);
        button(&frame, "btnInsert")->click();
        return calls == 1;
    }

    // Templates 1 and 2 are enabled and both default; template 3 is default but disabled. Groups 4
    // and 7 go into Tab_Dir. The tests expect template 2 and group 4 to be preselected from these.
    void standardChoices()
    {
        addTemplate(1, QStringLiteral("感谢信"), 1, 1);
        addTemplate(2, QStringLiteral("新年问候"), 1, 1);
        addTemplate(3, QStringLiteral("停用的"), 1, 0);
        env().exec(QStringLiteral("insert into Tab_Dir values (4, 'A店', '')"));
        env().exec(QStringLiteral("insert into Tab_Dir values (7, 'B店', '')"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_res = std::make_unique<TFrmHISInhosRes>();
        FrmHISInhosRes = m_res.get();
    }
    void cleanupTestCase() { FrmHISInhosRes = nullptr; }
    void init()
    {
        // Each test starts on an empty database with the clock at Now.
        m_env = std::make_unique<TTestEnv>();
        Clock::setFixed(Now);
    }
    void cleanup() { m_env.reset(); }

    void listShowsCountsProgressAndStatus()
    {
        // Task 1 has 3 of 8 printed, so progress is 37 (3·100/8 = 37.5, rounded down). Task 2 has
        // Total 0 and shows 100. Task 3 is finished and uses another template and group.
        addTask(1, QStringLiteral("20240310-1"), QDateTime(QDate(2024, 3, 10), QTime(9, 0)), 8, 3, 0);
        addTask(2, QStringLiteral("20240310-2"), QDateTime(QDate(2024, 3, 10), QTime(10, 0)), 0, 0, 0);
        addTask(3, QStringLiteral("20240309-1"), QDateTime(QDate(2024, 3, 9), QTime(16, 0)), 5, 5, 1,
                QStringLiteral("新年"), 2, QStringLiteral("B店"), 7);
        TFrmPrintTask frame;
        // The period handler fills the grid. As periodPresets shows for preset 0, yesterday's
        // 16:00 task is still in range at 15:20.
        frame.CBoxDateChange();
        TDataGrid *g = taskGrid(&frame);
        QCOMPARE(column(g, QStringLiteral("XH")), (QStringList{"1", "2", "3"}));
        QCOMPARE(column(g, QStringLiteral("Total")), (QStringList{"8", "0", "5"}));
        QCOMPARE(column(g, QStringLiteral("Finished")), (QStringList{"3", "0", "5"}));
        QCOMPARE(column(g, QStringLiteral("UnFinished")), (QStringList{"5", "0", "0"}));
        QCOMPARE(column(g, QStringLiteral("progress")), (QStringList{"37", "100", "100"}));
        // Status text follows the Status column, not progress: task 2 shows 100 but is still 未完成.
        QCOMPARE(column(g, QStringLiteral("Status")), (QStringList{"未完成", "未完成", "完成"}));
        QCOMPARE(g->CellText(0, QStringLiteral("CreateTime")), QStringLiteral("2024-03-10 09:00:00"));
        QCOMPARE(g->CellText(2, QStringLiteral("TaskName")), QStringLiteral("20240309-1"));
        QCOMPARE(g->CellText(2, QStringLiteral("Mail")), QStringLiteral("新年"));
        QCOMPARE(g->CellText(2, QStringLiteral("MailID")), QStringLiteral("2"));
        QCOMPARE(g->CellText(2, QStringLiteral("DirName")), QStringLiteral("B店"));
        QCOMPARE(g->CellText(2, QStringLiteral("DirID")), QStringLiteral("7"));
        QCOMPARE(g->CellPicture(1, QStringLiteral("nxmgclmnICON")), 3);
        // After loading, the first row is selected, so the commands have a task without a click.
        QCOMPARE(g->SelectedRow(), 0);
        // XH, MailID and DirID stay in the grid but hidden.
        for (const char *hidden : {"XH", "MailID", "DirID"})
            QVERIFY(g->isColumnHidden(g->ColumnIndex(QLatin1String(hidden))));

        auto *cbxZT = frame.findChild<QComboBox *>(QStringLiteral("cbxZT"));
        QCOMPARE(cbxZT->currentText(), QStringLiteral("所有"));
        // cbxZT: index 1 shows finished tasks only, 0 unfinished only, and 2 all; the box starts
        // on 所有.
        cbxZT->setCurrentIndex(1);
        QCOMPARE(column(g, QStringLiteral("XH")), QStringList{"3"});
        cbxZT->setCurrentIndex(0);
        QCOMPARE(column(g, QStringLiteral("XH")), (QStringList{"1", "2"}));
        cbxZT->setCurrentIndex(2);
        QCOMPARE(g->rowCount(), 3);

        // A header click sorts: progress as numbers, names as text; the selection keeps its task.
        frame.show();
        g->SelectRow(0);
        // Progress sorts as a number. As text, "37" would come before "100" in descending order,
        // since '3' is greater than '1'.
        g->horizontalHeader()->setSortIndicator(g->ColumnIndex(QStringLiteral("progress")),
                                                Qt::DescendingOrder);
        QCOMPARE(column(g, QStringLiteral("progress")), (QStringList{"100", "100", "37"}));
        // The selected row moved from the top to the bottom but still holds task 1.
        QCOMPARE(g->CellText(g->SelectedRow(), QStringLiteral("XH")), QStringLiteral("1"));
        g->horizontalHeader()->setSortIndicator(g->ColumnIndex(QStringLiteral("TaskName")),
                                                Qt::AscendingOrder);
        // Names sort as text: "20240309-1" comes before "20240310-1" and "-2", giving XH 3, 1, 2.
        QCOMPARE(column(g, QStringLiteral("XH")), (QStringList{"3", "1", "2"}));
    }

    void periodPresets_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QStringList>("listed");
        // The start is Now minus the preset's days, keeping the time 15:20; the end is 23:59:59 on
        // Now's day.
        QTest::newRow("最近一天") << 0 << QStringList{"1", "3"};
        QTest::newRow("最近两天") << 1 << QStringList{"1", "3"};
        QTest::newRow("最近三天") << 2 << QStringList{"1", "3", "4"};
        QTest::newRow("最近一周") << 3 << QStringList{"1", "3", "4"};
        QTest::newRow("最近一月") << 4 << QStringList{"1", "3", "4", "5"};
    }

    void periodPresets()
    {
        QFETCH(int, preset);
        QFETCH(QStringList, listed);
        // Task 1 is later than Now but before the end of the day, so every preset lists it.
        addTask(1, QStringLiteral("t1"), QDateTime(QDate(2024, 3, 10), QTime(23, 0)), 1, 0, 0); // later today
        // Task 3, the day before at 16:00, falls after Now minus one day.
        addTask(3, QStringLiteral("t3"), QDateTime(QDate(2024, 3, 9), QTime(16, 0)), 1, 0, 0);
        // Task 4, three days back at 16:00, is reached only from the three-day preset on.
        addTask(4, QStringLiteral("t4"), QDateTime(QDate(2024, 3, 7), QTime(16, 0)), 1, 0, 0);
        // Tasks 5 and 6 share a day a month back. Only 5, at 16:00, is listed by the month preset;
        // 6, at 10:00, is not, so the start keeps Now's time of day instead of midnight.
        addTask(5, QStringLiteral("t5"), QDateTime(QDate(2024, 2, 9), QTime(16, 0)), 1, 0, 0);
        addTask(6, QStringLiteral("t6"), QDateTime(QDate(2024, 2, 9), QTime(10, 0)), 1, 0, 0);
        TFrmPrintTask frame;
        auto *box = frame.findChild<QComboBox *>(QStringLiteral("CBoxDate"));
        // Preset 0 calls the handler directly, since a combo box emits no change when set to the
        // index it already holds.
        if (preset == 0)
            frame.CBoxDateChange();
        else
            box->setCurrentIndex(preset);
        QCOMPARE(column(taskGrid(&frame), QStringLiteral("XH")), listed);
        auto *start = frame.findChild<QDateTimeEdit *>(QStringLiteral("dtpStart"));
        auto *end = frame.findChild<QDateTimeEdit *>(QStringLiteral("dtpEnd"));
        // A preset fixes both ends, so both editors are disabled.
        QVERIFY(!start->isEnabled());
        QVERIFY(!end->isEnabled());
        QCOMPARE(start->dateTime(), Now.addDays(-DatePresets::daysBack(preset)));
        QCOMPARE(end->dateTime(), QDateTime(Now.date(), QTime(23, 59, 59)));
    }

    void customPeriodTakesTheEndDayWhole()
    {
        // Tasks at noon and 23:55 on the chosen end day, one at 00:20 on the next day, and one
        // before the start.
        addTask(4, QStringLiteral("t4"), QDateTime(QDate(2024, 3, 8), QTime(12, 0)), 1, 0, 0);
        addTask(7, QStringLiteral("t7"), QDateTime(QDate(2024, 3, 8), QTime(23, 55)), 1, 0, 0);
        addTask(8, QStringLiteral("t8"), QDateTime(QDate(2024, 3, 9), QTime(0, 20)), 1, 0, 0);
        addTask(9, QStringLiteral("t9"), QDateTime(QDate(2024, 2, 29), QTime(22, 0)), 1, 0, 0);
        TFrmPrintTask frame;
        frame.CBoxDateChange();
        // The custom entry unlocks both editors.
        frame.findChild<QComboBox *>(QStringLiteral("CBoxDate"))->setCurrentIndex(DatePresets::CustomIndex);
        auto *start = frame.findChild<QDateTimeEdit *>(QStringLiteral("dtpStart"));
        auto *end = frame.findChild<QDateTimeEdit *>(QStringLiteral("dtpEnd"));
        QVERIFY(start->isEnabled());
        QVERIFY(end->isEnabled());
        start->setDateTime(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        // An end set to 08:00 is pushed to 23:59:59 of its day, so tasks 4 and 7 later that day
        // are listed. Task 8 just after midnight and task 9 before the start are not.
        end->setDateTime(QDateTime(QDate(2024, 3, 8), QTime(8, 0)));
        QCOMPARE(end->dateTime(), QDateTime(QDate(2024, 3, 8), QTime(23, 59, 59)));
        QCOMPARE(column(taskGrid(&frame), QStringLiteral("XH")), (QStringList{"4", "7"}));
    }

    void toolbarFollowsSelectionAndPrintCommands()
    {
        TFrmPrintTask frame;
        frame.CBoxDateChange();
        // With no tasks, adding is the only enabled command.
        QCOMPARE(toolbarState(&frame), QStringLiteral("10000/10000"));
        addTask(1, QStringLiteral("t1"), Now, 3, 0, 0);
        // readTask reloads the list; one unfinished task enables everything except pausing.
        frame.readTask();
        QCOMPARE(toolbarState(&frame), QStringLiteral("11110/11110"));
        // A task without recipients starts no run: nothing to pause.
        button(&frame, "btnStart")->click();
        // The start only shows a message. The state string stays the same, so nothing is left
        // running.
        QCOMPARE(env().pub().messages, QStringList{QStringLiteral("该任务没有收信人！")});
        QCOMPARE(toolbarState(&frame), QStringLiteral("11110/11110"));
        TDataGrid *g = taskGrid(&frame);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // A real mouse click on row 0, column 1 must leave the enabled set unchanged.
        const QRect cell = g->CellRect(0, 1);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(toolbarState(&frame), QStringLiteral("11110/11110"));
        // Triggering U1 records a second message and, like the button, leaves pausing disabled.
        menuItem(&frame, "U1")->trigger();
        QCOMPARE(env().pub().messages.size(), 2);
        QCOMPARE(toolbarState(&frame), QStringLiteral("11110/11110"));
    }

    void deleteGoesByTaskNumber()
    {
        // Two tasks of one name (a name repeats once a task of the day was deleted).
        addTask(1, QStringLiteral("20240310-1"), Now.addSecs(-3600), 2, 0, 0);
        addTask(2, QStringLiteral("20240310-2"), Now.addSecs(-1800), 1, 0, 0);
        addTask(3, QStringLiteral("20240310-2"), Now.addSecs(-600), 2, 0, 0);
        // Task 1 has two recipients, task 2 one, task 3 two; deleting task 2 must remove D3 alone.
        addClient(1, QStringLiteral("D1"), QStringLiteral("甲"));
        addClient(1, QStringLiteral("D2"), QStringLiteral("乙"));
        addClient(2, QStringLiteral("D3"), QStringLiteral("丙"));
        addClient(3, QStringLiteral("D4"), QStringLiteral("丁"));
        addClient(3, QStringLiteral("D5"), QStringLiteral("戊"));
        TFrmPrintTask frame;
        frame.CBoxDateChange();
        TDataGrid *g = taskGrid(&frame);

        // Row 1 is task 2 in creation order; answering no to the question keeps all three rows.
        g->SelectRow(1);
        env().pub().answers.enqueue(false);
        button(&frame, "btnDel")->click();
        QCOMPARE(env().pub().questions, QStringList{QStringLiteral("是否删除所选任务？")});
        QCOMPARE(g->rowCount(), 3);

        g->SelectRow(1);
        // The test expects the menu delete, with no answer queued, to remove task 2 and its
        // recipient.
        menuItem(&frame, "pmmDel")->trigger();
        QCOMPARE(column(g, QStringLiteral("XH")), (QStringList{"1", "3"}));
        // The selection stays at index 1, which now holds task 3.
        QCOMPARE(g->SelectedRow(), 1);
        // Deletion goes by XH, not by the repeated name: task 3, named like task 2, survives.
        QCOMPARE(env().scalar(QStringLiteral("select group_concat(XH) from Tab_Task")),
                 QStringLiteral("1,3"));
        QCOMPARE(
            env().scalar(QStringLiteral("select group_concat(dealCode) from (select dealCode from Tab_Client "
                                        "order by ID)")),
            QStringLiteral("D1,D2,D4,D5"));
        QVERIFY(env().pub().messages.isEmpty());

        // The run's row is found by the task number, wherever the row now stands.
        QCOMPARE(frame.RowOfTask(3), 1);
        QCOMPARE(frame.RowOfTask(2), -1);

        // Two more deletes empty the list and Tab_Client, and the toolbar goes back to adding
        // only.
        button(&frame, "btnDel")->click();
        button(&frame, "btnDel")->click();
        QCOMPARE(g->rowCount(), 0);
        QCOMPARE(toolbarState(&frame), QStringLiteral("10000/10000"));
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Client")), QStringLiteral("0"));
    }

    void failingDeleteKeepsTaskAndRow()
    {
        addTask(1, QStringLiteral("t1"), Now, 2, 0, 0);
        addClient(1, QStringLiteral("D1"), QStringLiteral("甲"));
        TFrmPrintTask frame;
        frame.CBoxDateChange();
        // The recipients go, then the task fails: neither may go.
        env().exec(QStringLiteral("create trigger keep_task before delete on Tab_Task begin "
                                  "select raise(abort, 'task is locked'); end"));
        // The trigger aborts every delete on Tab_Task. The single row is already selected, so the
        // button acts on it.
        button(&frame, "btnDel")->click();
        QCOMPARE(env().pub().messages.size(), 1);
        // The message carries the database's reason, the trigger's text, after the fixed failure
        // prefix.
        QVERIFY(env().pub().messages.first().startsWith(QStringLiteral("删除失败！\n原因如下：")));
        QVERIFY(env().pub().messages.first().contains(QStringLiteral("task is locked")));
        QCOMPARE(taskGrid(&frame)->rowCount(), 1);
        // One recipient and one task remain, so the recipients' delete was undone together with
        // the failed one.
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Client")), QStringLiteral("1"));
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Task")), QStringLiteral("1"));
    }

    void detailsShowTheRecipients()
    {
        // Task 1 has Finish 1 of Total 2, which the details title shows; its recipients go in with
        // another task's recipient between them.
        addTask(1, QStringLiteral("t1"), Now, 2, 1, 0, QStringLiteral("感谢信"), 1, QStringLiteral("A店"), 0);
        addTask(2, QStringLiteral("t2"), Now, 1, 0, 0);
        // The apostrophe is stored and shown unchanged; the state WAIT_SELLER_SEND_GOODS is shown
        // as 已付款.
        addClient(1, QStringLiteral("D1"), QStringLiteral("O'Brien"),
                  QStringLiteral("WAIT_SELLER_SEND_GOODS"), 1);
        addClient(2, QStringLiteral("D9"), QStringLiteral("别的任务"));
        // An unknown state code shows as an empty cell.
        addClient(1, QStringLiteral("D2"), QStringLiteral("张三"), QStringLiteral("UNKNOWN"));
        TFrmPrintTask frame;
        frame.CBoxDateChange();
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        TDataGrid *g = taskGrid(&frame);

        int calls = 0;
        OnNextDialog<TfrmAddTask>(
            [&](TfrmAddTask *dlg) {
                QCOMPARE(dlg->windowTitle(), QStringLiteral("任务详情 - 已打印 1 / 共 2"));
                // FType 1 is the details form: no file picker and no OK button, with template and
                // group fixed to the task's own and one entry each.
                QCOMPARE(dlg->FType, 1);
                QVERIFY(!dlg->findChild<QWidget *>(QStringLiteral("DlgFile"))->isVisible());
                QVERIFY(!dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->isVisible());
                auto *cbxMail = dlg->findChild<QComboBox *>(QStringLiteral("cbxMail"));
                auto *cbxDir = dlg->findChild<QComboBox *>(QStringLiteral("cbxDir"));
                QVERIFY(!cbxMail->isEnabled());
                QVERIFY(!cbxDir->isEnabled());
                QCOMPARE(cbxMail->count(), 1);
                QCOMPARE(cbxMail->currentText(), QStringLiteral("感谢信"));
                QCOMPARE(cbxDir->count(), 1);
                QCOMPARE(cbxDir->currentText(), QStringLiteral("A店"));
                auto *grid = dlg->findChild<TDataGrid *>(QStringLiteral("gridClient"));
                // Only task 1's recipients appear, in insert order, so D9 of task 2 is left out.
                QCOMPARE(column(grid, QStringLiteral("dealCode")), (QStringList{"D1", "D2"}));
                QCOMPARE(column(grid, QStringLiteral("receiverName")), (QStringList{"O'Brien", "张三"}));
                QCOMPARE(column(grid, QStringLiteral("dealState")), (QStringList{"已付款", ""}));
                QCOMPARE(grid->CellChecked(0, QStringLiteral("printed")), true);
                QCOMPARE(grid->CellChecked(1, QStringLiteral("printed")), false);
                // The times come from the exact day numbers addClient wrote, shown to the second.
                QCOMPARE(grid->CellText(0, QStringLiteral("createTime")),
                         QStringLiteral("2024-03-09 10:00:00"));
                QCOMPARE(grid->CellText(0, QStringLiteral("payTime")), QStringLiteral("2024-03-09 12:00:00"));
                QCOMPARE(grid->CellPicture(1, QStringLiteral("C_ICON")), 3);
                auto *quit = dlg->findChild<QPushButton *>(QStringLiteral("btnCancel"));
                // In details the cancel button reads 退出.
                QCOMPARE(quit->text(), QStringLiteral("退出"));
                quit->click();
            },
            &calls);
        const QRect cell = g->CellRect(0, 1);
        // A click selects the row, then a double click opens the details.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(calls, 1);
        // Nothing is stored by looking.
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Task")), QStringLiteral("2"));

        // With no row selected, neither double click nor 详情 opens anything.
        g->clearSelection();
        // UpdateToolBarState reads the cleared selection and disables 详情.
        frame.UpdateToolBarState();
        QVERIFY(!button(&frame, "btnShow")->isEnabled());
        // gridTaskDblClick(1, 0) is called directly while nothing is selected, and must open
        // nothing.
        frame.gridTaskDblClick(1, 0);
        menuItem(&frame, "N8")->trigger();
        // The short wait lets a dialog the calls might have queued come up before calls is
        // checked.
        QTest::qWait(50);
        QCOMPARE(calls, 1);
    }

    void dialogOffersEnabledTemplatesAndGroups()
    {
        standardChoices();
        TfrmAddTask dlg;
        // FormShow fills the template and group boxes on a dialog that is not shown.
        dlg.FormShow();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("添加任务"));
        QCOMPARE(dlg.size(), QSize(770, 473));
        // Template 3 is default but disabled, so two are offered.
        QCOMPARE(dlg.cbxMail->count(), 2);
        // Both enabled templates are marked default: the later one is preselected.
        QCOMPARE(dlg.cbxMail->currentText(), QStringLiteral("新年问候"));
        // FMaiXhlList holds the XH of each offered template and FDirList the id of each group, in
        // box order.
        QCOMPARE(dlg.FMaiXhlList, (QStringList{"1", "2"}));
        QCOMPARE(dlg.cbxDir->currentText(), QStringLiteral("A店"));
        QCOMPARE(dlg.FDirList, (QStringList{"4", "7"}));
        // isVisibleTo checks visibility relative to the dialog, which works while the dialog
        // itself is hidden.
        QVERIFY(!dlg.lbl1->isVisibleTo(&dlg));
        QVERIFY(!dlg.Progress->isVisibleTo(&dlg));
        // The recipient grid's columns in order, named like the Tab_Client fields a task stores.
        const QStringList names{
            "C_ICON",   "dealCode",  "receiverName", "receiverAddress", "receiverPostcode", "receiverMobile",
            "buyerUin", "buyerName", "dealState",    "createTime",      "payTime",          "tenpayCode",
            "printed",  "ID"};
        for (int c = 0; c < names.size(); ++c)
            QCOMPARE(dlg.gridClient->ColumnName(c), names.at(c));

        // No default among the enabled ones: nothing is chosen.
        env().exec(QStringLiteral("update Tab_Mail set c_Default = 0"));
        // A fresh dialog reads the templates again: still two offered, and index -1 means none is
        // current.
        TfrmAddTask none;
        none.FormShow();
        QCOMPARE(none.cbxMail->count(), 2);
        QCOMPARE(none.cbxMail->currentIndex(), -1);
    }

    void createTasksNumbersAndNames()
    {
        standardChoices();
        TFrmPrintTask frame;
        frame.CBoxDateChange();
        TDataGrid *g = taskGrid(&frame);
        QList<Recipient> rows{recipient(1), recipient(2), recipient(3)};
        // Quotes, a percent sign and a backslash must reach the database unchanged through the
        // formatted insert.
        rows[1][1] = QStringLiteral("O'Neil \"小\" 100% C:\\x");
        rows[2][6] = QString(); // an empty time stays empty
        // First task on an empty table: XH 0, named from Now's day with -1, the later default
        // template 2 and the first group 4, and Total taken from the three rows.
        QVERIFY(createThroughDialog(frame, rows));

        QCOMPARE(env().scalar(
                     QStringLiteral("select XH || '|' || TaskName || '|' || Total || '|' || Finish || '|' || "
                                    "Status || '|' || Mail || '|' || MailID || '|' || DirName || '|' || "
                                    "DirID from Tab_Task")),
                 QStringLiteral("0|20240310-1|3|0|0|新年问候|2|A店|4"));
        // CreateTime keeps the time as a day fraction, while CreateDay holds only the day.
        QCOMPARE(env().scalar(QStringLiteral("select CreateTime * 1.0 from Tab_Task")).toDouble(),
                 DayNumber::fromDateTime(Now));
        QCOMPARE(env().scalar(QStringLiteral("select CreateDay * 1.0 from Tab_Task")).toDouble(),
                 DayNumber::fromDate(Now.date()));
        QCOMPARE(
            env().scalar(QStringLiteral("select count(*) from Tab_Client where TaskID = 0 and DirID = 4 and "
                                        "DirName = 'A店' and printed = 0")),
            QStringLiteral("3"));
        QCOMPARE(
            env().scalar(QStringLiteral("select receiverName from Tab_Client where dealCode = 'D000002'")),
            rows[1][1]);
        QCOMPARE(
            env().scalar(QStringLiteral("select receiverAddress || '|' || receiverPostcode || '|' || "
                                        "receiverMobile || '|' || buyerUin from Tab_Client where dealCode = "
                                        "'D000001'")),
            QStringLiteral("北京市朝阳区1号|100020|13800138000|buyer1"));
        // The sheet's time texts are parsed; the pay time without seconds, 10:20, gives the same
        // day number as 10:20:00.
        QCOMPARE(
            env()
                .scalar(QStringLiteral("select createTime * 1.0 from Tab_Client where dealCode = 'D000001'"))
                .toDouble(),
            DayNumber::fromDateTime(QDateTime(QDate(2024, 3, 9), QTime(10, 11, 12))));
        QCOMPARE(
            env()
                .scalar(QStringLiteral("select payTime * 1.0 from Tab_Client where dealCode = 'D000001'"))
                .toDouble(),
            DayNumber::fromDateTime(QDateTime(QDate(2024, 3, 9), QTime(10, 20))));
        // coalesce shows that the empty time was stored as NULL, not as zero.
        QCOMPARE(env().scalar(
                     QStringLiteral("select coalesce(createTime, 'NULL') from Tab_Client where dealCode = "
                                    "'D000003'")),
                 QStringLiteral("NULL"));

        // The new row: counts, progress 0, selected.
        QCOMPARE(g->rowCount(), 1);
        QCOMPARE(g->SelectedRow(), 0);
        QCOMPARE(g->CellText(0, QStringLiteral("TaskName")), QStringLiteral("20240310-1"));
        QCOMPARE(g->CellText(0, QStringLiteral("CreateTime")), QStringLiteral("2024-03-10 15:20:00"));
        QCOMPARE(g->CellText(0, QStringLiteral("Total")), QStringLiteral("3"));
        QCOMPARE(g->CellText(0, QStringLiteral("Finished")), QStringLiteral("0"));
        QCOMPARE(g->CellText(0, QStringLiteral("UnFinished")), QStringLiteral("3"));
        QCOMPARE(g->CellProgress(0, QStringLiteral("progress")), 0);
        QCOMPARE(g->CellText(0, QStringLiteral("Status")), QStringLiteral("未完成"));
        QCOMPARE(g->CellText(0, QStringLiteral("XH")), QStringLiteral("0"));
        QCOMPARE(g->CellText(0, QStringLiteral("MailID")), QStringLiteral("2"));
        QCOMPARE(g->CellText(0, QStringLiteral("DirID")), QStringLiteral("4"));
        // The new task is selected, so every command but pausing is enabled.
        QCOMPARE(toolbarState(&frame), QStringLiteral("11110/11110"));

        // A second one the same day; then the first is deleted and a third repeats the name -2.
        Clock::setFixed(Now.addSecs(60));
        // One minute later on the same day: XH 1 and suffix -2.
        QVERIFY(createThroughDialog(frame, {recipient(4)}));
        QCOMPARE(column(g, QStringLiteral("TaskName")), (QStringList{"20240310-1", "20240310-2"}));
        QCOMPARE(column(g, QStringLiteral("XH")), (QStringList{"0", "1"}));
        g->SelectRow(0);
        // Deleting task 0 leaves one task of the day, so the next task gets suffix -2 again (1 +
        // 1) while its XH goes on to 2, one past the highest.
        button(&frame, "btnDel")->click();
        QVERIFY(createThroughDialog(frame, {}));
        QCOMPARE(column(g, QStringLiteral("TaskName")), (QStringList{"20240310-2", "20240310-2"}));
        QCOMPARE(column(g, QStringLiteral("XH")), (QStringList{"1", "2"}));

        // Without recipients: Total 0, progress 0 now and 100 after a reload.
        QCOMPARE(g->CellProgress(1, QStringLiteral("progress")), 0);
        // Just after creation the empty task showed progress 0; after readTask, the list rule for
        // Total 0 gives 100.
        frame.readTask();
        QCOMPARE(column(g, QStringLiteral("progress")), (QStringList{"0", "100"}));

        // Next day the sequence starts again at 1.
        Clock::setFixed(QDateTime(Now.date().addDays(1), QTime(0, 5)));
        // At five past midnight on the next day the suffix starts again at 1.
        QVERIFY(createThroughDialog(frame, {}));
        QCOMPARE(g->CellText(g->rowCount() - 1, QStringLiteral("TaskName")), QStringLiteral("20240311-1"));
    }

    void manyRecipientsAllStored()
    {
        standardChoices();
        TFrmPrintTask frame;
        frame.CBoxDateChange();
        QList<Recipient> rows;
        // 120 recipients, D000000 to D000119, each code distinct.
        for (int i = 0; i < 120; ++i)
            rows << recipient(i);
        QVERIFY(createThroughDialog(frame, rows));
        // Total, the stored count and the count of distinct dealCodes must all be 120.
        QCOMPARE(env().scalar(QStringLiteral("select Total from Tab_Task where XH = 0")),
                 QStringLiteral("120"));
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Client where TaskID = 0")),
                 QStringLiteral("120"));
        QCOMPARE(env().scalar(QStringLiteral("select count(distinct dealCode) from Tab_Client")),
                 QStringLiteral("120"));
    }

    void badTimeStoresNothing()
    {
        standardChoices();
        // An existing task with XH 5, so a count of 1 afterwards shows nothing new was stored.
        addTask(5, QStringLiteral("old"), Now.addSecs(-60), 0, 0, 0);
        TFrmPrintTask frame;
        frame.CBoxDateChange();
        QList<Recipient> rows{recipient(1), recipient(2), recipient(3)};
        // The second recipient's pay time is no date. The message names sheet row 3 for grid index
        // 1, counting from 1 plus a header row.
        rows[1][7] = QStringLiteral("下周二");
        QVERIFY(createThroughDialog(frame, rows));
        QCOMPARE(env().pub().messages,
                 QStringList{
                     QStringLiteral("保存失败！\n原因如下：表格第3行的付款时间“下周二”不是有效的日期时间")});
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Task")), QStringLiteral("1"));
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Client")), QStringLiteral("0"));
        QCOMPARE(taskGrid(&frame)->rowCount(), 1);
        // The failure is reported as a message, not as an error.
        QVERIFY(env().pub().errors.isEmpty());

        // A database failure part-way is rolled back the same way and names the row.
        env().pub().messages.clear();
        // The trigger lets D000001 in and refuses D000002, so the failure comes after one
        // recipient was inserted, and the rollback must remove that one as well.
        env().exec(
            QStringLiteral("create trigger no_d2 before insert on Tab_Client when new.dealCode = 'D000002' "
                           "begin select raise(abort, 'refused'); end"));
        QVERIFY(createThroughDialog(frame, {recipient(1), recipient(2)}));
        QCOMPARE(env().pub().messages.size(), 1);
        QVERIFY2(env().pub().messages.first().startsWith(QStringLiteral("保存失败！\n原因如下：表格第3行：")),
                 qPrintable(env().pub().messages.first()));
        QVERIFY(env().pub().messages.first().contains(QStringLiteral("refused")));
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Task")), QStringLiteral("1"));
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Client")), QStringLiteral("0"));
        QCOMPARE(taskGrid(&frame)->rowCount(), 1);

        // Afterwards the connection is usable and the next task gets the next number.
        env().exec(QStringLiteral("drop trigger no_d2"));
        QVERIFY(createThroughDialog(frame, {recipient(1)}));
        // XH 6 follows the existing 5, so neither failed attempt used up a number.
        QCOMPARE(env().scalar(QStringLiteral("select max(XH) from Tab_Task")), QStringLiteral("6"));
    }

    void okWithoutChoiceExplainsAndStays_data()
    {
        QTest::addColumn<bool>("withTemplate");
        QTest::addColumn<bool>("withGroup");
        QTest::addColumn<QString>("message");
        QTest::newRow("no template") << false << true << QStringLiteral("请选择信件模板！");
        QTest::newRow("no group") << true << false << QStringLiteral("请选择分组！");
    }

    void okWithoutChoiceExplainsAndStays()
    {
        QFETCH(bool, withTemplate);
        QFETCH(bool, withGroup);
        QFETCH(QString, message);
        // With only a disabled template none is offered; with no Tab_Dir row, no group is.
        if (withTemplate)
            addTemplate(1, QStringLiteral("感谢信"), 1, 1);
        else
            addTemplate(1, QStringLiteral("停用的"), 1, 0);
        if (withGroup)
            env().exec(QStringLiteral("insert into Tab_Dir values (0, 'A店', '')"));
        TFrmPrintTask frame;
        frame.CBoxDateChange();
        bool stayedOpen = false;
        // stayedOpen records that the dialog is still visible after OK; Cancel then closes it so
        // the insert button's call returns.
        OnNextDialog<TfrmAddTask>([&](TfrmAddTask *dlg) {
            fillRecipients(dlg->gridClient, {recipient(1)});
            dlg->btnOK->click();
            stayedOpen = dlg->isVisible();
            dlg->btnCancel->click();
        });
        button(&frame, "btnInsert")->click();
        QVERIFY(stayedOpen);
        QCOMPARE(env().pub().messages, QStringList{message});
        QVERIFY(env().pub().errors.isEmpty());
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Task")), QStringLiteral("0"));
        QCOMPARE(taskGrid(&frame)->rowCount(), 0);
    }

    void cancelStoresNothing()
    {
        standardChoices();
        TFrmPrintTask frame;
        frame.CBoxDateChange();
        OnNextDialog<TfrmAddTask>([&](TfrmAddTask *dlg) {
            fillRecipients(dlg->gridClient, {recipient(1)});
            dlg->btnCancel->click();
        });
        // The menu item opens the same dialog as the insert button.
        menuItem(&frame, "pmmAdd")->trigger();
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Task")), QStringLiteral("0"));
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Client")), QStringLiteral("0"));
        QCOMPARE(taskGrid(&frame)->rowCount(), 0);
    }

    void browseReadsTheChosenSheet()
    {
        TfrmAddTask dlg;
        QStringList read;
        bool ownWidgets = true;
        // sheetReader replaces the file reading. It records each file, checks that it gets the
        // dialog's own grid, label and bar, and fills two rows.
        dlg.sheetReader = [&](const QString &file, TDataGrid *grid, QLabel *label,
                              QProgressBar *bar) -> bool {
            read << file;
            ownWidgets = ownWidgets && label == dlg.lbl1 && bar == dlg.Progress && grid == dlg.gridClient;
            fillRecipients(grid, {recipient(1), recipient(2)});
            return true;
        };
        env().prompts().fileNames.enqueue(QString()); // cancelled: nothing read
        env().prompts().fileNames.enqueue(QStringLiteral("/tmp/订单.xlsx"));
        // The first click gets the empty name and reads nothing; the second reads the chosen file.
        dlg.btnBrowse->click();
        QVERIFY(read.isEmpty());
        dlg.btnBrowse->click();
        QCOMPARE(read, QStringList{QStringLiteral("/tmp/订单.xlsx")});
        // The dialog opens on "所有文件", so every kind of export is in view.
        QCOMPARE(env().prompts().selectedFilters.last(), QStringLiteral("所有文件 (*)"));
        // Every kind the program reads is offered, together and one by one.
        QVERIFY(env().prompts().filters.last().startsWith(
            QStringLiteral("订单表格 (*.xlsx *.xlsm *.xls *.ods *.csv *.txt *.xml);;")));
        // The reader was handed the dialog's own widgets on its one call.
        QVERIFY(ownWidgets);
        // The chosen path is shown in edtFile, and the two rows are in the grid.
        QCOMPARE(dlg.edtFile->text(), QStringLiteral("/tmp/订单.xlsx"));
        QCOMPARE(dlg.gridClient->rowCount(), 2);
        // Typing a path reads nothing.
        dlg.edtFile->setText(QStringLiteral("/tmp/other.xls"));
        QCOMPARE(read.size(), 1);
    }

    void commandLineListsTasks()
    {
        // Task 1 has a carriage return, a line feed and a tab in its template and group names.
        addTask(1, QStringLiteral("20240310-1"), QDateTime(QDate(2024, 3, 10), QTime(9, 0)), 8, 3, 0,
                QStringLiteral("感谢\r\n信"), 1, QStringLiteral("A\t店"), 0);
        // Task 2 is older and finished, with nothing to print.
        addTask(2, QStringLiteral("20240301-1"), QDateTime(QDate(2024, 3, 1), QTime(9, 0)), 0, 0, 1);
        QString outText;
        QString errText;
        QTextStream out(&outText);
        QTextStream err(&errText);
        // Each task stays on its line, its names escaped; the JSON form keeps them whole.
        QCOMPARE(CommandLine::run({QStringLiteral("list-tasks")}, out, err), 0);
        out.flush();
        // Without options only task 1 is listed. Fields in order: XH, name, time, group, template,
        // total, finished, remaining, progress, status, status text; 8 - 3 = 5 remain and progress
        // is 37, as in the grid.
        QCOMPARE(outText,
                 QStringLiteral("1\t20240310-1\t2024-03-10 09:00:00\tA\\t店\t感谢\\r\\n信\t8\t3\t5\t37\t0\t未完成\n"));
        outText.clear();
        QCOMPARE(CommandLine::run({QStringLiteral("list-tasks"), QStringLiteral("--json")}, out, err), 0);
        out.flush();
        // The JSON form is an array of objects; the names come back with their raw control
        // characters.
        const QJsonArray tasks = QJsonDocument::fromJson(outText.toUtf8()).array();
        QCOMPARE(tasks.size(), 1);
        const QJsonObject task = tasks.first().toObject();
        QCOMPARE(task.value(QStringLiteral("group")).toString(), QStringLiteral("A\t店"));
        QCOMPARE(task.value(QStringLiteral("template")).toString(), QStringLiteral("感谢\r\n信"));
        QCOMPARE(task.value(QStringLiteral("createTime")).toString(), QStringLiteral("2024-03-10 09:00:00"));
        QCOMPARE(task.value(QStringLiteral("remaining")).toInt(-1), 5);
        QCOMPARE(task.value(QStringLiteral("progress")).toInt(-1), 37);
        QCOMPARE(task.value(QStringLiteral("status")).toInt(-1), 0);
        QCOMPARE(task.value(QStringLiteral("status_text")).toString(), QStringLiteral("未完成"));

        outText.clear();
        // An explicit range and --status 1 select task 2, whose Total 0 shows progress 100.
        QCOMPARE(
            CommandLine::run({QStringLiteral("list-tasks"), QStringLiteral("--from"),
                              QStringLiteral("2024-03-01"), QStringLiteral("--to"),
                              QStringLiteral("2024-03-10"), QStringLiteral("--status"), QStringLiteral("1")},
                             out, err),
            0);
        out.flush();
        QCOMPARE(outText,
                 QStringLiteral("2\t20240301-1\t2024-03-01 09:00:00\tA店\t感谢信\t0\t0\t0\t100\t1\t完成\n"));

        // A status out of range, a date that is not one, an unknown option and a missing value
        // must each exit nonzero with error text.
        for (const QStringList &bad : {QStringList{"--status", "3"}, QStringList{"--from", "昨天"},
                                       QStringList{"--bogus", "1"}, QStringList{"--to"}}) {
            errText.clear();
            QVERIFY(CommandLine::run(QStringList{QStringLiteral("list-tasks")} + bad, out, err) != 0);
            err.flush();
            QVERIFY2(!errText.isEmpty(), qPrintable(bad.join(QLatin1Char(' '))));
        }
    }

    void commandLineCreatesTasks()
    {
        standardChoices();
        const QString sheet = env().dir() + QStringLiteral("/orders.xlsx");
        // The injected reader ignores the file, but the path must exist: a missing file is one of
        // the failing cases below.
        QFile file(sheet);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("sheet");
        file.close();
        // Fills two recipients whatever path it is given.
        const auto reader = [](const QString &, TColumnTable &rows, QString *) {
            fillRecipients(&rows, {recipient(1), recipient(2)});
            return true;
        };
        // A reader's complaint goes to the error stream, never to a message box.
        const auto complaining = [](const QString &, TColumnTable &, QString *why) {
            *why = QStringLiteral("表格有误：第2行");
            return false;
        };
        QString outText;
        QString errText;
        QTextStream out(&outText);
        QTextStream err(&errText);
        // The output is XH and task name, separated by a tab. MailID 2 and DirID 4 match what the
        // dialog preselects, and Total 2 comes from the reader's rows.
        QCOMPARE(TaskCommands::NewTask({QStringLiteral("--sheet"), sheet}, out, err, reader), 0);
        out.flush();
        QCOMPARE(outText, QStringLiteral("0\t20240310-1\n"));
        // Default template and first group, as the dialog preselects them.
        QCOMPARE(env().scalar(QStringLiteral("select MailID || '|' || DirID || '|' || Total from Tab_Task")),
                 QStringLiteral("2|4|2"));

        outText.clear();
        // Options take their value as the next argument or after "=".
        QCOMPARE(TaskCommands::NewTask({QStringLiteral("--sheet"), sheet, QStringLiteral("--template"),
                                        QStringLiteral("1"), QStringLiteral("--group=7")},
                                       out, err, reader),
                 0);
        out.flush();
        QCOMPARE(outText, QStringLiteral("1\t20240310-2\n"));
        QCOMPARE(env().scalar(QStringLiteral("select Mail || '|' || DirName from Tab_Task where XH = 1")),
                 QStringLiteral("感谢信|B店"));
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Client where TaskID = 1")),
                 QStringLiteral("2"));

        // Each of these must exit nonzero with error text: no sheet, a missing file, the disabled
        // template 3, and an unknown group 99.
        const QList<QStringList> failing{
            {}, // no sheet
            {QStringLiteral("--sheet"), env().dir() + QStringLiteral("/missing.xlsx")},
            {QStringLiteral("--sheet"), sheet, QStringLiteral("--template"), QStringLiteral("3")}, // disabled
            {QStringLiteral("--sheet"), sheet, QStringLiteral("--group"), QStringLiteral("99")},
        };
        for (const QStringList &args : failing) {
            errText.clear();
            QVERIFY(TaskCommands::NewTask(args, out, err, reader) != 0);
            err.flush();
            QVERIFY(!errText.isEmpty());
        }
        errText.clear();
        QVERIFY(TaskCommands::NewTask({QStringLiteral("--sheet"), sheet}, out, err, complaining) != 0);
        err.flush();
        QVERIFY2(errText.contains(QStringLiteral("表格有误：第2行")), qPrintable(errText));
        // PubFunc still points at the test environment's object, so a message box would have shown
        // up in messages.
        QVERIFY(env().pub().messages.isEmpty());
        QCOMPARE(PubFunc, static_cast<TPubFunc *>(&env().pub()));
        // No default template and none named: no task.
        env().exec(QStringLiteral("update Tab_Mail set c_Default = 0"));
        errText.clear();
        QVERIFY(TaskCommands::NewTask({QStringLiteral("--sheet"), sheet}, out, err, reader) != 0);
        err.flush();
        // The error names the option that would fix it.
        QVERIFY(errText.contains(QStringLiteral("--template")));
        // An unreadable sheet (the real reader refuses it) is an error, not an empty task.
        errText.clear();
        const QString broken = env().dir() + QStringLiteral("/broken.xlsx");
        QFile brokenFile(broken);
        QVERIFY(brokenFile.open(QIODevice::WriteOnly));
        // A file of a few junk bytes that the real reader refuses.
        brokenFile.write(QByteArray("PK\x03\x04", 4) + QByteArray(64, '\x01'));
        brokenFile.close();
        // No reader is passed here, so the command reads the file itself.
        QVERIFY(CommandLine::run({QStringLiteral("new-task"), QStringLiteral("--sheet"), broken,
                                  QStringLiteral("--template"), QStringLiteral("1")},
                                 out, err) != 0);
        err.flush();
        QVERIFY(!errText.isEmpty());
        // Still just the two tasks created above.
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Task")), QStringLiteral("2"));
    }

    void mainWindowHostsTaskPage()
    {
        addTask(1, QStringLiteral("20240310-1"), QDateTime(QDate(2024, 3, 10), QTime(9, 0)), 8, 3, 0);
        addTask(2, QStringLiteral("20240310-2"), QDateTime(QDate(2024, 3, 10), QTime(11, 30)), 120, 120, 1);
        addTask(3, QStringLiteral("20240310-3"), QDateTime(QDate(2024, 3, 10), QTime(14, 2)), 0, 0, 0);
        standardChoices();
        TFrmMain window;
        // FrmMain is set while the window lives and cleared at the end of the test.
        FrmMain = &window;
        window.resize(1100, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TFrmPrintTask *frame = window.TFrmPrintTask1;
        QVERIFY(frame);
        // The task page lives in TaskTab, which is the page shown.
        QCOMPARE(frame->parentWidget(), window.TaskTab);
        QCOMPARE(window.WorkPage->currentWidget(), window.TaskTab);
        QCOMPARE(taskGrid(frame)->rowCount(), 3);
        // Screenshots are taken only when this environment variable names a folder; the checks
        // after the block run either way.
        const QString shots = qEnvironmentVariable("SCRIVORA_SHOTS");
        if (!shots.isEmpty()) {
            window.grab().save(shots + QStringLiteral("/tasks.png"));
            TFrmPrintTask wide;
            wide.resize(1250, 300);
            wide.CBoxDateChange();
            wide.grab().save(shots + QStringLiteral("/tasks-wide.png"));
            OnNextDialog<TfrmAddTask>([&](TfrmAddTask *dlg) {
                QList<Recipient> rows;
                for (int i = 1; i <= 6; ++i)
                    rows << recipient(i);
                fillRecipients(dlg->gridClient, rows);
                dlg->edtFile->setText(QStringLiteral("/home/seller/订单导出.xlsx"));
                dlg->grab().save(shots + QStringLiteral("/newtask.png"));
                dlg->btnCancel->click();
            });
            button(frame, "btnInsert")->click();
            addClient(1, QStringLiteral("D1"), QStringLiteral("张三"),
                      QStringLiteral("WAIT_SELLER_SEND_GOODS"), 1);
            addClient(1, QStringLiteral("D2"), QStringLiteral("李四"), QStringLiteral("TRADE_FINISHED"));
            OnNextDialog<TfrmAddTask>([&](TfrmAddTask *dlg) {
                dlg->grab().save(shots + QStringLiteral("/details.png"));
                dlg->btnCancel->click();
            });
            taskGrid(frame)->SelectRow(0);
            frame->UpdateToolBarState();
            button(frame, "btnShow")->click();
        }
        // Help opens the help file through the test prompts, recorded as an opened URL.
        button(frame, "btnBtnHelp")->click();
        QCOMPARE(env().prompts().openedUrls, QStringList{TFrmMain::helpFilePath()});
        // The page's close button hides the whole main window.
        button(frame, "btnBtnClose")->click();
        QVERIFY(!window.isVisible());
        FrmMain = nullptr;
    }

    void dialogShowsAndRemembersTheColumns()
    {
        // A platform export: the name under "收件人" in F, the mobile in H, a row holding nothing.
        standardChoices();
        const QString sheet = env().dir() + QStringLiteral("/export.xlsx");
        // A header row, a data row, an empty row and a second data row; the name is in column F
        // and the mobile in H.
        writeOrderXlsx(sheet, {{"订单编号", "买家会员名", "金额", "备注", "昵称", "收件人", "地址",
                                "联系手机", "固定电话"},
                               {"T1", "buyer1", "#10", "", "小张", "张三", "北京", "#13800000001", "010-1"},
                               {},
                               {"T2", "buyer2", "#20", "", "小李", "李四", "上海", "#13900000002", "021-2"}});
        TfrmAddTask dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // The column panel stays hidden until a sheet is read.
        QVERIFY(!dlg.pnlColumns->isVisible());
        // Group 7 is chosen before reading, so the choices made below are remembered for it.
        QVERIFY(dlg.SelectDir(7));
        env().prompts().fileNames.enqueue(sheet);
        dlg.btnBrowse->click();
        QVERIFY(dlg.pnlColumns->isVisible());
        // The name field was matched to F by its header.
        QCOMPARE(dlg.ColumnsText(1), QStringLiteral("收货人姓名 ← F「收件人」"));
        QCOMPARE(dlg.cbxColumns[1]->currentText(), QStringLiteral("F「收件人」"));
        // Field 3 found no column and shows the empty choice.
        QCOMPARE(dlg.cbxColumns[3]->currentText(), QStringLiteral("（未选择）"));
        QCOMPARE(column(dlg.gridClient, QStringLiteral("receiverName")), (QStringList{"张三", "李四"}));
        // The mobile shows as digits, without the "#" the sheet text had.
        QCOMPARE(column(dlg.gridClient, QStringLiteral("receiverMobile")),
                 (QStringList{"13800000001", "13900000002"}));
        QCOMPARE(dlg.lblCheck->text(), QStringLiteral("共 2 行，跳过 1 个空行，未发现问题"));
        dlg.grab().save(env().dir() + QStringLiteral("/columns.png"));
        if (qEnvironmentVariableIsSet("COLUMNS_SHOT"))
            dlg.grab().save(qEnvironmentVariable("COLUMNS_SHOT"));

        // The seller takes the landline and the nickname instead: the grid follows at once.
        Q_EMIT dlg.cbxColumns[4]->activated(9);
        // activated(n) picks sheet column n, with 0 as none: 9 is I, the landline, for field 4,
        // and 5 is E, the nickname, for field 5.
        Q_EMIT dlg.cbxColumns[5]->activated(5);
        QCOMPARE(column(dlg.gridClient, QStringLiteral("receiverMobile")), (QStringList{"010-1", "021-2"}));
        QCOMPARE(column(dlg.gridClient, QStringLiteral("buyerUin")), (QStringList{"小张", "小李"}));
        QCOMPARE(dlg.ColumnsText(4), QStringLiteral("手机 ← I「固定电话」"));
        // No column for the name: every row lacks one.
        Q_EMIT dlg.cbxColumns[1]->activated(0);
        QCOMPARE(dlg.lblCheck->text(), QStringLiteral("共 2 行，跳过 1 个空行，2 行收货人姓名为空"));
        // 6 restores F before storing.
        Q_EMIT dlg.cbxColumns[1]->activated(6);
        TNewTask task;
        QString error;
        // StoreTask stores with the chosen columns; the stored mobiles and buyer ids show the
        // landline and the nickname were used.
        QVERIFY2(dlg.StoreTask(task, &error), qPrintable(error));
        QCOMPARE(env().scalar(QStringLiteral(
                     "select group_concat(receiverMobile || ':' || buyerUin, ',') from Tab_Client")),
                 QStringLiteral("010-1:小张,021-2:小李"));

        // The group's next sheet, its columns moved, is offered the same choice; another group is not.
        const QString next = env().dir() + QStringLiteral("/next.xlsx");
        // The same headers in another order: the landline is now A and the mobile E.
        writeOrderXlsx(next, {{"固定电话", "订单编号", "收件人", "昵称", "联系手机", "地址"},
                              {"0755-3", "T3", "王五", "小王", "#13700000003", "深圳"}});
        TfrmAddTask again;
        again.FormShow();
        // Group 7 remembered the landline by its header text, so the choice follows it to A, and
        // the nickname still fills buyerUin.
        QVERIFY(again.SelectDir(7));
        QVERIFY(again.ReadSheet(next));
        QCOMPARE(again.ColumnsText(4), QStringLiteral("手机 ← A「固定电话」"));
        QCOMPARE(column(again.gridClient, QStringLiteral("buyerUin")), QStringList{"小王"});
        // Group 4 has nothing remembered and gets the automatic match, the mobile in E.
        QVERIFY(again.SelectDir(4));
        QCOMPARE(again.ColumnsText(4), QStringLiteral("手机 ← E「联系手机」"));
        QCOMPARE(column(again.gridClient, QStringLiteral("receiverMobile")), QStringList{"13700000003"});
        QVERIFY(again.SelectDir(7)); // back to the group that remembers
        QCOMPARE(column(again.gridClient, QStringLiteral("receiverMobile")), QStringList{"0755-3"});
        // The command line, keeping only the columns in use, takes the same columns for each group.
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        // One task per group from the same sheet: group 7's task gets the landline and group 4's
        // the mobile.
        for (const char *group : {"7", "4"})
            QCOMPARE(CommandLine::run({QStringLiteral("new-task"), QStringLiteral("--sheet"), next,
                                       QStringLiteral("--group"), QLatin1String(group)},
                                      out, err),
                     0);
        QCOMPARE(env().scalar(
                     QStringLiteral("select group_concat(receiverMobile || ':' || receiverName, ',') from "
                                    "(select * from Tab_Client where TaskID in (select XH from Tab_Task "
                                    "order by XH desc limit 2) order by ID)")),
                 QStringLiteral("0755-3:王五,13700000003:王五"));

        // A header as wide as a sheet goes, the name in its last column, and no orders under it.
        QStringList wide;
        // Columns 1 to 16383 plus the name make 16384, the most a sheet holds, so the name lands
        // in XFD. The box's 16385 entries are the empty choice plus those columns.
        for (int c = 1; c < 16384; ++c)
            wide << QStringLiteral("列%1").arg(c);
        wide << QStringLiteral("收货人") << QString();
        // Column B holds the order number header.
        wide[1] = QStringLiteral("订单号");
        writeOrderXlsx(next, {wide});
        QVERIFY(again.ReadSheet(next));
        QCOMPARE(again.ColumnsText(1), QStringLiteral("收货人姓名 ← XFD「收货人」"));
        QCOMPARE(again.cbxColumns[1]->count(), 16385);
        // A header alone gives no rows and no problems.
        QCOMPARE(again.gridClient->rowCount(), 0);
        QCOMPARE(again.lblCheck->text(), QStringLiteral("共 0 行，未发现问题"));
    }

    void lineItemsAskedAndMerged()
    {
        standardChoices();
        const QString sheet = env().dir() + QStringLiteral("/items.xlsx");
        // Orders L1 and L2 each span two rows, and the second row of each has no name; L3 has a
        // single row.
        writeOrderXlsx(sheet, {{"订单号", "商品", "收货人", "收货地址"},
                               {"L1", "茶叶", "张三", "北京"},
                               {"L1", "茶杯"},
                               {"L2", "茶壶", "李四", "上海"},
                               {"L2", "茶盘", "", "上海"},
                               {"L3", "茶巾", "王五", "广州"}});
        // "No": every product row stays a recipient, and the check says so.
        env().pub().answers.enqueue(false);
        TfrmAddTask keep;
        keep.FormShow();
        // Reading asks once, counting the orders with repeated rows.
        QVERIFY(keep.ReadSheet(sheet));
        QCOMPARE(env().pub().questions,
                 QStringList{QStringLiteral("2 个订单有多行商品，是否把每个订单合并为一位收信人？")});
        QCOMPARE(keep.gridClient->rowCount(), 5);
        // Five rows, two of them without a name.
        QCOMPARE(keep.lblCheck->text(), QStringLiteral("共 5 行，2 行收货人姓名为空，2 个订单有多行商品"));
        // Row 1, the second L1 row with no name, is shown in red.
        QCOMPARE(keep.gridClient->RowTextColor(1), QColor(Qt::red));
        // Another choice of columns asks again: the earlier answer was about other rows.
        env().pub().answers.enqueue(true);
        // Setting the address column to none rereads the rows and asks again; the queued yes
        // merges them into three orders.
        keep.SetFieldColumn(OrderFields::ReceiverAddress, 0);
        QCOMPARE(env().pub().questions.size(), 2);
        QCOMPARE(column(keep.gridClient, QStringLiteral("dealCode")), (QStringList{"L1", "L2", "L3"}));

        // "Yes": one recipient per order, blanks filled from the later rows.
        env().pub().answers.enqueue(true);
        TfrmAddTask merge;
        merge.FormShow();
        QVERIFY(merge.ReadSheet(sheet));
        QCOMPARE(column(merge.gridClient, QStringLiteral("dealCode")), (QStringList{"L1", "L2", "L3"}));
        QCOMPARE(column(merge.gridClient, QStringLiteral("receiverAddress")),
                 (QStringList{"北京", "上海", "广州"}));
        // After the merge every row has a name, so the check reports the merge and no problems.
        QCOMPARE(merge.lblCheck->text(), QStringLiteral("共 3 行，已合并 2 个订单的多行商品，未发现问题"));

        // The command line merges when told to, and never asks.
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        // The first command merges into 3 recipients; the second keeps 5 and warns.
        QCOMPARE(CommandLine::run({QStringLiteral("new-task"), QStringLiteral("--sheet"), sheet,
                                   QStringLiteral("--merge-repeats")},
                                  out, err),
                 0);
        err.flush();
        QVERIFY(errText.isEmpty());
        // Without being told, the rows stay apart and the seller is warned of it.
        QCOMPARE(CommandLine::run({QStringLiteral("new-task"), QStringLiteral("--sheet"), sheet}, out, err),
                 0);
        err.flush();
        QVERIFY2(errText.startsWith(QStringLiteral("警告：2 个订单的编码在表格中出现多次")),
                 qPrintable(errText));
        QVERIFY(errText.contains(QStringLiteral("--merge-repeats")));
        // Tasks 0 and 1 hold totals 3 and 5.
        QCOMPARE(env().scalar(QStringLiteral(
                     "select group_concat(Total, ',') from (select Total from Tab_Task order by XH)")),
                 QStringLiteral("3,5"));
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Client where TaskID = 0")),
                 QStringLiteral("3"));
        QCOMPARE(env().pub().questions.size(), 3); // the dialogs; the command line never asks
    }

    void checkTellsSkippedRowsAndTimes()
    {
        standardChoices();
        const QString sheet = env().dir() + QStringLiteral("/week.xlsx");
        // One order row with a time that is not a date, then a totals row labelled 合计 in the code
        // column.
        writeOrderXlsx(sheet, {{"订单号", "收货人", "下单时间"}, {"W1", "张三", "下周二"}, {"合计", "", ""}});
        TfrmAddTask dlg;
        dlg.FormShow();
        // The totals row is skipped and reported as such.
        QVERIFY(dlg.ReadSheet(sheet));
        // The time is left empty and said so; the task is not refused for it.
        QCOMPARE(dlg.lblCheck->text(),
                 QStringLiteral("共 1 行，跳过 1 个合计行，1 行的下单时间无法识别，已留空"));
        QCOMPARE(column(dlg.gridClient, QStringLiteral("createTime")), QStringList{QString()});
        TNewTask task;
        QString error;
        // The task is stored despite the time, with one recipient.
        QVERIFY2(dlg.StoreTask(task, &error), qPrintable(error));
        QCOMPARE(task.total, 1);
        // The command line says so on its error stream.
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        QCOMPARE(CommandLine::run({QStringLiteral("new-task"), QStringLiteral("--sheet"), sheet}, out, err),
                 0);
        err.flush();
        QCOMPARE(errText, QStringLiteral("1 行的下单时间无法识别，已留空\n"));
        // Both stores, the dialog's and the command line's, saved their recipient with a null
        // createTime.
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Client where createTime is null")),
                 QStringLiteral("2"));
    }

    void productReportInTheWindow()
    {
        standardChoices();
        const QString sheet = env().dir() + QStringLiteral("/products.xlsx");
        // A product sheet with order number, title, price and quantity, and no receiver-name
        // header.
        writeOrderXlsx(sheet,
                       {{"订单编号", "标题", "价格", "购买数量"}, {"T1", "手写明信片套装", "#29.9", "#1"}});
        TfrmAddTask dlg;
        dlg.FormShow();
        QVERIFY(dlg.ReadSheet(sheet));
        // Reading gives one message and still loads the row, with an empty name.
        QCOMPARE(env().pub().messages.size(), 1);
        QVERIFY(env().pub().messages.first().startsWith(QStringLiteral("表格中没有找到收货人姓名列")));
        QCOMPARE(column(dlg.gridClient, QStringLiteral("receiverName")), QStringList{QString()});
        QCOMPARE(dlg.cbxColumns[OrderFields::ReceiverName]->currentText(), QStringLiteral("（未选择）"));
        // No task until the seller says where the names are.
        dlg.btnOKClick();
        // OK is refused with a second message, and the dialog result stays Rejected.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(env().pub().messages.size(), 2);
        // Column 2, B, puts the title text into the names.
        dlg.SetFieldColumn(OrderFields::ReceiverName, 2);
        QCOMPARE(column(dlg.gridClient, QStringLiteral("receiverName")),
                 QStringList{QStringLiteral("手写明信片套装")});
    }
};

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
