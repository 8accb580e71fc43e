/*
 * Stores and reads the letters of mail templates in Tab_Mail and brings outside files into a rich
 * document. Letters travel as native streams: Save and Insert compress them before writing,
 * LoadNative decompresses what it reads, and TemplatesUsingFont loads each stored letter into one
 * TRichDocument to inspect its character formats. ImportFile tries the native format first, then
 * HTML or UTF-8 text, and checks the size bounds both before and after laying the result out.
 * Values that come from the user are bound as parameters or pass through FormatSQL.
 */
#include "data/TemplateStore.h"

#include "data/Compression.h"
#include "data/DataLog.h"
#include "data/DatabaseError.h"
#include "data/FileSafety.h"
#include "data/HtmlPictures.h"
#include "data/ImportBounds.h"
#include "data/NumberedInsert.h"
#include "data/SqlFormat.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "platform/richtext/LongText.h"
#include "platform/richtext/RichDocument.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace TemplateStore {

QByteArray LoadNative(TADOConnection &con, int xh)
{
    TADOData data;
    data.setSQLText(FormatSQL(QStringLiteral("SELECT ContentStream FROM tab_mail WHERE XH=%D"), {xh}));
    // A count of zero or less means either no row or a failed query; only a non-empty error
    // message tells them apart, so a missing template gives an empty stream rather than an
    // exception.
    if (data.GetData(con) <= 0) {
        if (!data.ErrMsg().isEmpty())
            throw EDatabaseError(data.ErrMsg());
        return {};
    }
    QByteArray stream = data.ValuesBin(QStringLiteral("ContentStream"));
    if (stream.isEmpty())
        return {};
    DecompressStream(stream);
    return stream;
}

int Insert(TADOConnection &con, const TNewTemplate &newTemplate, QString *error)
{
    TNumberedRow row{QStringLiteral("Tab_Mail"),
                     QStringLiteral("XH"),
                     0,
                     {{QStringLiteral("Title"), newTemplate.title.trimmed()},
                      {QStringLiteral("c_Default"), 0},
                      {QStringLiteral("Status"), 1}}};
    // Without a letter the two content columns are left out of the insert, and LoadNative later
    // finds an empty stream for this template.
    if (!newTemplate.native.isEmpty()) {
        QByteArray stream = newTemplate.native;
        // Compressed with the same call and level as Save, so both kinds of row are read back the
        // same way.
        CompressStream(stream, 2);
        row.values.append({QStringLiteral("ContentStream"), stream});
        row.values.append({QStringLiteral("ContentStr"), newTemplate.contentStr});
    }
    return InsertNumbered(con, row, error);
}

bool SaveTitle(TADOConnection &con, int xh, const QString &title, QString *error)
{
    QString openError;
    if (!con.ensureOpen(&openError)) {
        if (error)
            *error = openError;
        return false;
    }
    QSqlQuery query(con.database());
    // Upsert on XH: an existing row only has its title changed and its default flag cleared,
    // keeping its Status; a missing row is inserted with Status 1. The && runs the bindings and
    // exec only when prepare succeeded.
    const bool ok =
        query.prepare(
            QStringLiteral("INSERT INTO Tab_Mail (XH, Title, c_Default, Status) VALUES (?, ?, 0, 1) "
                           "ON CONFLICT (XH) DO UPDATE SET Title = excluded.Title, c_Default = 0")) &&
        [&] {
            query.addBindValue(xh);
            // Trimmed null text is bound as an empty string, so the stored title is '' rather than
            // NULL.
            query.addBindValue(title.trimmed().isNull() ? QString(QLatin1String("")) : title.trimmed());
            return query.exec();
        }();
    if (!ok) {
        qCWarning(lcData) << "title of template" << xh << "not stored:" << query.lastError().text();
        if (error)
            *error = con.errorText(query.lastError());
    }
    return ok;
}

bool Save(TADOConnection &con, int xh, const QByteArray &native, const QString &contentStr, QString *error)
{
    QByteArray stream = native;
    CompressStream(stream, 2);
    QString openError;
    if (!con.ensureOpen(&openError)) {
        if (error)
            *error = openError;
        return false;
    }
    QSqlQuery query(con.database());
    // Only the number goes through FormatSQL; the letter and its text are bound as named
    // parameters, so binary bytes and quotes reach the database unchanged.
    const QString sql = FormatSQL(
        QStringLiteral("UPDATE tab_mail SET ContentStream=:ContentStream,ContentStr=:ContentStr WHERE XH=%D"),
        {xh});
    const bool ok = query.prepare(sql) && [&] {
        query.bindValue(QStringLiteral(":ContentStream"), stream);
        query.bindValue(QStringLiteral(":ContentStr"),
                        contentStr.isNull() ? QString(QLatin1String("")) : contentStr);
        return query.exec();
    }();
    if (!ok) {
        qCWarning(lcData) << "letter of template" << xh << "not stored:" << query.lastError().text();
        if (error)
            *error = con.errorText(query.lastError());
    }
    // A template deleted while its letter was open (a restore beside the window) takes nothing:
    // saying so keeps the user from trusting a save that stored nothing.
    if (ok && query.numRowsAffected() == 0) {
        qCWarning(lcData) << "letter of template" << xh << "not stored: no such template";
        if (error)
            *error = TemplateGoneText();
        return false;
    }
    return ok;
}

QString TemplateGoneText()
{
    return QStringLiteral("这个模板已不存在（可能已被删除），内容没有保存");
}

bool ImportFile(const QString &fileName, TRichDocument &doc, QString *error)
{
    // Each refusal stores its reason, when one is asked for, and returns false, keeping the many
    // exits below to one line each.
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    QByteArray bytes;
    bool tooLarge = false;
    QString reason;
    // The file is read only when it is a regular file within MaxTextBytes; past that limit the
    // common size message replaces the reader's own reason.
    if (!FileSafety::readRegular(fileName, ImportBounds::MaxTextBytes, &bytes, &reason, &tooLarge))
        return fail(tooLarge ? ImportBounds::TooLargeMessage() : reason);
    if (bytes.isEmpty())
        return fail(QStringLiteral("文件是空的"));
    // The native format is tried first; only when it does not load are the bytes treated as HTML
    // or text.
    if (doc.LoadNative(bytes)) {
        // Taken in without them, a letter of pictures would be stored blank.
        if (doc.DroppedPictures() > 0) {
            doc.Clear();
            return fail(QStringLiteral("文档中有 %1 张图片已损坏，无法读取").arg(doc.DroppedPictures()));
        }
        return true;
    }
    // A native document refused for its size gets the size message, not a text-decoding failure.
    if (doc.LoadRefusedAsTooLarge())
        return fail(ImportBounds::TooLargeMessage());
    // A document of the program that does not load is damaged, not text.
    if (bytes.startsWith(QByteArrayLiteral("SCRD")))
        return fail(QStringLiteral("文档已损坏，无法读取"));
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Bytes that are not valid UTF-8 are refused rather than kept with replacement characters.
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return fail(QStringLiteral("不是本程序的文档、HTML 文件或 UTF-8 文本"));
    // The decoded text has its own limit in characters, checked apart from the byte limit on the
    // file.
    if (text.size() > ImportBounds::MaxTextChars)
        return fail(ImportBounds::TooLargeMessage());
    doc.Clear();
    // HTML is recognised by the extension or by a tag in the first 1024 characters, lower-cased so
    // that "<HTML" matches as well.
    const QString head = text.left(1024).toLower();
    const bool html = fileName.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
                      fileName.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ||
                      head.contains(QLatin1String("<html")) || head.contains(QLatin1String("<!doctype html"));
    if (html && !ImportBounds::HtmlWithinBounds(text))
        return fail(ImportBounds::TooLargeMessage());
    QTextDocumentFragment page;
    if (html) {
        // The fragment is parsed against the body document; HtmlPictures::Load then brings in the
        // pictures the page names, given the file's name, and its failure refuses the whole
        // import.
        page = QTextDocumentFragment::fromHtml(text, doc.body());
        if (!HtmlPictures::Load(page, fileName, doc.body(), &reason))
            return fail(reason);
    }
    {
        // One edit, so that long words have their breaks before the layout first sees them.
        QTextCursor cursor(doc.body());
        cursor.beginEditBlock();
        if (html)
            cursor.insertFragment(page);
        else
            cursor.insertText(text);
        LongText::Prepare(doc.body());
        cursor.endEditBlock();
    }
    // Format runs after the edit block, so the checks below see the final layout; a document that
    // fails them is cleared rather than left half imported.
    doc.Format();
    // What is taken in must load again once stored.
    if (!ImportBounds::LayoutFits(doc.body()) || !doc.WithinBounds()) {
        doc.Clear();
        return fail(ImportBounds::TooLargeMessage());
    }
    return true;
}

bool HasLetter(const TRichDocument &doc)
{
    // Blank text alone does not make a letter empty: a letter holding only pictures still counts.
    if (!doc.ContentText().trimmed().isEmpty())
        return true;
    for (int i = 0; i < doc.ItemCount(); ++i)
        if (doc.Item(i).kind == TItemKind::Picture)
            return true;
    return false;
}

QString NoLetterText()
{
    return QStringLiteral("信件模板不存在或内容为空！");
}

namespace {
bool usesFamily(const QTextDocument *doc, const QStringList &wanted)
{
    // Goes through the document's whole format collection rather than walking its text; only
    // character formats name families.
    const QList<QTextFormat> formats = doc->allFormats();
    for (const QTextFormat &format : formats) {
        if (!format.isCharFormat())
            continue;
        const QTextCharFormat chars = format.toCharFormat();
        QStringList families = chars.fontFamilies().toStringList();
        // Formats written with a single family keep it in the older property.
        if (chars.hasProperty(QTextFormat::FontFamily))
            families << chars.stringProperty(QTextFormat::FontFamily);
        for (const QString &f : families)
            if (wanted.contains(f, Qt::CaseInsensitive))
                return true;
    }
    return false;
}
} // namespace

QStringList TemplatesUsingFont(TADOConnection &con, const QString &family)
{
    return TemplatesUsingFont(con, QStringList{family});
}

// All numbers and titles are gathered and the result closed first; LoadNative then runs one query
// per template.
QStringList TemplatesUsingFont(TADOConnection &con, const QStringList &families)
{
    TADOData data;
    data.setSQLText(QStringLiteral("SELECT XH, Title FROM Tab_Mail ORDER BY XH"));
    if (data.GetData(con) <= 0) {
        if (!data.ErrMsg().isEmpty())
            throw EDatabaseError(data.ErrMsg());
        return {};
    }
    QList<QPair<int, QString>> templates;
    for (data.First(); !data.Eof(); data.Next())
        templates.append({data.ValuesInt(QStringLiteral("XH")), data.ValuesStr(QStringLiteral("Title"))});
    data.Close();
    QStringList titles;
    TRichDocument doc;
    for (const auto &[xh, title] : std::as_const(templates)) {
        QByteArray stream;
        try {
            stream = LoadNative(con, xh);
        } catch (const EDatabaseError &) {
            continue; // a damaged letter uses no font
        }
        if (stream.isEmpty() || !doc.LoadNative(stream))
            continue;
        if (usesFamily(doc.body(), families) || usesFamily(doc.header(), families) ||
            usesFamily(doc.footer(), families))
            titles << title;
    }
    return titles;
}

} // namespace TemplateStore
