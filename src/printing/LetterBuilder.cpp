/*
 * Turns a template's stored stream into a rich document and merges one recipient into it. Each
 * path clears the document first, so one document can be reused letter after letter; a stream that
 * will not load throws EDatabaseError.
 */
#include "printing/LetterBuilder.h"

#include "data/DatabaseError.h"
#include "data/TemplateStore.h"
#include "platform/richtext/RichDocument.h"
#include "printing/LetterMerge.h"

namespace LetterBuilder {

void LoadStream(const QByteArray &stream, TRichDocument &doc)
{
    doc.Clear();
    // An empty stream is a template without a body: the cleared document stands and no error is
    // raised.
    if (stream.isEmpty())
        return;
    if (!doc.LoadNative(stream))
        throw EDatabaseError(QStringLiteral("模板内容已损坏，无法读取"));
    doc.SetBackgroundPlacement(bpCentered);
}

void LoadTemplate(TADOConnection &con, int mailXH, TRichDocument &doc)
{
    doc.Clear();
    LoadStream(TemplateStore::LoadNative(con, mailXH), doc);
}

void BuildLetter(TADOConnection &con, int mailXH, const QString &name, TRichDocument &doc)
{
    LoadTemplate(con, mailXH, doc);
    MergeLetter(doc, name, true);
}

QStringList BuildLetter(TADOConnection &con, int mailXH, const LetterMerge::TLetterValues &values,
                        TRichDocument &doc)
{
    LoadTemplate(con, mailXH, doc);
    return MergeLetter(doc, values, true);
}

} // namespace LetterBuilder
