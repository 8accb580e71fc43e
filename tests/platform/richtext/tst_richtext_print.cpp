/*
 * Tests printing of rich documents through the page-layout and plain print objects, and through
 * the print preview window. Helpers turn each output into lines that can be compared. layoutLines
 * reads the body's laid-out lines and assigns them to pages, screenLines captures the text the
 * page painter draws at 96 dpi, and the PDF helpers read files written through QPrinter using
 * poppler's command-line tools. The break tests build long A5 documents with buildLongDocument and
 * require the same lines on the same pages in every output. The preview tests share TThreePages, a
 * three-page document created before each window, so it outlives that window.
 */
#include "RichTestSupport.h"
#include "TestEnv.h"

#include "platform/richtext/PagePreview.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichLayout.h"
#include "platform/richtext/RichPrint.h"
#include "platform/richtext/editor/SRDocEdit.h"
#include "printing/PreviewFrm.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

namespace {

// Lines of the laid-out body per page, as the layout broke them.
QVector<QStringList> layoutLines(TRichDocument &d)
{
    // Format runs first so that PageCount and the block layouts below match the current content
    // and page setup.
    d.Format();
    // There is one list per page; a line whose page index reaches PageCount is dropped rather than
    // growing the vector.
    QVector<QStringList> pages(d.PageCount());
    const double pageHeight = d.body()->pageSize().height();
    auto *layout = d.body()->documentLayout();
    for (QTextBlock b = d.body()->begin(); b.isValid(); b = b.next()) {
        const QRectF br = layout->blockBoundingRect(b);
        for (int i = 0; i < b.layout()->lineCount(); ++i) {
            const QTextLine line = b.layout()->lineAt(i);
            // A line belongs to the page that holds its vertical middle. With a page height of
            // 1000, a block top of 950, line y 30 and height 40, the middle is 1000, so the line
            // goes to page 1.
            const int page = int((br.top() + line.y() + line.height() / 2) / pageHeight);
            const QString s = squeeze(b.text().mid(line.textStart(), line.textLength()));
            // Lines that squeeze to nothing never count, just as screenLines skips empty pieces.
            if (!s.isEmpty() && page < pages.size())
                pages[page] << s;
        }
    }
    return pages;
}

// Lines drawn on a 96 dpi screen device through the page painter.
QStringList screenLines(const TRichPrint &print, int page)
{
    const QSizeF mm = print.SheetSizeMm();
    // The capture device is the sheet at 96 dpi, so 148 mm becomes qRound(148 / 25.4 * 96) = 559
    // pixels.
    TTextCaptureDevice dev(qRound(mm.width() / 25.4 * 96), qRound(mm.height() / 25.4 * 96));
    {
        // The painter lives in its own scope so painting has ended before the captured pieces are
        // read.
        QPainter p(&dev);
        print.PaintPage(p, page, QRectF(0, 0, dev.width(), dev.height()));
    }
    auto pieces = dev.engine().pieces;
    // Pieces are put in reading order. When their y values, rounded to half pixels, differ, they
    // are ordered by y; otherwise by x. stable_sort keeps equal pieces in drawing order.
    std::stable_sort(pieces.begin(), pieces.end(), [](const auto &a, const auto &b) {
        return qRound(a.y * 2) != qRound(b.y * 2) ? a.y < b.y : a.x < b.x;
    });
    QStringList lines;
    double lastY = -1e9;
    for (const auto &piece : pieces) {
        const QString s = squeeze(piece.text);
        // Qt hands over whole paragraphs; what falls outside the sheet is clipped, not shown.
        if (s.isEmpty() || piece.y < 0 || piece.y > dev.height())
            continue;
        // A piece within half a pixel of the previous piece's y joins the current line; otherwise
        // it starts a new one. lastY starts far off, so the first kept piece always opens a line.
        if (qAbs(piece.y - lastY) > 0.5 || lines.isEmpty())
            lines << s;
        else
            lines.last() += s;
        lastY = piece.y;
    }
    return lines;
}

// Builds paragraph n: the label 第n段 followed by 3 + n % 7 phrases, starting at phrase n % 6, the
// first ending in 。 and then alternating with ，. For n = 9 that is five phrases starting with
// words[3].
QString longParagraph(int n)
{
    static const QString words[] = {QStringLiteral("感谢您在本店购买"),   QStringLiteral("商品已经发出"),
                                    QStringLiteral("祝您生活愉快"),       QStringLiteral("欢迎再次光临"),
                                    QStringLiteral("如有问题请联系我们"), QStringLiteral("小店会继续努力")};
    QString s = QStringLiteral("第%1段").arg(n);
    for (int i = 0; i < 3 + n % 7; ++i)
        s += words[(n + i) % 6] + (i % 2 ? QStringLiteral("，") : QStringLiteral("。"));
    return s;
}

// Fills the body with paragraphs on an A5 sheet with the header hidden. Font sizes cycle through
// 11, 14, 17 and 20 so that line heights vary from page to page.
void buildLongDocument(TRichDocument &d, int paragraphs)
{
    TPageSetup p;
    p.setFormat(pfA5);
    p.headerVisible = false;
    d.SetPageSetup(p);
    QTextCursor c(d.body());
    for (int i = 0; i < paragraphs; ++i) {
        // A block is inserted only between paragraphs, so the body has no empty first block.
        if (i > 0)
            c.insertBlock();
        c.insertText(longParagraph(i), handFormat(11 + i % 4 * 3));
    }
}

// Prints to a PDF file through a high-resolution printer whose resolution is then set to dpi; the
// result is Print's own success flag.
bool printToPdf(TRichPrint &print, const QString &file, int dpi,
                const QString &title = QStringLiteral("测试"), int copies = 1, bool collate = true)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(dpi);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    return print.Print(printer, title, copies, collate);
}

QString pdfInfo(const QString &file, const QString &key)
{
    // Reads the "Key: value" line of pdfinfo's output; a key that is absent yields an empty
    // string.
    const QString info = popplerOut(QStringLiteral("pdfinfo"), {file});
    const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(key),
                                QRegularExpression::MultilineOption);
    return re.match(info).captured(1).trimmed();
}

// x of the first word on page 1, in points.
double firstWordX(const QString &file)
{
    const QString html = popplerOut(QStringLiteral("pdftotext"),
                                    {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                     QStringLiteral("-l"), QStringLiteral("1"), file, QStringLiteral("-")});
    const QRegularExpression re(QStringLiteral("<word xMin=\"([0-9.]+)\""));
    // The smallest xMin over every word is the left text edge of the page; 1e9 remains when the
    // page has no words.
    double best = 1e9;
    auto it = re.globalMatch(html);
    while (it.hasNext())
        best = qMin(best, it.next().captured(1).toDouble());
    return best;
}

// Ink of a picture: the sum of how dark each pixel is.
double inkOf(const QImage &image)
{
    // Each pixel adds 255 minus its grey level, so white adds nothing and black adds 255.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    double ink = 0;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar *line = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x)
            ink += 255 - line[x];
    }
    return ink;
}

// A line of the handwriting font (one weight only), bold or not, on A6.
void oneWeightLine(TRichDocument &d, bool bold)
{
    // An A6 sheet with the handwriting face at 16 points; only the weight differs between the two
    // calls.
    TPageSetup page;
    page.setFormat(pfA6);
    d.SetPageSetup(page);
    QTextCharFormat f = handFormat(16);
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    QTextCursor(d.body()).insertText(QStringLiteral("感谢您的惠顾祝您生活愉快"), f);
}

// Page 1 as the screen shows it at 100 %.
QImage screenPage(const TRichPrint &print)
{
    const QSizeF mm = print.SheetSizeMm();
    // Same 96 dpi sheet size as screenLines, filled white so only drawn content adds ink.
    QImage image(qRound(mm.width() / 25.4 * 96), qRound(mm.height() / 25.4 * 96), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    print.PaintPage(p, 0, QRectF(0, 0, image.width(), image.height()));
    return image;
}

// Page 1 of a PDF rendered at 96 dpi.
QImage pdfPage(const QString &pdf)
{
    const QString base = pdf + QStringLiteral(".page");
    // With -singlefile and -gray, pdftoppm writes base.pgm with no page suffix, which the QImage
    // below loads; if nothing was written, the image is null.
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-gray"),
                       QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"), pdf, base});
    return QImage(base + QStringLiteral(".pgm"));
}

// Left and right edge of the first word on page 1 of a PDF, in points.
QPair<double, double> firstWordSpan(const QString &pdf)
{
    const QString html = popplerOut(QStringLiteral("pdftotext"),
                                    {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                     QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    // Takes the first word in pdftotext's output order, not the leftmost, and relies on the xMin,
    // yMin, xMax attribute order; with no match both edges read as 0.
    const QRegularExpression re(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\""));
    const QRegularExpressionMatch m = re.match(html);
    return {m.captured(1).toDouble(), m.captured(2).toDouble()};
}

} // namespace

class TestRichPrint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sheetOnPrinterPaper_data();
    void sheetOnPrinterPaper();
    void backgroundPlacement_data();
    void backgroundPlacement();
    void sameBreaksOnScreenAndPrinters();
    void sheetGapKeepsBreaks();
    void printMergedLetterToPdf();
    void printCopiesAndCollation_data();
    void printCopiesAndCollation();
    void plainPrintUsesPrinterPaper();
    void emptyDocumentPrintsNothing();
    void oneWeightFontBoldAlike();
    void previewPagingAndZoom();
    void previewZoomBox_data();
    void previewZoomBox();
    void previewPrints();
    void showPreviewIsModal();

private:
    // Created once in initTestCase; previewPrints sets its printToPdf prompt answer.
    std::unique_ptr<TTestEnv> m_env;
};

void TestRichPrint::initTestCase()
{
    m_env = std::make_unique<TTestEnv>();
    // Every test relies on the handwriting face for layout and ink measures, so the run stops here
    // without it.
    QVERIFY2(QFontDatabase::families().contains(handFont()), "fonts-arphic-ukai is not installed");
}

void TestRichPrint::sheetOnPrinterPaper_data()
{
    QTest::addColumn<QSizeF>("sheet");
    QTest::addColumn<QSizeF>("paper");
    QTest::addColumn<QRectF>("target");
    // Expected rectangles are in millimetres on the paper and are compared within 0.1. A5 on A4 is
    // centred at (210 - 148) / 2 = 31 and (297 - 210) / 2 = 43.5.
    QTest::newRow("same") << QSizeF(148, 210) << QSizeF(148, 210) << QRectF(0, 0, 148, 210);
    // A sheet only 0.4 mm wider than the paper is expected at the origin at paper size, not shrunk
    // and centred.
    QTest::newRow("within half a mm") << QSizeF(148.4, 210) << QSizeF(148, 210) << QRectF(0, 0, 148, 210);
    // Larger than the paper: scaled down to fit, centred, never cut off.
    QTest::newRow("A3 on A4") << QSizeF(297, 420) << QSizeF(210, 297)
                              << QRectF(0, 0.0500, 210, 296.9); // 297 * 210/297 = 210, 420 * 0.7071
    // The scale is min(210 / 300, 297 / 100) = 0.7, giving 210 x 70, centred at (297 - 70) / 2 =
    // 113.5.
    QTest::newRow("wide on portrait") << QSizeF(300, 100) << QSizeF(210, 297) << QRectF(0, 113.5, 210, 70);
    // Smaller: its own size, centred.
    QTest::newRow("A5 on A4") << QSizeF(148, 210) << QSizeF(210, 297) << QRectF(31, 43.5, 148, 210);
}

void TestRichPrint::sheetOnPrinterPaper()
{
    QFETCH(QSizeF, sheet);
    QFETCH(QSizeF, paper);
    QFETCH(QRectF, target);
    const QRectF got = FitSheetOnPaper(sheet, paper);
    // Each edge is checked within 0.1 mm; the failure message shows the rectangle actually
    // returned.
    QVERIFY2(qAbs(got.x() - target.x()) < 0.1 && qAbs(got.y() - target.y()) < 0.1 &&
                 qAbs(got.width() - target.width()) < 0.1 && qAbs(got.height() - target.height()) < 0.1,
             qPrintable(
                 QStringLiteral("%1,%2 %3x%4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
    // Proportions are kept.
    QVERIFY(qAbs(got.width() / got.height() - sheet.width() / sheet.height()) < 0.01);
}

void TestRichPrint::backgroundPlacement_data()
{
    QTest::addColumn<int>("placement");
    QTest::addColumn<int>("count");
    QTest::addColumn<QRectF>("first");
    // A 96 dpi picture of 96 x 48 pixels is 720 x 360 device pixels; the sheet 2000 x 1000.
    QTest::newRow("centred") << int(bpCentered) << 1 << QRectF(640, 320, 720, 360);
    // Centred places the 720 x 360 picture at (2000 - 720) / 2 = 640 and (1000 - 360) / 2 = 320.
    QTest::newRow("top-left") << int(bpTopLeft) << 1 << QRectF(0, 0, 720, 360);
    QTest::newRow("stretched") << int(bpStretched) << 1 << QRectF(0, 0, 2000, 1000);
    // Tiling covers 2000 x 1000 with 720 x 360 tiles: three columns at 0, 720 and 1440 and three
    // rows at 0, 360 and 720 make 9 rects.
    QTest::newRow("tiled") << int(bpTiled) << 9 << QRectF(0, 0, 720, 360);
}

void TestRichPrint::backgroundPlacement()
{
    QFETCH(int, placement);
    QFETCH(int, count);
    QFETCH(QRectF, first);
    QImage img(96, 48, QImage::Format_RGB32);
    // At 96 / 0.0254 dots per metre the picture is one inch by half an inch, which the expected
    // rects give as 720 x 360.
    img.setDotsPerMeterX(qRound(96 / 0.0254));
    img.setDotsPerMeterY(qRound(96 / 0.0254));
    const auto rects = PagePainter::backgroundRects(img, TBackgroundPlacement(placement), QSizeF(2000, 1000));
    QCOMPARE(rects.size(), count);
    QVERIFY(qAbs(rects.first().left() - first.left()) < 0.5 && qAbs(rects.first().top() - first.top()) < 0.5);
    QVERIFY(qAbs(rects.first().width() - first.width()) < 0.5);
    // A one-pixel tile does not turn into millions of draws.
    QImage dot(1, 1, QImage::Format_RGB32);
    // A 1 x 1 picture's tile list must stay within 201 x 201 = 40401 rects, however small the
    // tile.
    QVERIFY(PagePainter::backgroundRects(dot, bpTiled, QSizeF(2000, 1000)).size() <= 201 * 201);
}

void TestRichPrint::sameBreaksOnScreenAndPrinters()
{
    TRichDocument d;
    // Sixty A5 paragraphs give at least four pages, so breaks between pages are tested more than
    // once.
    buildLongDocument(d, 60);
    const QVector<QStringList> layout = layoutLines(d);
    QVERIFY2(layout.size() >= 4, "the document should run over several pages");

    TPageLayoutPrint print(&d);
    // The print object must report the same page count as the layout it prints from.
    QCOMPARE(print.PageCount(), int(layout.size()));
    // Screen: what the page painter draws on a 96 dpi device, page by page.
    for (int page = 0; page < layout.size(); ++page) {
        const QStringList screen = screenLines(print, page);
        QCOMPARE(screen, layout[page]);
    }

    // Printers at two resolutions: the same lines on the same pages.
    QTemporaryDir tmp;
    for (int dpi : {600, 1200}) {
        const QString pdf = tmp.filePath(QStringLiteral("long%1.pdf").arg(dpi));
        // Both 600 and 1200 dpi must give the layout's pages and lines; the resolution may not
        // move a break.
        QVERIFY(printToPdf(print, pdf, dpi));
        const QStringList pages = pdfPages(pdf);
        QCOMPARE(pages.size(), int(layout.size()));
        for (int page = 0; page < pages.size(); ++page)
            QCOMPARE(squeezedLines(pages[page]), layout[page]);
    }
}

void TestRichPrint::sheetGapKeepsBreaks()
{
    // A page view's gap between sheets changes where pages lie, never what is on them.
    TRichDocument d;
    buildLongDocument(d, 40);
    const QVector<QStringList> plain = layoutLines(d);
    d.SetSheetGap(20);
    // The gap, given in 96 dpi screen pixels, is added to each page's height in layout units: 20 /
    // 96 * RichLayout::Dpi on top of the sheet height.
    QCOMPARE(d.body()->pageSize().height(), d.SheetSizeDev().height() + 20.0 / 96 * RichLayout::Dpi);
    // Taller pages over the same sheet content must keep every line on its page.
    QCOMPARE(layoutLines(d), plain);
    TPageLayoutPrint print(&d);
    QCOMPARE(print.PageCount(), int(plain.size()));
    QCOMPARE(d.SheetGap(), 20.0); // printing does not take the gap away
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath(QStringLiteral("gap.pdf"));
    QVERIFY(printToPdf(print, pdf, 600));
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), int(plain.size()));
    for (int page = 0; page < pages.size(); ++page)
        QCOMPARE(squeezedLines(pages[page]), plain[page]);
    // A5 is 148 / 25.4 * 72 ≈ 419.5 by 210 / 25.4 * 72 ≈ 595.3 points, which pdfinfo shows as 420
    // x 595.
    QVERIFY(pdfInfo(pdf, QStringLiteral("Page size")).startsWith(QStringLiteral("420 x 595")));
}

void TestRichPrint::printMergedLetterToPdf()
{
    // The print run's path: stored bytes -> document -> merge -> one job.
    TRichDocument tpl;
    buildFullDocument(tpl);
    // The template goes through SaveNative and LoadNative, so the letter is built from stored
    // bytes.
    const QByteArray stored = tpl.SaveNative();

    TRichDocument letter;
    QVERIFY(letter.LoadNative(stored));
    // Returning nullopt leaves an item's text as it is; only texts holding #姓名# are replaced.
    letter.TransformItemTexts([](const QString &t) -> std::optional<QString> {
        if (!t.contains(QStringLiteral("#姓名#")))
            return std::nullopt;
        return QString(t).replace(QStringLiteral("#姓名#"), QStringLiteral("张三"));
    });
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath(QStringLiteral("letter.pdf"));
    TPageLayoutPrint print(&letter);
    QVERIFY(printToPdf(print, pdf, 600, QStringLiteral("张三")));
    // All pages are joined before searching, so a phrase split across a page break is still found.
    const QString text = squeeze(pdfPages(pdf).join(QString()));
    // NFKC turns the full-width colon into an ASCII one.
    QVERIFY2(text.contains(QStringLiteral("亲爱的张三:感谢")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("页眉Header")));
    QVERIFY(text.contains(QStringLiteral("页脚")));
    QVERIFY2(text.contains(QStringLiteral("1.一")) && text.contains(QStringLiteral("2.二")),
             qPrintable(text));

    // The plain print object prints the same letter's text, numbering and picture (its copy of
    // the document keeps lists and resources), without header and footer.
    TPlainPrint plain;
    plain.AssignSource(&letter);
    const QString plainPdf = tmp.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(printToPdf(plain, plainPdf, 600, QStringLiteral("张三")));
    const QString plainText = squeeze(pdfPages(plainPdf).join(QString()));
    QVERIFY(plainText.contains(QStringLiteral("亲爱的张三:感谢")));
    QVERIFY(plainText.contains(QStringLiteral("1.一")) && plainText.contains(QStringLiteral("2.二")));
    QVERIFY(!plainText.contains(QStringLiteral("页眉")));
    const QString images = popplerOut(QStringLiteral("pdfimages"), {QStringLiteral("-list"), plainPdf});
    QVERIFY2(images.contains(QStringLiteral(" 24 ")) && images.contains(QStringLiteral(" 16 ")),
             qPrintable(images));
    // The title passed to Print becomes the PDF's Title entry.
    QCOMPARE(pdfInfo(pdf, QStringLiteral("Title")), QStringLiteral("张三"));
    // Landscape B5 of the template: 250 x 176 mm.
    // Qt's PDF writer rounds the page to whole points.
    QVERIFY2(pdfInfo(pdf, QStringLiteral("Page size")).startsWith(QStringLiteral("709 x 499")),
             qPrintable(pdfInfo(pdf, QStringLiteral("Page size"))));

    const QString fonts = popplerOut(QStringLiteral("pdffonts"), {pdf});
    bool embedded = false;
    for (const QString &line : fonts.split(u'\n')) {
        if (!line.contains(QStringLiteral("UKai")))
            continue;
        const QStringList cols = line.split(u' ', Qt::SkipEmptyParts);
        // pdffonts gives one font per line. The embedded flag is read five columns from the end
        // because earlier columns may contain spaces. The last UKai line decides.
        embedded = cols.size() >= 6 && cols[cols.size() - 5] == QStringLiteral("yes");
    }
    QVERIFY2(embedded, qPrintable(fonts));
}

void TestRichPrint::printCopiesAndCollation_data()
{
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<QString>("order");
    QTest::newRow("one") << 1 << true << QStringLiteral("AB");
    QTest::newRow("collated") << 2 << true << QStringLiteral("ABAB");
    QTest::newRow("uncollated") << 3 << false << QStringLiteral("AAABBB");
    // A copy count of 0 is expected to print once, like 1.
    QTest::newRow("zero copies means one") << 0 << true << QStringLiteral("AB");
}

void TestRichPrint::printCopiesAndCollation()
{
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(QString, order);
    TRichDocument d;
    QTextCursor c(d.body());
    // Page A holds AAA. The block inserted with PageBreak_AlwaysBefore starts page B, so each
    // page's first character names it.
    c.insertText(QStringLiteral("AAA"), handFormat(20));
    QTextBlockFormat br;
    br.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    c.insertBlock(br);
    c.insertText(QStringLiteral("BBB"));
    TPageLayoutPrint print(&d);
    QCOMPARE(print.PageCount(), 2);
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath(QStringLiteral("c.pdf"));
    QVERIFY(printToPdf(print, pdf, 600, QStringLiteral("份数"), copies, collate));
    QString got;
    for (const QString &page : pdfPages(pdf))
        got += squeeze(page).trimmed().left(1);
    QCOMPARE(got, order);
}

void TestRichPrint::plainPrintUsesPrinterPaper()
{
    TRichDocument d;
    buildLongDocument(d, 30);
    TPageSetup p = d.PageSetup();
    p.setFormat(pfA4);
    // A 3 cm left margin on A4 should put the layout print's first word about 30 / 25.4 * 72 ≈ 85
    // points from the edge.
    p.leftCm = 3.0;
    p.headerVisible = true;
    d.SetPageSetup(p);
    // Header text is set so that the plain print can be checked for leaving it out.
    QTextCursor(d.header()).insertText(QStringLiteral("页眉不在普通打印里"));
    d.SetBackground(testPicture(10, 10, 0));

    QTemporaryDir tmp;
    TPageLayoutPrint layoutPrint(&d);
    const QString a4 = tmp.filePath(QStringLiteral("layout.pdf"));
    QVERIFY(printToPdf(layoutPrint, a4, 600));
    QVERIFY(qAbs(firstWordX(a4) - 30.0 / 25.4 * 72) < 2);
    QVERIFY2(squeeze(pdfPages(a4).join(QString())).contains(QStringLiteral("页眉不在普通打印里")),
             qPrintable(pdfPages(a4).value(0)));

    TPlainPrint plain;
    plain.AssignSource(&d);
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(600);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString a5 = tmp.filePath(QStringLiteral("plain.pdf"));
    printer.setOutputFileName(a5);
    // The plain print gets an A5 printer while the document is A4; its output must follow the
    // printer.
    printer.setPageSize(QPageSize(QPageSize::A5));
    QVERIFY(plain.Print(printer, QStringLiteral("王小明"), 1, true));
    // Its left text edge is expected near 20 / 25.4 * 72 ≈ 56.7 points, not at the document's 3
    // cm.
    QVERIFY(qAbs(firstWordX(a5) - 20.0 / 25.4 * 72) < 2);
    QVERIFY(pdfInfo(a5, QStringLiteral("Page size")).startsWith(QStringLiteral("420 x 595")));
    QCOMPARE(pdfInfo(a5, QStringLiteral("Title")), QStringLiteral("王小明"));
    const QString text = squeeze(pdfPages(a5).join(QString()));
    QVERIFY(!text.contains(QStringLiteral("页眉不在普通打印里")));
    QVERIFY(text.contains(QStringLiteral("第29段")));
    // A5 holds less text per page than A4, so the plain print needs more pages.
    QVERIFY(plain.PageCount() > layoutPrint.PageCount());
    // The document keeps its own set-up for the editor.
    QCOMPARE(d.PageSetup(), p);
    // Plain printing must not leave the body laid out for the printer's paper.
    QCOMPARE(d.body()->pageSize(), p.sheetSizeDev());
}

void TestRichPrint::emptyDocumentPrintsNothing()
{
    // A print object with no source document fails, reports an error and writes no file.
    TPageLayoutPrint none;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    QTemporaryDir tmp;
    printer.setOutputFileName(tmp.filePath(QStringLiteral("x.pdf")));
    QVERIFY(!none.Print(printer, QStringLiteral("x")));
    QVERIFY(!none.LastError().isEmpty());
    QCOMPARE(none.PageCount(), 0);
    QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("x.pdf"))));
    // An empty document still has its one sheet.
    TRichDocument d;
    TPageLayoutPrint print(&d);
    QCOMPARE(print.PageCount(), 1);
    // A printer without a queue (none set up on this machine) is a failure, not silence.
    QPrinter native;
    // An empty printer name with the native format is expected to fail with an error message.
    native.setOutputFormat(QPrinter::NativeFormat);
    native.setPrinterName(QString());
    QVERIFY(!print.Print(native, QStringLiteral("x")));
    QVERIFY(!print.LastError().isEmpty());
}

namespace {
// Three pages, each starting with its page name; later blocks start new pages through the shared
// page-break block format.
struct TThreePages
{
    // Declared before print, so the document is built first and destroyed last, after the print
    // object that points at it.
    TRichDocument doc;
    TPageLayoutPrint print;
    TThreePages()
    {
        QTextCursor c(doc.body());
        c.insertText(QStringLiteral("第一页"), handFormat(20));
        QTextBlockFormat br;
        br.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        c.insertBlock(br);
        c.insertText(QStringLiteral("第二页"));
        c.insertBlock(br);
        c.insertText(QStringLiteral("第三页"));
        // The source is assigned only once the content is in place.
        print.AssignSource(&doc);
    }
};
} // namespace

void TestRichPrint::oneWeightFontBoldAlike()
{
    // The handwriting font has one weight: bold is made up, and must be made up the same way on
    // the screen (the editor and the previews paint through the page painter) and on paper.
    QTemporaryDir tmp;
    // Index 0 holds the regular run and index 1 the bold run.
    double screenInk[2], paperInk[2];
    QPair<double, double> paperSpan[2];
    double laidOut[2], editorInk[2];
    for (int bold = 0; bold < 2; ++bold) {
        TRichDocument d;
        oneWeightLine(d, bold);
        {
            // The editor lives in its own scope, so it is gone before the print object for the
            // same document is made.
            TSRDocEdit edit;
            edit.setRichDocument(&d);
            edit.resize(900, 700);
            edit.setZoomPercent(100);
            edit.show();
            QVERIFY(QTest::qWaitForWindowExposed(&edit));
            // Focus is cleared before grabbing so that a text caret adds no ink.
            edit.clearFocus();
            editorInk[bold] = inkOf(edit.viewport()->grab().toImage());
        }
        TPageLayoutPrint print(&d);
        screenInk[bold] = inkOf(screenPage(print));
        const QString pdf = tmp.filePath(QStringLiteral("w%1.pdf").arg(bold));
        QVERIFY(printToPdf(print, pdf, 600));
        paperInk[bold] = inkOf(pdfPage(pdf));
        paperSpan[bold] = firstWordSpan(pdf);
        const QTextLine line = d.body()->firstBlock().layout()->lineAt(0);
        // naturalTextWidth is in layout units at RichLayout::Dpi per inch; multiplying by 72 / Dpi
        // gives points to compare with the PDF's word span.
        laidOut[bold] = line.naturalTextWidth() * 72.0 / RichLayout::Dpi;
    }
    // Gains compare bold ink with regular ink. Bold must add over 10 % ink on screen, and the
    // screen and paper gains must agree within 10 % of the paper gain.
    const double screenGain = screenInk[1] / screenInk[0];
    const double paperGain = paperInk[1] / paperInk[0];
    // Differences rather than ratios are used because the editor's grab includes the sheet and
    // rulers: bold's extra ink in the editor over bold's extra ink in the page painting.
    const double editorGain = (editorInk[1] - editorInk[0]) / (screenInk[1] - screenInk[0]);
    QVERIFY2(screenGain > 1.1, qPrintable(QString::number(screenGain)));
    QVERIFY2(qAbs(screenGain - paperGain) < 0.1 * paperGain,
             qPrintable(QStringLiteral("screen %1, paper %2").arg(screenGain).arg(paperGain)));
    // The editor adds as much ink for bold as the preview does (its sheet and rulers are the same
    // in both grabs, so only the text's share differs).
    QVERIFY2(editorGain > 0.85 && editorGain < 1.15, qPrintable(QString::number(editorGain)));
    // The glyphs take the same room on paper as in the layout the screen shows.
    for (int bold = 0; bold < 2; ++bold)
        QVERIFY2(qAbs((paperSpan[bold].second - paperSpan[bold].first) - laidOut[bold]) < 0.5,
                 qPrintable(QStringLiteral("pdf %1, layout %2")
                                .arg(paperSpan[bold].second - paperSpan[bold].first)
                                .arg(laidOut[bold])));
}

void TestRichPrint::previewPagingAndZoom()
{
    TThreePages three;
    QCOMPARE(three.print.PageCount(), 3);
    TfrmPreview w;
    w.Attach(&three.print, QStringLiteral("调用者的标题"));
    w.showNormal();
    w.resize(900, 700);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("打印预览"));
    QCOMPARE(w.FPrintTitle, QStringLiteral("调用者的标题"));
    // The window keeps its own title and stores the caller's for printing. The zoom box starts at
    // 75 % and holds seven entries followed by page width and whole page.
    QCOMPARE(w.Label1->text(), QStringLiteral("第1页/共3页"));
    QCOMPARE(w.cmb->currentText(), QStringLiteral("75%"));
    QCOMPARE(w.cmb->count(), 9);
    QCOMPARE(w.cmb->itemText(7), QStringLiteral("页宽"));
    QCOMPARE(w.cmb->itemText(8), QStringLiteral("整页"));

    struct Step
    {
        QPushButton *button;
        int page;
    };
    // The expected pages require Button4 to go to the last page, Button3 forward, Button2 back and
    // Button1 to the first. Forward on page 3 and back on page 1 stay put.
    const QVector<Step> steps = {{w.Button4, 3}, {w.Button3, 3}, {w.Button2, 2}, {w.Button2, 1},
                                 {w.Button2, 1}, {w.Button3, 2}, {w.Button1, 1}};
    for (const Step &s : steps) {
        QTest::mouseClick(s.button, Qt::LeftButton);
        QCOMPARE(w.rvpp->CurrentPage(), s.page);
        QCOMPARE(w.Label1->text(), QStringLiteral("第%1页/共3页").arg(s.page));
    }
    // Paging shows the page: its top is in view.
    w.Button4Click();
    // The viewport's rectangle in scene units shows where the view is scrolled.
    const QRectF visible = w.rvpp->mapToScene(w.rvpp->viewport()->rect()).boundingRect();
    const double sheetH = RichLayout::mmToDev(297);
    // Each A4 sheet is RichLayout::mmToDev(297) tall. After going to page 3, the view's top must
    // lie within one inch (RichLayout::Dpi) below the top of the third sheet.
    QVERIFY(visible.top() > 2 * sheetH && visible.top() < 2 * sheetH + RichLayout::Dpi);

    // The grab is written to the temporary directory for viewing by hand; nothing reads it back.
    w.grab().save(QDir::tempPath() + QStringLiteral("/scrivora_preview.png"));
}

void TestRichPrint::previewZoomBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("zoom");
    QTest::newRow("80") << QStringLiteral("80") << 80.0;
    QTest::newRow("150%") << QStringLiteral(" 150% ") << 150.0;
    // Outer blanks are trimmed, and a % is accepted only right after the digits. Text that does
    // not parse, and zero, give MinZoomPercent; values above the range clamp to MaxZoomPercent. -1
    // and -2 stand for the page-width and whole-page entries.
    QTest::newRow("letters") << QStringLiteral("abc") << TPagePreview::MinZoomPercent;
    QTest::newRow("blank before %") << QStringLiteral("150 %") << TPagePreview::MinZoomPercent;
    QTest::newRow("zero") << QStringLiteral("0") << TPagePreview::MinZoomPercent;
    QTest::newRow("too big") << QStringLiteral("9000") << TPagePreview::MaxZoomPercent;
    QTest::newRow("page width") << QStringLiteral("页宽") << -1.0;
    QTest::newRow("whole page") << QStringLiteral("整页") << -2.0;
}

void TestRichPrint::previewZoomBox()
{
    QFETCH(QString, typed);
    QFETCH(double, zoom);
    TThreePages three;
    TfrmPreview w;
    w.Attach(&three.print, QString());
    w.showNormal();
    w.resize(900, 700);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.cmb->setFocus();
    w.cmb->setEditText(typed);
    // Return in the line edit commits the typed text.
    QTest::keyClick(w.cmb->lineEdit(), Qt::Key_Return);
    const double got = w.rvpp->ZoomPercent();
    if (zoom >= 0) {
        QCOMPARE(got, zoom);
    } else {
        // The fitted sheet fills the view's width (or the whole view) on this screen.
        const QSizeF sheetPx = QSizeF(210, 297) / 25.4 * w.rvpp->logicalDpiX() * got / 100;
        const QSize vp = w.rvpp->viewport()->size();
        // The on-screen sheet is A4 in inches times the logical dpi times the zoom; 210 mm at 96
        // dpi and 100 % is about 794 pixels. Page width must be between 85 % and 100 % of the
        // viewport width. Whole page must fit both ways and fill over 80 % of one of them.
        if (zoom == -1) {
            QCOMPARE(w.rvpp->ZoomMode(), TPagePreview::Zoom::PageWidth);
            QVERIFY(sheetPx.width() <= vp.width() && sheetPx.width() > vp.width() * 0.85);
        } else {
            QCOMPARE(w.rvpp->ZoomMode(), TPagePreview::Zoom::FullPage);
            QVERIFY(sheetPx.height() <= vp.height() && sheetPx.width() <= vp.width());
            QVERIFY(sheetPx.height() > vp.height() * 0.8 || sheetPx.width() > vp.width() * 0.8);
        }
    }
    // In every mode the box afterwards shows the zoom in force, rounded, with %.
    QCOMPARE(w.cmb->currentText(), QString::number(qRound(got)) + u'%');
}

void TestRichPrint::previewPrints()
{
    TThreePages three;
    TfrmPreview w;
    w.Attach(&three.print, QStringLiteral("别的标题"));
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath(QStringLiteral("preview.pdf"));
    // An empty printToPdf answer cancels the print prompt, so no file appears.
    m_env->prompts().printToPdf = QString();
    w.Button5Click();
    QVERIFY(!QFileInfo::exists(pdf)); // cancelled
    m_env->prompts().printToPdf = pdf;
    QTest::mouseClick(w.Button5, Qt::LeftButton);
    // Reset to the cancelling answer used above.
    m_env->prompts().printToPdf = QString();
    // The PDF title is the preview's own, not the one given to Attach.
    QCOMPARE(pdfInfo(pdf, QStringLiteral("Title")), QStringLiteral("预览"));
    QCOMPARE(pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("3"));
    QVERIFY(squeeze(pdfPages(pdf).value(2)).contains(QStringLiteral("第三页")));
}

void TestRichPrint::showPreviewIsModal()
{
    TThreePages three;
    QString label;
    bool modal = false;
    // Queued before ShowPreview, this runs once ShowPreview's modal loop processes events. It
    // finds the active modal window, goes to the last page, reads the label and closes the window,
    // which lets ShowPreview return.
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<TfrmPreview *>(QApplication::activeModalWidget());
        if (!w)
            return;
        modal = w->isModal();
        w->Button4Click();
        label = w->Label1->text();
        w->close();
    });
    ShowPreview(&three.print, QStringLiteral("模板"));
    // modal starts false, so a preview that never became the active modal window fails here.
    QVERIFY(modal);
    QCOMPARE(label, QStringLiteral("第3页/共3页"));
    // The print object is the caller's and still works.
    QCOMPARE(three.print.PageCount(), 3);
}

QTEST_MAIN(TestRichPrint)
#include "tst_richtext_print.moc"
