#include "platform/richtext/LongText.h"

#include <QList>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace LongText {

namespace {
constexpr QChar ZeroWidthSpace(0x200B);

// Calls fn(from, to) for every run of the text that has no line-break opportunity inside.
template <typename Fn> void forEachWord(const QString &text, Fn fn)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    qsizetype from = 0;
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
        // The blanks and breaks a line may end with are no part of the word.
        qsizetype to = at;
        while (to > from && (text[to - 1].isSpace() || text[to - 1] == ZeroWidthSpace))
            --to;
        if (to > from)
            fn(from, to);
        from = at;
    }
}
} // namespace

qsizetype LongestWord(const QString &text)
{
    qsizetype longest = 0;
    forEachWord(text, [&longest](qsizetype from, qsizetype to) { longest = qMax(longest, to - from); });
    return longest;
}

void BreakLongWords(const QTextBlock &block)
{
    const QString text = block.text();
    if (text.size() <= MaxWordChars)
        return;
    QList<qsizetype> cuts;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    forEachWord(text, [&](qsizetype from, qsizetype to) {
        for (qsizetype cut = from + MaxWordChars; cut < to; cut += MaxWordChars) {
            // Never inside a character made of several code units.
            graphemes.setPosition(cut);
            if (!graphemes.isAtBoundary())
                cut = graphemes.toNextBoundary();
            if (cut > from && cut < to)
                cuts.append(cut);
        }
    });
    if (cuts.isEmpty())
        return;
    QTextCursor cursor(block);
    cursor.beginEditBlock();
    // From the end, so the positions before stay true.
    for (auto cut = cuts.crbegin(); cut != cuts.crend(); ++cut) {
        cursor.setPosition(block.position() + int(*cut));
        QTextCharFormat format = cursor.charFormat();
        if (format.isImageFormat())
            format = QTextCharFormat();
        cursor.insertText(QString(ZeroWidthSpace), format);
    }
    cursor.endEditBlock();
}

void KeepShapes(const QTextBlock &block)
{
    if (block.length() > LongParagraphChars && block.layout())
        block.layout()->setCacheEnabled(true);
}

void Prepare(QTextDocument *doc)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        BreakLongWords(b);
        KeepShapes(b);
    }
}

} // namespace LongText
