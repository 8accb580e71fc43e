/*
 * Drives the print-task page, the task dialog, the import check, command-line printing, the
 * data-folder lock, question boxes and fonts, mostly in-process against a TTestEnv database.
 * Helpers write template and task rows straight into the tables through ADOData, frmDbConnect and
 * FormatSQL, then add the matching TNewTask row to a TFrmPrintTask page. Runs start from toolbar
 * clicks; runFrom connects to the run's LetterPrinted signal, so a callback can pause, click or
 * change the database between letters, and then waits until the TPrintThread object is gone.
 * Before acting, tests queue answers, file names and PDF targets in env.prompts() and env.pub();
 * afterwards they read back the questions asked, the dialogs shown and the messages, and check the
 * page grid, the tables and the extracted PDF text.
 */
#include "ModalDialogs.h"
#include "PdfTools.h"
#include "TestEnv.h"

#include "app/CommandLine.h"
#include "data/Compression.h"
#include "data/SqlFormat.h"
#include "data/TemplateStore.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "fonts/UntFonts.h"
#include "maintenance/UntMaintenance.h"
#include "platform/grid/TDataGrid.h"
#include "platform/richtext/PagePreview.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/editor/SRDocEdit.h"
#include "platform/ui/Clock.h"
#include "platform/ui/DataFolderLock.h"
#include "printing/ImportCheck.h"
#include "printing/PreviewFrm.h"
#include "printing/UntAddTask.h"
#include "printing/UntPrintTask.h"
#include "printing/UntPrintThread.h"
#include "templates/UntDocWriter.h"
#include "templates/UntMailContent.h"
#include "templates/UntMailList.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QFontInfo>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QFontDatabase>
#include <QSignalSpy>
#include <xlsxwriter.h>

namespace {
// The font family every template from addTemplate uses; initTestCase stops the suite when the
// system lacks it.
const QString HandFont = QStringLiteral("AR PL UKai CN");

using PdfTools::RunTool;

// The text of each page without blanks.
QStringList pdfPages(const QString &pdf)
{
    QStringList pages = PdfTools::Pages(pdf);
    for (QString &page : pages)
        page = PdfTools::Compact(page);
    return pages;
}

QString pdfInfo(const QString &pdf, const QString &field)
{
    return PdfTools::Info(pdf, field);
}

// Expected text of each page: the greeting followed by the name, normalized to form KC. For
// example, letters({"张三"}) gives {"亲爱的张三"}.
QStringList letters(const QStringList &names, const QString &greeting = QStringLiteral("亲爱的"))
{
    QStringList pages;
    for (const QString &name : names)
        pages << QString(greeting + name).normalized(QString::NormalizationForm_KC);
    return pages;
}

// A template row with this letter (empty: a template nobody has written yet).
void storeTemplate(int xh, const QString &title, const TRichDocument *doc, int isDefault = 0)
{
    // Appends one Tab_Mail row through the shared query: Status 1, c_Default as given, and
    // ContentStream only when a document is passed.
    TADOQuery &q = ADOData->ADOQry;
    q.setConnection(&frmDbConnect->con);
    // XH = -1 matches no row, so the query opens on the table's columns with nothing in it, ready
    // for Append.
    q.setSQL(QStringLiteral("SELECT * FROM Tab_Mail WHERE XH = -1"));
    q.Open();
    q.Append();
    q.SetInt(QStringLiteral("XH"), xh);
    q.SetStr(QStringLiteral("Title"), title);
    q.SetInt(QStringLiteral("Status"), 1);
    q.SetInt(QStringLiteral("c_Default"), isDefault);
    if (doc) {
        QByteArray bytes = doc->SaveNative();
        // The blob is stored compressed, in the form CompressStream leaves in bytes.
        CompressStream(bytes, 2);
        q.SetBlob(QStringLiteral("ContentStream"), bytes);
    }
    q.Post();
    q.Close();
}

// Template xh is a single line with the #姓名# placeholder in HandFont at 16 points, stored as the
// default. The printed pages in these tests show the placeholder replaced by the recipient's name.
void addTemplate(int xh)
{
    TRichDocument doc;
    QTextCharFormat format;
    format.setFontFamilies({HandFont});
    format.setFontPointSize(16);
    QTextCursor(doc.body()).insertText(QStringLiteral("亲爱的#姓名#"), format);
    storeTemplate(xh, QStringLiteral("感谢信"), &doc, 1);
}

// One Tab_Client row: order code, receiver name, and the printed mark as 0 or 1.
struct TRecipient
{
    QString dealCode;
    QString name;
    int printed = 0;
};

// A task with its recipients in the database; the row for the task list.
TNewTask addTask(TTestEnv &env, int xh, const QList<TRecipient> &recipients, int finish = 0)
{
    // The task row starts with Status 0 and template 1, with Total set to the number of
    // recipients; finish goes only into this row, not into the returned TNewTask.
    env.exec(FormatSQL(QStringLiteral("INSERT INTO Tab_Task (XH, TaskName, CreateTime, Total, Finish, Status, "
                                      "Mail, MailID) VALUES (%d, '%s', %f, %d, %d, 0, '感谢信', 1)"),
                       {xh, QStringLiteral("20260101-%1").arg(xh), Clock::now(), int(recipients.size()), finish}));
    // One client row per recipient, each tied to the task by TaskID = xh.
    for (const TRecipient &r : recipients)
        env.exec(FormatSQL(QStringLiteral("INSERT INTO Tab_Client (dealCode, receiverName, printed, TaskID) "
                                          "VALUES ('%s', '%s', %d, %d)"),
                           {r.dealCode, r.name, r.printed, xh}));
    // The returned value repeats the row's fields for AddTaskRow, so the page shows the task
    // without reading the table.
    TNewTask task;
    task.xh = xh;
    task.name = QStringLiteral("20260101-%1").arg(xh);
    task.createTime = Clock::now();
    task.total = int(recipients.size());
    task.mail = QStringLiteral("感谢信");
    task.mailID = 1;
    return task;
}

// Numbers order codes from 1 after the prefix; for example, people({"甲","乙"}) gives D1 甲 and D2 乙,
// both unprinted.
QList<TRecipient> people(const QStringList &names, const QString &prefix = QStringLiteral("D"))
{
    QList<TRecipient> list;
    for (qsizetype i = 0; i < names.size(); ++i)
        list.append({prefix + QString::number(i + 1), names.at(i)});
    return list;
}

// Reads one task row as Finished/UnFinished/progress/Status; for example, 2 of 5 letters printed
// gives "2/3/40/未完成".
QString rowText(TFrmPrintTask &page, int row)
{
    TDataGrid *g = page.gridTask;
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
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();
    // A disabled button returns a marker name, so the caller's comparison fails and shows why,
    // instead of waiting for a run that never starts.
    if (!button->isEnabled())
        return {QStringLiteral("<disabled>")};
    button->click();
    // The QPointer becomes null when the run object is deleted, which is how the end of the run is
    // detected below.
    QPointer<TPrintThread> run = page.FPrintThread;
    QStringList names;
    // No run object means the click started nothing, for example because a question was answered
    // No or there was nothing to print.
    if (!run)
        return names;
    // With &page as context, the lambda runs in the page's thread. names is captured by reference,
    // which holds because this function waits below until the run is gone.
    QObject::connect(run, &TPrintThread::LetterPrinted, &page, [&names, onLetter](int number, const QString &name) {
        names << name;
        if (onLetter)
            onLetter(number);
    });
    // The wait is limited to 120 seconds; on timeout it only warns and returns the names collected
    // so far.
    if (!QTest::qWaitFor([&] { return run.isNull(); }, 120000))
        qWarning("run did not end");
    QCoreApplication::processEvents(); // the queued refresh of "继续打印"
    return names;
}

// A real .xlsx order sheet: header row, then one row per order (columns A..H).
void writeSheet(const QString &path, const QList<QStringList> &orders)
{
    // Writes the workbook with libxlsxwriter: the header goes in row 0 and orders start at row 1.
    // Empty strings are skipped, leaving the cell blank so that the import sees a missing value.
    lxw_workbook *wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    const QStringList header{QStringLiteral("订单编号"), QStringLiteral("收货人"), QStringLiteral("地址"),
                             QStringLiteral("邮编"),     QStringLiteral("手机"),   QStringLiteral("买家帐号"),
                             QStringLiteral("下单时间"), QStringLiteral("付款时间")};
    for (int c = 0; c < header.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), header.at(c).toUtf8().constData(), nullptr);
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
    void windowHoldsTheDataFolder();
    void pauseFollowsTheSelection();
    void deleteRefusedWhilePrinting();
    void printAsksBeforePrintingAgain_data();
    void printAsksBeforePrintingAgain();
    void nothingToPrintIsRefused_data();
    void nothingToPrintIsRefused();
    void questionsDefaultToNo();
    void questionsNameWhatDependsOnIt();
    void countColumnsSortAsNumbers();
    void fontsSurviveEditorPreviewAndPrint();
};

void TestControl::initTestCase()
{
    QVERIFY2(QFontDatabase::families().contains(HandFont), "fonts-arphic-ukai is not installed");
}

// Prints five letters, pauses after the second, checks the counters and buttons, then continues
// with the remaining three from the same row.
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
    // Returns the toolbar index of the action whose widget is w, or -1 if there is none.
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
        // While the task prints, a click on its row offers "暂停" but neither way of printing it.
        if (number == 1) {
            page.UpdateToolBarState();
            busyWhilePrinting = !page.btnStart->isEnabled() && !page.btnContinue->isEnabled() &&
                                !page.C1->isEnabled() && page.btnStop->isEnabled();
        }
        if (number == 2)
            page.btnStopClick();
    });
    QVERIFY(busyWhilePrinting);
    QCOMPARE(run1, names.mid(0, 2));
    // Two of five letters printed is 40 percent, with three left.
    QCOMPARE(rowText(page, row), QStringLiteral("2/3/40/未完成"));
    // Once the paused run has ended, "继续打印" is offered without another click.
    QVERIFY(page.btnContinue->isEnabled());

    const QString second = env.dir() + QStringLiteral("/second.pdf");
    env.prompts().printToPdf = second;
    QStringList progress;
    const QStringList run2 = runFrom(page, page.btnContinue, row, [&](int) { progress << rowText(page, row); });
    QCOMPARE(run2, names.mid(2));
    // Each continued letter moves the row on by one; the status becomes done only with the fifth
    // letter.
    QCOMPARE(progress, (QStringList{QStringLiteral("3/2/60/未完成"), QStringLiteral("4/1/80/未完成"),
                                    QStringLiteral("5/0/100/完成")}));
    QCOMPARE(pdfPages(second), letters(names.mid(2)));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 3")), QStringLiteral("5"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Status FROM Tab_Task WHERE XH = 3")), QStringLiteral("1"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE TaskID = 3 AND printed = 1")),
             QStringLiteral("5"));
    // Nothing is left to continue.
    QVERIFY(!page.btnContinue->isEnabled());
    QVERIFY(!page.C1->isEnabled());
    // One printer dialog per run, so two in all.
    QCOMPARE(env.prompts().printerDialogs, 2);

    // The menu item does the same as the button; on a finished task it does nothing.
    page.C1->trigger();
    QVERIFY(!page.FPrintThread);
}

// Order codes are shared across tasks: a code already printed anywhere, or repeated within the
// task, gets no second letter, and the check is made again just before each letter.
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
    // After the first letter (李四), A5 is marked printed behind the run's back, so the run must see
    // that when it reaches A5.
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

// Both of task 2's codes were printed in task 1, so continuing prints nothing, yet it still
// settles the task as 2 of 2 done.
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

// Rows with an empty order code are never matched to each other or to other tasks' rows with empty
// codes.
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
    // Stopping at the first letter leaves two names to print when the run continues.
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
    // Task 2's row, also without a code, stays unprinted.
    QCOMPARE(env.scalar(QStringLiteral("SELECT printed FROM Tab_Client WHERE TaskID = 2")), QStringLiteral("0"));
}

// Opens the task dialog, reprints one recipient, and checks that all rows with that order code are
// marked, while the task's Finish and Status stay as they were.
void TestControl::reprintOneLetterLeavesTheCounters()
{
    TTestEnv env;
    addTemplate(1);
    TFrmPrintTask page;
    const QStringList names{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};
    QList<TRecipient> rows = people(names);
    rows[0].printed = 1;
    // The rows are: 0 张三 D1 (printed), 1 李四 D2, 2 王五 D3, and 3 李四 D2.
    rows.append({QStringLiteral("D2"), QStringLiteral("李四")}); // the same order on a second row
    const int row = page.AddTaskRow(addTask(env, 4, rows, 1));
    // Task 5 also holds D2, so the reprint's marking must reach across tasks.
    addTask(env, 5, {{QStringLiteral("D2"), QStringLiteral("李四")}});
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();
    const QString before = rowText(page, row);
    const QString pdf = env.dir() + QStringLiteral("/again.pdf");
    env.prompts().printToPdf = pdf;
    QSignalSpy status(&page, &TFrmPrintTask::StatusMessage);

    int calls = 0;
    QString caption, captionAfter;
    bool enabledBefore = true, enabledAfterSelect = false, checkVisible = false, checked = false;
    // The handler is registered before the click that opens the dialog; calls lets the test check
    // that it ran exactly once.
    OnNextDialog<TfrmAddTask>(
        [&](TfrmAddTask *dlg) {
            TDataGrid *grid = dlg->gridClient;
            caption = dlg->windowTitle();
            checkVisible = !grid->isColumnHidden(grid->ColumnIndex(QStringLiteral("printed")));
            enabledBefore = dlg->btnReprint->isVisible() && dlg->btnReprint->isEnabled();
            grid->SelectRow(1);
            enabledAfterSelect = dlg->btnReprint->isVisible() && dlg->btnReprint->isEnabled();
            dlg->btnReprint->click();
            captionAfter = dlg->windowTitle();
            // Rows 1 and 3 share D2 and must both be ticked; row 2 (D3) must not be.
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
    // Exactly one status message is emitted for the reprint, and no message box appears.
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.first().first().toString(), QStringLiteral("已补打：李四"));

    // A cancelled printer dialog prints and marks nothing.
    env.prompts().printToPdf.clear();
    OnNextDialog<TfrmAddTask>([&](TfrmAddTask *dlg) {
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

// A TPrintThread given task 1 counts as busy for that task until it is deleted, even though it is
// never started. While it exists, continuing and reprinting are refused.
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
    // Deleting the run object is what clears the busy state for task 1.
    delete run;
    QVERIFY(!TPrintThread::TaskBusy(1));
    page.UpdateToolBarState();
    QVERIFY(page.btnContinue->isEnabled());
}

// Columns: order codes, names, the expected summary, the sorted problem rows, and the problem
// count.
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
    // Rows 1 and 4 have an empty or blank name, so names are trimmed; A2 appears at rows 1 and 3.
    // That gives problem rows 1, 3 and 4, and 2 + 1 = 3 problems, with row 1 listed once despite
    // two problems.
    QTest::newRow("names and a repeat")
        << QStringList{"A1", "A2", "A3", "A2", "A5"} << QStringList{"张三", "", "王五", "李四", "  "}
        << QStringLiteral("共 5 行，2 行收货人姓名为空，1 个订单编码重复") << QList<int>{1, 3, 4} << 3;
    // A blank code counts as empty, and two empty codes are not counted as a repeat.
    QTest::newRow("empty codes are not repeats")
        << QStringList{"", " ", "B1"} << QStringList{"甲", "乙", "丙"}
        << QStringLiteral("共 3 行，2 行订单编码为空") << QList<int>{0, 1} << 2;
    // C1 three times and C2 twice make two repeated codes, and every row holding one of them is
    // marked.
    QTest::newRow("a code three times counts once")
        << QStringList{"C1", "C1", "C1", "C2", "C2"} << QStringList{"甲", "乙", "丙", "丁", "戊"}
        << QStringLiteral("共 5 行，2 个订单编码重复") << QList<int>{0, 1, 2, 3, 4} << 2;
    // The printed marks tell " C1" from "C1": two orders, so no repeat.
    QTest::newRow("codes compare as stored")
        << QStringList{"C1", " C1", "C1 ", "c1"} << QStringList{"甲", "乙", "丙", "丁"}
        << QStringLiteral("共 4 行，未发现问题") << QList<int>{} << 0;
    // Row 0 lacks both name and code, and D1 repeats: three problems across the same three rows.
    QTest::newRow("everything") << QStringList{"", "D1", "D1"} << QStringList{"", "乙", "丙"}
                                << QStringLiteral("共 3 行，1 行收货人姓名为空，1 行订单编码为空，1 个订单编码重复")
                                << QList<int>{0, 1, 2} << 3;
}

// Builds the rows in pairs, runs the check, and compares the summary, the question and the problem
// rows. problemRows.values() has no fixed order, so it is sorted first.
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
    QList<int> found = result.problemRows.values();
    std::sort(found.begin(), found.end());
    QCOMPARE(found, problemRows);
    QCOMPARE(result.Problems(), problems);
    QCOMPARE(result.Question(), QStringLiteral("存在 %1 个问题，是否继续？").arg(problems));
}

// Through the dialog: browsing loads the sheet, the label shows the summary and problem rows turn
// red. Each OK asks the question; the first answer (No) keeps the dialog open with nothing stored,
// and the second (Yes) stores all five rows.
void TestControl::importCheckAsksBeforeCreating()
{
    TTestEnv env;
    addTemplate(1);
    env.exec(QStringLiteral("INSERT INTO Tab_Dir (ID, DirName) VALUES (1, 'A店')"));
    const QString sheet = env.dir() + QStringLiteral("/orders.xlsx");
    writeSheet(sheet, {{QStringLiteral("O1"), QStringLiteral("张三"), QStringLiteral("北京")},
                       {QStringLiteral("O2"), QString(), QStringLiteral("上海")},
                       {QStringLiteral("O3"), QStringLiteral("王五"), QStringLiteral("广州")},
                       {QStringLiteral("O1"), QStringLiteral("李四"), QStringLiteral("北京")},
                       {QStringLiteral("O5"), QString(), QStringLiteral("深圳")}});
    TFrmPrintTask page;
    // Queued in order: the file for the browse, then No for the first OK and Yes for the second.
    env.prompts().fileNames.enqueue(sheet);
    env.pub().answers.enqueue(false);
    env.pub().answers.enqueue(true);
    QString summary;
    QList<QColor> colours;
    bool stayedOpen = false;
    int calls = 0;
    OnNextDialog<TfrmAddTask>(
        [&](TfrmAddTask *dlg) {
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
    // O1 at rows 0 and 3 repeats, and rows 1 and 4 have no name; row 2 keeps the default colour,
    // an invalid QColor.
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
    // The clean sheet added no question, so the count stays at 2.
    QCOMPARE(env.pub().questions.size(), 2);
    QCOMPARE(page.gridTask->rowCount(), 2);
}

// Task 11 has C1 printed, and X1 printed through task 9. With --unprinted only 王五 and 赵六 print,
// each listed as its number from 1, a tab and the name, and the task becomes 4 of 4 done.
void TestControl::commandLineUnprinted()
{
    TTestEnv env;
    addTemplate(1);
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
    QCOMPARE(outText, QStringLiteral("1\t王五\n2\t赵六\n"));
    QCOMPARE(pdfPages(pdf), letters({QStringLiteral("王五"), QStringLiteral("赵六")}));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish || '/' || Status FROM Tab_Task WHERE XH = 11")),
             QStringLiteral("4/1"));

    // Again: nothing left, nothing printed, still success.
    outText.clear();
    const QString again = env.dir() + QStringLiteral("/again.pdf");
    // Options may come before the task number; with nothing left, no PDF is written and the exit
    // code is still 0.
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
    // Without --unprinted, all four letters print, whatever their marks.
    QCOMPARE(pdfPages(again).size(), 4);
}

namespace {
// The program's own executable, for the tests that run a second process beside a window.
QString programFile()
{
    return QStringLiteral(SCRIVORA_EXE);
}

// Result of a child process; code stays -1 on timeout or abnormal exit.
struct TRun
{
    int code = -1;
    QString out;
    QString err;
};

// Runs the program's executable with the data folder put before args. After 120 seconds it kills
// the process and reports a timeout; the output is decoded as UTF-8.
TRun runProgram(const QString &dataDir, const QStringList &args)
{
    QProcess p;
    p.start(programFile(), QStringList{QStringLiteral("--data-dir"), dataDir} + args);
    TRun result;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        result.err = QStringLiteral("<timed out>");
        return result;
    }
    result.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    result.out = QString::fromUtf8(p.readAllStandardOutput());
    result.err = QString::fromUtf8(p.readAllStandardError());
    return result;
}

// A template whose letter is this text; a null text leaves the template without a letter.
void addTemplateText(int xh, const QString &text)
{
    TRichDocument doc;
    QTextCursor(doc.body()).insertText(text);
    // Only a null text leaves the blob unset; an empty or blank text still stores a document.
    storeTemplate(xh, QStringLiteral("模板%1").arg(xh), text.isNull() ? nullptr : &doc);
}
} // namespace

// A window process holds the data folder through a lock file. A second window exits with 3,
// commands that rewrite or replace the database are refused with 3, and reading commands still
// work. A lock left by a killed window is taken over, and a lock held by the test itself blocks
// compact until it is released.
void TestControl::windowHoldsTheDataFolder()
{
    QTemporaryDir dir;
    const QString data = dir.path();
    // A task written before, which no refused command may lose.
    QCOMPARE(runProgram(data, {QStringLiteral("new-group"), QStringLiteral("A店")}).code, 0);
    const QString lockFile = data + QStringLiteral("/Quillpost.mdb.lock");

    QProcess window;
    // The window's stderr is forwarded so its messages show in the test output.
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.start(programFile(), {QStringLiteral("--data-dir"), data});
    QVERIFY(window.waitForStarted());
    // The lock file appearing is the sign that the window has taken the folder.
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(lockFile); }, 60000));

    // A second window on the folder says so and ends.
    const TRun second = runProgram(data, {});
    QCOMPARE(second.code, 3);
    QVERIFY2(second.err.contains(QStringLiteral("程序已经在运行！")), qPrintable(second.err));

    // What replaces or rewrites the database waits for the window; nothing changes.
    const QString backup = data + QStringLiteral("/copy.mdb");
    // Backup only reads the database, so it runs beside the window and supplies the file for the
    // restore case.
    QCOMPARE(runProgram(data, {QStringLiteral("backup"), backup}).code, 0);
    const QStringList writers[] = {
        {QStringLiteral("compact")},
        {QStringLiteral("restore"), backup},
        {QStringLiteral("clear-tasks"), QStringLiteral("--from"), QStringLiteral("2000-01-01"), QStringLiteral("--to"),
         QStringLiteral("2099-01-01")},
    };
    for (const QStringList &command : writers) {
        const TRun refused = runProgram(data, command);
        QVERIFY2(refused.code == 3, qPrintable(command.first() + QLatin1Char(' ') + refused.err));
        QVERIFY2(refused.err.contains(QStringLiteral("数据库正在被程序窗口使用，请先关闭程序窗口！")),
                 qPrintable(refused.err));
    }
    QVERIFY(!QFile::exists(data + QStringLiteral("/temp.mdb")));
    // Reading works beside the window.
    const TRun groups = runProgram(data, {QStringLiteral("list-groups")});
    QCOMPARE(groups.code, 0);
    QVERIFY(groups.out.contains(QStringLiteral("A店")));

    // A window that was killed leaves its lock behind: the next command takes it over.
    window.kill();
    QVERIFY(window.waitForFinished());
    QVERIFY(QFile::exists(lockFile));
    // After the kill the lock file is still there, yet compact succeeds: the file existing does
    // not by itself block a command.
    const TRun compact = runProgram(data, {QStringLiteral("compact")});
    QVERIFY2(compact.code == 0, qPrintable(compact.err));
    QVERIFY(runProgram(data, {QStringLiteral("list-groups")}).out.contains(QStringLiteral("A店")));
    // And the command let go of it when it ended.
    TDataFolderLock lock(data + QStringLiteral("/Quillpost.mdb"));
    // The test takes the lock itself, which makes compact exit with 3 until unlock.
    QCOMPARE(lock.tryLock(), TDataFolderLock::TResult::Locked);
    QCOMPARE(runProgram(data, {QStringLiteral("compact")}).code, 3);
    lock.unlock();
    QCOMPARE(runProgram(data, {QStringLiteral("compact")}).code, 0);
}

// Two 20-letter tasks run at once. The buttons must follow the selected row, and pausing stops
// only the run of that row. select returns P or - for the print button and S or - for the pause
// button.
void TestControl::pauseFollowsTheSelection()
{
    TTestEnv env;
    addTemplate(1);
    QStringList names;
    for (int i = 1; i <= 20; ++i)
        names << QStringLiteral("客%1").arg(i);
    TFrmPrintTask page;
    const int rowA = page.AddTaskRow(addTask(env, 1, people(names, QStringLiteral("A"))));
    const int rowB = page.AddTaskRow(addTask(env, 2, people(names, QStringLiteral("B"))));
    const QString pdfA = env.dir() + QStringLiteral("/a.pdf");
    const QString pdfB = env.dir() + QStringLiteral("/b.pdf");
    QSignalSpy status(&page, &TFrmPrintTask::StatusMessage);
    const auto select = [&page](int row) {
        page.gridTask->SelectRow(row);
        // Calls the cell-click handler as a click on the row would, so the buttons are refreshed
        // for it.
        page.gridTaskCellClick(1, row);
        return QStringLiteral("%1%2").arg(page.btnStart->isEnabled() ? 'P' : '-').arg(page.btnStop->isEnabled() ? 'S' : '-');
    };

    env.prompts().printToPdf = pdfA;
    QCOMPARE(select(rowA), QStringLiteral("P-"));
    page.btnStart->click();
    QPointer<TPrintThread> runA = page.FPrintThread;
    QCOMPARE(select(rowA), QStringLiteral("-S"));
    QPointer<TPrintThread> runB;
    QStringList states;
    connect(runA, &TPrintThread::LetterPrinted, &page, [&](int number) {
        if (number != 1)
            return;
        // A click on another task: that one can be printed, nothing of it paused.
        states << select(rowB);
        env.prompts().printToPdf = pdfB;
        page.btnStart->click();
        runB = page.FPrintThread;
        states << select(rowB);
        connect(runB, &TPrintThread::LetterPrinted, &page, [&](int n) {
            if (n != 2)
                return;
            // Back on the first task's row: "暂停" pauses that run, not the latest one.
            states << select(rowA);
            page.S1->trigger();
            states << select(rowA);
            states << select(rowB);
            page.btnStop->click();
            states << select(rowB);
        });
    });
    // Waits for all six recorded states and for both run objects to be gone.
    QVERIFY(QTest::qWaitFor([&] { return states.size() == 6 && runA.isNull() && runB.isNull(); }, 120000));
    // In order: B before its start, B running, A running, A just after its pause (still finishing
    // a letter), B running, B just after its pause.
    QCOMPARE(states, (QStringList{QStringLiteral("P-"), QStringLiteral("-S"), QStringLiteral("-S"),
                                  QStringLiteral("--"), QStringLiteral("-S"), QStringLiteral("--")}));
    // Each run stopped where its own row was paused; neither ran to the end.
    const int printedA = pdfPages(pdfA).size();
    // Run A goes on printing until the pause at B's second letter, so its count can only be
    // bounded: at least 1 and fewer than 20.
    QVERIFY2(printedA >= 1 && printedA < 20, qPrintable(QString::number(printedA)));
    // B is paused at its second letter, so exactly two pages and Finish 2.
    QCOMPARE(pdfPages(pdfB).size(), 2);
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish FROM Tab_Task WHERE XH = 2")), QStringLiteral("2"));
    // Once the runs are over, the rows offer "打印" again and nothing to pause.
    QCOMPARE(select(rowA), QStringLiteral("P-"));
    QCOMPARE(select(rowB), QStringLiteral("P-"));
    // The status bar tells how each run ended.
    QStringList texts;
    for (const QList<QVariant> &args : std::as_const(status))
        texts << args.first().toString();
    QVERIFY2(texts.contains(QStringLiteral("任务 20260101-2 已暂停：已打印 2 封")), qPrintable(texts.join('|')));
    QVERIFY2(texts.contains(QStringLiteral("任务 20260101-1 已暂停：已打印 %1 封").arg(printedA)),
             qPrintable(texts.join('|')));
}

// During a run, deleting through the menu and through the button are both refused with a message
// and without a question, even after pausing. Once the run has ended, the delete asks and removes
// the task together with its client rows.
void TestControl::deleteRefusedWhilePrinting()
{
    TTestEnv env;
    addTemplate(1);
    QStringList names;
    for (int i = 1; i <= 10; ++i)
        names << QStringLiteral("客%1").arg(i);
    TFrmPrintTask page;
    const int row = page.AddTaskRow(addTask(env, 1, people(names)));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/a.pdf");
    QStringList refusals;
    const QStringList printed = runFrom(page, page.btnStart, row, [&](int number) {
        if (number != 1)
            return;
        // The refusal message is read by index: 0 for the menu, 1 for the button.
        page.pmmDel->trigger();
        refusals << env.pub().messages.value(0);
        // Paused, the run still finishes the letter it began: still printing.
        page.btnStop->click();
        page.btnDel->click();
        refusals << env.pub().messages.value(1);
    });
    QCOMPARE(printed, names.mid(0, 1));
    QCOMPARE(refusals, QStringList(2, QStringLiteral("任务正在打印，请先暂停！")));
    QVERIFY(env.pub().questions.isEmpty());
    QCOMPARE(page.gridTask->rowCount(), 1);
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE TaskID = 1")), QStringLiteral("10"));
    // Once the run has ended the task goes as usual.
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();
    page.btnDel->click();
    QCOMPARE(env.pub().questions, QStringList{QStringLiteral("是否删除所选任务？")});
    QCOMPARE(page.gridTask->rowCount(), 0);
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE TaskID = 1")), QStringLiteral("0"));
}

// Columns: how many of the three rows are already printed, the choice index to queue (-1 for a
// closed box), the expected buttons, and the letters printed. Partly printed tasks offer three
// buttons; fully printed ones offer two, with no continue.
void TestControl::printAsksBeforePrintingAgain_data()
{
    QTest::addColumn<int>("alreadyPrinted");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("letters");
    const QStringList three{QStringLiteral("是(&Y)"), QStringLiteral("继续打印(&C)"), QStringLiteral("否(&N)")};
    const QStringList two{QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")};
    // With nothing printed no question is asked, so the queued -1 is never used.
    QTest::newRow("nothing printed yet: no question") << 0 << -1 << QStringList() << 3;
    QTest::newRow("all again") << 1 << 0 << three << 3;
    // Continuing after one printed letter prints the remaining two.
    QTest::newRow("continue") << 1 << 1 << three << 2;
    QTest::newRow("no") << 1 << 2 << three << 0;
    QTest::newRow("box closed") << 1 << -1 << three << 0;
    QTest::newRow("finished task, all again") << 3 << 0 << two << 3;
    QTest::newRow("finished task, no") << 3 << 1 << two << 0;
}

void TestControl::printAsksBeforePrintingAgain()
{
    QFETCH(int, alreadyPrinted);
    QFETCH(int, choice);
    QFETCH(QStringList, buttons);
    QFETCH(int, letters);
    TTestEnv env;
    addTemplate(1);
    QList<TRecipient> rows = people({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")});
    for (int i = 0; i < alreadyPrinted; ++i)
        rows[i].printed = 1;
    TFrmPrintTask page;
    const int row = page.AddTaskRow(addTask(env, 1, rows, alreadyPrinted));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/again.pdf");
    env.pub().choices.enqueue(choice);
    QCOMPARE(runFrom(page, page.btnStart, row).size(), letters);
    if (buttons.isEmpty()) {
        QVERIFY(env.pub().questions.isEmpty());
    } else {
        QCOMPARE(env.pub().questions,
                 QStringList{QStringLiteral("该任务已打印 %1 封信件，是否全部重新打印？").arg(alreadyPrinted)});
        QCOMPARE(env.pub().choiceButtons, QList<QStringList>{buttons});
        // Enter and Escape answer "否".
        QCOMPARE(env.pub().choiceDefaults, QList<int>{int(buttons.size()) - 1});
    }
    // The printer dialog appears once, and only when at least one letter prints.
    QCOMPARE(env.prompts().printerDialogs, letters > 0 ? 1 : 0);
}

// MailID 42 has no template row, 2 has a row without a letter, 3 has a letter of only blanks, and
// 1 is valid but the task has no recipients.
void TestControl::nothingToPrintIsRefused_data()
{
    QTest::addColumn<int>("mailID");
    QTest::addColumn<bool>("recipients");
    QTest::addColumn<QString>("message");
    QTest::newRow("template deleted") << 42 << true << QStringLiteral("信件模板不存在或内容为空！");
    QTest::newRow("template never written") << 2 << true << QStringLiteral("信件模板不存在或内容为空！");
    QTest::newRow("template of blanks") << 3 << true << QStringLiteral("信件模板不存在或内容为空！");
    QTest::newRow("no recipients") << 1 << false << QStringLiteral("该任务没有收信人！");
}

// Calls the start and continue handlers directly for each case. Neither may start a run; each must
// show exactly the one message, print nothing and leave the task and row unchanged. The command
// line must refuse the same templates.
void TestControl::nothingToPrintIsRefused()
{
    QFETCH(int, mailID);
    QFETCH(bool, recipients);
    QFETCH(QString, message);
    TTestEnv env;
    addTemplate(1);
    addTemplateText(2, QString());
    addTemplateText(3, QStringLiteral("  \t "));
    TFrmPrintTask page;
    TNewTask task = addTask(env, 7, recipients ? people({QStringLiteral("张三"), QStringLiteral("李四")})
                                               : QList<TRecipient>{});
    // The task is pointed at the case's template both in the table and in the TNewTask given to
    // the page.
    env.exec(QStringLiteral("UPDATE Tab_Task SET MailID = %1 WHERE XH = 7").arg(mailID));
    task.mailID = mailID;
    const int row = page.AddTaskRow(task);
    env.prompts().printToPdf = env.dir() + QStringLiteral("/none.pdf");
    // Pointers to member functions, so the same checks run for both handlers.
    for (void (TFrmPrintTask::*command)() : {&TFrmPrintTask::btnStartClick, &TFrmPrintTask::btnContinueClick}) {
        env.pub().messages.clear();
        page.gridTask->SelectRow(row);
        page.UpdateToolBarState();
        (page.*command)();
        QVERIFY(!page.FPrintThread);
        QCOMPARE(env.pub().messages, QStringList{message});
    }
    QCOMPARE(env.prompts().printerDialogs, 0);
    QVERIFY(!QFile::exists(env.prompts().printToPdf));
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")), QStringLiteral("0"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT Finish || '/' || Status FROM Tab_Task WHERE XH = 7")),
             QStringLiteral("0/0"));
    QCOMPARE(rowText(page, row), recipients ? QStringLiteral("0/2/0/未完成") : QStringLiteral("0/0/0/未完成"));

    // A run started without the list (the command line) refuses the same template.
    if (recipients) {
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        QVERIFY(CommandLine::run({QStringLiteral("print-task"), QStringLiteral("7"), QStringLiteral("--pdf"),
                                  env.prompts().printToPdf},
                                 out, err) != 0);
        QVERIFY2(errText.contains(QStringLiteral("信件模板不存在或内容为空！")), qPrintable(errText));
        QVERIFY(!QFile::exists(env.prompts().printToPdf));
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Client WHERE printed = 1")),
                 QStringLiteral("0"));
    }
}

// Uses the real question boxes: Return picks the default button, which is No unless Yes is asked
// for. For the three-way choice, Return and Escape both give index 2. Every delete question on the
// pages, and the clean-up question, must default to No.
void TestControl::questionsDefaultToNo()
{
    TTestEnv env;
    // The program's real boxes: Enter answers what the question offers by default.
    TPubFunc boxes;
    struct TCase
    {
        TMsgDefault def;
        bool answer;
    };
    for (const TCase &c : {TCase{TMsgDefault::No, false}, TCase{TMsgDefault::Yes, true}}) {
        QString defaultText;
        OnNextDialog<QMessageBox>([&](QMessageBox *box) {
            // The default button's text is read before Return is pressed, so the test can compare
            // it with the answer.
            defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            QTest::keyClick(box, Qt::Key_Return);
        });
        QCOMPARE(boxes.QMsg(QStringLiteral("是否删除所选任务？"), c.def), c.answer);
        QCOMPARE(defaultText, c.answer ? QStringLiteral("是(&Y)") : QStringLiteral("否(&N)"));
    }
    // Without a word the question is one that must not do damage on Enter.
    OnNextDialog<QMessageBox>([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); });
    QVERIFY(!boxes.QMsg(QStringLiteral("是否清理所选范围任务？")));
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        OnNextDialog<QMessageBox>([key](QMessageBox *box) { QTest::keyClick(box, Qt::Key(key)); });
        QCOMPARE(boxes.QChoose(QStringLiteral("该任务已打印 1 封信件，是否全部重新打印？"),
                               {QStringLiteral("是(&Y)"), QStringLiteral("继续打印(&C)"), QStringLiteral("否(&N)")}, 2),
                 2);
    }

    // The questions of the task list, the template list, the fonts and the clean-up default to No.
    addTemplate(1);
    env.exec(QStringLiteral("INSERT INTO Tab_Fonts (XH, name, fontname, property, status, c_default) "
                            "VALUES (1, '楷体', 'AR PL UKai CN', 1, 1, 0)"));
    TFrmPrintTask page;
    page.gridTask->SelectRow(page.AddTaskRow(addTask(env, 1, people({QStringLiteral("张三")}))));
    page.UpdateToolBarState();
    // One No per question below, so nothing is deleted.
    for (int i = 0; i < 4; ++i)
        env.pub().answers.enqueue(false);
    page.btnDel->click();
    TMailPage mails;
    mails.readMail();
    mails.btnDel->click();
    TfrmFonts fonts;
    fonts.readFonts(1);
    fonts.btnDel->click();
    // The maintenance commands get the page as their parent; the clean-up covers the last day.
    TMaintenanceCommands maintenance(&page, {}, {});
    maintenance.ClearTasks(Clock::now().addDays(-1), Clock::now());
    QCOMPARE(env.pub().questions.size(), 4);
    QCOMPARE(env.pub().questionDefaults, QList<TMsgDefault>(4, TMsgDefault::No));
}

// The font's delete question names the templates that use it, found in either body or header and
// skipping a damaged blob. The template's delete question counts the unfinished tasks that use it.
void TestControl::questionsNameWhatDependsOnIt()
{
    TTestEnv env;
    // Templates using the font in their text or their header, one that does not, one damaged.
    const auto store = [](int xh, const QString &title, const QString &bodyFamily, const QString &headerFamily) {
        TRichDocument doc;
        QTextCharFormat body;
        body.setFontFamilies({bodyFamily});
        QTextCursor(doc.body()).insertText(QStringLiteral("亲爱的#姓名#"), body);
        QTextCharFormat header;
        header.setFontFamilies({headerFamily});
        QTextCursor(doc.header()).insertText(QStringLiteral("信头"), header);
        storeTemplate(xh, title, &doc);
    };
    store(1, QStringLiteral("感谢信"), HandFont, QStringLiteral("宋体"));
    store(2, QStringLiteral("节日问候"), QStringLiteral("宋体"), QStringLiteral("宋体"));
    store(3, QStringLiteral("回访"), QStringLiteral("宋体"), HandFont);
    // Template 4's blob is not a stored document; the search below must skip it and still list 感谢信
    // (body) and 回访 (header), but not 节日问候.
    env.exec(QStringLiteral("INSERT INTO Tab_Mail (XH, Title, Status, ContentStream) VALUES (4, '坏的', 1, x'0102')"));
    QCOMPARE(TemplateStore::TemplatesUsingFont(frmDbConnect->con, HandFont),
             (QStringList{QStringLiteral("感谢信"), QStringLiteral("回访")}));
    // With two or more templates, the question names the first and gives the count; with one, it
    // names it; with none, it asks a plain confirmation naming the font.
    QCOMPARE(TfrmFonts::DeleteQuestion(QStringLiteral("楷体"), {QStringLiteral("感谢信"), QStringLiteral("回访")}),
             QStringLiteral("模板“感谢信”等 2 个模板使用此字体，是否删除？"));
    QCOMPARE(TfrmFonts::DeleteQuestion(QStringLiteral("楷体"), {QStringLiteral("回访")}),
             QStringLiteral("模板“回访”使用此字体，是否删除？"));
    QCOMPARE(TfrmFonts::DeleteQuestion(QStringLiteral("楷体"), {}), QStringLiteral("请确认是否删除字体“楷体”？"));

    // The font page asks with them; "No" keeps the font.
    env.exec(QStringLiteral("INSERT INTO Tab_Fonts (XH, name, fontname, property, status, c_default) "
                            "VALUES (1, '楷体', 'AR PL UKai CN', 1, 1, 0)"));
    TfrmFonts fonts;
    fonts.readFonts(1);
    env.pub().answers.enqueue(false);
    fonts.btnDel->click();
    QCOMPARE(env.pub().questions.last(), QStringLiteral("模板“感谢信”等 2 个模板使用此字体，是否删除？"));
    QCOMPARE(fonts.gridFonts->rowCount(), 1);

    // A template that unfinished tasks still need says how many.
    addTask(env, 1, people({QStringLiteral("张三")}));
    addTask(env, 2, people({QStringLiteral("李四")}));
    addTask(env, 3, people({QStringLiteral("王五")}));
    env.exec(QStringLiteral("UPDATE Tab_Task SET Status = 1 WHERE XH = 3"));
    TMailPage mails;
    mails.readMail();
    // Row 0 is template 1, and row 1 is template 2, which no task uses.
    mails.gridMail->SelectRow(0);
    env.pub().answers.enqueue(false);
    mails.btnDel->click();
    QCOMPARE(env.pub().questions.last(), QStringLiteral("有 2 个未完成的任务使用此模板，是否删除所选模板？"));
    mails.gridMail->SelectRow(1);
    env.pub().answers.enqueue(false);
    mails.btnDel->click();
    QCOMPARE(env.pub().questions.last(), QStringLiteral("是否删除所选模板？"));
    // Every answer was No, so all four templates remain.
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Mail")), QStringLiteral("4"));
}

// Totals of 9, 100 and 20 must sort as numbers; as text they would sort as 100, 20, 9. UnFinished
// equals the total here, since nothing is finished.
void TestControl::countColumnsSortAsNumbers()
{
    TTestEnv env;
    TFrmPrintTask page;
    for (int total : {9, 100, 20}) {
        TNewTask task;
        task.xh = total;
        task.name = QStringLiteral("T%1").arg(total);
        task.total = total;
        page.AddTaskRow(task);
    }
    const auto order = [&page] {
        QStringList names;
        for (int r = 0; r < page.gridTask->rowCount(); ++r)
            names << page.gridTask->CellText(r, QStringLiteral("TaskName"));
        return names.join(QLatin1Char(' '));
    };
    for (const char *column : {"Total", "UnFinished"}) {
        page.gridTask->sortItems(page.gridTask->ColumnIndex(QLatin1String(column)), Qt::AscendingOrder);
        QCOMPARE(order(), QStringLiteral("T9 T20 T100"));
        page.gridTask->sortItems(page.gridTask->ColumnIndex(QLatin1String(column)), Qt::DescendingOrder);
        QCOMPARE(order(), QStringLiteral("T100 T20 T9"));
    }
    // The task name stays a text column.
    page.gridTask->sortItems(page.gridTask->ColumnIndex(QStringLiteral("TaskName")), Qt::AscendingOrder);
    // As text, "T100" < "T20" < "T9", character by character.
    QCOMPARE(order(), QStringLiteral("T100 T20 T9"));
}

namespace {
// How the next pop-up menu shows a line: its font's pixel size and the height of the ink.
QString menuLine()
{
    // Grabs a one-item menu and scans the left half of each pixel row for a dark pixel (grey below
    // 100). It records the first and last such rows and returns the font's pixel size with the ink
    // height, as in "13px/11".
    QMenu menu;
    menu.addAction(QStringLiteral("数据备份"));
    const QImage image = menu.grab().toImage();
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width() / 2; ++x) {
            if (qGray(image.pixel(x, y)) < 100) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    }
    return QStringLiteral("%1px/%2").arg(QFontInfo(menu.font()).pixelSize()).arg(bottom - top + 1);
}
} // namespace

// Records the application fonts and how a menu renders, then uses the template editor (typing,
// zoom, preview, print) and runs a print task. Afterwards the application-wide fonts and the menu
// rendering must be unchanged.
void TestControl::fontsSurviveEditorPreviewAndPrint()
{
    TTestEnv env;
    addTemplate(1);
    const QFont appFont = QApplication::font();
    const QFont menuFont = QApplication::font("QMenu");
    const QFont comboFont = QApplication::font("QComboMenuItem");
    const QString line = menuLine();
    {
        // The window is scoped so it is destroyed before the final font checks.
        TFrmHISBaseRefDrugContent window;
        window.FXH = 1;
        window.ReadContent();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TFrameDocWriter *frame = window.FrameDocWriter1;
        QTextCursor cursor = frame->SRDocEdit->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("，感谢您的惠顾"));
        frame->SRDocEdit->setTextCursor(cursor);
        frame->setZoomPercent(150);
        int previews = 0;
        OnNextDialog<TfrmPreview>(
            [](TfrmPreview *preview) {
                // The short wait lets the preview repaint at the new zoom before it is closed.
                preview->rvpp->SetZoomPercent(40);
                QTest::qWait(50);
                preview->close();
            },
            &previews);
        frame->MNPreview->trigger();
        QCOMPARE(previews, 1);
        env.prompts().printToPdf = env.dir() + QStringLiteral("/editor.pdf");
        frame->MNPrint->trigger();
        QVERIFY(QFile::exists(env.prompts().printToPdf));
        window.close();
    }
    TFrmPrintTask page;
    const int row = page.AddTaskRow(addTask(env, 1, people({QStringLiteral("张三"), QStringLiteral("李四")})));
    env.prompts().printToPdf = env.dir() + QStringLiteral("/letters.pdf");
    QCOMPARE(runFrom(page, page.btnStart, row).size(), 2);

    QCOMPARE(QApplication::font(), appFont);
    QCOMPARE(QApplication::font("QMenu"), menuFont);
    QCOMPARE(QApplication::font("QComboMenuItem"), comboFont);
    QCOMPARE(menuLine(), line);
}

QTEST_MAIN(TestControl)
#include "tst_control.moc"
