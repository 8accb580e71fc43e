/*
 * Gives sheet readers access to the parts of a zip workbook and to two bounded ways of parsing XML
 * from them. TZipArchive holds the libzip handle that every lookup, small read and parse shares,
 * so open must succeed first. A part name is looked up without regard to case, with a backslash
 * fallback. Qt's XML reader pulls a part through TZipPartDevice, which counts decompressed bytes,
 * elements, attributes and namespace declarations and stops at the first bound passed. The expat
 * path, parseSaxStream, feeds a TSaxHandler in growing chunks and can route bytes through the
 * handler's own prefilter before the parser sees them.
 */
#include "platform/sheet/ZipPart.h"

#include "platform/sheet/SheetReader.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <expat.h>
#include <vector>
#include <zip.h>

namespace {

// Maps a libzip error code to a message for the user: damage and truncation codes share one text,
// encryption and password codes another, and any code not listed falls to the generic damaged
// text.
QString zipErrorText(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_EOF:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_COMPNOTSUPP:
        return QStringLiteral("文件已损坏或不完整");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return QStringLiteral("文件已加密，请先在表格程序中去掉密码再读取");
    case ZIP_ER_MEMORY:
        return QStringLiteral("内存不足");
    case ZIP_ER_OPEN:
    case ZIP_ER_NOENT:
        return QStringLiteral("无法打开文件");
    default:
        return QStringLiteral("文件已损坏");
    }
}

// Counts, as the bytes of a part stream past, what Qt's XML reader would compare or hold: the
// elements of the part, the attributes of each element and the namespace declarations in scope.
// The reader checks every attribute of an element against every other and looks each prefix up
// through every declaration in scope, so unbounded, one element of many attributes costs seconds.
class TMarkupBounds
{
public:
    // `maxElements` bounds the start tags counted across the whole part, not per element.
    explicit TMarkupBounds(qint64 maxElements) : m_maxElements(maxElements) {}

    // False once the bytes pass a bound, with why in `failure`.
    bool scan(const char *p, qint64 n)
    {
        // State carries over from one call to the next, so a tag, value or comment split between
        // two reads resumes where the last piece stopped.
        const char *const end = p + n;
        while (p < end) {
            if (m_state == State::Text || m_state == State::Value) {
                // Runs of text and of attribute values are passed over in one go.
                const char wanted = m_state == State::Text ? '<' : m_quote;
                const void *at = std::memchr(p, wanted, size_t(end - p));
                if (!at)
                    return true;
                p = static_cast<const char *>(at) + 1;
                if (m_state == State::Text) {
                    m_state = State::Open;
                } else {
                    m_state = State::Tag;
                    // Clearing the flag means a later quote in the same tag does not start a value
                    // unless another '=' comes first.
                    m_afterEquals = false;
                }
                continue;
            }
            if (!step(*p++))
                return false;
        }
        return true;
    }

    QString failure;

private:
    enum class State { Text, Open, Tag, Value, EndTag, Bang, Comment, CData, Instruction };

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    bool step(char c)
    {
        switch (m_state) {
        // The first character after '<': '/', '?' and '!' pick the other markup states; anything
        // else begins a start tag. With a bound of 1000, the 1001st start tag fails.
        case State::Open:
            if (c == '/') {
                m_state = State::EndTag;
            } else if (c == '?') {
                m_state = State::Instruction;
            } else if (c == '!') {
                m_state = State::Bang;
            } else {
                if (++m_elements > m_maxElements)
                    return fail(QStringLiteral("含有超过 %1 个元素").arg(m_maxElements));
                m_state = State::Tag;
                m_attributes = m_declarations = 0;
                m_inName = true;
                // -1 keeps nameChar from testing the element's own name for the xmlns prefix.
                m_nameAt = -1; // the element's own name
                m_afterEquals = false;
            }
            m_last = c;
            return true;
        case State::Tag:
            if (c == '>') {
                endName();
                // m_last holds the last non-space character, so a '/' just before '>' marks an
                // empty element, which opens no depth and whose declarations never enter the scope
                // count.
                if (m_last != '/') {
                    ++m_depth;
                    if (m_declarations > 0) {
                        m_scopes.push_back({m_depth, m_declarations});
                        m_inScope += m_declarations;
                    }
                }
                m_state = State::Text;
            } else if ((c == '"' || c == '\'') && m_afterEquals) {
                if (++m_attributes > SheetLimits::maxAttributes)
                    return fail(QStringLiteral("有元素带有超过 %1 个属性").arg(SheetLimits::maxAttributes));
                m_quote = c;
                m_state = State::Value;
            } else if (c == '=') {
                if (!endName())
                    return false;
                m_afterEquals = true;
            } else if (isSpace(c)) {
                if (!endName())
                    return false;
            } else if (!m_inName && c != '/') {
                m_inName = true; // an attribute's name
                m_nameAt = 0;
                m_xmlns = true;
                nameChar(c);
            } else if (m_inName) {
                nameChar(c);
            }
            if (!isSpace(c))
                m_last = c;
            return true;
        case State::EndTag:
            if (c == '>') {
                --m_depth;
                // A scope deeper than the new depth belonged to the element just closed. Example:
                // an element at depth 3 declaring 2 namespaces pushed {3, 2}; its end tag brings
                // the depth to 2, and 3 > 2, so both leave the count.
                if (!m_scopes.empty() && m_scopes.back().depth > m_depth) {
                    m_inScope -= m_scopes.back().count;
                    m_scopes.pop_back();
                }
                m_state = State::Text;
            }
            return true;
        case State::Bang:
            // The parser refuses a document type that Qt's reader would read and expand.
            if (c == '-')
                m_state = State::Comment;
            else if (c == '[')
                m_state = State::CData;
            else
                return fail(QStringLiteral("含有文档类型声明"));
            m_run = 0;
            return true;
        case State::Comment:
        case State::CData:
        case State::Instruction: {
            // Up to "-->", "]]>" or "?>".
            const char closing = m_state == State::Comment ? '-' : m_state == State::CData ? ']' : '?';
            // m_run is tested before it is updated, so '>' sees how many closing characters ran
            // just before it: "]]>" has a run of 2, "?>" a run of 1.
            const int needed = m_state == State::Instruction ? 1 : 2;
            if (c == '>' && m_run >= needed)
                m_state = State::Text;
            m_run = c == closing ? m_run + 1 : 0;
            return true;
        }
        case State::Text:
        case State::Value:
            break;
        }
        return true;
    }

    // Follows an attribute name against "xmlns" and then ':' and stops counting at the first
    // mismatch. "xmlns" and "xmlns:x" still match at position 5 or beyond; "xmlnsa" fails at the
    // sixth character and "xml" never reaches 5.
    void nameChar(char c)
    {
        static constexpr char prefix[] = "xmlns";
        if (m_nameAt >= 0 && m_xmlns) {
            if (m_nameAt < 5)
                m_xmlns = c == prefix[m_nameAt];
            else if (m_nameAt == 5)
                m_xmlns = c == ':';
            ++m_nameAt;
        }
    }

    // The end of a name in a tag: an attribute named xmlns or xmlns:* declares a namespace.
    bool endName()
    {
        if (!m_inName)
            return true;
        m_inName = false;
        if (m_nameAt < 5 || !m_xmlns)
            return true;
        ++m_declarations;
        if (m_inScope + m_declarations > SheetLimits::maxNamespaces)
            return fail(QStringLiteral("声明了超过 %1 个命名空间").arg(SheetLimits::maxNamespaces));
        return true;
    }

    bool fail(const QString &why)
    {
        failure = why;
        return false;
    }

    // One element that declared namespaces: its depth and how many it declared.
    struct Scope
    {
        qint64 depth;
        int count;
    };

    const qint64 m_maxElements;
    State m_state = State::Text;
    qint64 m_elements = 0;
    qint64 m_depth = 0;
    int m_attributes = 0;
    int m_declarations = 0; // of the tag being read
    int m_inScope = 0;
    std::vector<Scope> m_scopes; // elements that declare namespaces, innermost last
    bool m_inName = false;
    bool m_afterEquals = false;
    bool m_xmlns = false;
    int m_nameAt = -1;
    int m_run = 0;
    char m_quote = 0;
    char m_last = 0;
};

// One part of the archive as a sequential device, so that the XML reader pulls it in pieces
// and a zip bomb stops at the size limit instead of filling the memory.
class TZipPartDevice : public QIODevice
{
public:
    // Takes ownership of `file` and closes it when destroyed. Opening unbuffered sends every read
    // through readData, so each byte is counted and scanned once.
    TZipPartDevice(zip_file_t *file, const QString &name, std::function<bool()> progress, qint64 limit,
                   qint64 maxElements)
        : m_file(file), m_name(name), m_progress(std::move(progress)), m_limit(limit), m_bounds(maxElements)
    {
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~TZipPartDevice() override
    {
        if (m_file)
            zip_fclose(m_file);
    }
    bool isSequential() const override { return true; }
    // Reporting the end after a failure keeps the reader from asking again.
    bool atEnd() const override { return m_eof || m_failed; }

    QString failure; // why the part stopped early

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Both flags persist: after the end each read returns 0, and after a failure each read
        // returns -1.
        if (m_failed || m_eof)
            return m_eof ? 0 : -1;
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (n < 0) {
            failure = zipErrorText(zip_error_code_zip(zip_file_get_error(m_file)));
            m_failed = true;
            return -1;
        }
        if (n == 0) {
            m_eof = true;
            return 0;
        }
        m_total += n;
        // The limit is on decompressed bytes, so a small compressed part that expands past it
        // stops here. A limit of 256 MB reads as 256 in the message.
        if (m_total > m_limit) {
            failure = QStringLiteral("工作簿中的数据解压后过大（超过 %1 MB），无法读取").arg(m_limit >> 20);
            m_failed = true;
            return -1;
        }
        // The scan runs only on bytes within the size limit and before they reach the reader.
        if (!m_bounds.scan(data, n)) {
            failure = QStringLiteral("工作簿中的“") + m_name + QStringLiteral("”") + m_bounds.failure +
                      QStringLiteral("，无法读取");
            m_failed = true;
            return -1;
        }
        // Progress is reported once each time the total crosses into a new MiB. Example: 1,000,000
        // to 1,100,000 bytes moves from 0 to 1 and reports; a cancel fails the read.
        if (m_progress && (m_total >> 20) != m_lastReport) {
            m_lastReport = m_total >> 20;
            if (!m_progress()) {
                failure = QStringLiteral("读取已取消");
                m_failed = true;
                return -1;
            }
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *m_file;
    QString m_name;
    std::function<bool()> m_progress;
    qint64 m_limit;
    TMarkupBounds m_bounds;
    qint64 m_total = 0;
    qint64 m_lastReport = 0;
    bool m_eof = false;
    bool m_failed = false;
};

} // namespace

// zip_discard closes the archive without writing anything back, matching the read-only open.
TZipArchive::~TZipArchive()
{
    if (m_zip)
        zip_discard(m_zip);
}

bool TZipArchive::open(const QString &fileName, QString *error)
{
    int code = 0;
    // ZIP_CHECKCONS asks libzip to check the archive's consistency on open; a failure's code picks
    // the message.
    m_zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!m_zip) {
        *error = zipErrorText(code);
        return false;
    }
    return true;
}

// Returns -1 before a successful open or when no entry matches. Only names with a '/' get the
// backslash retry.
qint64 TZipArchive::locate(const QString &name) const
{
    if (!m_zip)
        return -1;
    const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index >= 0 || !name.contains(QLatin1Char('/')))
        return index;
    // Some writers store Windows paths (xl\workbook.xml); spreadsheet programs read them as folders.
    QString windows = name;
    windows.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return zip_name_locate(m_zip, windows.toUtf8().constData(), ZIP_FL_NOCASE);
}

bool TZipArchive::contains(const QString &name) const
{
    return locate(name) >= 0;
}

zip_file_t *TZipArchive::openPart(const QString &name, QString *error) const
{
    const qint64 index = locate(name);
    if (index < 0) {
        *error = QStringLiteral("工作簿缺少“") + name + QStringLiteral("”");
        return nullptr;
    }
    zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file)
        *error = zipErrorText(zip_error_code_zip(zip_get_error(m_zip)));
    return file;
}

// -1 when the part is missing or its size is not recorded. Otherwise the recorded size is capped
// at 2^40.
qint64 TZipArchive::partSize(const QString &name) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    const qint64 index = locate(name);
    if (index < 0 || zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE))
        return -1;
    return qint64(std::min<zip_uint64_t>(stat.size, zip_uint64_t(1) << 40));
}

// Reads in 64 KiB pieces and checks `limit` before each append, so `bytes` never exceeds it. On
// failure it may hold a partial part. The part is closed on every path after it opens.
bool TZipArchive::readSmall(const QString &name, QByteArray *bytes, QString *error, qint64 limit) const
{
    zip_file_t *file = openPart(name, error);
    if (!file)
        return false;
    bytes->clear();
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            *error = zipErrorText(zip_error_code_zip(zip_file_get_error(file)));
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (bytes->size() + n > limit) {
            *error = QStringLiteral("工作簿中的“") + name + QStringLiteral("”过大，无法读取");
            ok = false;
            break;
        }
        bytes->append(buffer, qsizetype(n));
    }
    zip_fclose(file);
    return ok;
}

// The device is declared before the reader and so outlives it; it closes the part when this
// returns.
bool TZipArchive::parseXml(const QString &name, const std::function<bool(QXmlStreamReader &)> &handle,
                           QString *error, const std::function<bool()> &progress, qint64 limit,
                           qint64 maxElements) const
{
    zip_file_t *file = openPart(name, error);
    if (!file)
        return false;
    TZipPartDevice device(file, name, progress, limit, maxElements);
    QXmlStreamReader xml(&device);
    const bool handled = handle(xml);
    // A device failure comes first: it cuts the reader's input short, so its message names the
    // real cause, not the reader's error.
    if (!device.failure.isEmpty()) {
        *error = device.failure;
        return false;
    }
    // When the handler returns false with no device failure, nothing is written to `error` here.
    if (!handled)
        return false;
    if (xml.hasError()) {
        *error = QStringLiteral("工作簿中的“") + name + QStringLiteral("”已损坏（") + xml.errorString() +
                 QStringLiteral("）");
        return false;
    }
    return true;
}

namespace {

// Names are a few characters: a plain loop, called for every element and attribute.
const char *localName(const char *name)
{
    const char *local = name;
    for (const char *p = name; *p; ++p)
        if (*p == ':')
            local = p + 1;
    return local;
}

// Shared with the expat callbacks through the parser's user data. The flags say why the parser was
// stopped.
struct SaxContext
{
    XML_Parser parser;
    TSaxHandler *handler;
    bool doctype = false;
    bool tooManyAttributes = false;
    qint64 events = 0; // calls to the handler so far
};

// Runs after each handler call. XML_FALSE stops for good, so the parse cannot resume after a stop
// or an error.
void checkStop(SaxContext *c)
{
    ++c->events;
    if (c->handler->stop || !c->handler->error.isEmpty())
        XML_StopParser(c->parser, XML_FALSE);
}

} // namespace

const char *saxAttribute(const char **attributes, const char *name)
{
    // expat's attributes alternate name and value, ending with a null name. Matching is on the
    // local name, so "ss:Index" answers "Index". The first-character test rejects most names
    // before strcmp, and the first match wins.
    for (const char **a = attributes; a && a[0]; a += 2) {
        const char *local = localName(a[0]);
        if (local[0] == name[0] && std::strcmp(local, name) == 0)
            return a[1];
    }
    return nullptr;
}

TSaxResult parseSaxStream(const std::function<qint64(char *, qint64)> &read, TSaxHandler &handler,
                          const char *encoding, QString *xmlError)
{
    // A null `encoding` leaves expat to detect it from the document.
    XML_Parser parser = XML_ParserCreate(encoding);
    if (!parser)
        return TSaxResult::NoMemory;
    SaxContext context{parser, &handler};
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(
        parser,
        [](void *data, const XML_Char *element, const XML_Char **attributes) {
            auto *c = static_cast<SaxContext *>(data);
            // The parser's cost is linear in the attributes; the bound keeps every reader's alike.
            int count = 0;
            for (const XML_Char **a = attributes; *a; a += 2)
                ++count;
            // The check comes before the handler, so it never sees an element over the bound.
            if (count > SheetLimits::maxAttributes) {
                c->tooManyAttributes = true;
                XML_StopParser(c->parser, XML_FALSE);
                return;
            }
            c->handler->startElement(localName(element), attributes);
            checkStop(c);
        },
        [](void *data, const XML_Char *element) {
            auto *c = static_cast<SaxContext *>(data);
            c->handler->endElement(localName(element));
            checkStop(c);
        });
    XML_SetCharacterDataHandler(parser, [](void *data, const XML_Char *text, int length) {
        auto *c = static_cast<SaxContext *>(data);
        c->handler->characters(text, length);
        checkStop(c);
    });
    // Spreadsheet documents have no document type; one that declares entities is not read.
    XML_SetStartDoctypeDeclHandler(parser,
                                   [](void *data, const XML_Char *, const XML_Char *, const XML_Char *, int) {
                                       auto *c = static_cast<SaxContext *>(data);
                                       c->doctype = true;
                                       XML_StopParser(c->parser, XML_FALSE);
                                   });

    TSaxResult result = TSaxResult::Ok;
    // `pending` holds bytes read but not yet released by the prefilter; `ready` holds what it
    // passes on to the parser.
    std::string pending, ready;
    constexpr int firstChunk = 1 << 16;
    int chunk = firstChunk;
    for (;;) {
        const qint64 eventsBefore = context.events;
        // A handler may stop filtering midway; the bytes it holds go through it first.
        const bool filtering = handler.filters() || !pending.empty();
        qint64 n = 0;
        if (filtering) {
            const size_t had = pending.size();
            pending.resize(had + chunk);
            n = read(pending.data() + had, chunk);
            // Trims back to the bytes actually read; a failed read leaves `pending` as it was.
            pending.resize(had + size_t(std::max<qint64>(n, 0)));
        } else {
            // Unfiltered bytes are read straight into expat's own buffer and parsed with
            // XML_ParseBuffer, with no copy.
            void *buffer = XML_GetBuffer(parser, chunk);
            if (!buffer) {
                result = TSaxResult::NoMemory;
                break;
            }
            n = read(static_cast<char *>(buffer), chunk);
        }
        if (n < 0) {
            result = TSaxResult::ReadFailed;
            break;
        }
        XML_Status status = XML_STATUS_OK;
        if (filtering) {
            const bool last = n == 0;
            // A handler wanting another turn has the same held bytes prefiltered again before the
            // next read. The final pass runs once.
            do {
                ready.clear();
                handler.prefilter(pending, ready, last);
                // A handler that reads bytes itself may stop before the parser sees any.
                if (!handler.error.isEmpty())
                    break;
                status = XML_Parse(parser, ready.data(), int(ready.size()), last);
            } while (status == XML_STATUS_OK && !last && handler.wantsTurn());
            // An error raised in the prefilter, with the parser still fine, counts as the
            // handler's failure.
            if (!handler.error.isEmpty() && status == XML_STATUS_OK) {
                result = TSaxResult::HandlerFailed;
                break;
            }
        } else {
            status = XML_ParseBuffer(parser, int(n), n == 0);
        }
        if (status != XML_STATUS_OK) {
            // An abort with `stop` set, no error and no document type is an early success, and the
            // result stays Ok.
            if (XML_GetErrorCode(parser) == XML_ERROR_ABORTED && handler.stop && handler.error.isEmpty() &&
                !context.doctype)
                break; // the handler has what it wanted
            if (!handler.error.isEmpty()) {
                result = TSaxResult::HandlerFailed;
            } else if (context.tooManyAttributes) {
                result = TSaxResult::Bounds;
                *xmlError = QStringLiteral("有元素带有超过 %1 个属性").arg(SheetLimits::maxAttributes);
            } else if (context.doctype) {
                result = TSaxResult::Doctype;
            } else {
                result = TSaxResult::Malformed;
                *xmlError = QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser)));
            }
            break;
        }
        if (n == 0)
            break;
        // The parser reads a token that spans pieces (a huge comment or tag) again from its start
        // with every piece: while a piece gives it nothing, the next is twice as large. (What a
        // filtering handler reads itself gives the parser nothing either, and needs no more.)
        chunk = !filtering && context.events == eventsBefore ? std::min(chunk * 2, 1 << 26) : firstChunk;
    }
    XML_ParserFree(parser);
    return result;
}

// The same byte limit, progress and cancel rules as TZipPartDevice, for the expat path.
bool TZipArchive::parseSax(const QString &name, TSaxHandler &handler, QString *error,
                           const std::function<bool()> &progress, qint64 limit) const
{
    zip_file_t *file = openPart(name, error);
    if (!file)
        return false;
    qint64 total = 0;
    qint64 lastReport = 0;
    const auto read = [&](char *buffer, qint64 size) -> qint64 {
        const zip_int64_t n = zip_fread(file, buffer, zip_uint64_t(size));
        // The read sets `error` itself, so ReadFailed below adds nothing. A limit of 256 MB reads
        // as 256 in the message.
        if (n < 0) {
            *error = zipErrorText(zip_error_code_zip(zip_file_get_error(file)));
            return -1;
        }
        total += n;
        if (total > limit) {
            *error = QStringLiteral("工作簿中的数据解压后过大（超过 %1 MB），无法读取").arg(limit >> 20);
            return -1;
        }
        if (progress && (total >> 20) != lastReport) {
            lastReport = total >> 20;
            if (!progress()) {
                *error = QStringLiteral("读取已取消");
                return -1;
            }
        }
        return n;
    };
    QString detail;
    const TSaxResult result = parseSaxStream(read, handler, nullptr, &detail);
    // The part is closed whatever the result, before the error is worded.
    zip_fclose(file);
    switch (result) {
    case TSaxResult::Ok:
    case TSaxResult::ReadFailed:
        break;
    case TSaxResult::NoMemory:
        *error = QStringLiteral("内存不足");
        break;
    case TSaxResult::HandlerFailed:
        *error = handler.error;
        break;
    case TSaxResult::Doctype:
        *error = QStringLiteral("工作簿中的“") + name + QStringLiteral("”含有文档类型声明，无法读取");
        break;
    case TSaxResult::Malformed:
        *error = QStringLiteral("工作簿中的“") + name + QStringLiteral("”已损坏（") + detail +
                 QStringLiteral("）");
        break;
    case TSaxResult::Bounds:
        *error = QStringLiteral("工作簿中的“") + name + QStringLiteral("”") + detail +
                 QStringLiteral("，无法读取");
        break;
    }
    return result == TSaxResult::Ok;
}

QString resolvePartName(const QString &baseFolder, const QString &target)
{
    // A target starting with '/' is taken from the archive root. Otherwise `baseFolder` is joined
    // to it as is, with no slash added.
    QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : baseFolder + target;
    QStringList out;
    // Empty segments are dropped, "." is skipped, and ".." removes the last kept segment, or
    // nothing at the root. Example: "xl/" with "../media/a.png" gives "media/a.png", and
    // "/xl/styles.xml" gives "xl/styles.xml".
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out << p;
    }
    return out.join(QLatin1Char('/'));
}
