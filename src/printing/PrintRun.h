#pragma once

#include "platform/richtext/RichPrint.h"
#include "printing/ActiveRuns.h"
#include "printing/CupsJobs.h"
#include "printing/LetterMerge.h"
#include "printing/PrintTarget.h"
#include "printing/RunPdfFiles.h"
#include "printing/TaskLease.h"
#include "printing/TaskStore.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class TADOConnection;
class TJobWatch;
class TRichDocument;

// One print run: the letters of one task, one per recipient, each its own print job titled with
// the receiver's name, or all of them in one PDF file. Execute() walks the recipients on the
// calling thread with a database connection of its own. The letters are built on the
// application's thread: a window runs Execute() on a thread of its own, which waits for them
// there; the command line, with nothing else to do, calls it on the application's thread. Each
// letter is recorded, marks and counters in one transaction; progress is told by signals, and the
// run shows nothing. A run holds its task's lease (TTaskLease) from before the printer is chosen
// to its end: a second run of the task, in any program, is refused.
class TPrintRun : public QObject
{
    Q_OBJECT
public:
    // Counts as a run (ActiveRuns) from here until it has ended.
    explicit TPrintRun(const QString &databasePath, QObject *parent = nullptr);
    ~TPrintRun() override;

    // The task and its template. Set before Execute().
    void setTaskXH(int value) { m_taskXH = value; }
    int TaskXH() const { return m_taskXH; }
    void setMailXH(int value) { m_mailXH = value; }
    int MailXH() const { return m_mailXH; }

    // Only the recipients still without a letter ("继续打印"): rows not marked printed whose order
    // was not printed in another task either.
    void setOnlyUnprinted(bool value) { m_onlyUnprinted = value; }
    bool OnlyUnprinted() const { return m_onlyUnprinted; }
    // Prints the letter paper on every letter, or on none, whatever the template says.
    void setBackgroundOverride(std::optional<bool> print) { m_print.SetBackgroundOverride(print); }

    // Chooses the target before the first letter, on the application's thread; false cancels
    // the run. Without it the run prints nothing.
    using TTargetSetup = std::function<bool(TPrintTarget &target)>;
    void setTargetSetup(TTargetSetup setup) { m_targetSetup = std::move(setup); }
    // Asked on the application's thread when the queue is stopped or refuses jobs before the
    // first letter, with the message "打印机已暂停：…": true waits for the queue, false ends the
    // run with that message. Without it the run does not wait.
    using TQueueQuestion = std::function<bool(const QString &message)>;
    void setQueueQuestion(TQueueQuestion ask) { m_queueQuestion = std::move(ask); }
    // The caller holds the task's lease for the run (and beyond it, while it waits for the jobs).
    void setLeaseHeld(bool held) { m_leaseHeld = held; }
    // The size a PDF file of the run stays within; further letters go into NAME-2.pdf, NAME-3.pdf…
    void setPdfFileLimit(qint64 bytes) { m_pdfLimit = bytes; }
    // Told of every job the run stores, so it looks at once; it must outlive the run.
    void setJobWatch(TJobWatch *watch) { m_jobWatch = watch; }
    // At most this many of the run's jobs wait at the scheduler at once (20 unless set); never
    // above a third of the scheduler's limit of active jobs.
    void setJobWindow(int jobs) { m_window = qMax(1, jobs); }
    int JobWindow() const { return m_window; }
    // How often the run looks at its jobs while it waits for room (1 s unless set).
    void setFollowInterval(int ms) { m_followMs = qMax(10, ms); }

    // The whole run, on the calling thread. Emits RunEnded as its last act.
    void Execute();

    // No further letter starts; the one in progress is completed and counted.
    void Pause() { m_paused = true; }
    bool Paused() const { return m_paused.load(); }
    // The program is closing: no further letter starts, and steps not yet begun on the
    // application's thread are dropped, since its event loop no longer runs them.
    void Shutdown();
    bool Ended() const { return m_ended.load(); }

    // Outcome, complete once the run has ended.
    int LettersPrinted() const { return m_printed.load(); }
    // Recipients a continued run passed over because their order was printed meanwhile.
    int LettersSkipped() const { return m_skipped.load(); }
    bool TargetCancelled() const { return m_cancelled.load(); }
    // The seller chose not to wait for a stopped queue (LastError says which).
    bool WaitDeclined() const { return m_waitDeclined.load(); }
    // The queue the letters went to, and the run's jobs still under way there when it ended.
    QString Queue() const { return m_target.queue; }
    QSet<int> UnsettledJobs() const;
    // Why the run ended early (template, database, printer); empty otherwise.
    QString LastError() const;
    // Something the seller should know about how the letters came out (scaled to fit the
    // printer's paper); empty otherwise.
    QString PrintNote() const;
    // "2 封信中有空的占位符（印为空白）：#买家留言#" when letters had placeholders without a value;
    // empty otherwise.
    QString EmptyPlaceholderNote() const;

    // The condition on Tab_Client rows (alias c) of a recipient who still needs a letter. An order
    // code printed anywhere counts; a row without a code stands for itself only.
    static QString UnprintedCondition();
    // How many recipients of the task still need a letter.
    static int UnprintedCount(TADOConnection &con, int taskXH);
    // The message of a queue that cannot print now.
    static QString QueuePausedText(const QString &reason);
    static QString QueueText(const CupsJobs::TQueueState &state);
    // The message of a job the scheduler did not take.
    static QString JobRefusedText(const QString &reason);
    // True while the application's thread runs a step handed over by a run: waiting for runs
    // there would wait for that very step.
    static bool InHandOver();

Q_SIGNALS:
    // The task's counters after each letter or settled recipient: `completed` once none is left.
    void TaskProgress(int taskXH, int finished, int total, bool completed);
    // After a letter's bookkeeping; `number` counts from 1.
    void LetterPrinted(int number, const QString &name);
    // The seller chose to wait for a stopped queue.
    void QueueWaiting(const QString &message);
    // The run's jobs: sent to the scheduler, settled there, of the letters the run means to send.
    void JobsProgress(int taskXH, int sent, int settled, int total);
    // Jobs seen failed while the run looked at the stored jobs: their letters are unprinted again.
    void LettersFailed(int taskXH, int count);
    // The run stops early, with the reason (LastError).
    void Failed(const QString &reason);
    // The last act of Execute.
    void RunEnded();

private:
    enum class THandOver { Done, Failed, Dropped };
    // Runs `step` on the application's thread and waits for it. Dropped when the program is
    // closing and the step had not begun; Failed when it threw (the reason is kept).
    THandOver handOver(const std::function<void()> &step);
    bool stopRequested() const;
    void fail(const QString &reason);

    void loop();
    // Run's thread: the recipients still without a letter count as printed when another task
    // printed their orders; the task's counters start from there. Returns how many are left.
    int settleUnprinted();
    // Run's thread: true when the queue prints, at once or after the seller chose to wait.
    bool waitForQueue(CupsJobs::TConnection &cups);
    bool submitLetter(CupsJobs::TConnection &cups, const QString &name);
    // Run's thread: waits until fewer than the window of the run's jobs are under way.
    bool waitForRoom(CupsJobs::TConnection &cups);
    // Run's thread: one look at every stored job; the run's own still under way are kept.
    void followJobs(CupsJobs::TConnection &cups);
    // Sleeps in small steps; false when the run is to stop.
    bool pause(int ms) const;
    void reloadCounters();
    // Counts one recipient in the task's counters; true when none is left.
    bool advance();
    bool recordLetter(const TaskStore::TLetterRecord &letter, TaskStore::TTaskCompletion completion);
    // The open PDF file in place with the marks of its letters; false (the run failed) otherwise.
    bool finishRunPdf();
    // Before a letter: a file it could take past the size limit is finished first.
    bool makeRoomInRunPdf();

    // Application's thread.
    void readTemplate(const QByteArray &stream);
    void printLetter(const LetterMerge::TLetterValues &values);
    void paintIntoRunPdf(const QString &name);
    void endRunPdf();

    struct TSync;

    int m_taskXH = 0;
    int m_mailXH = 0;
    const QString m_databasePath;
    bool m_onlyUnprinted = false;
    bool m_leaseHeld = false;
    TTargetSetup m_targetSetup;
    TQueueQuestion m_queueQuestion;
    TJobWatch *m_jobWatch = nullptr;
    TPrintTarget m_target;

    // The task's counters as the run advances them: from the stored ones, one per recipient,
    // never above the total.
    int m_total = 0;
    int m_finished = 0;
    // A finished task printed again: the stored counters stay, the progress shown counts the
    // letters of this run from 0.
    bool m_again = false;
    int m_againDone = 0;

    std::unique_ptr<TRichDocument> m_mail; // the letter being built
    // The template's own page: paper, margins, header, footer, letter paper when it prints.
    TPageLayoutPrint m_print;
    // The unmerged template in the engine's native format: each letter starts from it.
    QByteArray m_template;
    // The letter being printed, rendered on the application's thread for the run to submit.
    QByteArray m_letterPdf;
    CupsJobs::TOptions m_jobOptions;
    std::optional<QPageLayout> m_jobLayout; // the paper of the run's jobs, set by its first letter
    int m_lastJob = 0;
    int m_window = 20;
    int m_followMs = 1000;
    int m_toSend = 0;
    int m_sent = 0;
    QSet<int> m_unsettled; // the run's jobs under way, as last seen

    // Print to file: the letters go into PDF files, each written beside its name and renamed
    // when complete; their marks wait for that.
    std::unique_ptr<TRunPdfFiles> m_pdfFiles;
    qint64 m_pdfLimit = TRunPdfFiles::DefaultLimit;
    QList<TaskStore::TLetterRecord> m_pendingLetters;
    TaskStore::TTaskCompletion m_pendingCompletion = TaskStore::TTaskCompletion::Unchanged;

    TADOConnection *m_conn = nullptr; // the run's own, while it executes
    TTaskLease m_lease;

    std::shared_ptr<TSync> m_sync;
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_waitDeclined{false};
    std::atomic<int> m_skipped{0};
    std::atomic<int> m_printed{0};
    mutable QMutex m_textMutex;
    QString m_error;
    QString m_note;
    int m_emptyLetters = 0;          // letters with a placeholder printed empty
    QStringList m_emptyPlaceholders; // which, each once
    std::optional<ActiveRuns::Guard> m_guard;
};
