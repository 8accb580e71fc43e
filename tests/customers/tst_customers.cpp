// Customer groups: the group page and its dialog, on a real database; order sheets read by their
// headers, with real files written by a spreadsheet writer.
#include "ModalDialogs.h"
#include "OrderXlsx.h"
#include "TestEnv.h"

#include "app/UntMain.h"
#include "customers/ColumnMemory.h"
#include "customers/GroupCommands.h"
#include "customers/OrderColumns.h"
#include "customers/OrderSheet.h"
#include "customers/UntDir.h"
#include "customers/UntDirEdt.h"
#include "data/SqlFormat.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "maintenance/DataMaintenance.h"
#include "platform/grid/TDataGrid.h"
#include "platform/sheet/SheetReader.h"
#include "platform/ui/UntRes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QStringDecoder>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {
// "A1|张三|北京" as the eight fields of an order.
QStringList fields(const QString &compact)
{
    // Splits on '|' and pads with empty strings up to OrderFields::Count, so a short spec such as
    // "A1|张三|北京" becomes the three given fields plus empty ones. A spec with more parts than Count
    // is left longer, and "A1||" keeps its two empty parts.
    QStringList f = compact.split(QLatin1Char('|'));
    while (f.size() < OrderFields::Count)
        f << QString();
    return f;
}

// Follows the same path as the readers: open the file, recognise columns from its header row, then
// extract orders, merging line items only when asked. If the file cannot be opened, it warns and
// returns an empty list, and *empty and *merged are left untouched, so callers should set them
// first.
QList<QStringList> readAll(const QString &path, bool merge = false, int *empty = nullptr,
                           int *merged = nullptr)
{
    QString error;
    const auto sheet = OrderSheet::open(path, &error);
    if (!sheet) {
        qWarning() << error;
        return {};
    }
    const auto orders =
        OrderSheet::orders(*sheet, TOrderColumns::recognise(OrderSheet::header(*sheet)), merge);
    if (empty)
        *empty = orders.emptyRows;
    if (merged)
        *merged = orders.mergedOrders;
    return orders.rows;
}

// Runs the read-sheet command against two string-backed streams and returns its exit code; out
// must not be null.
int readSheet(const QStringList &args, QString *out, QString *err = nullptr)
{
    QString outText, errText;
    QTextStream o(&outText), e(&errText);
    const int rc = OrderSheet::runReadSheet(args, o, e);
    // QTextStream buffers its writes, so both streams are flushed before the strings are copied;
    // otherwise the captured text could be incomplete.
    o.flush();
    e.flush();
    *out = outText;
    if (err)
        *err = errText;
    return rc;
}

// A platform's export: its own column order among columns the letters do not use.
const QStringList platformHeader{QStringLiteral("订单编号"),     QStringLiteral("买家会员名"),
                                 QStringLiteral("买家实际支付金额"), QStringLiteral("订单状态"),
                                 QStringLiteral("收件人"),       QStringLiteral("收货地址 "),
                                 QStringLiteral("运送方式"),     QStringLiteral("联系手机："),
                                 QStringLiteral("订单创建时间"), QStringLiteral("订单付款时间"),
                                 QStringLiteral("宝贝标题"),     QStringLiteral("备注")};
} // namespace

// Each test function gets a fresh TTestEnv through init() and cleanup(). The resource form is
// created once for the whole run and published through the global FrmHISInhosRes, which the code
// under test reads.
class TestCustomers : public QObject
{
    Q_OBJECT

private:
    // Replaced before every test function, so each test starts from its own environment and a
    // group table that is empty unless the test inserts rows.
    std::unique_ptr<TTestEnv> m_env;
    // Owns the object that FrmHISInhosRes points at, from initTestCase until the test object is
    // destroyed.
    std::unique_ptr<TFrmHISInhosRes> m_res;

    TTestEnv &env() { return *m_env; }

    static QToolButton *button(QWidget *frame, const char *name)
    {
        // Q_ASSERT is active only in debug builds; in a release build a misspelt name returns null
        // and crashes at the caller's click.
        auto *b = frame->findChild<QToolButton *>(QLatin1String(name));
        Q_ASSERT(b);
        return b;
    }
    static TDataGrid *grid(QWidget *frame)
    {
        // Returns null if the frame has no grid named gridDir; callers dereference the result
        // directly.
        return frame->findChild<TDataGrid *>(QStringLiteral("gridDir"));
    }

    // Types into the group dialog and saves (or cancels).
    static void answerDialog(const QString &name, const QString &remark, bool save, int *calls = nullptr)
    {
        // The handler is queued before the dialog exists and runs only when the next TfrmDirEdt
        // opens. It captures by value so that name, remark and save are still valid at that point.
        // calls is passed through so a test can check that the dialog really appeared.
        OnNextDialog<TfrmDirEdt>(
            [=](TfrmDirEdt *dlg) {
                auto *edtName = dlg->findChild<QLineEdit *>(QStringLiteral("edtName"));
                auto *edtRemark = dlg->findChild<QLineEdit *>(QStringLiteral("edtRemark"));
                edtName->setText(name);
                edtRemark->setText(remark);
                if (save)
                    dlg->findChild<QPushButton *>(QStringLiteral("btnSave"))->click();
                else
                    dlg->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
            },
            calls);
    }

    // The answer is queued before the click because the click opens the dialog and does not return
    // until the handler has saved or cancelled.
    void addGroup(TfrmDir &frame, const QString &name, const QString &remark = {})
    {
        answerDialog(name, remark, true);
        button(&frame, "btnInsert")->click();
    }

    QString dirRows()
    {
        // The inner ORDER BY makes the concatenation order follow ID. In SQLite, || with NULL
        // yields NULL and group_concat skips NULLs, so a row with a NULL Remark would drop out.
        // The expected '1:华南店:' therefore also proves that an omitted remark is stored as empty
        // text.
        return env().scalar(QStringLiteral("select group_concat(ID || ':' || DirName || ':' || Remark, '|') "
                                           "from (select * from Tab_Dir order by ID)"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_res = std::make_unique<TFrmHISInhosRes>();
        // Set before any frame is built, because frames and dialogs reach the resources through
        // this global.
        FrmHISInhosRes = m_res.get();
    }
    // Cleared so that the global does not outlive m_res, which is destroyed together with the test
    // object.
    void cleanupTestCase() { FrmHISInhosRes = nullptr; }
    void init() { m_env = std::make_unique<TTestEnv>(); }
    void cleanup() { m_env.reset(); }

    // On an empty table the first group is given ID 0 and the next one ID 1; both edit and delete
    // stay disabled until a row exists.
    void emptyListThenKeysZeroAndOne()
    {
        TfrmDir frame;
        frame.ReadDir();
        QCOMPARE(grid(&frame)->rowCount(), 0);
        QVERIFY(!button(&frame, "btnEdit")->isEnabled());
        QVERIFY(!button(&frame, "btnDel")->isEnabled());
        QVERIFY(button(&frame, "btnInsert")->isEnabled());
        QVERIFY(env().pub().messages.isEmpty());

        // Blanks around name and remark are not stored; a name of blanks cannot be saved.
        bool saveEnabledForBlanks = true;
        // These results are copied out and checked after the click. A failing QVERIFY inside the
        // handler would only return from the lambda, not from the test.
        bool focusOnName = false;
        OnNextDialog<TfrmDirEdt>([&](TfrmDirEdt *dlg) {
            QCOMPARE(dlg->windowTitle(), QStringLiteral("客户分组"));
            QCOMPARE(dlg->size(), QSize(300, 117));
            focusOnName = dlg->focusWidget() == dlg->edtName;
            QVERIFY(!dlg->btnSave->isEnabled());
            dlg->edtName->setText(QStringLiteral("   "));
            saveEnabledForBlanks = dlg->btnSave->isEnabled();
            dlg->btnSave->click(); // disabled: nothing happens
            dlg->edtName->setText(QStringLiteral("  华东店 "));
            dlg->edtRemark->setText(QStringLiteral(" 老客户 "));
            dlg->btnSave->click();
        });
        button(&frame, "btnInsert")->click();
        QVERIFY(!saveEnabledForBlanks);
        QVERIFY(focusOnName);
        addGroup(frame, QStringLiteral("华南店"));

        // Name and remark are trimmed before storing: "  华东店 " is stored as 华东店 and " 老客户 " as
        // 老客户.
        QCOMPARE(dirRows(), QStringLiteral("0:华东店:老客户|1:华南店:"));
        TDataGrid *g = grid(&frame);
        QCOMPARE(g->rowCount(), 2);
        QCOMPARE(g->CellText(0, QStringLiteral("DirName")), QStringLiteral("华东店"));
        QCOMPARE(g->CellText(0, QStringLiteral("Remark")), QStringLiteral("老客户"));
        QCOMPARE(g->CellText(1, QStringLiteral("ID")), QStringLiteral("1"));
        QCOMPARE(g->CellPicture(1, QStringLiteral("nxmgclmnICON")), 3);
        // After an insert, the new last row is selected, which is what enables edit and delete.
        QCOMPARE(g->SelectedRow(), 1);
        QVERIFY(button(&frame, "btnEdit")->isEnabled());
        QVERIFY(button(&frame, "btnDel")->isEnabled());
        // The ID column is hidden from view, but CellText can still read it by name.
        QVERIFY(g->isColumnHidden(g->ColumnIndex(QStringLiteral("ID"))));
    }

    void readDirFillsAndSelectsFirst()
    {
        // Rows are inserted out of ID order with IDs 5 and 2, and one remark is NULL, to show that
        // ReadDir copes with both.
        env().exec(QStringLiteral("insert into Tab_Dir values (5, 'B店', '备注二')"));
        env().exec(QStringLiteral("insert into Tab_Dir values (2, 'A店', NULL)"));
        TfrmDir frame;
        frame.ReadDir();
        TDataGrid *g = grid(&frame);
        QCOMPARE(g->rowCount(), 2);
        QCOMPARE(g->SelectedRow(), 0);
        QVERIFY(button(&frame, "btnEdit")->isEnabled());
        // A new group gets MAX+1.
        addGroup(frame, QStringLiteral("C店"));
        QCOMPARE(env().scalar(QStringLiteral("select ID from Tab_Dir where DirName = 'C店'")),
                 QStringLiteral("6"));

        // A failing query leaves the list empty without a message.
        env().exec(QStringLiteral("drop table Tab_Dir"));
        TfrmDir other;
        other.ReadDir();
        QCOMPARE(grid(&other)->rowCount(), 0);
        QVERIFY(!button(&other, "btnDel")->isEnabled());
        QVERIFY(env().pub().messages.isEmpty());
    }

    void cancelAddAndEdit()
    {
        env().exec(QStringLiteral("insert into Tab_Dir values (0, 'A店', 'a')"));
        env().exec(QStringLiteral("insert into Tab_Dir values (1, 'B店', 'b')"));
        TfrmDir frame;
        frame.ReadDir();
        int calls = 0;
        // The counter proves the dialog opened exactly once even though nothing is saved.
        answerDialog(QStringLiteral("不要的"), QString(), false, &calls);
        button(&frame, "btnInsert")->click();
        QCOMPARE(calls, 1);
        QCOMPARE(grid(&frame)->rowCount(), 2);
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Dir")), QStringLiteral("2"));

        // Cancelling an edit keeps the row; the selection moves to the last row.
        grid(&frame)->SelectRow(0);
        // Cancelling discards the typed "改了" for both fields; the stored row remains 0:A店:a.
        answerDialog(QStringLiteral("改了"), QStringLiteral("改了"), false);
        button(&frame, "btnEdit")->click();
        QCOMPARE(grid(&frame)->CellText(0, QStringLiteral("DirName")), QStringLiteral("A店"));
        QCOMPARE(grid(&frame)->SelectedRow(), 1);
        QCOMPARE(dirRows(), QStringLiteral("0:A店:a|1:B店:b"));
    }

    void editRenamesInPlace()
    {
        // IDs 0 and 1 are fixed so the check after editing can prove the row keeps its ID.
        env().exec(QStringLiteral("insert into Tab_Dir values (0, 'A店', 'a')"));
        env().exec(QStringLiteral("insert into Tab_Dir values (1, 'B店', 'b')"));
        TfrmDir frame;
        frame.ReadDir();
        grid(&frame)->SelectRow(0);
        QString shownName;
        OnNextDialog<TfrmDirEdt>([&](TfrmDirEdt *dlg) {
            shownName = dlg->edtName->text();
            QVERIFY(dlg->btnSave->isEnabled()); // a given name enables saving at once
            dlg->edtName->setText(QStringLiteral(" 甲店 "));
            dlg->btnSave->click();
        });
        button(&frame, "btnEdit")->click();
        QCOMPARE(shownName, QStringLiteral("A店"));
        // Editing updates the name in place: the same ID 0 now holds the trimmed name, and the
        // untouched remark 'a' survives.
        QCOMPARE(dirRows(), QStringLiteral("0:甲店:a|1:B店:b"));
        QCOMPARE(grid(&frame)->CellText(0, QStringLiteral("DirName")), QStringLiteral("甲店"));
        QCOMPARE(grid(&frame)->rowCount(), 2);
    }

    void textsStoredAsTyped_data()
    {
        // Each row feeds text that is meaningful to SQL quoting, printf or QString::arg
        // formatting, or escape sequences, plus an overlong value. It must come back exactly as
        // typed.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("remark");
        QTest::newRow("quotes") << QStringLiteral("O'Brien \"店\"") << QStringLiteral("it's ''ok''");
        QTest::newRow("percent") << QStringLiteral("100% 好评 %d %s") << QStringLiteral("%1%2");
        QTest::newRow("backslash") << QStringLiteral("C:\\店\\") << QStringLiteral("\\n\\t");
        QTest::newRow("sql") << QStringLiteral("x'); drop table Tab_Dir; --") << QStringLiteral("--");
        // 500 repeats of one character for the name and 500 'r's for the remark, to check that
        // long values are not cut off.
        QTest::newRow("long") << QString(500, QChar(0x5E97)) << QString(500, QLatin1Char('r'));
    }

    void textsStoredAsTyped()
    {
        QFETCH(QString, name);
        QFETCH(QString, remark);
        {
            TfrmDir frame;
            frame.ReadDir();
            addGroup(frame, name, remark);
            QCOMPARE(grid(&frame)->CellText(0, QStringLiteral("DirName")), name);
            QCOMPARE(grid(&frame)->CellText(0, QStringLiteral("Remark")), remark);
        }
        TfrmDir reloaded;
        reloaded.ReadDir();
        QCOMPARE(grid(&reloaded)->rowCount(), 1);
        QCOMPARE(grid(&reloaded)->CellText(0, QStringLiteral("DirName")), name);
        QCOMPARE(grid(&reloaded)->CellText(0, QStringLiteral("Remark")), remark);

        // The delete question names the group between “ and ”.
        env().pub().answers.enqueue(true);
        button(&reloaded, "btnDel")->click();
        // Only the question text itself is formatted with arg; a name containing %d or %1 must
        // appear verbatim.
        QCOMPARE(env().pub().questions.value(0), QStringLiteral("请确认是否删分组“%1”？").arg(name));
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Dir")), QStringLiteral("0"));
    }

    void deleteAsksAndRemoves()
    {
        // Two groups share one name, and a task refers to that name with DirID 0, so the test can
        // check that delete goes by ID and leaves tasks alone.
        env().exec(QStringLiteral("insert into Tab_Dir values (0, '同名', '一')"));
        env().exec(QStringLiteral("insert into Tab_Dir values (1, '同名', '二')"));
        env().exec(
            QStringLiteral("insert into Tab_Task (XH, TaskName, DirName, DirID) values (0, 't', '同名', 0)"));
        TfrmDir frame;
        frame.ReadDir();
        TDataGrid *g = grid(&frame);

        g->SelectRow(0);
        // A "no" answer leaves both the grid and the table unchanged.
        env().pub().answers.enqueue(false);
        button(&frame, "btnDel")->click();
        QCOMPARE(g->rowCount(), 2);
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Dir")), QStringLiteral("2"));

        // Two groups of one name: only the selected one goes.
        g->SelectRow(0);
        env().pub().answers.enqueue(true);
        button(&frame, "btnDel")->click();
        QCOMPARE(env().pub().questions.last(), QStringLiteral("请确认是否删分组“同名”？"));
        QCOMPARE(dirRows(), QStringLiteral("1:同名:二"));
        QCOMPARE(g->rowCount(), 1);
        QCOMPARE(g->SelectedRow(), 0);
        // Deleting a group does not touch Tab_Task; the task keeps its DirName even though group 0
        // is gone.
        QCOMPARE(env().scalar(QStringLiteral("select DirName from Tab_Task where XH = 0")),
                 QStringLiteral("同名"));

        // The remaining row is selected at row 0 after the previous delete, so this removes the
        // last group and disables edit and delete again.
        env().pub().answers.enqueue(true);
        button(&frame, "btnDel")->click();
        QCOMPARE(g->rowCount(), 0);
        QVERIFY(!button(&frame, "btnEdit")->isEnabled());
        QVERIFY(!button(&frame, "btnDel")->isEnabled());
        QVERIFY(env().pub().messages.isEmpty());
    }

    void failingDeleteKeepsRow()
    {
        env().exec(QStringLiteral("insert into Tab_Dir values (0, 'A店', '')"));
        TfrmDir frame;
        frame.ReadDir();
        // The trigger is added after ReadDir so the list loads normally and only the DELETE fails,
        // with SQLite's raise text in the error.
        env().exec(QStringLiteral("create trigger keep_dir before delete on Tab_Dir begin "
                                  "select raise(abort, 'group is locked'); end"));
        env().pub().answers.enqueue(true);
        button(&frame, "btnDel")->click();
        QCOMPARE(env().pub().messages.size(), 1);
        // A failed delete is reported through messages with this prefix plus the database's
        // reason, and the row stays in the grid.
        QVERIFY2(env().pub().messages.first().startsWith(QStringLiteral("删除失败！\n原因如下：")),
                 qPrintable(env().pub().messages.first()));
        QVERIFY(env().pub().messages.first().contains(QStringLiteral("group is locked")));
        QCOMPARE(grid(&frame)->rowCount(), 1);
        QVERIFY(button(&frame, "btnDel")->isEnabled());
    }

    void failingSaveShowsErrorAndKeepsGrid()
    {
        TfrmDir frame;
        frame.ReadDir();
        // Every insert into Tab_Dir now aborts, so saving from the dialog fails.
        env().exec(QStringLiteral("create trigger no_dir before insert on Tab_Dir begin "
                                  "select raise(abort, 'read only'); end"));
        addGroup(frame, QStringLiteral("A店"));
        // A failed save is reported once through errors, not messages, and the grid gets no row.
        QCOMPARE(grid(&frame)->rowCount(), 0);
        QCOMPARE(env().pub().errors.size(), 1);
        QVERIFY(env().pub().errors.first().contains(QStringLiteral("read only")));
    }

    void groupAddedByACommandWhileTheDialogIsOpen()
    {
        env().exec(QStringLiteral("insert into Tab_Dir values (0, 'A店', '')"));
        TfrmDir frame;
        frame.ReadDir();
        int commandRc = -1;
        QString commandOut;
        // While the dialog is open, a command inserts a group. It takes ID 1 because A店 already
        // holds 0.
        OnNextDialog<TfrmDirEdt>([&](TfrmDirEdt *dlg) {
            QTextStream out(&commandOut);
            QString errText;
            QTextStream err(&errText);
            commandRc = GroupCommands::NewGroup({QStringLiteral("命令店")}, out, err);
            out.flush();
            dlg->edtName->setText(QStringLiteral("窗口店"));
            dlg->btnSave->click();
        });
        button(&frame, "btnInsert")->click();
        QCOMPARE(commandRc, 0);
        // NewGroup prints the new ID and name, separated by a tab, on one line.
        QCOMPARE(commandOut, QStringLiteral("1\t命令店\n"));
        // The window's group takes the next number at its save and overwrites nothing.
        QCOMPARE(dirRows(), QStringLiteral("0:A店:|1:命令店:|2:窗口店:"));
        TDataGrid *g = grid(&frame);
        // Only the window's own group is added to the grid; the command's group appears after a
        // ReadDir. That is why there are two rows here while the table holds three.
        QCOMPARE(g->rowCount(), 2);
        QCOMPARE(g->CellText(1, QStringLiteral("DirName")), QStringLiteral("窗口店"));
        QCOMPARE(g->CellInt(1, QStringLiteral("ID")), 2);
    }

    void mainWindowHostsGroupPage()
    {
        env().exec(QStringLiteral("insert into Tab_Dir values (0, 'A店', '')"));
        TFrmMain window;
        // Code that reaches the main window through the global FrmMain finds this window; the
        // global is cleared again before the window is destroyed.
        FrmMain = &window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The page hosted in DirTab has already loaded the list, with no ReadDir called by the
        // test.
        auto *frame = window.DirTab->findChild<TfrmDir *>();
        QVERIFY(frame);
        QCOMPARE(grid(frame)->rowCount(), 1);
        window.AdvOfficeTabSet1->setCurrentRow(TFrmMain::DirPage);
        QCOMPARE(window.WorkPage->currentWidget(), window.DirTab);
        // Screenshots are written only when this environment variable names a directory; otherwise
        // this step and the dialog step below are skipped.
        if (qEnvironmentVariableIsSet("SCRIVORA_SHOTS"))
            window.grab().save(qEnvironmentVariable("SCRIVORA_SHOTS") + QStringLiteral("/groups.png"));

        if (qEnvironmentVariableIsSet("SCRIVORA_SHOTS")) {
            OnNextDialog<TfrmDirEdt>([](TfrmDirEdt *dlg) {
                dlg->edtName->setText(QStringLiteral("华东旗舰店"));
                dlg->edtRemark->setText(QStringLiteral("老客户"));
                dlg->grab().save(qEnvironmentVariable("SCRIVORA_SHOTS") + QStringLiteral("/groupdialog.png"));
                dlg->btnCancel->click();
            });
            button(frame, "btnInsert")->click();
        }
        // Help goes through the environment's prompts, which record the opened path instead of
        // launching a viewer.
        button(frame, "btnBtnHelp")->click();
        QCOMPARE(env().prompts().openedUrls, QStringList{TFrmMain::helpFilePath()});
        // The page's close button closes the whole main window.
        button(frame, "btnBtnClose")->click();
        QVERIFY(!window.isVisible());
        FrmMain = nullptr;
    }

    // ---- Order sheets read by their headers ----

    void recogniseHeaders_data()
    {
        // Columns are 1-based and 0 means "not found", listed in field order: order code, receiver
        // name, address, postcode, mobile, buyer account, order time, pay time. byHeader says
        // whether the mapping came from header names.
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<bool>("byHeader");
        // The identity mapping, used whenever the header is not taken as names.
        const QList<int> aToH{1, 2, 3, 4, 5, 6, 7, 8};
        QTest::newRow("layout in columns A to H")
            << QStringList{"定单编码", "收货人姓名", "收货人地址", "收货人邮编", "手机号码", "帐号", "下单时间", "付款时间"}
            << aToH << false;
        QTest::newRow("platform export") << platformHeader << QList<int>{1, 5, 6, 0, 8, 2, 9, 10} << true;
        // Matching ignores blanks (including the U+3000 space), a trailing colon of either width,
        // and case. So " Order  ID " gives the code column 1, "PHONE:" gives mobile column 3, and
        // "zip" gives postcode column 4.
        QTest::newRow("blanks, colons and case")
            << QStringList{" Order  ID ", "Shipping Name：", "PHONE:", "zip", "\u3000Paid At"}
            << QList<int>{1, 2, 0, 4, 3, 0, 0, 5} << true;
        // Each field tries its own list of names in order, and an earlier name in that list beats
        // an earlier column. Here 收货人姓名 in column 3 wins the name over 收件人 in column 1, and 收货人手机
        // in column 5 wins mobile over 电话 in column 4.
        QTest::newRow("first name of the list wins")
            << QStringList{"收件人", "订单号", "收货人姓名", "电话", "收货人手机"}
            << QList<int>{2, 3, 0, 0, 5, 0, 0, 0} << true;
        // If the same header appears twice, the leftmost wins: 收货人 gives column 2, not 4, and 订单号
        // gives column 3, not 5.
        QTest::newRow("a field named twice: the left one")
            << QStringList{"备注", "收货人", "订单号", "收货人", "订单号"} << QList<int>{3, 2, 0, 0, 0, 0, 0, 0}
            << true;
        // The code is in A, the name in B and the mobile in E, exactly where the A-to-H layout has
        // them. Such a header is read as that layout and not as names.
        QTest::newRow("found fields in their own columns keep A to H")
            << QStringList{"订单号", "收件人", "", "", "联系电话"} << aToH << false;
        // A remark, a product or a message where the layout has a field is no such field.
        QTest::newRow("a name beside a remark")
            << QStringList{"备注", "收货人姓名"} << QList<int>{0, 2, 0, 0, 0, 0, 0, 0} << true;
        // 宝贝标题 and 买家留言 sit in columns D and E, where the layout has postcode and mobile, yet
        // neither is mapped to those fields.
        QTest::newRow("products where the layout has its fields")
            << QStringList{"订单编号", "收货人姓名", "收货地址", "宝贝标题", "买家留言"}
            << QList<int>{1, 2, 3, 0, 0, 0, 0, 0} << true;
        // Refused by its readers (needsName), never read as columns A to H.
        QTest::newRow("no receiver's name")
            << QStringList{"订单号", "手机", "地址"} << QList<int>{1, 0, 3, 0, 2, 0, 0, 0} << true;
        // An empty header, or data already in row 1, gives no names and falls back to A to H with
        // no header source.
        QTest::newRow("no header") << QStringList{} << aToH << false;
        QTest::newRow("orders in row 1") << QStringList{"T100", "张三", "北京市"} << aToH << false;
    }

    void recogniseHeaders()
    {
        QFETCH(QStringList, header);
        QFETCH(QList<int>, columns);
        QFETCH(bool, byHeader);
        const TOrderColumns map = TOrderColumns::recognise(header);
        QList<int> found;
        // Gathers each field's column in field order so the whole mapping is compared at once.
        for (int f = 0; f < OrderFields::Count; ++f)
            found << map.column(f);
        QCOMPARE(found, columns);
        QCOMPARE(map.source() == TOrderColumns::Source::Header, byHeader);
        // A name column is demanded only when the mapping came from headers and found no receiver
        // name.
        QCOMPARE(map.needsName(), byHeader && columns.at(OrderFields::ReceiverName) == 0);
    }

    void mappingTextsAndHugeHeaderRow()
    {
        const TOrderColumns map = TOrderColumns::recognise(platformHeader);
        // describe gives the field label, the column letter and that column's header text; an
        // unmapped field shows （未选择）.
        QCOMPARE(map.describe(OrderFields::ReceiverName, platformHeader), QStringLiteral("收货人姓名 ← E「收件人」"));
        QCOMPARE(map.describe(OrderFields::Mobile, platformHeader), QStringLiteral("手机 ← H「联系手机：」"));
        QCOMPARE(map.describe(OrderFields::Postcode, platformHeader), QStringLiteral("邮编 ← （未选择）"));
        // Letters use 1-based bijective base 26: 28 = 1×26 + 2 gives AB, and 16384 = 24×676 + 6×26
        // + 4 gives X, F, D.
        QCOMPARE(OrderFields::columnLetters(26), QStringLiteral("Z"));
        QCOMPARE(OrderFields::columnLetters(28), QStringLiteral("AB"));
        QCOMPARE(OrderFields::columnLetters(16384), QStringLiteral("XFD"));

        // A header row as wide as a sheet goes, every field named twice near its end.
        QStringList wide;
        for (int c = 1; c <= 16384; ++c)
            wide << QStringLiteral("列%1").arg(c);
        // The indices are 0-based, so 16379 is column 16380. 收货人 appears there and again at 16383;
        // the left one wins, giving 16380. 订单号 at 16381 shows as XFA.
        wide[16379] = QStringLiteral("收货人");
        wide[16380] = QStringLiteral("订单号");
        wide[16382] = QStringLiteral("收货人");
        QElapsedTimer timer;
        timer.start();
        const TOrderColumns far = TOrderColumns::recognise(wide);
        QCOMPARE(far.column(OrderFields::ReceiverName), 16380);
        QCOMPARE(far.column(OrderFields::DealCode), 16381);
        QCOMPARE(far.describe(OrderFields::DealCode, wide), QStringLiteral("订单编码 ← XFA「订单号」"));
        // The mapping written as text and restored against the same header must compare equal to
        // the original.
        const auto again = TOrderColumns::restore(far.toText(wide), wide);
        QVERIFY(again && *again == far);
        // The time bound covers recognition, describe and the text round trip over all 16384
        // columns.
        QVERIFY2(timer.elapsed() < 5000, "recognition must not hang on a wide header");
    }

    void rememberedChoice()
    {
        // The seller chose the buyer's nickname column for the account; the next export of the
        // shop has its columns moved and the choice still follows the headers.
        const QStringList first{"订单号", "收件人", "买家昵称", "地址", ""};
        TOrderColumns chosen = TOrderColumns::recognise(first);
        // Overriding any column turns the source into Chosen. The chosen columns are then kept by
        // their header text, as toText records them.
        chosen.setColumn(OrderFields::BuyerUin, 3);
        chosen.setColumn(OrderFields::PayTime, 5); // a column without a header is kept by position
        QCOMPARE(chosen.source(), TOrderColumns::Source::Chosen);
        const QString text = chosen.toText(first);

        // Columns in the new order: 备注 1, 地址 2, 订单号 3, 买家昵称 4, 收件人 5.
        const QStringList moved{"备注", "地址", "订单号", "买家昵称", "收件人"};
        const auto restored = TOrderColumns::restore(text, moved);
        QVERIFY(restored);
        QCOMPARE(restored->source(), TOrderColumns::Source::Remembered);
        QCOMPARE(restored->column(OrderFields::DealCode), 3);
        QCOMPARE(restored->column(OrderFields::ReceiverName), 5);
        QCOMPARE(restored->column(OrderFields::ReceiverAddress), 2);
        QCOMPARE(restored->column(OrderFields::BuyerUin), 4);
        // The pay time followed position 5 because its original column had no header. In the moved
        // sheet that position now holds 收件人, the same column as the receiver name.
        QCOMPARE(restored->column(OrderFields::PayTime), 5);
        QCOMPARE(restored->column(OrderFields::Mobile), 0);

        // Another shop's sheet lacks a remembered header; damaged text is no choice either.
        QVERIFY(!TOrderColumns::restore(text, {"订单号", "收件人", "地址"}));
        QVERIFY(!TOrderColumns::restore(QStringLiteral("{\"fields\":[1,2]}"), moved));
        QVERIFY(!TOrderColumns::restore(QStringLiteral("乱码"), moved));
        QVERIFY(!TOrderColumns::restore(QString(), moved));
    }

    void lineItems_data()
    {
        // Each row is a compact spec for fields(). merged is the table expected after merging, and
        // orders is the number of orders that spanned more than one row.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("merged");
        QTest::addColumn<int>("orders");
        // A1's later rows carry no recipient and are folded into its first row, which keeps its
        // place before A2. Only A1 had repeats, so orders is 1.
        QTest::newRow("recipient only on the first product row")
            << QStringList{"A1|张三|北京", "A1||", "A2|李四|上海", "A1"} << QStringList{"A1|张三|北京", "A2|李四|上海"}
            << 1;
        // The first row's blank address and postcode are filled from later rows of B1: 广州 from the
        // third row and 510000 from the second.
        QTest::newRow("blanks filled from later rows")
            << QStringList{"B1|王五||", "B1|||510000", "B1||广州|"} << QStringList{"B1|王五|广州|510000"} << 1;
        // Rows with the same code but conflicting names are not merged.
        QTest::newRow("different recipients stay apart")
            << QStringList{"C1|甲", "C1|乙"} << QStringList{"C1|甲", "C1|乙"} << 0;
        // A code that is empty or only a blank never joins rows together.
        QTest::newRow("empty codes never merge") << QStringList{"|甲", " |甲"} << QStringList{"|甲", " |甲"} << 0;
        QTest::newRow("codes that differ by a blank are two orders")
            << QStringList{"D1|甲", "D1 |"} << QStringList{"D1|甲", "D1 |"} << 0;
        // E1 and E2 each absorb a later row, and E2's matching 乙 is no conflict. Merged orders
        // keep the position of their first row.
        QTest::newRow("interleaved orders keep the sheet order")
            << QStringList{"E1|甲|x", "E2|乙|y", "E1||", "E2|乙|", "E3|丙"}
            << QStringList{"E1|甲|x", "E2|乙|y", "E3|丙"} << 2;
    }

    void lineItems()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, merged);
        QFETCH(int, orders);
        QList<QStringList> table, expected;
        for (const QString &r : std::as_const(rows))
            table << fields(r);
        for (const QString &r : std::as_const(merged))
            expected << fields(r);
        // lineItemOrders is measured before mergeLineItems, which rewrites table in place and
        // returns the same count.
        QCOMPARE(int(OrderRows::lineItemOrders(table).size()), orders);
        QCOMPARE(OrderRows::mergeLineItems(table), orders);
        QCOMPARE(table, expected);
    }

    void exportsGiveTheRightRecipients()
    {
        // An xlsx in the platform's order with extra columns, a mobile number stored as a number,
        // a row holding only a product note and a blank row: both empty rows are no recipients.
        const QString xlsx = env().dir() + QStringLiteral("/platform.xlsx");
        // The mobile cell's value "#13800000001" is written so that the reader gets back the bare
        // digits.
        writeOrderXlsx(xlsx, {platformHeader,
                         {"T1001", "buyer_a", "59.00", "已付款", "张三", "北京市海淀区", "快递", "#13800000001",
                          "2024-05-01 10:00:00", "2024-05-01 10:05:00", "茶叶"},
                         {"", "", "", "", "", "", "", "", "", "", "赠品", "备注只有这一格"},
                         {},
                         {"T1002", "buyer_b", "20", "已付款", "李四", "上海市", "", "13900000002", "", "", "杯子"}});
        int empty = 0;
        const QList<QStringList> orders = readAll(xlsx, false, &empty);
        QCOMPARE(orders.size(), 2);
        QCOMPARE(orders[0], (QStringList{"T1001", "张三", "北京市海淀区", "", "13800000001", "buyer_a",
                                         "2024-05-01 10:00:00", "2024-05-01 10:05:00"}));
        QCOMPARE(orders[1], (QStringList{"T1002", "李四", "上海市", "", "13900000002", "buyer_b", "", ""}));
        // Two rows are counted as empty: the product-note row, whose only filled cells are in
        // columns no field uses, and the blank row.
        QCOMPARE(empty, 2);

        // read-sheet gives the same eight fields in field order, and the mapping on request.
        QString out, err;
        // read-sheet prints the eight fields tab-separated, one order per line, and exits with 0.
        QCOMPARE(readSheet({xlsx}, &out, &err), 0);
        QCOMPARE(out, QStringLiteral("T1001\t张三\t北京市海淀区\t\t13800000001\tbuyer_a\t2024-05-01 10:00:00\t"
                                     "2024-05-01 10:05:00\nT1002\t李四\t上海市\t\t13900000002\tbuyer_b\t\t\n"));
        QCOMPARE(readSheet({QStringLiteral("--show-map"), xlsx}, &out), 0);
        // The first line names the source of the mapping; the trailing blank of "收货地址 " is not
        // shown for column F.
        QCOMPARE(out, QStringLiteral("按表头识别\n订单编码 ← A「订单编号」\n收货人姓名 ← E「收件人」\n"
                                     "收货地址 ← F「收货地址」\n邮编 ← （未选择）\n手机 ← H「联系手机：」\n"
                                     "买家账号 ← B「买家会员名」\n下单时间 ← I「订单创建时间」\n"
                                     "付款时间 ← J「订单付款时间」\n"));
        // An unknown option gives exit code 2 and is named on the error stream.
        QCOMPARE(readSheet({xlsx, QStringLiteral("--bogus")}, &out, &err), 2);
        QVERIFY(err.contains(QStringLiteral("--bogus")));

        // A GB18030 CSV in another platform's order.
        const QString csv = env().dir() + QStringLiteral("/platform.csv");
        QFile file(csv);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QStringEncoder gb("GB18030");
        // The CSV bytes are produced by QStringEncoder for GB18030. The mapping comes from these
        // headers: 商品 is not used, and 联系电话 fills the mobile field.
        file.write(QByteArray(gb.encode(QStringLiteral("主订单编号,商品,收货人姓名,联系电话,详细地址,邮政编码,付款日期\r\n"
                                            "P9,书,王五,0755-1234,深圳市南山区,518000,2024-06-01\r\n"
                                            ",,,,,,\r\n"
                                            "P10,笔,赵六,,广州市,,\r\n"))));
        file.close();
        QCOMPARE(readAll(csv, false, &empty),
                 (QList<QStringList>{{"P9", "王五", "深圳市南山区", "518000", "0755-1234", "", "", "2024-06-01"},
                                     {"P10", "赵六", "广州市", "", "", "", "", ""}}));
        // Only the row of commas counts as empty.
        QCOMPARE(empty, 1);

        // A sheet laid out in columns A to H reads as before, a ninth column ignored.
        const QString plain = env().dir() + QStringLiteral("/plain.xlsx");
        // All eight A-to-H headers are in their own columns, so the sheet is read as that layout;
        // the ninth column 收件人 is not used even though it names a receiver.
        writeOrderXlsx(plain, {{"定单编码", "收货人姓名", "收货人地址", "收货人邮编", "手机号码", "帐号", "下单时间", "付款时间", "收件人"},
                          {"D1", "甲", "地址", "100000", "138", "u", "2024-01-01", "2024-01-02", "别的名字"}});
        QCOMPARE(readAll(plain), (QList<QStringList>{{"D1", "甲", "地址", "100000", "138", "u", "2024-01-01",
                                                      "2024-01-02"}}));
        QCOMPARE(readSheet({QStringLiteral("--show-map"), plain}, &out), 0);
        QVERIFY(out.startsWith(QStringLiteral("按 A 到 H 列\n订单编码 ← A「定单编码」\n")));

        // Fewer than eight columns, and a header alone.
        const QString narrow = env().dir() + QStringLiteral("/narrow.xlsx");
        writeOrderXlsx(narrow, {{"收货人", "订单号"}, {"孙七", "N1"}});
        // With only 收货人 in A and 订单号 in B, the remaining six fields come back empty.
        QCOMPARE(readAll(narrow), (QList<QStringList>{fields(QStringLiteral("N1|孙七"))}));
        const QString headerOnly = env().dir() + QStringLiteral("/header.xlsx");
        writeOrderXlsx(headerOnly, {platformHeader});
        // A header with no rows gives no orders, even with merging on, and read-sheet prints
        // nothing but still exits with 0.
        QVERIFY(readAll(headerOnly, true, &empty).isEmpty());
        QCOMPARE(readSheet({headerOnly}, &out), 0);
        QVERIFY(out.isEmpty());
    }

    void lineItemExport()
    {
        // One row per product; the recipient only on each order's first row.
        const QString xlsx = env().dir() + QStringLiteral("/items.xlsx");
        // L1 spans three rows and L2 two, with L2's repeat carrying only the mobile; L3 has one
        // row.
        writeOrderXlsx(xlsx, {{"订单号", "商品名称", "数量", "收货人", "收货地址", "手机"},
                         {"L1", "茶叶", "#1", "张三", "北京", "#13800000001"},
                         {"L1", "茶杯", "#2"},
                         {"L2", "茶壶", "#1", "李四", "上海", "#13900000002"},
                         {"L1", "茶盘", "#1"},
                         {"L3", "茶巾", "#3", "王五", "广州", ""},
                         {"L2", "茶叶", "#1", "", "", "#13900000002"}});
        int merged = 0;
        const QList<QStringList> orders = readAll(xlsx, true, nullptr, &merged);
        // Two orders had repeats (L1 and L2), and the result keeps first-appearance order L1, L2,
        // L3.
        QCOMPARE(merged, 2);
        QCOMPARE(orders, (QList<QStringList>{fields(QStringLiteral("L1|张三|北京||13800000001")),
                                              fields(QStringLiteral("L2|李四|上海||13900000002")),
                                              fields(QStringLiteral("L3|王五|广州"))}));
        QCOMPARE(readAll(xlsx).size(), 6); // unmerged unless asked
        QString out;
        QCOMPARE(readSheet({xlsx, QStringLiteral("--merge-repeats")}, &out), 0);
        // --merge-repeats makes read-sheet merge as well, giving one line per order.
        QCOMPARE(out.count(QLatin1Char('\n')), 3);
    }

    void columnChoiceKeptInTheDatabase()
    {
        // The shared connection that the group page and the environment's queries also use.
        TADOConnection &con = frmDbConnect->con;
        // A group with nothing saved loads as an empty string.
        QCOMPARE(ColumnMemory::load(con, 1), QString());
        QVERIFY(ColumnMemory::save(con, 1, QStringLiteral("choice-1")));
        QVERIFY(ColumnMemory::save(con, 2, QStringLiteral("choice-2")));
        // Saving again for group 1 replaces its earlier choice instead of adding a second one.
        QVERIFY(ColumnMemory::save(con, 1, QStringLiteral("choice-1b")));
        // A restart: the connection closes and opens the file again.
        con.close();
        QCOMPARE(ColumnMemory::load(con, 1), QStringLiteral("choice-1b"));
        QCOMPARE(ColumnMemory::load(con, 2), QStringLiteral("choice-2"));

        // Backup and restore carry it.
        const QString backup = env().dir() + QStringLiteral("/backup.mdb");
        QVERIFY(DataMaintenance::Backup(con, backup));
        // This later choice is made after the backup, so the restore must bring back choice-1b.
        QVERIFY(ColumnMemory::save(con, 1, QStringLiteral("later")));
        QString error;
        QVERIFY2(DataMaintenance::Restore(con, backup, &error), qPrintable(error));
        QCOMPARE(ColumnMemory::load(con, 1), QStringLiteral("choice-1b"));

        // A database from before the table existed still restores and opens; the first choice
        // stored creates the table.
        const QString old = env().dir() + QStringLiteral("/old.mdb");
        QVERIFY(Database::createDatabase(old, nullptr));
        {
            TADOConnection oldCon(old);
            QVERIFY(oldCon.ensureOpen());
            QSqlQuery q(oldCon.database());
            // The old database lacks the choice table but has a group with ID 5, whose choice is
            // saved below.
            QVERIFY(q.exec(QStringLiteral("DROP TABLE Tab_DirColumns")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO Tab_Dir (ID, DirName) VALUES (5, '老店')")));
        }
        QVERIFY2(DataMaintenance::Restore(con, old, &error), qPrintable(error));
        QCOMPARE(env().scalar(QStringLiteral("SELECT DirName FROM Tab_Dir WHERE ID = 5")), QStringLiteral("老店"));
        // The restored database has no choice table, and load still returns an empty string.
        QCOMPARE(ColumnMemory::load(con, 1), QString());
        QVERIFY(ColumnMemory::save(con, 5, QStringLiteral("new")));
        QCOMPARE(ColumnMemory::load(con, 5), QStringLiteral("new"));

        // A deleted group takes its choice with it.
        TfrmDir frame;
        frame.ReadDir();
        env().pub().answers.enqueue(true);
        // The only group, ID 5, is selected and deleted; its saved choice must disappear with it.
        button(&frame, "btnDel")->click();
        QCOMPARE(env().scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Dir")), QStringLiteral("0"));
        QCOMPARE(ColumnMemory::load(con, 5), QString());
    }
};

// QTEST_MAIN creates the application object that the widgets need and runs every private slot as a
// test.
QTEST_MAIN(TestCustomers)
#include "tst_customers.moc"
