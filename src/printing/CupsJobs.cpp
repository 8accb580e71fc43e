/*
 * Sends letters to CUPS queues over IPP and reads back the state of queues and jobs. RenderPdf
 * paints a run's pages into one PDF in memory, and JobOptions merges the run's settings into
 * name/value pairs. TConnection::Submit sends both as a Create-Job and then the document,
 * cancelling the job if the document is not taken. TConnection connects lazily on first use, keeps
 * one connection until destroyed and counts its requests in m_requests. The other TConnection
 * methods read a queue's state, papers and defaults, the scheduler's job limit and the states of
 * its jobs.
 */
#include "printing/CupsJobs.h"

#include "platform/richtext/RichPrint.h"
#include "printing/PrintLog.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <cups/adminutil.h>
#include <cups/cups.h>

namespace CupsJobs {

namespace {
// Named sizes use Qt's key for the size. Custom sizes become Custom.WxHmm with up to six
// significant digits: 100 x 150.5 mm gives Custom.100x150.5mm.
QByteArray mediaName(const QPageLayout &layout)
{
    const QPageSize size = layout.pageSize();
    if (size.id() != QPageSize::Custom)
        return size.key().toUtf8();
    const QSizeF mm = size.size(QPageSize::Millimeter);
    return "Custom." + QByteArray::number(mm.width(), 'g', 6) + 'x' +
           QByteArray::number(mm.height(), 'g', 6) + "mm";
}

// CUPS may hand back null; that becomes an empty string.
QString text(const char *s)
{
    return QString::fromUtf8(s ? s : "");
}
} // namespace

// An option of the same name keeps its place and gets the new value; otherwise the pair is
// appended. Names match exactly, so this adds at most one entry per name.
void SetOption(TOptions &options, const QByteArray &name, const QByteArray &value)
{
    for (auto &option : options) {
        if (option.first == name) {
            option.second = value;
            return;
        }
    }
    options.append({name, value});
}

// The run's copies, collation and paper override any choices of the same names. Copies below 1
// become 1, so 0 or -2 still print once.
TOptions JobOptions(const TOptions &choices, const QPageLayout &paper, int copies, bool collate)
{
    TOptions options = choices;
    SetOption(options, "copies", QByteArray::number(qMax(1, copies)));
    SetOption(options, "multiple-document-handling",
              collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies");
    SetOption(options, "media", mediaName(paper));
    return options;
}

// Returns an empty array if the painter can't start, a new page fails, painting can't finish or
// the letter paper can't be patched in.
QByteArray RenderPdf(const TRichPrint &print, const QPageLayout &layout, const QString &title)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives in an inner block, so it is gone before the buffer's bytes are taken
        // below.
        QPdfWriter writer(&buffer);
        // At 1200 dots per inch one millimetre is 1200 / 25.4, about 47.24 device units.
        const int dpi = 1200;
        writer.setResolution(dpi);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Scrivora"));
        QPageLayout page = layout;
        // With no margins the painter's origin is the paper's corner, and FitSheetOnPaper alone
        // places the sheet.
        page.setMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageLayout(page);
        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        const QRectF mm = FitSheetOnPaper(print.SheetSizeMm(), page.fullRect(QPageLayout::Millimeter).size());
        const double k = dpi / 25.4;
        // The fitted rectangle is in millimetres on the full paper and is scaled to device units:
        // x = 10 mm becomes about 472.
        const QRectF target(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k);
        // One PDF page per sheet. The writer starts on a page, so newPage comes before every sheet
        // but the first.
        for (int p = 0; p < print.PageCount(); ++p) {
            if (p > 0 && !writer.newPage())
                return {};
            print.PrintSheet(painter, p, target);
        }
        if (!painter.end())
            return {};
    }
    // The letter paper, encoded once for the run, goes in after the text.
    QByteArray pdf = buffer.data();
    // PatchPdf edits the bytes in place; a failed patch discards the whole document.
    return print.PatchPdf(pdf) ? pdf : QByteArray();
}

TConnection::~TConnection()
{
    // Closes the HTTP connection only if open ever made one.
    if (m_http)
        httpClose(m_http);
}

// Reuses m_http once it is set. Otherwise it connects to the configured server, port and
// encryption, blocking and with a 30-second limit. On failure error gets CUPS's last message, and
// the next call tries again.
bool TConnection::open(QString *error)
{
    if (m_http)
        return true;
    m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    if (m_http)
        return true;
    qCWarning(lcCups) << "cannot connect to" << cupsServer() << ippPort() << ":" << cupsLastErrorString();
    if (error)
        *error = QStringLiteral("无法连接打印服务：") + text(cupsLastErrorString());
    return false;
}

namespace {
// The request's printer-uri and user, as every request about a queue carries them.
ipp_t *queueRequest(ipp_op_t op, const QByteArray &queue)
{
    ipp_t *request = ippNewRequest(op);
    char uri[HTTP_MAX_URI];
    // The URI always names localhost and the IPP port, whatever server the connection went to. The
    // queue's name is encoded into the path.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", queue.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
}

bool succeeded()
{
    // Statuses up to successful-ok-conflicting-attributes count as success, so a request that had
    // some attributes ignored or substituted still goes ahead.
    return cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
}

// The scheduler holds as many active jobs as it takes, in all, for the queue or for the user.
bool schedulerFull(ipp_status_t status, const char *message)
{
    if (status == IPP_STATUS_ERROR_TOO_MANY_JOBS || status == IPP_STATUS_ERROR_BUSY)
        return true;
    // A not-possible status counts as full only when the scheduler's English message says so.
    // Submit asks for English so that this match holds.
    return status == IPP_STATUS_ERROR_NOT_POSSIBLE && message &&
           QByteArray(message).contains("Too many active jobs");
}

// A refused job in the seller's words; the scheduler's own text where it is none of these.
QString RefusalText(ipp_status_t status, const char *message)
{
    // Checked before the switch, because a full scheduler may answer with not-possible, which has
    // no case of its own.
    if (schedulerFull(status, message))
        return QStringLiteral("活动任务过多");
    switch (status) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return QStringLiteral("打印机不接受新的打印任务");
    case IPP_STATUS_ERROR_NOT_FOUND:
        return QStringLiteral("找不到打印机");
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
        return QStringLiteral("没有在这台打印机上打印的权限");
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
        return QStringLiteral("打印机不支持这种文档格式");
    case IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES:
        return QStringLiteral("打印机不支持所选的打印选项");
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_INTERNAL:
        return QStringLiteral("打印服务暂时无法处理");
    default:
        break;
    }
    // Other statuses show the scheduler's message, or the status's standard name when the message
    // is empty.
    const QString said = text(message).trimmed();
    return said.isEmpty() ? QString::fromUtf8(ippErrorString(status)) : said;
}
} // namespace

// Builds the seller's reason from the printer's message and its state keywords. A stock message,
// matched without regard to case, is dropped, and so are keywords with no entry in words. The
// Chinese words keep the keywords' order, without repeats, joined by a Chinese comma. Message
// "Paused" with reasons media-empty-error and media-needed-warning gives the out-of-paper word
// once.
QString QueueReason(const QString &message, const QStringList &reasons)
{
    // The scheduler's stock words say no more than the state: the seller hears the state alone.
    static const QStringList stock{QStringLiteral("Paused"), QStringLiteral("Rejecting Jobs"),
                                   QStringLiteral("Printer paused."), QStringLiteral("Ready to print."),
                                   QStringLiteral("Stopped")};
    static const QList<QPair<QLatin1String, QString>> words{
        {QLatin1String("media-empty"), QStringLiteral("缺纸")},
        {QLatin1String("media-needed"), QStringLiteral("缺纸")},
        {QLatin1String("media-jam"), QStringLiteral("卡纸")},
        {QLatin1String("offline"), QStringLiteral("打印机离线")},
        {QLatin1String("connecting-to-device"), QStringLiteral("正在连接打印机")},
        {QLatin1String("timed-out"), QStringLiteral("打印机无响应")},
        {QLatin1String("cover-open"), QStringLiteral("机盖打开")},
        {QLatin1String("door-open"), QStringLiteral("机门打开")},
        {QLatin1String("toner-empty"), QStringLiteral("墨粉用完")},
        {QLatin1String("marker-supply-empty"), QStringLiteral("墨水或墨粉用完")},
        {QLatin1String("output-area-full"), QStringLiteral("出纸盒已满")},
        {QLatin1String("input-tray-missing"), QStringLiteral("纸盒未装好")},
        {QLatin1String("spool-area-full"), QStringLiteral("打印队列已满")},
    };
    QStringList parts;
    const QString own = message.trimmed();
    if (!own.isEmpty() && !stock.contains(own, Qt::CaseInsensitive))
        parts << own;
    for (QString reason : reasons) {
        // Severity suffixes name the same condition.
        for (const char *suffix : {"-error", "-warning", "-report"})
            if (reason.endsWith(QLatin1String(suffix)))
                reason.chop(int(qstrlen(suffix)));
        for (const auto &[keyword, chinese] : words)
            if (reason == keyword && !parts.contains(chinese))
                parts << chinese;
    }
    // Empty when the message was stock or empty and no keyword was known.
    return parts.join(QStringLiteral("，"));
}

// Sends one request and counts it. cupsDoRequest frees the request, so the operation is read
// beforehand for the log. No response or a failing status gives nullptr, with the response freed
// and CUPS's last message in error. On success the caller owns the response and must ippDelete it.
ipp_t *TConnection::ask(ipp_t *request, const char *resource, QString *error)
{
    ++m_requests;
    const ipp_op_t op = ippGetOperation(request); // the request is freed by the call
    ipp_t *response = cupsDoRequest(m_http, request, resource);
    if (response && succeeded())
        return response;
    ippDelete(response);
    qCWarning(lcCups) << ippOpString(op) << "on" << resource << "failed:" << ippErrorString(cupsLastError())
                      << cupsLastErrorString();
    if (error)
        *error = text(cupsLastErrorString());
    return nullptr;
}

// Returns the new job's id, or 0 with error set. full tells whether the refusal was for too many
// jobs. The steps are connect, then Create-Job, then the document on the same connection.
int TConnection::Submit(const QString &queue, const QString &title, const QByteArray &pdf,
                        const TOptions &options, QString *error, bool *full)
{
    if (!open(error))
        return 0;
    const QByteArray name = queue.toUtf8();
    const QByteArray resource = "/printers/" + name;
    const QByteArray jobName = title.toUtf8();
    // One Create-Job of our own: asking for the destination and its details first, as the
    // convenience call does, costs two more requests per letter.
    ipp_t *request = queueRequest(IPP_OP_CREATE_JOB, name);
    // The scheduler's own words, whatever the locale: a full scheduler is told by them.
    if (ipp_attribute_t *language =
            ippFindAttribute(request, "attributes-natural-language", IPP_TAG_LANGUAGE))
        ippSetString(request, &language, 0, "en");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, jobName.constData());
    cups_option_t *cupsOptions = nullptr;
    int count = 0;
    for (const auto &[key, value] : options)
        count = cupsAddOption(key.constData(), value.constData(), count, &cupsOptions);
    // The same options go to both groups; cupsEncodeOptions2 encodes each option only into the
    // group it belongs to.
    cupsEncodeOptions2(request, count, cupsOptions, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, count, cupsOptions, IPP_TAG_JOB);
    cupsFreeOptions(count, cupsOptions);
    // Cleared first, so false after the call means the scheduler did not refuse for being full.
    if (full)
        *full = false;
    ipp_t *response = ask(request, resource.constData(), error);
    if (!response) {
        if (full)
            *full = schedulerFull(cupsLastError(), cupsLastErrorString());
        if (error)
            *error = RefusalText(cupsLastError(), cupsLastErrorString());
        return 0;
    }
    const int job = ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0);
    ippDelete(response);
    // A response without a positive job id counts as a failed Create-Job.
    if (job <= 0) {
        if (error)
            *error = text(cupsLastErrorString());
        return 0;
    }

    // The upload is a second request and is counted too. The final 1 marks this as the job's last
    // document.
    ++m_requests;
    bool sent = cupsStartDocument(m_http, name.constData(), job, jobName.constData(), CUPS_FORMAT_PDF, 1) ==
                HTTP_STATUS_CONTINUE;
    // The write runs only after the start answered HTTP continue, and success needs continue from
    // both.
    if (sent)
        sent = cupsWriteRequestData(m_http, pdf.constData(), size_t(pdf.size())) == HTTP_STATUS_CONTINUE;
    // Finished even after a failed write: the request must be read to its end.
    const ipp_status_t finished = cupsFinishDocument(m_http, name.constData());
    // Success needs the upload to have gone through and the finishing status to be no worse than
    // ok-conflicting.
    if (sent && finished <= IPP_STATUS_OK_CONFLICTING)
        return job;
    const QString reason = text(cupsLastErrorString());
    qCWarning(lcCups) << "document of job" << job << "on" << queue << "not taken:" << reason;
    // A job without its document would wait for it for ever.
    cupsCancelJob2(m_http, name.constData(), job, 0);
    if (error)
        *error = reason;
    return 0;
}

// Asks for just the four attributes read below. Fields missing from the response keep
// TQueueState's defaults, and state is written only on success.
bool TConnection::QueueState(const QString &queue, TQueueState *state, QString *error)
{
    if (!open(error))
        return false;
    const QByteArray name = queue.toUtf8();
    ipp_t *request = queueRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
    static const char *const wanted[] = {"printer-state", "printer-is-accepting-jobs",
                                         "printer-state-message", "printer-state-reasons"};
    // The count 4 must match the entries of wanted.
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, wanted);
    // Printer attributes are asked of the root resource; printer-uri names the queue.
    ipp_t *response = ask(request, "/", error);
    if (!response)
        return false;
    TQueueState s;
    if (ipp_attribute_t *a = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
        s.stopped = ippGetInteger(a, 0) == IPP_PSTATE_STOPPED;
    if (ipp_attribute_t *a = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        s.accepting = ippGetBoolean(a, 0);
    QString message;
    if (ipp_attribute_t *a = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT))
        message = text(ippGetString(a, 0, nullptr));
    QStringList reasons;
    if (ipp_attribute_t *a = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD))
        for (int i = 0; i < ippGetCount(a); ++i)
            reasons << text(ippGetString(a, i, nullptr));
    ippDelete(response);
    s.reason = QueueReason(message, reasons);
    *state = s;
    return true;
}

// An empty name or no connection counts as no queue, with nothing reported. The found destination
// only proves the queue exists and is freed at once.
bool TConnection::QueueExists(const QString &queue)
{
    if (queue.isEmpty() || !open(nullptr))
        return false;
    cups_dest_t *dest = cupsGetNamedDest(m_http, queue.toUtf8().constData(), nullptr);
    if (!dest)
        return false;
    cupsFreeDests(1, dest);
    return true;
}

namespace {
// A media-size collection in millimetres; a range gives its upper ends.
QSizeF mediaSizeMm(ipp_t *size)
{
    // IPP gives dimensions in hundredths of a millimetre: 21000 by 29700 becomes 210 x 297 mm. A
    // missing dimension is 0, which makes the size empty.
    const auto dimension = [size](const char *name) {
        ipp_attribute_t *a = ippFindAttribute(size, name, IPP_TAG_ZERO);
        if (!a)
            return 0;
        // For a custom-size range the upper bound is the largest the printer takes.
        if (ippGetValueTag(a) == IPP_TAG_RANGE) {
            int upper = 0;
            ippGetRange(a, 0, &upper);
            return upper;
        }
        return ippGetInteger(a, 0);
    };
    return QSizeF(dimension("x-dimension") / 100.0, dimension("y-dimension") / 100.0);
}

bool isRange(ipp_t *size)
{
    // Only x-dimension is checked to tell the custom-size entry apart.
    ipp_attribute_t *a = ippFindAttribute(size, "x-dimension", IPP_TAG_ZERO);
    return a && ippGetValueTag(a) == IPP_TAG_RANGE;
}

QPageSize pageSizeMm(const QSizeF &mm)
{
    // FuzzyMatch turns a size close to a standard one into that standard size, so 210 x 297 mm
    // becomes A4 rather than a custom size.
    return QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
}
} // namespace

// On success papers holds the supported sizes, and paper holds the default paper, portrait and
// without margins. choices holds the default sides and, only for monochrome, the colour mode. If
// the request fails, all three are left untouched.
bool TConnection::QueueDefaults(const QString &queue, TPrinterPapers *papers, QPageLayout *paper,
                                TOptions *choices, QString *error)
{
    if (!open(error))
        return false;
    ipp_t *request = queueRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, queue.toUtf8());
    static const char *const wanted[] = {"media-size-supported", "media-col-default", "media-default",
                                         "sides-default", "print-color-mode-default"};
    // The count 5 must match the entries of wanted.
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 5, nullptr, wanted);
    ipp_t *response = ask(request, "/", error);
    if (!response)
        return false;
    *papers = TPrinterPapers();
    if (ipp_attribute_t *a = ippFindAttribute(response, "media-size-supported", IPP_TAG_BEGIN_COLLECTION)) {
        // known records that the printer listed sizes at all, even when every entry turns out
        // empty and is skipped.
        papers->known = true;
        for (int i = 0; i < ippGetCount(a); ++i) {
            ipp_t *size = ippGetCollection(a, i);
            const QSizeF mm = mediaSizeMm(size);
            if (mm.isEmpty())
                continue;
            // A range entry gives the largest custom size; a later range replaces an earlier one.
            if (isRange(size))
                papers->customMaxMm = mm;
            else
                papers->sizes.append(pageSizeMm(mm));
        }
    }
    QSizeF defaultMm;
    if (ipp_attribute_t *a = ippFindAttribute(response, "media-col-default", IPP_TAG_BEGIN_COLLECTION))
        if (ipp_attribute_t *size =
                ippFindAttribute(ippGetCollection(a, 0), "media-size", IPP_TAG_BEGIN_COLLECTION))
            defaultMm = mediaSizeMm(ippGetCollection(size, 0));
    // media-default is looked up only when media-col-default gave no size. Its PWG name, such as
    // iso_a4_210x297mm, gives 210 x 297 mm; an unknown name leaves the size empty and A4 is used.
    if (defaultMm.isEmpty())
        if (ipp_attribute_t *a = ippFindAttribute(response, "media-default", IPP_TAG_ZERO))
            if (pwg_media_t *media = pwgMediaForPWG(ippGetString(a, 0, nullptr)))
                defaultMm = QSizeF(media->width / 100.0, media->length / 100.0);
    *paper = QPageLayout(defaultMm.isEmpty() ? QPageSize(QPageSize::A4) : pageSizeMm(defaultMm),
                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    choices->clear();
    // sides is copied as the printer states it. The colour mode is set only for monochrome, and
    // nothing is added for colour.
    if (ipp_attribute_t *a = ippFindAttribute(response, "sides-default", IPP_TAG_KEYWORD))
        SetOption(*choices, "sides", ippGetString(a, 0, nullptr));
    if (ipp_attribute_t *a = ippFindAttribute(response, "print-color-mode-default", IPP_TAG_KEYWORD))
        if (qstrcmp(ippGetString(a, 0, nullptr), "monochrome") == 0)
            SetOption(*choices, "print-color-mode", "monochrome");
    ippDelete(response);
    return true;
}

// Reads MaxJobs from the scheduler's settings. It gives -1 with no connection, unreadable settings
// or a value that is not a number, and 500 when MaxJobs is unset.
int TConnection::JobLimit()
{
    if (!open(nullptr))
        return -1;
    // The settings are read from the scheduler's configuration, which it may guard with a
    // password: never ask anyone for one here.
    cupsSetPasswordCB2(
        [](const char *, http_t *, const char *, const char *, void *) -> const char * { return nullptr; },
        nullptr);
    ++m_requests;
    int count = 0;
    cups_option_t *settings = nullptr;
    int limit = -1;
    if (cupsAdminGetServerSettings(m_http, &count, &settings)) {
        // Unset in the configuration is the scheduler's default.
        const char *value = cupsGetOption("MaxJobs", count, settings);
        bool ok = false;
        // A value such as " 200 " is trimmed and read as 200.
        limit = value ? QByteArray(value).trimmed().toInt(&ok) : 500;
        if (value && !ok)
            limit = -1;
    }
    cupsFreeOptions(count, settings);
    // Runs whatever the settings call returned, putting back the default password callback for
    // later requests.
    cupsSetPasswordCB2(nullptr, nullptr);
    return limit;
}

// Maps each job of the queue, completed or not, from firstJobId upwards, by id to its state. gone
// is set only when the queue itself is not found, which sets it apart from any other failure.
bool TConnection::JobStates(const QString &queue, int firstJobId, QHash<int, TJobState> *states,
                            QString *error, bool *gone)
{
    if (gone)
        *gone = false;
    if (!open(error))
        return false;
    ipp_t *request = queueRequest(IPP_OP_GET_JOBS, queue.toUtf8());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    // Ids below 1 are raised to 1.
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "first-job-id", qMax(1, firstJobId));
    static const char *const wanted[] = {"job-id", "job-state"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    ipp_t *response = ask(request, "/", error);
    if (!response) {
        if (gone)
            *gone = cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
        return false;
    }
    states->clear();
    int id = 0;
    int state = 0;
    // Stores a job only when both its id and its state were seen, then resets both for the next
    // group.
    const auto flush = [&] {
        if (id > 0 && state > 0) {
            // The states are in IPP's order, pending (3) to completed (9).
            const TJobState s = state >= IPP_JSTATE_PENDING && state <= IPP_JSTATE_COMPLETED
                                    ? TJobState(state - IPP_JSTATE_PENDING)
                                    : TJobState::Unknown;
            states->insert(id, s);
        }
        id = 0;
        state = 0;
    };
    // One group of attributes per job.
    for (ipp_attribute_t *a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        // A nameless attribute separates groups, so it ends one job's attributes.
        if (!ippGetName(a)) {
            flush();
            continue;
        }
        // Operation attributes ahead of the first job are skipped.
        if (ippGetGroupTag(a) != IPP_TAG_JOB)
            continue;
        const QByteArray attr(ippGetName(a));
        if (attr == "job-id")
            id = ippGetInteger(a, 0);
        else if (attr == "job-state")
            state = ippGetInteger(a, 0);
    }
    // No separator follows the last job, so it is stored here.
    flush();
    ippDelete(response);
    return true;
}

} // namespace CupsJobs
