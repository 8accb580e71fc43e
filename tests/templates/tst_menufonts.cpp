#include "TestEnv.h"

#include "app/UntMain.h"
#include "data/TemplateStore.h"
#include "data/UntDbConnect.h"
#include "fonts/FontRegistry.h"
#include "platform/grid/TDataGrid.h"
#include "platform/richtext/RichDocument.h"
#include "platform/ui/UntRes.h"
#include "templates/UntMailList.h"

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>

namespace {
// Height in pixels of the ink of a menu item's label (its icon column left out).
int labelHeight(QMenu &menu, int item)
{
    menu.popup(QPoint(10, 10));
    QTest::qWait(20);
    const QImage image = menu.grab().toImage();
    const QRect rect = menu.actionGeometry(menu.actions().at(item));
    menu.close();
    int top = -1;
    int bottom = -1;
    for (int y = rect.top(); y <= rect.bottom() && y < image.height(); ++y) {
        for (int x = rect.left() + 28; x <= rect.right() && x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 110) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    }
    return top < 0 ? 0 : bottom - top + 1;
}
} // namespace

// A binary of its own: the fault showed only while no menu had been shown in the process yet.
class TestMenuFonts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void menusKeepTheirTextAfterAPreview();
};

void TestMenuFonts::menusKeepTheirTextAfterAPreview()
{
    TTestEnv env;
    TRichDocument doc;
    QTextCursor(doc.body()).insertText(QStringLiteral("亲爱的#姓名#：感谢您的惠顾。"));
    env.exec(QStringLiteral("insert into Tab_Mail (XH, Title, c_Default, Status) values (1, 't', 0, 1)"));
    QString error;
    QVERIFY2(TemplateStore::Save(frmDbConnect->con, 1, doc.SaveNative(), doc.ContentText(), &error),
             qPrintable(error));
    // A handwriting font of the library, loaded as the program loads them at start.
    const QString font = QStringLiteral("/usr/share/fonts/truetype/arphic/ukai.ttc");
    QVERIFY(FontRegistry::AddFontFile(font));
    const auto unload = qScopeGuard([&font] { FontRegistry::RemoveFontFile(font); });
    TFrmHISInhosRes res;
    FrmHISInhosRes = &res;
    const auto release = qScopeGuard([] { FrmHISInhosRes = nullptr; });
    TFrmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // 信件模板 → 预览 before any menu was opened, the preview closed again.
    window.AdvOfficeTabSet1->setCurrentRow(1);
    TMailPage *page = window.MailPage;
    page->gridMail->SelectRow(0);
    bool previewed = false;
    QTimer::singleShot(0, [&previewed] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            previewed = true;
            modal->grab(); // painted, as the seller saw it
            modal->close();
        }
    });
    page->btnShow->click();
    QVERIFY(previewed);

    // The template list's menu, then a menu made afresh: labels of a normal height.
    QVERIFY2(labelHeight(*page->advpmnMain, 0) >= 8, "template list menu");
    QMenu fresh;
    fresh.addAction(QStringLiteral("数据备份"));
    QVERIFY2(labelHeight(fresh, 0) >= 8, "new menu");
}

QTEST_MAIN(TestMenuFonts)
#include "tst_menufonts.moc"
