#pragma once

#include <QDateTime>
#include <QString>

class TADOConnection;

// Work on the database file as a whole. Every replacement of the file is atomic: the new
// content is written beside it and renamed over it, so an interruption leaves either the old
// or the new database, never a broken one.
namespace DataMaintenance {

// Messages of the maintenance commands.
inline const char16_t *const BusyPrinting = u"正在打印，请稍后再试！";

// Writes a consistent snapshot of the open database to `target`; refuses an existing file.
bool Backup(TADOConnection &con, const QString &target, QString *error = nullptr);

// True when `path` is a database holding the program's six tables.
bool IsProgramDatabase(const QString &path, QString *error = nullptr);

// Replaces the database of `con` by a copy of `source`, which must be a database of the program.
// The connection is closed around the replacement and open again afterwards.
bool Restore(TADOConnection &con, const QString &source, QString *error = nullptr);

enum class CompactResult { Compacted, EngineFailed, ReplaceFailed };
// Compacts the database of `con` into "temp.mdb" beside it and puts that in its place.
CompactResult Compact(TADOConnection &con, QString *error = nullptr);

// Deletes the tasks created on the days between `start` and `end` with their recipients.
bool ClearTasks(TADOConnection &con, const QDateTime &start, const QDateTime &end, QString *error = nullptr);

// Name of the compaction's intermediate file.
QString TempFileName();

} // namespace DataMaintenance
