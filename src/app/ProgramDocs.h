#pragma once

#include <QString>

// The manual page and the shell completion of the program, written at build time from the same
// command table as `scrivora --help`, so they never tell of options the program does not have.
namespace ProgramDocs {

// scrivora(1) in roff, UTF-8.
QString manPage(const QString &version, const QString &date);
// A bash completion script: commands, their options, and file names where a file is wanted.
QString bashCompletion();

} // namespace ProgramDocs
