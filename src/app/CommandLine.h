#pragma once

#include "platform/cli/CommandSyntax.h"

#include <QList>
#include <QStringList>
#include <QTextStream>

// Commands run without a window (`scrivora list-tasks ...`). Each writes its result to `out`,
// its complaints to `err`, and returns the exit status.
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

// Reads the options that come before a command; a command and its own arguments are left for it.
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
