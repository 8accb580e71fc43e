#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// What "打开" makes of a file: a document of ours, a page of HTML or plain text to take in as
// the letter's text, or something it must refuse rather than show as an empty letter.
class TSRDocImport
{
public:
    enum class TKind { Unknown, Native, Html, PlainText };

    // The file's kind from its content (the name only tells HTML from text).
    static TKind kindOf(const QByteArray &bytes, const QString &fileName, bool isNative);
    // Puts the text in place of the whole main text as one undo step; the page set-up and
    // letter paper stay.
    static void replaceText(QTextDocument *body, const QString &text, TKind kind);
};
