#include "app/CommandOptions.h"

#include "platform/cli/StandardStreams.h"
#include "platform/ui/AppPaths.h"

#include <QCommandLineParser>

namespace CommandLine {

namespace {
// Qt's own options, which QApplication takes from the same command line.
const QStringList qtValueOptions{
    "platform",     "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "qwindowcolor",       "session",       "display", "style",           "stylesheet"};
const QStringList qtSwitches{"reverse", "widgetcount", "nograb", "dograb", "sync"};
} // namespace

namespace {
// The user's words for what the parser refused.
QString optionError(const QCommandLineParser &parser, const QStringList &arguments)
{
    if (!parser.unknownOptionNames().isEmpty())
        return QStringLiteral("未知选项：") +
               optionAsTyped(arguments, parser.unknownOptionNames().constFirst());
    // A switch given a value ("--help=x"), or a value option without one.
    const QStringList switches = QStringList{QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("v"),
                                             QStringLiteral("version")} +
                                 qtSwitches;
    for (const QString &arg : arguments.mid(1)) {
        if (!arg.startsWith(QLatin1Char('-')) || !arg.contains(QLatin1Char('=')))
            continue;
        QString name = arg.section(QLatin1Char('='), 0, 0);
        while (name.startsWith(QLatin1Char('-')))
            name.remove(0, 1);
        if (switches.contains(name))
            return QStringLiteral("选项 ") + optionAsTyped(arguments, name) + QStringLiteral(" 不带参数值");
    }
    QString name = arguments.constLast();
    while (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    return QStringLiteral("选项 --") + name.section(QLatin1Char('='), 0, 0) + QStringLiteral(" 缺少参数值");
}
} // namespace

Options readOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Everything after the command is the command's own.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QString(), QStringLiteral("文件夹"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"), QString(), QStringLiteral("文件"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOptions({dataDir, screenshot, help, version});
    for (const QString &name : qtValueOptions)
        parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("value")));
    for (const QString &name : qtSwitches)
        parser.addOption(QCommandLineOption(name));

    Options options;
    if (!parser.parse(arguments)) {
        // The folder named before the mistake, for the usage to name it.
        options.dataDir = parser.value(dataDir);
        options.error = optionError(parser, arguments);
        return options;
    }
    options.dataDir = parser.value(dataDir);
    options.screenshot = parser.value(screenshot);
    for (const QCommandLineOption *named : {&dataDir, &screenshot})
        if (parser.isSet(*named) && parser.value(*named).isEmpty())
            options.error =
                QStringLiteral("选项 --") + named->names().constFirst() + QStringLiteral(" 的值不能是空的");
    options.showHelp = parser.isSet(help);
    options.showVersion = parser.isSet(version);
    options.command = parser.positionalArguments();
    return options;
}

int runCommand(const CommandSyntax &syntax, const Runner &run, const QStringList &arguments, QTextStream &out,
               QTextStream &err)
{
    // Unknown options, missing values and --help are answered the same way for every command.
    CommandArgs args;
    if (!args.parse(syntax, arguments, err))
        return 2;
    if (args.helpRequested()) {
        out << syntax.helpText() << AppPaths::dataFolderNote();
        out.flush();
        return 0;
    }
    TStandardStreams streams;
    QStringList files = arguments;
    QString error;
    if (!streams.substitute(syntax, files, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    if (!streams.writesOutput())
        return run(files, out, err);
    // The file is what goes to standard output; the command's own report would break it.
    QString report;
    QTextStream quiet(&report);
    const int status = run(files, quiet, err);
    if (status == 0 && !streams.sendOutput(out, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    return status;
}

} // namespace CommandLine
