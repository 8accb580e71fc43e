#pragma once

#include <QString>
#include <chrono>

// Data for benchmarks: a database in `path` with `tasks` print tasks spread over the last
// `days` days, each with `recipientsPerTask` recipients, a few templates, fonts and groups.
// An existing file of the same size is reused.
namespace BenchData {

struct Size
{
    int tasks = 100000;
    int recipientsPerTask = 10;
    int days = 365;
};

bool makeDatabase(const QString &path, const Size &size, QString *error);

// Resident and peak memory of the process, in MB.
struct Memory
{
    double rss = 0;
    double peak = 0;
};
Memory memoryMB();

// Milliseconds taken by `work`, best of `runs`.
template <typename F> double bestOf(int runs, F &&work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

} // namespace BenchData
