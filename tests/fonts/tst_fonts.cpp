/*
 * Tests the font library end to end, through the add dialog, the fonts frame, the sample window,
 * the main window and the command line. A font is added by copying its file into the data folder
 * under the chosen name plus ".ttf", recording a Tab_Fonts row under the next XH together with the
 * families the file brings, and loading those families so Qt offers them at once. Each test builds
 * a TTestEnv: dir(), exec() and scalar() reach the data folder and the table, pub() collects
 * messages, questions and errors and supplies answers, and prompts() supplies chosen files. Modal
 * dialogs are driven by onModal, which must be called before the click that opens them. cleanup
 * unloads every registered font, and main limits the desktop fonts, so added families read as new
 * in every test.
 */
#include "TestEnv.h"

#include "app/CommandLine.h"
#include "app/UntMain.h"
#include "data/TemplateStore.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "fonts/FontLibrary.h"
#include "fonts/FontRegistry.h"
#include "fonts/UntFontShow.h"
#include "fonts/UntFonts.h"
#include "fonts/UntFontsAdd.h"
#include "platform/grid/TDataGrid.h"
#include "platform/richtext/RichDocument.h"
#include "platform/ui/AppPaths.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <sys/stat.h>

namespace {
// initTestCase stops the whole run when this file or DejaVu is missing, since most tests add one
// of them.
const QString UKai = QStringLiteral("/usr/share/fonts/truetype/arphic/ukai.ttc");
const QString DejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
// The four families the UKai collection brings, joined by newlines, as both the fontname column
// and its grid cell hold them.
const QString UKaiFamilies = QStringLiteral("AR PL UKai CN\nAR PL UKai HK\nAR PL UKai TW\nAR PL UKai TW MBE");

// Writes a Tab_Fonts row straight to the table, bypassing the dialog, so tests can set up gaps in
// XH, hidden rows and flags. The comment becomes "说明" plus the XH, e.g. "说明4" for XH 4. As the
// tests use it, property 1 is listed as a handwriting font and 0 as a system font.
void addRecord(TTestEnv &env, int xh, const QString &name, int property, int status = 1, int isDefault = 0,
               const QString &fontname = QString())
{
    env.exec(
        QStringLiteral("INSERT INTO Tab_Fonts (XH, name, comment, fontname, property, c_default, status) "
                       "VALUES (%1, '%2', '说明%1', '%3', %4, %5, %6)")
            .arg(xh)
            .arg(name, fontname)
            .arg(property)
            .arg(isDefault)
            .arg(status));
}

// SHA-256 of the whole file, or an empty array when the file can't be opened, so a missing copy
// compared with a real source fails.
QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Asks Qt for its current families, so the answer follows fonts added or removed through
// FontRegistry during the run.
bool familyInstalled(const QString &family)
{
    return QFontDatabase::families().contains(family);
}

// Collects the "name" column in row order, the order the grid shows.
QStringList gridNames(TDataGrid *grid)
{
    QStringList names;
    for (int r = 0; r < grid->rowCount(); ++r)
        names << grid->CellText(r, QStringLiteral("name"));
    return names;
}

// Runs `step` on the modal window that the next call opens.
void onModal(std::function<void(QWidget *)> step)
{
    QTimer::singleShot(0, qApp, [step] {
        QWidget *modal = QApplication::activeModalWidget();
        QVERIFY2(modal, "no modal window opened");
        // A failed QVERIFY2 returns from this lambda only, so the step is skipped and the test
        // records the failure.
        step(modal);
    });
}

// Fills the add dialog and presses OK.
void fillAddDialog(QWidget *modal, const QString &name, const QString &file, int kind = 1,
                   const QString &comment = QString())
{
    // When the modal window is not the add dialog, the cast gives null and QVERIFY stops this
    // helper.
    auto *dlg = qobject_cast<TfrmFontsAdd *>(modal);
    QVERIFY(dlg);
    dlg->edtName->setText(name);
    // kind is the combo index: 1 records property 1 (handwriting) and 0 property 0 (system), as
    // systemKindNotLoadedAtNextStart shows.
    dlg->cbxProperty->setCurrentIndex(kind);
    dlg->edtDir->setText(file);
    dlg->edtComment->setText(comment);
    // OK must be enabled before the click, or the click would do nothing: a name already listed or
    // a blank path disables it, as nameCheck shows.
    QVERIFY(dlg->btnOK->isEnabled());
    dlg->btnOK->click();
    // A refused name or file keeps the dialog open: close it so the test goes on.
    if (dlg->isVisible())
        dlg->reject();
}
} // namespace

class TestFonts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void findNewFamilies_data();
    void findNewFamilies();
    void usableFileNames_data();
    void usableFileNames();

    void addCollectionRecordsEveryFamily();
    void addPlainTtfNumbersAfterHiddenRows();
    void addKnownFamilyStillRecordsIt();
    void fontAddedByACommandWhileTheDialogIsOpen();
    void addRefusesBadNameAndNonFont();
    void addUnreadableFileShowsError();
    void addNeverWritesThroughALinkNorReadsAPipe();
    void systemKindNotLoadedAtNextStart();

    void sameNameAsHiddenSystemFont();
    void nameCheck();
    void dialogKeysAndFileButton();

    void listModesAndSwitchCaption();
    void emptyLibrary();
    void toolBarState();
    void enableDisableRedRows();
    void defaultIsExclusive();
    void deleteKeepsFileAndRemovesOnlyItsFonts();
    void failedStatementsReport();

    void sampleWindow();
    void sampleFromGrid();
    void mainWindowHostsFrame();
    void commandLine();
};

void TestFonts::initTestCase()
{
    // A missing package fails the run here with a plain message, not in the middle of a later
    // test.
    QVERIFY2(QFile::exists(UKai), "fonts-arphic-ukai is not installed");
    QVERIFY2(QFile::exists(DejaVu), "fonts-dejavu-core is not installed");
    // The test's font set leaves these out, so adding them brings new families.
    QVERIFY(!familyInstalled(QStringLiteral("AR PL UKai CN")));
    QVERIFY(!familyInstalled(QStringLiteral("DejaVu Sans")));
}

void TestFonts::cleanup()
{
    // Unloads every font the test registered, so the next test again sees only the fonts main's
    // fontconfig file allows, and families such as DejaVu Sans read as absent.
    FontRegistry::RemoveAll();
}

void TestFonts::findNewFamilies_data()
{
    // FindNewFamilies returns the families of after that are not in before, joined by newlines in
    // after's order. The rows show that case is ignored, names starting with "@" are dropped, and
    // no new family gives an empty string.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("expected");
    const QStringList base{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")};
    QTest::newRow("one new") << base << base + QStringList{QStringLiteral("楷体一")}
                             << QStringLiteral("楷体一");
    // B and A come out in after's order, not sorted, and the base family between them is skipped.
    QTest::newRow("several in order")
        << base << QStringList{QStringLiteral("B"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("A")}
        << QStringLiteral("B\nA");
    // The lower-cased base name counts as known, and the base name missing from after is not
    // reported either: the result is empty.
    QTest::newRow("case ignored") << base << QStringList{QStringLiteral("noto sans cjk sc")} << QString();
    QTest::newRow("vertical names dropped")
        << base << base + QStringList{QStringLiteral("@楷体一"), QStringLiteral("楷体一")}
        << QStringLiteral("楷体一");
    QTest::newRow("nothing new") << base << base << QString();
    QTest::newRow("only vertical") << base << QStringList{QStringLiteral("@X")} << QString();
}

void TestFonts::findNewFamilies()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QString, expected);
    QCOMPARE(FontRegistry::FindNewFamilies(before, after), expected);
}

void TestFonts::usableFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("usable");
    QTest::newRow("chinese") << QStringLiteral("行书 第一款") << true;
    // Blanks around the name are accepted, and nameCheck shows the name is also trimmed when
    // compared.
    QTest::newRow("blanks around") << QStringLiteral("  楷体  ") << true;
    QTest::newRow("dots inside") << QStringLiteral("v1.2") << true;
    QTest::newRow("slash") << QStringLiteral("a/b") << false;
    QTest::newRow("backslash") << QStringLiteral("a\\b") << false;
    QTest::newRow("parent") << QStringLiteral("..") << false;
    // ".." is refused anywhere in the name, not only as the whole name, while the single dot in
    // "v1.2" passes.
    QTest::newRow("parent inside") << QStringLiteral("a..b") << false;
    QTest::newRow("nul") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << false;
    QTest::newRow("tab") << QStringLiteral("a\tb") << false;
    // A name of only blanks is refused.
    QTest::newRow("blank") << QStringLiteral("   ") << false;
    QTest::newRow("too long") << QString(100, QChar(0x6977)) << false; // 300 bytes in UTF-8
}

void TestFonts::usableFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, usable);
    QCOMPARE(FontLibrary::IsUsableFileName(name), usable);
}

// Adding the UKai collection copies it into the data folder, records one row with XH 1 and all
// four families, trims the comment, and selects the new row.
void TestFonts::addCollectionRecordsEveryFamily()
{
    TTestEnv env;
    TfrmFonts frame;
    frame.readFonts(1);
    QCOMPARE(frame.gridFonts->rowCount(), 0);

    onModal([](QWidget *modal) {
        fillAddDialog(modal, QStringLiteral("楷体一"), UKai, 1, QStringLiteral(" 手写 "));
    });
    frame.btnInsert->click();

    // The copy is named after the font plus ".ttf" although the source is a .ttc; the digest shows
    // the bytes are unchanged.
    const QString copy = QDir(env.dir()).filePath(QStringLiteral("楷体一.ttf"));
    QVERIFY(QFile::exists(copy));
    QCOMPARE(digest(copy), digest(UKai));
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Fonts")), QStringLiteral("1"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT XH FROM Tab_Fonts")), QStringLiteral("1"));
    QCOMPARE(env.scalar(
                 QStringLiteral("SELECT name || '|' || comment || '|' || property || '|' || status || '|' || "
                                "c_default FROM Tab_Fonts")),
             QStringLiteral("楷体一|手写|1|1|0"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT fontname FROM Tab_Fonts")), UKaiFamilies);

    TDataGrid *grid = frame.gridFonts;
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->SelectedRow(), 0);
    QCOMPARE(grid->CellInt(0, QStringLiteral("XH")), 1);
    QCOMPARE(grid->CellText(0, QStringLiteral("c_property")), QStringLiteral("手写字体"));
    QCOMPARE(grid->CellText(0, QStringLiteral("comment")), QStringLiteral("手写"));
    QVERIFY(grid->CellChecked(0, QStringLiteral("status")));
    QVERIFY(!grid->CellChecked(0, QStringLiteral("c_default")));
    QCOMPARE(grid->CellText(0, QStringLiteral("fontname")), UKaiFamilies);
    QCOMPARE(grid->CellPicture(0, QStringLiteral("icon")), 3);
    // The buttons follow the new row.
    QVERIFY(frame.btnDel->isEnabled());
    QVERIFY(frame.btnStop->isEnabled());

    // Usable at once: the template editor's query offers it and text can be set in it.
    QCOMPARE(env.scalar(QStringLiteral("SELECT fontname FROM Tab_Fonts where status = 1 order by XH")),
             UKaiFamilies);
    // QFontInfo reports the family actually matched, so a fallback would give another name; this
    // shows the copied file is loaded.
    QCOMPARE(QFontInfo(QFont(QStringLiteral("AR PL UKai CN"))).family(), QStringLiteral("AR PL UKai CN"));
}

void TestFonts::addPlainTtfNumbersAfterHiddenRows()
{
    TTestEnv env;
    // XH 7 is a system font, hidden while readFonts(1) lists handwriting fonts, so the grid has
    // one row while the table's largest XH is 7.
    addRecord(env, 1, QStringLiteral("手写甲"), 1);
    addRecord(env, 7, QStringLiteral("系统乙"), 0);
    TfrmFonts frame;
    frame.readFonts(1);
    QCOMPARE(frame.gridFonts->rowCount(), 1);

    // FXH is the number the dialog offers when it opens. It is one past the table's largest XH, 7
    // + 1 = 8, not one past the grid's rows.
    int offered = 0;
    onModal([&offered](QWidget *modal) {
        offered = qobject_cast<TfrmFontsAdd *>(modal)->FXH;
        fillAddDialog(modal, QStringLiteral("无衬线"), DejaVu);
    });
    frame.btnInsert->click();

    // The hidden system font holds 7: the new one must not share it.
    QCOMPARE(offered, 8);
    QCOMPARE(env.scalar(QStringLiteral("SELECT fontname FROM Tab_Fonts WHERE XH = 8")),
             QStringLiteral("DejaVu Sans"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Fonts WHERE XH = 7")), QStringLiteral("1"));
    QCOMPARE(digest(QDir(env.dir()).filePath(QStringLiteral("无衬线.ttf"))), digest(DejaVu));
    QCOMPARE(gridNames(frame.gridFonts), (QStringList{QStringLiteral("手写甲"), QStringLiteral("无衬线")}));
    // The new row is selected, second in the list after 手写甲.
    QCOMPARE(frame.gridFonts->SelectedRow(), 1);
}

void TestFonts::addKnownFamilyStillRecordsIt()
{
    TTestEnv env;
    TfrmFonts frame;
    frame.readFonts(1);
    onModal([](QWidget *modal) { fillAddDialog(modal, QStringLiteral("甲"), DejaVu); });
    frame.btnInsert->click();
    // The same font again under another name brings no new family; the file's own is recorded.
    onModal([](QWidget *modal) { fillAddDialog(modal, QStringLiteral("乙"), DejaVu); });
    frame.btnInsert->click();
    // Both rows record DejaVu Sans and take 1 and 2, though the second add brings no new family.
    QCOMPARE(env.scalar(QStringLiteral("SELECT group_concat(XH || ':' || fontname, ';') FROM Tab_Fonts")),
             QStringLiteral("1:DejaVu Sans;2:DejaVu Sans"));
    QCOMPARE(frame.gridFonts->CellText(1, QStringLiteral("fontname")), QStringLiteral("DejaVu Sans"));
}

// The command runs inside the modal step, after the dialog has opened offering FXH 1 but before
// OK, so the command takes number 1 first.
void TestFonts::fontAddedByACommandWhileTheDialogIsOpen()
{
    TTestEnv env;
    TfrmFonts frame;
    frame.readFonts(1);
    int commandRc = -1;
    QString commandErr;
    onModal([&](QWidget *modal) {
        QString outText;
        QTextStream out(&outText), err(&commandErr);
        commandRc = CommandLine::run({QStringLiteral("add-font"), QStringLiteral("命令"), DejaVu}, out, err);
        err.flush();
        fillAddDialog(modal, QStringLiteral("窗口"), UKai);
    });
    frame.btnInsert->click();
    // Checked only after the click returns, once the step has run and flushed its error text.
    QVERIFY2(commandRc == 0, qPrintable(commandErr));
    // The dialog forecast 1 when it opened; its font takes the next number when it is recorded.
    QCOMPARE(env.scalar(QStringLiteral(
                 "SELECT group_concat(XH || name, ',') FROM (SELECT * FROM Tab_Fonts ORDER BY XH)")),
             QStringLiteral("1命令,2窗口"));
    // The grid selects the dialog's font, stored under 2.
    QCOMPARE(frame.gridFonts->CellInt(frame.gridFonts->SelectedRow(), QStringLiteral("XH")), 2);
}

// The dialog is shown without exec() and with FXH set by hand, so each refused OK can be checked
// while it stays open.
void TestFonts::addRefusesBadNameAndNonFont()
{
    TTestEnv env;
    // A file named .ttf with text content, placed in the data folder itself.
    QFile junk(QDir(env.dir()).filePath(QStringLiteral("notes.ttf")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("这不是字体文件");
    junk.close();

    TfrmFonts frame;
    frame.readFonts(1);
    TfrmFontsAdd dlg(&frame);
    dlg.FGrid = frame.gridFonts;
    dlg.FXH = 1;
    dlg.show();

    struct Case
    {
        QString name;
        QString file;
        QString message;
    };
    // Names with "..", a slash or a backslash get the file-name message; a usable name with a file
    // that is not a font gets the unrecognised-font message.
    const Case cases[] = {
        {QStringLiteral("../逃逸"), UKai, QStringLiteral("字体名称不能用作文件名！")},
        {QStringLiteral("a\\b"), UKai, QStringLiteral("字体名称不能用作文件名！")},
        {QStringLiteral(".."), UKai, QStringLiteral("字体名称不能用作文件名！")},
        {QStringLiteral("笔记"), junk.fileName(), QStringLiteral("无法识别的字体文件！")},
    };
    for (const Case &c : cases) {
        env.pub().messages.clear();
        dlg.edtName->setText(c.name);
        dlg.edtDir->setText(c.file);
        QVERIFY(dlg.btnOK->isEnabled());
        dlg.btnOK->click();
        // Each refusal gives exactly one message, and no error is raised.
        QCOMPARE(env.pub().messages, QStringList{c.message});
        QVERIFY2(dlg.isVisible(), qPrintable(c.name)); // the user may correct the input
        QCOMPARE(dlg.result(), 0);
    }
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Fonts")), QStringLiteral("0"));
    QCOMPARE(frame.gridFonts->rowCount(), 0);
    // The junk file is still the only .ttf, so none of the cases left a copy in the data folder.
    QCOMPARE(QDir(env.dir()).entryList({QStringLiteral("*.ttf")}), QStringList{QStringLiteral("notes.ttf")});
    // The "../逃逸" case left nothing one level up either.
    QVERIFY(!QFile::exists(QDir(env.dir()).filePath(QStringLiteral("../逃逸.ttf"))));
    QVERIFY(env.pub().errors.isEmpty());
}

// A path to a missing file passes the dialog's own checks, since OK only needs a non-blank path,
// and fails at the copy with one error naming the file and no row.
void TestFonts::addUnreadableFileShowsError()
{
    TTestEnv env;
    TfrmFonts frame;
    frame.readFonts(1);
    onModal([&env](QWidget *modal) {
        fillAddDialog(modal, QStringLiteral("缺失"), QDir(env.dir()).filePath(QStringLiteral("nowhere.ttf")));
    });
    frame.btnInsert->click();
    QCOMPARE(env.pub().errors.size(), 1);
    QVERIFY2(env.pub().errors.first().contains(QStringLiteral("nowhere.ttf")),
             qPrintable(env.pub().errors.first()));
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Fonts")), QStringLiteral("0"));
    QCOMPARE(frame.gridFonts->rowCount(), 0);
}

// Fonts of both kinds are loaded when added; at the next listing after RemoveAll, only handwriting
// rows get their files loaded again.
void TestFonts::systemKindNotLoadedAtNextStart()
{
    TTestEnv env;
    {
        TfrmFonts frame;
        frame.readFonts(1);
        onModal([](QWidget *modal) { fillAddDialog(modal, QStringLiteral("系统款"), DejaVu, 0); });
        frame.btnInsert->click();
        onModal([](QWidget *modal) { fillAddDialog(modal, QStringLiteral("楷体"), UKai, 1); });
        frame.btnInsert->click();
        // Shown and usable at once, whatever its kind.
        QCOMPARE(gridNames(frame.gridFonts), (QStringList{QStringLiteral("系统款"), QStringLiteral("楷体")}));
        QCOMPARE(frame.gridFonts->CellText(0, QStringLiteral("c_property")), QStringLiteral("系统字体"));
        // i_property holds the raw 0 behind the "系统字体" caption.
        QCOMPARE(frame.gridFonts->CellInt(0, QStringLiteral("i_property")), 0);
        QVERIFY(familyInstalled(QStringLiteral("DejaVu Sans")));
        frame.gridFonts->SelectRow(0);
        // Delete is disabled on a system-font row, as in toolBarState's last row.
        QVERIFY(!frame.btnDel->isEnabled());
    }

    // Next start: a fresh font table, loaded by the first listing.
    FontRegistry::RemoveAll();
    QVERIFY(!familyInstalled(QStringLiteral("AR PL UKai CN")));
    TfrmFonts frame;
    frame.readFonts(1);
    QCOMPARE(gridNames(frame.gridFonts), QStringList{QStringLiteral("楷体")});
    QVERIFY(familyInstalled(QStringLiteral("AR PL UKai CN")));
    QVERIFY(!familyInstalled(QStringLiteral("DejaVu Sans")));
    // IsLoaded is keyed by the copied file's path in the data folder, not by the source path.
    QVERIFY(FontRegistry::IsLoaded(AppPaths::file(QStringLiteral("楷体.ttf"))));
    QVERIFY(!FontRegistry::IsLoaded(AppPaths::file(QStringLiteral("系统款.ttf"))));
}

void TestFonts::sameNameAsHiddenSystemFont()
{
    TTestEnv env;
    TfrmFonts frame;
    frame.readFonts(1);
    onModal([](QWidget *modal) { fillAddDialog(modal, QStringLiteral("甲"), DejaVu, 0); });
    frame.btnInsert->click();
    // Two presses switch to the full list and back; the relisting drops the system row, which only
    // the add had put into the handwriting list.
    frame.btnHide->click();
    frame.btnHide->click();
    QCOMPARE(frame.gridFonts->rowCount(), 0); // listed no more, still loaded
    QVERIFY(familyInstalled(QStringLiteral("DejaVu Sans")));

    // The name is free in this list: the file is replaced, and the old content leaves the font table.
    onModal([](QWidget *modal) { fillAddDialog(modal, QStringLiteral("甲"), UKai, 1); });
    frame.btnInsert->click();
    QCOMPARE(digest(AppPaths::file(QStringLiteral("甲.ttf"))), digest(UKai));
    QVERIFY(!familyInstalled(QStringLiteral("DejaVu Sans")));
    // The new row takes XH 2 and records UKai's families.
    QCOMPARE(env.scalar(QStringLiteral("SELECT fontname FROM Tab_Fonts WHERE XH = 2")), UKaiFamilies);
    // The hidden row 1 stays, so the name is stored twice, once per kind.
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Fonts WHERE name = '甲'")),
             QStringLiteral("2"));
}

// lbl2 shows the taken message only for names among the grid's rows. Names are compared after
// trimming and with case kept, and hidden rows don't count. OK needs a name that is free and not
// blank, and a path that is not blank.
void TestFonts::nameCheck()
{
    TTestEnv env;
    addRecord(env, 1, QStringLiteral("Kai"), 1);
    addRecord(env, 2, QStringLiteral("楷体"), 1);
    addRecord(env, 3, QStringLiteral("宋体"), 0); // hidden while handwriting fonts are listed
    TfrmFonts frame;
    frame.readFonts(1);
    TfrmFontsAdd dlg;
    dlg.FGrid = frame.gridFonts;

    struct Case
    {
        QString name;
        QString dir;
        bool taken;
        bool ok;
    };
    const Case cases[] = {
        {QStringLiteral("楷体"), UKai, true, false},
        {QStringLiteral(" 楷体 "), UKai, true, false},
        {QStringLiteral("kai"), UKai, false, true},
        {QStringLiteral("KAI"), UKai, false, true},
        {QStringLiteral("宋体"), UKai, false, true},
        {QStringLiteral("楷体二"), UKai, false, true},
        {QStringLiteral("楷体二"), QStringLiteral("  "), false, false},
        {QStringLiteral("  "), UKai, false, false},
    };
    for (const Case &c : cases) {
        dlg.edtDir->setText(c.dir);
        dlg.edtName->setText(c.name);
        QCOMPARE(dlg.lbl2->text(), c.taken ? QStringLiteral("该字体已存在") : QString());
        QVERIFY2(dlg.btnOK->isEnabled() == c.ok, qPrintable(c.name + QLatin1Char('|') + c.dir));
    }
    // Changing the path re-runs the check too.
    dlg.edtName->setText(QStringLiteral("Kai"));
    dlg.edtDir->clear();
    dlg.edtDir->setText(UKai);
    // Setting the path runs the check again: "Kai" is taken, and OK goes off.
    QCOMPARE(dlg.lbl2->text(), QStringLiteral("该字体已存在"));
    QVERIFY(!dlg.btnOK->isEnabled());
    // The taken message is drawn in blue.
    QCOMPARE(dlg.lbl2->palette().color(QPalette::WindowText), QColor(Qt::blue));
}

void TestFonts::dialogKeysAndFileButton()
{
    TTestEnv env;
    TfrmFontsAdd dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("添加字体"));
    QCOMPARE(dlg.size(), QSize(326, 183));
    QCOMPARE(dlg.cbxProperty->currentText(), QStringLiteral("手写字体"));
    QVERIFY(!dlg.btnOK->isEnabled());
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // Focus starts in the name field.
    QCOMPARE(QApplication::focusWidget(), dlg.edtName);

    // Enter walks the fields instead of closing the dialog.
    QTest::keyClick(dlg.edtName, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), dlg.cbxProperty);
    // The keypad Enter key moves on like Return.
    QTest::keyClick(dlg.cbxProperty, Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget(), dlg.edtDir);
    QTest::keyClick(dlg.edtDir, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), dlg.edtComment);
    QVERIFY(dlg.isVisible());

    // The chosen file's name, kept as it is and only shown in capitals.
    const QString chosen = QStringLiteral("/usr/share/fonts/truetype/arphic/ukai.ttc");
    // prompts() supplies the chosen file name in place of a real file dialog; only one name is
    // queued, for the first click.
    env.prompts().fileNames.enqueue(chosen);
    dlg.edtDirButton->click();
    QCOMPARE(dlg.edtDir->text(), chosen);
    QCOMPARE(dlg.edtDir->font().capitalization(), QFont::AllUppercase);
    // Cancelling the file dialog keeps the path.
    dlg.edtDirButton->click();
    QCOMPARE(dlg.edtDir->text(), chosen);
    dlg.btnCancel->click();
    // Cancel closes the dialog as rejected.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
}

// Rows: XH 1 handwriting, 2 system, 3 handwriting disabled, 4 system enabled and default.
// readFonts(1) lists only property 1, in XH order.
void TestFonts::listModesAndSwitchCaption()
{
    TTestEnv env;
    addRecord(env, 1, QStringLiteral("手写一"), 1);
    addRecord(env, 2, QStringLiteral("系统一"), 0);
    addRecord(env, 3, QStringLiteral("手写二"), 1, 0);
    addRecord(env, 4, QStringLiteral("系统二"), 0, 1, 1);
    TfrmFonts frame;
    frame.readFonts(1);
    // Tag 1 means system fonts are hidden and the button offers to show them; each click flips the
    // tag and the caption and lists again.
    QCOMPARE(frame.btnHideTag(), 1);
    QCOMPARE(frame.btnHide->text(), QStringLiteral("显示系统字库"));
    QCOMPARE(gridNames(frame.gridFonts), (QStringList{QStringLiteral("手写一"), QStringLiteral("手写二")}));
    QCOMPARE(frame.gridFonts->SelectedRow(), 0);

    frame.btnHide->click();
    QCOMPARE(frame.btnHideTag(), 0);
    QCOMPARE(frame.btnHide->text(), QStringLiteral("隐藏系统字库"));
    TDataGrid *grid = frame.gridFonts;
    // The full list keeps XH order and mixes both kinds.
    QCOMPARE(gridNames(grid), (QStringList{QStringLiteral("手写一"), QStringLiteral("系统一"),
                                           QStringLiteral("手写二"), QStringLiteral("系统二")}));
    QCOMPARE(grid->CellText(1, QStringLiteral("c_property")), QStringLiteral("系统字体"));
    QCOMPARE(grid->CellText(2, QStringLiteral("c_property")), QStringLiteral("手写字体"));
    QCOMPARE(grid->CellText(3, QStringLiteral("comment")), QStringLiteral("说明4"));
    // Row 2 is XH 3, disabled; row 3 is XH 4, the default.
    QVERIFY(!grid->CellChecked(2, QStringLiteral("status")));
    QVERIFY(grid->CellChecked(3, QStringLiteral("c_default")));

    frame.btnHide->click();
    QCOMPARE(frame.btnHideTag(), 1);
    QCOMPARE(frame.btnHide->text(), QStringLiteral("显示系统字库"));
    QCOMPARE(gridNames(grid), (QStringList{QStringLiteral("手写一"), QStringLiteral("手写二")}));

    // Column layout of the list.
    QCOMPARE(grid->HeaderText(grid->ColumnIndex(QStringLiteral("name"))), QStringLiteral("字体名称"));
    QCOMPARE(grid->columnWidth(grid->ColumnIndex(QStringLiteral("comment"))), 150);
    // XH, i_property and fontname are loaded into the grid but hidden.
    for (const char *hidden : {"XH", "i_property", "fontname"})
        QVERIFY(grid->isColumnHidden(grid->ColumnIndex(QString::fromLatin1(hidden))));
}

void TestFonts::emptyLibrary()
{
    TTestEnv env;
    TfrmFonts frame;
    frame.readFonts(1);
    QCOMPARE(frame.gridFonts->rowCount(), 0);
    // With no rows, the five commands that need one are disabled, while adding stays possible.
    for (QToolButton *b : {frame.btnDel, frame.btnShow, frame.btnUse, frame.btnStop, frame.btnDefault})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    QVERIFY(frame.btnInsert->isEnabled());
    QVERIFY(frame.pmmAdd->isEnabled());
    // Commands that need a row do nothing.
    frame.btnDelClick();
    frame.btnDefaultClick();
    frame.btnUseClick();
    frame.btnShowClick();
    QVERIFY(env.pub().questions.isEmpty());
    QVERIFY(env.pub().messages.isEmpty());

    // The first font added gets number 1 and becomes the only row.
    onModal([](QWidget *modal) {
        QCOMPARE(qobject_cast<TfrmFontsAdd *>(modal)->FXH, 1);
        fillAddDialog(modal, QStringLiteral("楷体"), UKai);
    });
    // The popup menu's add action opens the same dialog, offering 1 on an empty table.
    frame.pmmAdd->trigger();
    QCOMPARE(gridNames(frame.gridFonts), QStringList{QStringLiteral("楷体")});
    QCOMPARE(env.scalar(QStringLiteral("SELECT XH FROM Tab_Fonts")), QStringLiteral("1"));
}

void TestFonts::toolBarState()
{
    TTestEnv env;
    //        XH name        property status default
    addRecord(env, 1, QStringLiteral("手写启用"), 1, 1, 0);
    addRecord(env, 2, QStringLiteral("手写停用"), 1, 0, 0);
    addRecord(env, 3, QStringLiteral("手写默认"), 1, 1, 1);
    addRecord(env, 4, QStringLiteral("系统"), 0, 1, 0);
    TfrmFonts frame;
    // readFonts(0) lists all four rows, system font included.
    frame.readFonts(0);
    struct Expect
    {
        bool del, show, use, stop, def;
    };
    // Per row: delete is off only for the system font; enable ("use") only for the disabled font;
    // stop only for enabled fonts; default is off on the current default.
    const Expect expected[] = {
        {true, true, false, true, true},
        {true, true, true, false, true},
        {true, true, false, true, false},
        {false, true, false, true, true},
    };
    for (int row = 0; row < 4; ++row) {
        // A real mouse click on a cell in column 2, so the selection goes through the grid's own
        // click handling.
        QTest::mouseClick(frame.gridFonts->viewport(), Qt::LeftButton, {},
                          frame.gridFonts->visualRect(frame.gridFonts->model()->index(row, 2)).center());
        QCOMPARE(frame.gridFonts->SelectedRow(), row);
        const Expect &e = expected[row];
        const QString at = QStringLiteral("row %1").arg(row);
        QVERIFY2(frame.btnDel->isEnabled() == e.del, qPrintable(at));
        QVERIFY2(frame.btnShow->isEnabled() == e.show, qPrintable(at));
        QVERIFY2(frame.btnUse->isEnabled() == e.use, qPrintable(at));
        QVERIFY2(frame.btnStop->isEnabled() == e.stop, qPrintable(at));
        QVERIFY2(frame.btnDefault->isEnabled() == e.def, qPrintable(at));
        // The menu actions pmmDel, N8, U1, S1 and M1 follow the same states as delete, show, use,
        // stop and default.
        QCOMPARE(frame.pmmDel->isEnabled(), e.del);
        QCOMPARE(frame.N8->isEnabled(), e.show);
        QCOMPARE(frame.U1->isEnabled(), e.use);
        QCOMPARE(frame.S1->isEnabled(), e.stop);
        QCOMPARE(frame.M1->isEnabled(), e.def);
        QVERIFY(frame.pmmAdd->isEnabled());
    }
    QCOMPARE(frame.pmmDel->text(), QStringLiteral("&D 删除"));
    QCOMPARE(frame.M1->text(), QStringLiteral("&M 默认"));
}

void TestFonts::enableDisableRedRows()
{
    TTestEnv env;
    addRecord(env, 1, QStringLiteral("启用中"), 1, 1);
    addRecord(env, 2, QStringLiteral("停用中"), 1, 0);
    TfrmFonts frame;
    frame.readFonts(1);
    TDataGrid *grid = frame.gridFonts;
    // An invalid colour means the row keeps the default text colour; disabled rows are red.
    QVERIFY(!grid->RowTextColor(0).isValid());
    QCOMPARE(grid->RowTextColor(1), QColor(255, 0, 0));

    grid->SelectRow(1);
    QVERIFY(frame.btnUse->isEnabled());
    // Enabling row 1 updates the database, the check box, the colour and both buttons together.
    frame.U1->trigger();
    QCOMPARE(env.scalar(QStringLiteral("SELECT status FROM Tab_Fonts WHERE XH = 2")), QStringLiteral("1"));
    QVERIFY(grid->CellChecked(1, QStringLiteral("status")));
    QVERIFY(!grid->RowTextColor(1).isValid());
    QVERIFY(!frame.btnUse->isEnabled());
    QVERIFY(frame.btnStop->isEnabled());

    grid->SelectRow(0);
    frame.btnStop->click();
    QCOMPARE(env.scalar(QStringLiteral("SELECT status FROM Tab_Fonts WHERE XH = 1")), QStringLiteral("0"));
    QCOMPARE(grid->RowTextColor(0), QColor(255, 0, 0));
    QVERIFY(frame.btnUse->isEnabled());
    // The other row is untouched.
    QCOMPARE(env.scalar(QStringLiteral("SELECT status FROM Tab_Fonts WHERE XH = 2")), QStringLiteral("1"));

    // The red text is what is drawn.
    frame.resize(600, 200);
    const QImage shot = grid->viewport()->grab().toImage();
    const QRect cellRect =
        grid->visualRect(grid->model()->index(0, grid->ColumnIndex(QStringLiteral("name"))));
    bool red = false;
    // Looks for any strongly red pixel in the name cell. Coordinates are scaled by
    // devicePixelRatio because the grabbed image is in device pixels.
    for (int x = cellRect.left(); x < cellRect.right() && !red; ++x)
        for (int y = cellRect.top(); y < cellRect.bottom() && !red; ++y) {
            const QColor c = shot.pixelColor(x * shot.devicePixelRatio(), y * shot.devicePixelRatio());
            red = c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
    QVERIFY(red);
}

void TestFonts::defaultIsExclusive()
{
    TTestEnv env;
    addRecord(env, 1, QStringLiteral("甲"), 1, 1, 1);
    addRecord(env, 2, QStringLiteral("乙"), 1, 1, 0);
    // XH 3 is hidden yet default, so clearing only the listed rows would leave two defaults.
    addRecord(env, 3, QStringLiteral("系统"), 0, 1, 1); // hidden, and default too
    TfrmFonts frame;
    frame.readFonts(1);
    frame.gridFonts->SelectRow(1);
    QVERIFY(frame.btnDefault->isEnabled());
    frame.btnDefault->click();
    // Only "2" remains: setting a default clears every other default in the table, the hidden row
    // included.
    QCOMPARE(env.scalar(QStringLiteral("SELECT group_concat(XH, ',') FROM Tab_Fonts WHERE c_default = 1")),
             QStringLiteral("2"));
    QVERIFY(!frame.gridFonts->CellChecked(0, QStringLiteral("c_default")));
    QVERIFY(frame.gridFonts->CellChecked(1, QStringLiteral("c_default")));
    // Default is disabled on the row that already is the default.
    QVERIFY(!frame.btnDefault->isEnabled());
    QVERIFY(!frame.M1->isEnabled());

    frame.gridFonts->SelectRow(0);
    frame.M1->trigger();
    QCOMPARE(env.scalar(QStringLiteral("SELECT group_concat(XH, ',') FROM Tab_Fonts WHERE c_default = 1")),
             QStringLiteral("1"));
    QVERIFY(!frame.gridFonts->CellChecked(1, QStringLiteral("c_default")));
}

void TestFonts::deleteKeepsFileAndRemovesOnlyItsFonts()
{
    TTestEnv env;
    TfrmFonts frame;
    frame.readFonts(1);
    // 甲 and 乙 come from the same DejaVu file, 楷 from UKai.
    for (const QString &name : {QStringLiteral("甲"), QStringLiteral("乙")}) {
        onModal([name](QWidget *modal) { fillAddDialog(modal, name, DejaVu); });
        frame.btnInsert->click();
    }
    onModal([](QWidget *modal) { fillAddDialog(modal, QStringLiteral("楷"), UKai); });
    frame.btnInsert->click();
    QCOMPARE(frame.gridFonts->rowCount(), 3);

    // "No" keeps everything.
    frame.gridFonts->SelectRow(0);
    // answers queues the replies to questions; false answers no.
    env.pub().answers.enqueue(false);
    frame.btnDel->click();
    QCOMPARE(env.pub().questions, QStringList{QStringLiteral("请确认是否删除字体“甲”？")});
    QCOMPARE(frame.gridFonts->rowCount(), 3);
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Fonts")), QStringLiteral("3"));

    // "甲" and "乙" share a family: deleting one keeps the other's.
    frame.pmmDel->trigger();
    QCOMPARE(gridNames(frame.gridFonts), (QStringList{QStringLiteral("乙"), QStringLiteral("楷")}));
    QCOMPARE(frame.gridFonts->SelectedRow(), 1);
    QCOMPARE(env.scalar(QStringLiteral("SELECT group_concat(name, ',') FROM Tab_Fonts")),
             QStringLiteral("乙,楷"));
    // The copied file stays in the data folder but is no longer loaded, while DejaVu Sans stays
    // installed because 乙 still uses it.
    QVERIFY(QFile::exists(AppPaths::file(QStringLiteral("甲.ttf"))));
    QVERIFY(!FontRegistry::IsLoaded(AppPaths::file(QStringLiteral("甲.ttf"))));
    QVERIFY(familyInstalled(QStringLiteral("DejaVu Sans")));

    // A template set in the collection's third family uses "楷": named before it goes.
    TRichDocument letter;
    QTextCharFormat taiwan;
    // AR PL UKai TW is the third of UKai's four families, so the template check must look at every
    // family the row records.
    taiwan.setFontFamilies({QStringLiteral("AR PL UKai TW")});
    QTextCursor(letter.body()).insertText(QStringLiteral("亲爱的#姓名#"), taiwan);
    QString error;
    QVERIFY2(TemplateStore::Insert(frmDbConnect->con, {QStringLiteral("繁体信"), letter.SaveNative(), {}},
                                   &error) >= 0,
             qPrintable(error));
    env.pub().questions.clear();
    frame.btnDel->click(); // the last row, "楷"
    // The question names the template that uses the font.
    QCOMPARE(env.pub().questions, QStringList{QStringLiteral("模板“繁体信”使用此字体，是否删除？")});
    // After the delete the collection's families are gone while its copy stays on disk.
    QVERIFY(!familyInstalled(QStringLiteral("AR PL UKai CN")));
    QVERIFY(QFile::exists(AppPaths::file(QStringLiteral("楷.ttf"))));
    // Deleting 乙, the last row using DejaVu Sans, unloads that family.
    frame.btnDel->click();
    QVERIFY(!familyInstalled(QStringLiteral("DejaVu Sans")));
    QCOMPARE(frame.gridFonts->rowCount(), 0);
    QVERIFY(!frame.btnDel->isEnabled());
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Fonts")), QStringLiteral("0"));

    // A later font of a deleted name overwrites the file left behind.
    onModal([](QWidget *modal) { fillAddDialog(modal, QStringLiteral("甲"), UKai); });
    frame.btnInsert->click();
    QCOMPARE(digest(AppPaths::file(QStringLiteral("甲.ttf"))), digest(UKai));
    QCOMPARE(frame.gridFonts->CellText(0, QStringLiteral("fontname")), UKaiFamilies);
}

void TestFonts::failedStatementsReport()
{
    TTestEnv env;
    TfrmFonts frame;
    frame.readFonts(1);
    onModal([](QWidget *modal) { fillAddDialog(modal, QStringLiteral("楷"), UKai); });
    frame.btnInsert->click();
    // Renaming the table makes every later statement on Tab_Fonts fail.
    env.exec(QStringLiteral("ALTER TABLE Tab_Fonts RENAME TO Tab_Fonts_Moved"));

    frame.btnDel->click();
    // The failed delete shows one message with the delete-failure prefix and keeps the row.
    QCOMPARE(env.pub().messages.size(), 1);
    QVERIFY2(env.pub().messages.first().startsWith(QStringLiteral("删除失败！\n原因如下：")),
             qPrintable(env.pub().messages.first()));
    QCOMPARE(frame.gridFonts->rowCount(), 1);
    // The font stays usable while its record stays.
    QVERIFY(familyInstalled(QStringLiteral("AR PL UKai CN")));

    // Stop and Default share the general failure prefix; afterwards the check boxes still show the
    // old values, since the writes failed.
    for (QToolButton *button : {frame.btnStop, frame.btnDefault}) {
        env.pub().messages.clear();
        button->click();
        QCOMPARE(env.pub().messages.size(), 1);
        QVERIFY2(env.pub().messages.first().startsWith(QStringLiteral("操作失败！\n原因如下：")),
                 qPrintable(button->objectName()));
    }
    QVERIFY(frame.gridFonts->CellChecked(0, QStringLiteral("status")));
    QVERIFY(!frame.gridFonts->CellChecked(0, QStringLiteral("c_default")));
}

void TestFonts::sampleWindow()
{
    TTestEnv env;
    // Registers UKai directly, so no Tab_Fonts row or copy is needed for the window.
    QVERIFY(FontRegistry::AddFontFile(UKai));
    TfrmFontShow window;
    // SetFontName takes the newline-joined list; the text ends up in AR PL UKai CN, the first of
    // the four.
    window.SetFontName(UKaiFamilies);
    QCOMPARE(window.windowTitle(), QStringLiteral("字体示例"));
    QCOMPARE(window.mmo1->toPlainText(),
             QStringLiteral("尊敬的客户：您好！\n    这里是字体预览， 欢迎您使用我们的软件，\n谢谢！"));
    QCOMPARE(QFontInfo(window.mmo1->font()).family(), QStringLiteral("AR PL UKai CN"));
    QCOMPARE(window.CBoxFontSize->currentText(), QStringLiteral("18"));
    QCOMPARE(window.mmo1->font().pointSize(), 18);
    // "18" is the chosen item, so choosing "8" is a change like any other.
    window.CBoxFontSize->setCurrentIndex(0);
    QCOMPARE(window.mmo1->font().pointSize(), 8);

    window.CBoxFontSize->setCurrentIndex(window.CBoxFontSize->findText(QStringLiteral("36")));
    QCOMPARE(window.mmo1->font().pointSize(), 36);
    QVERIFY(!window.mmo1->font().bold());
    // The bold button toggles: a second click clears bold, and the family stays.
    window.btnBtnBold->click();
    QVERIFY(window.mmo1->font().bold());
    window.btnBtnBold->click();
    QVERIFY(!window.mmo1->font().bold());
    QCOMPARE(QFontInfo(window.mmo1->font()).family(), QStringLiteral("AR PL UKai CN"));

    // A typed size that is no whole number is refused and the text keeps its size.
    window.CBoxFontSize->setEditText(QStringLiteral("大"));
    // editingFinished is emitted by hand, as when the user leaves the field, to run the size check
    // on the typed text.
    Q_EMIT window.CBoxFontSize->lineEdit()->editingFinished();
    // One error for "大", and the text keeps its 36 points.
    QCOMPARE(env.pub().errors.size(), 1);
    QCOMPARE(window.mmo1->font().pointSize(), 36);
    window.CBoxFontSize->setEditText(QStringLiteral("15"));
    Q_EMIT window.CBoxFontSize->lineEdit()->editingFinished();
    QCOMPARE(window.mmo1->font().pointSize(), 15);
}

// Three ways open the sample for the selected row: btnShow, a double click on the row, and the N8
// menu action.
void TestFonts::sampleFromGrid()
{
    TTestEnv env;
    TfrmFonts frame;
    frame.readFonts(1);
    onModal([](QWidget *modal) { fillAddDialog(modal, QStringLiteral("楷"), UKai); });
    frame.btnInsert->click();
    frame.resize(600, 300);
    // Shown and exposed so the mouse events below reach a mapped viewport.
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));

    QString shown;
    // Records the family the sample text uses, then closes through btnExit, so the modal loop ends
    // and the triggering call returns.
    auto capture = [&shown](QWidget *modal) {
        auto *window = qobject_cast<TfrmFontShow *>(modal);
        QVERIFY(window);
        shown = QFontInfo(window->mmo1->font()).family();
        window->btnExit->click();
    };
    onModal(capture);
    frame.btnShow->click();
    QCOMPARE(shown, QStringLiteral("AR PL UKai CN"));

    shown.clear();
    onModal(capture);
    const QRect cell = frame.gridFonts->visualRect(frame.gridFonts->model()->index(0, 2));
    // A double click is a press and release followed by the double press.
    QTest::mousePress(frame.gridFonts->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(frame.gridFonts->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(frame.gridFonts->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(shown, QStringLiteral("AR PL UKai CN"));

    shown.clear();
    onModal(capture);
    frame.N8->trigger();
    QCOMPARE(shown, QStringLiteral("AR PL UKai CN"));
}

void TestFonts::mainWindowHostsFrame()
{
    TTestEnv env;
    QVERIFY(QFile::copy(UKai, AppPaths::file(QStringLiteral("楷体.ttf"))));
    // The row names only the family, and the file sits where AppPaths puts it, so the first
    // listing has something to load.
    addRecord(env, 1, QStringLiteral("楷体"), 1, 1, 1, QStringLiteral("AR PL UKai CN"));
    addRecord(env, 2, QStringLiteral("系统"), 0);
    TFrmMain window;
    auto *frame = window.FontsTab->findChild<TfrmFonts *>();
    QVERIFY(frame);
    // Building the main window lists no fonts; the grid stays empty until the window is first
    // shown.
    QCOMPARE(frame->gridFonts->rowCount(), 0);
    window.show();
    // Loaded once on first showing: handwriting fonts only, their files in the font table.
    QCOMPARE(gridNames(frame->gridFonts), QStringList{QStringLiteral("楷体")});
    QVERIFY(familyInstalled(QStringLiteral("AR PL UKai CN")));

    frame->btnHelp->click();
    // openedUrls records the help file's path instead of opening it.
    QCOMPARE(env.prompts().openedUrls, QStringList{TFrmMain::helpFilePath()});
    QSignalSpy closed(&window, &QObject::destroyed);
    frame->btnClose->click();
    // The frame's close button hides the main window.
    QVERIFY(!window.isVisible());
}

void TestFonts::addNeverWritesThroughALinkNorReadsAPipe()
{
    TTestEnv env;
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("victim"));
    QFile victim(outside);
    QVERIFY(victim.open(QIODevice::WriteOnly));
    victim.write("keep");
    victim.close();
    // A link planted under the font's file name in the data folder.
    const QString copy = FontLibrary::FontFilePath(QStringLiteral("楷体"));
    QVERIFY(QFile::link(outside, copy));
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    QCOMPARE(CommandLine::run({QStringLiteral("add-font"), QStringLiteral("楷体"), UKai}, out, err), 0);
    QVERIFY(victim.open(QIODevice::ReadOnly));
    // The outside file still holds "keep", and the copy replaced the link with a regular file the
    // size of the source.
    QCOMPARE(victim.readAll(), QByteArray("keep"));
    QVERIFY(!QFileInfo(copy).isSymLink());
    QCOMPARE(QFileInfo(copy).size(), QFileInfo(UKai).size());

    // A pipe as the font file is refused at once instead of blocking.
    const QString pipe = env.dir() + QStringLiteral("/pipe.ttf");
    // mkfifo makes a named pipe; opening one for reading blocks until a writer appears, so the add
    // must check the file type before reading.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    // Exit code 1 with the not-a-regular-file message, and no wait.
    QCOMPARE(CommandLine::run({QStringLiteral("add-font"), QStringLiteral("管道"), pipe}, out, err), 1);
    QVERIFY2(errText.contains(QStringLiteral("不是普通文件")), qPrintable(errText));
}

void TestFonts::commandLine()
{
    TTestEnv env;
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // --comment sets the comment, and --system records property 0.
    QCOMPARE(CommandLine::run({QStringLiteral("add-font"), QStringLiteral("楷体"), UKai,
                               QStringLiteral("--comment"), QStringLiteral("命令行")},
                              out, err),
             0);
    QCOMPARE(CommandLine::run(
                 {QStringLiteral("add-font"), QStringLiteral("系统"), DejaVu, QStringLiteral("--system")},
                 out, err),
             0);
    // The same name again fails with the taken message even with another file; the table below
    // still holds only 1楷体1 and 2系统0.
    QCOMPARE(CommandLine::run({QStringLiteral("add-font"), QStringLiteral("楷体"), DejaVu}, out, err), 1);
    QVERIFY2(errText.contains(QStringLiteral("该字体已存在")), qPrintable(errText));
    QCOMPARE(env.scalar(QStringLiteral("SELECT group_concat(XH || name || property, ',') FROM Tab_Fonts")),
             QStringLiteral("1楷体1,2系统0"));

    outText.clear();
    // By default list-fonts prints only handwriting fonts, one tab-separated line each, ending
    // with the families joined by ", ".
    QCOMPARE(CommandLine::run({QStringLiteral("list-fonts")}, out, err), 0);
    out.flush();
    QStringList lines = outText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // No caption line: every line is a font.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.at(0).startsWith(QStringLiteral("1\t楷体\t手写字体\t1\t启用\tfalse\tAR PL UKai CN, ")),
             qPrintable(lines.at(0)));
    outText.clear();
    // --all adds the system row: 2 lines.
    QCOMPARE(CommandLine::run({QStringLiteral("list-fonts"), QStringLiteral("--all")}, out, err), 0);
    out.flush();
    QCOMPARE(outText.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2);
}

int main(int argc, char **argv)
{
    // The desktop fonts of the test: the interface fonts only. The handwriting fonts the tests
    // add are then new to the program, as on a seller's machine.
    QTemporaryDir fontconfigDir;
    QFile conf(fontconfigDir.filePath(QStringLiteral("fonts.conf")));
    if (!conf.open(QIODevice::WriteOnly))
        return 1;
    // The fonts.conf lists only the noto folder and puts fontconfig's cache in the temporary
    // folder.
    conf.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                              "<fontconfig>\n  <dir>/usr/share/fonts/opentype/noto</dir>\n"
                              "  <cachedir>%1</cachedir>\n</fontconfig>\n")
                   .arg(fontconfigDir.filePath(QStringLiteral("cache")))
                   .toUtf8());
    conf.close();
    // Set before QApplication is built, so fontconfig reads this file when Qt first loads fonts.
    qputenv("FONTCONFIG_FILE", conf.fileName().toLocal8Bit());

    QApplication app(argc, argv);
    TestFonts test;
    // QTEST_MAIN is not used here because the environment must be set before the application
    // object exists.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fonts.moc"
