#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class TADOConnection;
class TRichDocument;

// Where a template's letter lives: its native stream compressed in Tab_Mail.ContentStream,
// its plain text in ContentStr.
namespace TemplateStore {

// The template's stored stream, decompressed; empty when the template has no letter yet.
// Throws EDatabaseError when the query fails or the stored bytes do not decompress.
QByteArray LoadNative(TADOConnection &con, int xh);

// A template not stored yet: its title and, when it has one already, its letter.
struct TNewTemplate
{
    QString title;     // stored trimmed
    QByteArray native; // the letter's native stream; empty for a template without a letter yet
    QString contentStr;
};

// Stores a new template, enabled and not default, under the next free number, taken at this
// moment; the number, or -1 with the reason. Title and letter are stored together or not at all.
[[nodiscard]] int Insert(TADOConnection &con, const TNewTemplate &newTemplate, QString *error);

// Stores the title of the template with the number and makes it not default; a template deleted
// meanwhile is stored again under it, enabled.
[[nodiscard]] bool SaveTitle(TADOConnection &con, int xh, const QString &title, QString *error);

// Writes the letter (native bytes, compressed here) and its plain text with bound parameters;
// false with TemplateGoneText() when the template has no row.
[[nodiscard]] bool Save(TADOConnection &con, int xh, const QByteArray &native, const QString &contentStr,
                        QString *error);
QString TemplateGoneText();

// Reads a native document, an HTML file or UTF-8 text into `doc`; false with a reason.
[[nodiscard]] bool ImportFile(const QString &fileName, TRichDocument &doc, QString *error);

// True when the letter shows something: text other than blanks, or a picture. A letter without
// either prints blank sheets.
bool HasLetter(const TRichDocument &doc);
// The refusal of a task whose template is gone or shows nothing.
QString NoLetterText();

// Titles of the templates whose letter (main text, header or footer) uses the font family,
// in template number order. Throws EDatabaseError when the templates cannot be read.
QStringList TemplatesUsingFont(TADOConnection &con, const QString &family);
// The same for a font that brings several families (a collection): any of them counts.
QStringList TemplatesUsingFont(TADOConnection &con, const QStringList &families);

} // namespace TemplateStore
