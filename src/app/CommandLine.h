#pragma once

#include "app/CommandOptions.h"

#include <QList>

// Commands run without a window (`scrivora list-tasks ...`). Each writes its result to `out`,
// its complaints to `err`, and returns the exit status.
namespace CommandLine {

// What a command needs besides the core: nothing but the database, text layout and fonts (no
// screen), or a window, which only the window module opens.
enum class TNeeds { Database, Text, Window };

struct TCommand
{
    const CommandSyntax &syntax;
    // Empty for a window command, and for a text command until the core provides it.
    Runner run;
    TNeeds needs;
};

// An option of the program itself, before any command.
struct TGlobalOption
{
    QStringList names; // "h", "help"
    QString valueName; // empty: a switch
    QString description;
};
const QList<TGlobalOption> &globalOptions();

// Every command, in the order of `scrivora --help`; each area declares its command beside its code.
const QList<TCommand> &commands();
const TCommand *find(const QString &name);
// The core's text commands are given their code by whoever links the core (TextCommands::provide).
void provide(const QString &name, const Runner &run);
bool isCommand(const QString &name);
// The program's options, and a command that is none of the program's as an error.
Options parse(const QStringList &arguments);
QList<const CommandSyntax *> syntaxes();
// Runs a command that opens no window; a window command, or a text command whose code was not
// provided, only answers --help here.
int run(const QStringList &command, QTextStream &out, QTextStream &err);
QString usage();
// Runs the command of `options` on the application the caller made: in the data folder the options
// name, with the database connection and the data layer's shared helper for the command's length.
int runInDataFolder(const Options &options, QTextStream &out, QTextStream &err);

} // namespace CommandLine
