#include "RichTestSupport.h"
#include "TestEnv.h"

#include "platform/richtext/HandEffect.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichLayout.h"
#include "platform/richtext/RichPrint.h"

#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

namespace {

const QString LetterText =
    QStringLiteral("非常感谢您的惠顾！您的订单已经发出，请注意查收。我们的每一件商品都是精心挑选的，希望您的"
                   "生活因此多一点美好。"
                   "如果您对我们的商品或服务有任何意见，欢迎随时告诉我们，我们会认真对待您的每一条建议。");

// A thank-you letter with what the editor makes: paragraphs, bold, underline, a numbered list,
// a header; long enough for two sheets of A5.
void buildLetter(TRichDocument &d, THandLevel hand)
{
    TPageSetup p;
    p.setFormat(pfA5);
    p.headerVisible = true;
    d.SetPageSetup(p);
    d.SetHandLevel(hand);
    QTextCursor c(d.body());
    c.insertText(QStringLiteral("亲爱的张三："), handFormat(16));
    for (int i = 0; i < 4; ++i) {
        c.insertBlock(QTextBlockFormat(), handFormat(14));
        c.insertText(LetterText);
    }
    QTextCharFormat bold = handFormat(14);
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("再次感谢！"), bold);
    QTextCharFormat under = handFormat(14);
    under.setFontUnderline(true);
    c.insertText(QStringLiteral("祝您生活愉快 Thank you"), under);
    const int numbers = d.AddListStyle(TRichDocument::NumberListStyle(handFont(), 14));
    c.insertBlock(QTextBlockFormat(), handFormat(14));
    const int from = c.position();
    c.insertText(QStringLiteral("收到货请检查包装"));
    c.insertBlock();
    c.insertText(QStringLiteral("有问题请联系客服"));
    QTextCursor sel(d.body());
    sel.setPosition(from);
    sel.setPosition(c.position(), QTextCursor::KeepAnchor);
    d.ApplyListStyle(sel, numbers);
    for (int i = 0; i < 3; ++i) {
        c.insertBlock(QTextBlockFormat(), handFormat(14));
        c.insertText(LetterText);
    }
    QTextCursor h(d.header());
    h.insertText(QStringLiteral("小店的感谢信"), handFormat(10));
}

bool printToPdf(TRichPrint &print, const QString &file)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(600);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    return print.Print(printer, QStringLiteral("测试"));
}

// The letter as a reader of the PDF sees it: each page's lines, blanks removed.
QList<QStringList> pdfLines(const QString &pdf)
{
    QList<QStringList> out;
    const QString text =
        popplerOut(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    for (const QString &page : text.split(QChar(u'\f'), Qt::SkipEmptyParts))
        if (!page.trimmed().isEmpty())
            out << squeezedLines(page);
    return out;
}

QImage pageImage(TRichPrint &print, int page, int dpi)
{
    const QSizeF mm = print.SheetSizeMm();
    QImage img(qRound(mm.width() / 25.4 * dpi), qRound(mm.height() / 25.4 * dpi), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    print.PaintPage(p, page, QRectF(QPointF(0, 0), img.size()));
    return img;
}

// The rectangle the ink of a picture's part takes (dark pixels only).
QRect inkBox(const QImage &img, const QRect &part)
{
    QRect box;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class TestHandwriting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void storedWithTheLetter_data();
    void storedWithTheLetter();
    void lettersStoredBeforeHaveNoEffect();
    void namesOfTheLevels();
    void sameTextLinesAndPages_data();
    void sameTextLinesAndPages();
    void oneHandPerLetter();
    void charactersVary_data();
    void charactersVary();

private:
    std::unique_ptr<TTestEnv> m_env;
};

void TestHandwriting::initTestCase()
{
    m_env = std::make_unique<TTestEnv>();
    QVERIFY2(QFontDatabase::families().contains(handFont()), "fonts-arphic-ukai is not installed");
}

void TestHandwriting::storedWithTheLetter_data()
{
    QTest::addColumn<int>("level");
    for (int level = 0; level < HandLevelCount; ++level)
        QTest::newRow(qPrintable(HandEffect::Name(THandLevel(level)))) << level;
}

void TestHandwriting::storedWithTheLetter()
{
    QFETCH(int, level);
    TRichDocument d;
    buildLetter(d, THandLevel(level));
    TRichDocument back;
    QVERIFY(back.LoadNative(d.SaveNative()));
    QCOMPARE(back.HandLevel(), THandLevel(level));
    QCOMPARE(back.ContentText(), d.ContentText());
    back.Clear();
    QCOMPARE(back.HandLevel(), THandLevel::None);
}

void TestHandwriting::lettersStoredBeforeHaveNoEffect()
{
    // The setting is one byte of the stream: found as the one byte two otherwise equal letters
    // differ in.
    TRichDocument plain, strong;
    buildLetter(plain, THandLevel::None);
    buildLetter(strong, THandLevel::Strong);
    const QByteArray a = plain.SaveNative(), b = strong.SaveNative();
    QCOMPARE(a.size(), b.size());
    qsizetype at = -1;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            QCOMPARE(at, qsizetype(-1));
            at = i;
        }
    }
    QVERIFY(at > 6);

    // A letter stored before the setting existed: a version 2 stream, without it and without the
    // ruled lines (two doubles) stored after it.
    QByteArray older = b;
    older.remove(at, 1 + 2 * sizeof(double));
    older[4] = 0;
    older[5] = 2;
    TRichDocument d;
    d.SetHandLevel(THandLevel::Medium);
    QVERIFY(d.LoadNative(older));
    QCOMPARE(d.HandLevel(), THandLevel::None);
    QCOMPARE(d.ContentText(), strong.ContentText());

    // A number of no level (a later version's, or damage) is no effect rather than a refusal.
    QByteArray unknown = b;
    unknown[at] = char(9);
    QVERIFY(d.LoadNative(unknown));
    QCOMPARE(d.HandLevel(), THandLevel::None);
}

void TestHandwriting::namesOfTheLevels()
{
    const struct
    {
        const char *name;
        bool known;
        THandLevel level;
        const char *caption;
    } cases[] = {{"none", true, THandLevel::None, "无"},     {"light", true, THandLevel::Light, "轻"},
                 {"Medium", true, THandLevel::Medium, "中"}, {" STRONG ", true, THandLevel::Strong, "强"},
                 {"middle", false, THandLevel::None, ""},    {"", false, THandLevel::None, ""}};
    for (const auto &c : cases) {
        THandLevel level = THandLevel::Light;
        QCOMPARE(HandEffect::FromName(QString::fromUtf8(c.name), &level), c.known);
        if (!c.known)
            continue;
        QCOMPARE(level, c.level);
        QCOMPARE(HandEffect::Caption(level), QString::fromUtf8(c.caption));
        QCOMPARE(HandEffect::Name(level), QString::fromUtf8(c.name).trimmed().toLower());
    }
}

void TestHandwriting::sameTextLinesAndPages_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("light") << int(THandLevel::Light);
    QTest::newRow("medium") << int(THandLevel::Medium);
    QTest::newRow("strong") << int(THandLevel::Strong);
}

void TestHandwriting::sameTextLinesAndPages()
{
    // Written by hand, the letter keeps every line and page break of the plain letter, and a
    // reader of the PDF still finds its text: no word split, none joined.
    QFETCH(int, level);
    QTemporaryDir tmp;
    TRichDocument plain, hand;
    buildLetter(plain, THandLevel::None);
    buildLetter(hand, THandLevel(level));
    TPageLayoutPrint plainPrint(&plain), handPrint(&hand);
    handPrint.SetHandSeed(HandEffect::Seed(u"7/E20261214001"));
    const QString plainPdf = tmp.filePath(QStringLiteral("plain.pdf")),
                  handPdf = tmp.filePath(QStringLiteral("hand.pdf"));
    QVERIFY(printToPdf(plainPrint, plainPdf));
    QVERIFY(printToPdf(handPrint, handPdf));
    const QList<QStringList> expected = pdfLines(plainPdf);
    QCOMPARE(expected.size(), 2);
    QVERIFY(expected[0].size() > 10);
    QVERIFY(expected[0].contains(QStringLiteral("2.有问题请联系客服")));
    QCOMPARE(pdfLines(handPdf), expected);
    // Text, not pictures of it: the same characters, and no more pictures than the plain letter.
    const QString images =
        popplerOut(QStringLiteral("pdfimages"), {QStringLiteral("-list"), handPdf, QString()});
    QCOMPARE(images, popplerOut(QStringLiteral("pdfimages"), {QStringLiteral("-list"), plainPdf, QString()}));
}

void TestHandwriting::oneHandPerLetter()
{
    // The same buyer's letter is the same page on the screen every time and in every PDF;
    // another buyer's letter is written by another hand.
    TRichDocument tpl;
    buildLetter(tpl, THandLevel::Medium);
    const QByteArray stored = tpl.SaveNative();
    const auto render = [&stored](quint64 seed, bool on = true) {
        TRichDocument d;
        d.LoadNative(stored);
        TPageLayoutPrint print(&d);
        print.SetHandSeed(seed);
        print.SetHandEffectOn(on);
        return pageImage(print, 0, 100);
    };
    const quint64 buyer = HandEffect::Seed(u"7/E20261214001");
    const quint64 other = HandEffect::Seed(u"7/E20261214002");
    const QImage first = render(buyer);
    QCOMPARE(render(buyer), first);
    QVERIFY(render(other) != first);

    // Switched off, the letter is drawn exactly as the plain one.
    TRichDocument plain;
    QVERIFY(plain.LoadNative(stored));
    plain.SetHandLevel(THandLevel::None);
    TPageLayoutPrint plainPrint(&plain);
    const QImage plainImage = pageImage(plainPrint, 0, 100);
    QCOMPARE(render(buyer, false), plainImage);
    QVERIFY(first != plainImage);

    // Printed twice, the same pages.
    QTemporaryDir tmp;
    QStringList pictures;
    for (int i = 0; i < 2; ++i) {
        TRichDocument d;
        QVERIFY(d.LoadNative(stored));
        TPageLayoutPrint print(&d);
        print.SetHandSeed(buyer);
        const QString pdf = tmp.filePath(QStringLiteral("letter%1.pdf").arg(i));
        QVERIFY(printToPdf(print, pdf));
        const QString png = tmp.filePath(QStringLiteral("page%1").arg(i));
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"),
                           QStringLiteral("-singlefile"), pdf, png});
        pictures << png + QStringLiteral(".png");
    }
    const QImage a(pictures[0]), b(pictures[1]);
    QVERIFY(!a.isNull());
    QCOMPARE(a, b);
}

void TestHandwriting::charactersVary_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("none") << int(THandLevel::None);
    QTest::newRow("medium") << int(THandLevel::Medium);
    QTest::newRow("strong") << int(THandLevel::Strong);
}

void TestHandwriting::charactersVary()
{
    // At 300 dpi: six 的 are identical glyphs without the effect, and with it differ in size,
    // height or slant by more than a pixel can hide. No character, however wide or turned, meets
    // its neighbour: drawn with every other character in white, then the others, the two leave a
    // pixel between them everywhere.
    QFETCH(int, level);
    const QString lines[] = {QStringLiteral("的的的的的的"), QStringLiteral("国一囗国一囗"),
                             QStringLiteral("Thank you, 感谢您！")};
    // `visible` 0 or 1: only the characters of that parity are black; -1: all.
    const auto render = [&](quint64 seed, int visible) {
        TRichDocument d;
        TPageSetup p;
        p.setFormat(pfA6);
        d.SetPageSetup(p);
        d.SetHandLevel(THandLevel(level));
        QTextCursor c(d.body());
        for (const QString &line : lines) {
            if (!c.atStart())
                c.insertBlock();
            for (qsizetype i = 0; i < line.size(); ++i) {
                QTextCharFormat f = handFormat(16);
                f.setForeground(visible < 0 || i % 2 == visible ? Qt::black : Qt::white);
                c.insertText(line.mid(i, 1), f);
            }
        }
        TPageLayoutPrint print(&d);
        print.SetHandSeed(seed);
        return pageImage(print, 0, 300).convertToFormat(QImage::Format_Grayscale8);
    };
    for (const char16_t *buyer : {u"7/E1", u"7/E2", u"7/E3", u"7/E4"}) {
        const quint64 seed = HandEffect::Seed(buyer);
        const QImage page = render(seed, -1);
        // Ink boxes of the 的 in their places, from the layout of the plain line.
        TRichDocument plain;
        TPageSetup p;
        p.setFormat(pfA6);
        plain.SetPageSetup(p);
        QTextCursor(plain.body()).insertText(lines[0], handFormat(16));
        plain.Format();
        const QTextLine line = plain.body()->begin().layout()->lineAt(0);
        const QPointF origin = plain.body()->begin().layout()->position();
        const double toPage = 300.0 / RichLayout::Dpi;
        QList<QRect> boxes;
        for (int i = 0; i < 6; ++i) {
            const QRect place =
                QRectF((origin.x() + line.cursorToX(i)) * toPage,
                       (origin.y() + line.y() - line.height() / 4) * toPage,
                       (line.cursorToX(i + 1) - line.cursorToX(i)) * toPage, 1.4 * line.height() * toPage)
                    .toAlignedRect();
            const QRect box = inkBox(page.convertToFormat(QImage::Format_RGB32), place);
            QVERIFY(!box.isEmpty());
            boxes << box.translated(-place.topLeft());
        }
        int largest = 0;
        for (const QRect &box : boxes) {
            largest = std::max({largest, qAbs(box.top() - boxes[0].top()),
                                qAbs(box.bottom() - boxes[0].bottom()), qAbs(box.left() - boxes[0].left())});
        }
        if (THandLevel(level) == THandLevel::None)
            QVERIFY2(largest <= 1, qPrintable(QString::number(largest)));
        else
            QVERIFY2(largest >= 3, qPrintable(QString::number(largest)));

        const QImage even = render(seed, 0), odd = render(seed, 1);
        // A pixel inked by one and beside or under a pixel of the other: touching counts too.
        int twice = 0;
        for (int y = 1; y + 1 < even.height(); ++y) {
            const uchar *a = even.constScanLine(y);
            for (int x = 1; x + 1 < even.width(); ++x) {
                if (a[x] >= 200)
                    continue;
                for (int dy = -1; dy <= 1; ++dy) {
                    const uchar *b = odd.constScanLine(y + dy);
                    twice += b[x - 1] < 200 || b[x] < 200 || b[x + 1] < 200;
                }
            }
        }
        QVERIFY2(twice == 0,
                 qPrintable(QStringLiteral("%1: %2 pixels").arg(QString::fromUtf16(buyer)).arg(twice)));
    }
}

QTEST_MAIN(TestHandwriting)
#include "tst_handwriting.moc"
