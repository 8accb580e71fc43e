/*
 * Tests the mail template list page against a small Tab_Mail table. Each test builds a Fixture,
 * clicks the page's buttons or menu actions, then checks the grid rows, which buttons are enabled
 * and the stored values read back with scalar queries. Name dialogs are answered by callbacks set
 * up before the click that opens them. Confirmation answers are queued on env.pub(), and error
 * messages are collected there.
 */
#include "ModalDialogs.h"
#include "TestEnv.h"

#include "app/CommandLine.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "platform/grid/TDataGrid.h"
#include "templates/UntMailEdt.h"
#include "templates/UntMailList.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {
// Answers the next modal name dialog: types `name` and presses save (or cancel when empty).
void answerNameDialog(const QString &name, bool cancel = false)
{
    // The timer is set before the click that opens the dialog, so it fires inside the dialog's
    // modal loop, where activeModalWidget() is that dialog.
    QTimer::singleShot(0, [name, cancel] {
        auto *dialog = qobject_cast<TfrmMailEdt *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        if (cancel) {
            dialog->btnCancel->click();
            return;
        }
        dialog->edtName->setText(name);
        // A dialog still visible after save is cancelled so its modal loop ends and the click in
        // the test returns.
        dialog->btnSave->click();
        if (dialog->isVisible()) // blanks keep it open
            dialog->btnCancel->click();
    });
}

struct Fixture
{
    TTestEnv env;
    TMailPage page;
    Fixture()
    {
        // Row 0 (XH 1) is the default and enabled. Row 1 (XH 2) is disabled with NULL content. Row
        // 2 (XH 3) is enabled with empty content. The tests below rely on these roles.
        env.exec(QStringLiteral("insert into Tab_Mail (XH, Title, c_Default, Status, ContentStr) values "
                                "(1, '感谢信', 1, 1, '亲爱的#姓名#'), (2, '节日问候', 0, 0, NULL), (3, '新品', 0, 1, '')"));
        page.show();
        page.readMail();
    }
    QString scalar(const QString &sql) { return env.scalar(sql); }
};
} // namespace

class TestMailList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listShowsTemplatesAndEnabling();
    void newTemplateAppearsSelectedAndEnabled();
    void cancelledOrBlankNameAddsNothing();
    void templateAddedByACommandWhileTheDialogIsOpen();
    void disableTurnsRowRed();
    void defaultIsExclusive();
    void deleteAskFirstAndKeepsRowOnFailure();
    void deleteLastLeavesOnlyNew();
};

void TestMailList::listShowsTemplatesAndEnabling()
{
    Fixture f;
    TDataGrid *grid = f.page.gridMail;
    // readMail leaves the first row selected. Because that row is already the default and enabled,
    // set-default and enable are off while disable is on.
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->CellText(0, QStringLiteral("Title")), QStringLiteral("感谢信"));
    QCOMPARE(grid->CellText(0, QStringLiteral("Content")), QStringLiteral("亲爱的#姓名#"));
    QVERIFY(grid->CellChecked(0, QStringLiteral("c_default")));
    QCOMPARE(grid->SelectedRow(), 0);
    QVERIFY(!f.page.btnDefault->isEnabled());
    QVERIFY(!f.page.M1->isEnabled());
    QVERIFY(f.page.btnStop->isEnabled());
    QVERIFY(!f.page.btnUse->isEnabled());
    // Only the disabled row gets a text colour; enabled rows keep an invalid colour, meaning no
    // override.
    QCOMPARE(grid->RowTextColor(1), QColor(255, 0, 0));
    QVERIFY(!grid->RowTextColor(0).isValid());

    // With no row selected, every row-bound button goes off; only insert and its menu action stay
    // on.
    grid->clearSelection();
    f.page.SetMailToolBarState();
    for (QToolButton *b : {f.page.btnEdit, f.page.btnDel, f.page.btnShow, f.page.btnUse, f.page.btnStop, f.page.btnDefault})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    QVERIFY(f.page.btnInsert->isEnabled() && f.page.pmmAdd->isEnabled());
    QVERIFY(!f.page.pmmDel->isEnabled());
}

void TestMailList::newTemplateAppearsSelectedAndEnabled()
{
    Fixture f;
    // The grid shows the name as typed, but the database stores it trimmed. The new row takes XH 4
    // (one past the highest), enabled and not default.
    answerNameDialog(QStringLiteral("  春节贺卡 "));
    f.page.btnInsert->click();
    TDataGrid *grid = f.page.gridMail;
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->SelectedRow(), 3);
    QCOMPARE(grid->CellText(3, QStringLiteral("Title")), QStringLiteral("  春节贺卡 "));
    QCOMPARE(grid->CellInt(3, QStringLiteral("XH")), 4);
    QVERIFY(grid->CellChecked(3, QStringLiteral("Status")));
    QVERIFY(!grid->CellChecked(3, QStringLiteral("c_default")));
    QCOMPARE(f.scalar(QStringLiteral("select Title || '|' || Status || '|' || c_Default from Tab_Mail where XH = 4")),
             QStringLiteral("春节贺卡|1|0"));
}

void TestMailList::cancelledOrBlankNameAddsNothing()
{
    Fixture f;
    // Neither a cancel nor a blank save, which the helper then cancels, writes a row.
    answerNameDialog(QString(), true);
    f.page.btnInsert->click();
    answerNameDialog(QStringLiteral("   "));
    f.page.btnInsert->click();
    QCOMPARE(f.page.gridMail->rowCount(), 3);
    QCOMPARE(f.scalar(QStringLiteral("select count(*) from Tab_Mail")), QStringLiteral("3"));
}

void TestMailList::templateAddedByACommandWhileTheDialogIsOpen()
{
    Fixture f;
    const QString letter = f.env.dir() + QStringLiteral("/letter.txt");
    QFile file(letter);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("您好，#姓名#");
    file.close();
    int commandRc = -1;
    QString commandOut, commandErr;
    // The command runs while the dialog is still open, before its save, so it takes XH 4 first.
    OnNextDialog<TfrmMailEdt>([&](TfrmMailEdt *dialog) {
        QTextStream out(&commandOut), err(&commandErr);
        commandRc = CommandLine::run({QStringLiteral("new-template"), QStringLiteral("--title"),
                                      QStringLiteral("命令模板"), QStringLiteral("--from"), letter},
                                     out, err);
        out.flush();
        err.flush();
        dialog->edtName->setText(QStringLiteral("窗口模板"));
        dialog->btnSave->click();
    });
    f.page.btnInsert->click();
    QVERIFY2(commandRc == 0, qPrintable(commandErr));
    // The command prints the new number and title separated by a tab.
    QCOMPARE(commandOut, QStringLiteral("4\t命令模板\n"));
    // The window's template takes the next number at its save; the command's keeps its letter.
    QCOMPARE(f.scalar(QStringLiteral(
                 "select group_concat(XH || ':' || Title || ':' || ifnull(ContentStr, '-'), '|') "
                 "from (select * from Tab_Mail where XH > 3 order by XH)")),
             QStringLiteral("4:命令模板:您好，#姓名#|5:窗口模板:-"));
    // The grid gains only the window's row, XH 5, not the command's.
    QCOMPARE(f.page.gridMail->rowCount(), 4);
    QCOMPARE(f.page.gridMail->CellInt(3, QStringLiteral("XH")), 5);
    QCOMPARE(f.page.gridMail->CellText(3, QStringLiteral("Title")), QStringLiteral("窗口模板"));
}

void TestMailList::disableTurnsRowRed()
{
    Fixture f;
    // Row 2 is XH 3, so its Status flips to 0 in the table and back to 1 through U1.
    f.page.gridMail->SelectRow(2);
    f.page.btnStop->click();
    QCOMPARE(f.page.gridMail->RowTextColor(2), QColor(255, 0, 0));
    QVERIFY(f.page.btnUse->isEnabled());
    QVERIFY(!f.page.btnStop->isEnabled());
    QCOMPARE(f.scalar(QStringLiteral("select Status from Tab_Mail where XH = 3")), QStringLiteral("0"));
    f.page.U1->trigger();
    QCOMPARE(f.scalar(QStringLiteral("select Status from Tab_Mail where XH = 3")), QStringLiteral("1"));

    // With the table gone, the next disable fails. It reports once, and the row's Status cell
    // stays checked.
    f.env.exec(QStringLiteral("drop table Tab_Mail"));
    f.page.btnStop->click();
    QCOMPARE(f.env.pub().messages.size(), 1);
    QVERIFY(f.env.pub().messages.first().startsWith(QStringLiteral("操作失败！\n原因如下：")));
    QVERIFY(f.page.gridMail->CellChecked(2, QStringLiteral("Status")));
}

void TestMailList::defaultIsExclusive()
{
    Fixture f;
    // Making XH 3 the default clears the flag on XH 1, so exactly one row stays default.
    f.page.gridMail->SelectRow(2);
    f.page.btnDefault->click();
    QVERIFY(!f.page.gridMail->CellChecked(0, QStringLiteral("c_default")));
    QVERIFY(f.page.gridMail->CellChecked(2, QStringLiteral("c_default")));
    QVERIFY(!f.page.btnDefault->isEnabled());
    QCOMPARE(f.scalar(QStringLiteral("select group_concat(XH) from Tab_Mail where c_Default = 1")), QStringLiteral("3"));
}

void TestMailList::deleteAskFirstAndKeepsRowOnFailure()
{
    Fixture f;
    f.page.gridMail->SelectRow(1);
    // A declined confirmation keeps the row, and the question asked is recorded.
    f.env.pub().answers.enqueue(false);
    f.page.btnDel->click();
    QCOMPARE(f.page.gridMail->rowCount(), 3);
    QCOMPARE(f.env.pub().questions, QStringList{QStringLiteral("是否删除所选模板？")});

    // With no answer queued, the delete of XH 2 goes ahead and the selection stays at row 1, now
    // XH 3.
    f.page.btnDel->click();
    QCOMPARE(f.page.gridMail->rowCount(), 2);
    QCOMPARE(f.page.gridMail->SelectedRow(), 1);
    QCOMPARE(f.scalar(QStringLiteral("select group_concat(XH) from Tab_Mail")), QStringLiteral("1,3"));

    // A delete that fails says so and keeps the row.
    f.env.exec(QStringLiteral("create trigger keep before delete on Tab_Mail begin select raise(abort, 'locked'); end"));
    // The trigger aborts every delete, so the grid keeps both rows and one failure message is
    // shown.
    f.page.btnDel->click();
    QCOMPARE(f.page.gridMail->rowCount(), 2);
    QCOMPARE(f.env.pub().messages.size(), 1);
    QVERIFY(f.env.pub().messages.first().startsWith(QStringLiteral("删除失败！\n原因如下：")));
}

void TestMailList::deleteLastLeavesOnlyNew()
{
    TTestEnv env;
    // A single row numbered 0, with the page never shown, checks that emptying the list turns off
    // every row-bound button.
    env.exec(QStringLiteral("insert into Tab_Mail (XH, Title, c_Default, Status) values (0, 'only', 0, 1)"));
    TMailPage page;
    page.readMail();
    page.btnDel->click();
    QCOMPARE(page.gridMail->rowCount(), 0);
    QVERIFY(page.btnInsert->isEnabled());
    QVERIFY(!page.btnEdit->isEnabled() && !page.btnDel->isEnabled() && !page.btnDefault->isEnabled());
}

QTEST_MAIN(TestMailList)
#include "tst_maillist.moc"
