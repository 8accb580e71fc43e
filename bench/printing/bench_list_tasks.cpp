// bench_list_tasks DIR: writes DIR/<database> with 100,000 tasks spread over the last 365 days
// (10 recipients each; reused when present) and prints two pairs of commands to time against each
// other: `scrivora --data-dir DIR list-tasks` over the last 30 days and the bare SELECT behind it,
// run by the sqlite3 shell on the same file; then `list-tasks --json` over the whole year (every
// task) and `sqlite3 -json` of the same SELECT. The JSON rows are written as they are read: the
// program's peak memory stays that of the text form.
#include "BenchData.h"

#include "data/UntDbConnect.h"
#include "platform/ui/Clock.h"
#include "printing/TaskStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (app.arguments().size() != 2) {
        err << "usage: bench_list_tasks DIR" << Qt::endl;
        return 2;
    }
    const QString dir = QDir(app.arguments().at(1)).absolutePath();
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(Database::fileName());
    QString error;
    if (!BenchData::makeDatabase(path, BenchData::Size{}, &error)) {
        err << "cannot make the database: " << error << Qt::endl;
        return 1;
    }
    const QDate today = Clock::today();
    const QDate from = today.addDays(-30);
    QDateTime to(today, QTime(23, 59, 59));
    out << "scrivora --data-dir " << dir << " list-tasks --from " << from.toString(Qt::ISODate) << " --to "
        << today.toString(Qt::ISODate) << '\n';
    out << "sqlite3 " << path << " \"" << TaskStore::ListStatement(QDateTime(from, QTime(0, 0)), to, 2) << "\"\n";
    const QDate yearAgo = today.addDays(-366);
    out << "scrivora --data-dir " << dir << " list-tasks --json --from " << yearAgo.toString(Qt::ISODate)
        << " --to " << today.toString(Qt::ISODate) << '\n';
    out << "sqlite3 -json " << path << " \""
        << TaskStore::ListStatement(QDateTime(yearAgo, QTime(0, 0)), to, 2) << "\"\n";
    return 0;
}
