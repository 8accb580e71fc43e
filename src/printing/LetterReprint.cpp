/*
 * Prints one recipient's letter again, or opens it in the preview window, on the application's
 * thread. Reprint loads the task's template, merges the recipient's values and runs the printer
 * dialog. Output to a PDF file is written and marked at once. For a printer, the letter is
 * rendered to PDF on this thread and handed to the scheduler on a thread of its own. The
 * recipient's mark and the job are then recorded back on the application's thread. Preview builds
 * the merged letter and shows it modally.
 */
#include "printing/LetterReprint.h"

#include "data/TemplateStore.h"
#include "data/UntDbConnect.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichPrint.h"
#include "platform/ui/Prompts.h"
#include "printing/CupsJobs.h"
#include "printing/JobStore.h"
#include "printing/JobWatch.h"
#include "printing/LetterBuilder.h"
#include "printing/LetterMerge.h"
#include "printing/PreviewFrm.h"
#include "printing/PrintRun.h"
#include "printing/PrinterTarget.h"
#include "printing/TaskStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPrinter>
#include <QThread>
#include <memory>

namespace LetterReprint {

namespace {
// The stored recipient's values; its name alone when the row is gone.
LetterMerge::TLetterValues valuesOf(int clientID, const QString &name)
{
    LetterMerge::TLetterValues values = LetterMerge::RecipientValues(frmDbConnect->con, clientID);
    if (values.name.isNull())
        values = LetterMerge::TLetterValues::Named(name);
    return values;
}
} // namespace

TResult Reprint(QWidget *parent, int mailXH, int taskXH, int clientID, const QString &dealCode,
                const QString &name, QString *error, TJobWatch *watch, const TSent &sent)
{
    // The reason goes into *error only when the caller gave one; an empty reason becomes the
    // generic failure text.
    const auto failed = [error](const QString &reason) {
        if (error)
            *error = reason.isEmpty() ? QStringLiteral("打印失败") : reason;
        return TResult::Failed;
    };
    TRichDocument doc;
    LetterBuilder::LoadTemplate(frmDbConnect->con, mailXH, doc);
    if (!TemplateStore::HasLetter(doc))
        return failed(TemplateStore::NoLetterText());
    MergeLetter(doc, valuesOf(clientID, name), true);
    QPrinter printer(QPrinter::HighResolution);
    // A queue preselected for the task replaces the dialog's starting printer; an empty one leaves
    // the dialog's default.
    if (const QString queue = PreselectedPrinter(frmDbConnect->con, taskXH, true); !queue.isEmpty())
        printer.setPrinterName(queue);
    if (!Prompts().setupPrinter(parent, printer))
        return TResult::Cancelled;
    TPageLayoutPrint print;
    print.AssignSource(&doc);
    print.SetHandSeed(LetterMerge::HandSeed(taskXH, dealCode, clientID));
    // A copy count below one still prints one copy.
    const int copies = qMax(1, printer.copyCount());
    // The record stands for a letter that was really printed, not one settled without a letter.
    const TaskStore::TLetterRecord letter{clientID, dealCode, false};
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        if (!print.Print(printer, name, copies, printer.collateCopies()))
            return failed(print.LastError());
        // A failed mark keeps the Printed result; only the error text tells of it, and only when
        // the caller gave a place for it.
        if (!TaskStore::MarkRecipient(frmDbConnect->con, taskXH, letter, error) && error)
            *error = QStringLiteral("信件已打印，但未能记录：") + *error;
        return TResult::Printed;
    }

    // A printer: marked only once the scheduler took the job, which the interface does not wait for.
    if (!print.PreparePrinter(printer))
        return failed(print.LastError());
    const QByteArray pdf = CupsJobs::RenderPdf(print, printer.pageLayout(), name);
    if (pdf.isEmpty())
        return failed(QStringLiteral("信件无法生成打印文档"));
    const CupsJobs::TOptions options = CupsJobs::OptionsFromPrinter(printer, copies, printer.collateCopies());
    const QString queue = printer.printerName();
    struct TOutcome
    {
        int job = 0;
        QString reason;
    };
    auto outcome = std::make_shared<TOutcome>();
    // The thread captures copies of everything it needs, because Reprint returns Sending while it
    // runs, and the document and printer are gone by then.
    QThread *submit = QThread::create([outcome, queue, name, pdf, options] {
        CupsJobs::TConnection cups;
        // A stopped queue would keep the one letter without printing it: said instead.
        CupsJobs::TQueueState state;
        // When the state cannot be read, the job is still submitted.
        if (cups.QueueState(queue, &state, nullptr) && !state.ready()) {
            outcome->reason = TPrintRun::QueueText(state);
            return;
        }
        outcome->job = cups.Submit(queue, name, pdf, options, &outcome->reason);
        // A job number of zero or less means the scheduler refused the letter.
        if (outcome->job <= 0)
            outcome->reason = TPrintRun::JobRefusedText(outcome->reason);
    });
    // With the application object as context, the handler runs on the application's thread, so the
    // database work and the callbacks stay there.
    QObject::connect(
        submit, &QThread::finished, QCoreApplication::instance(),
        [submit, outcome, queue, taskXH, letter, watch = QPointer<TJobWatch>(watch), sent] {
            submit->deleteLater();
            if (outcome->job <= 0) {
                if (sent)
                    sent(false, outcome->reason);
                return;
            }
            QString reason;
            // The job is stored inside the same recording as the mark it may take back, so whoever
            // follows the job finds both.
            const auto storeJob = [&](QString *why) {
                return JobStore::Add(frmDbConnect->con, {queue, outcome->job, taskXH, letter}, why);
            };
            // The job was accepted even when the mark fails, so `sent` reports it as accepted,
            // with the reason, and the job is not followed.
            if (!TaskStore::MarkRecipient(frmDbConnect->con, taskXH, letter, &reason, storeJob)) {
                if (sent)
                    sent(true, QStringLiteral("信件已打印，但未能记录：") + reason);
                return;
            }
            if (watch)
                watch->Follow();
            if (sent)
                sent(true, {});
        });
    submit->start();
    // The result of the submission comes later, through `sent`.
    return TResult::Sending;
}

bool Preview(int mailXH, const QString &name, quint64 handSeed, int clientID)
{
    TRichDocument doc;
    // The returned list holds the placeholders left empty. Without a stored recipient, only the
    // name is filled in.
    const QStringList empty = LetterBuilder::BuildLetter(
        frmDbConnect->con, mailXH,
        clientID > 0 ? valuesOf(clientID, name) : LetterMerge::TLetterValues::Named(name), doc);
    TPageLayoutPrint print(&doc);
    print.SetHandSeed(handSeed);
    // A letter with no page opens no window.
    if (print.PageCount() <= 0)
        return false;
    ShowPreview(&print,
                empty.isEmpty() ? name : QStringLiteral("%1（空的占位符：%2）").arg(name, empty.join(u'、')));
    return true;
}

} // namespace LetterReprint
