#include "printing/UntPrintThread.h"

#include "data/Compression.h"
#include "data/DatabaseError.h"
#include "data/SqlFormat.h"
#include "data/TemplateStore.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "data/UntPUBFunc.h"
#include "platform/richtext/RichDocument.h"
#include "platform/ui/Prompts.h"
#include "printing/CupsJobs.h"
#include "printing/JobWatch.h"
#include "printing/LetterMerge.h"
#include "printing/PreviewFrm.h"
#include "printing/RunPdfFile.h"
#include "printing/TaskStore.h"

#include <QCoreApplication>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <stdexcept>
#include <utility>

namespace {
// Interface thread only.
QList<TPrintThread *> &runs()
{
    static QList<TPrintThread *> list;
    return list;
}
// How deep the interface thread is inside handed-over steps. StopAll called from inside one
// must not wait: the run it would wait for is waiting for that very step.
int handOverDepth = 0;

[[noreturn]] void raise(const QString &reason)
{
    throw std::runtime_error(reason.toStdString());
}

const QString colXH = QStringLiteral("XH");
const QString colTotal = QStringLiteral("Total");
const QString colFinished = QStringLiteral("Finished");
const QString colUnFinished = QStringLiteral("UnFinished");
const QString colProgress = QStringLiteral("progress");
const QString colStatus = QStringLiteral("Status");
} // namespace

TPrintThread::TPrintThread(QObject *parent)
    : QThread(parent), FMail(std::make_unique<TRichDocument>()), FdlgPnt(QPrinter::HighResolution),
      FSync(std::make_shared<TSync>())
{
    FGuard.emplace();
    FDatabasePath = frmDbConnect ? frmDbConnect->databasePath() : QString();
    runs().append(this);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TPrintThread::~TPrintThread()
{
    // Released after its end as a rule; a run deleted early is stopped first.
    if (isRunning()) {
        requestShutdown();
        wait();
    }
    endRunPdf();
    // A PDF the run did not complete is not the user's.
    if (!FPdfScratch.isEmpty())
        QFile::remove(FPdfScratch);
    runs().removeOne(this);
}

QString TPrintThread::LastError() const
{
    QMutexLocker lock(&FErrorMutex);
    return FError;
}

void TPrintThread::fail(const QString &reason)
{
    QMutexLocker lock(&FErrorMutex);
    if (FError.isEmpty())
        FError = reason.isEmpty() ? QStringLiteral("打印失败") : reason;
}

void TPrintThread::Pause()
{
    FPaused = true;
}

void TPrintThread::requestShutdown()
{
    QMutexLocker lock(&FSync->mutex);
    FSync->shutdown = true;
    FSync->wake.wakeAll();
}

bool TPrintThread::stopRequested() const
{
    if (FPaused.load())
        return true;
    QMutexLocker lock(&FSync->mutex);
    return FSync->shutdown;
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

QString TPrintThread::UnprintedCondition()
{
    return QStringLiteral("coalesce(c.printed, 0) = 0 and (coalesce(c.dealCode, '') = '' or not exists "
                          "(select 1 from Tab_Client p where p.dealCode = c.dealCode and p.printed = 1))");
}

int TPrintThread::UnprintedCount(TADOConnection &con, int taskXH)
{
    TADOData data;
    data.setSQLText(FormatSQL(QStringLiteral("select count(*) as n from Tab_Client c where c.taskID = %d and "),
                              {taskXH}) +
                    UnprintedCondition());
    if (data.GetData(con) <= 0) {
        if (!data.ErrMsg().isEmpty())
            throw EDatabaseError(data.ErrMsg());
        return 0;
    }
    return data.ValuesInt(QStringLiteral("n"));
}

void TPrintThread::StopAll()
{
    const QList<TPrintThread *> list = runs();
    for (TPrintThread *run : list)
        run->requestShutdown();
    if (handOverDepth > 0)
        return;
    QList<QPointer<TPrintThread>> ended;
    for (TPrintThread *run : list) {
        if (run->isRunning() || run->isFinished()) {
            run->wait();
            ended.append(run);
        }
    }
    for (const QPointer<TPrintThread> &run : std::as_const(ended))
        delete run.data();
}

TPrintThread::THandOver TPrintThread::Synchronize(const std::function<void()> &step)
{
    enum class TState { Pending, Running, Done, Dropped };
    struct TCall
    {
        std::function<void()> step;
        TState state = TState::Pending;
        QString error;
    };
    const auto runStep = [](const std::function<void()> &fn) -> QString {
        ++handOverDepth;
        QString error;
        try {
            fn();
        } catch (const EDatabaseError &e) {
            error = e.message();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("未知错误");
        }
        --handOverDepth;
        return error;
    };

    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        const QString error = runStep(step);
        if (error.isEmpty())
            return THandOver::Done;
        fail(error);
        return THandOver::Failed;
    }

    const std::shared_ptr<TSync> sync = FSync;
    auto call = std::make_shared<TCall>();
    call->step = step;
    {
        QMutexLocker lock(&sync->mutex);
        if (sync->shutdown)
            return THandOver::Dropped;
    }
    // The posted call holds only shared state: a dropped call may still be delivered after
    // the run has gone.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [call, sync, runStep] {
            {
                QMutexLocker lock(&sync->mutex);
                if (call->state != TState::Pending)
                    return;
                call->state = TState::Running;
            }
            const QString error = runStep(call->step);
            QMutexLocker lock(&sync->mutex);
            call->error = error;
            call->state = TState::Done;
            sync->wake.wakeAll();
        },
        Qt::QueuedConnection);

    QMutexLocker lock(&sync->mutex);
    while (call->state != TState::Done) {
        // A closing program no longer runs its event loop: never wait for a step that has
        // not begun.
        if (call->state == TState::Pending && sync->shutdown) {
            call->state = TState::Dropped;
            return THandOver::Dropped;
        }
        sync->wake.wait(&sync->mutex);
    }
    const QString error = call->error;
    lock.unlock();
    if (error.isEmpty())
        return THandOver::Done;
    fail(error);
    return THandOver::Failed;
}

void TPrintThread::run()
{
    Execute();
    FGuard.reset();
    Q_EMIT RunEnded();
}

void TPrintThread::Execute()
{
    FFinished = false;
    TADOConnection conn(FDatabasePath);
    TADOData cursor;
    TADOData exec;
    TADOData check;
    FConn = &conn;
    FExec = &exec;
    CupsJobs::TConnection cups;
    try {
        // A template that does not load (reason kept) or a closing program ends the run here.
        bool accepted = false;
        bool nothingLeft = false;
        if (Synchronize([this] { readTemplate(); }) == THandOver::Done) {
            // Letters that could not be recorded would be printed again by the next run.
            QString reason;
            if (!TaskStore::CanRecord(conn, FTaskXH, &reason))
                raise(reason);
            if (FOnlyUnprinted) {
                // Recipients whose order another task printed need no letter here: they count as
                // done, so the counters start from what is settled and end at Total.
                // Such rows are marked as the order's letter would have marked them, together
                // with the counter.
                TDbTransaction settle(conn);
                if (!settle.begin())
                    raise(settle.error());
                exec.setSQLText(FormatSQL(QStringLiteral("UPDATE Tab_Client SET printed = 1 WHERE taskID = %d "
                                                         "and coalesce(printed, 0) = 0 and "
                                                         "coalesce(dealCode, '') <> '' and exists (select 1 "
                                                         "from Tab_Client p where p.dealCode = "
                                                         "Tab_Client.dealCode and p.printed = 1)"),
                                          {FTaskXH}));
                if (!exec.ExecSQL(conn))
                    raise(exec.ErrMsg());
                const int remaining = UnprintedCount(conn, FTaskXH);
                exec.setSQLText(FormatSQL(
                    QStringLiteral("UPDATE Tab_Task SET Finish = max(Total - %d, 0) WHERE XH = %D"),
                    {remaining, FTaskXH}));
                if (!exec.ExecSQL(conn))
                    raise(exec.ErrMsg());
                if (!settle.commit())
                    raise(settle.error());
                TRowState row = TRowState::NoRow;
                Synchronize([this, &row, remaining] { row = settleRow(remaining); });
                if (remaining == 0) {
                    nothingLeft = true;
                    exec.setSQLText(FormatSQL(
                        QStringLiteral("UPDATE Tab_Task SET Status = 1 WHERE XH = %D AND Total > 0"), {FTaskXH}));
                    if (!exec.ExecSQL(conn))
                        raise(exec.ErrMsg());
                }
                cursor.setSQLText(
                    FormatSQL(QStringLiteral("select c.* from Tab_Client c where c.taskID = %d and "), {FTaskXH}) +
                    UnprintedCondition() + QStringLiteral(" order by c.ID"));
            } else {
                cursor.setSQLText(
                    FormatSQL(QStringLiteral("select * from Tab_Client where taskID = %d"), {FTaskXH}));
            }
            if (!nothingLeft) {
                if (cursor.GetData(conn) <= 0 && !cursor.ErrMsg().isEmpty())
                    raise(cursor.ErrMsg());
                if (Synchronize([this, &accepted] { accepted = setupPrinter(); }) == THandOver::Done &&
                    !accepted)
                    FCancelled = true;
            }
        }
        if (accepted && !FRunPdf && !waitForQueue(cups))
            accepted = false;
        if (accepted) {
            const QString colName = QStringLiteral("receiverName");
            const QString colDealCode = QStringLiteral("dealCode");
            const QString colID = QStringLiteral("ID");
            for (cursor.First(); !cursor.Eof(); cursor.Next()) {
                if (stopRequested())
                    break;
                FName = cursor.ValuesStr(colName);
                const int clientID = cursor.ValuesInt(colID);
                const QString dealCode = cursor.ValuesStr(colDealCode);
                // A continued run checks again right before each letter: an earlier letter of this
                // run (a repeated order code) or a run of another task may have printed the order.
                bool skip = false;
                if (FOnlyUnprinted) {
                    check.setSQLText(FormatSQL(QStringLiteral("select count(*) as n from Tab_Client c "
                                                              "where c.ID = %d and "),
                                               {clientID}) +
                                     UnprintedCondition());
                    skip = check.GetData(conn) > 0 && check.ValuesInt(QStringLiteral("n")) == 0;
                    check.Close();
                    // A letter of this run whose marks wait for its file has printed the order too.
                    if (!skip && !dealCode.isEmpty())
                        skip = std::any_of(FPendingLetters.cbegin(), FPendingLetters.cend(),
                                           [&dealCode](const TaskStore::TLetterRecord &pending) {
                                               return !pending.withoutLetter && pending.dealCode == dealCode;
                                           });
                }
                int number = 0;
                if (skip) {
                    ++FSkipped;
                } else {
                    // "暂停" clicked while this letter waited for its turn still stops it.
                    bool printed = false;
                    const quint64 hand = LetterMerge::HandSeed(FTaskXH, dealCode, clientID);
                    const auto letter = [this, &printed, hand] {
                        if (FPaused.load())
                            return;
                        FRVPrint.SetHandSeed(hand);
                        PrintLetter();
                        printed = true;
                    };
                    if (Synchronize(letter) != THandOver::Done || !printed)
                        break;
                    // Counted only once the scheduler has taken the letter's job.
                    if (!FRunPdf && !submitLetter(cups))
                        break;
                    number = ++FPrinted;
                }
                // A closing program no longer updates its grid: then the row counts as gone.
                TRowState row = TRowState::NoRow;
                Synchronize([this, &row] { row = advanceRow(); });
                // Settled without a letter: marked and counted like one. Without its row the
                // task's completion follows the database's counters.
                const auto completion = row == TRowState::Completed ? TaskStore::TTaskCompletion::Complete
                                        : row == TRowState::NoRow   ? TaskStore::TTaskCompletion::FromCounters
                                                                    : TaskStore::TTaskCompletion::Unchanged;
                const bool recorded = RecordLetter({clientID, dealCode, skip}, completion);
                if (!skip)
                    Q_EMIT LetterPrinted(number, FName);
                if (!recorded)
                    break;
            }
        }
    } catch (const EDatabaseError &e) {
        fail(e.message());
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    } catch (...) {
        fail(QStringLiteral("未知错误"));
    }
    cursor.Close();
    // The run's PDF is finished here. A closing program runs no more hand-overs and waits for
    // this run, so nothing else touches the painter: the run ends the file itself.
    const THandOver ended = Synchronize([this] { endRunPdf(); });
    if (ended == THandOver::Dropped)
        endRunPdf();
    if (ended != THandOver::Failed)
        FinishRunPdf();
    FConn = nullptr;
    FExec = nullptr;
    FFinished = true;
}

void TPrintThread::LoadTemplate(TADOConnection &con, int mailXH, TRichDocument &doc)
{
    doc.Clear();
    const QByteArray stream = TemplateStore::LoadNative(con, mailXH);
    if (stream.isEmpty())
        return;
    if (!doc.LoadNative(stream))
        throw EDatabaseError(QStringLiteral("模板内容已损坏，无法读取"));
    doc.SetBackgroundPlacement(bpCentered);
}

void TPrintThread::BuildLetter(TADOConnection &con, int mailXH, const QString &name, TRichDocument &doc)
{
    LoadTemplate(con, mailXH, doc);
    MergeLetter(doc, name, true);
}

bool TPrintThread::PreviewLetter(int mailXH, const QString &name, quint64 handSeed)
{
    TRichDocument doc;
    BuildLetter(frmDbConnect->con, mailXH, name, doc);
    TPageLayoutPrint print(&doc);
    print.SetHandSeed(handSeed);
    if (print.PageCount() <= 0)
        return false;
    ShowPreview(&print, name);
    return true;
}

void TPrintThread::readTemplate()
{
    LoadTemplate(frmDbConnect->con, FMailID, *FMail);
    // A template that is gone or shows nothing would print blank sheets counted as letters.
    if (!TemplateStore::HasLetter(*FMail))
        raise(TemplateStore::NoLetterText());
    FTemplate = FMail->SaveNative();
    FRVPrint.AssignSource(FMail.get());
}

bool TPrintThread::setupPrinter()
{
    QWidget *parent = FgridTask ? FgridTask->window() : nullptr;
    const bool ok = FPrinterSetup ? FPrinterSetup(FdlgPnt) : Prompts().setupPrinter(parent, FdlgPnt);
    if (!ok)
        return false;
    FCopies = qMax(1, FdlgPnt.copyCount());
    FCollate = FdlgPnt.collateCopies();
    FRunPdf = FdlgPnt.outputFormat() == QPrinter::PdfFormat && !FdlgPnt.outputFileName().isEmpty();
    FQueue = FdlgPnt.printerName();
    if (FRunPdf) {
        FPdfTarget = FdlgPnt.outputFileName();
        FPdfScratch = RunPdfFile::ScratchFor(FPdfTarget);
        FdlgPnt.setOutputFileName(FPdfScratch);
    }
    return true;
}

void TPrintThread::PrintLetter()
{
    // Every letter starts from the unmerged template, never from the previous letter.
    if (!FMail->LoadNative(FTemplate))
        raise(QStringLiteral("模板内容无法读取"));
    MergeLetter(*FMail, FName, true);
    if (FRunPdf) {
        paintIntoRunPdf();
        return;
    }
    // The letter is only rendered here; the run's thread hands it to the scheduler, so the
    // interface never waits for CUPS.
    // Every letter of a run has the template's sheet: the paper is chosen once, since asking the
    // printer about its papers is a round trip to the scheduler.
    if (!FJobLayout) {
        const bool ok = FRVPrint.PreparePrinter(FdlgPnt);
        if (!FRVPrint.ScaleNote().isEmpty())
            FPrintNote = FRVPrint.ScaleNote();
        if (!ok)
            raise(FRVPrint.LastError());
        FJobLayout = FdlgPnt.pageLayout();
        FJobOptions = CupsJobs::OptionsFromPrinter(FdlgPnt, FCopies, FCollate);
    } else {
        FRVPrint.Update();
        if (FRVPrint.PageCount() <= 0)
            raise(QStringLiteral("文档没有页"));
    }
    FLetterPdf = CupsJobs::RenderPdf(FRVPrint, *FJobLayout, FName);
    if (FLetterPdf.isEmpty())
        raise(QStringLiteral("信件无法生成打印文档"));
}

QString TPrintThread::QueuePausedText(const QString &reason)
{
    return QStringLiteral("打印机已暂停：") + reason;
}

QString TPrintThread::JobRefusedText(const QString &reason)
{
    return QStringLiteral("打印机拒绝了打印任务：") + reason;
}

bool TPrintThread::waitForQueue(CupsJobs::TConnection &cups)
{
    bool waiting = false;
    for (;;) {
        CupsJobs::TQueueState state;
        QString reason;
        if (!cups.QueueState(FQueue, &state, &reason)) {
            fail(QStringLiteral("无法读取打印机状态：") + reason);
            return false;
        }
        if (state.ready())
            return true;
        if (!waiting) {
            const QString message = QueuePausedText(state.reason);
            bool wait = false;
            const auto ask = [this, &message, &wait] {
                wait = FQueueQuestion ? FQueueQuestion(message)
                                      : PubFunc->QMsg(message + QStringLiteral("|是否等待打印机恢复后继续打印？"),
                                                      TMsgDefault::Yes);
            };
            if (Synchronize(ask) != THandOver::Done || !wait) {
                FWaitDeclined = !wait;
                fail(message);
                return false;
            }
            waiting = true;
            Q_EMIT QueueWaiting(message);
        }
        // Asked again every few seconds; "暂停" or a closing program ends the wait.
        for (int i = 0; i < 12; ++i) {
            if (stopRequested())
                return false;
            QThread::msleep(250);
        }
    }
}

bool TPrintThread::submitLetter(CupsJobs::TConnection &cups)
{
    QString reason;
    const QByteArray pdf = std::exchange(FLetterPdf, {});
    FLastJob = cups.Submit(FQueue, FName, pdf, FJobOptions, &reason);
    if (FLastJob > 0)
        return true;
    fail(JobRefusedText(reason));
    return false;
}

void TPrintThread::paintIntoRunPdf()
{
    if (!FPdfPainter) {
        // The file takes the template's paper; every letter of the run shares it.
        if (!FRVPrint.PreparePrinter(FdlgPnt))
            raise(FRVPrint.LastError());
        FdlgPnt.setDocName(FName);
        // A file makes no copies of its own: they are repeated pages.
        FdlgPnt.setCopyCount(1);
        auto painter = std::make_unique<QPainter>();
        if (!painter->begin(&FdlgPnt))
            raise(QStringLiteral("无法写入文件：") + FPdfTarget);
        FPdfPainter = std::move(painter);
        FPdfSheet = FRVPrint.SheetTarget(FdlgPnt);
    }
    FRVPrint.Update();
    const int pages = FRVPrint.PageCount();
    if (pages <= 0)
        raise(QStringLiteral("文档没有页"));
    const int rounds = FCollate ? FCopies : 1;
    const int repeats = FCollate ? 1 : FCopies;
    for (int r = 0; r < rounds; ++r) {
        for (int p = 0; p < pages; ++p) {
            for (int k = 0; k < repeats; ++k) {
                if (FPdfPages > 0 && !FdlgPnt.newPage())
                    raise(QStringLiteral("打印失败"));
                FRVPrint.PrintSheet(*FPdfPainter, p, FPdfSheet);
                ++FPdfPages;
            }
        }
    }
}

void TPrintThread::endRunPdf()
{
    if (FPdfPainter && FPdfPainter->isActive())
        FPdfPainter->end();
    FPdfPainter.reset();
}

void TPrintThread::FinishRunPdf()
{
    if (!FRunPdf || FPdfPages == 0)
        return;
    // The marks wait, inside their transaction, for the file to be in place: a kill in between
    // leaves letters on paper unmarked (printed again later), never marks without paper.
    QString reason;
    const auto putInPlace = [this](QString *why) { return RunPdfFile::Commit(FPdfScratch, FPdfTarget, why); };
    if (!TaskStore::RecordLetters(*FConn, FTaskXH, FPendingLetters, FPendingCompletion, &reason, putInPlace)) {
        // Marks that failed before the rename leave no file either.
        if (QFileInfo::exists(FPdfScratch))
            QFile::remove(FPdfScratch);
        fail(reason);
    }
    FPendingLetters.clear();
}

int TPrintThread::taskRow()
{
    TDataGrid *grid = FgridTask;
    if (!grid)
        return -1;
    // The row is found by task number: a reload or a deletion may have moved or removed it.
    const QString key = QString::number(FTaskXH);
    int row = FSelectRow;
    if (row < 0 || row >= grid->rowCount() || grid->CellText(row, colXH) != key) {
        row = -1;
        for (int r = 0; r < grid->rowCount(); ++r) {
            if (grid->CellText(r, colXH) == key) {
                row = r;
                break;
            }
        }
        if (row < 0)
            return -1;
        FSelectRow = row;
    }
    return row;
}

TPrintThread::TRowState TPrintThread::settleRow(int remaining)
{
    const int row = taskRow();
    if (row < 0)
        return TRowState::NoRow;
    TDataGrid *grid = FgridTask;
    const int total = grid->CellInt(row, colTotal);
    const int finished = qMax(0, total - remaining);
    grid->SetCellInt(row, colFinished, finished);
    grid->SetCellInt(row, colUnFinished, total - finished);
    grid->SetCellProgress(row, colProgress, TaskStore::Progress(finished, total));
    if (finished < total || total == 0)
        return TRowState::Counted;
    grid->SetCellText(row, colStatus, TaskStore::StatusText(1));
    return TRowState::Completed;
}

TPrintThread::TRowState TPrintThread::advanceRow()
{
    const int row = taskRow();
    if (row < 0)
        return TRowState::NoRow;
    TDataGrid *grid = FgridTask;
    int finished = grid->CellInt(row, colFinished);
    const int total = grid->CellInt(row, colTotal);
    int unfinished = grid->CellInt(row, colUnFinished);
    if (finished < total) {
        ++finished;
        --unfinished;
        grid->SetCellInt(row, colFinished, finished);
        grid->SetCellInt(row, colUnFinished, unfinished);
        grid->SetCellProgress(row, colProgress, finished * 100 / total);
    }
    if (unfinished != 0)
        return TRowState::Counted;
    grid->SetCellText(row, colStatus, TaskStore::StatusText(1));
    return TRowState::Completed;
}

bool TPrintThread::RecordLetter(const TaskStore::TLetterRecord &letter, TaskStore::TTaskCompletion completion)
{
    if (FRunPdf) {
        // Marked once the file holding the letter is complete and in place.
        FPendingLetters.append(letter);
        FPendingCompletion = qMax(FPendingCompletion, completion);
        return true;
    }
    QString reason;
    if (TaskStore::RecordLetters(*FConn, FTaskXH, {letter}, completion, &reason)) {
        // Followed once its mark is recorded, so a failure can only ever take back a mark.
        if (FJobWatch && !letter.withoutLetter && FLastJob > 0)
            FJobWatch->Follow({FLastJob, FQueue, FTaskXH, letter, FDatabasePath});
        FLastJob = 0;
        return true;
    }
    fail(reason);
    return false;
}

TPrintThread::TReprint TPrintThread::ReprintLetter(QWidget *parent, int mailXH, int taskXH, int clientID,
                                                  const QString &dealCode, const QString &name, QString *error,
                                                  TJobWatch *watch, const TReprintSent &sent)
{
    const auto failed = [error](const QString &reason) {
        if (error)
            *error = reason.isEmpty() ? QStringLiteral("打印失败") : reason;
        return TReprint::Failed;
    };
    TRichDocument doc;
    LoadTemplate(frmDbConnect->con, mailXH, doc);
    if (!TemplateStore::HasLetter(doc))
        return failed(TemplateStore::NoLetterText());
    MergeLetter(doc, name, true);
    QPrinter printer(QPrinter::HighResolution);
    if (!Prompts().setupPrinter(parent, printer))
        return TReprint::Cancelled;
    TPageLayoutPrint print;
    print.AssignSource(&doc);
    print.SetHandSeed(LetterMerge::HandSeed(taskXH, dealCode, clientID));
    const int copies = qMax(1, printer.copyCount());
    const TaskStore::TLetterRecord letter{clientID, dealCode, false};
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        if (!print.Print(printer, name, copies, printer.collateCopies()))
            return failed(print.LastError());
        if (!TaskStore::MarkRecipient(frmDbConnect->con, taskXH, letter, error) && error)
            *error = QStringLiteral("信件已打印，但未能记录：") + *error;
        return TReprint::Printed;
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
    QThread *submit = QThread::create([outcome, queue, name, pdf, options] {
        CupsJobs::TConnection cups;
        // A stopped queue would keep the one letter without printing it: said instead.
        CupsJobs::TQueueState state;
        if (cups.QueueState(queue, &state, nullptr) && !state.ready()) {
            outcome->reason = QueuePausedText(state.reason);
            return;
        }
        outcome->job = cups.Submit(queue, name, pdf, options, &outcome->reason);
        if (outcome->job <= 0)
            outcome->reason = JobRefusedText(outcome->reason);
    });
    const QString database = frmDbConnect->databasePath();
    QObject::connect(submit, &QThread::finished, QCoreApplication::instance(),
                     [submit, outcome, queue, taskXH, letter, database, watch = QPointer<TJobWatch>(watch), sent] {
                         submit->deleteLater();
                         if (outcome->job <= 0) {
                             if (sent)
                                 sent(false, outcome->reason);
                             return;
                         }
                         QString reason;
                         if (!TaskStore::MarkRecipient(frmDbConnect->con, taskXH, letter, &reason)) {
                             if (sent)
                                 sent(true, QStringLiteral("信件已打印，但未能记录：") + reason);
                             return;
                         }
                         if (watch)
                             watch->Follow({outcome->job, queue, taskXH, letter, database});
                         if (sent)
                             sent(true, {});
                     });
    submit->start();
    return TReprint::Sending;
}
