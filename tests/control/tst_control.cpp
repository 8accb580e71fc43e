/*
 * Drives the print-task page, the task dialog, the import check and the command line in-process
 * against the database that TTestEnv sets up for each test. Helpers put a template, tasks and
 * recipients straight into the tables, and runFrom clicks a toolbar button and collects the names
 * of the letters printed until the print thread has ended. Letters go to the PDF file named in
 * env.prompts().printToPdf, and pdfPages and letters turn its pages and the expected greetings
 * into comparable strings. Results are read back from the task grid through rowText and from the
 * Tab_Task and Tab_Client rows.
 */
#include "ModalDialogs.h"
#include "PdfTools.h"
#include "TestEnv.h"

#include "app/CommandLine.h"
#include "data/Compression.h"
#include "data/SqlFormat.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "platform/grid/TDataGrid.h"
#include "platform/richtext/RichDocument.h"
#include "platform/ui/Clock.h"
#include "printing/ImportCheck.h"
#include "printing/UntAddTask.h"
#include "printing/UntPrintTask.h"
#include "printing/UntPrintThread.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QFontDatabase>
#include <xlsxwriter.h>

namespace {
// The template's text is set in this font; initTestCase stops the whole run when it is not
// installed.
const QString HandFont = QStringLiteral("AR PL UKai CN");

using PdfTools::RunTool;

// The text of each page without blanks.
QStringList pdfPages(const QString &pdf)
{
    // Compact removes the blanks, so pages compare equal to the strings from letters(), which have
    // none.
    QStringList pages = PdfTools::Pages(pdf);
    for (QString &page : pages)
        page = PdfTools::Compact(page);
    return pages;
}

QString pdfInfo(const QString &pdf, const QString &field)
{
    return PdfTools::Info(pdf, field);
}

QStringList letters(const QStringList &names, const QString &greeting = QStringLiteral("亲爱的"))
{
    QStringList pages;
    for (const QString &name : names)
        pages << QString(greeting + name).normalized(QString::NormalizationForm_KC);
    return pages;
}

// Stores template `xh` as a Tab_Mail row whose body is "亲爱的#姓名#" set in HandFont at 16 points.
// Each test creates its TTestEnv before calling this.
void addTemplate(int xh)
{
    TRichDocument doc;
    QTextCharFormat format;
    format.setFontFamilies({HandFont});
    format.setFontPointSize(16);
    QTextCursor(doc.body()).insertText(QStringLiteral("亲爱的#姓名#"), format);
    QByteArray bytes = doc.SaveNative();
    CompressStream(bytes, 2);
    TADOQuery &q = ADOData->ADOQry;
    q.setConnection(&frmDbConnect->con);
    // The condition matches no row, so Open yields the table's columns with nothing loaded, ready
    // for Append.
    q.setSQL(QStringLiteral("SELECT * FROM Tab_Mail WHERE XH = -1"));
    q.Open();
    q.Append();
    q.SetInt(QStringLiteral("XH"), xh);
    q.SetStr(QStringLiteral("Title"), QStringLiteral("感谢信"));
    q.SetInt(QStringLiteral("Status"), 1);
    q.SetInt(QStringLiteral("c_Default"), 1);
    // The body is stored as the compressed native form of the rich document.
    q.SetBlob(QStringLiteral("ContentStream"), bytes);
    q.Post();
    q.Close();
}

struct TRecipient
{
    QString dealCode;
    QString name;
    // Brace-initialising with only a code and a name leaves this 0, unprinted.
    int printed = 0;
};

// A task with its recipients in the database; the row for the task list.
TNewTask addTask(TTestEnv &env, int xh, const QList<TRecipient> &recipients, int finish = 0)
{
    // The task row points at template 1 through MailID, so tests that print call addTemplate(1)
    // first. Total is the number of recipients and Status starts at 0; for example five recipients
    // with finish 0 store Total 5, Finish 0.
    env.exec(FormatSQL(QStringLiteral("INSERT INTO Tab_Task (XH, TaskName, CreateTime, Total, Finish, Status, "
                                      "Mail, MailID) VALUES (%d, '%s', %f, %d, %d, 0, '感谢信', 1)"),
                       {xh, QStringLiteral("20260101-%1").arg(xh), Clock::now(), int(recipients.size()), finish}));
    for (const TRecipient &r : recipients)
        env.exec(FormatSQL(QStringLiteral("INSERT INTO Tab_Client (dealCode, receiverName, printed, TaskID) "
                                          "VALUES ('%s', '%s', %d, %d)"),
                           {r.dealCode, r.name, r.printed, xh}));
    // The returned row is built here, not read back from the table, and its createTime comes from
    // a second Clock::now() call.
    TNewTask task;
    task.xh = xh;
    task.name = QStringLiteral("20260101-%1").arg(xh);
    task.createTime = Clock::now();
    task.total = int(recipients.size());
    task.mail = QStringLiteral("感谢信");
    task.mailID = 1;
    return task;
}

QList<TRecipient> people(const QStringList &names, const QString &prefix = QStringLiteral("D"))
{
    QList<TRecipient> list;
    for (qsizetype i = 0; i < names.size(); ++i)
        list.append({prefix + QString::number(i + 1), names.at(i)});
    return list;
}

QString rowText(TFrmPrintTask &page, int row)
{
    TDataGrid *g = page.gridTask;
    // Gives "finished/unfinished/progress/status", for example "2/3/40/未完成" once 2 of 5 letters
    // are printed (2 * 100 / 5 = 40).
    return QStringLiteral("%1/%2/%3/%4")
        .arg(g->CellInt(row, QStringLiteral("Finished")))
        .arg(g->CellInt(row, QStringLiteral("UnFinished")))
        .arg(g->CellProgress(row, QStringLiteral("progress")))
        .arg(g->CellText(row, QStringLiteral("Status")));
}

// Clicks a button of the page for the row, then waits until the run has ended and released
// itself. Returns the names of the letters printed, in order.
QStringList runFrom(TFrmPrintTask &page, QToolButton *button, int row,
                    const std::function<void(int)> &onLetter = {})
{
    // The toolbar's enabled states depend on the selected row, so they are refreshed before the
    // button is checked.
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();
    if (!button->isEnabled())
        return {QStringLiteral("<disabled>")};
    button->click();
    // QPointer becomes null once the thread object is deleted, which is the "released itself" the
    // wait below looks for.
    QPointer<TPrintThread> run = page.FPrintThread;
    QStringList names;
    // No thread was created, for example when nothing was left to print, so no letter is reported.
    if (!run)
        return names;
    // onLetter receives the letter's number within this run; the tests treat the first letter as 1
    // and act on it before the run goes on.
    QObject::connect(run, &TPrintThread::LetterPrinted, &page, [&names, onLetter](int number, const QString &name) {
        names << name;
        if (onLetter)
            onLetter(number);
    });
    // Waits up to two minutes while the event loop keeps running, so queued signals from the
    // thread are delivered meanwhile.
    if (!QTest::qWaitFor([&] { return run.isNull(); }, 120000))
        qWarning("run did not end");
    QCoreApplication::processEvents(); // the queued refresh of "继续打印"
    return names;
}

// A real .xlsx order sheet: header row, then one row per order (columns A..H).
void writeSheet(const QString &path, const QList<QStringList> &orders)
{
    lxw_workbook *wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    const QStringList header{QStringLiteral("订单编号"), QStringLiteral("收货人"), QStringLiteral("地址"),
                             QStringLiteral("邮编"),     QStringLiteral("手机"),   QStringLiteral("买家帐号"),
                             QStringLiteral("下单时间"), QStringLiteral("付款时间")};
    for (int c = 0; c < header.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), header.at(c).toUtf8().constData(), nullptr);
    // Data rows start at sheet row 1 below the header; empty strings are not written, so those
    // cells stay blank in the sheet.
    for (int r = 0; r < orders.size(); ++r)
        for (int c = 0; c < orders.at(r).size(); ++c)
            if (!orders.at(r).at(c).isEmpty())
                worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), orders.at(r).at(c).toUtf8().constData(),
                                       nullptr);
    workbook_close(wb);
}
} // namespace

class TestControl : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void continueAfterPausePrintsTheRest();
    void continueSkipsOrdersPrintedElsewhere();
    void continueWithNothingLeftCompletes();
    void rowsWithoutOrderCodeStandForThemselves();
    void reprintOneLetterLeavesTheCounters();
    void reprintWaitsForARunOfTheTask();
    void importCheck_data();
    void importCheck();
    void importCheckAsksBeforeCreating();
    void commandLineUnprinted();
};

void TestControl::initTestCase()
{
    QVERIFY2(QFontDatabase::families().contains(HandFont), "fonts-arphic-ukai is not installed");
}

// Five recipients printed in two runs: the first is paused after its second letter and the second
// continues from the third.
void TestControl::continueAfterPausePrintsTheRest()
{
    TTestEnv env;
    addTemplate(1);
    const QStringList names{QStringLiteral("甲一"), QStringLiteral("乙二"), QStringLiteral("丙三"),
                            QStringLiteral("丁四"), QStringLiteral("戊五")};
    TFrmPrintTask page;
    const int row = page.AddTaskRow(addTask(env, 3, people(names)));
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();
    QVERIFY(page.btnContinue->isEnabled());
    QVERIFY(page.C1->isEnabled());
    // The toolbar order: 打印, 继续打印, 暂停.
    const QList<QAction *> actions = page.tlbTask->actions();
    // Index of the toolbar action that holds widget `w`, or -1 when none does.
    const auto position = [&](QWidget *w) {
        for (qsizetype i = 0; i < actions.size(); ++i)
            if (page.tlbTask->widgetForAction(actions.at(i)) == w)
                return i;
        return qsizetype(-1);
    };
    QCOMPARE(position(page.btnContinue), position(page.btnStart) + 1);
    QCOMPARE(position(page.btnStop), position(page.btnContinue) + 1);
    QCOMPARE(page.C1->text(), QStringLiteral("&C 继续打印"));

    const QString first = env.dir() + QStringLiteral("/first.pdf");
    env.prompts().printToPdf = first;
    bool busyWhilePrinting = false;
    const QStringList run1 = runFrom(page, page.btnStart, row, [&](int number) {
        // While the task prints, a click on its row offers "打印" but not "继续打印".
        if (number == 1) {
            page.UpdateToolBarState();
            busyWhilePrinting =
                page.btnStart->isEnabled() && !page.btnContinue->isEnabled() && !page.C1->isEnabled();
        }
        // Pausing from inside the letter callback stops the run after the second letter, leaving 2
        // printed and 3 waiting.
        if (number == 2)
            page.btnStopClick();
    });
    QVERIFY(busyWhilePrinting);
    QCOMPARE(run1, names.mid(0, 2));
    QCOMPARE(rowText(page, row), QStringLiteral("2/3/40/未完成"));
    // Once the paused run has ended, "继续打印" is offered without another click.
    QVERIFY(page.btnContinue->isEnabled());

    const QString second = env.dir() + QStringLiteral("/second.pdf");
    env.prompts().printToPdf = second;
    QStringList progress;
    // The callback reads the row after each letter, so progress holds one entry per letter of this
    // run: 3, 4 and 5 of 5.
    const QStringList run2 = runFrom(page, page.btnContinue, row, [&](int) { progress << rowText(page, row); });
    QCOMPARE(run2, names.mid(2));
    QCOMPARE(progress, (QStringList{QStringLiteral("3/2/60/未完成"), QStringLiteral("4/1/80/未完成"),
                                    QStringLiteral("5/0/100/完成")}));
    // The second PDF holds only the three letters of the continued run.
    QCOMPARE(pdfPages(second), letters(names.mid(2)));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 3")), QStringLiteral("5"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 3")), QStringLiteral("1"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE TaskID = 3 AND printed = 1")),
             QStringLiteral("5"));
    // Nothing is left to continue.
    QVERIFY(!page.btnContinue->isEnabled());
    QVERIFY(!page.C1->isEnabled());
    // One printer dialog per run that prints anything.
    QCOMPARE(env.prompts().printerDialogs, 2);

    // The menu item does the same as the button; on a finished task it does nothing.
    page.C1->trigger();
    QVERIFY(!page.FPrintThread);
}

// Continuing task 2 must skip recipients whose order already has a printed letter, whether from
// another task, an earlier row of the same run or a print that happened during the run.
void TestControl::continueSkipsOrdersPrintedElsewhere()
{
    TTestEnv env;
    addTemplate(1);
    TFrmPrintTask page;
    // Order SHARED got its letter in an earlier task before this one was imported.
    addTask(env, 1, {{QStringLiteral("SHARED"), QStringLiteral("张三"), 1}}, 1);
    const int row = page.AddTaskRow(addTask(env, 2,
                                            {{QStringLiteral("SHARED"), QStringLiteral("张三")},
                                             {QStringLiteral("A2"), QStringLiteral("李四")},
                                             {QStringLiteral("A3"), QStringLiteral("王五")},
                                             {QStringLiteral("A3"), QStringLiteral("王五")},
                                             {QStringLiteral("A5"), QStringLiteral("赵六")}}));
    // Another task prints A5 after this run has taken its recipients: checked again before the letter.
    const int other = page.AddTaskRow(addTask(env, 3, {{QStringLiteral("A5"), QStringLiteral("赵六")}}));
    const QString pdf = env.dir() + QStringLiteral("/rest.pdf");
    env.prompts().printToPdf = pdf;
    QStringList progress;
    const QStringList printed = runFrom(page, page.btnContinue, row, [&](int number) {
        progress << rowText(page, row);
        if (number == 1)
            env.exec(QStringLiteral("UPDATE Tab_Client SET printed = 1 WHERE dealCode = 'A5'"));
    });
    Q_UNUSED(other)
    // One letter per buyer still waiting: 王五's order is on two rows, 赵六's was printed meanwhile.
    QCOMPARE(printed, (QStringList{QStringLiteral("李四"), QStringLiteral("王五")}));
    QCOMPARE(pdfPages(pdf), letters(printed));
    // SHARED counts as done from the start; the repeated row and A5 when the run reaches them.
    QCOMPARE(progress, (QStringList{QStringLiteral("2/3/40/未完成"), QStringLiteral("3/2/60/未完成")}));
    QCOMPARE(rowText(page, row), QStringLiteral("5/0/100/完成"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 2")), QStringLiteral("5"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 2")), QStringLiteral("1"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE TaskID = 2 AND printed = 0")),
             QStringLiteral("0"));
    // The other tasks' counters are theirs.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 3")), QStringLiteral("0"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 1")), QStringLiteral("1"));
}

// Every order of task 2 was printed in task 1, so continuing prints nothing yet still completes
// the task.
void TestControl::continueWithNothingLeftCompletes()
{
    TTestEnv env;
    addTemplate(1);
    TFrmPrintTask page;
    addTask(env, 1, {{QStringLiteral("X1"), QStringLiteral("张三"), 1}, {QStringLiteral("X2"), QStringLiteral("李四"), 1}},
            2);
    const int row = page.AddTaskRow(
        addTask(env, 2, {{QStringLiteral("X1"), QStringLiteral("张三")}, {QStringLiteral("X2"), QStringLiteral("李四")}}));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/none.pdf");
    QCOMPARE(runFrom(page, page.btnContinue, row), QStringList());
    // No printer dialog for no letters; the task is settled.
    QCOMPARE(env.prompts().printerDialogs, 0);
    QVERIFY(!QFile::exists(env.prompts().printToPdf));
    QCOMPARE(rowText(page, row), QStringLiteral("2/0/100/完成"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish || '/' || Status FROM Tab_Task WHERE XH = 2")),
             QStringLiteral("2/1"));
}

// Rows without an order code are never matched with one another; each needs its own letter.
void TestControl::rowsWithoutOrderCodeStandForThemselves()
{
    TTestEnv env;
    addTemplate(1);
    TFrmPrintTask page;
    const QStringList names{QStringLiteral("无号一"), QStringLiteral("无号二"), QStringLiteral("无号三")};
    QList<TRecipient> rows;
    for (const QString &n : names)
        rows.append({QString(), n});
    const int row = page.AddTaskRow(addTask(env, 1, rows));
    addTask(env, 2, {{QString(), QStringLiteral("别的任务")}});
    env.prompts().printToPdf = env.dir() + QStringLiteral("/a.pdf");
    QCOMPARE(runFrom(page, page.btnStart, row, [&](int number) {
                 if (number == 1)
                     page.btnStop->click();
             }),
             names.mid(0, 1));
    // Printing one letter without a code marks that row only, here and in other tasks.
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")), QStringLiteral("1"));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/b.pdf");
    QCOMPARE(runFrom(page, page.btnContinue, row), names.mid(1));
    QCOMPARE(rowText(page, row), QStringLiteral("3/0/100/完成"));
    // Task 2's row also has no code but was not marked by task 1's letters.
    QCOMPARE(env.scalar(QStringLiteral("SELECT printed FROM Tab_Client WHERE TaskID = 2")), QStringLiteral("0"));
}

// Reprinting one recipient from the task dialog prints one letter and marks that order's rows
// printed, but leaves the task's Finish, Status and grid row as they were.
void TestControl::reprintOneLetterLeavesTheCounters()
{
    TTestEnv env;
    addTemplate(1);
    TFrmPrintTask page;
    const QStringList names{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};
    QList<TRecipient> rows = people(names);
    rows[0].printed = 1;
    // The fourth row repeats D2, so the task has 4 rows with 1 printed (D1).
    rows.append({QStringLiteral("D2"), QStringLiteral("李四")}); // the same order on a second row
    const int row = page.AddTaskRow(addTask(env, 4, rows, 1));
    // Task 5 shares order D2, so the reprint must also mark its row.
    addTask(env, 5, {{QStringLiteral("D2"), QStringLiteral("李四")}});
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();
    const QString before = rowText(page, row);
    const QString pdf = env.dir() + QStringLiteral("/again.pdf");
    env.prompts().printToPdf = pdf;

    int calls = 0;
    QString caption, captionAfter;
    bool enabledBefore = true, enabledAfterSelect = false, checkVisible = false, checked = false;
    // The handler works the dialog while it is open; `calls` counts how many times it ran.
    OnNextDialog<TfrmAddTask>(
        [&](TfrmAddTask *dlg) {
            TDataGrid *grid = dlg->gridClient;
            caption = dlg->windowTitle();
            checkVisible = !grid->isColumnHidden(grid->ColumnIndex(QStringLiteral("printed")));
            enabledBefore = dlg->btnReprint->isVisible() && dlg->btnReprint->isEnabled();
            // Row 1 is the first D2 row.
            grid->SelectRow(1);
            enabledAfterSelect = dlg->btnReprint->isVisible() && dlg->btnReprint->isEnabled();
            dlg->btnReprint->click();
            captionAfter = dlg->windowTitle();
            // Both D2 rows (1 and 3) are now checked and the D3 row (2) is not, so the caption
            // counts D1 plus two D2 rows: 3 of 4.
            checked = grid->CellChecked(1, QStringLiteral("printed")) && grid->CellChecked(3, QStringLiteral("printed")) &&
                      !grid->CellChecked(2, QStringLiteral("printed"));
            dlg->btnCancel->click();
        },
        &calls);
    page.btnShow->click();
    QCOMPARE(calls, 1);
    QCOMPARE(caption, QStringLiteral("任务详情 - 已打印 1 / 共 4"));
    QVERIFY(checkVisible);
    QVERIFY(!enabledBefore); // no recipient selected yet
    QVERIFY(enabledAfterSelect);
    QCOMPARE(captionAfter, QStringLiteral("任务详情 - 已打印 3 / 共 4"));
    QVERIFY(checked);

    // One job, titled with the name, through the printer dialog.
    QCOMPARE(env.prompts().printerDialogs, 1);
    QCOMPARE(pdfPages(pdf), letters({QStringLiteral("李四")}));
    QCOMPARE(pdfInfo(pdf, QStringLiteral("Title")), QStringLiteral("李四"));
    // Marked like a run marks it, counters untouched.
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE dealCode = 'D2' AND printed = 1")),
             QStringLiteral("3"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT printed FROM Tab_Client WHERE TaskID = 4 AND dealCode = 'D3'")),
             QStringLiteral("0"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish || '/' || Status FROM Tab_Task WHERE XH = 4")),
             QStringLiteral("1/0"));
    QCOMPARE(rowText(page, row), before);
    QVERIFY(env.pub().messages.isEmpty());

    // A cancelled printer dialog prints and marks nothing.
    env.prompts().printToPdf.clear();
    OnNextDialog<TfrmAddTask>([&](TfrmAddTask *dlg) {
        // Row 2 is D3, which must stay unprinted after the cancelled print.
        dlg->gridClient->SelectRow(2);
        dlg->btnReprint->click();
        caption = dlg->windowTitle();
        dlg->btnCancel->click();
    });
    page.btnShow->click();
    QCOMPARE(caption, QStringLiteral("任务详情 - 已打印 3 / 共 4"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT printed FROM Tab_Client WHERE TaskID = 4 AND dealCode = 'D3'")),
             QStringLiteral("0"));
    QVERIFY(env.pub().messages.isEmpty());
}

// While any TPrintThread for a task exists, neither Continue nor Reprint is offered for it; both
// come back once the thread object is gone.
void TestControl::reprintWaitsForARunOfTheTask()
{
    TTestEnv env;
    addTemplate(1);
    TFrmPrintTask page;
    const int row = page.AddTaskRow(addTask(env, 1, people({QStringLiteral("张三")})));
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();
    // A run of the task that has not ended.
    auto *run = new TPrintThread;
    run->setTaskXH(1);
    QVERIFY(TPrintThread::TaskBusy(1));
    QVERIFY(!TPrintThread::TaskBusy(2));
    page.UpdateToolBarState();
    QVERIFY(!page.btnContinue->isEnabled());
    bool enabled = true;
    OnNextDialog<TfrmAddTask>([&](TfrmAddTask *dlg) {
        dlg->gridClient->SelectRow(0);
        enabled = dlg->btnReprint->isEnabled();
        dlg->btnCancel->click();
    });
    page.btnShow->click();
    QVERIFY(!enabled);
    // Deleting the thread object is what makes TaskBusy false again.
    delete run;
    QVERIFY(!TPrintThread::TaskBusy(1));
    page.UpdateToolBarState();
    QVERIFY(page.btnContinue->isEnabled());
}

// Row indexes in problemRows are 0-based and every occurrence of a repeated code is listed. Codes
// and names are trimmed, so " " is empty and "C1 " equals "C1". problems is the sum of the counts
// in the summary.
void TestControl::importCheck_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QList<int>>("problemRows");
    QTest::addColumn<int>("problems");
    QTest::newRow("clean") << QStringList{"A1", "A2"} << QStringList{"张三", "李四"}
                           << QStringLiteral("共 2 行，未发现问题") << QList<int>{} << 0;
    QTest::newRow("empty sheet") << QStringList{} << QStringList{} << QStringLiteral("共 0 行，未发现问题")
                                 << QList<int>{} << 0;
    // Row 1 has an empty name and repeats A2 with row 3, and row 4's name is blank: 2 empty names
    // plus 1 repeated code gives 3 problems on rows 1, 3 and 4.
    QTest::newRow("names and a repeat")
        << QStringList{"A1", "A2", "A3", "A2", "A5"} << QStringList{"张三", "", "王五", "李四", "  "}
        << QStringLiteral("共 5 行，2 行收货人姓名为空，1 个订单编码重复") << QList<int>{1, 3, 4} << 3;
    // Two empty codes are counted as empty, not as a repeat of one another.
    QTest::newRow("empty codes are not repeats")
        << QStringList{"", " ", "B1"} << QStringList{"甲", "乙", "丙"}
        << QStringLiteral("共 3 行，2 行订单编码为空") << QList<int>{0, 1} << 2;
    // C1 appears three times and C2 twice, so 2 codes repeat over all 5 rows.
    QTest::newRow("a code three times counts once")
        << QStringList{"C1", "C1 ", "C1", "C2", "C2"} << QStringList{"甲", "乙", "丙", "丁", "戊"}
        << QStringLiteral("共 5 行，2 个订单编码重复") << QList<int>{0, 1, 2, 3, 4} << 2;
    QTest::newRow("everything") << QStringList{"", "D1", "D1"} << QStringList{"", "乙", "丙"}
                                << QStringLiteral("共 3 行，1 行收货人姓名为空，1 行订单编码为空，1 个订单编码重复")
                                << QList<int>{0, 1, 2} << 3;
}

void TestControl::importCheck()
{
    QFETCH(QStringList, codes);
    QFETCH(QStringList, names);
    QFETCH(QString, summary);
    QFETCH(QList<int>, problemRows);
    QFETCH(int, problems);
    QList<ImportCheck::TRow> rows;
    for (qsizetype i = 0; i < codes.size(); ++i)
        rows.append({codes.at(i), names.at(i)});
    const ImportCheck::TResult result = ImportCheck::Check(rows);
    QCOMPARE(result.Summary(), summary);
    // problemRows is unordered, so the values are sorted before the comparison.
    QList<int> found = result.problemRows.values();
    std::sort(found.begin(), found.end());
    QCOMPARE(found, problemRows);
    QCOMPARE(result.Problems(), problems);
    QCOMPARE(result.Question(), QStringLiteral("存在 %1 个问题，是否继续？").arg(problems));
}

// Importing a sheet with problems shows the summary and colours those rows red, then asks before
// creating the task; "No" keeps the dialog open with nothing stored, and "Yes" stores every row.
void TestControl::importCheckAsksBeforeCreating()
{
    TTestEnv env;
    addTemplate(1);
    // A group row in Tab_Dir exists before the task dialog is opened.
    env.exec(QStringLiteral("INSERT INTO Tab_Dir (ID, DirName) VALUES (1, 'A店')"));
    const QString sheet = env.dir() + QStringLiteral("/orders.xlsx");
    // O1 repeats on rows 0 and 3, and rows 1 and 4 have no receiver: 3 problems on rows 0, 1, 3
    // and 4.
    writeSheet(sheet, {{QStringLiteral("O1"), QStringLiteral("张三"), QStringLiteral("北京")},
                       {QStringLiteral("O2"), QString(), QStringLiteral("上海")},
                       {QStringLiteral("O3"), QStringLiteral("王五"), QStringLiteral("广州")},
                       {QStringLiteral("O1"), QStringLiteral("李四"), QStringLiteral("北京")},
                       {QStringLiteral("O5"), QString(), QStringLiteral("深圳")}});
    TFrmPrintTask page;
    // The queued file name answers the browse dialog; the answers No then Yes answer the two
    // questions that follow.
    env.prompts().fileNames.enqueue(sheet);
    env.pub().answers.enqueue(false);
    env.pub().answers.enqueue(true);
    QString summary;
    QList<QColor> colours;
    bool stayedOpen = false;
    int calls = 0;
    OnNextDialog<TfrmAddTask>(
        [&](TfrmAddTask *dlg) {
            // The check label shows only after a sheet has been read.
            QVERIFY(!dlg->lblCheck->isVisible());
            dlg->btnBrowse->click();
            summary = dlg->lblCheck->isVisible() ? dlg->lblCheck->text() : QString();
            for (int r = 0; r < dlg->gridClient->rowCount(); ++r)
                colours << dlg->gridClient->RowTextColor(r);
            dlg->btnOK->click(); // "No": stays open, nothing stored
            stayedOpen = dlg->isVisible() &&
                         env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Task")) == QStringLiteral("0");
            dlg->btnOK->click(); // "Yes"
        },
        &calls);
    page.btnInsert->click();
    QCOMPARE(calls, 1);
    QCOMPARE(summary, QStringLiteral("共 5 行，2 行收货人姓名为空，1 个订单编码重复"));
    const QColor red(Qt::red);
    // Row 2 has no problem and keeps the default colour, which is an invalid QColor.
    QCOMPARE(colours, (QList<QColor>{red, red, QColor(), red, red}));
    QVERIFY(stayedOpen);
    QCOMPARE(env.pub().questions, (QStringList{QStringLiteral("存在 3 个问题，是否继续？"),
                                               QStringLiteral("存在 3 个问题，是否继续？")}));
    // Every row is stored, problems included.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Total FROM Tab_Task")), QStringLiteral("5"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client")), QStringLiteral("5"));
    QCOMPARE(page.gridTask->rowCount(), 1);

    // A clean sheet asks nothing.
    const QString clean = env.dir() + QStringLiteral("/clean.xlsx");
    writeSheet(clean, {{QStringLiteral("P1"), QStringLiteral("赵六")}});
    env.prompts().fileNames.enqueue(clean);
    OnNextDialog<TfrmAddTask>([&](TfrmAddTask *dlg) {
        dlg->btnBrowse->click();
        summary = dlg->lblCheck->text();
        dlg->btnOK->click();
    });
    page.btnInsert->click();
    QCOMPARE(summary, QStringLiteral("共 1 行，未发现问题"));
    // No question is added for the clean sheet: the count stays at the two from before.
    QCOMPARE(env.pub().questions.size(), 2);
    QCOMPARE(page.gridTask->rowCount(), 2);
}

// print-task with --unprinted prints only recipients whose order has no printed letter in any
// task, and settles the task even when nothing is left.
void TestControl::commandLineUnprinted()
{
    TTestEnv env;
    addTemplate(1);
    // X1 is printed in task 9, so task 11's X1 row needs no letter.
    addTask(env, 9, {{QStringLiteral("X1"), QStringLiteral("张三"), 1}}, 1);
    addTask(env, 11,
            {{QStringLiteral("C1"), QStringLiteral("李四"), 1},
             {QStringLiteral("X1"), QStringLiteral("张三")},
             {QStringLiteral("C3"), QStringLiteral("王五")},
             {QStringLiteral("C4"), QStringLiteral("赵六")}},
            1);
    const QString pdf = env.dir() + QStringLiteral("/cli.pdf");
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    QCOMPARE(CommandLine::run({QStringLiteral("print-task"), QStringLiteral("11"), QStringLiteral("--pdf"), pdf,
                               QStringLiteral("--unprinted")},
                              out, err),
             0);
    QVERIFY2(errText.isEmpty(), qPrintable(errText));
    // Standard output gets one line per letter: its number in this run, a tab and the name.
    QCOMPARE(outText, QStringLiteral("1\t王五\n2\t赵六\n"));
    QCOMPARE(pdfPages(pdf), letters({QStringLiteral("王五"), QStringLiteral("赵六")}));
    // All 4 rows count as finished: C1 and X1 were already printed, C3 and C4 were printed now.
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish || '/' || Status FROM Tab_Task WHERE XH = 11")),
             QStringLiteral("4/1"));

    // Again: nothing left, nothing printed, still success.
    outText.clear();
    const QString again = env.dir() + QStringLiteral("/again.pdf");
    // The flag may also come before the task number.
    QCOMPARE(CommandLine::run({QStringLiteral("print-task"), QStringLiteral("--unprinted"), QStringLiteral("11"),
                               QStringLiteral("--pdf"), again},
                              out, err),
             0);
    QVERIFY(outText.isEmpty());
    QVERIFY(!QFile::exists(again));
    // Without the flag the whole task prints, as before.
    QCOMPARE(CommandLine::run({QStringLiteral("print-task"), QStringLiteral("11"), QStringLiteral("--pdf"), again},
                              out, err),
             0);
    QCOMPARE(pdfPages(again).size(), 4);
}

QTEST_MAIN(TestControl)
#include "tst_control.moc"
