/*
 * Loads every picture an imported HTML fragment shows into a QTextDocument as image resources.
 * pictureNames finds the distinct image names, readBytes turns each name into bytes, either from a
 * data: address or from a regular file found relative to the page's folder, and Load decodes them
 * against one shared pixel budget. Resources are added only after every picture has decoded, so a
 * single failure leaves `into` unchanged.
 */
#include "data/HtmlPictures.h"

#include "data/DataLog.h"
#include "data/FileSafety.h"
#include "data/ImportBounds.h"
#include "platform/richtext/RichDocument.h"

#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QUrl>

namespace HtmlPictures {

namespace {
// A picture file larger than this is no letter's picture.
constexpr qint64 MaxPictureFileBytes = 64 * 1024 * 1024;

// The names of the pictures the page shows, each once, in order.
QStringList pictureNames(const QTextDocumentFragment &page)
{
    // A document that reads nothing, so that copying the page into it opens no file.
    TPartDocument scratch;
    // Copying the fragment into a document lays it out as blocks and fragments, so each image's
    // character format can be walked.
    QTextCursor(&scratch).insertFragment(page);
    QStringList names;
    for (QTextBlock b = scratch.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // A picture shown several times is listed once, at its first place.
            if (f.isImageFormat() && !names.contains(f.toImageFormat().name()))
                names << f.toImageFormat().name();
        }
    }
    return names;
}

// The bytes of a picture written into the page: "data:image/png;base64,...".
bool dataBytes(const QString &name, QByteArray *bytes)
{
    // The first comma ends the header: "data:image/png;base64,iVBO" gives head
    // "data:image/png;base64" and body "iVBO"; an address with no comma is refused.
    const qsizetype comma = name.indexOf(QLatin1Char(','));
    if (comma < 0)
        return false;
    const QString head = name.left(comma);
    const QByteArray body = name.mid(comma + 1).toLatin1();
    if (head.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
        // Any character that is not base64 fails the whole picture instead of being skipped.
        const auto decoded = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
        *bytes = decoded.decoded;
        return bool(decoded);
    }
    *bytes = QByteArray::fromPercentEncoding(body);
    return true;
}

// The picture's bytes, or false with the cause.
bool readBytes(const QString &name, const QString &folder, QByteArray *bytes, QString *error)
{
    const QUrl url(name);
    // The scheme is compared without case, so "DATA:" addresses are read here too.
    if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
        if (!dataBytes(name, bytes)) {
            *error = QStringLiteral("网页中写入的图片已损坏");
            return false;
        }
        return true;
    }
    // Only relative names and file: addresses go on to the disk; any other scheme is refused.
    if (!url.isRelative() && !url.isLocalFile()) {
        *error = QStringLiteral("图片不在本机上");
        return false;
    }
    // The trailing slash makes the folder the base itself, so "img/a.png" resolves to
    // folder/img/a.png rather than replacing the folder's last part.
    const QString path = QUrl::fromLocalFile(folder + QLatin1Char('/')).resolved(url).toLocalFile();
    bool tooLarge = false;
    if (!FileSafety::readRegular(path, MaxPictureFileBytes, bytes, error, &tooLarge)) {
        // An oversized file reports the program's common too-large message instead of the reader's
        // own text.
        if (tooLarge)
            *error = ImportBounds::TooLargeMessage();
        return false;
    }
    return true;
}
} // namespace

bool Load(const QTextDocumentFragment &page, const QString &pageFile, QTextDocument *into, QString *error)
{
    const QString folder = QFileInfo(pageFile).absolutePath();
    QHash<QString, QImage> pictures;
    // One budget is passed by pointer to every decode, so the pixel limit covers the page's
    // pictures together, not each one alone.
    qint64 budget = TRichDocument::MaxDocumentPicturePixels;
    const QStringList names = pictureNames(page);
    for (const QString &name : names) {
        QByteArray bytes;
        QString reason;
        bool tooLarge = false;
        QImage picture;
        if (readBytes(name, folder, &bytes, &reason)) {
            picture = TRichDocument::DecodePicture(bytes, &budget, &tooLarge);
            if (tooLarge)
                reason = ImportBounds::TooLargeMessage();
            else if (picture.isNull())
                reason = QStringLiteral("不是能读取的图片");
        }
        // A null picture covers both a failed read (reason from readBytes) and a failed or refused
        // decode.
        if (picture.isNull()) {
            // The name is cut to 200 characters because a data: address can hold a whole picture.
            qCWarning(lcData) << "picture of an imported page not read:" << name.left(200) << reason;
            if (error)
                *error = QStringLiteral("不能读取网页中的图片 %1：%2").arg(name.left(200), reason);
            return false;
        }
        pictures.insert(name, picture);
    }
    // Adding only after the loop keeps the load all-or-nothing; the hash's order does not matter
    // because each resource is keyed by its own address.
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it)
        into->addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
    return true;
}

} // namespace HtmlPictures
