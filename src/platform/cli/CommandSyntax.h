#pragma once

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

// A file of a command that may be given as "-": the command's standard input or output.
enum class CommandStream { None, Input, Output };

// One command of the command line as its area declares it: the parser of its arguments, its line in
// `scrivora --help` and its own `scrivora COMMAND --help` are all built from this.
struct CommandArgument
{
    QString name; // as the synopsis shows it, e.g. "文件"
    QString description;
    bool optional = false;
    CommandStream stream = CommandStream::None;
};

struct CommandOption
{
    QString name;      // "sheet" for --sheet
    QString valueName; // empty: a switch that takes no value
    QString description;
    bool required = false;
    CommandStream stream = CommandStream::None;
};

struct CommandSyntax
{
    QString name;
    QString description;
    QList<CommandArgument> arguments;
    QList<CommandOption> options;

    // "print-task 任务编号 [--pdf 文件] [--unprinted]"
    QString synopsis() const;
    QString helpText() const;
};

// An option as the user typed it ("-hv", "--bogus"), for a message about it.
QString optionAsTyped(const QStringList &arguments, const QString &name);

// The arguments of one run of a command, read by a QCommandLineParser built from its syntax.
// Options take their value as "--opt value" or "--opt=value".
class CommandArgs
{
public:
    // Reads `arguments` (what follows the command's name). On an unknown option, a missing value, a
    // missing required option or a wrong number of arguments: false, with one complaint in `err`.
    bool parse(const CommandSyntax &syntax, const QStringList &arguments, QTextStream &err);

    bool helpRequested() const { return m_help; }
    bool isSet(const QString &option) const { return m_parser.isSet(option); }
    QString value(const QString &option) const { return m_parser.value(option); }
    QStringList positional() const { return m_parser.positionalArguments(); }

private:
    QCommandLineParser m_parser;
    bool m_help = false;
};
