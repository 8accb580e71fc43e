#pragma once

#include "platform/cli/CommandSyntax.h"

#include <QStringList>
#include <QTextStream>
#include <functional>

// The program's own options and the running of one command: what every start needs before it
// knows which command it runs.
namespace CommandLine {

struct Options
{
    QString dataDir;
    QStringList command; // empty: start the program's window
    bool showHelp = false;
    bool showVersion = false;
    // Saves a picture of the main window into this file once it is shown, then quits.
    QString screenshot;
    QString error;
};

// Reads the options that come before a command; a command and its own arguments are left for it,
// unchecked.
Options readOptions(const QStringList &arguments);

using Runner = std::function<int(const QStringList &, QTextStream &, QTextStream &)>;
// Checks `arguments` against the command's syntax and answers --help the same way for every
// command; otherwise runs it.
int runCommand(const CommandSyntax &syntax, const Runner &run, const QStringList &arguments, QTextStream &out,
               QTextStream &err);

} // namespace CommandLine
