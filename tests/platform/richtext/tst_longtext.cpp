// Long words and long paragraphs: a word of any length is imported, stored, merged and printed
// with every character in place, and never reaches the layout longer than the bound.
#include "PdfTools.h"

#include "data/TemplateStore.h"
#include "platform/richtext/LongText.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichPrint.h"
#include "printing/LetterMerge.h"

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {
// This is the mark that LongText::Prepare puts inside an over-long word. The tests count it to
// learn how many cuts were made, and strip it to get the original text back.
const QChar ZeroWidthSpace(0x200B);

// Takes the text by value, so removing the marks changes only this copy and not the caller's
// string.
QString withoutBreaks(QString text)
{
    return text.remove(ZeroWidthSpace);
}

// The longest unbreakable run of any paragraph of the part.
qsizetype longestWord(const QTextDocument *part)
{
    // Starts at 0, so a part whose paragraphs are all empty reports 0. The loop visits every
    // block, so one long word in any paragraph sets the result.
    qsizetype longest = 0;
    for (QTextBlock b = part->begin(); b.isValid(); b = b.next())
        longest = qMax(longest, LongText::LongestWord(b.text()));
    return longest;
}

bool writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile f(fileName);
    // A short write counts as failure as well as a failed open. The test then never runs on a file
    // that holds only part of the intended bytes.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

// Each name_data slot fills the table that its namesake runs once per row. m_dir is one temporary
// directory shared by every slot, and it is removed when the test object is destroyed.
class TestLongText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wordsAreCut_data();
    void wordsAreCut();
    void importedWord_data();
    void importedWord();
    void storedWordLoadsCut();
    void mergedNamesMakeNoLongWord();
    void longParagraphPrints();

private:
    QTemporaryDir m_dir;
};

void TestLongText::wordsAreCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("cuts");
    // Worked numbers for the rows: a run of exactly max characters needs no cut. max + 1 needs
    // one. 3 * max splits into three pieces of max, so it gets two marks.
    const qsizetype max = LongText::MaxWordChars;
    QTest::newRow("short word") << QString(max, u'a') << qsizetype(0);
    QTest::newRow("one over") << QString(max + 1, u'a') << qsizetype(1);
    QTest::newRow("three times") << QString(3 * max, u'a') << qsizetype(2);
    // Every word ends in a space, so no run exceeds the bound even though the whole text is five
    // times max.
    QTest::newRow("spaced words") << QString(QString(max, u'a') + u' ').repeated(5) << qsizetype(0);
    // Chinese may break between any two characters.
    QTest::newRow("chinese") << QStringLiteral("感谢您的惠顾").repeated(1000) << qsizetype(0);
    // A character of two code units is never cut in two.
    QTest::newRow("surrogate pairs") << QString(u'a' + QStringLiteral("𝒜").repeated(max)) << qsizetype(1);
    // The leading 'a' makes each run one unit past the bound, counting a pair or a base letter
    // with its mark as one unit, so one cut is expected. wordsAreCut then checks where the cut
    // landed.
    QTest::newRow("combining marks") << QString(u'a' + QStringLiteral("e\u0301").repeated(max))
                                     << qsizetype(1);
}

void TestLongText::wordsAreCut()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, cuts);
    QTextDocument doc;
    QTextCursor(&doc).insertText(text);
    LongText::Prepare(&doc);
    const QString after = doc.firstBlock().text();
    QCOMPARE(after.count(ZeroWidthSpace), cuts);
    QCOMPARE(withoutBreaks(after), text);
    QVERIFY(LongText::LongestWord(after) <= LongText::MaxWordChars + 1);
    // A mark placed directly before a low surrogate or a non-spacing mark would split one visible
    // character. This loop checks every mark for both cases.
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (after[i] == ZeroWidthSpace) {
            QVERIFY(!after[i + 1].isLowSurrogate());
            QVERIFY(after[i + 1].category() != QChar::Mark_NonSpacing);
        }
    }
}

void TestLongText::importedWord_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("text") << QStringLiteral("word.txt") << QByteArray() << QByteArray();
    QTest::newRow("html, across formats") << QStringLiteral("word.html") << QByteArray("<html><body><p>x<b>")
                                          << QByteArray("</b>y</p></body></html>");
}

void TestLongText::importedWord()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // 300,000 characters is far past the bound. In the html row, 'x' and 'y' touch the bold word
    // with no space between them, so the unbreakable run spans three character formats. The check
    // below leaves two characters of room for them.
    const QByteArray word(300 * 1000, 'a');
    const QString file = m_dir.filePath(name);
    QVERIFY(writeFile(file, before + word + after));
    TRichDocument doc;
    QString error;
    QVERIFY2(TemplateStore::ImportFile(file, doc, &error), qPrintable(error));
    QVERIFY(longestWord(doc.body()) <= LongText::MaxWordChars + 2);
    const QString text = withoutBreaks(doc.body()->toPlainText());
    QVERIFY(text.contains(QString::fromLatin1(word)));
    // The saved native form must still fit the document's bounds, so the inserted marks must not
    // push an imported file over them.
    QVERIFY(doc.WithinBounds(doc.SaveNative().size()));
}

void TestLongText::storedWordLoadsCut()
{
    // A letter written elsewhere, its word never cut.
    TRichDocument written;
    // A bare QTextCursor inserts the text without any cutting. The 50,000 characters stay one word
    // until LoadNative runs.
    QTextCursor(written.body()).insertText(QString(50 * 1000, u'b'));
    QCOMPARE(longestWord(written.body()), 50 * 1000);
    TRichDocument loaded;
    QVERIFY(loaded.LoadNative(written.SaveNative()));
    QVERIFY(longestWord(loaded.body()) <= LongText::MaxWordChars);
    QCOMPARE(withoutBreaks(loaded.ContentText()), QString(50 * 1000, u'b'));
}

void TestLongText::mergedNamesMakeNoLongWord()
{
    // Placeholders break from their neighbours, the names put in for them do not.
    TRichDocument doc;
    const QString side(3000, u'a');
    // 20,000 placeholders in a row between two 3000-character sides. Once each placeholder is
    // replaced, the merged text contains no space at all. The check below allows a piece to run
    // one five-letter replacement past the bound.
    QTextCursor(doc.body()).insertText(side + LetterPlaceholders::Name.repeated(20 * 1000) + side);
    TRichDocument letter;
    QVERIFY(letter.LoadNative(doc.SaveNative()));
    MergeLetter(letter, QStringLiteral("Smith"), true);
    QCOMPARE(withoutBreaks(letter.ContentText()), side + QStringLiteral("Smith").repeated(20 * 1000) + side);
    QVERIFY(longestWord(letter.body()) <= LongText::MaxWordChars + 5);
    // Put in as one run, not a run per name: a page drawn by hand walks every run before it.
    int runs = 0;
    // Counts the fragments (format runs) of the first paragraph. Inserting one run per name would
    // give about 20,000 of them.
    for (auto it = letter.body()->firstBlock().begin(); !it.atEnd(); ++it)
        ++runs;
    QVERIFY2(runs < 10, qPrintable(QString::number(runs)));
}

void TestLongText::longParagraphPrints()
{
    // One paragraph over many pages, its shapes kept: every page printed, no word lost.
    TRichDocument doc;
    const QString words = QStringLiteral("thanks%1 ");
    QString text;
    // 6000 words, "thanks0 " through "thanks5999 ", all in one paragraph, so it must flow over
    // several pages without a paragraph break.
    for (int i = 0; i < 6000; ++i)
        text += words.arg(i);
    QTextCursor(doc.body()).insertText(text);
    TRichDocument letter;
    QVERIFY(letter.LoadNative(doc.SaveNative()));
    QVERIFY(letter.body()->firstBlock().layout()->cacheEnabled());
    const QString pdf = m_dir.filePath(QStringLiteral("long.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    TPageLayoutPrint print(&letter);
    QVERIFY(print.Print(printer, QStringLiteral("long")));
    // The PDF must hold exactly as many pages as the document counts, so no page is dropped or
    // added in printing.
    QCOMPARE(PdfTools::PageCount(pdf), letter.PageCount());
    QVERIFY(letter.PageCount() > 5);
    // Compact removes the spaces, as the expected strings show. The first two words and the last
    // two words prove that both ends of the paragraph were printed.
    const QString printed = PdfTools::Compact(PdfTools::Text(pdf));
    QVERIFY(printed.startsWith(QStringLiteral("thanks0thanks1")));
    QVERIFY(printed.endsWith(QStringLiteral("thanks5998thanks5999")));
}

QTEST_MAIN(TestLongText)
#include "tst_longtext.moc"
