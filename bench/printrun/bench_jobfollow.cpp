// Following the jobs of large runs: one look at every stored job not yet settled, as the window
// does every few seconds and a run does while it waits for room. Prints the CPU time of one look
// with `jobs` jobs pending at the scheduler, the Get-Jobs requests it sends, and the share of a
// core that costs at the window's pace (one look every 3 s).
// Needs root and cupsd: a scheduler of its own, with a held queue that keeps every job pending.
// Run: ./bench_jobfollow [jobs (10000)] [--polls N (20)]; with --polls 0 it only sets up, for a
// paired comparison of the whole process.
#include "PrivateCups.h"

#include "data/UntDbConnect.h"
#include "printing/CupsJobs.h"
#include "printing/JobFollow.h"
#include "printing/JobStore.h"
#include "printing/JobWatch.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

namespace {
double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int jobs = 10000;
    int polls = 20;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--polls") && i + 1 < args.size())
            polls = args.at(++i).toInt();
        else if (args.at(i).toInt() > 0)
            jobs = args.at(i).toInt();
    }

    TPrivateCups cups;
    QString why;
    if (!cups.start(0, &why) || !cups.addHeldQueue(QStringLiteral("bench"))) {
        std::fprintf(stderr, "no scheduler: %s\n", qPrintable(why));
        return 1;
    }
    QTemporaryDir dir;
    TADOConnection con(dir.filePath(QStringLiteral("Quillpost.mdb")));
    CupsJobs::TConnection submit;
    const QByteArray document("%!PS\n");
    QString error;
    if (!JobStore::EnsureTable(con, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    con.database().transaction();
    for (int i = 0; i < jobs; ++i) {
        const int id =
            submit.Submit(QStringLiteral("bench"), QStringLiteral("收信人%1").arg(i), document, {}, &error);
        if (id <= 0) {
            std::fprintf(stderr, "job %d refused: %s\n", i, qPrintable(error));
            return 1;
        }
        if (!JobStore::Add(con,
                           {QStringLiteral("bench"), id, 1, {i + 1, QStringLiteral("D%1").arg(i), false}},
                           &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    con.database().commit();

    CupsJobs::TConnection follow;
    JobFollow::TPoll poll;
    JobFollow::Poll(con, follow, &poll); // connects; not counted
    const int requestsBefore = follow.Requests();
    const double cpuBefore = processCpuMs();
    for (int p = 0; p < polls; ++p) {
        if (!JobFollow::Poll(con, follow, &poll)) {
            std::fprintf(stderr, "poll failed: %s\n", qPrintable(poll.error));
            return 1;
        }
    }
    if (polls > 0) {
        const double perPoll = (processCpuMs() - cpuBefore) / polls;
        const int interval = TJobWatch::NextInterval(3000, perPoll);
        std::printf(
            "%d jobs pending: %.2f ms CPU per look, %.2f Get-Jobs requests per look, %.3f %% of a core "
            "at one look every 3 s; the window looks every %d ms: %.3f %% of a core\n",
            int(poll.unsettled.value(QStringLiteral("bench")).size()), perPoll,
            double(follow.Requests() - requestsBefore) / polls, perPoll / 3000.0 * 100.0, interval,
            perPoll / interval * 100.0);
    }
    return 0;
}
