// Customer groups: the group page and its dialog, on a real database.
#include "ModalDialogs.h"
#include "TestEnv.h"

#include "app/UntMain.h"
#include "app/UntRes.h"
#include "customers/UntDir.h"
#include "customers/UntDirEdt.h"
#include "data/SqlFormat.h"
#include "data/UntADOData.h"
#include "platform/grid/TDataGrid.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <memory>

class TestCustomers : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TTestEnv> m_env;
    std::unique_ptr<TFrmHISInhosRes> m_res;

    TTestEnv &env() { return *m_env; }

    static QToolButton *button(QWidget *frame, const char *name)
    {
        auto *b = frame->findChild<QToolButton *>(QLatin1String(name));
        Q_ASSERT(b);
        return b;
    }
    static TDataGrid *grid(QWidget *frame)
    {
        return frame->findChild<TDataGrid *>(QStringLiteral("gridDir"));
    }

    // Types into the group dialog and saves (or cancels).
    static void answerDialog(const QString &name, const QString &remark, bool save, int *calls = nullptr)
    {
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

    void addGroup(TfrmDir &frame, const QString &name, const QString &remark = {})
    {
        answerDialog(name, remark, true);
        button(&frame, "btnInsert")->click();
    }

    QString dirRows()
    {
        return env().scalar(QStringLiteral("select group_concat(ID || ':' || DirName || ':' || Remark, '|') "
                                           "from (select * from Tab_Dir order by ID)"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_res = std::make_unique<TFrmHISInhosRes>();
        FrmHISInhosRes = m_res.get();
    }
    void cleanupTestCase() { FrmHISInhosRes = nullptr; }
    void init() { m_env = std::make_unique<TTestEnv>(); }
    void cleanup() { m_env.reset(); }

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

        QCOMPARE(dirRows(), QStringLiteral("0:华东店:老客户|1:华南店:"));
        TDataGrid *g = grid(&frame);
        QCOMPARE(g->rowCount(), 2);
        QCOMPARE(g->CellText(0, QStringLiteral("DirName")), QStringLiteral("华东店"));
        QCOMPARE(g->CellText(0, QStringLiteral("Remark")), QStringLiteral("老客户"));
        QCOMPARE(g->CellText(1, QStringLiteral("ID")), QStringLiteral("1"));
        QCOMPARE(g->CellPicture(1, QStringLiteral("nxmgclmnICON")), 3);
        QCOMPARE(g->SelectedRow(), 1);
        QVERIFY(button(&frame, "btnEdit")->isEnabled());
        QVERIFY(button(&frame, "btnDel")->isEnabled());
        QVERIFY(g->isColumnHidden(g->ColumnIndex(QStringLiteral("ID"))));
    }

    void readDirFillsAndSelectsFirst()
    {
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
        answerDialog(QStringLiteral("不要的"), QString(), false, &calls);
        button(&frame, "btnInsert")->click();
        QCOMPARE(calls, 1);
        QCOMPARE(grid(&frame)->rowCount(), 2);
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Dir")), QStringLiteral("2"));

        // Cancelling an edit keeps the row; the selection moves to the last row.
        grid(&frame)->SelectRow(0);
        answerDialog(QStringLiteral("改了"), QStringLiteral("改了"), false);
        button(&frame, "btnEdit")->click();
        QCOMPARE(grid(&frame)->CellText(0, QStringLiteral("DirName")), QStringLiteral("A店"));
        QCOMPARE(grid(&frame)->SelectedRow(), 1);
        QCOMPARE(dirRows(), QStringLiteral("0:A店:a|1:B店:b"));
    }

    void editRenamesInPlace()
    {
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
        QCOMPARE(dirRows(), QStringLiteral("0:甲店:a|1:B店:b"));
        QCOMPARE(grid(&frame)->CellText(0, QStringLiteral("DirName")), QStringLiteral("甲店"));
        QCOMPARE(grid(&frame)->rowCount(), 2);
    }

    void textsStoredAsTyped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("remark");
        QTest::newRow("quotes") << QStringLiteral("O'Brien \"店\"") << QStringLiteral("it's ''ok''");
        QTest::newRow("percent") << QStringLiteral("100% 好评 %d %s") << QStringLiteral("%1%2");
        QTest::newRow("backslash") << QStringLiteral("C:\\店\\") << QStringLiteral("\\n\\t");
        QTest::newRow("sql") << QStringLiteral("x'); drop table Tab_Dir; --") << QStringLiteral("--");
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
        QCOMPARE(env().pub().questions.value(0), QStringLiteral("请确认是否删分组“%1”？").arg(name));
        QCOMPARE(env().scalar(QStringLiteral("select count(*) from Tab_Dir")), QStringLiteral("0"));
    }

    void deleteAsksAndRemoves()
    {
        env().exec(QStringLiteral("insert into Tab_Dir values (0, '同名', '一')"));
        env().exec(QStringLiteral("insert into Tab_Dir values (1, '同名', '二')"));
        env().exec(
            QStringLiteral("insert into Tab_Task (XH, TaskName, DirName, DirID) values (0, 't', '同名', 0)"));
        TfrmDir frame;
        frame.ReadDir();
        TDataGrid *g = grid(&frame);

        g->SelectRow(0);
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
        QCOMPARE(env().scalar(QStringLiteral("select DirName from Tab_Task where XH = 0")),
                 QStringLiteral("同名"));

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
        env().exec(QStringLiteral("create trigger keep_dir before delete on Tab_Dir begin "
                                  "select raise(abort, 'group is locked'); end"));
        env().pub().answers.enqueue(true);
        button(&frame, "btnDel")->click();
        QCOMPARE(env().pub().messages.size(), 1);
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
        env().exec(QStringLiteral("create trigger no_dir before insert on Tab_Dir begin "
                                  "select raise(abort, 'read only'); end"));
        addGroup(frame, QStringLiteral("A店"));
        QCOMPARE(grid(&frame)->rowCount(), 0);
        QCOMPARE(env().pub().errors.size(), 1);
        QVERIFY(env().pub().errors.first().contains(QStringLiteral("read only")));
    }

    void mainWindowHostsGroupPage()
    {
        env().exec(QStringLiteral("insert into Tab_Dir values (0, 'A店', '')"));
        TFrmMain window;
        FrmMain = &window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *frame = window.DirTab->findChild<TfrmDir *>();
        QVERIFY(frame);
        QCOMPARE(grid(frame)->rowCount(), 1);
        window.AdvOfficeTabSet1->setCurrentRow(TFrmMain::DirPage);
        QCOMPARE(window.WorkPage->currentWidget(), window.DirTab);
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
        button(frame, "btnBtnHelp")->click();
        QCOMPARE(env().prompts().openedUrls, QStringList{TFrmMain::helpFilePath()});
        button(frame, "btnBtnClose")->click();
        QVERIFY(!window.isVisible());
        FrmMain = nullptr;
    }
};

QTEST_MAIN(TestCustomers)
#include "tst_customers.moc"
