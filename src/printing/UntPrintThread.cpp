/*
 * Keeps a registry of every live print thread, used only from the interface thread, and links each
 * thread to the TPrintRun it owns. The constructor gives the run two callbacks for its questions,
 * passes the run's three signals straight through, then joins the registry; the destructor leaves
 * it. The static queries walk the registry by task number. StopAll asks every run to shut down,
 * then waits for and deletes the started ones.
 */
#include "printing/UntPrintThread.h"

#include "data/UntDbConnect.h"
#include "data/UntPUBFunc.h"
#include "platform/ui/Prompts.h"
#include "printing/LetterBuilder.h"
#include "printing/PrinterTarget.h"

#include <QPrinter>

namespace {
// Interface thread only.
QList<TPrintThread *> &runs()
{
    // A function-local static, so the list exists before the first thread is built and every
    // caller shares it.
    static QList<TPrintThread *> list;
    return list;
}
} // namespace

// Without a connection form the run gets an empty database path.
TPrintThread::TPrintThread(QObject *parent)
    : QThread(parent),
      FRun(std::make_unique<TPrintRun>(frmDbConnect ? frmDbConnect->databasePath() : QString()))
{
    // Both lambdas capture this, and this object owns the run, so the run cannot call them after
    // the object is gone.
    FRun->setTargetSetup([this](TPrintTarget &target) { return setupTarget(target); });
    FRun->setQueueQuestion([this](const QString &message) { return askToWait(message); });
    // Told on the run's thread, as the run tells them.
    connect(FRun.get(), &TPrintRun::LetterPrinted, this, &TPrintThread::LetterPrinted, Qt::DirectConnection);
    connect(FRun.get(), &TPrintRun::RunEnded, this, &TPrintThread::RunEnded, Qt::DirectConnection);
    connect(FRun.get(), &TPrintRun::QueueWaiting, this, &TPrintThread::QueueWaiting, Qt::DirectConnection);
    runs().append(this);
    // When run() returns, the finished signal schedules the object's own deletion.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TPrintThread::~TPrintThread()
{
    // Released after its end as a rule; a run deleted early is stopped first.
    if (isRunning()) {
        // Shutdown comes before wait, so the wait does not last for the whole remaining run.
        FRun->Shutdown();
        wait();
    }
    // Without this the registry would keep a dangling pointer that the static queries would read.
    runs().removeOne(this);
}

void TPrintThread::run()
{
    FRun->Execute();
}

bool TPrintThread::setupTarget(TPrintTarget &target)
{
    QPrinter printer(QPrinter::HighResolution);
    // The preselected queue depends on the task and on whether only unprinted recipients are
    // printed. An empty answer leaves the printer's default queue.
    if (const QString queue = PreselectedPrinter(frmDbConnect->con, TaskXH(), OnlyUnprinted());
        !queue.isEmpty())
        printer.setPrinterName(queue);
    QWidget *parent = FgridTask ? FgridTask->window() : nullptr;
    // A setup given through setPrinterSetup replaces the dialog. If either returns false, the run
    // is cancelled before its first letter.
    if (!(FPrinterSetup ? FPrinterSetup(printer) : Prompts().setupPrinter(parent, printer)))
        return false;
    target = PrintTargetFrom(printer);
    return true;
}

bool TPrintThread::askToWait(const QString &message)
{
    // A question given through setQueueQuestion replaces the message box, whose default answer is
    // yes, that is, wait.
    if (FQueueQuestion)
        return FQueueQuestion(message);
    return PubFunc->QMsg(message + QStringLiteral("|是否等待打印机恢复后继续打印？"), TMsgDefault::Yes);
}

int TPrintThread::RunCount()
{
    return int(runs().size());
}

bool TPrintThread::TaskBusy(int taskXH)
{
    for (const TPrintThread *run : std::as_const(runs()))
        if (run->TaskXH() == taskXH && !run->Finished())
            return true;
    return false;
}

bool TPrintThread::TaskPrinting(int taskXH)
{
    // Example: a paused, unfinished run of task 7 makes TaskBusy(7) true but TaskPrinting(7)
    // false.
    for (const TPrintThread *run : std::as_const(runs()))
        if (run->TaskXH() == taskXH && !run->Finished() && !run->Paused())
            return true;
    return false;
}

void TPrintThread::PauseTask(int taskXH)
{
    for (TPrintThread *run : std::as_const(runs()))
        if (run->TaskXH() == taskXH && !run->Finished())
            run->Pause();
}

void TPrintThread::StopAll()
{
    // A copy, because deleting a thread removes it from the registry while the loops below still
    // walk the list.
    const QList<TPrintThread *> list = runs();
    for (TPrintThread *run : list)
        run->FRun->Shutdown();
    // Called from inside a step a run handed over, waiting would wait for that very step.
    if (TPrintRun::InHandOver())
        return;
    // Started runs are gathered first and deleted only after every wait, through QPointer. A run
    // already released by then reads as null, and deleting null does nothing.
    QList<QPointer<TPrintThread>> ended;
    for (TPrintThread *run : list) {
        // A run never started is asked to shut down but is neither waited for nor deleted here.
        if (run->isRunning() || run->isFinished()) {
            run->wait();
            ended.append(run);
        }
    }
    for (const QPointer<TPrintThread> &run : std::as_const(ended))
        delete run.data();
}

void TPrintThread::BuildLetter(TADOConnection &con, int mailXH, const QString &name, TRichDocument &doc)
{
    LetterBuilder::BuildLetter(con, mailXH, name, doc);
}

void TPrintThread::LoadTemplate(TADOConnection &con, int mailXH, TRichDocument &doc)
{
    LetterBuilder::LoadTemplate(con, mailXH, doc);
}
