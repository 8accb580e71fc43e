#pragma once

#include <QByteArray>
#include <QString>

// File operations that leave either the old or the complete new file behind, never a partial
// one, and that do not follow links planted where the program writes. Failures come back as
// false with the system's reason in *error, in the user's words where there are any.
namespace FileSafety {

// The user's words for a system error number ("磁盘空间不足" for a full disk).
QString reasonText(int errorNumber);

// Creates an empty scratch file in the folder of `target` under a name nobody can foresee
// (".NAME.PID-RANDOM.part"), never through a link or over an existing file, readable by this
// user only. Returns its name, or an empty string with the reason.
QString createScratch(const QString &target, QString *error);
// Removes the scratch files in `folder` (and the journals of scratch databases) whose process
// has ended: a killed program leaves them, and nothing else ever will.
void removeStaleScratch(const QString &folder);
// True when a process of this number runs.
bool isProcessRunning(qint64 pid);

// Flushes a written file to the disk.
[[nodiscard]] bool syncFile(const QString &path, QString *error);
// Flushes a folder's entries (a rename or link in it) to the disk.
void syncFolder(const QString &folder);

// Gives the complete file `from` the name `to`, which must not exist (not even as a link);
// `from` stays and is the caller's to remove.
[[nodiscard]] bool linkNew(const QString &from, const QString &to, QString *error);
// Renames `from` over `to` in one step.
[[nodiscard]] bool replaceFile(const QString &from, const QString &to, QString *error);

// Writes `bytes` as the new file `target` (refused when the name exists, even as a link);
// nothing is left behind on failure.
[[nodiscard]] bool writeNew(const QString &target, const QByteArray &bytes, QString *error);

// Writes `bytes` as `target`, replacing a file of that name; a link of that name is replaced
// itself, never written through. Nothing is left behind on failure.
[[nodiscard]] bool writeReplacing(const QString &target, const QByteArray &bytes, QString *error);

// True when `path` names a regular file (a link to one counts). Pipes and devices would block
// or never end, so files from outside are opened only after this check.
[[nodiscard]] bool isRegularFile(const QString &path, QString *error = nullptr);
// The whole of a regular file of at most `limit` bytes; false with the reason otherwise.
// `tooLarge` is set when the file is bigger than the limit.
[[nodiscard]] bool readRegular(const QString &path, qint64 limit, QByteArray *bytes, QString *error,
                               bool *tooLarge = nullptr);

// True when this process may write the file.
bool isWritable(const QString &path);
// True when the file system holding `path` has next to no room left for this process.
bool isNearlyFull(const QString &path);

// Copies the regular file `from` to the new file `to` (refused when the name exists, even as a
// link); nothing is left behind on failure.
[[nodiscard]] bool copyNew(const QString &from, const QString &to, QString *error);

} // namespace FileSafety
