#pragma once

#include <QIODevice>
#include <QString>
#include <QXmlStreamReader>
#include <functional>
#include <string>
#include <string_view>

#include "platform/sheet/SheetReader.h"

struct zip;
struct zip_file;

// A zip workbook (xlsx, xlsm, ods) opened read-only with libzip.
class TZipArchive
{
public:
    TZipArchive() = default;
    ~TZipArchive();
    TZipArchive(const TZipArchive &) = delete;
    TZipArchive &operator=(const TZipArchive &) = delete;

    [[nodiscard]] bool open(const QString &fileName, QString *error);
    // Part names are matched without regard to case, as packages allow.
    bool contains(const QString &name) const;
    // The size a part inflates to, as the archive states it; -1 when unknown.
    qint64 partSize(const QString &name) const;
    // A small part read whole (relationships, workbook, settings); bounded by `limit`.
    [[nodiscard]] bool readSmall(const QString &name, QByteArray *bytes, QString *error,
                                 qint64 limit = 64 << 20) const;
    // Streams a part through an XML reader. `handle` runs once with the reader positioned at the
    // start; it returns false to stop (error already set). Errors of the zip and of the XML come
    // back as Chinese text in `error`. The part holds at most `maxElements` elements, each with at
    // most SheetLimits::maxAttributes attributes, and no document type.
    [[nodiscard]] bool parseXml(const QString &name, const std::function<bool(QXmlStreamReader &)> &handle,
                                QString *error, const std::function<bool()> &progress, qint64 limit,
                                qint64 maxElements = SheetLimits::maxPartElements) const;

    // Streams a part through the expat parser, for the large parts where speed counts. Element
    // names come without their namespace prefix. A document type declaration is refused.
    [[nodiscard]] bool parseSax(const QString &name, class TSaxHandler &handler, QString *error,
                                const std::function<bool()> &progress, qint64 limit) const;

private:
    // The entry of a part name; -1 when there is none.
    qint64 locate(const QString &name) const;
    // Null with the reason in `error` when the part is missing or cannot be opened.
    zip_file *openPart(const QString &name, QString *error) const;

    zip *m_zip = nullptr;
};

// Receives the events of parseSax. Setting `stop` ends the parse early without an error;
// setting `error` ends it with that error.
class TSaxHandler
{
public:
    virtual ~TSaxHandler() = default;
    virtual void startElement(const char *name, const char **attributes) = 0;
    virtual void endElement(const char *name) = 0;
    virtual void characters(const char *text, int length) = 0;
    // Whether the document's bytes pass prefilter before the parser sees them; asked before each
    // piece, so a handler may stop filtering midway.
    virtual bool filters() const { return false; }
    // Moves the bytes of `pending` it is done with to `ready`, perhaps leaving out elements the
    // handler would ignore anyway; what stays in `pending` waits for more bytes. On the `last`
    // call every byte must move.
    virtual void prefilter(std::string &pending, std::string &ready, bool last)
    {
        Q_UNUSED(last);
        ready.append(pending);
        pending.clear();
    }
    // Whether prefilter has more to move from the bytes it holds once the parser has read the
    // ones it moved, before any more are read.
    virtual bool wantsTurn() const { return false; }

    bool stop = false;
    QString error;
};

enum class TSaxResult { Ok, ReadFailed, HandlerFailed, Malformed, Doctype, NoMemory, Bounds };
// Streams bytes through the expat parser, a chunk at a time. `read` fills up to `size` bytes and
// returns how many (0 at the end), or -1 when it failed (its caller keeps why). A non-null
// `encoding` overrides the document's own declaration. When Malformed or out of Bounds (an element
// of more than SheetLimits::maxAttributes attributes), `xmlError` says why.
TSaxResult parseSaxStream(const std::function<qint64(char *, qint64)> &read, TSaxHandler &handler,
                          const char *encoding, QString *xmlError);

// The value of an attribute in expat's name/value array, ignoring a namespace prefix; null when absent.
const char *saxAttribute(const char **attributes, const char *localName);
// The same as a view, with null data when absent.
inline std::string_view saxAttributeView(const char **attributes, const char *localName)
{
    const char *value = saxAttribute(attributes, localName);
    return value ? std::string_view(value) : std::string_view();
}

// Resolves a relationship target against the folder of its source part ("xl/", "../x.xml", "/xl/a.xml").
QString resolvePartName(const QString &baseFolder, const QString &target);

namespace SheetFormats {
bool readXlsxPackage(const TZipArchive &zip, TSheetReader::Builder &builder);
bool readOdsPackage(const TZipArchive &zip, TSheetReader::Builder &builder);
} // namespace SheetFormats
