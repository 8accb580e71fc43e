/*
 * Tests the rich-text document model: page set-up and paper names, the item view of the body (text
 * runs, pictures, list markers), in-place text and paragraph conversions, lists, the native binary
 * stream, the layout cost bound and picture decoding limits. Each test builds its own
 * TRichDocument; the TTestEnv made once in initTestCase supplies a directory for files.
 * compareDocuments and comparePart check a loaded copy against its source property by property.
 * handStream writes native streams by hand, so the loader can be fed inputs the writer does not
 * produce. Its callback writes one part's four sections (text styles, paragraph styles, pictures,
 * paragraphs), and two empty parts follow.
 */
#include "RichTestSupport.h"
#include "TestEnv.h"

#include "platform/richtext/DocumentCost.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichLayout.h"
#include "platform/richtext/RichPrint.h"

#include <QBuffer>
#include <QDataStream>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextImageFormat>
#include <QTextList>
#include <zlib.h>

namespace {

// Drops ObjectIndex before block formats are compared, because that index points into each
// document's own object table and can differ between a source and its loaded copy even when the
// list is the same.
QTextBlockFormat withoutObject(QTextBlockFormat f)
{
    f.clearProperty(QTextFormat::ObjectIndex);
    return f;
}

// Fetches the image resource an image format names and converts it to ARGB32, so two pictures
// compare by pixels whatever format each was decoded into; a missing resource gives a null image.
QImage pictureOf(const QTextDocument *doc, const QTextCharFormat &f)
{
    return doc->resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name()))
        .value<QImage>()
        .convertToFormat(QImage::Format_ARGB32);
}

// A text format as the stream keeps it: naming the family and size it was shown in.
QMap<int, QVariant> shown(const QTextDocument *doc, QTextCharFormat f)
{
    // Image formats are returned unchanged; only text formats get the document defaults filled in.
    if (!f.isImageFormat()) {
        // Example: a run with no family or size, in a document whose default font is 12 pt, yields
        // a map with the default family and 12.0, which is what the loaded copy reports for it.
        if (!f.hasProperty(QTextFormat::FontFamilies))
            f.setFontFamilies(QStringList{doc->defaultFont().family()});
        if (!f.hasProperty(QTextFormat::FontPointSize))
            f.setFontPointSize(doc->defaultFont().pointSizeF());
    }
    return f.properties();
}

// Walks both documents in step, block by block and fragment by fragment; the loops are driven by
// a, so b is checked for matching block and fragment counts along the way.
void comparePart(const QTextDocument *a, const QTextDocument *b)
{
    // Checked first so that y stays valid while the loop follows x.
    QCOMPARE(b->blockCount(), a->blockCount());
    QTextBlock x = a->begin(), y = b->begin();
    for (; x.isValid(); x = x.next(), y = y.next()) {
        QCOMPARE(y.text(), x.text());
        // Block formats are compared without their object index; list membership is compared
        // separately below.
        QCOMPARE(withoutObject(y.blockFormat()).properties(), withoutObject(x.blockFormat()).properties());
        // The expected side is passed through shown, since the loaded side names the family and
        // size the run was shown in.
        QCOMPARE(y.charFormat().properties(), shown(a, x.charFormat()));
        // Only whether a block is in a list is compared; the QTextList objects of two documents
        // are distinct.
        QCOMPARE(bool(y.textList()), bool(x.textList()));
        auto i = x.begin(), j = y.begin();
        for (; !i.atEnd(); ++i, ++j) {
            // b must not run out of fragments before a does.
            QVERIFY(!j.atEnd());
            QCOMPARE(j.fragment().text(), i.fragment().text());
            QCOMPARE(j.fragment().charFormat().properties(), shown(a, i.fragment().charFormat()));
            // For pictures the decoded pixels are compared as well as the format properties.
            if (i.fragment().charFormat().isImageFormat())
                QCOMPARE(pictureOf(b, j.fragment().charFormat()), pictureOf(a, i.fragment().charFormat()));
        }
        // After a's fragments end, b must have none left either, so extra fragments in b fail.
        QVERIFY(j.atEnd());
    }
}

// Every property the native format promises to keep, item by item.
void compareDocuments(const TRichDocument &a, const TRichDocument &b)
{
    // Document-wide settings first, then the list style pool, then every item, then the three text
    // parts.
    QCOMPARE(b.PageSetup(), a.PageSetup());
    QCOMPARE(b.BackgroundPlacement(), a.BackgroundPlacement());
    QCOMPARE(b.PrintBackground(), a.PrintBackground());
    // Both backgrounds are converted to one pixel format so the comparison is by content only.
    QCOMPARE(b.Background().convertToFormat(QImage::Format_ARGB32),
             a.Background().convertToFormat(QImage::Format_ARGB32));
    QCOMPARE(b.ListStyleCount(), a.ListStyleCount());
    for (int i = 0; i < a.ListStyleCount(); ++i)
        QCOMPARE(b.ListStyle(i).properties(), a.ListStyle(i).properties());
    QCOMPARE(b.ItemCount(), a.ItemCount());
    // Items are compared by index, so kinds, paragraph starts, texts, styles and list numbers must
    // line up one to one.
    for (int i = 0; i < a.ItemCount(); ++i) {
        const TRichItem x = a.Item(i), y = b.Item(i);
        QCOMPARE(int(y.kind), int(x.kind));
        QCOMPARE(y.paraStart, x.paraStart);
        QCOMPARE(b.ItemText(i), a.ItemText(i));
        QCOMPARE(b.ItemStyle(i).properties(), a.ItemStyle(i).properties());
        QCOMPARE(b.ItemListNo(i), a.ItemListNo(i));
    }
    // The body, header and footer are each compared fragment by fragment.
    comparePart(a.body(), b.body());
    comparePart(a.header(), b.header());
    comparePart(a.footer(), b.footer());
    QCOMPARE(b.ContentText(), a.ContentText());
}

// The native stream written by hand, for inputs our writer never produces.
struct TStreamParts
{
    // The "other magic" row replaces this to make the stream foreign.
    quint32 magic = 0x53435244;
    // Stays at the first version; the tolerance test relies on it to show that such a stream does
    // not keep print-background on.
    quint16 version = 1;
    // Written as the background's byte count when background is empty; the "background 4 GB" row
    // announces a huge count with no bytes after it.
    quint32 backgroundLen = 0;
    QByteArray background; // written instead of the bare length when set
    // Count of list styles announced; no list style data follows, so any count but zero leaves the
    // stream short.
    quint32 listCount = 0;
    // Cleared by the "no end marker" row, which must then fail to load.
    bool endMarker = true;
};

// Builds a stream whose layout matches what the loader reads: header, page set-up, background,
// list pool, the caller's part, two empty parts and the end marker.
QByteArray handStream(const TStreamParts &sp, const std::function<void(QDataStream &)> &body)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s << sp.magic << sp.version;
    // Set only after magic and version, so those two fields use the stream's default encoding and
    // everything after uses the Qt 6.4 one.
    s.setVersion(QDataStream::Qt_6_4);
    // A fixed A4 page set-up, 21 by 29.7, followed by the remaining set-up values and flags in the
    // order the loader reads them.
    s << qint32(pfA4) << 21.0 << 29.7 << false << 1.5 << 2.5 << 1.5 << 1.5 << true << false;
    s << qint32(bpCentered);
    // QDataStream writes a QByteArray as a 32-bit length followed by its bytes, so both branches
    // fill the same length field; the bare length announces bytes that are not there.
    if (sp.background.isEmpty())
        s << sp.backgroundLen;
    else
        s << sp.background;
    s << sp.listCount;
    // The callback writes the first part, which the tests read back as the body.
    body(s);
    // Four zero counts: a part with no text styles, paragraph styles, pictures or paragraphs.
    auto emptyPart = [&] { s << quint32(0) << quint32(0) << quint32(0) << quint32(0); };
    emptyPart();
    emptyPart();
    if (sp.endMarker)
        s << quint32(0x454E4421);
    return bytes;
}

} // namespace

class TestRichDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pageFormats_data();
    void pageFormats();
    void pageSetupOrientationAndBounds();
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

private:
    // Owns the test environment for the whole run; tests take their file directory from it.
    std::unique_ptr<TTestEnv> m_env;
};

void TestRichDocument::initTestCase()
{
    m_env = std::make_unique<TTestEnv>();
    // Many tests build formats from handFont; if this check fails in initTestCase, QTest runs none
    // of the tests.
    QVERIFY2(QFontDatabase::families().contains(handFont()), "fonts-arphic-ukai is not installed");
}

// Portrait sizes in centimetres for a sample of the preset formats.
void TestRichDocument::pageFormats_data()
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

void TestRichDocument::pageFormats()
{
    QFETCH(int, format);
    QFETCH(double, w);
    QFETCH(double, h);
    TPageSetup p;
    // A custom size set first proves that setFormat replaces a previous size.
    p.setCustomSize(3, 4);
    p.setFormat(TPageFormat(format));
    QCOMPARE(p.format, TPageFormat(format));
    QVERIFY(qFuzzyCompare(p.widthCm, w));
    QVERIFY(qFuzzyCompare(p.heightCm, h));
    // The layout device works in 720 dpi pixels.
    QVERIFY(qAbs(p.sheetSizeDev().width() - w / 2.54 * 720) < 1e-6);
}

void TestRichDocument::pageSetupOrientationAndBounds()
{
    TPageSetup p;
    p.setFormat(pfA4);
    // Landscape swaps width and height: A4 becomes 29.7 by 21.
    p.setLandscape(true);
    QVERIFY(qFuzzyCompare(p.widthCm, 29.7) && qFuzzyCompare(p.heightCm, 21.0));
    p.setFormat(pfA5); // landscape is kept for a new format
    QVERIFY(qFuzzyCompare(p.widthCm, 21.0) && qFuzzyCompare(p.heightCm, 14.8));
    p.setFormat(pfCustom); // keeps the size
    QVERIFY(qFuzzyCompare(p.widthCm, 21.0) && qFuzzyCompare(p.heightCm, 14.8));
    QCOMPARE(p.format, pfCustom);

    // Absurd values from a damaged document are brought into range.
    TPageSetup bad;
    // Each field is out of range in its own way; normalize must bring all of them back.
    bad.widthCm = std::numeric_limits<double>::quiet_NaN();
    bad.heightCm = 1e9;
    bad.leftCm = 50;
    bad.rightCm = 50;
    bad.topCm = -4;
    bad.format = TPageFormat(99);
    bad.normalize();
    // An unknown format number becomes custom; a NaN width falls back to 21 cm, a height of 1e9 is
    // held at 200 cm and a negative top margin becomes 0.
    QCOMPARE(bad.format, pfCustom);
    QVERIFY(qFuzzyCompare(bad.widthCm, 21.0));
    QVERIFY(qFuzzyCompare(bad.heightCm, 200.0));
    QCOMPARE(bad.topCm, 0.0);
    // Margins of 50 + 50 cm on a 21 cm sheet are cut so at least 1 cm of text width remains; 1e-9
    // allows for rounding.
    QVERIFY(bad.leftCm + bad.rightCm <= bad.widthCm - 1 + 1e-9);

    // The document applies the set-up to its layout, also after clear() reset the root frame.
    TRichDocument d;
    TPageSetup a5;
    a5.setFormat(pfA5);
    a5.leftCm = 3;
    d.SetPageSetup(a5);
    d.body()->setHtml(QStringLiteral("<p>x</p>"));
    d.Format();
    // The layout's page size is the sheet size in device pixels, so the set-up survived the
    // setHtml call.
    QCOMPARE(d.body()->pageSize(), a5.sheetSizeDev());
    const QRectF first = d.body()->documentLayout()->blockBoundingRect(d.body()->begin());
    // The first block starts one margin in: left at 3 cm and top at the A5 set-up's top margin,
    // each within one device pixel.
    QVERIFY(qAbs(first.left() - RichLayout::cmToDev(3)) < 1);
    QVERIFY(qAbs(first.top() - RichLayout::cmToDev(a5.topCm)) < 1);
}

void TestRichDocument::paperNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<int>("format");
    // An empty QSizeF marks a name that must be refused; the test uses it as the expected result.
    QTest::addColumn<QSizeF>("cm"); // as the sheet lies; empty when refused
    QTest::newRow("A5") << QStringLiteral("A5") << false << int(pfA5) << QSizeF(14.8, 21.0);
    QTest::newRow("a5 landscape") << QStringLiteral("a5") << true << int(pfA5) << QSizeF(21.0, 14.8);
    QTest::newRow("Letter") << QStringLiteral("letter") << false << int(pfLetter) << QSizeF(21.6, 27.9);
    // Named paper sizes without a preset format map to custom with their size.
    QTest::newRow("16开") << QStringLiteral("16开") << false << int(pfCustom) << QSizeF(18.4, 26.0);
    QTest::newRow("大32开 landscape")
        << QStringLiteral("大32开") << true << int(pfCustom) << QSizeF(20.3, 14.0);
    // Typed sizes are read in millimetres: 100x50 becomes 10 by 5 cm.
    QTest::newRow("size") << QStringLiteral("100x50") << false << int(pfCustom) << QSizeF(10.0, 5.0);
    QTest::newRow("size with ×") << QStringLiteral("184×260") << false << int(pfCustom) << QSizeF(18.4, 26.0);
    // 20 and 1000 mm per side are accepted; the next two rows show that 19 and 1001 are refused.
    QTest::newRow("limits") << QStringLiteral("20x1000") << false << int(pfCustom) << QSizeF(2.0, 100.0);
    QTest::newRow("too small") << QStringLiteral("19x100") << false << int(pfCustom) << QSizeF();
    QTest::newRow("too large") << QStringLiteral("100x1001") << false << int(pfCustom) << QSizeF();
    // A name outside the known papers is refused.
    QTest::newRow("unknown") << QStringLiteral("A9") << false << int(pfCustom) << QSizeF();
}

void TestRichDocument::paperNames()
{
    QFETCH(QString, name);
    QFETCH(bool, landscape);
    QFETCH(int, format);
    QFETCH(QSizeF, cm);
    TPageSetup page;
    // Orientation is set before the name is applied, so a named paper comes out turned to match.
    page.setLandscape(landscape);
    // Kept to prove a refused name leaves the page untouched.
    const TPageSetup before = page;
    QString error;
    const bool ok = ApplyPaperName(page, name, &error);
    // A name is accepted exactly when the row gives a size.
    QCOMPARE(ok, !cm.isEmpty());
    if (!ok) {
        // A refusal must explain itself and change nothing.
        QVERIFY(!error.isEmpty());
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

void TestRichDocument::itemsOfTheMainText()
{
    TRichDocument d;
    // The support helper verifies as it builds; if it failed, the rest of this test would only
    // repeat the failure.
    buildFullDocument(d);
    if (QTest::currentTestFailed())
        return;
    struct Expect
    {
        TItemKind kind;
        QString text;
        bool paraStart;
    };
    // One item per run and per picture, a marker item before each list paragraph, and an item for
    // the empty paragraph, each marked by whether it starts a paragraph.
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
    // Items 5 and 6 belong to list style 0, item 9 to style 1; an item outside any list gives -1.
    QCOMPARE(d.ItemListNo(5), 0);
    QCOMPARE(d.ItemListNo(6), 0);
    QCOMPARE(d.ItemListNo(9), 1);
    QCOMPARE(d.ItemListNo(0), -1);
    QVERIFY(d.IsListMarker(7) && !d.IsListMarker(8));
    // Item 1 is the bold run of the first paragraph.
    QCOMPARE(d.ItemStyle(1).fontWeight(), int(QFont::Bold));
    // Nothing for breaks, pictures or markers.
    QCOMPARE(d.ContentText(),
             QStringLiteral("亲爱的#姓名#：感谢您的惠顾 thanks居中的一段第一项第二项一二#今天#"));

    // The caret's item and paragraph widening.
    const int secondItemPos = d.Item(1).position;
    // A position inside item 1 maps to item 1.
    QCOMPARE(d.ItemAt(secondItemPos + 1), 1);
    QCOMPARE(d.ItemAt(d.Item(6).position), 5); // paragraph start: the marker
    // Widening item 1 to whole paragraphs gives items 0 to 3, since item 4 starts the next
    // paragraph.
    int first = 1, last = 1;
    d.ExpandToParagraphs(first, last);
    QCOMPARE(first, 0);
    QCOMPARE(last, 3);
    // A selection from inside item 6 to inside item 8 covers items 6 to 8, the second list
    // paragraph's marker included.
    QTextCursor sel(d.body());
    sel.setPosition(d.Item(6).position + 1);
    sel.setPosition(d.Item(8).position + 1, QTextCursor::KeepAnchor);
    d.SelectionItems(sel, first, last);
    QCOMPARE(first, 6);
    QCOMPARE(last, 8);

    TRichDocument empty;
    // An empty document still has one item, for its single empty paragraph, and no content text.
    QCOMPARE(empty.ItemCount(), 1);
    QCOMPARE(empty.ContentText(), QString());
}

void TestRichDocument::itemTextReplacementKeepsStyleAndItems()
{
    TRichDocument d;
    QTextCursor c(d.body());
    // Red and bold formats differ, so the three inserted texts stay three runs and three items.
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
    // Replacing item 0's text keeps its red colour and 20 pt size.
    QVERIFY(d.SetItemText(0, QStringLiteral("亲爱的张三：")));
    QCOMPARE(d.ItemText(0), QStringLiteral("亲爱的张三："));
    QCOMPARE(d.ItemText(1), QString());
    QCOMPARE(d.ItemText(2), QStringLiteral("再见"));
    QCOMPARE(d.ItemStyle(0).foreground().color(), QColor(Qt::red));
    QCOMPARE(d.ItemStyle(0).fontPointSize(), 20.0);
    // Item 1 was emptied earlier but kept its place, so refilling it puts the text between items 0
    // and 2.
    QVERIFY(d.SetItemText(1, QStringLiteral("李四")));
    QCOMPARE(d.body()->toPlainText(), QStringLiteral("亲爱的张三：李四再见"));
    // The emptied item got its own format back.
    QTextCursor at(d.body());
    at.setPosition(d.Item(1).position + 1);
    // The caret inside item 1 shows bold, the format the run had before it was emptied.
    QCOMPARE(at.charFormat().fontWeight(), int(QFont::Bold));

    // Breaks in a replacement would add paragraphs: they become blanks.
    QVERIFY(d.SetItemText(2, QStringLiteral("a\nb") + QChar(QChar::ParagraphSeparator) + u'c'));
    // No paragraph was added; the newline and the paragraph separator each became a space.
    QCOMPARE(d.body()->blockCount(), 1);
    QCOMPARE(d.ItemText(2), QStringLiteral("a b c"));

    // Kinds other than text are refused, as are bad numbers.
    TRichDocument lists;
    QTextCursor lc(lists.body());
    lc.insertText(QStringLiteral("x"));
    lists.ApplyListStyle(lc, lists.AddListStyle(TRichDocument::BulletListStyle(12)));
    QVERIFY(lists.IsListMarker(0));
    // A list marker is not text, so its replacement is refused, as are -1 and an index past the
    // end.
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
    // The callback sees each text item once; std::nullopt leaves that item unchanged.
    m.TransformItemTexts([&](const QString &t) -> std::optional<QString> {
        ++calls;
        if (!t.contains(QStringLiteral("#姓名#")))
            return std::nullopt;
        return QString(t).replace(QStringLiteral("#姓名#"), QString());
    });
    // Two calls, one for each paragraph's single text item.
    QCOMPARE(calls, 2);
    QCOMPARE(m.ContentText(), QStringLiteral("您好没有占位符"));
    // Removing the placeholder kept the run's red colour.
    QCOMPARE(m.ItemStyle(0).foreground().color(), QColor(Qt::red));
}

void TestRichDocument::textConversionSharesStyles()
{
    TRichDocument d;
    QTextCursor c(d.body());
    c.insertText(QStringLiteral("小号"), handFormat(12));
    c.insertText(QStringLiteral("大号"), handFormat(24));
    c.insertText(QStringLiteral("小号"), handFormat(12));
    QTextCursor sel(d.body());
    sel.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);

    // Makes a conversion that sets or clears bold; the assertion checks that the id passed to
    // ApplyTextConversion reaches the callback.
    auto bold = [](bool on) {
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
    QCOMPARE(calls, 2); // once per distinct style, not per run
    // Kept to show that a repeated conversion adds nothing to the format pool.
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
    // The first and third runs share a format index, the middle run has its own.
    QCOMPARE(idx[0], idx[2]);
    QVERIFY(idx[0] != idx[1]);

    // Applying the same conversion again finds every result already in the pool.
    TRichDocument::ApplyTextConversion(sel, 1, bold(true));
    QCOMPARE(int(d.body()->allFormats().size()), formatsAfterFirst); // nothing new
    // Clearing bold restores normal weight on the middle item too.
    TRichDocument::ApplyTextConversion(sel, 1, bold(false));
    QCOMPARE(d.ItemStyle(1).fontWeight(), int(QFont::Normal));

    // A picture in the selection stays a picture.
    QTextCursor end(d.body());
    end.movePosition(QTextCursor::End);
    QVERIFY(d.InsertPicture(end, testPicture(8, 8, 0)));
    sel.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    // A conversion that returns a plain text format must still leave the picture a picture.
    TRichDocument::ApplyTextConversion(sel, 1, [](const QTextCharFormat &, int) {
        QTextCharFormat f;
        f.setFontFamilies({QStringLiteral("Arial")});
        return f;
    });
    QCOMPARE(int(d.Item(d.ItemCount() - 1).kind), int(TItemKind::Picture));

    // Without a selection only the typing format changes.
    QTextCursor caret(d.body());
    // A caret with no selection changes only the format used for the next typing.
    TRichDocument::ApplyTextConversion(caret, 1, bold(true));
    QCOMPARE(caret.charFormat().fontWeight(), int(QFont::Bold));
    // Item 0 still has the family from the earlier conversion, so the caret call left the text
    // alone.
    QCOMPARE(d.ItemStyle(0).fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
}

void TestRichDocument::paragraphConversionAndIndents()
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
    // The selection runs from paragraph 0 into paragraph 1, so both are converted and paragraph 2
    // is not.
    sel.setPosition(d.body()->findBlockByNumber(1).position() + 1, QTextCursor::KeepAnchor);

    // Adds 20 to the left indent and caps it at 200.
    auto indent = [](const QTextBlockFormat &f, int) {
        QTextBlockFormat out = f;
        TRichDocument::SetLeftIndent(out, qMin(200.0, TRichDocument::LeftIndent(f) + 20));
        return out;
    };
    // Eleven rounds would reach 220, so the last one is held at the cap of 200.
    for (int i = 0; i < 11; ++i)
        TRichDocument::ApplyParaConversion(sel, 2, indent);
    QCOMPARE(TRichDocument::LeftIndent(d.body()->findBlockByNumber(0).blockFormat()), 200.0);
    QCOMPARE(TRichDocument::LeftIndent(d.body()->findBlockByNumber(1).blockFormat()), 200.0);
    QCOMPARE(TRichDocument::LeftIndent(d.body()->findBlockByNumber(2).blockFormat()), 0.0);
    // Identical conversion results share one block format entry.
    QCOMPARE(d.body()->findBlockByNumber(0).blockFormatIndex(),
             d.body()->findBlockByNumber(1).blockFormatIndex());

    // 200 screen pixels of indent are 200/96 inch on every device.
    d.Format();
    const QTextBlock b0 = d.body()->begin();
    // Where the first line starts: the block's left edge plus the line's own offset.
    const double x = d.body()->documentLayout()->blockBoundingRect(b0).left() + b0.layout()->lineAt(0).x();
    // Expected: the left margin in device pixels plus 200 / 96 inch at the layout Dpi; at 720 dpi
    // that is 1500 device pixels of indent.
    const double expect = RichLayout::cmToDev(d.PageSetup().leftCm) + 200.0 / 96 * RichLayout::Dpi;
    QVERIFY2(qAbs(x - expect) < 1, qPrintable(QString::number(x) + u' ' + QString::number(expect)));

    QTextBlockFormat spacing;
    // A fresh block format reads as 100, which SetLineSpacing then raises to 150.
    QCOMPARE(TRichDocument::LineSpacing(spacing), 100);
    TRichDocument::SetLineSpacing(spacing, 150);
    QCOMPARE(TRichDocument::LineSpacing(spacing), 150);
    TRichDocument::SetFirstIndent(spacing, 24);
    TRichDocument::SetRightIndent(spacing, 12);
    QCOMPARE(TRichDocument::FirstIndent(spacing), 24.0);
    QCOMPARE(TRichDocument::RightIndent(spacing), 12.0);
}

void TestRichDocument::lists()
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
    // Returns a cursor at the start of paragraph n.
    auto para = [&](int n) {
        QTextCursor s(d.body()->findBlockByNumber(n));
        return s;
    };
    const QTextListFormat numbered = TRichDocument::NumberListStyle(handFont(), 12);
    // FindListStyle gives -1 for a style not yet in the pool, and its index once added.
    QCOMPARE(d.FindListStyle(numbered), -1);
    const int n1 = d.AddListStyle(numbered);
    QCOMPARE(d.FindListStyle(numbered), n1);
    // A style added without the second argument is not marked standard; b1, added with true, is.
    QVERIFY(!d.ListStyle(n1).boolProperty(TRichDocument::ListStandard));
    QVERIFY(d.ListHasNumberedLevel(n1) && d.ListAllLevelsNumbered(n1));
    const int b1 = d.AddListStyle(TRichDocument::BulletListStyle(12), true);
    QVERIFY(!d.ListHasNumberedLevel(b1) && !d.ListAllLevelsNumbered(b1));
    QVERIFY(d.ListStyle(b1).boolProperty(TRichDocument::ListStandard));
    // The bullet style carries its marker text and marker family as properties.
    QCOMPARE(d.ListStyle(b1).stringProperty(TRichDocument::ListMarkerText), QString(QChar(0x00B7)));
    QCOMPARE(d.ListStyle(b1).stringProperty(TRichDocument::ListMarkerFamily), QStringLiteral("Symbol"));

    // Paragraph 0, then paragraph 1 with the same number: one sequence 1., 2.
    QTextCursor s0 = para(0);
    d.ApplyListStyle(s0, n1);
    QTextCursor s1 = para(1);
    d.ApplyListStyle(s1, n1);
    QTextList *list = d.body()->findBlockByNumber(0).textList();
    QVERIFY(list);
    QCOMPARE(d.body()->findBlockByNumber(1).textList(), list);
    // Both paragraphs share one list with one style, so the second is numbered 2.
    QCOMPARE(list->itemText(d.body()->findBlockByNumber(1)), QStringLiteral("2."));

    // Another style (other marker font) is another list, numbered from 1 again.
    const int n2 = d.AddListStyle(TRichDocument::NumberListStyle(QStringLiteral("Arial"), 12));
    QVERIFY(n2 != n1);
    QTextCursor s2 = para(2);
    d.ApplyListStyle(s2, n2);
    QTextList *other = d.body()->findBlockByNumber(2).textList();
    QVERIFY(other && other != list);
    // The other list restarts at 1.
    QCOMPARE(other->itemText(d.body()->findBlockByNumber(2)), QStringLiteral("1."));

    // Moving a paragraph from one list to another, and removing lists, keeps its own indent.
    d.ApplyListStyle(s2, b1);
    // The paragraph's marker item now reports the bullet style.
    QCOMPARE(d.ItemListNo(d.ItemAt(para(2).position())), b1);
    // Moving between lists leaves the paragraph's own indent at 0.
    QCOMPARE(d.body()->findBlockByNumber(2).blockFormat().indent(), 0);
    QTextCursor all(d.body());
    all.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    // Removing lists from the whole text leaves every paragraph out of a list and at indent 0.
    d.RemoveLists(all);
    for (QTextBlock b = d.body()->begin(); b.isValid(); b = b.next()) {
        QVERIFY(!b.textList());
        QCOMPARE(b.blockFormat().indent(), 0);
    }
    // The four paragraphs remain, now without marker items.
    QCOMPARE(d.ItemCount(), 4);
    QCOMPARE(d.ListStyleCount(), 3); // the pool only grows
    // An index past the pool gives a default list format.
    QCOMPARE(d.ListStyle(99), QTextListFormat());
}

void TestRichDocument::nativeRoundTrip()
{
    TRichDocument a;
    buildFullDocument(a);
    if (QTest::currentTestFailed())
        return;
    const QByteArray bytes = a.SaveNative();
    // A coarse check that a full document produced a non-trivial stream.
    QVERIFY(bytes.size() > 100);

    TRichDocument b;
    QSignalSpy setup(&b, &TRichDocument::PageSetupChanged);
    QVERIFY(b.LoadNative(bytes));
    // Loading reports the new page set-up through PageSetupChanged at least once.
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
    // The list holding "二" has its two items, as in the source.
    QCOMPARE(numbered->count(), 2);
    QCOMPARE(b.PageCount(), a.PageCount());
    // Every loaded part is laid out on the shared device from RichLayout.
    for (QTextDocument *part : {b.body(), b.header(), b.footer()})
        QCOMPARE(part->documentLayout()->paintDevice(), RichLayout::device());
    // A freshly built style is found in a loaded pool, also by Qt's order-sensitive ==.
    const QTextListFormat wanted = TRichDocument::NumberListStyle(handFont(), 14);
    const int found = b.FindListStyle(wanted);
    // The loaded pool gives this style index 1.
    QCOMPARE(found, 1);
    QTextListFormat pooled = b.ListStyle(found);
    // Pool-only properties are cleared so the pooled format can be compared with a freshly built
    // one.
    pooled.clearProperty(TRichDocument::ListStandard);
    pooled.clearProperty(TRichDocument::ListNumber);
    QVERIFY(pooled == wanted);
    // SameFormat matches the pooled and built styles and tells a number style from a bullet style.
    QVERIFY(TRichDocument::SameFormat(pooled, wanted));
    QVERIFY(!TRichDocument::SameFormat(pooled, TRichDocument::BulletListStyle(14)));
    // Saving what was loaded gives the same bytes.
    QCOMPARE(b.SaveNative(), bytes);
    // A load leaves the body unmodified and with no undo history.
    QVERIFY(!b.body()->isModified());
    QVERIFY(!b.body()->isUndoAvailable());

    // Loading replaces everything, also with a smaller document.
    TRichDocument small;
    QTextCursor(small.body()).insertText(QStringLiteral("短"));
    QVERIFY(b.LoadNative(small.SaveNative()));
    // Content, background, list pool and page set-up all come from the smaller document, not the
    // earlier load.
    QCOMPARE(b.ContentText(), QStringLiteral("短"));
    QVERIFY(b.Background().isNull());
    QCOMPARE(b.ListStyleCount(), 0);
    QCOMPARE(b.PageSetup(), TPageSetup());
}

void TestRichDocument::nativeFiles()
{
    TRichDocument a;
    buildFullDocument(a);
    const QString file = m_env->dir() + QStringLiteral("/Mail.rvf");
    QVERIFY(a.SaveToFile(file));
    TRichDocument b;
    QVERIFY(b.LoadFromFile(file));
    compareDocuments(a, b);
    // Loading a missing file fails and leaves the document empty.
    QVERIFY(!b.LoadFromFile(m_env->dir() + QStringLiteral("/missing.rvf")));
    QCOMPARE(b.ContentText(), QString());
    // Saving into a missing directory fails.
    QVERIFY(!a.SaveToFile(m_env->dir() + QStringLiteral("/no/such/dir/x.rvf")));
}

void TestRichDocument::nativeRejectsDamagedStreams()
{
    TRichDocument a;
    buildFullDocument(a);
    const QByteArray bytes = a.SaveNative();

    TRichDocument b;
    // Empty input, foreign text and all zero bytes are each refused.
    QVERIFY(!b.LoadNative(QByteArray()));
    QVERIFY(!b.LoadNative(QByteArrayLiteral("{\\rtf1 not ours}")));
    QVERIFY(!b.LoadNative(QByteArray(4096, '\0')));
    QByteArray newer = bytes;
    // The magic takes bytes 0 to 3 and the version bytes 4 and 5, big-endian, so byte 5 is the
    // version's low byte and this raises the version by one.
    newer[5] = char(newer[5] + 1); // a format version from a later program
    QVERIFY(!b.LoadNative(newer));

    // Every truncation fails cleanly and leaves an empty document.
    for (int len = 0; len < bytes.size(); len += (len < 400 ? 1 : 7)) {
        QVERIFY2(!b.LoadNative(bytes.left(len)), qPrintable(QString::number(len)));
        // After each failed load the document is empty: one item and no background.
        QCOMPARE(b.ItemCount(), 1);
        QVERIFY(b.Background().isNull());
    }
    // Random damage: any result but a crash; a loaded document is usable.
    QRandomGenerator rng(20261213);
    for (int round = 0; round < 400; ++round) {
        QByteArray damaged = bytes;
        // Between one and eight random bytes are overwritten per round.
        const int flips = 1 + int(rng.bounded(8));
        for (int k = 0; k < flips; ++k)
            damaged[int(rng.bounded(quint32(damaged.size())))] = char(rng.bounded(256));
        // A load may succeed; if so, the document must still format, give its text and paint a
        // page.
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

void TestRichDocument::nativeToleratesUnknownStylesAndPictures()
{
    const QByteArray bytes = handStream({}, [](QDataStream &s) {
        // Text styles: one, 20 pt.
        s << quint32(1) << quint32(1) << qint32(QTextFormat::FontPointSize) << quint8(3) << 20.0;
        s << quint32(0); // paragraph styles
        // One picture that does not decode.
        s << quint32(1) << QStringLiteral("broken") << QByteArray("not a picture");
        // Two paragraphs follow.
        s << quint32(2);
        // Paragraph with unknown paragraph and text styles and an unknown list.
        s << qint32(5) << qint32(7) << qint32(3) << quint32(3);
        // A text run of style 9, also past the stored styles.
        s << quint8(0) << qint32(9) << QStringLiteral("abc");
        s << quint8(1) << qint32(0); // a picture run whose style is no picture
        // The newline in this run becomes a space in the loaded text.
        s << quint8(0) << qint32(0) << QStringLiteral("d\nef");
        // The second paragraph: styles 0, no list (-1) and no runs.
        s << qint32(0) << qint32(0) << qint32(-1) << quint32(0);
    });
    TRichDocument d;
    d.SetPrintBackground(true);
    QVERIFY(d.LoadNative(bytes));
    // The picture run was dropped, the newline became a space and the unknown styles fell back.
    QCOMPARE(d.ContentText(), QStringLiteral("abcd ef"));
    QVERIFY(!d.PrintBackground()); // a first-version stream does not print its letter paper
    // Both paragraphs loaded despite the bad indices.
    QCOMPARE(d.body()->blockCount(), 2);
    QCOMPARE(d.ItemStyle(0).fontPointSize(), 20.0); // style 0
    // The unknown list left the paragraph outside any list.
    QCOMPARE(d.ItemListNo(0), -1);
    for (int i = 0; i < d.ItemCount(); ++i)
        QVERIFY(d.Item(i).kind != TItemKind::Picture);

    // A picture run naming a picture that did not decode is dropped.
    const QByteArray pic = handStream({}, [](QDataStream &s) {
        // One style naming an image: object type 1 and image name "broken", so a run with it is a
        // picture run.
        s << quint32(1) << quint32(2) << qint32(QTextFormat::ObjectType) << quint8(2) << qint64(1)
          << qint32(QTextFormat::ImageName) << quint8(4) << QStringLiteral("broken");
        s << quint32(0);
        // Starts like a PNG but does not decode.
        s << quint32(1) << QStringLiteral("broken") << QByteArray("\x89PNG garbage");
        // One paragraph whose single run is a picture of style 0.
        s << quint32(1) << qint32(0) << qint32(-1) << qint32(-1) << quint32(1) << quint8(1) << qint32(0);
    });
    QVERIFY(d.LoadNative(pic));
    // Only the empty paragraph's text item remains.
    QCOMPARE(d.ItemCount(), 1);
    QCOMPARE(int(d.Item(0).kind), int(TItemKind::Text));

    // Letter paper that does not decode: the document loads without it.
    TStreamParts badPaper;
    badPaper.background = QByteArray("BM this is not a bitmap");
    const QByteArray paper = handStream(badPaper, [](QDataStream &s) {
        // No styles or pictures, and one paragraph with the single text run "信".
        s << quint32(0) << quint32(0) << quint32(0) << quint32(1) << qint32(0) << qint32(0) << qint32(-1)
          << quint32(1) << quint8(0) << qint32(0) << QStringLiteral("信");
    });
    QVERIFY(d.LoadNative(paper));
    QCOMPARE(d.ContentText(), QStringLiteral("信"));
    // Order matters: HasBackground is true before Background() tries to decode, and false once
    // that decoding has failed.
    QVERIFY(d.HasBackground()); // not decoded yet
    QVERIFY(d.Background().isNull());
    QVERIFY(!d.HasBackground());
    TPageLayoutPrint print(&d);
    // Printing still works and gives one page.
    QCOMPARE(print.PageCount(), 1);
}

void TestRichDocument::nativeAbsurdCounts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Each row announces a count or size far beyond the bytes that follow, or breaks the
    // structure; all must fail.
    auto noBody = [](QDataStream &) {};
    TStreamParts bg;
    // A background length near the 32-bit maximum with no bytes after it.
    bg.backgroundLen = 0xFFFFFFF0u;
    QTest::newRow("background 4 GB") << handStream(bg, noBody);
    TStreamParts lists;
    lists.listCount = 0xFFFFFFFFu;
    QTest::newRow("list styles") << handStream(lists, noBody);
    QTest::newRow("text styles") << handStream({}, [](QDataStream &s) { s << quint32(0x7FFFFFFF); });
    // One text style claiming 0xFFFFFFF properties.
    QTest::newRow("properties") << handStream({},
                                              [](QDataStream &s) { s << quint32(1) << quint32(0xFFFFFFF); });
    QTest::newRow("string of 2 GB") << handStream({}, [](QDataStream &s) {
        // A string property announcing 0x7FFFFFFE bytes.
        s << quint32(1) << quint32(1) << qint32(QTextFormat::FontFamily) << quint8(4) << quint32(0x7FFFFFFE);
    });
    // Empty style and picture sections, then a paragraph count near the 32-bit maximum.
    QTest::newRow("paragraphs") << handStream(
        {}, [](QDataStream &s) { s << quint32(0) << quint32(0) << quint32(0) << quint32(0xFFFFFFFF); });
    // A paragraph count that is not absurd by itself, but no paragraph data follows.
    QTest::newRow("many paragraphs, no data") << handStream(
        {}, [](QDataStream &s) { s << quint32(0) << quint32(0) << quint32(0) << quint32(900000); });
    // One paragraph announcing a run count near the 32-bit maximum.
    QTest::newRow("runs") << handStream({}, [](QDataStream &s) {
        s << quint32(0) << quint32(0) << quint32(0) << quint32(1) << qint32(0) << qint32(0) << qint32(-1)
          << quint32(0xFFFFFFFF);
    });
    QTest::newRow("picture of 3 GB") << handStream({}, [](QDataStream &s) {
        // One picture whose byte array announces 0xC0000000 bytes.
        s << quint32(0) << quint32(0) << quint32(1) << QStringLiteral("p") << quint32(0xC0000000);
    });
    QTest::newRow("unknown run kind") << handStream({}, [](QDataStream &s) {
        // Run kind 7 is neither a text run (0) nor a picture run (1).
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

void TestRichDocument::nativeAbsurdCounts()
{
    QFETCH(QByteArray, bytes);
    TRichDocument d;
    // Each absurd stream fails and leaves no content behind.
    QVERIFY(!d.LoadNative(bytes));
    QCOMPARE(d.ContentText(), QString());
}

void TestRichDocument::nativeBounds_data()
{
    // A shape is a paragraph count, characters per paragraph, type size in points and indent
    // levels; `within` says whether the loader takes it (and the savers may store it).
    QTest::addColumn<int>("paragraphs");
    QTest::addColumn<int>("chars");
    QTest::addColumn<double>("points");
    QTest::addColumn<int>("indent");
    QTest::addColumn<bool>("within");
    // Each row gives a shape; the test builds it, checks WithinBounds, then saves and loads it.
    QTest::newRow("a letter") << 3 << 40 << 14.0 << 0 << true;
    // One character more than a million in one paragraph is over the bound.
    QTest::newRow("a million characters and one") << 1 << 1000 * 1000 + 1 << 12.0 << 0 << false;
    // 1000 pt type on 500 characters is still within.
    QTest::newRow("few characters of huge type") << 1 << 500 << 1000.0 << 0 << true;
    QTest::newRow("a hundred thousand characters") << 1 << 100 * 1000 << 12.0 << 0 << true;
    // Indented past the page's width, each character is a line of its own.
    QTest::newRow("the same indented past the page") << 1 << 100 * 1000 << 12.0 << 50 << false;
}

void TestRichDocument::nativeBounds()
{
    QFETCH(int, paragraphs);
    QFETCH(int, chars);
    QFETCH(double, points);
    QFETCH(int, indent);
    QFETCH(bool, within);
    TRichDocument doc;
    QTextCursor c(doc.body());
    // Built inside one edit block, so the whole body is a single change.
    c.beginEditBlock();
    QTextCharFormat type;
    type.setFontPointSize(points);
    QTextBlockFormat para;
    para.setIndent(indent);
    // Each paragraph holds chars copies of one character.
    const QString text(chars, QChar(0x8C22));
    for (int i = 0; i < paragraphs; ++i) {
        if (i > 0)
            c.insertBlock(para);
        else
            c.setBlockFormat(para);
        c.insertText(text, type);
    }
    c.endEditBlock();
    // The document's own bound check must give the row's answer.
    QCOMPARE(doc.WithinBounds(), within);
    // The saver's check and the loader agree: what may be stored loads again, nothing else does.
    const QByteArray native = doc.SaveNative();
    TRichDocument again;
    QCOMPARE(again.LoadNative(native), within);
    // A refused load is flagged as too large, so callers can tell it from a damaged stream.
    QCOMPARE(again.LoadRefusedAsTooLarge(), !within);
    if (!within)
        QCOMPARE(again.ContentText(), QString());
    // A damaged stream is not a large one.
    QVERIFY(!again.LoadNative(native.left(native.size() / 2)));
    // For over-bound rows the half stream may still be flagged as too large, so this check binds
    // only within rows.
    QVERIFY(!again.LoadRefusedAsTooLarge() || !within);
}

void TestRichDocument::layoutCostEstimate_data()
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
    // 1000 per cent makes each character ten times as wide, so about 1000 lines instead of about
    // 100.
    spaced.setFontLetterSpacing(1000); // per cent: ten times as wide
    QTextCharFormat wordSpaced;
    wordSpaced.setFontWordSpacing(1000);
    QTextBlockFormat narrow;
    // A 16.9 cm left margin on a 17 cm width leaves 0.1 cm, so each character takes a line: 4000
    // lines.
    narrow.setLeftMargin(RichLayout::cmToDev(16.9));
    // At 12 pt, 4000 characters fill about 100 lines of 17 cm.
    QTest::newRow("12 points") << plain << block << 4000 << 1 << qsizetype(90) << qsizetype(110) << true;
    // At 1000 pt each character is a line of its own: 4000 lines.
    QTest::newRow("1000 points") << huge << block << 4000 << 1 << qsizetype(4000) << qsizetype(4000) << true;
    // 100001 lines in one paragraph are over the bound.
    QTest::newRow("too many lines") << huge << block << 100001 << 1 << qsizetype(100001) << qsizetype(100001)
                                    << false;
    QTest::newRow("letter spacing") << spaced << block << 4000 << 1 << qsizetype(900) << qsizetype(1100)
                                    << true;
    // Only the spaces widen, so the range is broader than for letter spacing.
    QTest::newRow("word spacing") << wordSpaced << block << 4000 << 1 << qsizetype(1300) << qsizetype(2100)
                                  << true;
    QTest::newRow("a narrow column") << plain << narrow << 4000 << 1 << qsizetype(4000) << qsizetype(4000)
                                     << true;
    // An empty paragraph still counts as one line: 100000 paragraphs give 100000 lines and are
    // within the bound; 200001 are not.
    QTest::newRow("empty paragraphs")
        << plain << block << 0 << 100000 << qsizetype(100000) << qsizetype(100000) << true;
    QTest::newRow("too many paragraphs")
        << plain << block << 0 << 200001 << qsizetype(200001) << qsizetype(200001) << false;
}

void TestRichDocument::layoutCostEstimate()
{
    QFETCH(QTextCharFormat, type);
    QFETCH(QTextBlockFormat, para);
    QFETCH(int, chars);
    QFETCH(int, paragraphs);
    QFETCH(qsizetype, minLines);
    QFETCH(qsizetype, maxLines);
    QFETCH(bool, within);
    // The estimator is given the A4 text width of 17 cm in device pixels.
    TDocumentCost cost(RichLayout::cmToDev(17));
    QString text;
    for (int i = 0; i < chars; ++i)
        text += i % 5 == 4 ? QChar(u' ') : QChar(0x8C22);
    for (int i = 0; i < paragraphs; ++i) {
        cost.addParagraph(para, 0);
        // Empty paragraphs add no text but still count through addParagraph.
        if (chars > 0)
            cost.addText(type, text);
    }
    QVERIFY2(cost.lines() >= minLines && cost.lines() <= maxLines, qPrintable(QString::number(cost.lines())));
    QCOMPARE(cost.within(), within);
}

void TestRichDocument::layoutCostRunsOfOneParagraph()
{
    // Alternating bold and plain words: over the bound in one paragraph, within it over two.
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    const QTextCharFormat plain;
    for (const int paragraphs : {1, 2}) {
        TDocumentCost cost(RichLayout::cmToDev(17));
        for (int p = 0; p < paragraphs; ++p) {
            cost.addParagraph(QTextBlockFormat(), 0);
            // MaxParagraphRuns + 2 runs in all: one paragraph holds two runs too many, two
            // paragraphs hold half each.
            for (qsizetype r = 0; r < (TDocumentCost::MaxParagraphRuns + 2) / paragraphs; ++r)
                cost.addText(r % 2 ? bold : plain, QStringLiteral("谢谢"));
        }
        QCOMPARE(cost.within(), paragraphs == 2);
    }
}

void TestRichDocument::nativeStreamTooLongIsRefusedUnread()
{
    TRichDocument letter;
    QTextCursor(letter.body()).insertText(QStringLiteral("亲爱的顾客"));
    QFile f(m_env->dir() + QStringLiteral("/long.scrd"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A valid stream comes first, so only the length can make the load fail.
    QVERIFY(letter.SaveStream(f));
    // A sparse tail: the file is long without taking the disk.
    QVERIFY(f.resize(TRichDocument::MaxNativeBytes + 1));
    f.close();
    TRichDocument doc;
    QVERIFY(!doc.LoadFromFile(f.fileName()));
    // The load fails and is flagged as too large rather than as damaged.
    QVERIFY(doc.LoadRefusedAsTooLarge());
}

void TestRichDocument::pictures()
{
    const QString dir = m_env->dir();
    const QImage img = testPicture(30, 20, qRgb(1, 2, 3));
    // The same picture is saved in four formats for the reads below.
    for (const char *fmt : {"bmp", "jpg", "png", "ico"})
        QVERIFY(img.save(dir + QStringLiteral("/p.") + QString::fromLatin1(fmt), fmt));
    // Each format read back has the original 30 by 20 size.
    for (const char *fmt : {"bmp", "jpg", "ico"}) {
        const QImage read =
            TRichDocument::ReadPictureFile(dir + QStringLiteral("/p.") + QString::fromLatin1(fmt));
        QCOMPARE(read.size(), img.size());
    }
    // Kind told by content, not by name.
    QFile::copy(dir + QStringLiteral("/p.png"), dir + QStringLiteral("/png.bmp"));
    // A PNG under a .bmp name still reads, since the kind is told by content.
    QVERIFY(!TRichDocument::ReadPictureFile(dir + QStringLiteral("/png.bmp")).isNull());
    QFile junk(dir + QStringLiteral("/junk.jpg"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("this is no picture");
    junk.close();
    // A file that is no picture and a missing file both give a null image.
    QVERIFY(TRichDocument::ReadPictureFile(junk.fileName()).isNull());
    QVERIFY(TRichDocument::ReadPictureFile(dir + QStringLiteral("/none.bmp")).isNull());
    // A bitmap header promising a giant picture is refused before anything is allocated.
    for (const QSize giant : {QSize(30000, 10), QSize(10000, 10000)}) {
        QByteArray bmp;
        QDataStream h(&bmp, QIODevice::WriteOnly);
        h.setByteOrder(QDataStream::LittleEndian);
        h.writeRawData("BM", 2);
        // A bitmap file header and a 40-byte info header with giant's width and height at 24 bits
        // per pixel.
        h << quint32(0) << quint32(0) << quint32(54) << quint32(40) << qint32(giant.width())
          << qint32(giant.height()) << quint16(1) << quint16(24) << quint32(0) << quint32(0) << qint32(2835)
          << qint32(2835) << quint32(0) << quint32(0);
        // Only 64 bytes of pixels follow, far less than the header promises.
        bmp.append(64, '\x7f');
        // 30000 wide is over 20000 a side; 10000 by 10000 is 100 megapixels, over 64.
        QVERIFY(TRichDocument::DecodePicture(bmp).isNull());
    }

    TRichDocument d;
    QTextCursor c(d.body());
    c.insertText(QStringLiteral("前"), handFormat(14));
    // A null image is refused; the named picture is inserted between the two texts.
    QVERIFY(!d.InsertPicture(c, QImage()));
    QVERIFY(d.InsertPicture(c, img, QStringLiteral("图")));
    c.insertText(QStringLiteral("后"));
    QCOMPARE(d.ItemCount(), 3);
    const QTextImageFormat f = d.ItemStyle(1).toImageFormat();
    // The inserted picture sits on the baseline at its natural width of 30.
    QCOMPARE(f.verticalAlignment(), QTextCharFormat::AlignBaseline);
    QCOMPARE(f.width(), 30.0);
    QCOMPARE(f.property(TRichDocument::PictureName).toString(), QStringLiteral("图"));
    // Natural size at 96 dpi: 20 px high is 150 device pixels on the 720 dpi layout.
    d.Format();
    const QTextLine line = d.body()->begin().layout()->lineAt(0);
    QVERIFY(line.height() >= 150);

    // Letter paper: load, export as BMP, refuse what does not decode.
    QVERIFY(!d.LoadBackgroundFile(junk.fileName()));
    QVERIFY(d.Background().isNull());
    // With no background there is nothing to export.
    QVERIFY(!d.ExportBackground(dir + QStringLiteral("/none.bmp")));
    QVERIFY(d.LoadBackgroundFile(dir + QStringLiteral("/p.bmp")));
    QVERIFY(d.ExportBackground(dir + QStringLiteral("/out.bmp")));
    QImage back(dir + QStringLiteral("/out.bmp"), "bmp");
    // The round trip through BMP is compared in RGB32, so alpha is ignored.
    QCOMPARE(back.convertToFormat(QImage::Format_RGB32), img.convertToFormat(QImage::Format_RGB32));

    // Pictures each within the limit are loaded only while their pixels add up to the document's
    // budget: four 16-megapixel pictures fill it; a letter with a fifth is refused whole, not
    // loaded without it.
    QByteArray png;
    {
        // 4096 by 4096 is 16,777,216 pixels; four make 67,108,864, and a fifth goes past that sum.
        // A one-colour mono picture keeps each PNG small.
        QImage big(4096, 4096, QImage::Format_Mono);
        big.fill(1);
        QBuffer out(&png);
        QVERIFY(out.open(QIODevice::WriteOnly) && big.save(&out, "png"));
    }
    const QByteArray many = handStream({}, [&png](QDataStream &s) {
        // Five text styles, each naming picture p0 to p4.
        s << quint32(5);
        for (int i = 0; i < 5; ++i)
            s << quint32(2) << qint32(QTextFormat::ObjectType) << quint8(2) << qint64(1)
              << qint32(QTextFormat::ImageName) << quint8(4) << QStringLiteral("p%1").arg(i);
        s << quint32(0);
        // Five stored pictures, all the same PNG.
        s << quint32(5);
        for (int i = 0; i < 5; ++i)
            s << QStringLiteral("p%1").arg(i) << png;
        // One paragraph with five picture runs, one for each style.
        s << quint32(1) << qint32(0) << qint32(-1) << qint32(-1) << quint32(5);
        for (int i = 0; i < 5; ++i)
            s << quint8(1) << qint32(i);
    });
    TRichDocument loaded;
    QVERIFY(!loaded.LoadNative(many));
    // The whole letter is refused as too large, not loaded without the fifth picture.
    QVERIFY(loaded.LoadRefusedAsTooLarge());
    QCOMPARE(loaded.ItemCount(), 1); // the empty paragraph's item
}

namespace {
// A PNG of one colour, deflated row by row: a few kilobytes however many pixels it has.
QByteArray plainPng(int width, int height)
{
    // Packs a 32-bit value most significant byte first, as PNG requires.
    const auto bigEndian = [](quint32 v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    // A PNG chunk: body length, type and body, then a CRC-32 over type and body.
    const auto chunk = [&bigEndian](QByteArray &out, const char *kind, const QByteArray &body) {
        const QByteArray typed = QByteArray(kind) + body;
        out += bigEndian(quint32(body.size())) + typed +
               bigEndian(
                   quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
    };
    QByteArray header;
    QDataStream h(&header, QIODevice::WriteOnly);
    // IHDR body: width, height, 8 bits per channel, colour type 2 (RGB), then compression, filter
    // and interlace all 0.
    h << quint32(width) << quint32(height) << quint8(8) << quint8(2) << quint8(0) << quint8(0) << quint8(0);
    // One row: the filter byte followed by three bytes of value 240 per pixel.
    QByteArray row(1 + 3 * qsizetype(width), char(240));
    row[0] = 0; // no filter
    z_stream z{};
    deflateInit(&z, 9);
    QByteArray data;
    char buf[65536];
    // The loop runs height + 1 times; the last pass feeds nothing and uses Z_FINISH to flush the
    // stream.
    for (int y = 0; y <= height; ++y) {
        z.next_in = reinterpret_cast<Bytef *>(row.data());
        z.avail_in = y < height ? uInt(row.size()) : 0;
        const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
        // deflate is called again while it fills the whole buffer, since more output may be
        // waiting.
        do {
            z.next_out = reinterpret_cast<Bytef *>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            data.append(buf, qsizetype(sizeof buf - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    // The eight-byte PNG signature.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", data);
    chunk(png, "IEND", QByteArray());
    return png;
}
} // namespace

void TestRichDocument::picturesOverTheLimitsAreTooLarge()
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool decodes;
        bool tooLarge;
    };
    const QByteArray small = plainPng(60, 40);
    // Each case gives the bytes and whether they decode and whether they are refused as too large.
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
        // The flag is reset before each call, so each entry point's own report is checked.
        bool tooLarge = false;
        // File reading, background loading and decoding from bytes must agree on each case.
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
    // A background over the limits refuses the whole load; other backgrounds load and are dealt
    // with when shown.
    for (const Case &c : cases) {
        TStreamParts sp;
        sp.background = c.bytes;
        TRichDocument letter;
        // Only the too-large cases fail to load.
        QCOMPARE(letter.LoadNative(handStream(sp, emptyBody)), !c.tooLarge);
        QVERIFY2(letter.LoadRefusedAsTooLarge() == c.tooLarge, c.name);
    }
}

// Generates main, which creates the application object and runs every private slot as a test.
QTEST_MAIN(TestRichDocument)
#include "tst_richtext_document.moc"
