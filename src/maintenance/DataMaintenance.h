#pragma once

#include <QDateTime>
#include <QString>

class TADOConnection;

// Work on the database file as a whole. Restore and compaction change the live database in one
// transaction of the engine, so an interruption leaves the old or the new data and connections
// of other programs never write to a file that was replaced under them. Backups are written
// under a scratch name and appear only when complete.
namespace DataMaintenance {

// Messages of the maintenance commands.
inline const char16_t *const BusyPrinting = u"正在打印，请稍后再试！";

// Writes a consistent snapshot of the open database to `target`; refuses an existing file.
[[nodiscard]] bool Backup(TADOConnection &con, const QString &target, QString *error = nullptr);

// True when `path` is a database holding the program's six tables.
[[nodiscard]] bool IsProgramDatabase(const QString &path, QString *error = nullptr);

// Replaces the data of `con` by that of `source`, which must be a database of the program.
[[nodiscard]] bool Restore(TADOConnection &con, const QString &source, QString *error = nullptr);

// The refusal of a database file this user may not write.
QString ReadOnlyFile();

enum class CompactResult { Compacted, EngineFailed, ReadOnly };
// Compacts the database of `con` in place; a leftover "temp.mdb" beside it is removed.
CompactResult Compact(TADOConnection &con, QString *error = nullptr);

// Deletes the tasks created on the days between `start` and `end` with their recipients.
[[nodiscard]] bool ClearTasks(TADOConnection &con, const QDateTime &start, const QDateTime &end, QString *error = nullptr);

// Name of the compaction's intermediate file.
QString TempFileName();

} // namespace DataMaintenance
