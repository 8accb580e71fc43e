#pragma once

#include "platform/grid/TDataGrid.h"
#include "platform/richtext/RichPrint.h"
#include "printing/CupsJobs.h"
#include "printing/ActiveRuns.h"
#include "printing/TaskStore.h"

#include <QByteArray>
#include <QMutex>
#include <QPageLayout>
#include <QPointer>
#include <QPrinter>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QPainter;
class TADOConnection;
class TADOData;
class TJobWatch;
class TRichDocument;

// One print run: the letters of one task, one per recipient, each its own print job titled
// with the receiver's name. The run walks the recipients on its own thread with its own
// database connection; everything that touches the document, the printer or the grid is
// handed to the interface thread, and the run waits for it.
//
// Set the four properties, then start(). The object releases itself when the run has ended.
// A paused run ends after the letter in progress; it is never continued.
class TPrintThread : public QThread
{
    Q_OBJECT
    Q_PROPERTY(int TaskXH READ TaskXH WRITE setTaskXH)
    Q_PROPERTY(int MailID READ MailID WRITE setMailID)
    Q_PROPERTY(TDataGrid *gridTask READ gridTask WRITE setgridTask)
    Q_PROPERTY(int SelectRow READ SelectRow WRITE setSelectRow)
    Q_PROPERTY(bool Finished READ Finished)

public:
    // Interface thread: the document, print object and printer belong to it.
    explicit TPrintThread(QObject *parent = nullptr);
    ~TPrintThread() override;

    int TaskXH() const { return FTaskXH; }
    void setTaskXH(int value) { FTaskXH = value; }
    int MailID() const { return FMailID; }
    void setMailID(int value) { FMailID = value; }
    TDataGrid *gridTask() const { return FgridTask; }
    void setgridTask(TDataGrid *value) { FgridTask = value; }
    int SelectRow() const { return FSelectRow; }
    void setSelectRow(int value) { FSelectRow = value; }
    bool Finished() const { return FFinished.load(); }

    // "继续打印": the run prints only the recipients still without a letter: its rows not marked
    // printed whose order was not printed in another task either. Set before start().
    void setOnlyUnprinted(bool value) { FOnlyUnprinted = value; }
    bool OnlyUnprinted() const { return FOnlyUnprinted; }
    // Recipients a continued run passed over because their order was printed meanwhile.
    int LettersSkipped() const { return FSkipped.load(); }

    // The condition on Tab_Client rows (alias c) of a recipient who still needs a letter. An order
    // code printed anywhere counts; a row without a code stands for itself only.
    static QString UnprintedCondition();
    // How many recipients of the task still need a letter.
    static int UnprintedCount(TADOConnection &con, int taskXH);
    // True while a run of this task exists that has not ended (a paused run counts until its
    // letter in progress is done).
    static bool TaskBusy(int taskXH);
    // True while a run of this task prints and has not been paused.
    static bool TaskPrinting(int taskXH);
    // Pauses every run of the task that prints.
    static void PauseTask(int taskXH);

    // "补打": prints the letter of one recipient as its own job titled with the name, through the
    // printer dialog, and marks the recipient printed like a run does, leaving the task's counters.
    // Interface thread. A file is written at once (Printed); a printer's job is handed to the
    // scheduler on a thread of its own (Sending), and `sent` tells on the interface thread whether
    // it was accepted (then marked, and followed by `watch`). Failed has its reason in *error; so
    // has Printed when the mark could not be recorded.
    enum class TReprint { Cancelled, Failed, Printed, Sending };
    using TReprintSent = std::function<void(bool accepted, const QString &error)>;
    static TReprint ReprintLetter(QWidget *parent, int mailXH, int taskXH, int clientID, const QString &dealCode,
                                  const QString &name, QString *error, TJobWatch *watch = nullptr,
                                  const TReprintSent &sent = {});

    // No further letter starts; the one in progress is completed and counted.
    void Pause();
    bool Paused() const { return FPaused.load(); }

    // Sets up the printer before the first letter, on the interface thread; false cancels the
    // run. Unset, the printer dialog asks the user. The command line sets its printer here.
    using TPrinterSetup = std::function<bool(QPrinter &printer)>;
    void setPrinterSetup(TPrinterSetup setup) { FPrinterSetup = std::move(setup); }

    // Asked on the interface thread when the queue is stopped or refuses jobs before the first
    // letter, with the message "打印机已暂停：…": true waits for the queue, false ends the run
    // with that message. Unset, the seller is asked.
    using TQueueQuestion = std::function<bool(const QString &message)>;
    void setQueueQuestion(TQueueQuestion ask) { FQueueQuestion = std::move(ask); }
    // The seller chose not to wait for a stopped queue (LastError says which).
    bool WaitDeclined() const { return FWaitDeclined.load(); }
    // The message of a queue that cannot print now.
    static QString QueuePausedText(const QString &reason);
    // The message of a job the scheduler did not take.
    static QString JobRefusedText(const QString &reason);

    // Follows the jobs of the letters the run records; it must outlive the run. Unset, nobody
    // follows them (the command line ends with its run).
    void setJobWatch(TJobWatch *watch) { FJobWatch = watch; }

    // Prints the letter paper on every letter, or on none, whatever the template says.
    void setBackgroundOverride(std::optional<bool> print) { FRVPrint.SetBackgroundOverride(print); }

    // Outcome, complete once the run has ended.
    int LettersPrinted() const { return FPrinted.load(); }
    bool DialogCancelled() const { return FCancelled.load(); }
    // Why the run ended early (template, database, printer); empty otherwise.
    QString LastError() const;
    // Something the seller should know about how the letters came out (scaled to fit the
    // printer's paper); empty otherwise. Complete once the run has ended.
    QString PrintNote() const { return FPrintNote; }

    // Asks every run to stop after its current letter, waits for them and releases them.
    // Interface thread; the program calls it when it closes.
    static void StopAll();
    // Runs that exist (started or not, not yet released).
    static int RunCount();

    // One recipient's letter as a run prints it: the template merged with the name.
    static void BuildLetter(TADOConnection &con, int mailXH, const QString &name, TRichDocument &doc);
    // Opens the preview window on that letter. Interface thread; false when it has no page.
    static bool PreviewLetter(int mailXH, const QString &name, quint64 handSeed = 0);

    // The stored document of a template: empty when the template has no row or no body.
    // Throws EDatabaseError when the stored stream is not a document.
    static void LoadTemplate(TADOConnection &con, int mailXH, TRichDocument &doc);

Q_SIGNALS:
    // From the run's thread, after a letter's bookkeeping; `number` counts from 1.
    void LetterPrinted(int number, const QString &name);
    // From the run's thread, as its last act.
    void RunEnded();
    // From the run's thread: the seller chose to wait for a stopped queue.
    void QueueWaiting(const QString &message);

protected:
    void run() override;
    void Execute();
    // Builds and prints the letter for FName. Interface thread.
    void PrintLetter();
    // Records one printed letter (or a recipient settled without one) with the task's counters;
    // false, with the reason kept, when it could not be recorded.
    bool RecordLetter(const TaskStore::TLetterRecord &letter, TaskStore::TTaskCompletion completion);
    // After the run's PDF has ended: checks it is whole, puts it in place and records its letters.
    void FinishRunPdf();

private:
    enum class THandOver { Done, Failed, Dropped };
    // Runs `step` on the interface thread and waits for it. Dropped when the program is
    // closing and the step had not begun; Failed when it threw (the reason is kept).
    THandOver Synchronize(const std::function<void()> &step);
    void requestShutdown();
    bool stopRequested() const;
    void fail(const QString &reason);

    // Interface-thread steps.
    void readTemplate();
    bool setupPrinter();
    enum class TRowState { Counted, Completed, NoRow };
    TRowState advanceRow();
    // The task's row in the grid, found again by task number when it moved; -1 when gone.
    int taskRow();
    // Puts the row's counters to the task's settled recipients: Total - remaining.
    TRowState settleRow(int remaining);
    // Run's thread, before the first letter: true when the queue prints, at once or after the
    // seller chose to wait for it; false (reason kept unless paused) otherwise.
    bool waitForQueue(CupsJobs::TConnection &cups);
    // Run's thread: hands the rendered letter to the scheduler; false (reason kept) when refused.
    bool submitLetter(CupsJobs::TConnection &cups);
    void paintIntoRunPdf();
    void endRunPdf();

    struct TSync
    {
        QMutex mutex;
        QWaitCondition wake;
        bool shutdown = false;
    };

    int FTaskXH = 0;
    int FMailID = 0;
    QPointer<TDataGrid> FgridTask;
    int FSelectRow = -1;
    std::atomic<bool> FFinished{false};
    QString FName;

    std::unique_ptr<TRichDocument> FMail; // the letter being built
    // The template's own page: paper, margins, header, footer, letter paper when it prints.
    TPageLayoutPrint FRVPrint;
    QPrinter FdlgPnt; // the printer the run's dialog set up
    int FCopies = 1;
    bool FCollate = true;
    TPrinterSetup FPrinterSetup;
    // The unmerged template in the engine's native format: each letter starts from it. Kept per
    // run, so two runs of different tasks never print each other's template.
    QByteArray FTemplate;
    // The letter being printed, rendered on the interface thread for the run's thread to submit.
    QByteArray FLetterPdf;
    CupsJobs::TOptions FJobOptions;
    std::optional<QPageLayout> FJobLayout; // the paper of the run's jobs, set by its first letter
    int FLastJob = 0;
    QString FQueue; // the CUPS queue the dialog chose
    TQueueQuestion FQueueQuestion;
    TJobWatch *FJobWatch = nullptr;
    std::atomic<bool> FWaitDeclined{false};
    // Print to file: all letters go into one PDF, each starting on a new page.
    bool FRunPdf = false;
    std::unique_ptr<QPainter> FPdfPainter;
    QRectF FPdfSheet; // where the template's sheet lands on the file's paper
    int FPdfPages = 0;
    QString FPrintNote;
    // The file the user asked for; the run writes beside it and renames when complete.
    QString FPdfTarget;
    QString FPdfScratch;
    QList<TaskStore::TLetterRecord> FPendingLetters;
    TaskStore::TTaskCompletion FPendingCompletion = TaskStore::TTaskCompletion::Unchanged;

    QString FDatabasePath;
    TADOConnection *FConn = nullptr; // the run's own, on its thread
    TADOData *FExec = nullptr;

    std::shared_ptr<TSync> FSync;
    std::atomic<bool> FPaused{false};
    std::atomic<bool> FCancelled{false};
    bool FOnlyUnprinted = false;
    std::atomic<int> FSkipped{0};
    std::atomic<int> FPrinted{0};
    mutable QMutex FErrorMutex;
    QString FError;
    std::optional<ActiveRuns::Guard> FGuard;
};
