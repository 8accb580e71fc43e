#include "printing/PrintRun.h"

#include "data/DatabaseError.h"
#include "data/SheetColumns.h"
#include "data/SqlFormat.h"
#include "data/TemplateStore.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "platform/richtext/RichDocument.h"
#include "printing/JobFollow.h"
#include "printing/JobWatch.h"
#include "printing/LetterBuilder.h"
#include "printing/LetterMerge.h"
#include "printing/PrintLog.h"

#include <QCoreApplication>
#include <QThread>
#include <QWaitCondition>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {
// How deep the application's thread is inside handed-over steps.
int handOverDepth = 0;

[[noreturn]] void raise(const QString &reason)
{
    throw std::runtime_error(reason.toStdString());
}

// The reason of whatever a step threw.
template <typename Fn> QString reasonOf(Fn &&fn)
{
    try {
        fn();
    } catch (const EDatabaseError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
    return {};
}
} // namespace

struct TPrintRun::TSync
{
    QMutex mutex;
    QWaitCondition wake;
    bool shutdown = false;
};

TPrintRun::TPrintRun(const QString &databasePath, QObject *parent)
    : QObject(parent), m_databasePath(databasePath), m_mail(std::make_unique<TRichDocument>()),
      m_sync(std::make_shared<TSync>())
{
    m_guard.emplace();
}

// A PDF the run did not complete is not the user's: its files remove it.
TPrintRun::~TPrintRun() = default;

QString TPrintRun::LastError() const
{
    QMutexLocker lock(&m_textMutex);
    return m_error;
}

QString TPrintRun::PrintNote() const
{
    QMutexLocker lock(&m_textMutex);
    return m_note;
}

QString TPrintRun::EmptyPlaceholderNote() const
{
    QMutexLocker lock(&m_textMutex);
    return LetterMerge::EmptyPlaceholderMessage(m_emptyLetters, m_emptyPlaceholders);
}

void TPrintRun::fail(const QString &reason)
{
    QString error;
    {
        QMutexLocker lock(&m_textMutex);
        if (!m_error.isEmpty())
            return;
        m_error = error = reason.isEmpty() ? QStringLiteral("打印失败") : reason;
    }
    qCWarning(lcRun) << "run of task" << m_taskXH << "stopped after" << m_printed.load()
                     << "letters:" << error;
    Q_EMIT Failed(error);
}

void TPrintRun::Shutdown()
{
    QMutexLocker lock(&m_sync->mutex);
    m_sync->shutdown = true;
    m_sync->wake.wakeAll();
}

bool TPrintRun::stopRequested() const
{
    if (m_paused.load())
        return true;
    QMutexLocker lock(&m_sync->mutex);
    return m_sync->shutdown;
}

bool TPrintRun::InHandOver()
{
    return handOverDepth > 0;
}

QString TPrintRun::UnprintedCondition()
{
    return QStringLiteral("coalesce(c.printed, 0) = 0 and (coalesce(c.dealCode, '') = '' or not exists "
                          "(select 1 from Tab_Client p where p.dealCode = c.dealCode and p.printed = 1))");
}

int TPrintRun::UnprintedCount(TADOConnection &con, int taskXH)
{
    TADOData data;
    data.setSQLText(
        FormatSQL(QStringLiteral("select count(*) as n from Tab_Client c where c.taskID = %d and "),
                  {taskXH}) +
        UnprintedCondition());
    if (data.GetData(con) <= 0) {
        if (!data.ErrMsg().isEmpty())
            throw EDatabaseError(data.ErrMsg());
        return 0;
    }
    return data.ValuesInt(QStringLiteral("n"));
}

QString TPrintRun::QueuePausedText(const QString &reason)
{
    return reason.isEmpty() ? QStringLiteral("打印机已暂停") : QStringLiteral("打印机已暂停：") + reason;
}

QString TPrintRun::QueueText(const CupsJobs::TQueueState &state)
{
    if (state.stopped)
        return QueuePausedText(state.reason);
    return state.reason.isEmpty() ? QStringLiteral("打印机不接受新的打印任务")
                                  : QStringLiteral("打印机不接受新的打印任务：") + state.reason;
}

QSet<int> TPrintRun::UnsettledJobs() const
{
    return m_unsettled;
}

QString TPrintRun::JobRefusedText(const QString &reason)
{
    return QStringLiteral("打印机拒绝了打印任务：") + reason;
}

TPrintRun::THandOver TPrintRun::handOver(const std::function<void()> &step)
{
    enum class TState { Pending, Running, Done, Dropped };
    struct TCall
    {
        std::function<void()> step;
        TState state = TState::Pending;
        QString error;
    };
    const auto runStep = [](const std::function<void()> &fn) {
        ++handOverDepth;
        const QString error = reasonOf(fn);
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

    const std::shared_ptr<TSync> sync = m_sync;
    auto call = std::make_shared<TCall>();
    call->step = step;
    {
        QMutexLocker lock(&sync->mutex);
        if (sync->shutdown)
            return THandOver::Dropped;
    }
    // The posted call holds only shared state: a dropped call may still be delivered after the
    // run has gone.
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
        // A closing program no longer runs its event loop: never wait for a step that has not
        // begun.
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

void TPrintRun::Execute()
{
    m_ended = false;
    TADOConnection conn(m_databasePath);
    m_conn = &conn;
    if (const QString error = reasonOf([this] { loop(); }); !error.isEmpty())
        fail(error);
    // The run's PDF is finished here. A closing program runs no more hand-overs and waits for
    // this run, so nothing else touches the painter: the run ends the file itself.
    const THandOver ended = handOver([this] { endRunPdf(); });
    if (ended == THandOver::Dropped)
        endRunPdf();
    if (ended != THandOver::Failed)
        finishRunPdf();
    m_lease.release();
    m_conn = nullptr;
    m_ended = true;
    m_guard.reset();
    Q_EMIT RunEnded();
}

void TPrintRun::loop()
{
    TADOConnection &conn = *m_conn;
    // A template that does not load (reason kept) or a closing program ends the run here.
    const QByteArray stream = TemplateStore::LoadNative(conn, m_mailXH);
    if (handOver([this, &stream] { readTemplate(stream); }) != THandOver::Done)
        return;
    // Letters that could not be recorded would be printed again by the next run.
    QString reason;
    if (!TaskStore::CanRecord(conn, m_taskXH, &reason))
        raise(reason);
    if (!m_leaseHeld && !m_lease.take(conn, m_taskXH, &reason))
        raise(reason);

    TADOData counters;
    counters.setSQLText(
        FormatSQL(QStringLiteral("SELECT Total, Finish FROM Tab_Task WHERE XH = %D"), {m_taskXH}));
    if (counters.GetData(conn) > 0) {
        m_total = counters.ValuesInt(QStringLiteral("Total"));
        m_finished = counters.ValuesInt(QStringLiteral("Finish"));
    } else if (!counters.ErrMsg().isEmpty()) {
        raise(counters.ErrMsg());
    }
    counters.Close();

    TADOData cursor;
    if (m_onlyUnprinted) {
        if (settleUnprinted() == 0)
            return;
        cursor.setSQLText(
            FormatSQL(QStringLiteral("select c.* from Tab_Client c where c.taskID = %d and "), {m_taskXH}) +
            UnprintedCondition() + QStringLiteral(" order by c.ID"));
    } else {
        cursor.setSQLText(
            FormatSQL(QStringLiteral("select * from Tab_Client where taskID = %d"), {m_taskXH}));
        m_again = m_total > 0 && m_finished >= m_total;
    }
    m_toSend = cursor.GetData(conn);
    if (m_toSend <= 0 && !cursor.ErrMsg().isEmpty())
        raise(cursor.ErrMsg());

    bool accepted = false;
    const auto chooseTarget = [this, &accepted] {
        accepted = m_targetSetup && m_targetSetup(m_target);
        if (accepted && m_target.ToFile())
            m_pdfFiles = std::make_unique<TRunPdfFiles>(m_target.pdfFile, m_pdfLimit);
    };
    if (handOver(chooseTarget) != THandOver::Done)
        return;
    if (!accepted) {
        m_cancelled = true;
        return;
    }
    if (m_again)
        Q_EMIT TaskProgress(m_taskXH, 0, m_total, false);
    CupsJobs::TConnection cups;
    if (!m_target.ToFile()) {
        if (!waitForQueue(cups))
            return;
        // A scheduler that takes few jobs in all keeps room for others.
        if (const int limit = cups.JobLimit(); limit > 0)
            m_window = qMin(m_window, qMax(1, limit / 3));
    }

    TADOData check;
    const QString colDealCode = QStringLiteral("dealCode");
    const QString colID = QStringLiteral("ID");
    // The columns of the task's sheet, for the placeholders naming them.
    const QStringList header = SheetColumns::header(conn, m_taskXH);
    for (cursor.First(); !cursor.Eof(); cursor.Next()) {
        if (stopRequested())
            break;
        const LetterMerge::TLetterValues values = LetterMerge::ValuesOf(cursor, header, conn);
        const QString &name = values.name;
        const int clientID = cursor.ValuesInt(colID);
        const QString dealCode = cursor.ValuesStr(colDealCode);
        // A continued run checks again right before each letter: an earlier letter of this run (a
        // repeated order code) or a run of another task may have printed the order.
        bool skip = false;
        if (m_onlyUnprinted) {
            check.setSQLText(
                FormatSQL(QStringLiteral("select count(*) as n from Tab_Client c where c.ID = %d and "),
                          {clientID}) +
                UnprintedCondition());
            skip = check.GetData(conn) > 0 && check.ValuesInt(QStringLiteral("n")) == 0;
            check.Close();
            // A letter of this run whose marks wait for its file has printed the order too.
            if (!skip && !dealCode.isEmpty())
                skip = std::any_of(m_pendingLetters.cbegin(), m_pendingLetters.cend(),
                                   [&dealCode](const TaskStore::TLetterRecord &pending) {
                                       return !pending.withoutLetter && pending.dealCode == dealCode;
                                   });
        }
        int number = 0;
        if (skip) {
            ++m_skipped;
        } else {
            // At the printer's pace: the next letter goes once one of the run's jobs is done.
            if (!m_target.ToFile() && !waitForRoom(cups))
                break;
            if (m_pdfFiles && !makeRoomInRunPdf())
                break;
            // "暂停" clicked while this letter waited for its turn still stops it.
            bool printed = false;
            const quint64 hand = LetterMerge::HandSeed(m_taskXH, dealCode, clientID);
            const auto letter = [this, &printed, &values, hand] {
                if (m_paused.load())
                    return;
                m_print.SetHandSeed(hand);
                printLetter(values);
                printed = true;
            };
            if (handOver(letter) != THandOver::Done || !printed)
                break;
            // Counted only once the scheduler has taken the letter's job.
            if (!m_target.ToFile() && !submitLetter(cups, name))
                break;
            number = ++m_printed;
        }
        // Settled without a letter: marked and counted like one.
        const bool completed = advance();
        const bool recorded =
            recordLetter({clientID, dealCode, skip}, completed ? TaskStore::TTaskCompletion::Complete
                                                               : TaskStore::TTaskCompletion::Unchanged);
        if (!skip)
            Q_EMIT LetterPrinted(number, name);
        m_lease.renew();
        if (!recorded)
            break;
    }
    cursor.Close();
}

int TPrintRun::settleUnprinted()
{
    // Such rows are marked as the order's letter would have marked them, together with the
    // counter, so the counters start from what is settled and end at Total.
    TADOConnection &conn = *m_conn;
    TADOData exec;
    TDbTransaction settle(conn);
    if (!settle.begin())
        raise(settle.error());
    exec.setSQLText(FormatSQL(QStringLiteral("UPDATE Tab_Client SET printed = 1 WHERE taskID = %d "
                                             "and coalesce(printed, 0) = 0 and "
                                             "coalesce(dealCode, '') <> '' and exists (select 1 "
                                             "from Tab_Client p where p.dealCode = "
                                             "Tab_Client.dealCode and p.printed = 1)"),
                              {m_taskXH}));
    if (!exec.ExecSQL(conn))
        raise(exec.ErrMsg());
    const int remaining = UnprintedCount(conn, m_taskXH);
    exec.setSQLText(FormatSQL(QStringLiteral("UPDATE Tab_Task SET Finish = max(Total - %d, 0) WHERE XH = %D"),
                              {remaining, m_taskXH}));
    if (!exec.ExecSQL(conn))
        raise(exec.ErrMsg());
    if (!settle.commit())
        raise(settle.error());
    m_finished = qMax(0, m_total - remaining);
    const bool completed = m_finished >= m_total && m_total > 0;
    Q_EMIT TaskProgress(m_taskXH, m_finished, m_total, completed);
    if (remaining == 0) {
        // Not recorded, the task would stay unfinished with nothing left to print.
        exec.setSQLText(FormatSQL(
            QStringLiteral("UPDATE Tab_Task SET Status = 1 WHERE XH = %D AND Total > 0"), {m_taskXH}));
        if (!exec.ExecSQL(conn))
            raise(exec.ErrMsg());
    }
    return remaining;
}

bool TPrintRun::advance()
{
    if (m_again) {
        m_againDone = qMin(m_againDone + 1, m_total);
        const bool done = m_againDone >= m_total;
        Q_EMIT TaskProgress(m_taskXH, m_againDone, m_total, done);
        return done;
    }
    if (m_finished < m_total)
        ++m_finished;
    const bool completed = m_finished >= m_total;
    Q_EMIT TaskProgress(m_taskXH, m_finished, m_total, completed);
    return completed;
}

void TPrintRun::readTemplate(const QByteArray &stream)
{
    LetterBuilder::LoadStream(stream, *m_mail);
    // The letter paper goes into the run's PDFs once, encoded once.
    m_print.SetPdfPaper(true);
    // A template that is gone or shows nothing would print blank sheets counted as letters.
    if (!TemplateStore::HasLetter(*m_mail))
        raise(TemplateStore::NoLetterText());
    m_template = m_mail->SaveNative();
    m_print.AssignSource(m_mail.get());
}

void TPrintRun::printLetter(const LetterMerge::TLetterValues &values)
{
    const QString &name = values.name;
    // Every letter starts from the unmerged template, never from the previous letter.
    if (!m_mail->LoadNative(m_template))
        raise(QStringLiteral("模板内容无法读取"));
    if (const QStringList empty = MergeLetter(*m_mail, values, true); !empty.isEmpty()) {
        QMutexLocker lock(&m_textMutex);
        ++m_emptyLetters;
        for (const QString &placeholder : empty)
            if (!m_emptyPlaceholders.contains(placeholder))
                m_emptyPlaceholders << placeholder;
    }
    if (m_target.ToFile()) {
        paintIntoRunPdf(name);
        return;
    }
    // The letter is only rendered here; the run's thread hands it to the scheduler, so the
    // interface never waits for CUPS. Every letter of a run has the template's sheet: the paper
    // is chosen once.
    if (!m_jobLayout) {
        QPageLayout layout;
        const bool ok = m_print.PrepareLayout(m_target.paper, &m_target.papers, &layout);
        if (!m_print.ScaleNote().isEmpty()) {
            QMutexLocker lock(&m_textMutex);
            m_note = m_print.ScaleNote();
        }
        if (!ok)
            raise(m_print.LastError());
        m_jobLayout = layout;
        m_jobOptions = CupsJobs::JobOptions(m_target.choices, layout, m_target.copies, m_target.collate);
    } else {
        m_print.Update();
        if (m_print.PageCount() <= 0)
            raise(QStringLiteral("文档没有页"));
    }
    m_letterPdf = CupsJobs::RenderPdf(m_print, *m_jobLayout, name);
    if (m_letterPdf.isEmpty())
        raise(QStringLiteral("信件无法生成打印文档"));
}

bool TPrintRun::waitForQueue(CupsJobs::TConnection &cups)
{
    bool waiting = false;
    for (;;) {
        CupsJobs::TQueueState state;
        QString reason;
        if (!cups.QueueState(m_target.queue, &state, &reason)) {
            fail(QStringLiteral("无法读取打印机状态：") + reason);
            return false;
        }
        if (state.ready())
            return true;
        if (!waiting) {
            const QString message = QueueText(state);
            bool wait = false;
            const auto ask = [this, &message, &wait] { wait = m_queueQuestion && m_queueQuestion(message); };
            if (handOver(ask) != THandOver::Done || !wait) {
                m_waitDeclined = !wait;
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

bool TPrintRun::submitLetter(CupsJobs::TConnection &cups, const QString &name)
{
    for (;;) {
        QString reason;
        bool full = false;
        m_lastJob = cups.Submit(m_target.queue, name, m_letterPdf, m_jobOptions, &reason, &full);
        if (m_lastJob > 0) {
            m_letterPdf.clear();
            m_unsettled.insert(m_lastJob);
            ++m_sent;
            Q_EMIT JobsProgress(m_taskXH, m_sent, m_sent - int(m_unsettled.size()), m_toSend);
            return true;
        }
        if (full) {
            // Other jobs fill the scheduler: the letter waits until some have printed.
            qCInfo(lcRun) << "scheduler full; letter" << m_sent + 1 << "of task" << m_taskXH << "waits";
            const qsizetype before = m_unsettled.size();
            for (int waited = 0; waited < 5000; waited += m_followMs) {
                if (!pause(m_followMs))
                    return false;
                followJobs(cups);
                if (before > 0 && m_unsettled.size() < before)
                    break;
            }
            continue;
        }
        // A queue stopped or refusing meanwhile says why, and the seller may wait for it.
        CupsJobs::TQueueState state;
        if (cups.QueueState(m_target.queue, &state, nullptr) && !state.ready()) {
            if (!waitForQueue(cups))
                return false;
            continue;
        }
        fail(JobRefusedText(reason));
        return false;
    }
}

bool TPrintRun::pause(int ms) const
{
    for (int slept = 0; slept < ms; slept += 50) {
        if (stopRequested())
            return false;
        QThread::msleep(std::min(50, ms - slept));
    }
    return !stopRequested();
}

bool TPrintRun::waitForRoom(CupsJobs::TConnection &cups)
{
    bool looked = false;
    while (m_unsettled.size() >= m_window) {
        if (looked) {
            // Jobs that do not move may sit on a queue someone stopped.
            CupsJobs::TQueueState state;
            if (cups.QueueState(m_target.queue, &state, nullptr) && !state.ready() && !waitForQueue(cups))
                return false;
            if (!pause(m_followMs))
                return false;
        }
        followJobs(cups);
        looked = true;
    }
    return !stopRequested();
}

void TPrintRun::followJobs(CupsJobs::TConnection &cups)
{
    m_lease.renew();
    JobFollow::TPoll poll;
    if (!JobFollow::Poll(*m_conn, cups, &poll)) {
        qCWarning(lcRun) << "jobs not followed:" << poll.error;
        return;
    }
    m_unsettled.intersect(poll.unsettled.value(m_target.queue));
    for (auto it = poll.takenBack.cbegin(); it != poll.takenBack.cend(); ++it) {
        Q_EMIT LettersFailed(it.key(), it.value());
        if (it.key() == m_taskXH)
            reloadCounters();
    }
    Q_EMIT JobsProgress(m_taskXH, m_sent, m_sent - int(m_unsettled.size()), m_toSend);
}

void TPrintRun::reloadCounters()
{
    // Letters taken back lowered the stored count: the run counts on from there.
    TADOData counters;
    counters.setSQLText(
        FormatSQL(QStringLiteral("SELECT Total, Finish FROM Tab_Task WHERE XH = %D"), {m_taskXH}));
    if (counters.GetData(*m_conn) <= 0)
        return;
    m_total = counters.ValuesInt(QStringLiteral("Total"));
    m_finished = counters.ValuesInt(QStringLiteral("Finish"));
    Q_EMIT TaskProgress(m_taskXH, m_finished, m_total, m_finished >= m_total && m_total > 0);
}

void TPrintRun::paintIntoRunPdf(const QString &name)
{
    QString error;
    if (!m_pdfFiles->AddLetter(m_print, m_target, name, &error))
        raise(error);
}

void TPrintRun::endRunPdf()
{
    if (m_pdfFiles)
        m_pdfFiles->EndFile();
}

bool TPrintRun::makeRoomInRunPdf()
{
    // Read here, after the hand-over of the letter before has completed: nothing paints now.
    if (!m_pdfFiles->Full(m_print))
        return true;
    return handOver([this] { endRunPdf(); }) == THandOver::Done && finishRunPdf();
}

bool TPrintRun::finishRunPdf()
{
    if (!m_pdfFiles || !m_pdfFiles->HasLetters())
        return true;
    // The marks wait, inside their transaction, for the file to be in place: a kill in between
    // leaves letters on paper unmarked (printed again later), never marks without paper.
    QString reason;
    const auto putInPlace = [this](QString *why) { return m_pdfFiles->PutInPlace(m_print, why); };
    const bool ok = TaskStore::RecordLetters(*m_conn, m_taskXH, m_pendingLetters, m_pendingCompletion,
                                             &reason, putInPlace);
    m_pendingLetters.clear();
    m_pendingCompletion = TaskStore::TTaskCompletion::Unchanged;
    if (const QString note = m_pdfFiles->SplitNote(); !note.isEmpty()) {
        QMutexLocker lock(&m_textMutex);
        m_note = note;
    }
    if (!ok) {
        // Marks that failed before the rename leave no file either.
        m_pdfFiles->Discard();
        fail(reason);
    }
    return ok;
}

bool TPrintRun::recordLetter(const TaskStore::TLetterRecord &letter, TaskStore::TTaskCompletion completion)
{
    if (m_target.ToFile()) {
        // Marked once the file holding the letter is complete and in place.
        m_pendingLetters.append(letter);
        m_pendingCompletion = qMax(m_pendingCompletion, completion);
        return true;
    }
    QString reason;
    const int job = letter.withoutLetter ? 0 : std::exchange(m_lastJob, 0);
    // The job is stored with the mark it may take back, so whoever follows it finds both.
    const auto storeJob = [this, job, &letter](QString *why) {
        return job <= 0 || JobStore::Add(*m_conn, {m_target.queue, job, m_taskXH, letter}, why);
    };
    if (TaskStore::RecordLetters(*m_conn, m_taskXH, {letter}, completion, &reason, storeJob)) {
        if (m_jobWatch && job > 0)
            m_jobWatch->Follow();
        return true;
    }
    fail(reason);
    return false;
}
