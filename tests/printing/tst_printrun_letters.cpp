// The printed letter: the template's page and paper, new templates' page options, previews, hands.
#include "ModalDialogs.h"
#include "PdfTools.h"
#include "PrintRunFixtures.h"
#include "TestEnv.h"

#include "data/UntDbConnect.h"
#include "platform/grid/TDataGrid.h"
#include "platform/richtext/PageSetup.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichPrint.h"
#include "printing/LetterMerge.h"
#include "printing/PreviewFrm.h"
#include "printing/UntAddTask.h"
#include "printing/UntPrintTask.h"
#include "printing/UntPrintThread.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

using namespace PrintRunFixtures;
using PdfTools::Compact;
using PdfTools::RunTool;

namespace {
// Words of page 1 as pdftotext -bbox reports them: text, xMin, yMin (points).
struct TWord
{
    QString text;
    double x, y;
};
// Runs pdftotext on page 1 only (-f 1 -l 1) with output to stdout ("-"), then scans the
// bounding-box output with a regex. The result is empty when the tool prints no word elements.
QList<TWord> pdfWords(const QString &pdf)
{
    const QString html = RunTool(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                  QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    // The pattern expects xMin before yMin inside each word tag. Any further attributes, such as
    // xMax, are skipped by [^>]*. Group 1 is xMin, group 2 is yMin and group 3 is the text.
    const QRegularExpression re(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    QList<TWord> words;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // The text is NFKC-normalized so that compatibility forms compare equal to the plain
        // literals the tests search for. The groups are reordered to match the field order of
        // TWord.
        words.append({m.captured(3).normalized(QString::NormalizationForm_KC), m.captured(1).toDouble(),
                      m.captured(2).toDouble()});
    }
    return words;
}

// The lines of page 1 without their white space: where the lines break.
QStringList pdfLines(const QString &pdf)
{
    QStringList lines;
    // value(0) yields an empty string when the PDF has no pages, so the result is then an empty
    // list rather than an out-of-range access.
    for (const QString &line : PdfTools::Pages(pdf).value(0).split(QLatin1Char('\n')))
        if (!Compact(line).isEmpty())
            lines << Compact(line);
    return lines;
}

QSizeF pdfPageSize(const QString &pdf)
{
    // Matches the "W x H pts" part of the Page size line. With no match it returns a default
    // QSizeF, whose sides are -1, so every tolerance check on it fails.
    const QRegularExpression re(QStringLiteral("([0-9.]+) x ([0-9.]+) pts"));
    const auto m = re.match(PdfTools::Info(pdf, QStringLiteral("Page size")));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

int pdfImageCount(const QString &pdf)
{
    // pdfimages -list: two header lines, then one line per image.
    const QStringList lines = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // SkipEmptyParts stops a trailing newline from counting as an image. For example, 3 lines give
    // 1 image; a tool failure that prints fewer than 2 lines gives 0 rather than a negative count.
    return int(qMax<qsizetype>(0, lines.size() - 2));
}

// Larger than an A5 sheet at its natural size: it covers the margins too.
QImage paperPicture()
{
    // 900x700 px at one colour; letterPaperPrintsOnlyWhenAsked samples this exact colour at a
    // margin pixel, and newTemplatePageOptions expects this exact size back from the stored
    // template.
    QImage paper(900, 700, QImage::Format_RGB32);
    paper.fill(qRgb(250, 230, 200));
    return paper;
}

// The number new-template reports for the template it made.
int newTemplate(const QStringList &args)
{
    QString err, out;
    // Only the first tab-separated field of standard output is read as the template number; a
    // non-numeric field converts to 0.
    const int rc = runCommand(QStringList{QStringLiteral("new-template")} + args, &err, &out);
    if (rc != 0) {
        qWarning("%s", qPrintable(err));
        // -1 marks failure; callers check for first >= 0 and for strictly increasing numbers.
        return -1;
    }
    return out.section(QLatin1Char('\t'), 0, 0).toInt();
}
} // namespace

class TestPrintRunLetters : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void lettersTakeTheTemplatesPage();
    void letterPaperPrintsOnlyWhenAsked_data();
    void letterPaperPrintsOnlyWhenAsked();
    void newTemplatePageOptions();
    void previewsShowRealLetters();
    void eachRecipientHasOneHand();
};

void TestPrintRunLetters::initTestCase()
{
    // Fails rather than skips when HandFont is missing, because the hand-written rendering that
    // eachRecipientHasOneHand compares depends on that font.
    QVERIFY2(QFontDatabase::families().contains(HandFont), "fonts-arphic-ukai is not installed");
}

void TestPrintRunLetters::lettersTakeTheTemplatesPage()
{
    TTestEnv env;
    TRichDocument design;
    designA5Letter(design);
    addTemplateBytes(1, compressed(design));
    // Template 1 is stored compressed, and task 1 uses template 1 with a single recipient, so the
    // PDF's first page is that recipient's letter.
    addTask(env, 1, 1, people({QStringLiteral("欧阳明月")}));
    const QString run = env.dir() + QStringLiteral("/run.pdf");
    QString err;
    // --pdf sends the run to a file instead of a printer, so page size and word positions can be
    // read back with the Poppler tools.
    QCOMPARE(
        runCommand({QStringLiteral("print-task"), QStringLiteral("1"), QStringLiteral("--pdf"), run}, &err),
        0);

    // A5 landscape, as designed, not the printer's A4 portrait.
    const QSizeF size = pdfPageSize(run);
    // 1 pt tolerance around the A5 landscape size in points; on failure the raw Page size line is
    // shown.
    QVERIFY2(qAbs(size.width() - 595.3) < 1 && qAbs(size.height() - 419.5) < 1,
             qPrintable(PdfTools::Info(run, QStringLiteral("Page size"))));
    // The text starts at the 30 mm margin (85 pt); the header stands 0.8 cm (23 pt) from the top
    // edge, as in the editor.
    const QList<TWord> words = pdfWords(run);
    QVERIFY(!words.isEmpty());
    // Starts far to the right so that the minimum over all words is the leftmost text edge.
    double left = 1e9;
    for (const TWord &w : words) {
        left = qMin(left, w.x);
        // Only the header word may lie near the top: 0.8 cm = 0.8 × 72 / 2.54 ≈ 22.7 pt, with ±4.
        // Every other word must lie below 80 pt, so body text never rides up into the header band.
        if (w.text.contains(QStringLiteral("抬头")))
            QVERIFY2(qAbs(w.y - 22.7) < 4, qPrintable(QString::number(w.y)));
        else
            QVERIFY2(w.y > 80, qPrintable(w.text + QLatin1Char(' ') + QString::number(w.y)));
    }
    // 30 mm × 72 / 25.4 ≈ 85.04 pt, checked with ±3 pt.
    QVERIFY2(qAbs(left - 85.0) < 3, qPrintable(QString::number(left)));

    // Line for line what the template's own "直接打印" gives for the same merged text.
    TRichDocument letter;
    // Copies the design through its native form, so merging into the copy leaves the design
    // untouched.
    QVERIFY(letter.LoadNative(design.SaveNative()));
    MergeLetter(letter, QStringLiteral("欧阳明月"), true);
    TPageLayoutPrint direct(&letter);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString directPdf = env.dir() + QStringLiteral("/direct.pdf");
    printer.setOutputFileName(directPdf);
    // The direct path renders through TPageLayoutPrint into its own PDF, giving a second rendering
    // of the same merged text to compare against.
    QVERIFY(direct.Print(printer, QStringLiteral("预览")));
    const QStringList lines = pdfLines(run);
    // Requires at least 4 lines so that equal line lists are a meaningful check of where lines
    // break, not two near-empty pages.
    QVERIFY2(lines.size() >= 4, qPrintable(lines.join(QLatin1Char('|'))));
    QCOMPARE(lines, pdfLines(directPdf));
    QVERIFY(lines.join(QString()).contains(QStringLiteral("亲爱的欧阳明月")));
}

void TestPrintRunLetters::letterPaperPrintsOnlyWhenAsked_data()
{
    // Each row gives the template's own flag, an optional print-task option overriding it, and the
    // number of embedded images expected in the PDF.
    QTest::addColumn<bool>("templateAsks");
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("images");
    QTest::newRow("not asked") << false << QString() << 0;
    QTest::newRow("not asked, --background") << false << QStringLiteral("--background") << 1;
    QTest::newRow("asked") << true << QString() << 1;
    QTest::newRow("asked, --no-background") << true << QStringLiteral("--no-background") << 0;
}

void TestPrintRunLetters::letterPaperPrintsOnlyWhenAsked()
{
    QFETCH(bool, templateAsks);
    QFETCH(QString, option);
    QFETCH(int, images);
    TTestEnv env;
    TRichDocument design;
    designA5Letter(design);
    design.SetBackground(paperPicture());
    design.SetPrintBackground(templateAsks);
    addTemplateBytes(1, compressed(design));
    addTask(env, 1, 1, people({QStringLiteral("张三")}));
    const QString pdf = env.dir() + QStringLiteral("/bg.pdf");
    QStringList args{QStringLiteral("print-task"), QStringLiteral("1"), QStringLiteral("--pdf"), pdf};
    if (!option.isEmpty())
        args << option;
    // The printed background appears in the PDF as one image; without it the page holds no images.
    QCOMPARE(runCommand(args), 0);
    QCOMPARE(pdfImageCount(pdf), images);

    // The screen shows the paper either way: it is what the letter is designed on.
    TRichDocument letter;
    QVERIFY(letter.LoadNative(design.SaveNative()));
    TPageLayoutPrint print(&letter);
    // 420x297 px is twice an A5 landscape sheet in millimetres, so PaintPage maps page 0 onto the
    // whole image.
    QImage sheet(420, 297, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    print.PaintPage(painter, 0, QRectF(0, 0, 420, 297));
    painter.end();
    // Pixel (3,3) lies in the margin, which the oversized paper picture covers. It must carry the
    // paper colour even in rows where printing the background is off.
    QCOMPARE(sheet.pixel(3, 3), qRgb(250, 230, 200));
}

void TestPrintRunLetters::newTemplatePageOptions()
{
    TTestEnv env;
    const QString text = env.dir() + QStringLiteral("/letter.txt");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The text between the # marks is the field replaced by each recipient's name;
    // previewsShowRealLetters checks that no # survives merging.
    file.write("亲爱的#姓名#：谢谢您。");
    file.close();
    const QString png = env.dir() + QStringLiteral("/paper.png");
    QVERIFY(paperPicture().save(png));

    // Margins are given in millimetres in the order left, top, right, bottom: 30,25,20,15 become
    // 3.0, 2.5, 2.0 and 1.5 cm below. Landscape swaps the 16开 sides to 26.0 × 18.4 cm.
    const int first = newTemplate(
        {QStringLiteral("--title"), QStringLiteral("信"), QStringLiteral("--from"), text,
         QStringLiteral("--page"), QStringLiteral("16开"), QStringLiteral("--landscape"),
         QStringLiteral("--margins"), QStringLiteral("30,25,20,15"), QStringLiteral("--background"), png,
         QStringLiteral("--print-background"), QStringLiteral("--hand"), QStringLiteral("medium")});
    QVERIFY(first >= 0);
    TRichDocument doc;
    TPrintThread::LoadTemplate(frmDbConnect->con, first, doc);
    const TPageSetup &page = doc.PageSetup();
    QCOMPARE(page.widthCm, 26.0);
    QCOMPARE(page.heightCm, 18.4);
    // PaperChoiceOf maps the stored width and height back to an index into PaperChoices, so the
    // landscape sheet is still recognised as the named format.
    QCOMPARE(PaperChoices().at(PaperChoiceOf(page)).name, QStringLiteral("16开"));
    QCOMPARE(page.leftCm, 3.0);
    QCOMPARE(page.topCm, 2.5);
    QCOMPARE(page.rightCm, 2.0);
    QCOMPARE(page.bottomCm, 1.5);
    // The background is stored at its full pixel size, not scaled to the page.
    QCOMPARE(doc.Background().size(), QSize(900, 700));
    QVERIFY(doc.PrintBackground());
    QCOMPARE(doc.HandLevel(), THandLevel::Medium);

    // A named format keeps its format; a size in millimetres is a custom sheet as it lies.
    const int a5 = newTemplate({QStringLiteral("--title"), QStringLiteral("A5"), QStringLiteral("--from"),
                                text, QStringLiteral("--page"), QStringLiteral("a5")});
    // Template numbers grow with each creation, so each later template gets a larger number.
    QVERIFY(a5 > first);
    TPrintThread::LoadTemplate(frmDbConnect->con, a5, doc);
    QCOMPARE(doc.PageSetup().format, pfA5);
    QCOMPARE(doc.PageSetup().widthCm, 14.8);
    // Without --print-background or --hand, the defaults are no printed paper and no hand.
    QVERIFY(!doc.PrintBackground());
    QCOMPARE(doc.HandLevel(), THandLevel::None);
    const int wide = newTemplate({QStringLiteral("--title"), QStringLiteral("宽"), QStringLiteral("--from"),
                                  text, QStringLiteral("--page"), QStringLiteral("200x100")});
    QVERIFY(wide > a5);
    TPrintThread::LoadTemplate(frmDbConnect->con, wide, doc);
    QCOMPARE(doc.PageSetup().format, pfCustom);
    QCOMPARE(doc.PageSetup().widthCm, 20.0);
    QCOMPARE(doc.PageSetup().heightCm, 10.0);

    // Each bad argument list is paired with a fragment its error message must contain. All of them
    // must end with exit code 2, the usage error. A --page with no value falls through to the
    // general usage text.
    const QList<QPair<QStringList, QString>> bad{
        {{QStringLiteral("--page"), QStringLiteral("A10")}, QStringLiteral("不认识的纸张")},
        {{QStringLiteral("--page"), QStringLiteral("10x300")}, QStringLiteral("20 到 1000")},
        {{QStringLiteral("--margins"), QStringLiteral("10,10,10")}, QStringLiteral("页边距")},
        {{QStringLiteral("--margins"), QStringLiteral("110,10,100,10")}, QStringLiteral("页边距太大")},
        {{QStringLiteral("--page")}, QStringLiteral("用法")},
        {{QStringLiteral("--hand"), QStringLiteral("middle")}, QStringLiteral("手写效果应是")},
    };
    QString err;
    for (const auto &[extra, message] : bad) {
        QVERIFY2(runCommand(QStringList{QStringLiteral("new-template"), QStringLiteral("--title"),
                                        QStringLiteral("坏"), QStringLiteral("--from"), text} +
                                extra,
                            &err) == 2,
                 qPrintable(extra.join(QLatin1Char(' '))));
        QVERIFY2(err.contains(message), qPrintable(err));
    }
    // A picture that cannot be read is a failure of the file, not of the command's use.
    QCOMPARE(runCommand({QStringLiteral("new-template"), QStringLiteral("--title"), QStringLiteral("坏"),
                         QStringLiteral("--from"), text, QStringLiteral("--background"), text},
                        &err),
             1);
    QVERIFY2(err.contains(QStringLiteral("不能读取信签图片")), qPrintable(err));
    // Only the three successful commands (first, a5 and wide) added templates; none of the failing
    // ones left a row behind.
    QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM Tab_Mail")), QStringLiteral("3"));
}

void TestPrintRunLetters::previewsShowRealLetters()
{
    TTestEnv env;
    TRichDocument design;
    designA5Letter(design);
    addTemplateBytes(1, compressed(design));
    TFrmPrintTask page;
    const int row =
        page.AddTaskRow(addTask(env, 1, 1, people({QStringLiteral("张三"), QStringLiteral("李四")})));
    // Selects the task's row and refreshes the toolbar, because the preview action is checked as
    // enabled before it is triggered.
    page.gridTask->SelectRow(row);
    page.UpdateToolBarState();

    // What the preview window shows: its print object's letter.
    QString shown;
    QSizeF sheet;
    // Records what the preview's print object holds and then rejects the dialog, so the modal call
    // that opened it returns.
    const auto look = [&](TfrmPreview *preview) {
        shown = preview->FSRVPrint->Source()->body()->toPlainText();
        sheet = preview->FSRVPrint->SheetSizeMm();
        preview->reject();
    };
    // Arms the handler before triggering, because the preview opens modally and trigger() only
    // returns after the dialog closes.
    OnNextDialog<TfrmPreview>(look);
    QVERIFY(page.pmmPreview->isEnabled());
    page.pmmPreview->trigger();
    QVERIFY2(shown.startsWith(QStringLiteral("亲爱的张三：")), qPrintable(shown));
    // The sheet must be 210 × 148 mm to within 0.5 mm, the template's A5 landscape page.
    QVERIFY(qAbs(sheet.width() - 210) < 0.5 && qAbs(sheet.height() - 148) < 0.5);

    // The details window previews the selected recipient's letter.
    shown.clear();
    // Nested modal dialogs: inside the details window, row 1 (the second recipient) is selected
    // and a preview handler is armed before btnPreview is clicked.
    OnNextDialog<TfrmAddTask>([&](TfrmAddTask *details) {
        QVERIFY(details->btnPreview->isVisible());
        details->gridClient->SelectRow(1);
        OnNextDialog<TfrmPreview>(look);
        details->btnPreview->click();
        details->reject();
    });
    page.btnShow->click();
    QVERIFY2(shown.startsWith(QStringLiteral("亲爱的李四：")), qPrintable(shown));
    // No # left means every field was merged, not just the first.
    QVERIFY(!shown.contains(QLatin1Char('#')));
}

void TestPrintRunLetters::eachRecipientHasOneHand()
{
    // Two buyers of one name get the same text written by two hands; a buyer's reprint and
    // preview are the letter of the run.
    TTestEnv env;
    TRichDocument design;
    designA5Letter(design);
    design.SetHandLevel(THandLevel::Medium);
    addTemplateBytes(1, compressed(design));
    TFrmPrintTask page;
    // Two recipients with distinct keys D1 and D2 but the same name, so any difference between
    // their pages comes from the hand, not the text.
    const int row = page.AddTaskRow(addTask(
        env, 1, 1,
        {{QStringLiteral("D1"), QStringLiteral("张三")}, {QStringLiteral("D2"), QStringLiteral("张三")}}));
    // Renders each page at 50 dpi in grey with pdftoppm, then loads the files that start with the
    // prefix. Sorting by name keeps page order. Exit codes of pdftoppm are not checked; a failed
    // render shows up as too few images.
    const auto pageImages = [&env](const QString &pdf) {
        const QString prefix = pdf + QStringLiteral("-page");
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-gray"), pdf, prefix});
        QList<QImage> images;
        for (const QString &file : QDir(env.dir()).entryList(
                 {QFileInfo(prefix).fileName() + QStringLiteral("*")}, QDir::Files, QDir::Name))
            images << QImage(env.dir() + QLatin1Char('/') + file);
        return images;
    };

    const QString run = env.dir() + QStringLiteral("/run.pdf");
    // Answering the print prompt with a PDF path sends the window's print run to a file.
    env.prompts().printToPdf = run;
    QCOMPARE(printRow(page, row).size(), 2);
    const QList<QImage> letters = pageImages(run);
    QCOMPARE(letters.size(), 2);
    // The rendered pages differ while the text compared on the next line is identical: each
    // recipient gets their own hand.
    QVERIFY(letters[0] != letters[1]);
    QCOMPARE(PdfTools::Compact(PdfTools::Pages(run).at(0)), PdfTools::Compact(PdfTools::Pages(run).at(1)));

    TfrmAddTask details(&page);
    page.FillDetails(details, row);
    const QString reprint = env.dir() + QStringLiteral("/reprint.pdf");
    env.prompts().printToPdf = reprint;
    details.gridClient->SelectRow(0);
    details.btnReprint->click();
    // The reprint for recipient 0 must be pixel-equal to that recipient's page from the run, so
    // the hand is reproduced rather than drawn anew.
    QCOMPARE(pageImages(reprint), QList<QImage>{letters[0]});

    quint64 previewed = 0;
    OnNextDialog<TfrmPreview>([&previewed](TfrmPreview *preview) {
        // Hand rendering must be offered and on in the preview for a Medium-hand template.
        QVERIFY(preview->chkHand->isVisible() && preview->chkHand->isChecked());
        previewed = preview->FSRVPrint->HandSeed();
        preview->reject();
    });
    details.gridClient->SelectRow(1);
    details.btnPreview->click();
    // The preview's seed must equal the one LetterMerge derives from 1, key D2 and row 1's ID,
    // which ties the preview to the same recipient's hand as the run.
    QCOMPARE(previewed, LetterMerge::HandSeed(1, QStringLiteral("D2"),
                                              details.gridClient->CellInt(1, QStringLiteral("ID"))));
}

QTEST_MAIN(TestPrintRunLetters)
#include "tst_printrun_letters.moc"
