#include "printing/PrintCommands.h"

#include "data/SqlFormat.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "fonts/FontLibrary.h"
#include "platform/cli/ListWriter.h"
#include "printing/CupsJobs.h"
#include "printing/JobFollow.h"
#include "printing/LetterMerge.h"
#include "printing/PrintRun.h"
#include "printing/TaskLease.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <optional>

namespace PrintCommands {

namespace {
struct TOptions
{
    int xh = 0;
    QString pdf;
    QString printer;
    int copies = 1;
    bool unprinted = false;
    bool noWait = false;
    std::optional<bool> background; // the template's own choice when unset
};

bool parse(const QStringList &arguments, TOptions &options, QTextStream &err)
{
    CommandArgs args;
    if (!args.parse(PrintTaskSyntax(), arguments, err))
        return false;
    const QString number = args.positional().constFirst();
    bool ok = false;
    options.xh = number.toInt(&ok);
    if (!ok) {
        err << QStringLiteral("任务编号应是整数：") << number << Qt::endl;
        return false;
    }
    options.unprinted = args.isSet(QStringLiteral("unprinted"));
    options.noWait = args.isSet(QStringLiteral("no-wait"));
    if (args.isSet(QStringLiteral("background")) && args.isSet(QStringLiteral("no-background"))) {
        err << QStringLiteral("--background 和 --no-background 只能用一个") << Qt::endl;
        return false;
    }
    if (args.isSet(QStringLiteral("background")) || args.isSet(QStringLiteral("no-background")))
        options.background = args.isSet(QStringLiteral("background"));
    options.pdf = args.value(QStringLiteral("pdf"));
    options.printer = args.value(QStringLiteral("printer"));
    if (args.isSet(QStringLiteral("copies"))) {
        const QString value = args.value(QStringLiteral("copies"));
        options.copies = value.toInt(&ok);
        if (!ok || options.copies < 1 || options.copies > 999) {
            err << QStringLiteral("份数应是 1 到 999 的整数：") << value << Qt::endl;
            return false;
        }
    }
    if (options.pdf.isEmpty() == options.printer.isEmpty()) {
        err << QStringLiteral("请用 --pdf 文件 或 --printer 打印机 指定输出（二者选一）") << Qt::endl;
        return false;
    }
    return true;
}
QString pendingText(int jobs)
{
    return QStringLiteral("还有 %1 封信件在打印队列中，程序窗口或下一次 print-task 会跟踪到打印完成")
        .arg(jobs);
}

// Follows the run's jobs until each is completed or failed; a failed one's letter is unprinted
// again. A stopped queue would keep them waiting for ever: said, and left to be followed later.
int waitForJobs(int taskXH, const QString &queue, QSet<int> jobs, TTaskLease &lease, QTextStream &err)
{
    err << QStringLiteral("等待打印机打印完 %1 封信件（--no-wait 可不等待）").arg(jobs.size()) << Qt::endl;
    CupsJobs::TConnection cups;
    int failed = 0;
    int quiet = 0;
    for (;;) {
        lease.renew();
        JobFollow::TPoll poll;
        if (JobFollow::Poll(frmDbConnect->con, cups, &poll)) {
            failed += poll.takenBack.value(taskXH);
            jobs.intersect(poll.unsettled.value(queue));
        } else {
            err << QStringLiteral("无法记录打印作业的状态：") << poll.error << Qt::endl;
            return 1;
        }
        if (jobs.isEmpty())
            break;
        CupsJobs::TQueueState state;
        if (cups.QueueState(queue, &state, nullptr) && !state.ready()) {
            err << QStringLiteral("打印失败：") << TPrintRun::QueueText(state) << Qt::endl
                << pendingText(int(jobs.size())) << Qt::endl;
            return 1;
        }
        // Quick at first, then at the pace of a printer.
        QThread::msleep(++quiet < 10 ? 200 : 2000);
    }
    if (failed > 0) {
        err << QStringLiteral("打印失败：%1 封信件的打印作业被取消或中止，已标为未打印").arg(failed)
            << Qt::endl;
        return 1;
    }
    return 0;
}
} // namespace

int PrintTask(const QStringList &args, QTextStream &out, QTextStream &err)
{
    TOptions options;
    if (!parse(args, options, err))
        return 2;

    TADOConnection &con = frmDbConnect->con;
    TADOData data;
    data.setSQLText(FormatSQL(QStringLiteral("SELECT MailID FROM Tab_Task WHERE XH = %D"), {options.xh}));
    if (data.GetData(con) <= 0) {
        if (!data.ErrMsg().isEmpty())
            err << QStringLiteral("读取任务失败：") << data.ErrMsg() << Qt::endl;
        else
            err << QStringLiteral("没有这个任务：") << options.xh << Qt::endl;
        return 1;
    }
    const int mailID = data.ValuesInt(QStringLiteral("MailID"));
    data.Close();
    // Nobody is there to answer: the run goes on and the warning stays on record.
    if (const QStringList unknown = LetterMerge::UnknownPlaceholders(con, mailID, options.xh);
        !unknown.isEmpty())
        err << LetterMerge::UnknownPlaceholderMessage(unknown) << Qt::endl;

    QString pdfPath;
    if (!options.pdf.isEmpty()) {
        pdfPath = QFileInfo(options.pdf).absoluteFilePath();
        if (!QFileInfo(QFileInfo(pdfPath).absolutePath()).isDir()) {
            err << QStringLiteral("文件夹不存在：") << QFileInfo(pdfPath).absolutePath() << Qt::endl;
            return 1;
        }
    } else if (CupsJobs::TConnection cups; !cups.QueueExists(options.printer)) {
        err << QStringLiteral("找不到打印机：") << options.printer << Qt::endl;
        return 1;
    }

    // Letters are set in the handwriting fonts of the library; without a window nobody else
    // has loaded them.
    FontLibrary::LoadHandwritingFonts(con);

    // One run per task, in any program, from the first letter until its jobs are seen through.
    TTaskLease lease;
    if (QString reason; !lease.take(con, options.xh, &reason)) {
        err << QStringLiteral("打印失败：") << reason << Qt::endl;
        return 1;
    }

    // The run's steps that belong to the application's thread run right here: nobody else needs
    // this thread meanwhile.
    TPrintRun run(frmDbConnect->databasePath());
    run.setLeaseHeld(true);
    run.setTaskXH(options.xh);
    run.setMailXH(mailID);
    run.setOnlyUnprinted(options.unprinted);
    run.setBackgroundOverride(options.background);
    run.setTargetSetup([&options, pdfPath](TPrintTarget &target) {
        target.copies = options.copies;
        target.collate = true;
        if (!pdfPath.isEmpty()) {
            target.pdfFile = pdfPath;
            return true;
        }
        target.queue = options.printer;
        CupsJobs::TConnection cups;
        // Papers not known take the sheet as it is; the scheduler then says what it cannot print.
        if (!cups.QueueDefaults(options.printer, &target.papers, &target.paper, &target.choices, nullptr))
            target.papers = TPrinterPapers();
        return true;
    });
    // Nobody is there to wait for a stopped printer: the run does not wait.
    QObject::connect(&run, &TPrintRun::LetterPrinted, &run,
                     [&out](int number, const QString &name) {
                         out << number << '\t' << ListWriter::escaped(name) << Qt::endl;
                     });
    run.Execute();
    if (!run.PrintNote().isEmpty())
        err << run.PrintNote() << Qt::endl;
    if (!run.EmptyPlaceholderNote().isEmpty())
        err << run.EmptyPlaceholderNote() << Qt::endl;
    const QString error = run.LastError();
    if (!error.isEmpty()) {
        err << QStringLiteral("打印失败：") << error << Qt::endl;
        if (!run.UnsettledJobs().isEmpty())
            err << pendingText(int(run.UnsettledJobs().size())) << Qt::endl;
        return 1;
    }
    if (options.pdf.isEmpty() && !run.UnsettledJobs().isEmpty()) {
        if (options.noWait) {
            err << pendingText(int(run.UnsettledJobs().size())) << Qt::endl;
            return 0;
        }
        return waitForJobs(options.xh, run.Queue(), run.UnsettledJobs(), lease, err);
    }
    return 0;
}

} // namespace PrintCommands
