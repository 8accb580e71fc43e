/*
 * Decides how an opened file's bytes are to be taken in, and puts imported text into the editor's
 * main document. kindOf trusts the caller's isNative flag first. Otherwise the bytes must decode
 * as UTF-8 without error and pass the control-character check. It then calls them HTML, by file
 * extension or by markup near the start, or plain text; anything else is Unknown. replaceText
 * swaps the whole document content inside one edit block, so the import undoes as one step.
 */
#include "platform/richtext/editor/SRDocImport.h"

#include "platform/richtext/LongText.h"

#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace {
// Text files hold no control characters but layout ones; binary files nearly always do.
bool looksLikeText(const QString &text)
{
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        // Tab, line feed, carriage return and form feed are the only controls allowed, and
        // replaceText turns the last three into line breaks.
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f')
            return false;
        // U+FFFD is the replacement character a decoder leaves for bad bytes, and 0x7F is DEL;
        // either one rejects the data.
        if (u == 0xFFFD || u == 0x7F)
            return false;
    }
    return true;
}
} // namespace

TSRDocImport::TKind TSRDocImport::kindOf(const QByteArray &bytes, const QString &fileName, bool isNative)
{
    if (isNative)
        return TKind::Native;
    if (bytes.isEmpty())
        return TKind::Unknown;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError() || !looksLikeText(text))
        return TKind::Unknown;
    // Only the first 1024 characters, lowercased, are searched for the HTML markers.
    const QString head = text.left(1024).toLower();
    if (fileName.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
        fileName.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) || head.contains(QLatin1String("<html")) ||
        head.contains(QLatin1String("<!doctype html")))
        return TKind::Html;
    return TKind::PlainText;
}

void TSRDocImport::replaceText(QTextDocument *body, const QString &text, TKind kind)
{
    QTextCursor cursor(body);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    if (kind == TKind::Html) {
        // The HTML fragment replaces the whole-document selection directly, so nothing needs
        // removing first.
        cursor.insertFragment(QTextDocumentFragment::fromHtml(text, body));
    } else {
        cursor.removeSelectedText();
        QString plain = text;
        plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        plain.replace(u'\r', u'\n');
        plain.replace(u'\f', u'\n');
        cursor.insertText(plain);
    }
    // Before the layout first sees the text.
    LongText::Prepare(body);
    cursor.endEditBlock();
}
