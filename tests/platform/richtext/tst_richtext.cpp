/*
 * Tests the rich-text document used for letters: page set-up and paper names, the item view of the
 * main text (text runs, pictures, list markers), style and paragraph conversions, the list-style
 * pool, the native stream's save and load, and its refusal of damaged or oversized input. It also
 * tests cost estimates, pictures and letter paper, printing, and the preview window. Helpers in
 * the anonymous namespaces build documents, write native streams by hand, and read printed PDFs
 * back through the pdfinfo, pdftotext, pdftoppm, pdfimages and pdffonts tools. These let layout
 * lines, screen lines and PDF text be compared. initTestCase creates m_env before every other
 * slot, and later tests take their directory and prompt answers from it.
 */
#include "RichTestSupport.h"
#include "TestEnv.h"

#include "platform/richtext/DocumentCost.h"
#include "platform/richtext/PagePreview.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichLayout.h"
#include "platform/richtext/RichPrint.h"
#include "platform/richtext/editor/SRDocEdit.h"
#include "printing/PreviewFrm.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QComboBox>
#include <QDataStream>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTextList>
#include <QTimer>
#include <zlib.h>

namespace {

QImage testPicture(int w, int h, QRgb base)
{
    // ARGB32 is set explicitly, so the setPixel values are stored as given.
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, base ^ qRgb(x * 7 % 256, y * 13 % 256, (x + y) % 256));
    return img;
}

// A document holding every kind of content the editor makes.
void buildFullDocument(TRichDocument &d)
{
    // Landscape B5, unequal margins, visible header and footer, and a tiled background that
    // prints. None of these is the default, so a round trip that dropped any of them would show in
    // compareDocuments.
    TPageSetup p;
    p.setFormat(pfB5);
    p.setLandscape(true);
    p.leftCm = 2.0;
    p.topCm = 3.0;
    p.rightCm = 1.8;
    p.bottomCm = 2.2;
    p.headerVisible = true;
    p.footerVisible = true;
    d.SetPageSetup(p);
    d.SetBackground(testPicture(40, 30, qRgb(250, 240, 200)));
    d.SetBackgroundPlacement(bpTiled);
    d.SetPrintBackground(true);

    QTextCursor c(d.body());
    // The #…# text is the placeholder that printMergedLetterToPdf later replaces with a name.
    c.insertText(QStringLiteral("亲爱的#姓名#："), handFormat(16));
    QTextCharFormat bold = handFormat(16);
    bold.setFontWeight(QFont::Bold);
    bold.setForeground(QColor(200, 0, 0));
    bold.setFontOverline(true);
    c.insertText(QStringLiteral("感谢"), bold);
    // QVERIFY inside this void helper returns only from the helper on failure. This is why callers
    // check QTest::currentTestFailed() before going on.
    QVERIFY(d.InsertPicture(c, testPicture(24, 16, qRgb(10, 100, 200)), QStringLiteral("logo")));
    QTextCharFormat deco = handFormat(12);
    deco.setFontItalic(true);
    deco.setFontUnderline(true);
    deco.setBackground(QColor(255, 255, 0));
    deco.setFontStrikeOut(true);
    deco.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    c.insertText(QStringLiteral("您的惠顾 thanks"), deco);

    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // Line spacing is in per cent, where 100 is the default as paragraphConversionAndIndents
    // checks, so 200 is double spacing. The left indent is in screen pixels.
    TRichDocument::SetLineSpacing(centred, 200);
    TRichDocument::SetLeftIndent(centred, 40);
    c.insertBlock(centred, handFormat(18));
    c.insertText(QStringLiteral("居中的一段"));

    // The pool hands out ids in order: bullets get 0 and numbers get 1. itemsOfTheMainText and
    // nativeRoundTrip rely on these values.
    const int bullets = d.AddListStyle(TRichDocument::BulletListStyle(14));
    const int numbers = d.AddListStyle(TRichDocument::NumberListStyle(handFont(), 14));
    c.insertBlock(QTextBlockFormat(), handFormat(14));
    int from = c.position();
    c.insertText(QStringLiteral("第一项"));
    c.insertBlock();
    c.insertText(QStringLiteral("第二项"));
    QTextCursor sel(d.body());
    sel.setPosition(from);
    // The anchor is at the start of the first item and the position at the end of the second, so
    // ApplyListStyle covers both paragraphs.
    sel.setPosition(c.position(), QTextCursor::KeepAnchor);
    d.ApplyListStyle(sel, bullets);
    c.insertBlock(QTextBlockFormat(), handFormat(14));
    from = c.position();
    c.insertText(QStringLiteral("一"));
    c.insertBlock();
    c.insertText(QStringLiteral("二"));
    sel.setPosition(from);
    sel.setPosition(c.position(), QTextCursor::KeepAnchor);
    d.ApplyListStyle(sel, numbers);
    QTextBlockFormat plain;
    TRichDocument::SetLineSpacing(plain, 100);
    // An empty paragraph still gives one item, of kind Text with empty text, as the expected item
    // list shows.
    c.insertBlock(plain, handFormat(12)); // empty paragraph
    c.insertBlock(plain, handFormat(12));
    c.insertText(QStringLiteral("#今天#"));

    QTextCursor h(d.header());
    h.insertText(QStringLiteral("页眉 Header"), handFormat(10));
    h.insertBlock();
    h.insertText(QStringLiteral("页眉列表"));
    // The header takes its list format from the body's pool, so the round trip must keep lists
    // that are shared across parts.
    h.createList(d.ListStyle(bullets)); // a list of the pool in the header
    QTextCursor f(d.footer());
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    f.setBlockFormat(right);
    f.insertText(QStringLiteral("页脚"), handFormat(9));
}

QTextBlockFormat withoutObject(QTextBlockFormat f)
{
    // ObjectIndex numbers the list object inside one QTextDocument. Two documents with equal lists
    // need not agree on it, so it is left out of the comparison.
    f.clearProperty(QTextFormat::ObjectIndex);
    return f;
}

QImage pictureOf(const QTextDocument *doc, const QTextCharFormat &f)
{
    // The picture is looked up by its image name as a resource of the document. Both sides are
    // converted to ARGB32 so the comparison is pixel by pixel, whatever format each side stored.
    return doc->resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name()))
        .value<QImage>()
        .convertToFormat(QImage::Format_ARGB32);
}

void comparePart(const QTextDocument *a, const QTextDocument *b)
{
    // Block counts are compared first, so y stays valid while the loop walks x and y in step.
    QCOMPARE(b->blockCount(), a->blockCount());
    QTextBlock x = a->begin(), y = b->begin();
    for (; x.isValid(); x = x.next(), y = y.next()) {
        QCOMPARE(y.text(), x.text());
        QCOMPARE(withoutObject(y.blockFormat()).properties(), withoutObject(x.blockFormat()).properties());
        QCOMPARE(y.charFormat().properties(), x.charFormat().properties());
        QCOMPARE(bool(y.textList()), bool(x.textList()));
        auto i = x.begin(), j = y.begin();
        for (; !i.atEnd(); ++i, ++j) {
            // Checks that b has a fragment wherever a has one. The atEnd check after the loop
            // rejects extra fragments in b. Together they require equal fragment counts per block.
            QVERIFY(!j.atEnd());
            QCOMPARE(j.fragment().text(), i.fragment().text());
            QCOMPARE(j.fragment().charFormat().properties(), i.fragment().charFormat().properties());
            if (i.fragment().charFormat().isImageFormat())
                QCOMPARE(pictureOf(b, j.fragment().charFormat()), pictureOf(a, i.fragment().charFormat()));
        }
        QVERIFY(j.atEnd());
    }
}

// Every property the native format promises to keep, item by item.
void compareDocuments(const TRichDocument &a, const TRichDocument &b)
{
    // The order is page set-up, background, list pool, the item view, each part block by block,
    // then the merged text. An earlier failure stops the comparison at the first field that
    // differs.
    QCOMPARE(b.PageSetup(), a.PageSetup());
    QCOMPARE(b.BackgroundPlacement(), a.BackgroundPlacement());
    QCOMPARE(b.PrintBackground(), a.PrintBackground());
    QCOMPARE(b.Background().convertToFormat(QImage::Format_ARGB32),
             a.Background().convertToFormat(QImage::Format_ARGB32));
    QCOMPARE(b.ListStyleCount(), a.ListStyleCount());
    for (int i = 0; i < a.ListStyleCount(); ++i)
        QCOMPARE(b.ListStyle(i).properties(), a.ListStyle(i).properties());
    QCOMPARE(b.ItemCount(), a.ItemCount());
    for (int i = 0; i < a.ItemCount(); ++i) {
        // The item view is compared field by field: kind, paragraph start, text, style and list
        // number. A change in how runs split into items is caught even when the text is equal.
        const TRichItem x = a.Item(i), y = b.Item(i);
        QCOMPARE(int(y.kind), int(x.kind));
        QCOMPARE(y.paraStart, x.paraStart);
        QCOMPARE(b.ItemText(i), a.ItemText(i));
        QCOMPARE(b.ItemStyle(i).properties(), a.ItemStyle(i).properties());
        QCOMPARE(b.ItemListNo(i), a.ItemListNo(i));
    }
    comparePart(a.body(), b.body());
    comparePart(a.header(), b.header());
    comparePart(a.footer(), b.footer());
    QCOMPARE(b.ContentText(), a.ContentText());
}

// Lines of the laid-out body per page, as the layout broke them.
QVector<QStringList> layoutLines(TRichDocument &d)
{
    // Format must run first, so PageCount and the block layouts are current before they are read.
    d.Format();
    QVector<QStringList> pages(d.PageCount());
    const double pageHeight = d.body()->pageSize().height();
    auto *layout = d.body()->documentLayout();
    for (QTextBlock b = d.body()->begin(); b.isValid(); b = b.next()) {
        const QRectF br = layout->blockBoundingRect(b);
        for (int i = 0; i < b.layout()->lineCount(); ++i) {
            const QTextLine line = b.layout()->lineAt(i);
            // A line belongs to the page that holds its vertical centre. For example, with a page
            // height of 1000, a line with top 1980 and height 40 has its centre at 2000, which
            // falls on page index 2.
            const int page = int((br.top() + line.y() + line.height() / 2) / pageHeight);
            const QString s = squeeze(b.text().mid(line.textStart(), line.textLength()));
            // Empty lines are dropped. Lines that fall past the counted pages are dropped too, so
            // each page lists only text that a printer would show.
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
    // Millimetres become 96 dpi pixels. For example, a 148 mm width gives 148 / 25.4 * 96 ≈ 559.4,
    // which rounds to 559.
    TTextCaptureDevice dev(qRound(mm.width() / 25.4 * 96), qRound(mm.height() / 25.4 * 96));
    {
        // The painter lives in its own scope, so painting has ended before the captured pieces are
        // read.
        QPainter p(&dev);
        print.PaintPage(p, page, QRectF(0, 0, dev.width(), dev.height()));
    }
    auto pieces = dev.engine().pieces;
    // Pieces whose y rounds to the same half pixel are ordered left to right. Otherwise they are
    // ordered by y. The stable sort keeps equal pieces in the order they were drawn.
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
        // A piece more than half a pixel from the previous one starts a new line. Otherwise its
        // text joins the current line, rebuilding the lines the layout produced.
        if (qAbs(piece.y - lastY) > 0.5 || lines.isEmpty())
            lines << s;
        else
            lines.last() += s;
        lastY = piece.y;
    }
    return lines;
}

QString longParagraph(int n)
{
    static const QString words[] = {QStringLiteral("感谢您在本店购买"),   QStringLiteral("商品已经发出"),
                                    QStringLiteral("祝您生活愉快"),       QStringLiteral("欢迎再次光临"),
                                    QStringLiteral("如有问题请联系我们"), QStringLiteral("小店会继续努力")};
    // Paragraph n starts with its own number and has 3 + n % 7 phrases, so 3 to 9. They start at
    // words[n % 6] and end alternately in "。" (even i) and "，" (odd i). For example, n = 8 gives 4
    // phrases starting at words[2].
    QString s = QStringLiteral("第%1段").arg(n);
    for (int i = 0; i < 3 + n % 7; ++i)
        s += words[(n + i) % 6] + (i % 2 ? QStringLiteral("，") : QStringLiteral("。"));
    return s;
}

void buildLongDocument(TRichDocument &d, int paragraphs)
{
    TPageSetup p;
    p.setFormat(pfA5);
    p.headerVisible = false;
    d.SetPageSetup(p);
    QTextCursor c(d.body());
    for (int i = 0; i < paragraphs; ++i) {
        if (i > 0)
            c.insertBlock();
        // Type sizes cycle 11, 14, 17, 20 points, so line heights vary and page breaks fall at
        // different places.
        c.insertText(longParagraph(i), handFormat(11 + i % 4 * 3));
    }
}

bool printToPdf(TRichPrint &print, const QString &file, int dpi,
                const QString &title = QStringLiteral("测试"), int copies = 1, bool collate = true)
{
    QPrinter printer(QPrinter::HighResolution);
    // setResolution comes after HighResolution, so the job runs at exactly the dpi the caller asks
    // for.
    printer.setResolution(dpi);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    return print.Print(printer, title, copies, collate);
}

QString pdfInfo(const QString &file, const QString &key)
{
    const QString info = popplerOut(QStringLiteral("pdfinfo"), {file});
    // MultilineOption makes ^ and $ match at each "Key: value" line of the tool's output. A
    // missing key gives an empty string.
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
    // Keeps the smallest xMin over all words of page 1, which is the left edge of the leftmost
    // word. If no word is found, 1e9 comes back and the callers' comparisons fail.
    double best = 1e9;
    auto it = re.globalMatch(html);
    while (it.hasNext())
        best = qMin(best, it.next().captured(1).toDouble());
    return best;
}

// The native stream written by hand, for inputs our writer never produces.
struct TStreamParts
{
    quint32 magic = 0x53435244;
    quint16 version = 1;
    quint32 backgroundLen = 0;
    // When set, the bytes are written as a QByteArray, which carries its own length, in place of
    // backgroundLen.
    QByteArray background; // written instead of the bare length when set
    quint32 listCount = 0;
    bool endMarker = true;
};

QByteArray handStream(const TStreamParts &sp, const std::function<void(QDataStream &)> &body)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s << sp.magic << sp.version;
    // The magic and version are written before setVersion. The remaining fields follow with the
    // Qt_6_4 stream version: the page format, its sizes and flags, then the background placement.
    s.setVersion(QDataStream::Qt_6_4);
    s << qint32(pfA4) << 21.0 << 29.7 << false << 1.5 << 2.5 << 1.5 << 1.5 << true << false;
    s << qint32(bpCentered);
    if (sp.background.isEmpty())
        s << sp.backgroundLen;
    else
        s << sp.background;
    s << sp.listCount;
    // The callback writes the main text. Four counts (text styles, paragraph styles, pictures,
    // paragraphs) make up a part, so each emptyPart adds one empty part of four zero counts.
    body(s);
    auto emptyPart = [&] { s << quint32(0) << quint32(0) << quint32(0) << quint32(0); };
    emptyPart();
    emptyPart();
    // Leaving out the trailing marker makes the "no end marker" row, a stream that is otherwise
    // complete.
    if (sp.endMarker)
        s << quint32(0x454E4421);
    return bytes;
}

// Ink of a picture: the sum of how dark each pixel is.
double inkOf(const QImage &image)
{
    // In grayscale, white is 255 and adds no ink, while a black pixel adds 255. For example, ten
    // black pixels on white give 2550.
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
    // RGB32 filled with white, so any ink comes only from what PaintPage draws.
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
    // -singlefile with -gray writes base.pgm for page 1 alone. If the tool fails, the QImage is
    // null and its ink is 0.
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-gray"),
                                                   QStringLiteral("-singlefile"), QStringLiteral("-f"),
                                                   QStringLiteral("1"), pdf, base});
    return QImage(base + QStringLiteral(".pgm"));
}

// Left and right edge of the first word on page 1 of a PDF, in points.
QPair<double, double> firstWordSpan(const QString &pdf)
{
    const QString html = popplerOut(QStringLiteral("pdftotext"),
                                    {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                     QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    // Takes only the first match, which is the first word in the tool's output, not the leftmost
    // one as firstWordX finds.
    const QRegularExpression re(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\""));
    const QRegularExpressionMatch m = re.match(html);
    return {m.captured(1).toDouble(), m.captured(2).toDouble()};
}

} // namespace

class TestRichText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pageFormats_data();
    void pageFormats();
    void pageSetupOrientationAndBounds();
    void sheetOnPrinterPaper_data();
    void sheetOnPrinterPaper();
    void paperNames_data();
    void paperNames();
    void itemsOfTheMainText();
    void itemTextReplacementKeepsStyleAndItems();
    void textConversionSharesStyles();
    void paragraphConversionAndIndents();
    void lists();
    void nativeRoundTrip();
    void nativeFiles();
    void nativeRejectsDamagedStreams();
    void nativeToleratesUnknownStylesAndPictures();
    void nativeAbsurdCounts_data();
    void nativeAbsurdCounts();
    void nativeBounds_data();
    void nativeBounds();
    void layoutCostEstimate_data();
    void layoutCostEstimate();
    void layoutCostRunsOfOneParagraph();
    void nativeStreamTooLongIsRefusedUnread();
    void pictures();
    void picturesOverTheLimitsAreTooLarge();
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
    // Created in initTestCase and kept for every slot. It supplies the temporary directory and the
    // prompt answers used by previewPrints.
    std::unique_ptr<TTestEnv> m_env;
};

void TestRichText::initTestCase()
{
    m_env = std::make_unique<TTestEnv>();
    // Every layout, ink and PDF check below depends on this handwriting font, so the whole test
    // stops at once if it is absent.
    QVERIFY2(QFontDatabase::families().contains(handFont()), "fonts-arphic-ukai is not installed");
}

void TestRichText::pageFormats_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::newRow("A4") << int(pfA4) << 21.0 << 29.7;
    QTest::newRow("A0") << int(pfA0) << 84.1 << 118.9;
    QTest::newRow("A8") << int(pfA8) << 5.2 << 7.4;
    QTest::newRow("B5") << int(pfB5) << 17.6 << 25.0;
    QTest::newRow("B0") << int(pfB0) << 100.0 << 141.4;
    QTest::newRow("Letter") << int(pfLetter) << 21.6 << 27.9;
    QTest::newRow("Legal") << int(pfLegal) << 21.6 << 35.6;
    QTest::newRow("Ledger") << int(pfLedger) << 27.9 << 43.2;
}

void TestRichText::pageFormats()
{
    QFETCH(int, format);
    QFETCH(double, w);
    QFETCH(double, h);
    TPageSetup p;
    // A custom size is set first, so the rows prove that setFormat replaces it with the format's
    // own size.
    p.setCustomSize(3, 4);
    p.setFormat(TPageFormat(format));
    QCOMPARE(p.format, TPageFormat(format));
    QVERIFY(qFuzzyCompare(p.widthCm, w));
    QVERIFY(qFuzzyCompare(p.heightCm, h));
    // The layout device works in 720 dpi pixels.
    QVERIFY(qAbs(p.sheetSizeDev().width() - w / 2.54 * 720) < 1e-6);
}

void TestRichText::pageSetupOrientationAndBounds()
{
    TPageSetup p;
    p.setFormat(pfA4);
    p.setLandscape(true);
    QVERIFY(qFuzzyCompare(p.widthCm, 29.7) && qFuzzyCompare(p.heightCm, 21.0));
    // After landscape is set, A5 comes out 21.0 × 14.8 rather than 14.8 × 21.0.
    p.setFormat(pfA5); // landscape is kept for a new format
    QVERIFY(qFuzzyCompare(p.widthCm, 21.0) && qFuzzyCompare(p.heightCm, 14.8));
    p.setFormat(pfCustom); // keeps the size
    QVERIFY(qFuzzyCompare(p.widthCm, 21.0) && qFuzzyCompare(p.heightCm, 14.8));
    QCOMPARE(p.format, pfCustom);

    // Absurd values from a damaged document are brought into range.
    TPageSetup bad;
    // normalize brings the values into range. A NaN width falls back to 21 cm and a height of 1e9
    // is held at 200 cm. A negative top becomes 0. An unknown format becomes custom. The left and
    // right margins are brought down until they leave at least 1 cm of a 21 cm width, so they
    // total at most 20.
    bad.widthCm = std::numeric_limits<double>::quiet_NaN();
    bad.heightCm = 1e9;
    bad.leftCm = 50;
    bad.rightCm = 50;
    bad.topCm = -4;
    bad.format = TPageFormat(99);
    bad.normalize();
    QCOMPARE(bad.format, pfCustom);
    QVERIFY(qFuzzyCompare(bad.widthCm, 21.0));
    QVERIFY(qFuzzyCompare(bad.heightCm, 200.0));
    QCOMPARE(bad.topCm, 0.0);
    QVERIFY(bad.leftCm + bad.rightCm <= bad.widthCm - 1 + 1e-9);

    // The document applies the set-up to its layout, also after clear() reset the root frame.
    TRichDocument d;
    TPageSetup a5;
    a5.setFormat(pfA5);
    a5.leftCm = 3;
    d.SetPageSetup(a5);
    // setHtml goes through clear() and rebuilds the root frame, so this checks that the page size
    // and margins are applied again afterwards.
    d.body()->setHtml(QStringLiteral("<p>x</p>"));
    d.Format();
    QCOMPARE(d.body()->pageSize(), a5.sheetSizeDev());
    const QRectF first = d.body()->documentLayout()->blockBoundingRect(d.body()->begin());
    // The first block must start at the 3 cm left margin and the A5 top margin, each within one
    // device pixel.
    QVERIFY(qAbs(first.left() - RichLayout::cmToDev(3)) < 1);
    QVERIFY(qAbs(first.top() - RichLayout::cmToDev(a5.topCm)) < 1);
}

void TestRichText::itemsOfTheMainText()
{
    TRichDocument d;
    buildFullDocument(d);
    // buildFullDocument's own QVERIFY failures only leave the helper, so the test stops here
    // rather than compare against a broken document.
    if (QTest::currentTestFailed())
        return;
    struct Expect
    {
        TItemKind kind;
        QString text;
        bool paraStart;
    };
    // Each format run of text is its own item, and a picture is an item with empty text. A list
    // paragraph starts with a marker item that opens the paragraph, followed by its text item that
    // does not.
    const QVector<Expect> want = {
        {TItemKind::Text, QStringLiteral("亲爱的#姓名#："), true},
        {TItemKind::Text, QStringLiteral("感谢"), false},
        {TItemKind::Picture, QString(), false},
        {TItemKind::Text, QStringLiteral("您的惠顾 thanks"), false},
        {TItemKind::Text, QStringLiteral("居中的一段"), true},
        {TItemKind::ListMarker, QString(), true},
        {TItemKind::Text, QStringLiteral("第一项"), false},
        {TItemKind::ListMarker, QString(), true},
        {TItemKind::Text, QStringLiteral("第二项"), false},
        {TItemKind::ListMarker, QString(), true},
        {TItemKind::Text, QStringLiteral("一"), false},
        {TItemKind::ListMarker, QString(), true},
        {TItemKind::Text, QStringLiteral("二"), false},
        {TItemKind::Text, QString(), true}, // the empty paragraph
        {TItemKind::Text, QStringLiteral("#今天#"), true},
    };
    QCOMPARE(d.ItemCount(), int(want.size()));
    for (int i = 0; i < want.size(); ++i) {
        QCOMPARE(int(d.Item(i).kind), int(want[i].kind));
        QCOMPARE(d.ItemText(i), want[i].text);
        QCOMPARE(d.IsParaStart(i), want[i].paraStart);
    }
    // Items of list paragraphs carry the pool id of their list: 0 for the bullet items 5 and 6,
    // and 1 for item 9 in the numbered list. Items outside lists carry -1.
    QCOMPARE(d.ItemListNo(5), 0);
    QCOMPARE(d.ItemListNo(6), 0);
    QCOMPARE(d.ItemListNo(9), 1);
    QCOMPARE(d.ItemListNo(0), -1);
    QVERIFY(d.IsListMarker(7) && !d.IsListMarker(8));
    QCOMPARE(d.ItemStyle(1).fontWeight(), int(QFont::Bold));
    // Nothing for breaks, pictures or markers.
    QCOMPARE(d.ContentText(),
             QStringLiteral("亲爱的#姓名#：感谢您的惠顾 thanks居中的一段第一项第二项一二#今天#"));

    // The caret's item and paragraph widening.
    const int secondItemPos = d.Item(1).position;
    // A position inside item 1 maps to 1. Item 6's position is also the paragraph start that its
    // marker shares, and there the marker, item 5, wins.
    QCOMPARE(d.ItemAt(secondItemPos + 1), 1);
    QCOMPARE(d.ItemAt(d.Item(6).position), 5); // paragraph start: the marker
    int first = 1, last = 1;
    // Widening items 1..1 covers their whole paragraph, the items 0 to 3 from the greeting to
    // "您的惠顾 thanks".
    d.ExpandToParagraphs(first, last);
    QCOMPARE(first, 0);
    QCOMPARE(last, 3);
    QTextCursor sel(d.body());
    sel.setPosition(d.Item(6).position + 1);
    sel.setPosition(d.Item(8).position + 1, QTextCursor::KeepAnchor);
    // The selection runs from inside item 6 to inside item 8, so the items are 6 to 8, with marker
    // 7 between them.
    d.SelectionItems(sel, first, last);
    QCOMPARE(first, 6);
    QCOMPARE(last, 8);

    TRichDocument empty;
    // An empty document still has the one item of its empty paragraph, and no content text.
    QCOMPARE(empty.ItemCount(), 1);
    QCOMPARE(empty.ContentText(), QString());
}

void TestRichText::itemTextReplacementKeepsStyleAndItems()
{
    TRichDocument d;
    QTextCursor c(d.body());
    QTextCharFormat red = handFormat(20);
    red.setForeground(QColor(Qt::red));
    c.insertText(QStringLiteral("亲爱的#姓名#："), red);
    QTextCharFormat bold = handFormat(20);
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("#姓名#"), bold);
    c.insertText(QStringLiteral("再见"), handFormat(12));
    const int n = d.ItemCount();
    QCOMPARE(n, 3);

    // An empty replacement must not shift the items after it.
    QVERIFY(d.SetItemText(1, QString()));
    QCOMPARE(d.ItemCount(), n);
    QVERIFY(d.SetItemText(0, QStringLiteral("亲爱的张三：")));
    QCOMPARE(d.ItemText(0), QStringLiteral("亲爱的张三："));
    QCOMPARE(d.ItemText(1), QString());
    QCOMPARE(d.ItemText(2), QStringLiteral("再见"));
    QCOMPARE(d.ItemStyle(0).foreground().color(), QColor(Qt::red));
    QCOMPARE(d.ItemStyle(0).fontPointSize(), 20.0);
    QVERIFY(d.SetItemText(1, QStringLiteral("李四")));
    QCOMPARE(d.body()->toPlainText(), QStringLiteral("亲爱的张三：李四再见"));
    // The emptied item got its own format back.
    QTextCursor at(d.body());
    // Reading at position + 1 gives the format of the first new character. The text put into the
    // emptied item is bold again, as its style was.
    at.setPosition(d.Item(1).position + 1);
    QCOMPARE(at.charFormat().fontWeight(), int(QFont::Bold));

    // Breaks in a replacement would add paragraphs: they become blanks.
    QVERIFY(d.SetItemText(2, QStringLiteral("a\nb") + QChar(QChar::ParagraphSeparator) + u'c'));
    QCOMPARE(d.body()->blockCount(), 1);
    QCOMPARE(d.ItemText(2), QStringLiteral("a b c"));

    // Kinds other than text are refused, as are bad numbers.
    TRichDocument lists;
    QTextCursor lc(lists.body());
    lc.insertText(QStringLiteral("x"));
    lists.ApplyListStyle(lc, lists.AddListStyle(TRichDocument::BulletListStyle(12)));
    QVERIFY(lists.IsListMarker(0));
    // A list marker, a negative index and an index past the end all return false and change
    // nothing.
    QVERIFY(!lists.SetItemText(0, QStringLiteral("y")));
    QVERIFY(!lists.SetItemText(-1, QStringLiteral("y")));
    QVERIFY(!lists.SetItemText(99, QStringLiteral("y")));

    // The merge loop in one call.
    TRichDocument m;
    QTextCursor mc(m.body());
    mc.insertText(QStringLiteral("#姓名#您好"), red);
    mc.insertBlock();
    mc.insertText(QStringLiteral("没有占位符"), bold);
    int calls = 0;
    // The callback runs once per text item, two here. Returning nullopt leaves the item unchanged.
    // A returned string replaces the text but keeps the item's style, as the red check shows.
    m.TransformItemTexts([&](const QString &t) -> std::optional<QString> {
        ++calls;
        if (!t.contains(QStringLiteral("#姓名#")))
            return std::nullopt;
        return QString(t).replace(QStringLiteral("#姓名#"), QString());
    });
    QCOMPARE(calls, 2);
    QCOMPARE(m.ContentText(), QStringLiteral("您好没有占位符"));
    QCOMPARE(m.ItemStyle(0).foreground().color(), QColor(Qt::red));
}

void TestRichText::textConversionSharesStyles()
{
    TRichDocument d;
    QTextCursor c(d.body());
    c.insertText(QStringLiteral("小号"), handFormat(12));
    c.insertText(QStringLiteral("大号"), handFormat(24));
    c.insertText(QStringLiteral("小号"), handFormat(12));
    QTextCursor sel(d.body());
    sel.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);

    auto bold = [](bool on) {
        // Q_ASSERT checks that the id given to ApplyTextConversion reaches the callback unchanged.
        return [on](const QTextCharFormat &f, int id) {
            Q_ASSERT(id == 1);
            QTextCharFormat out = f;
            out.setFontWeight(on ? QFont::Bold : QFont::Normal);
            return out;
        };
    };
    int calls = 0;
    TRichDocument::ApplyTextConversion(sel, 1, [&](const QTextCharFormat &f, int id) {
        ++calls;
        return bold(true)(f, id);
    });
    // Two distinct formats (12 pt and 24 pt) across three runs give two calls.
    QCOMPARE(calls, 2); // once per distinct style, not per run
    // Kept so that repeating the same conversion can be shown to add no new format to the
    // document.
    const int formatsAfterFirst = int(d.body()->allFormats().size());
    QCOMPARE(d.body()->toPlainText(), QStringLiteral("小号大号小号"));
    QCOMPARE(d.ItemCount(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(d.ItemStyle(i).fontWeight(), int(QFont::Bold));
    // The two small runs share one entry of the pool.
    QTextBlock b = d.body()->begin();
    QVector<int> idx;
    for (auto it = b.begin(); !it.atEnd(); ++it)
        idx << it.fragment().charFormatIndex();
    QCOMPARE(idx.size(), 3);
    // Runs 0 and 2 had equal formats before, and after conversion they point at the same pool
    // entry again.
    QCOMPARE(idx[0], idx[2]);
    QVERIFY(idx[0] != idx[1]);

    TRichDocument::ApplyTextConversion(sel, 1, bold(true));
    QCOMPARE(int(d.body()->allFormats().size()), formatsAfterFirst); // nothing new
    TRichDocument::ApplyTextConversion(sel, 1, bold(false));
    QCOMPARE(d.ItemStyle(1).fontWeight(), int(QFont::Normal));

    // A picture in the selection stays a picture.
    QTextCursor end(d.body());
    end.movePosition(QTextCursor::End);
    QVERIFY(d.InsertPicture(end, testPicture(8, 8, 0)));
    sel.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    // This conversion returns a format holding only a font family. The picture in the selection
    // must stay a picture item even so.
    TRichDocument::ApplyTextConversion(sel, 1, [](const QTextCharFormat &, int) {
        QTextCharFormat f;
        f.setFontFamilies({QStringLiteral("Arial")});
        return f;
    });
    QCOMPARE(int(d.Item(d.ItemCount() - 1).kind), int(TItemKind::Picture));

    // Without a selection only the typing format changes.
    QTextCursor caret(d.body());
    // A caret with no selection changes only its typing format. Item 0 keeps the Arial family from
    // the conversion before.
    TRichDocument::ApplyTextConversion(caret, 1, bold(true));
    QCOMPARE(caret.charFormat().fontWeight(), int(QFont::Bold));
    QCOMPARE(d.ItemStyle(0).fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
}

void TestRichText::paragraphConversionAndIndents()
{
    TRichDocument d;
    QTextCursor c(d.body());
    c.insertText(QStringLiteral("一"), handFormat());
    c.insertBlock();
    c.insertText(QStringLiteral("二"));
    c.insertBlock();
    c.insertText(QStringLiteral("三"));
    QTextCursor sel(d.body());
    sel.setPosition(0);
    // The selection runs from the start of the text to one character into paragraph 1, so it
    // covers paragraphs 0 and 1, and paragraph 2 keeps indent 0.
    sel.setPosition(d.body()->findBlockByNumber(1).position() + 1, QTextCursor::KeepAnchor);

    auto indent = [](const QTextBlockFormat &f, int) {
        QTextBlockFormat out = f;
        // Indent is held at 200. Eleven steps of 20 would give 220 without the cap.
        TRichDocument::SetLeftIndent(out, qMin(200.0, TRichDocument::LeftIndent(f) + 20));
        return out;
    };
    for (int i = 0; i < 11; ++i)
        TRichDocument::ApplyParaConversion(sel, 2, indent);
    QCOMPARE(TRichDocument::LeftIndent(d.body()->findBlockByNumber(0).blockFormat()), 200.0);
    QCOMPARE(TRichDocument::LeftIndent(d.body()->findBlockByNumber(1).blockFormat()), 200.0);
    QCOMPARE(TRichDocument::LeftIndent(d.body()->findBlockByNumber(2).blockFormat()), 0.0);
    // Both converted paragraphs share one block format index, so the conversion reuses equal
    // formats rather than adding copies.
    QCOMPARE(d.body()->findBlockByNumber(0).blockFormatIndex(),
             d.body()->findBlockByNumber(1).blockFormatIndex());

    // 200 screen pixels of indent are 200/96 inch on every device.
    d.Format();
    const QTextBlock b0 = d.body()->begin();
    const double x = d.body()->documentLayout()->blockBoundingRect(b0).left() + b0.layout()->lineAt(0).x();
    // The expected x is the left margin plus 200/96 inch at the layout's dpi. At 720 dpi that is
    // 200 / 96 * 720 = 1500 device pixels.
    const double expect = RichLayout::cmToDev(d.PageSetup().leftCm) + 200.0 / 96 * RichLayout::Dpi;
    QVERIFY2(qAbs(x - expect) < 1, qPrintable(QString::number(x) + u' ' + QString::number(expect)));

    QTextBlockFormat spacing;
    QCOMPARE(TRichDocument::LineSpacing(spacing), 100);
    TRichDocument::SetLineSpacing(spacing, 150);
    QCOMPARE(TRichDocument::LineSpacing(spacing), 150);
    TRichDocument::SetFirstIndent(spacing, 24);
    TRichDocument::SetRightIndent(spacing, 12);
    QCOMPARE(TRichDocument::FirstIndent(spacing), 24.0);
    QCOMPARE(TRichDocument::RightIndent(spacing), 12.0);
}

void TestRichText::lists()
{
    TRichDocument d;
    QTextCursor c(d.body());
    const QStringList texts = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                               QStringLiteral("d")};
    for (int i = 0; i < texts.size(); ++i) {
        if (i)
            c.insertBlock();
        c.insertText(texts[i], handFormat(12));
    }
    auto para = [&](int n) {
        // A cursor at the start of paragraph n, with no selection, so ApplyListStyle affects that
        // paragraph only.
        QTextCursor s(d.body()->findBlockByNumber(n));
        return s;
    };
    const QTextListFormat numbered = TRichDocument::NumberListStyle(handFont(), 12);
    // FindListStyle returns -1 until the style is in the pool, and afterwards returns its pool id.
    QCOMPARE(d.FindListStyle(numbered), -1);
    const int n1 = d.AddListStyle(numbered);
    QCOMPARE(d.FindListStyle(numbered), n1);
    QVERIFY(!d.ListStyle(n1).boolProperty(TRichDocument::ListStandard));
    QVERIFY(d.ListHasNumberedLevel(n1) && d.ListAllLevelsNumbered(n1));
    // The second argument marks the style as standard. That adds ListStandard, which the numbered
    // style lacks.
    const int b1 = d.AddListStyle(TRichDocument::BulletListStyle(12), true);
    QVERIFY(!d.ListHasNumberedLevel(b1) && !d.ListAllLevelsNumbered(b1));
    QVERIFY(d.ListStyle(b1).boolProperty(TRichDocument::ListStandard));
    QCOMPARE(d.ListStyle(b1).stringProperty(TRichDocument::ListMarkerText), QString(QChar(0x00B7)));
    QCOMPARE(d.ListStyle(b1).stringProperty(TRichDocument::ListMarkerFamily), QStringLiteral("Symbol"));

    // Paragraph 0, then paragraph 1 with the same number: one sequence 1., 2.
    QTextCursor s0 = para(0);
    // Applying the same pool id to two paragraphs puts them in one QTextList, so the second is
    // numbered "2.".
    d.ApplyListStyle(s0, n1);
    QTextCursor s1 = para(1);
    d.ApplyListStyle(s1, n1);
    QTextList *list = d.body()->findBlockByNumber(0).textList();
    QVERIFY(list);
    QCOMPARE(d.body()->findBlockByNumber(1).textList(), list);
    QCOMPARE(list->itemText(d.body()->findBlockByNumber(1)), QStringLiteral("2."));

    // Another style (other marker font) is another list, numbered from 1 again.
    const int n2 = d.AddListStyle(TRichDocument::NumberListStyle(QStringLiteral("Arial"), 12));
    QVERIFY(n2 != n1);
    QTextCursor s2 = para(2);
    d.ApplyListStyle(s2, n2);
    QTextList *other = d.body()->findBlockByNumber(2).textList();
    QVERIFY(other && other != list);
    QCOMPARE(other->itemText(d.body()->findBlockByNumber(2)), QStringLiteral("1."));

    // Moving a paragraph from one list to another, and removing lists, keeps its own indent.
    d.ApplyListStyle(s2, b1);
    QCOMPARE(d.ItemListNo(d.ItemAt(para(2).position())), b1);
    QCOMPARE(d.body()->findBlockByNumber(2).blockFormat().indent(), 0);
    QTextCursor all(d.body());
    all.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    d.RemoveLists(all);
    for (QTextBlock b = d.body()->begin(); b.isValid(); b = b.next()) {
        QVERIFY(!b.textList());
        QCOMPARE(b.blockFormat().indent(), 0);
    }
    QCOMPARE(d.ItemCount(), 4);
    // RemoveLists leaves the pool as it was: n1, b1 and n2 are all still there.
    QCOMPARE(d.ListStyleCount(), 3); // the pool only grows
    // An id outside the pool gives a default QTextListFormat.
    QCOMPARE(d.ListStyle(99), QTextListFormat());
}

void TestRichText::nativeRoundTrip()
{
    TRichDocument a;
    buildFullDocument(a);
    if (QTest::currentTestFailed())
        return;
    const QByteArray bytes = a.SaveNative();
    QVERIFY(bytes.size() > 100);

    TRichDocument b;
    // The spy is attached before loading, so any emission of PageSetupChanged during LoadNative is
    // counted.
    QSignalSpy setup(&b, &TRichDocument::PageSetupChanged);
    QVERIFY(b.LoadNative(bytes));
    QVERIFY(setup.count() >= 1);
    compareDocuments(a, b);
    if (QTest::currentTestFailed())
        return;
    // The list paragraphs are numbered as before.
    QTextList *numbered = nullptr;
    for (QTextBlock blk = b.body()->begin(); blk.isValid(); blk = blk.next()) {
        if (blk.text() == QStringLiteral("二"))
            numbered = blk.textList();
    }
    QVERIFY(numbered);
    QCOMPARE(numbered->count(), 2);
    QCOMPARE(b.PageCount(), a.PageCount());
    // All three parts must lay out on the shared device, so page breaks match between them.
    for (QTextDocument *part : {b.body(), b.header(), b.footer()})
        QCOMPARE(part->documentLayout()->paintDevice(), RichLayout::device());
    // A freshly built style is found in a loaded pool, also by Qt's order-sensitive ==.
    const QTextListFormat wanted = TRichDocument::NumberListStyle(handFont(), 14);
    const int found = b.FindListStyle(wanted);
    QCOMPARE(found, 1);
    QTextListFormat pooled = b.ListStyle(found);
    // The pool adds ListStandard and ListNumber. With these cleared, Qt's operator== holds even
    // though its comparison depends on the order of properties. SameFormat must agree with it and
    // must still tell a bullet style from a numbered one.
    pooled.clearProperty(TRichDocument::ListStandard);
    pooled.clearProperty(TRichDocument::ListNumber);
    QVERIFY(pooled == wanted);
    QVERIFY(TRichDocument::SameFormat(pooled, wanted));
    QVERIFY(!TRichDocument::SameFormat(pooled, TRichDocument::BulletListStyle(14)));
    // Saving what was loaded gives the same bytes.
    QCOMPARE(b.SaveNative(), bytes);
    QVERIFY(!b.body()->isModified());
    QVERIFY(!b.body()->isUndoAvailable());

    // Loading replaces everything, also with a smaller document.
    TRichDocument small;
    QTextCursor(small.body()).insertText(QStringLiteral("短"));
    // Loading must replace everything. The background, the list pool and the page set-up must not
    // carry over from the larger document.
    QVERIFY(b.LoadNative(small.SaveNative()));
    QCOMPARE(b.ContentText(), QStringLiteral("短"));
    QVERIFY(b.Background().isNull());
    QCOMPARE(b.ListStyleCount(), 0);
    QCOMPARE(b.PageSetup(), TPageSetup());
}

void TestRichText::nativeFiles()
{
    TRichDocument a;
    buildFullDocument(a);
    const QString file = m_env->dir() + QStringLiteral("/Mail.rvf");
    QVERIFY(a.SaveToFile(file));
    TRichDocument b;
    QVERIFY(b.LoadFromFile(file));
    compareDocuments(a, b);
    // A failed load leaves the document empty, not holding what it had before.
    QVERIFY(!b.LoadFromFile(m_env->dir() + QStringLiteral("/missing.rvf")));
    QCOMPARE(b.ContentText(), QString());
    // Saving into a directory that does not exist returns false.
    QVERIFY(!a.SaveToFile(m_env->dir() + QStringLiteral("/no/such/dir/x.rvf")));
}

void TestRichText::nativeRejectsDamagedStreams()
{
    TRichDocument a;
    buildFullDocument(a);
    const QByteArray bytes = a.SaveNative();

    TRichDocument b;
    QVERIFY(!b.LoadNative(QByteArray()));
    QVERIFY(!b.LoadNative(QByteArrayLiteral("{\\rtf1 not ours}")));
    // 4096 zero bytes are rejected like the empty input and the foreign text.
    QVERIFY(!b.LoadNative(QByteArray(4096, '\0')));
    QByteArray newer = bytes;
    // The stream starts with four magic bytes and then the version as a big-endian quint16 in
    // bytes 4 and 5. Raising byte 5 turns version 1 (00 01) into 2 (00 02).
    newer[5] = char(newer[5] + 1); // a format version from a later program
    QVERIFY(!b.LoadNative(newer));

    // Every truncation fails cleanly and leaves an empty document.
    for (int len = 0; len < bytes.size(); len += (len < 400 ? 1 : 7)) {
        QVERIFY2(!b.LoadNative(bytes.left(len)), qPrintable(QString::number(len)));
        QCOMPARE(b.ItemCount(), 1);
        QVERIFY(b.Background().isNull());
    }
    // Random damage: any result but a crash; a loaded document is usable.
    QRandomGenerator rng(20261213);
    for (int round = 0; round < 400; ++round) {
        QByteArray damaged = bytes;
        const int flips = 1 + int(rng.bounded(8));
        for (int k = 0; k < flips; ++k)
            damaged[int(rng.bounded(quint32(damaged.size())))] = char(rng.bounded(256));
        if (b.LoadNative(damaged)) {
            b.Format();
            b.ContentText();
            TPageLayoutPrint print(&b);
            QImage page(60, 80, QImage::Format_RGB32);
            QPainter p(&page);
            print.PaintPage(p, 0, QRectF(0, 0, 60, 80));
        }
    }
}

void TestRichText::nativeToleratesUnknownStylesAndPictures()
{
    const QByteArray bytes = handStream({}, [](QDataStream &s) {
        // Text styles: one, 20 pt.
        s << quint32(1) << quint32(1) << qint32(QTextFormat::FontPointSize) << quint8(3) << 20.0;
        s << quint32(0); // paragraph styles
        // One picture that does not decode.
        s << quint32(1) << QStringLiteral("broken") << QByteArray("not a picture");
        s << quint32(2);
        // Paragraph with unknown paragraph and text styles and an unknown list.
        s << qint32(5) << qint32(7) << qint32(3) << quint32(3);
        s << quint8(0) << qint32(9) << QStringLiteral("abc");
        s << quint8(1) << qint32(0); // a picture run whose style is no picture
        // The newline inside the run becomes a space, giving "abcd ef".
        s << quint8(0) << qint32(0) << QStringLiteral("d\nef");
        s << qint32(0) << qint32(0) << qint32(-1) << quint32(0);
    });
    TRichDocument d;
    d.SetPrintBackground(true);
    QVERIFY(d.LoadNative(bytes));
    QCOMPARE(d.ContentText(), QStringLiteral("abcd ef"));
    // Print background was set to true before the load. A version 1 stream sets it back to false.
    QVERIFY(!d.PrintBackground()); // a first-version stream does not print its letter paper
    QCOMPARE(d.body()->blockCount(), 2);
    // The unknown style 9 falls back to style 0, the only one, at 20 points.
    QCOMPARE(d.ItemStyle(0).fontPointSize(), 20.0); // style 0
    QCOMPARE(d.ItemListNo(0), -1);
    for (int i = 0; i < d.ItemCount(); ++i)
        QVERIFY(d.Item(i).kind != TItemKind::Picture);

    // A picture run naming a picture that did not decode is dropped.
    const QByteArray pic = handStream({}, [](QDataStream &s) {
        // A picture style: ObjectType set with tag 2 and ImageName "broken" with tag 4. The
        // picture stored under that name does not decode, so the run is dropped and the paragraph
        // keeps only its text item.
        s << quint32(1) << quint32(2) << qint32(QTextFormat::ObjectType) << quint8(2) << qint64(1)
          << qint32(QTextFormat::ImageName) << quint8(4) << QStringLiteral("broken");
        s << quint32(0);
        s << quint32(1) << QStringLiteral("broken") << QByteArray("\x89PNG garbage");
        s << quint32(1) << qint32(0) << qint32(-1) << qint32(-1) << quint32(1) << quint8(1) << qint32(0);
    });
    QVERIFY(d.LoadNative(pic));
    QCOMPARE(d.ItemCount(), 1);
    QCOMPARE(int(d.Item(0).kind), int(TItemKind::Text));

    // Letter paper that does not decode: the document loads without it.
    TStreamParts badPaper;
    badPaper.background = QByteArray("BM this is not a bitmap");
    const QByteArray paper = handStream(badPaper, [](QDataStream &s) {
        s << quint32(0) << quint32(0) << quint32(0) << quint32(1) << qint32(0) << qint32(0) << qint32(-1)
          << quint32(1) << quint8(0) << qint32(0) << QStringLiteral("信");
    });
    QVERIFY(d.LoadNative(paper));
    QCOMPARE(d.ContentText(), QStringLiteral("信"));
    // The paper is decoded only when first asked for. Until Background() is called HasBackground
    // is true, and after the failed decode it is false.
    QVERIFY(d.HasBackground()); // not decoded yet
    QVERIFY(d.Background().isNull());
    QVERIFY(!d.HasBackground());
    TPageLayoutPrint print(&d);
    QCOMPARE(print.PageCount(), 1);
}

void TestRichText::nativeAbsurdCounts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    auto noBody = [](QDataStream &) {};
    TStreamParts bg;
    // The stream claims a background of almost 4 GB but no bytes follow. The loader must refuse it
    // without reading that much.
    bg.backgroundLen = 0xFFFFFFF0u;
    QTest::newRow("background 4 GB") << handStream(bg, noBody);
    TStreamParts lists;
    lists.listCount = 0xFFFFFFFFu;
    QTest::newRow("list styles") << handStream(lists, noBody);
    QTest::newRow("text styles") << handStream({}, [](QDataStream &s) { s << quint32(0x7FFFFFFF); });
    QTest::newRow("properties") << handStream({},
                                              [](QDataStream &s) { s << quint32(1) << quint32(0xFFFFFFF); });
    QTest::newRow("string of 2 GB") << handStream({}, [](QDataStream &s) {
        s << quint32(1) << quint32(1) << qint32(QTextFormat::FontFamily) << quint8(4) << quint32(0x7FFFFFFE);
    });
    QTest::newRow("paragraphs") << handStream(
        {}, [](QDataStream &s) { s << quint32(0) << quint32(0) << quint32(0) << quint32(0xFFFFFFFF); });
    // 900,000 paragraphs is a count that could be real, but no data follows, so the stream ends
    // early.
    QTest::newRow("many paragraphs, no data") << handStream(
        {}, [](QDataStream &s) { s << quint32(0) << quint32(0) << quint32(0) << quint32(900000); });
    QTest::newRow("runs") << handStream({}, [](QDataStream &s) {
        s << quint32(0) << quint32(0) << quint32(0) << quint32(1) << qint32(0) << qint32(0) << qint32(-1)
          << quint32(0xFFFFFFFF);
    });
    // The byte array length 0xC0000000 claims a picture of 3 GB.
    QTest::newRow("picture of 3 GB") << handStream({}, [](QDataStream &s) {
        s << quint32(0) << quint32(0) << quint32(1) << QStringLiteral("p") << quint32(0xC0000000);
    });
    QTest::newRow("unknown run kind") << handStream({}, [](QDataStream &s) {
        s << quint32(0) << quint32(0) << quint32(0) << quint32(1) << qint32(0) << qint32(0) << qint32(-1)
          << quint32(1) << quint8(7) << qint32(0);
    });
    QTest::newRow("unknown property tag")
        << handStream({}, [](QDataStream &s) { s << quint32(1) << quint32(1) << qint32(1) << quint8(99); });
    TStreamParts noEnd;
    noEnd.endMarker = false;
    QTest::newRow("no end marker") << handStream(
        noEnd, [](QDataStream &s) { s << quint32(0) << quint32(0) << quint32(0) << quint32(0); });
    TStreamParts magic;
    magic.magic = 0x12345678;
    QTest::newRow("other magic") << handStream(magic, noBody);
}

void TestRichText::nativeAbsurdCounts()
{
    // Every row must fail and leave no content.
    QFETCH(QByteArray, bytes);
    TRichDocument d;
    QVERIFY(!d.LoadNative(bytes));
    QCOMPARE(d.ContentText(), QString());
}

void TestRichText::nativeBounds_data()
{
    // A shape is a paragraph count, characters per paragraph, type size in points and indent
    // levels; `within` says whether the loader takes it (and the savers may store it).
    QTest::addColumn<int>("paragraphs");
    QTest::addColumn<int>("chars");
    QTest::addColumn<double>("points");
    QTest::addColumn<int>("indent");
    QTest::addColumn<bool>("within");
    QTest::newRow("a letter") << 3 << 40 << 14.0 << 0 << true;
    QTest::newRow("a million characters and one") << 1 << 1000 * 1000 + 1 << 12.0 << 0 << false;
    QTest::newRow("few characters of huge type") << 1 << 500 << 1000.0 << 0 << true;
    QTest::newRow("a hundred thousand characters") << 1 << 100 * 1000 << 12.0 << 0 << true;
    // Indented past the page's width, each character is a line of its own.
    QTest::newRow("the same indented past the page") << 1 << 100 * 1000 << 12.0 << 50 << false;
}

void TestRichText::nativeBounds()
{
    QFETCH(int, paragraphs);
    QFETCH(int, chars);
    QFETCH(double, points);
    QFETCH(int, indent);
    QFETCH(bool, within);
    TRichDocument doc;
    QTextCursor c(doc.body());
    // One edit block, so the inserts become one change instead of one per paragraph.
    c.beginEditBlock();
    QTextCharFormat type;
    type.setFontPointSize(points);
    QTextBlockFormat para;
    para.setIndent(indent);
    const QString text(chars, QChar(0x8C22));
    for (int i = 0; i < paragraphs; ++i) {
        if (i > 0)
            c.insertBlock(para);
        else
            c.setBlockFormat(para);
        c.insertText(text, type);
    }
    c.endEditBlock();
    QCOMPARE(doc.WithinBounds(), within);
    // The saver's check and the loader agree: what may be stored loads again, nothing else does.
    const QByteArray native = doc.SaveNative();
    TRichDocument again;
    QCOMPARE(again.LoadNative(native), within);
    QCOMPARE(again.LoadRefusedAsTooLarge(), !within);
    if (!within)
        QCOMPARE(again.ContentText(), QString());
    // A damaged stream is not a large one.
    QVERIFY(!again.LoadNative(native.left(native.size() / 2)));
    QVERIFY(!again.LoadRefusedAsTooLarge() || !within);
}

void TestRichText::layoutCostEstimate_data()
{
    // Lines estimated for one paragraph of `chars` characters of a format on an A4 text width
    // (17 cm); `paragraphs` of them.
    QTest::addColumn<QTextCharFormat>("type");
    QTest::addColumn<QTextBlockFormat>("para");
    QTest::addColumn<int>("chars");
    QTest::addColumn<int>("paragraphs");
    QTest::addColumn<qsizetype>("minLines");
    QTest::addColumn<qsizetype>("maxLines");
    QTest::addColumn<bool>("within");
    const QTextCharFormat plain;
    const QTextBlockFormat block;
    QTextCharFormat huge;
    huge.setFontPointSize(1000);
    QTextCharFormat spaced;
    // Letter spacing is in per cent, so 1000 makes each character about ten times as wide.
    spaced.setFontLetterSpacing(1000); // per cent: ten times as wide
    QTextCharFormat wordSpaced;
    wordSpaced.setFontWordSpacing(1000);
    QTextBlockFormat narrow;
    // A 16.9 cm left margin leaves 0.1 cm of the 17 cm width, one character a line, so 4000 lines.
    narrow.setLeftMargin(RichLayout::cmToDev(16.9));
    QTest::newRow("12 points") << plain << block << 4000 << 1 << qsizetype(90) << qsizetype(110) << true;
    // At 1000 points each character fills a line, so 4000 characters give 4000 lines. In the next
    // row 100,001 lines are over the bound, while the 100,000 empty paragraphs further down are
    // still within it.
    QTest::newRow("1000 points") << huge << block << 4000 << 1 << qsizetype(4000) << qsizetype(4000) << true;
    QTest::newRow("too many lines") << huge << block << 100001 << 1 << qsizetype(100001) << qsizetype(100001) << false;
    QTest::newRow("letter spacing") << spaced << block << 4000 << 1 << qsizetype(900) << qsizetype(1100) << true;
    QTest::newRow("word spacing") << wordSpaced << block << 4000 << 1 << qsizetype(1300) << qsizetype(2100) << true;
    QTest::newRow("a narrow column") << plain << narrow << 4000 << 1 << qsizetype(4000) << qsizetype(4000) << true;
    QTest::newRow("empty paragraphs") << plain << block << 0 << 100000 << qsizetype(100000) << qsizetype(100000)
                                      << true;
    QTest::newRow("too many paragraphs") << plain << block << 0 << 200001 << qsizetype(200001)
                                         << qsizetype(200001) << false;
}

void TestRichText::layoutCostEstimate()
{
    QFETCH(QTextCharFormat, type);
    QFETCH(QTextBlockFormat, para);
    QFETCH(int, chars);
    QFETCH(int, paragraphs);
    QFETCH(qsizetype, minLines);
    QFETCH(qsizetype, maxLines);
    QFETCH(bool, within);
    TDocumentCost cost(RichLayout::cmToDev(17));
    QString text;
    for (int i = 0; i < chars; ++i)
        text += i % 5 == 4 ? QChar(u' ') : QChar(0x8C22);
    for (int i = 0; i < paragraphs; ++i) {
        cost.addParagraph(para, 0);
        if (chars > 0)
            cost.addText(type, text);
    }
    QVERIFY2(cost.lines() >= minLines && cost.lines() <= maxLines, qPrintable(QString::number(cost.lines())));
    QCOMPARE(cost.within(), within);
}

void TestRichText::layoutCostRunsOfOneParagraph()
{
    // Alternating bold and plain words: over the bound in one paragraph, within it over two.
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    const QTextCharFormat plain;
    for (const int paragraphs : {1, 2}) {
        TDocumentCost cost(RichLayout::cmToDev(17));
        for (int p = 0; p < paragraphs; ++p) {
            cost.addParagraph(QTextBlockFormat(), 0);
            // One paragraph gets MaxParagraphRuns + 2 alternating runs and is over the bound. With
            // two paragraphs, each gets half as many and the document is within it.
            for (qsizetype r = 0; r < (TDocumentCost::MaxParagraphRuns + 2) / paragraphs; ++r)
                cost.addText(r % 2 ? bold : plain, QStringLiteral("谢谢"));
        }
        QCOMPARE(cost.within(), paragraphs == 2);
    }
}

void TestRichText::nativeStreamTooLongIsRefusedUnread()
{
    TRichDocument letter;
    QTextCursor(letter.body()).insertText(QStringLiteral("亲爱的顾客"));
    QFile f(m_env->dir() + QStringLiteral("/long.scrd"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(letter.SaveStream(f));
    // A sparse tail: the file is long without taking the disk.
    QVERIFY(f.resize(TRichDocument::MaxNativeBytes + 1));
    f.close();
    TRichDocument doc;
    QVERIFY(!doc.LoadFromFile(f.fileName()));
    QVERIFY(doc.LoadRefusedAsTooLarge());
}

void TestRichText::pictures()
{
    const QString dir = m_env->dir();
    const QImage img = testPicture(30, 20, qRgb(1, 2, 3));
    for (const char *fmt : {"bmp", "jpg", "png", "ico"})
        QVERIFY(img.save(dir + QStringLiteral("/p.") + QString::fromLatin1(fmt), fmt));
    for (const char *fmt : {"bmp", "jpg", "ico"}) {
        const QImage read =
            TRichDocument::ReadPictureFile(dir + QStringLiteral("/p.") + QString::fromLatin1(fmt));
        QCOMPARE(read.size(), img.size());
    }
    // Kind told by content, not by name.
    QFile::copy(dir + QStringLiteral("/p.png"), dir + QStringLiteral("/png.bmp"));
    QVERIFY(!TRichDocument::ReadPictureFile(dir + QStringLiteral("/png.bmp")).isNull());
    QFile junk(dir + QStringLiteral("/junk.jpg"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("this is no picture");
    junk.close();
    QVERIFY(TRichDocument::ReadPictureFile(junk.fileName()).isNull());
    QVERIFY(TRichDocument::ReadPictureFile(dir + QStringLiteral("/none.bmp")).isNull());
    // A bitmap header promising a giant picture is refused before anything is allocated.
    for (const QSize giant : {QSize(30000, 10), QSize(10000, 10000)}) {
        QByteArray bmp;
        QDataStream h(&bmp, QIODevice::WriteOnly);
        h.setByteOrder(QDataStream::LittleEndian);
        h.writeRawData("BM", 2);
        // A 14-byte file header with pixel data at offset 54, and a 40-byte info header claiming
        // the giant width and height at 24 bits. Only 64 bytes of pixels follow, so decoding the
        // data would fail; the header alone must lead to the refusal.
        h << quint32(0) << quint32(0) << quint32(54) << quint32(40) << qint32(giant.width())
          << qint32(giant.height()) << quint16(1) << quint16(24) << quint32(0) << quint32(0) << qint32(2835)
          << qint32(2835) << quint32(0) << quint32(0);
        bmp.append(64, '\x7f');
        QVERIFY(TRichDocument::DecodePicture(bmp).isNull());
    }

    TRichDocument d;
    QTextCursor c(d.body());
    c.insertText(QStringLiteral("前"), handFormat(14));
    QVERIFY(!d.InsertPicture(c, QImage()));
    QVERIFY(d.InsertPicture(c, img, QStringLiteral("图")));
    c.insertText(QStringLiteral("后"));
    QCOMPARE(d.ItemCount(), 3);
    const QTextImageFormat f = d.ItemStyle(1).toImageFormat();
    QCOMPARE(f.verticalAlignment(), QTextCharFormat::AlignBaseline);
    // Width 30 is the picture's own pixel width. Vertical alignment is baseline.
    QCOMPARE(f.width(), 30.0);
    QCOMPARE(f.property(TRichDocument::PictureName).toString(), QStringLiteral("图"));
    // Natural size at 96 dpi: 20 px high is 150 device pixels on the 720 dpi layout.
    d.Format();
    const QTextLine line = d.body()->begin().layout()->lineAt(0);
    // 20 pixels at 96 dpi on the 720 dpi layout are 20 * 720 / 96 = 150 device pixels, so the line
    // is at least that high.
    QVERIFY(line.height() >= 150);

    // Letter paper: load, export as BMP, refuse what does not decode.
    QVERIFY(!d.LoadBackgroundFile(junk.fileName()));
    QVERIFY(d.Background().isNull());
    QVERIFY(!d.ExportBackground(dir + QStringLiteral("/none.bmp")));
    QVERIFY(d.LoadBackgroundFile(dir + QStringLiteral("/p.bmp")));
    QVERIFY(d.ExportBackground(dir + QStringLiteral("/out.bmp")));
    QImage back(dir + QStringLiteral("/out.bmp"), "bmp");
    QCOMPARE(back.convertToFormat(QImage::Format_RGB32), img.convertToFormat(QImage::Format_RGB32));

    // Pictures each within the limit are loaded only while their pixels add up to the document's
    // budget: four 16-megapixel pictures fill it; a letter with a fifth is refused whole, not
    // loaded without it.
    QByteArray png;
    {
        // 4096 × 4096 is 16,777,216 pixels. A one-bit PNG keeps the stored bytes small however
        // large the pixel count.
        QImage big(4096, 4096, QImage::Format_Mono);
        big.fill(1);
        QBuffer out(&png);
        QVERIFY(out.open(QIODevice::WriteOnly) && big.save(&out, "png"));
    }
    // Five picture styles p0 to p4, no paragraph styles, five pictures, and one paragraph holding
    // five picture runs.
    const QByteArray many = handStream({}, [&png](QDataStream &s) {
        s << quint32(5);
        for (int i = 0; i < 5; ++i)
            s << quint32(2) << qint32(QTextFormat::ObjectType) << quint8(2) << qint64(1)
              << qint32(QTextFormat::ImageName) << quint8(4) << QStringLiteral("p%1").arg(i);
        s << quint32(0);
        s << quint32(5);
        for (int i = 0; i < 5; ++i)
            s << QStringLiteral("p%1").arg(i) << png;
        s << quint32(1) << qint32(0) << qint32(-1) << qint32(-1) << quint32(5);
        for (int i = 0; i < 5; ++i)
            s << quint8(1) << qint32(i);
    });
    TRichDocument loaded;
    // Refused whole and flagged as too large. Only the item of the empty paragraph is left.
    QVERIFY(!loaded.LoadNative(many));
    QVERIFY(loaded.LoadRefusedAsTooLarge());
    QCOMPARE(loaded.ItemCount(), 1); // the empty paragraph's item
}

namespace {
// A PNG of one colour, deflated row by row: a few kilobytes however many pixels it has.
QByteArray plainPng(int width, int height)
{
    const auto bigEndian = [](quint32 v) {
        // PNG lengths and header fields are big-endian.
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    const auto chunk = [&bigEndian](QByteArray &out, const char *kind, const QByteArray &body) {
        const QByteArray typed = QByteArray(kind) + body;
        // Each chunk is its body length, then the type and body, then a CRC taken over the type
        // and body together.
        out += bigEndian(quint32(body.size())) + typed +
               bigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
    };
    QByteArray header;
    QDataStream h(&header, QIODevice::WriteOnly);
    // IHDR holds the width, height, bit depth 8 and colour type 2 (RGB), with default compression,
    // filter and interlace.
    h << quint32(width) << quint32(height) << quint8(8) << quint8(2) << quint8(0) << quint8(0) << quint8(0);
    // A filter byte followed by three bytes per pixel, all 240. The one row buffer is fed again
    // for every line, so memory stays at one row.
    QByteArray row(1 + 3 * qsizetype(width), char(240));
    row[0] = 0; // no filter
    z_stream z{};
    deflateInit(&z, 9);
    QByteArray data;
    char buf[65536];
    // The loop runs height + 1 times. The last pass has no input and calls Z_FINISH to close the
    // stream.
    for (int y = 0; y <= height; ++y) {
        z.next_in = reinterpret_cast<Bytef *>(row.data());
        z.avail_in = y < height ? uInt(row.size()) : 0;
        const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
        // The inner loop drains the output until a call leaves room in the 64 KB buffer, so no
        // compressed bytes stay in zlib.
        do {
            z.next_out = reinterpret_cast<Bytef *>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            data.append(buf, qsizetype(sizeof buf - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", data);
    chunk(png, "IEND", QByteArray());
    return png;
}
} // namespace

void TestRichText::picturesOverTheLimitsAreTooLarge()
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool decodes;
        bool tooLarge;
    };
    const QByteArray small = plainPng(60, 40);
    const Case cases[] = {
        {"within the limits", small, true, false},
        // Within 20000 a side but over 64 megapixels.
        {"over the pixel limit", plainPng(10000, 10000), false, true},
        // Within our limits, but more than the image reader may allocate (four bytes a pixel).
        {"over the reader's allocation", plainPng(6000, 6000), false, true},
        {"damaged", small.left(small.size() / 2) + QByteArray(20, 'x'), false, false},
        {"not a picture", QByteArray("no picture here"), false, false},
    };
    for (const Case &c : cases) {
        const QString file = m_env->dir() + QStringLiteral("/%1.png").arg(QString::fromLatin1(c.name));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(c.bytes) == c.bytes.size());
        f.close();
        bool tooLarge = false;
        // ReadPictureFile, LoadBackgroundFile and DecodePicture must agree on both the result and
        // the too-large flag.
        QCOMPARE(!TRichDocument::ReadPictureFile(file, &tooLarge).isNull(), c.decodes);
        QVERIFY2(tooLarge == c.tooLarge, c.name);
        tooLarge = false;
        TRichDocument doc;
        QCOMPARE(doc.LoadBackgroundFile(file, &tooLarge), c.decodes);
        QVERIFY2(tooLarge == c.tooLarge, c.name);
        tooLarge = false;
        QCOMPARE(!TRichDocument::DecodePicture(c.bytes, nullptr, &tooLarge).isNull(), c.decodes);
        QVERIFY2(tooLarge == c.tooLarge, c.name);
    }

    // A stored letter whose paper is over the limits is refused as too large; a damaged paper
    // is dropped when shown, as before.
    const auto emptyBody = [](QDataStream &s) { s << quint32(0) << quint32(0) << quint32(0) << quint32(0); };
    for (const Case &c : cases) {
        TStreamParts sp;
        sp.background = c.bytes;
        TRichDocument letter;
        // Only a paper over the limits makes the native load fail. Damaged or foreign paper bytes
        // still load.
        QCOMPARE(letter.LoadNative(handStream(sp, emptyBody)), !c.tooLarge);
        QVERIFY2(letter.LoadRefusedAsTooLarge() == c.tooLarge, c.name);
    }
}

void TestRichText::backgroundPlacement_data()
{
    QTest::addColumn<int>("placement");
    QTest::addColumn<int>("count");
    QTest::addColumn<QRectF>("first");
    // A 96 dpi picture of 96 x 48 pixels is 720 x 360 device pixels; the sheet 2000 x 1000.
    QTest::newRow("centred") << int(bpCentered) << 1 << QRectF(640, 320, 720, 360);
    QTest::newRow("top-left") << int(bpTopLeft) << 1 << QRectF(0, 0, 720, 360);
    QTest::newRow("stretched") << int(bpStretched) << 1 << QRectF(0, 0, 2000, 1000);
    QTest::newRow("tiled") << int(bpTiled) << 9 << QRectF(0, 0, 720, 360);
}

void TestRichText::backgroundPlacement()
{
    QFETCH(int, placement);
    QFETCH(int, count);
    QFETCH(QRectF, first);
    QImage img(96, 48, QImage::Format_RGB32);
    img.setDotsPerMeterX(qRound(96 / 0.0254));
    img.setDotsPerMeterY(qRound(96 / 0.0254));
    const auto rects = PagePainter::backgroundRects(img, TBackgroundPlacement(placement), QSizeF(2000, 1000));
    QCOMPARE(rects.size(), count);
    QVERIFY(qAbs(rects.first().left() - first.left()) < 0.5 && qAbs(rects.first().top() - first.top()) < 0.5);
    QVERIFY(qAbs(rects.first().width() - first.width()) < 0.5);
    // A one-pixel tile does not turn into millions of draws.
    QImage dot(1, 1, QImage::Format_RGB32);
    QVERIFY(PagePainter::backgroundRects(dot, bpTiled, QSizeF(2000, 1000)).size() <= 201 * 201);
}

void TestRichText::sameBreaksOnScreenAndPrinters()
{
    TRichDocument d;
    // Sixty paragraphs of varying size on A5 run over at least four pages.
    buildLongDocument(d, 60);
    const QVector<QStringList> layout = layoutLines(d);
    QVERIFY2(layout.size() >= 4, "the document should run over several pages");

    TPageLayoutPrint print(&d);
    QCOMPARE(print.PageCount(), int(layout.size()));
    // Screen: what the page painter draws on a 96 dpi device, page by page.
    for (int page = 0; page < layout.size(); ++page) {
        // Each page's screen lines must equal the layout's lines for that page, so the screen and
        // the layout break lines the same way.
        const QStringList screen = screenLines(print, page);
        QCOMPARE(screen, layout[page]);
    }

    // Printers at two resolutions: the same lines on the same pages.
    QTemporaryDir tmp;
    for (int dpi : {600, 1200}) {
        const QString pdf = tmp.filePath(QStringLiteral("long%1.pdf").arg(dpi));
        // At 600 and 1200 dpi, the PDF must break into the same pages and lines as the layout.
        QVERIFY(printToPdf(print, pdf, dpi));
        const QStringList pages = pdfPages(pdf);
        QCOMPARE(pages.size(), int(layout.size()));
        for (int page = 0; page < pages.size(); ++page)
            QCOMPARE(squeezedLines(pages[page]), layout[page]);
    }
}

void TestRichText::sheetGapKeepsBreaks()
{
    // A page view's gap between sheets changes where pages lie, never what is on them.
    TRichDocument d;
    buildLongDocument(d, 40);
    const QVector<QStringList> plain = layoutLines(d);
    d.SetSheetGap(20);
    // The gap adds 20/96 inch, 20 / 96 * 720 = 150 device pixels at 720 dpi, to each page's
    // height. The sheet itself stays the same.
    QCOMPARE(d.body()->pageSize().height(), d.SheetSizeDev().height() + 20.0 / 96 * RichLayout::Dpi);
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
    // The PDF page is plain A5 (420 × 595 points), without the gap.
    QVERIFY(pdfInfo(pdf, QStringLiteral("Page size")).startsWith(QStringLiteral("420 x 595")));
}

void TestRichText::printMergedLetterToPdf()
{
    // The print run's path: stored bytes -> document -> merge -> one job.
    TRichDocument tpl;
    buildFullDocument(tpl);
    const QByteArray stored = tpl.SaveNative();

    TRichDocument letter;
    QVERIFY(letter.LoadNative(stored));
    // The same per-item merge as the print run. Only items holding the placeholder are changed.
    letter.TransformItemTexts([](const QString &t) -> std::optional<QString> {
        if (!t.contains(QStringLiteral("#姓名#")))
            return std::nullopt;
        return QString(t).replace(QStringLiteral("#姓名#"), QStringLiteral("张三"));
    });
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath(QStringLiteral("letter.pdf"));
    TPageLayoutPrint print(&letter);
    QVERIFY(printToPdf(print, pdf, 600, QStringLiteral("张三")));
    const QString text = squeeze(pdfPages(pdf).join(QString()));
    // NFKC turns the full-width colon into an ASCII one.
    QVERIFY2(text.contains(QStringLiteral("亲爱的张三:感谢")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("页眉Header")));
    QVERIFY(text.contains(QStringLiteral("页脚")));
    QVERIFY2(text.contains(QStringLiteral("1.一")) && text.contains(QStringLiteral("2.二")), qPrintable(text));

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
    // The logo was inserted at 24 × 16 pixels, so both numbers must show in the picture list of
    // the plain print.
    QVERIFY2(images.contains(QStringLiteral(" 24 ")) && images.contains(QStringLiteral(" 16 ")), qPrintable(images));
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
        // Columns are counted from the right because the name and type columns may contain spaces.
        // The last five are emb, sub, uni and the two-part object id, so the fifth from the right
        // is the embedding flag. The last matching line decides.
        const QStringList cols = line.split(u' ', Qt::SkipEmptyParts);
        embedded = cols.size() >= 6 && cols[cols.size() - 5] == QStringLiteral("yes");
    }
    QVERIFY2(embedded, qPrintable(fonts));
}

void TestRichText::printCopiesAndCollation_data()
{
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<QString>("order");
    // Each letter is the first character printed on one page, in printing order.
    QTest::newRow("one") << 1 << true << QStringLiteral("AB");
    QTest::newRow("collated") << 2 << true << QStringLiteral("ABAB");
    QTest::newRow("uncollated") << 3 << false << QStringLiteral("AAABBB");
    // A copy count of zero prints one copy.
    QTest::newRow("zero copies means one") << 0 << true << QStringLiteral("AB");
}

void TestRichText::printCopiesAndCollation()
{
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(QString, order);
    TRichDocument d;
    QTextCursor c(d.body());
    c.insertText(QStringLiteral("AAA"), handFormat(20));
    QTextBlockFormat br;
    // The page break makes "BBB" start page 2.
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

void TestRichText::plainPrintUsesPrinterPaper()
{
    TRichDocument d;
    buildLongDocument(d, 30);
    TPageSetup p = d.PageSetup();
    p.setFormat(pfA4);
    p.leftCm = 3.0;
    p.headerVisible = true;
    d.SetPageSetup(p);
    QTextCursor(d.header()).insertText(QStringLiteral("页眉不在普通打印里"));
    d.SetBackground(testPicture(10, 10, 0));

    QTemporaryDir tmp;
    TPageLayoutPrint layoutPrint(&d);
    const QString a4 = tmp.filePath(QStringLiteral("layout.pdf"));
    QVERIFY(printToPdf(layoutPrint, a4, 600));
    // The layout print uses the document's 3 cm margin: 30 / 25.4 * 72 ≈ 85.0 points, within 2.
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
    printer.setPageSize(QPageSize(QPageSize::A5));
    QVERIFY(plain.Print(printer, QStringLiteral("王小明"), 1, true));
    // The plain print uses the printer's A5 paper with a 2 cm left margin, about 56.7 points, and
    // leaves out the header.
    QVERIFY(qAbs(firstWordX(a5) - 20.0 / 25.4 * 72) < 2);
    QVERIFY(pdfInfo(a5, QStringLiteral("Page size")).startsWith(QStringLiteral("420 x 595")));
    QCOMPARE(pdfInfo(a5, QStringLiteral("Title")), QStringLiteral("王小明"));
    const QString text = squeeze(pdfPages(a5).join(QString()));
    QVERIFY(!text.contains(QStringLiteral("页眉不在普通打印里")));
    QVERIFY(text.contains(QStringLiteral("第29段")));
    // The smaller paper holds less text per page, so it takes more pages than the A4 layout.
    QVERIFY(plain.PageCount() > layoutPrint.PageCount());
    // The document keeps its own set-up for the editor.
    QCOMPARE(d.PageSetup(), p);
    QCOMPARE(d.body()->pageSize(), p.sheetSizeDev());
}

void TestRichText::emptyDocumentPrintsNothing()
{
    TPageLayoutPrint none;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    QTemporaryDir tmp;
    printer.setOutputFileName(tmp.filePath(QStringLiteral("x.pdf")));
    // With no source assigned, Print fails with an error message and creates no file.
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
    native.setOutputFormat(QPrinter::NativeFormat);
    // An empty printer name with native output must fail with an error, not return success.
    native.setPrinterName(QString());
    QVERIFY(!print.Print(native, QStringLiteral("x")));
    QVERIFY(!print.LastError().isEmpty());
}

namespace {
struct TThreePages
{
    // doc is declared before print, so it is constructed first and destroyed after the print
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
        // Each of the three paragraphs after the first starts on a new page, so the print object
        // has exactly three pages.
        print.AssignSource(&doc);
    }
};
} // namespace

void TestRichText::oneWeightFontBoldAlike()
{
    // The handwriting font has one weight: bold is made up, and must be made up the same way on
    // the screen (the editor and the previews paint through the page painter) and on paper.
    QTemporaryDir tmp;
    // Each array is indexed by bold, 0 for regular and 1 for bold.
    double screenInk[2], paperInk[2];
    QPair<double, double> paperSpan[2];
    double laidOut[2], editorInk[2];
    for (int bold = 0; bold < 2; ++bold) {
        TRichDocument d;
        oneWeightLine(d, bold);
        {
            // The editor lives in its own scope, so it is destroyed before the document it shows.
            TSRDocEdit edit;
            edit.setRichDocument(&d);
            edit.resize(900, 700);
            edit.setZoomPercent(100);
            edit.show();
            QVERIFY(QTest::qWaitForWindowExposed(&edit));
            // Focus is cleared before the grab, so no caret adds ink to one grab and not the
            // other.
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
        // Device pixels become points: width * 72 / 720.
        laidOut[bold] = line.naturalTextWidth() * 72.0 / RichLayout::Dpi;
    }
    const double screenGain = screenInk[1] / screenInk[0];
    const double paperGain = paperInk[1] / paperInk[0];
    // The ink that bold adds in the editor is divided by the ink it adds in the page painter. The
    // sheet and rulers are the same in both editor grabs, so they cancel out in the difference.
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

void TestRichText::previewPagingAndZoom()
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
    QCOMPARE(w.Label1->text(), QStringLiteral("第1页/共3页"));
    // The default is 75 %. The nine entries are seven zoom steps followed by page width and whole
    // page.
    QCOMPARE(w.cmb->currentText(), QStringLiteral("75%"));
    QCOMPARE(w.cmb->count(), 9);
    QCOMPARE(w.cmb->itemText(7), QStringLiteral("页宽"));
    QCOMPARE(w.cmb->itemText(8), QStringLiteral("整页"));

    struct Step
    {
        QPushButton *button;
        int page;
    };
    // Button1 goes to the first page, Button2 to the previous, Button3 to the next and Button4 to
    // the last. At either end the page stays where it is, as the repeated steps show.
    const QVector<Step> steps = {{w.Button4, 3}, {w.Button3, 3}, {w.Button2, 2}, {w.Button2, 1},
                                 {w.Button2, 1}, {w.Button3, 2}, {w.Button1, 1}};
    for (const Step &s : steps) {
        QTest::mouseClick(s.button, Qt::LeftButton);
        QCOMPARE(w.rvpp->CurrentPage(), s.page);
        QCOMPARE(w.Label1->text(), QStringLiteral("第%1页/共3页").arg(s.page));
    }
    // Paging shows the page: its top is in view.
    w.Button4Click();
    const QRectF visible = w.rvpp->mapToScene(w.rvpp->viewport()->rect()).boundingRect();
    const double sheetH = RichLayout::mmToDev(297);
    // The sheets are stacked A4 sheets, so the view's top must lie within one inch below the top
    // of page 3, at 2 × sheetH.
    QVERIFY(visible.top() > 2 * sheetH && visible.top() < 2 * sheetH + RichLayout::Dpi);

    w.grab().save(QDir::tempPath() + QStringLiteral("/scrivora_preview.png"));
}

void TestRichText::previewZoomBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("zoom");
    QTest::newRow("80") << QStringLiteral("80") << 80.0;
    // Blanks around the value and a trailing % are accepted, but a blank before the % is not.
    // Letters, zero and the spaced form fall to the minimum, and 9000 is held at the maximum. -1
    // and -2 in this table stand for the two fit modes.
    QTest::newRow("150%") << QStringLiteral(" 150% ") << 150.0;
    QTest::newRow("letters") << QStringLiteral("abc") << TPagePreview::MinZoomPercent;
    QTest::newRow("blank before %") << QStringLiteral("150 %") << TPagePreview::MinZoomPercent;
    QTest::newRow("zero") << QStringLiteral("0") << TPagePreview::MinZoomPercent;
    QTest::newRow("too big") << QStringLiteral("9000") << TPagePreview::MaxZoomPercent;
    QTest::newRow("page width") << QStringLiteral("页宽") << -1.0;
    QTest::newRow("whole page") << QStringLiteral("整页") << -2.0;
}

void TestRichText::previewZoomBox()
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
    QTest::keyClick(w.cmb->lineEdit(), Qt::Key_Return);
    const double got = w.rvpp->ZoomPercent();
    if (zoom >= 0) {
        QCOMPARE(got, zoom);
    } else {
        // The fitted sheet fills the view's width (or the whole view) on this screen.
        const QSizeF sheetPx = QSizeF(210, 297) / 25.4 * w.rvpp->logicalDpiX() * got / 100;
        const QSize vp = w.rvpp->viewport()->size();
        if (zoom == -1) {
            QCOMPARE(w.rvpp->ZoomMode(), TPagePreview::Zoom::PageWidth);
            QVERIFY(sheetPx.width() <= vp.width() && sheetPx.width() > vp.width() * 0.85);
        } else {
            QCOMPARE(w.rvpp->ZoomMode(), TPagePreview::Zoom::FullPage);
            QVERIFY(sheetPx.height() <= vp.height() && sheetPx.width() <= vp.width());
            QVERIFY(sheetPx.height() > vp.height() * 0.8 || sheetPx.width() > vp.width() * 0.8);
        }
    }
    // Whatever was typed, the box shows the zoom that took effect, rounded and followed by %.
    QCOMPARE(w.cmb->currentText(), QString::number(qRound(got)) + u'%');
}

void TestRichText::previewPrints()
{
    TThreePages three;
    TfrmPreview w;
    w.Attach(&three.print, QStringLiteral("别的标题"));
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath(QStringLiteral("preview.pdf"));
    // An empty answer cancels the print prompt, so no PDF is written.
    m_env->prompts().printToPdf = QString();
    w.Button5Click();
    QVERIFY(!QFileInfo::exists(pdf)); // cancelled
    m_env->prompts().printToPdf = pdf;
    QTest::mouseClick(w.Button5, Qt::LeftButton);
    m_env->prompts().printToPdf = QString();
    // The PDF carries the preview's own title, not the one passed to Attach.
    QCOMPARE(pdfInfo(pdf, QStringLiteral("Title")), QStringLiteral("预览"));
    QCOMPARE(pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("3"));
    QVERIFY(squeeze(pdfPages(pdf).value(2)).contains(QStringLiteral("第三页")));
}

void TestRichText::showPreviewIsModal()
{
    TThreePages three;
    QString label;
    bool modal = false;
    // The single-shot timer runs inside the modal loop that ShowPreview starts. It finds the
    // window, moves it to the last page, reads the label and closes it, which lets ShowPreview
    // return.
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
    QVERIFY(modal);
    QCOMPARE(label, QStringLiteral("第3页/共3页"));
    // The print object is the caller's and still works.
    QCOMPARE(three.print.PageCount(), 3);
}

void TestRichText::sheetOnPrinterPaper_data()
{
    QTest::addColumn<QSizeF>("sheet");
    QTest::addColumn<QSizeF>("paper");
    QTest::addColumn<QRectF>("target");
    QTest::newRow("same") << QSizeF(148, 210) << QSizeF(148, 210) << QRectF(0, 0, 148, 210);
    QTest::newRow("within half a mm") << QSizeF(148.4, 210) << QSizeF(148, 210) << QRectF(0, 0, 148, 210);
    // Larger than the paper: scaled down to fit, centred, never cut off.
    QTest::newRow("A3 on A4") << QSizeF(297, 420) << QSizeF(210, 297)
                              << QRectF(0, 0.0500, 210, 296.9); // 297 * 210/297 = 210, 420 * 0.7071
    // Scaled by 210 / 300 = 0.7, giving a 70 mm height centred at (297 − 70) / 2 = 113.5.
    QTest::newRow("wide on portrait") << QSizeF(300, 100) << QSizeF(210, 297) << QRectF(0, 113.5, 210, 70);
    // Smaller: its own size, centred.
    QTest::newRow("A5 on A4") << QSizeF(148, 210) << QSizeF(210, 297) << QRectF(31, 43.5, 148, 210);
}

void TestRichText::sheetOnPrinterPaper()
{
    QFETCH(QSizeF, sheet);
    QFETCH(QSizeF, paper);
    QFETCH(QRectF, target);
    const QRectF got = FitSheetOnPaper(sheet, paper);
    QVERIFY2(qAbs(got.x() - target.x()) < 0.1 && qAbs(got.y() - target.y()) < 0.1 &&
                 qAbs(got.width() - target.width()) < 0.1 && qAbs(got.height() - target.height()) < 0.1,
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
    // Proportions are kept.
    QVERIFY(qAbs(got.width() / got.height() - sheet.width() / sheet.height()) < 0.01);
}

void TestRichText::paperNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<int>("format");
    // Names are matched without regard to case, and landscape swaps the sides. A size is given in
    // millimetres, and each side must lie between 20 and 1000, as the limit rows show.
    QTest::addColumn<QSizeF>("cm"); // as the sheet lies; empty when refused
    QTest::newRow("A5") << QStringLiteral("A5") << false << int(pfA5) << QSizeF(14.8, 21.0);
    QTest::newRow("a5 landscape") << QStringLiteral("a5") << true << int(pfA5) << QSizeF(21.0, 14.8);
    QTest::newRow("Letter") << QStringLiteral("letter") << false << int(pfLetter) << QSizeF(21.6, 27.9);
    QTest::newRow("16开") << QStringLiteral("16开") << false << int(pfCustom) << QSizeF(18.4, 26.0);
    QTest::newRow("大32开 landscape") << QStringLiteral("大32开") << true << int(pfCustom) << QSizeF(20.3, 14.0);
    QTest::newRow("size") << QStringLiteral("100x50") << false << int(pfCustom) << QSizeF(10.0, 5.0);
    QTest::newRow("size with ×") << QStringLiteral("184×260") << false << int(pfCustom) << QSizeF(18.4, 26.0);
    QTest::newRow("limits") << QStringLiteral("20x1000") << false << int(pfCustom) << QSizeF(2.0, 100.0);
    QTest::newRow("too small") << QStringLiteral("19x100") << false << int(pfCustom) << QSizeF();
    QTest::newRow("too large") << QStringLiteral("100x1001") << false << int(pfCustom) << QSizeF();
    QTest::newRow("unknown") << QStringLiteral("A9") << false << int(pfCustom) << QSizeF();
}

void TestRichText::paperNames()
{
    QFETCH(QString, name);
    QFETCH(bool, landscape);
    QFETCH(int, format);
    QFETCH(QSizeF, cm);
    TPageSetup page;
    page.setLandscape(landscape);
    const TPageSetup before = page;
    QString error;
    const bool ok = ApplyPaperName(page, name, &error);
    QCOMPARE(ok, !cm.isEmpty());
    if (!ok) {
        QVERIFY(!error.isEmpty());
        // A refused name must leave the set-up exactly as it was and give an error text.
        QCOMPARE(page, before);
        return;
    }
    QCOMPARE(int(page.format), format);
    QVERIFY2(qAbs(page.widthCm - cm.width()) < 1e-9 && qAbs(page.heightCm - cm.height()) < 1e-9,
             qPrintable(QStringLiteral("%1 x %2").arg(page.widthCm).arg(page.heightCm)));
    // The dialog finds the same paper again, either way round.
    if (!name.contains(QLatin1Char('x')) && !name.contains(QChar(0xD7)))
        QCOMPARE(PaperChoices().at(PaperChoiceOf(page)).name.toUpper(), name.toUpper());
}

QTEST_MAIN(TestRichText)
#include "tst_richtext.moc"
