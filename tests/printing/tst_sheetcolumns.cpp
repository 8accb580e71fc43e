// Any column of the order export as a placeholder: the columns kept with a task, the fixed names of
// the order fields, empty placeholders counted, down to the printed letters. A plain graphics
// application, no widgets, a real database file, a real xlsx export and a real PDF read back.
#include "OrderXlsx.h"
#include "PdfTools.h"

#include "customers/ColumnMemory.h"
#include "customers/OrderSheet.h"
#include "customers/RecipientTable.h"
#include "data/Compression.h"
#include "data/SheetColumns.h"
#include "data/UntDbConnect.h"
#include "platform/grid/TColumnTable.h"
#include "platform/richtext/RichDocument.h"
#include "platform/sheet/SheetReader.h"
#include "platform/ui/AppPaths.h"
#include "platform/ui/Clock.h"
#include "printing/LetterMerge.h"
#include "printing/PrintRun.h"
#include "printing/TaskCommands.h"
#include "printing/TaskStore.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextStream>
#include <QThread>

namespace {
const QString HandFont = QStringLiteral("AR PL UKai CN");
// The text #今天# merges to when passed to MergeItemText; it is the same day init fixes the clock
// to.
const QString Today = QStringLiteral("2024.03.10");

// 16-point hand-font format; the bold variant lets placeholderAcrossFormats split one placeholder
// over two formats.
QTextCharFormat hand(bool bold = false)
{
    QTextCharFormat format;
    format.setFontFamilies({HandFont});
    format.setFontPointSize(16);
    if (bold)
        format.setFontWeight(QFont::Bold);
    return format;
}

// A recipient of a sheet with the headers "宝贝标题", "Lineitem name", "买家留言".
LetterMerge::TLetterValues buyer()
{
    // The name keeps its surrounding spaces so the placeholders rows can show #姓名# printing it
    // trimmed.
    LetterMerge::TLetterValues values = LetterMerge::TLetterValues::Named(QStringLiteral("  李四 "));
    values.fields[OrderFields::DealCode] = QStringLiteral("T1001");
    values.fields[OrderFields::ReceiverAddress] = QStringLiteral("杭州市西湖区");
    values.fields[OrderFields::Mobile] = QStringLiteral("13800000000");
    values.fields[OrderFields::CreateTime] = QStringLiteral("2024-03-05 14:22:11");
    // Headers and values pair by position: 宝贝标题 gets 手写明信片, Lineitem name gets Ink, 买家留言 is empty,
    // a column also named 姓名 holds a value the fixed name overrides, and a column without a header
    // holds x.
    values.setColumns({QStringLiteral("宝贝标题"), QStringLiteral("Lineitem name"),
                       QStringLiteral("买家留言"), QStringLiteral("姓名"), QString()},
                      {QStringLiteral("手写明信片"), QStringLiteral("Ink"), QString(),
                       QStringLiteral("别的名字"), QStringLiteral("x")});
    return values;
}

// A database with one template holding `text`.
class TDatabase
{
public:
    // Builds a new database file holding template XH 1 with `text` in the hand format, marked
    // default with c_Default 1; a failed check returns early and leaves the template unstored.
    explicit TDatabase(const QString &text) : m_con(path())
    {
        QString why;
        QVERIFY2(Database::createDatabase(path(), &why), qPrintable(why));
        QVERIFY(m_con.ensureOpen(&why));
        TRichDocument doc;
        QTextCursor(doc.body()).insertText(text, hand());
        QByteArray stream = doc.SaveNative();
        CompressStream(stream, 2);
        QSqlQuery mail(m_con.database());
        mail.prepare(QStringLiteral("INSERT INTO Tab_Mail (XH, Title, Status, c_Default, ContentStream) "
                                    "VALUES (1, '感谢信', 1, 1, ?)"));
        mail.addBindValue(stream);
        QVERIFY2(mail.exec(), qPrintable(mail.lastError().text()));
    }
    QString path() const { return m_dir.filePath(QStringLiteral("Quillpost.mdb")); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    TADOConnection &con() { return m_con; }
    QString scalar(const QString &sql)
    {
        QSqlQuery query(m_con.database());
        return query.exec(sql) && query.next() ? query.value(0).toString() : QString();
    }

    // A task of `sheet` as the new-task window stores it: every column, product rows merged.
    TNewTask createTask(const QString &sheet, bool merge)
    {
        // Opens the sheet, maps its columns, fills the recipient table, merging rows of one order
        // when `merge` is set, and stores the sheet's header with the task; on any failure the
        // test is failed and a default TNewTask comes back.
        TNewTask task;
        QString error;
        const auto reader = OrderSheet::open(sheet, &error);
        if (!reader) {
            // qFail records the failure but does not leave this function, hence the explicit
            // return.
            QTest::qFail(qPrintable(error), __FILE__, __LINE__);
            return task;
        }
        const TOrderColumns columns = OrderSheet::columnsOf(*reader);
        TColumnTable rows = RecipientTable::make();
        OrderSheet::fillTable(*reader, columns, merge, rows);
        TaskStore::TTaskDraft draft;
        draft.mailID = 1;
        draft.mail = QStringLiteral("感谢信");
        // Stored with the task so SheetColumns::header can give it back for that task later.
        draft.sheetHeader = OrderSheet::headerOf(*reader, columns);
        if (!TaskStore::CreateTask(m_con, draft, rows, task, &error))
            QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        return task;
    }

private:
    // Declared before m_con so the directory exists when the constructor builds m_con from path().
    QTemporaryDir m_dir;
    TADOConnection m_con;
};

// Prints the task to `pdf` on a thread of its own, as a window does.
void printToPdf(TPrintRun &run, int taskXH, const QString &pdf)
{
    run.setTaskXH(taskXH);
    run.setMailXH(1);
    run.setTargetSetup([pdf](TPrintTarget &target) {
        target.pdfFile = pdf;
        return true;
    });
    // qWaitFor runs the event loop while polling, and processEvents after the join delivers what
    // is still queued, so the run's signals reach this thread before the checks.
    QThread *thread = QThread::create([&run] { run.Execute(); });
    thread->start();
    QVERIFY(QTest::qWaitFor([thread] { return thread->isFinished(); }, 120000));
    delete thread;
    QCoreApplication::processEvents();
    QVERIFY2(run.LastError().isEmpty(), qPrintable(run.LastError()));
}

// pdftotext gives some CJK characters as compatibility forms.
QString pdfText(const QString &text)
{
    // Expected text goes through the same normalization and compaction as the page text, so both
    // sides compare alike.
    return PdfTools::Compact(text.normalized(QString::NormalizationForm_KC));
}
} // namespace

class TestSheetColumns : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Each test sees the same fixed clock; cleanup puts the real clock back so the fixed one does
    // not leak into later tests.
    void init() { Clock::setFixed(QDateTime(QDate(2024, 3, 10), QTime(9, 0))); }
    void cleanup() { Clock::reset(); }
    void storedTexts();
    void placeholders_data();
    void placeholders();
    void placeholderAcrossFormats();
    void unknownUnlessASheetHasIt();
    void exportPrintsEachBuyersPurchase();
    void deletedWithTheirTask();
    void newTaskStreamsEveryColumn();
    void readSheetAllColumns();
};

void TestSheetColumns::initTestCase()
{
    QVERIFY2(QFontDatabase::families().contains(HandFont), "fonts-arphic-ukai is not installed");
}

void TestSheetColumns::storedTexts()
{
    // Whatever a cell holds comes back as it was, empty cells included.
    const QList<QStringList> cases{
        {},
        {QString()},
        {QString(), QString()},
        {QStringLiteral("a\tb"), QStringLiteral("c\\n"), QStringLiteral("第一行\n第二行\r")},
        {QStringLiteral("\\"), QString(), QStringLiteral("\\t")}};
    for (const QStringList &texts : cases) {
        const QStringList back = SheetColumns::decode(SheetColumns::encode(texts));
        // A list of one empty text is stored as nothing, like no list.
        QCOMPARE(back, texts == QStringList{QString()} ? QStringList() : texts);
    }
}

void TestSheetColumns::placeholders_data()
{
    // Columns: template text, its merged text, and the placeholders told as empty, in the order
    // told.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("empty");
    const auto row = [](const char *tag, const QString &text, const QString &expected,
                        const QStringList &empty) { QTest::newRow(tag) << text << expected << empty; };
    row("column", QStringLiteral("感谢您选购#宝贝标题#"), QStringLiteral("感谢您选购手写明信片"), {});
    // Case, an underscore for the space, and full-width letters and # signs all still match the
    // header Lineitem name, so both placeholders print Ink.
    row("header told as recognition tells it",
        QStringLiteral("#lineitem_NAME# ＃Ｌｉｎｅｉｔｅｍ Ｎａｍｅ＃"), QStringLiteral("Ink Ink"), {});
    // Order number, address, mobile and order time come from the fixed order fields whatever
    // header they had, and #今天# prints Today.
    row("fixed names whatever the sheet called them",
        QStringLiteral("#订单编号#|#收货地址#|#手机#|#下单时间#|#今天#"),
        QStringLiteral("T1001|杭州市西湖区|13800000000|2024-03-05 14:22:11|") + Today, {});
    // #姓名# prints the trimmed name rather than the column named 姓名, and #姓# its first character.
    row("name trimmed, the fixed name before a column of that name", QStringLiteral("[#姓名#][#姓#]"),
        QStringLiteral("[李四][李]"), {});
    // An empty column value and an unset fixed field print nothing; each is told once, as first
    // typed, so the full-width repeat of #买家留言# adds no entry.
    row("empty values print nothing and are told once, as typed",
        QStringLiteral("“#买家留言#”#邮编#＃买家留言＃"), QStringLiteral("“”"),
        {QStringLiteral("#买家留言#"), QStringLiteral("#邮编#")});
    // A header this sheet lacks, or a name with a space inside, is left as typed.
    row("not a column of this sheet", QStringLiteral("#宝贝数量# #姓 名#"),
        QStringLiteral("#宝贝数量# #姓 名#"), {});
    // Merged text is not scanned again: the inner placeholder is replaced and the outer # signs
    // stay.
    row("one pass", QStringLiteral("##宝贝标题##"), QStringLiteral("#手写明信片#"), {});
}

void TestSheetColumns::placeholders()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QStringList, empty);
    QStringList told;
    // The plain-text merge and MergeLetter on a rich document must give the same text and the same
    // empty placeholders.
    QCOMPARE(LetterMerge::MergeItemText(text, buyer(), true, Today, &told), expected);
    QCOMPARE(told, empty);
    TRichDocument doc;
    QTextCursor(doc.body()).insertText(text, hand());
    QCOMPARE(MergeLetter(doc, buyer(), true), empty);
    QCOMPARE(doc.body()->toPlainText(), expected);
}

void TestSheetColumns::placeholderAcrossFormats()
{
    TRichDocument doc;
    QTextCursor cursor(doc.body());
    // The placeholder #宝贝标题# is split over a normal and a bold run.
    cursor.insertText(QStringLiteral("您买的#宝贝"), hand());
    cursor.insertText(QStringLiteral("标题#"), hand(true));
    cursor.insertText(QStringLiteral("到了"), hand());
    MergeLetter(doc, buyer(), true);
    const QTextBlock block = doc.body()->firstBlock();
    QCOMPARE(block.text(), QStringLiteral("您买的手写明信片到了"));
    // The text put in takes the format of the placeholder's first character.
    QTextCursor probe(doc.body());
    // Three characters come before the merged text, so position 5 reads the format of its second
    // character, which must be normal weight although the placeholder's second half was bold.
    probe.setPosition(block.position() + 5);
    QCOMPARE(probe.charFormat().fontWeight(), int(QFont::Normal));
    QCOMPARE(probe.charFormat().fontFamilies().toStringList(), QStringList{HandFont});
}

void TestSheetColumns::unknownUnlessASheetHasIt()
{
    // #收货地址# is a fixed field name and known without a sheet; the other three are known only when
    // a sheet's header keys include them.
    const QString text = QStringLiteral("#宝贝标题# #买家留言# #收货地址# #名字#");
    QCOMPARE(
        LetterMerge::UnknownPlaceholders(text),
        (QStringList{QStringLiteral("#宝贝标题#"), QStringLiteral("#买家留言#"), QStringLiteral("#名字#")}));
    const QSet<QString> headers =
        LetterMerge::HeaderKeys({QStringLiteral("宝贝标题"), QStringLiteral("买家留言")});
    QCOMPARE(LetterMerge::UnknownPlaceholders(text, headers), QStringList{QStringLiteral("#名字#")});
    // A header longer than a typo's six characters is still one.
    QCOMPARE(LetterMerge::UnknownPlaceholders(QStringLiteral("#Lineitem name#"),
                                              LetterMerge::HeaderKeys({QStringLiteral("Lineitem name")})),
             QStringList());
}

void TestSheetColumns::exportPrintsEachBuyersPurchase()
{
    // The template uses the name, two sheet columns and one fixed field.
    TDatabase db(
        QStringLiteral("亲爱的#姓名#：感谢您选购#宝贝标题#，您的留言“#买家留言#”我们收到了。单号#订单编号#"));
    // Starting on the database changes nothing: the tables come with the first task.
    QVERIFY(!SheetColumns::exist(db.con()));
    const QString sheet = db.file(QStringLiteral("orders.xlsx"));
    // The order number under a header the fixed name does not use; one order of two products.
    writeOrderXlsx(sheet, {{QStringLiteral("订单号"), QStringLiteral("收货人"), QStringLiteral("宝贝标题"),
                            QStringLiteral("买家留言"), QStringLiteral("收货地址")},
                           {QStringLiteral("T1"), QStringLiteral("张三"), QStringLiteral("钢笔"),
                            QStringLiteral("请包装好"), QStringLiteral("北京")},
                           {QStringLiteral("T1"), QStringLiteral("张三"), QStringLiteral("墨水"),
                            QStringLiteral("请包装好"), QStringLiteral("北京")},
                           {QStringLiteral("T1"), QStringLiteral("张三"), QStringLiteral("钢笔"), QString(),
                            QStringLiteral("北京")},
                           {QStringLiteral("T2"), QStringLiteral("李四"), QStringLiteral("信纸"), QString(),
                            QStringLiteral("上海")}});
    const TNewTask task = db.createTask(sheet, true);
    // Two letters from four rows, and this first task has now created the column tables.
    QCOMPARE(task.total, 2);
    QVERIFY(SheetColumns::exist(db.con()));
    // The stored header keeps sheet order, so index 2 is the third column; recentHeaders gives the
    // same order.
    QCOMPARE(SheetColumns::header(db.con(), task.xh).value(2), QStringLiteral("宝贝标题"));
    QCOMPARE(SheetColumns::recentHeaders(db.con()).value(3), QStringLiteral("买家留言"));

    const QString pdf = db.file(QStringLiteral("letters.pdf"));
    TPrintRun run(db.path());
    printToPdf(run, task.xh, pdf);
    const QStringList pages = PdfTools::Pages(pdf);
    QCOMPARE(pages.size(), 2);
    QCOMPARE(
        PdfTools::Compact(pages.at(0)),
        pdfText(QStringLiteral("亲爱的张三：感谢您选购钢笔、墨水，您的留言“请包装好”我们收到了。单号T1")));
    QCOMPARE(PdfTools::Compact(pages.at(1)),
             pdfText(QStringLiteral("亲爱的李四：感谢您选购信纸，您的留言“”我们收到了。单号T2")));
    // Only the T2 letter had an empty value, so the note counts one letter and names #买家留言#.
    QCOMPARE(run.EmptyPlaceholderNote(), QStringLiteral("1 封信中有空的占位符（印为空白）：#买家留言#"));

    // A letter printed again or previewed outside the run is the same recipient's.
    const int second = db.scalar(QStringLiteral("SELECT max(ID) FROM Tab_Client")).toInt();
    TRichDocument letter;
    QTextCursor(letter.body()).insertText(QStringLiteral("#宝贝标题#/#收货地址#"), hand());
    QCOMPARE(MergeLetter(letter, LetterMerge::RecipientValues(db.con(), second), true), QStringList());
    QCOMPARE(letter.body()->toPlainText(), QStringLiteral("信纸/上海"));
}

void TestSheetColumns::deletedWithTheirTask()
{
    // Two tasks from one single-row sheet store one client-columns row each; deleting the first
    // must leave only the second task's rows in both column tables.
    TDatabase db(QStringLiteral("#宝贝标题#"));
    const QString sheet = db.file(QStringLiteral("orders.xlsx"));
    writeOrderXlsx(sheet, {{QStringLiteral("订单号"), QStringLiteral("收货人"), QStringLiteral("宝贝标题")},
                           {QStringLiteral("T1"), QStringLiteral("张三"), QStringLiteral("钢笔")}});
    const TNewTask first = db.createTask(sheet, false);
    const TNewTask second = db.createTask(sheet, false);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Tab_ClientColumns")), QStringLiteral("2"));
    QString error;
    QVERIFY2(TaskStore::DeleteTask(db.con(), first.xh, &error), qPrintable(error));
    QCOMPARE(db.scalar(QStringLiteral("SELECT group_concat(TaskID) FROM Tab_ClientColumns")),
             QString::number(second.xh));
    QCOMPARE(db.scalar(QStringLiteral("SELECT group_concat(TaskID) FROM Tab_TaskColumns")),
             QString::number(second.xh));
}

void TestSheetColumns::newTaskStreamsEveryColumn()
{
    TDatabase db(QStringLiteral("#宝贝标题#"));
    // NewTask works through the global frmDbConnect and the program directory, so both point at
    // this database; the scope guard clears them even when a check returns early.
    AppPaths::setProgramDir(QFileInfo(db.path()).absolutePath());
    TfrmDbConnect connect;
    frmDbConnect = &connect;
    const auto restore = qScopeGuard([] {
        frmDbConnect = nullptr;
        AppPaths::setProgramDir(QString());
    });
    QVERIFY(QSqlQuery(db.con().database())
                .exec(QStringLiteral("INSERT INTO Tab_Dir (ID, DirName) VALUES (3, '茶店')")));
    // Runs the new-task command on `sheet`; on exit code 0 it returns the first tab-separated
    // field of its output as the task XH, otherwise -1, with error output flushed into `errors`.
    const auto newTask = [](const QString &sheet, QString *errors) {
        QString outText;
        QTextStream out(&outText), err(errors);
        const int code = TaskCommands::NewTask({QStringLiteral("--sheet"), sheet}, out, err);
        err.flush();
        return code == 0 ? outText.section(u'\t', 0, 0).toInt() : -1;
    };

    // Read as it streams: a summary row left out, a repeated code of two buyers told, an
    // unreadable time told and left empty, every column kept.
    const QString sheet = db.file(QStringLiteral("orders.xlsx"));
    // T1 belongs to two buyers, so it is warned about and not merged; the unreadable time is told;
    // the 合计 row is dropped, leaving three recipients.
    writeOrderXlsx(sheet, {{QStringLiteral("订单号"), QStringLiteral("收货人"), QStringLiteral("下单时间"),
                            QStringLiteral("宝贝标题")},
                           {QStringLiteral("T1"), QStringLiteral("张三"), QStringLiteral("下周二"),
                            QStringLiteral("钢笔")},
                           {QStringLiteral("T1"), QStringLiteral("李四"), QString(), QStringLiteral("墨水")},
                           {QStringLiteral("T2"), QStringLiteral("王五"), QString(), QStringLiteral("信纸")},
                           {QStringLiteral("合计"), QString(), QString(), QStringLiteral("3")}});
    QString errors;
    const int streamed = newTask(sheet, &errors);
    QVERIFY2(streamed == 0, qPrintable(errors));
    QCOMPARE(errors, QStringLiteral("警告：1 个订单的编码在表格中出现多次，每一行都会打印一封信\n"
                                    "1 行的下单时间无法识别，已留空\n"));
    // The first task gets XH 0, three recipients and directory 3.
    QCOMPARE(db.scalar(QStringLiteral("SELECT Total || '/' || DirID FROM Tab_Task WHERE XH = 0")),
             QStringLiteral("3/3"));
    // Each client's stored Texts are its cells joined by tabs, the unreadable time kept as typed,
    // and the three clients are joined by |.
    QCOMPARE(db.scalar(QStringLiteral("SELECT group_concat(c.Texts, '|') FROM Tab_Client t JOIN "
                                      "Tab_ClientColumns c ON c.ClientID = t.ID WHERE t.TaskID = 0")),
             QStringLiteral("T1\t张三\t下周二\t钢笔|T1\t李四\t\t墨水|T2\t王五\t\t信纸"));

    // Under a title row the sheet is read whole, to the same effect.
    writeOrderXlsx(sheet, {{QStringLiteral("订单导出 2024-03-01 至 2024-03-07")},
                           {QStringLiteral("订单号"), QStringLiteral("收货人"), QStringLiteral("宝贝标题")},
                           {QStringLiteral("T3"), QStringLiteral("赵六"), QStringLiteral("钢笔")}});
    errors.clear();
    const int whole = newTask(sheet, &errors);
    // The second task gets XH 1 and gives no warning.
    QCOMPARE(whole, 1);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    // SheetColumns reads through connect.con, the connection the command used, and the header
    // found below the title row is the one stored.
    QCOMPARE(SheetColumns::header(connect.con, whole).value(2), QStringLiteral("宝贝标题"));
    // The newest client's values hold 钢笔 under the key HeaderKey makes from 宝贝标题.
    QCOMPARE(LetterMerge::RecipientValues(connect.con,
                                          db.scalar(QStringLiteral("SELECT max(ID) FROM Tab_Client")).toInt())
                 .columns.value(LetterMerge::HeaderKey(QStringLiteral("宝贝标题"))),
             QStringLiteral("钢笔"));
}

void TestSheetColumns::readSheetAllColumns()
{
    QTemporaryDir dir;
    const QString sheet = dir.filePath(QStringLiteral("orders.xlsx"));
    // One order of two products; a column without a header, and a header named twice.
    writeOrderXlsx(sheet, {{QStringLiteral("订单号"), QStringLiteral("收货人"), QStringLiteral("宝贝标题"),
                            QString(), QStringLiteral("宝贝标题")},
                           {QStringLiteral("T1"), QStringLiteral("张三"), QStringLiteral("钢笔\t黑"),
                            QStringLiteral("x"), QStringLiteral("1")},
                           {QStringLiteral("T1"), QStringLiteral("张三"), QStringLiteral("墨水"), QString(),
                            QStringLiteral("2")}});
    // Runs the read-sheet command with `options`; on failure the result carries the error text so
    // the compare shows why.
    const auto readSheet = [&sheet](const QStringList &options) {
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        const int code = OrderSheet::runReadSheet(QStringList{sheet} + options, out, err);
        out.flush();
        return code == 0 ? outText : QStringLiteral("failed: ") + errText;
    };
    // --all-columns gives tab-separated rows with the header first, a tab inside a cell written as
    // \t and the headerless column left empty.
    QCOMPARE(readSheet({QStringLiteral("--all-columns")}),
             QStringLiteral("订单号\t收货人\t宝贝标题\t\t宝贝标题\n"
                            "T1\t张三\t钢笔\\t黑\tx\t1\n"
                            "T1\t张三\t墨水\t\t2\n"));
    // Merged with --json, the two rows become one object; the headerless column is keyed by its
    // letter D, the repeated header by its name and letter E, and values are joined by 、 while an
    // empty one adds nothing.
    QCOMPARE(
        readSheet(
            {QStringLiteral("--all-columns"), QStringLiteral("--merge-repeats"), QStringLiteral("--json")}),
        QStringLiteral("[{\"订单号\":\"T1\",\"收货人\":\"张三\",\"宝贝标题\":\"钢笔\\t黑、墨水\",\"D\":\"x\","
                       "\"宝贝标题 (E)\":\"1、2\"}]\n"));
}

int main(int argc, char *argv[])
{
    // Only a QGuiApplication, with no widgets.
    QGuiApplication app(argc, argv);
    TestSheetColumns test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sheetcolumns.moc"
