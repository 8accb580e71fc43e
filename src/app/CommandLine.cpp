#include "app/CommandLine.h"

#include "customers/GroupCommands.h"
#include "customers/OrderSheet.h"
#include "fonts/FontCommands.h"
#include "maintenance/MaintenanceCli.h"
#include "platform/cli/CommandSyntax.h"
#include "platform/ui/AppPaths.h"
#include "printing/PrintCommands.h"
#include "printing/TaskCommands.h"
#include "templates/TemplateCommands.h"
#include "templates/UntDocWriter.h"

namespace CommandLine {

namespace {
struct Command
{
    const CommandSyntax &syntax;
    Runner run;
};

// The commands of the program; each area declares a command's arguments and options beside its code.
const std::vector<Command> &commands()
{
    static const std::vector<Command> list{
        {MaintenanceCli::backupSyntax(), MaintenanceCli::backup},
        {MaintenanceCli::restoreSyntax(), MaintenanceCli::restore},
        {MaintenanceCli::checkSyntax(), MaintenanceCli::check},
        {MaintenanceCli::compactSyntax(), MaintenanceCli::compact},
        {MaintenanceCli::clearTasksSyntax(), MaintenanceCli::clearTasks},
        {FontCommands::ListFontsSyntax(), FontCommands::ListFonts},
        {FontCommands::AddFontSyntax(), FontCommands::AddFont},
        {GroupCommands::NewGroupSyntax(), GroupCommands::NewGroup},
        {GroupCommands::ListGroupsSyntax(), GroupCommands::ListGroups},
        {TemplateCommands::NewTemplateSyntax(), TemplateCommands::NewTemplate},
        {TemplateCommands::ListTemplatesSyntax(), TemplateCommands::ListTemplates},
        {TaskCommands::NewTaskSyntax(),
         [](const QStringList &args, QTextStream &out, QTextStream &err) {
             return TaskCommands::NewTask(args, out, err);
         }},
        {TaskCommands::ListTasksSyntax(), TaskCommands::ListTasks},
        {OrderSheet::readSheetSyntax(), OrderSheet::runReadSheet},
        {PrintCommands::PrintTaskSyntax(), PrintCommands::PrintTask},
        {EditDocumentSyntax(), RunEditDocument},
    };
    return list;
}

const Command *find(const QString &name)
{
    for (const Command &c : commands())
        if (name == c.syntax.name)
            return &c;
    return nullptr;
}

} // namespace

Options parse(const QStringList &arguments)
{
    Options options = readOptions(arguments);
    if (options.error.isEmpty() && !options.command.isEmpty() && !isCommand(options.command.first()))
        options.error = QStringLiteral("未知命令：") + options.command.first();
    return options;
}

bool isCommand(const QString &name)
{
    return find(name) != nullptr;
}

bool needsGui(const QString &name)
{
    // Reading commands that print text only; they open no box and draw nothing.
    return name != OrderSheet::readSheetSyntax().name && name != TaskCommands::ListTasksSyntax().name;
}

QList<const CommandSyntax *> syntaxes()
{
    QList<const CommandSyntax *> list;
    for (const Command &c : commands())
        list << &c.syntax;
    return list;
}

int run(const QStringList &command, QTextStream &out, QTextStream &err)
{
    const Command *c = find(command.first());
    if (!c) {
        err << QStringLiteral("未知命令：") << command.first() << Qt::endl;
        return 2;
    }
    return runCommand(c->syntax, c->run, command.mid(1), out, err);
}

QString usage()
{
    QString text = QStringLiteral("用法：scrivora [--data-dir 文件夹] [命令 参数...]\n\n"
                                  "不带命令时打开程序窗口。\n\n"
                                  "选项：\n"
                                  "  --data-dir 文件夹   数据库、字体文件和临时文件所在的文件夹\n"
                                  "                      （也可用环境变量 SCRIVORA_HOME 指定）\n"
                                  "  --screenshot 文件   窗口显示后保存一张截图并退出\n"
                                  "  -h, --help          显示本帮助\n"
                                  "  -v, --version       显示版本\n");
    text += QStringLiteral("\n命令（scrivora 命令 --help 显示命令的说明）：\n");
    for (const Command &c : commands())
        text += QStringLiteral("  ") + c.syntax.synopsis() + QStringLiteral("\n      ") + c.syntax.description +
                QLatin1Char('\n');
    return text + AppPaths::dataFolderNote();
}

} // namespace CommandLine
