#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class TADOConnection;
class TRichDocument;
namespace LetterMerge {
struct TLetterValues;
}

// One recipient's letter as a run prints it: the stored template merged with the name.
namespace LetterBuilder {

// The stored document of a template: empty when the template has no row or no body.
// Throws EDatabaseError when the stored stream is not a document.
void LoadTemplate(TADOConnection &con, int mailXH, TRichDocument &doc);
// The same from a template's stream as the store gives it.
void LoadStream(const QByteArray &stream, TRichDocument &doc);
// The template merged with the recipient's name.
void BuildLetter(TADOConnection &con, int mailXH, const QString &name, TRichDocument &doc);
// The template merged with a recipient's values; the placeholders left empty, as MergeLetter.
QStringList BuildLetter(TADOConnection &con, int mailXH, const LetterMerge::TLetterValues &values,
                        TRichDocument &doc);

} // namespace LetterBuilder
