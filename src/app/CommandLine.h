#pragma once

#include "app/CommandOptions.h"

#include <QList>

// Commands run without a window (`scrivora list-tasks ...`). Each writes its result to `out`,
// its complaints to `err`, and returns the exit status.
namespace CommandLine {

// The program's options, and a command that is none of the program's as an error.
Options parse(const QStringList &arguments);
bool isCommand(const QString &name);
// Whether the command needs the full application (fonts, printing, widgets); the others run on a
// core application, which starts in a fraction of the time.
bool needsGui(const QString &name);
// Every command's declaration, in the order of `scrivora --help`.
QList<const CommandSyntax *> syntaxes();
int run(const QStringList &command, QTextStream &out, QTextStream &err);
QString usage();

} // namespace CommandLine
