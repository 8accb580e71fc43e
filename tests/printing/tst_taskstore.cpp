// Task creation without a window: a real order sheet read into a recipient table and stored as a
// task on a real database file, under a plain QCoreApplication.
#include "OrderXlsx.h"

#include "customers/ColumnMemory.h"
#include "customers/OrderSheet.h"
#include "customers/RecipientTable.h"
#include "data/DayNumber.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "platform/grid/TColumnTable.h"
#include "platform/sheet/SheetReader.h"
#include "platform/ui/Clock.h"
#include "printing/TaskStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The fixed time that init installs with Clock::setFixed. Task names and day numbers come from it,
// so on 2024-03-10 the day's tasks are named "20240310-1", "20240310-2" and so on.
const QDateTime Now(QDate(2024, 3, 10), QTime(15, 20, 30));

// Runs one query and returns the text of cell 0 of its result, or an empty string when GetData
// reports no rows. The tests join columns in SQL so that a single call checks many fields.
QString scalar(TADOConnection &con, const QString &sql)
{
    TADOData data;
    data.setSQLText(sql);
    return data.GetData(con) > 0 ? data.data().text(0) : QString();
}

// The recipients of `sheet` as the new-task window and the command line read them for group `dirID`.
TColumnTable readRecipients(TADOConnection &con, const QString &sheet, int dirID)
{
    // The group's remembered choice, if it has one, applies both when the sheet is opened and when
    // its header is mapped to columns; a group with no memory falls back to recognising the
    // header.
    const auto columnsFor = ColumnMemory::columnsFor(con, dirID);
    QString error;
    const auto reader = OrderSheet::openFor(sheet, &error, columnsFor);
    // qFatal ends the whole run, because a helper that returns a table cannot use QVERIFY.
    if (!reader)
        qFatal("%s", qPrintable(error));
    TColumnTable rows = RecipientTable::make();
    OrderSheet::fillTable(*reader, columnsFor(OrderSheet::header(*reader)), false, rows);
    return rows;
}
} // namespace

// Each test function gets a new database file in the temporary directory and a fixed clock;
// cleanup undoes both.
class TestTaskStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TADOConnection> m_con;

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_con = std::make_unique<TADOConnection>(m_dir.filePath(QStringLiteral("Quillpost.mdb")));
        QVERIFY(m_con->ensureOpen());
        Clock::setFixed(Now);
    }
    void cleanup()
    {
        // The connection is closed before its file is removed, and removing the file means the
        // next test starts with empty tables.
        m_con.reset();
        QFile::remove(m_dir.filePath(QStringLiteral("Quillpost.mdb")));
        // Without this, the fixed time would outlive the test.
        Clock::reset();
    }

    void tableKeepsTypedCells()
    {
        TColumnTable table = RecipientTable::make();
        QCOMPARE(table.columnCount(), int(RecipientTable::Count));
        // Column names match exactly: "printed" is found, "Printed" is not.
        QCOMPARE(table.columnOf(u"printed"), int(RecipientTable::Printed));
        QCOMPARE(table.columnOf(u"Printed"), -1);
        QCOMPARE(table.caption(RecipientTable::CreateTime), QStringLiteral("下单时间"));
        table.setRowCount(3);
        // A number cell nobody wrote reads 0 but is told apart; text and number cells ignore the
        // other kind of value.
        QCOMPARE(table.number(0, RecipientTable::Icon), 0);
        QVERIFY(!table.hasNumber(0, RecipientTable::Icon));
        // Icon holds numbers and DealCode holds text, so the text written to Icon and the number
        // written to DealCode are both dropped, as the next three checks show.
        table.setNumber(0, RecipientTable::Icon, 3);
        table.setText(0, RecipientTable::Icon, u"x");
        table.setNumber(0, RecipientTable::DealCode, 5);
        QCOMPARE(table.number(0, RecipientTable::Icon), 3);
        QVERIFY(table.view(0, RecipientTable::Icon).isEmpty());
        QCOMPARE(table.number(0, RecipientTable::DealCode), 0);
        for (int r = 0; r < 3; ++r)
            table.setText(r, RecipientTable::DealCode, QStringLiteral("D%1").arg(r));
        table.setChecked(2, RecipientTable::Printed, true);
        // Rows move whole; a removed row takes all its cells.
        table.reorder({2, 0, 1});
        QCOMPARE(table.text(0, RecipientTable::DealCode), QStringLiteral("D2"));
        QVERIFY(table.checked(0, RecipientTable::Printed));
        QCOMPARE(table.number(1, RecipientTable::Icon), 3);
        // Removing row 0 drops D2 together with its checked mark, which leaves D0 and D1, neither
        // checked.
        table.removeRow(0);
        QCOMPARE(table.rowCount(), 2);
        QCOMPARE(table.text(0, RecipientTable::DealCode), QStringLiteral("D0"));
        QVERIFY(!table.checked(0, RecipientTable::Printed) && !table.checked(1, RecipientTable::Printed));
        // Outside the table nothing is read or written.
        table.setText(5, RecipientTable::DealCode, u"x");
        QVERIFY(table.view(5, RecipientTable::DealCode).isNull());
        QCOMPARE(table.number(0, 99), 0);
        // withoutRows keeps the columns but drops the rows; a default table has none of those
        // columns, so sameColumns fails against it.
        const TColumnTable empty = table.withoutRows();
        QCOMPARE(empty.rowCount(), 0);
        QVERIFY(empty.sameColumns(table));
        QVERIFY(!empty.sameColumns(TColumnTable()));
    }

    void createsTaskFromSheet()
    {
        // QTEST_GUILESS_MAIN gives a plain QCoreApplication, and this check makes sure task
        // creation runs without any GUI application.
        QVERIFY(!QCoreApplication::instance()->inherits("QGuiApplication"));
        // A shop's export: its own column order, a row holding nothing, a date-time cell.
        const QString sheet = m_dir.filePath(QStringLiteral("orders.xlsx"));
        // Cells starting with "#" are written as numbers, so the stored mobiles show that a number
        // cell is read back as plain digits. The empty row gives no recipient, and T2's empty time
        // cell turns into a null createTime.
        writeOrderXlsx(sheet, {{"订单编号", "买家会员名", "收货人", "收货地址", "联系手机", "下单时间"},
                               {"T1", "buyer1", "张三", "北京", "#13800000001", "2024-03-09 10:11:12"},
                               {},
                               {"T2", "buyer2", "O'Neil", "上海", "#13900000002", ""}});
        // Group 4 has nothing remembered yet, so its columns are recognised from the header.
        TColumnTable rows = readRecipients(*m_con, sheet, 4);
        QCOMPARE(rows.rowCount(), 2);

        TaskStore::TTaskDraft draft;
        draft.mailID = 2;
        draft.mail = QStringLiteral("感谢信");
        draft.dirID = 4;
        draft.dir = QStringLiteral("A店");
        QList<int> progress;
        TNewTask task;
        QString error;
        QVERIFY2(TaskStore::CreateTask(*m_con, draft, rows, task, &error,
                                       [&progress](int stored, int total) { progress << stored << total; }),
                 qPrintable(error));
        // The callback runs once per stored row with the count so far and the total: first (1, 2),
        // then (2, 2).
        QCOMPARE(progress, (QList<int>{1, 2, 2, 2}));
        // The first task in an empty database gets XH 0 and the day's running number 1; its
        // recipients carry TaskID 0 further down.
        QCOMPARE(task.xh, 0);
        QCOMPARE(task.name, QStringLiteral("20240310-1"));
        QCOMPARE(task.createTime, Now);
        QCOMPARE(task.total, 2);
        // A new task starts with Finish and Status at 0.
        QCOMPARE(scalar(*m_con,
                        QStringLiteral("select XH || '|' || TaskName || '|' || Total || '|' || Finish || '|' "
                                       "|| Status || '|' || Mail || '|' || MailID || '|' || DirName || "
                                       "'|' || DirID from Tab_Task")),
                 QStringLiteral("0|20240310-1|2|0|0|感谢信|2|A店|4"));
        // Times are day numbers; the day has no time.
        QCOMPARE(scalar(*m_con, QStringLiteral("select CreateDay || '|' || CreateTime from Tab_Task")),
                 QStringLiteral("%1|%2")
                     .arg(DayNumber::fromDate(Now.date()))
                     .arg(DayNumber::fromDateTime(Now), 0, 'g', 15));
        // Ordering by ID lists recipients in sheet order. The apostrophe in O'Neil comes back
        // intact, and each row carries the task's number, the group and its name, unprinted.
        QCOMPARE(
            scalar(*m_con,
                   QStringLiteral("select group_concat(dealCode || ':' || receiverName || ':' || "
                                  "receiverMobile || ':' || buyerUin || ':' || TaskID || ':' || DirID "
                                  "|| ':' || DirName || ':' || printed, ',') from (select * from "
                                  "Tab_Client order by ID)")),
            QStringLiteral("T1:张三:13800000001:buyer1:0:4:A店:0,T2:O'Neil:13900000002:buyer2:0:4:A店:0"));
        // The sheet has no payment column, so each payTime is null.
        QCOMPARE(scalar(*m_con, QStringLiteral("select count(*) from Tab_Client where payTime is null")),
                 QStringLiteral("2"));
        // A date-time cell is stored as text in this form.
        QCOMPARE(scalar(*m_con, QStringLiteral("select createTime from Tab_Client where dealCode = 'T1'")),
                 QStringLiteral("2024-03-09 10:11:12"));
        // Only T2, whose cell was empty, has no createTime.
        QCOMPARE(scalar(*m_con, QStringLiteral("select count(*) from Tab_Client where createTime is null")),
                 QStringLiteral("1"));
        QVERIFY(ColumnMemory::load(*m_con, 4).isEmpty()); // the columns were not chosen by hand

        // The next task of the day, its columns chosen by hand: remembered for the group with it.
        const QStringList header = OrderSheet::header(*OrderSheet::open(sheet, &error));
        TOrderColumns chosen = TOrderColumns::recognise(header);
        // Mobile is moved to column 1. The group-4 read further down then gives T1, the first
        // row's order number, as the mobile, which shows the stored choice is used.
        chosen.setColumn(OrderFields::Mobile, 1);
        draft.chosenColumns = chosen.toText(header);
        // The same rows again, this time with no progress callback.
        QVERIFY2(TaskStore::CreateTask(*m_con, draft, rows, task, &error), qPrintable(error));
        // The second task of the same day gets XH 1 and running number 2.
        QCOMPARE(task.xh, 1);
        QCOMPARE(task.name, QStringLiteral("20240310-2"));
        // With chosenColumns set, the text is stored for group 4 exactly as given.
        QCOMPARE(ColumnMemory::load(*m_con, 4), draft.chosenColumns);
        QCOMPARE(scalar(*m_con, QStringLiteral("select count(*) from Tab_Client where TaskID = 1")),
                 QStringLiteral("2"));
        // The group's next sheet is read with that choice; another group's is not.
        QCOMPARE(readRecipients(*m_con, sheet, 4).text(0, RecipientTable::ReceiverMobile),
                 QStringLiteral("T1"));
        // Group 7 has no stored choice, so the recognised mobile column is read.
        QCOMPARE(readRecipients(*m_con, sheet, 7).text(0, RecipientTable::ReceiverMobile),
                 QStringLiteral("13800000001"));
    }

    void failedTaskStoresNothing()
    {
        TColumnTable rows = RecipientTable::make();
        rows.setRowCount(3);
        for (int r = 0; r < 3; ++r)
            rows.setText(r, RecipientTable::DealCode, QStringLiteral("D%1").arg(r));
        // Row 1's payment time is not a date-time; the expected message reports it as row 3, not
        // by its 0-based index.
        rows.setText(1, RecipientTable::PayTime, u"昨天");
        TaskStore::TTaskDraft draft;
        // A column choice is given, so the group-0 check below also shows that a failed creation
        // remembers no choice.
        draft.chosenColumns = QStringLiteral("订单编号");
        TNewTask task;
        // A value CreateTask would never give, so the check below can prove a failed call leaves
        // the task untouched.
        task.xh = -7;
        QString error;
        QVERIFY(!TaskStore::CreateTask(*m_con, draft, rows, task, &error));
        QCOMPARE(error, QStringLiteral("表格第3行的付款时间“昨天”不是有效的日期时间"));
        QCOMPARE(task.xh, -7);
        // Even row 0, which is valid, is not stored: neither table gets any row.
        QCOMPARE(scalar(*m_con, QStringLiteral("select (select count(*) from Tab_Task) || '|' || "
                                               "(select count(*) from Tab_Client)")),
                 QStringLiteral("0|0"));
        QVERIFY(ColumnMemory::load(*m_con, 0).isEmpty());

        // Put right, the same rows make the task.
        rows.setText(1, RecipientTable::PayTime, u"2024-03-09 10:20");
        // With only row 1 corrected, all three rows are stored.
        QVERIFY2(TaskStore::CreateTask(*m_con, draft, rows, task, &error), qPrintable(error));
        QCOMPARE(task.total, 3);
    }

    // Finish counts a recipient once, when it becomes printed: a reprint adds nothing, a repeated
    // order marked by an earlier letter still counts its own row, a failed job takes back once.
    void finishCountsEachRecipientOnce()
    {
        // Shared by exec. QVERIFY2 inside a lambda returns from the lambda only, so a failed
        // statement is recorded but the test goes on.
        TADOData data;
        const auto exec = [&](const QString &sql) {
            data.setSQLText(sql);
            QVERIFY2(data.ExecSQL(*m_con), qPrintable(data.ErrMsg()));
        };
        // One task with four recipients and nothing finished; its rows are inserted directly
        // rather than through CreateTask.
        exec(QStringLiteral(
            "insert into Tab_Task (XH, TaskName, Total, Finish, Status) values (1, 'T', 4, 0, 0)"));
        // Rows 1 and 2 are the same order; 3 and 4 others.
        exec(QStringLiteral("insert into Tab_Client (ID, dealCode, TaskID, printed) values "
                            "(1, 'D1', 1, 0), (2, 'D1', 1, 0), (3, 'D3', 1, 0), (4, 'D4', 1, 0)"));
        const auto finish = [this] {
            return scalar(*m_con, QStringLiteral("select Finish from Tab_Task")).toInt();
        };
        // first and second are two recipients of the same order D1, told apart by their IDs.
        const TaskStore::TLetterRecord first{1, QStringLiteral("D1")}, second{2, QStringLiteral("D1")},
            third{3, QStringLiteral("D3")};
        const auto record = [this](const TaskStore::TLetterRecord &letter) {
            QString error;
            QVERIFY2(
                TaskStore::RecordLetters(*m_con, 1, {letter}, TaskStore::TTaskCompletion::Unchanged, &error),
                qPrintable(error));
        };
        record(first);
        QCOMPARE(finish(), 1);
        record(second); // marked by the first letter, counted at its own
        QCOMPARE(finish(), 2);
        // Printing already-printed recipients again leaves Finish at 2.
        record(first);
        record(second);
        QCOMPARE(finish(), 2);
        record(third);
        // Row 4, given with its third field set, still counts and takes Finish from 3 to 4.
        record({4, QStringLiteral("D4"), true});
        QCOMPARE(finish(), 4);
        QString error;
        // Unmarking the third letter twice takes it back only once: Finish goes from 4 to 3, not
        // to 2.
        QVERIFY(TaskStore::UnmarkLetters(*m_con, 1, {third}, &error));
        QVERIFY(TaskStore::UnmarkLetters(*m_con, 1, {third}, &error));
        QCOMPARE(finish(), 3);
        // Recording it twice again counts it once more: Finish goes from 3 to 4.
        record(third);
        record(third);
        QCOMPARE(finish(), 4);
    }
};

QTEST_GUILESS_MAIN(TestTaskStore)
#include "tst_taskstore.moc"
