#include "app/CommandOptions.h"

#include "platform/ui/AppPaths.h"

#include <QCommandLineParser>

namespace CommandLine {

namespace {
// Qt's own options, which QApplication takes from the same command line.
const QStringList qtValueOptions{"platform",      "platformpluginpath", "platformtheme", "plugin",
                                 "qwindowgeometry", "qwindowicon",      "qwindowtitle",  "qwindowcolor",
                                 "session",       "display",            "style",         "stylesheet"};
const QStringList qtSwitches{"reverse", "widgetcount", "nograb", "dograb", "sync"};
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
        if (!parser.unknownOptionNames().isEmpty()) {
            const QString name = parser.unknownOptionNames().constFirst();
            options.error = QStringLiteral("未知选项：") + (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        } else {
            // The only options with values here are --data-dir and --screenshot.
            QString name = arguments.constLast();
            while (name.startsWith(QLatin1Char('-')))
                name.remove(0, 1);
            options.error = QStringLiteral("选项 --") + name + QStringLiteral(" 缺少参数值");
        }
        return options;
    }
    options.dataDir = parser.value(dataDir);
    options.screenshot = parser.value(screenshot);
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
    return run(arguments, out, err);
}

} // namespace CommandLine
