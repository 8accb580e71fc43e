#pragma once

#include "platform/grid/TDataGrid.h"
#include "printing/LetterReprint.h"
#include "printing/PrintRun.h"

#include <QPointer>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

class QPrinter;
class TADOConnection;
class TJobWatch;
class TRichDocument;

// A print run of the task list on a thread of its own: the thread object the window starts and
// pauses. The run itself (TPrintRun, Run()) walks the recipients and reports by signals; the
// window's printer dialog chooses its target and the task list updates its own row.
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
    explicit TPrintThread(QObject *parent = nullptr);
    ~TPrintThread() override;

    int TaskXH() const { return FRun->TaskXH(); }
    void setTaskXH(int value) { FRun->setTaskXH(value); }
    int MailID() const { return FRun->MailXH(); }
    void setMailID(int value) { FRun->setMailXH(value); }
    // The task list's grid: the printer dialog opens over its window.
    TDataGrid *gridTask() const { return FgridTask; }
    void setgridTask(TDataGrid *value) { FgridTask = value; }
    int SelectRow() const { return FSelectRow; }
    void setSelectRow(int value) { FSelectRow = value; }
    bool Finished() const { return FRun->Ended(); }

    // The run: its signals tell the progress.
    TPrintRun *Run() const { return FRun.get(); }

    // "继续打印": only the recipients still without a letter. Set before start().
    void setOnlyUnprinted(bool value) { FRun->setOnlyUnprinted(value); }
    bool OnlyUnprinted() const { return FRun->OnlyUnprinted(); }
    int LettersSkipped() const { return FRun->LettersSkipped(); }

    static QString UnprintedCondition() { return TPrintRun::UnprintedCondition(); }
    static int UnprintedCount(TADOConnection &con, int taskXH)
    {
        return TPrintRun::UnprintedCount(con, taskXH);
    }
    // True while a run of this task exists that has not ended (a paused run counts until its
    // letter in progress is done).
    static bool TaskBusy(int taskXH);
    // True while a run of this task prints and has not been paused.
    static bool TaskPrinting(int taskXH);
    // Pauses every run of the task that prints.
    static void PauseTask(int taskXH);

    // "补打" (LetterReprint.h).
    using TReprint = LetterReprint::TResult;
    using TReprintSent = LetterReprint::TSent;
    static TReprint ReprintLetter(QWidget *parent, int mailXH, int taskXH, int clientID,
                                  const QString &dealCode, const QString &name, QString *error,
                                  TJobWatch *watch = nullptr, const TReprintSent &sent = {})
    {
        return LetterReprint::Reprint(parent, mailXH, taskXH, clientID, dealCode, name, error, watch, sent);
    }

    // No further letter starts; the one in progress is completed and counted.
    void Pause() { FRun->Pause(); }
    bool Paused() const { return FRun->Paused(); }

    // Sets up the printer before the first letter, on the interface thread; false cancels the
    // run. Unset, the printer dialog asks the user.
    using TPrinterSetup = std::function<bool(QPrinter &printer)>;
    void setPrinterSetup(TPrinterSetup setup) { FPrinterSetup = std::move(setup); }

    // Asked on the interface thread when the queue is stopped or refuses jobs before the first
    // letter, with the message "打印机已暂停：…": true waits for the queue, false ends the run
    // with that message. Unset, the seller is asked.
    using TQueueQuestion = TPrintRun::TQueueQuestion;
    void setQueueQuestion(TQueueQuestion ask) { FQueueQuestion = std::move(ask); }
    bool WaitDeclined() const { return FRun->WaitDeclined(); }
    static QString QueuePausedText(const QString &reason) { return TPrintRun::QueuePausedText(reason); }
    static QString JobRefusedText(const QString &reason) { return TPrintRun::JobRefusedText(reason); }

    // Follows the jobs of the letters the run records; it must outlive the run.
    void setJobWatch(TJobWatch *watch) { FRun->setJobWatch(watch); }
    // Prints the letter paper on every letter, or on none, whatever the template says.
    void setBackgroundOverride(std::optional<bool> print) { FRun->setBackgroundOverride(print); }

    // Outcome, complete once the run has ended.
    int LettersPrinted() const { return FRun->LettersPrinted(); }
    bool DialogCancelled() const { return FRun->TargetCancelled(); }
    QString LastError() const { return FRun->LastError(); }
    QString PrintNote() const { return FRun->PrintNote(); }

    // Asks every run to stop after its current letter, waits for them and releases them.
    // Interface thread; the program calls it when it closes.
    static void StopAll();
    // Runs that exist (started or not, not yet released).
    static int RunCount();

    // Letters outside a run (LetterBuilder.h, LetterReprint.h).
    static void BuildLetter(TADOConnection &con, int mailXH, const QString &name, TRichDocument &doc);
    static bool PreviewLetter(int mailXH, const QString &name, quint64 handSeed = 0, int clientID = 0)
    {
        return LetterReprint::Preview(mailXH, name, handSeed, clientID);
    }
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

private:
    // Interface thread: the printer dialog (or the setup given), as the run's target.
    bool setupTarget(TPrintTarget &target);
    bool askToWait(const QString &message);

    QPointer<TDataGrid> FgridTask;
    int FSelectRow = -1;
    TPrinterSetup FPrinterSetup;
    TQueueQuestion FQueueQuestion;
    std::unique_ptr<TPrintRun> FRun;
};
