#pragma once

#include <QString>

// A run printed to a PDF file writes beside the target and puts the file in place only when it
// is complete, so a killed run or a full disk never leaves a broken PDF under the user's name.
namespace RunPdfFile {

// Creates the scratch file a run writes for `target`: in the same folder, so the rename is one
// step, under a name nobody can foresee. Scratch files of ended runs there are removed first.
// Empty when the folder cannot take it: the writer then fails and the run says so.
QString ScratchFor(const QString &target);
// True when `path` holds a whole PDF: it ends with its trailer and the cross-reference table
// it points at is there.
bool IsWhole(const QString &path);
// Checks the scratch file, flushes it to the disk and renames it over `target`. On failure the
// scratch file is removed and `reason` names the cause ("磁盘空间不足" on a full disk).
[[nodiscard]] bool Commit(const QString &scratch, const QString &target, QString *reason);

} // namespace RunPdfFile
