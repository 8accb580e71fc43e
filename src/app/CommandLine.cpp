#include "app/CommandLine.h"

#include "maintenance/MaintenanceCli.h"
#include "fonts/FontCommands.h"
#include "printing/PrintCommands.h"
#include "templates/TemplateCommands.h"
#include "printing/TaskCommands.h"
#include "customers/GroupCommands.h"
#include "customers/OrderSheet.h"
#include "templates/UntDocWriter.h"

#include <functional>

namespace CommandLine {

namespace {
struct Command
{
    const char *name;
    const char *synopsis;
    const char *description;
    std::function<int(const QStringList &, QTextStream &, QTextStream &)> run;
};

// The commands of the program; each area adds its own line.
const std::vector<Command> &commands()
{
    static const std::vector<Command> list{
        {"backup", "backup 文件", "备份数据库（不覆盖已有文件）", MaintenanceCli::backup},
        {"restore", "restore 文件", "用备份文件恢复数据库", MaintenanceCli::restore},
        {"check", "check", "检查数据库是否完好", MaintenanceCli::check},
        {"compact", "compact", "压缩数据库", MaintenanceCli::compact},
        {"clear-tasks", "clear-tasks --from 日期 --to 日期", "清理这段日期内创建的任务", MaintenanceCli::clearTasks},
        {"list-fonts", "list-fonts [--all]", "列出手写字体（--all：全部字体）", FontCommands::ListFonts},
        {"add-font", "add-font 名称 文件 [--system] [--comment 说明]", "把字体文件加入字体库", FontCommands::AddFont},
        {"new-group", "new-group 名称 [--remark 备注]", "新增网店分组", GroupCommands::NewGroup},
        {"list-groups", "list-groups", "列出网店分组", GroupCommands::ListGroups},
        {"new-template",
         "new-template --title 名称 --from 文件 [--page 纸张] [--landscape] [--margins 左,上,右,下] "
         "[--background 图片] [--print-background]",
         "用文档、HTML 或文本文件新建信件模板（纸张：A4、A5、16开 等或 宽x高 毫米；页边距为毫米）",
         TemplateCommands::NewTemplate},
        {"list-templates", "list-templates", "列出信件模板（编号、名称、默认、状态、内容）", TemplateCommands::ListTemplates},
        {"new-task", "new-task --sheet 文件 [--template 模板编号] [--group 分组编号]", "从订单表格新建打印任务",
         [](const QStringList &args, QTextStream &out, QTextStream &err) {
             return TaskCommands::NewTask(args, out, err);
         }},
        {"list-tasks", "list-tasks [--from 日期 --to 日期] [--status 0|1|2]", "列出打印任务（默认最近一天）",
         &TaskCommands::ListTasks},
        {"read-sheet", "read-sheet 文件", "显示订单表格的每一行订单（A 到 H 列，制表符分隔）",
         OrderSheet::runReadSheet},
        {"print-task",
         "print-task 任务编号 (--pdf 文件 | --printer 打印机) [--copies 份数] [--unprinted] "
         "[--background | --no-background]",
         "打印任务的全部信件（每位收信人一份）；--unprinted 只打印还没有打印的信件；"
         "--background / --no-background 本次打印或不打印信签",
         &PrintCommands::PrintTask},
        {"edit-document", "edit-document 文件 [--zoom 缩放]",
         "在窗口中编辑信件文档，Ctrl+S 保存（缩放：百分比、page-width 或 full-page）", RunEditDocument},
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
        } else if (arg == QLatin1String("--screenshot") && i + 1 < arguments.size()) {
            options.screenshot = arguments.at(++i);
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
                                  "  --screenshot 文件   窗口显示后保存一张截图并退出\n"
                                  "  -h, --help          显示本帮助\n"
                                  "  -v, --version       显示版本\n");
    if (!commands().empty()) {
        text += QStringLiteral("\n命令：\n");
        for (const Command &c : commands())
            text += QStringLiteral("  ") + QString::fromUtf8(c.synopsis) + QStringLiteral("\n      ") +
                    QString::fromUtf8(c.description) + QLatin1Char('\n');
    }
    return text;
}

} // namespace CommandLine
