#include "app/CommandLine.h"

#include "templates/UntDocWriter.h"

#include <functional>

namespace CommandLine {

namespace {
struct Command
{
    const char *name;
    const char *synopsis;
    std::function<int(const QStringList &, QTextStream &, QTextStream &)> run;
};

// The commands of the program; each area adds its own line.
const std::vector<Command> &commands()
{
    static const std::vector<Command> list{
        {"edit-document", "edit-document 文件 [--zoom 百分比|page-width|full-page] [--screenshot 图片]",
         RunEditDocument},
    };
    return list;
}
} // namespace

Options parse(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--data-dir")) {
            if (i + 1 >= arguments.size()) {
                options.error = QStringLiteral("--data-dir 需要一个文件夹");
                return options;
            }
            options.dataDir = arguments.at(++i);
        } else if (arg.startsWith(QLatin1String("--data-dir="))) {
            options.dataDir = arg.mid(11);
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            options.showHelp = true;
        } else if (arg == QLatin1String("-v") || arg == QLatin1String("--version")) {
            options.showVersion = true;
        } else if (arg.startsWith(QLatin1Char('-')) && options.command.isEmpty()) {
            // Qt's own options (-platform, -style ...) are taken by QApplication.
            continue;
        } else {
            options.command = arguments.mid(i);
            break;
        }
    }
    if (!options.command.isEmpty() && !isCommand(options.command.first()))
        options.error = QStringLiteral("未知命令：") + options.command.first();
    return options;
}

bool isCommand(const QString &name)
{
    for (const Command &c : commands())
        if (name == QLatin1String(c.name))
            return true;
    return false;
}

int run(const QStringList &command, QTextStream &out, QTextStream &err)
{
    for (const Command &c : commands())
        if (command.first() == QLatin1String(c.name))
            return c.run(command.mid(1), out, err);
    err << QStringLiteral("未知命令：") << command.first() << Qt::endl;
    return 2;
}

QString usage()
{
    QString text = QStringLiteral("用法：scrivora [--data-dir 文件夹] [命令 参数...]\n\n"
                                  "不带命令时打开程序窗口。\n\n"
                                  "选项：\n"
                                  "  --data-dir 文件夹   数据库、字体文件和临时文件所在的文件夹\n"
                                  "                      （默认是程序所在文件夹，也可用环境变量 SCRIVORA_HOME 指定）\n"
                                  "  -h, --help          显示本帮助\n"
                                  "  -v, --version       显示版本\n");
    if (!commands().empty()) {
        text += QStringLiteral("\n命令：\n");
        for (const Command &c : commands())
            text += QStringLiteral("  ") + QString::fromUtf8(c.synopsis) + QLatin1Char('\n');
    }
    return text;
}

} // namespace CommandLine
