#pragma once

#include <QString>

class QTextDocument;
class QTextDocumentFragment;

// The pictures of an HTML page taken in as a letter's text.
namespace HtmlPictures {

// Reads every picture the page shows into `into` as a resource, the way the program reads any
// picture: files named relative to the page's folder (regular files only, within the picture
// limits) and pictures written into the page (data: addresses). False with the cause, and
// nothing added, when one cannot be read: a page is taken in whole or not at all.
[[nodiscard]] bool Load(const QTextDocumentFragment &page, const QString &pageFile, QTextDocument *into,
                        QString *error);

} // namespace HtmlPictures
