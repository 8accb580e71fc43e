#pragma once

#include "printing/JobStore.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class QPageLayout;
class TRichPrint;
struct TPrinterPapers;
struct _http_s;
struct _ipp_s;

// Letters go to the CUPS scheduler as jobs of our own, so that the run hears whether each one was
// accepted (Qt's printing hides the scheduler's answer) and can follow the jobs afterwards.
namespace CupsJobs {

// Job options in CUPS's words (name, value), in the order they are given.
using TOptions = QList<QPair<QByteArray, QByteArray>>;

// The options of one letter's job: the choices made for the printer (duplex, colour, advanced
// options), then copies, collation and the paper the print object prepared.
TOptions JobOptions(const TOptions &choices, const QPageLayout &paper, int copies, bool collate);
// Sets an option, in place when it is there already.
void SetOption(TOptions &options, const QByteArray &name, const QByteArray &value);

// Every page of the print object as one PDF document on the paper of `layout` (the sheet scaled
// and centred as on a printer). The document is painted here: call on its thread.
QByteArray RenderPdf(const TRichPrint &print, const QPageLayout &layout, const QString &title);

using JobStore::Failed;
using JobStore::StateText;
using JobStore::TJobState;

struct TQueueState
{
    bool stopped = false;
    bool accepting = true;
    // Why, in the seller's words: the operator's own message, and the common conditions the
    // scheduler reports (out of paper, jam, offline…) in Chinese; empty when nobody said.
    QString reason;
    bool ready() const { return !stopped && accepting; }
};
// The reason of a queue from its printer-state-message and printer-state-reasons.
QString QueueReason(const QString &message, const QStringList &reasons);

// One connection to the scheduler, used by one thread at a time. Each call is a single IPP
// request (two for a job: its creation and its document).
class TConnection
{
public:
    TConnection() = default;
    ~TConnection();
    TConnection(const TConnection &) = delete;
    TConnection &operator=(const TConnection &) = delete;

    // Submits `pdf` as one job titled `title`; the job's id, or 0 with the scheduler's reason.
    // `full` tells a scheduler that holds as many active jobs as it takes: worth trying again
    // once some have printed. A job whose document did not arrive is cancelled again.
    int Submit(const QString &queue, const QString &title, const QByteArray &pdf, const TOptions &options,
               QString *error, bool *full = nullptr);
    // How many active jobs the scheduler takes in all (its MaxJobs), 0 for no limit; -1 when it
    // does not say.
    int JobLimit();
    // Whether the queue is stopped or refuses jobs; false with the reason when it cannot be asked.
    [[nodiscard]] bool QueueState(const QString &queue, TQueueState *state, QString *error);
    // True when the scheduler knows a queue (a printer or a class) of that name.
    bool QueueExists(const QString &queue);
    // What a job on the queue gets unless told otherwise: its papers, its default paper and its
    // default duplex and colour as job options. False with the reason when it cannot be asked.
    [[nodiscard]] bool QueueDefaults(const QString &queue, TPrinterPapers *papers, QPageLayout *paper,
                                     TOptions *choices, QString *error);
    // The state of every job of the queue from `firstJobId` on, in one Get-Jobs request. `gone`
    // tells a queue the scheduler no longer knows.
    [[nodiscard]] bool JobStates(const QString &queue, int firstJobId, QHash<int, TJobState> *states,
                                 QString *error, bool *gone = nullptr);
    // Requests made on this connection so far.
    int Requests() const { return m_requests; }

private:
    [[nodiscard]] bool open(QString *error);
    // Sends a request (freed by libcups) and returns the scheduler's successful answer, which the
    // caller frees; null with the reason otherwise.
    _ipp_s *ask(_ipp_s *request, const char *resource, QString *error);

    _http_s *m_http = nullptr;
    int m_requests = 0;
};

} // namespace CupsJobs
