/*
 * Keeps one list of every command, each with its syntax, its code and what it needs, built once on
 * first use. Text commands start without code until provide fills it in by name. parse and run
 * look commands up in the list; run wraps each in runCommand, so a command without code still
 * answers --help. runInDataFolder points the global data helpers at local objects for exactly one
 * command.
 */
#include "app/CommandLine.h"

#include "customers/GroupCommands.h"
#include "customers/OrderSheet.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "fonts/FontCommands.h"
#include "maintenance/MaintenanceCli.h"
#include "platform/cli/CommandSyntax.h"
#include "platform/ui/AppPaths.h"
#include "printing/PrintCommands.h"
#include "printing/TaskCommands.h"
#include "templates/TemplateCommands.h"

#include <QScopeGuard>

namespace CommandLine {

namespace {
// The list is mutable and static so that provide can fill in runners after it is built; entries
// are never added or removed, so pointers into it stay valid.
QList<TCommand> &table()
{
    using enum TNeeds;
    static QList<TCommand> list{
        {MaintenanceCli::backupSyntax(), MaintenanceCli::backup, Database},
        {MaintenanceCli::restoreSyntax(), MaintenanceCli::restore, Database},
        {MaintenanceCli::checkSyntax(), MaintenanceCli::check, Database},
        {MaintenanceCli::compactSyntax(), MaintenanceCli::compact, Database},
        {MaintenanceCli::clearTasksSyntax(), MaintenanceCli::clearTasks, Database},
        {FontCommands::ListFontsSyntax(), {}, Text},
        {FontCommands::AddFontSyntax(), {}, Text},
        {GroupCommands::NewGroupSyntax(), GroupCommands::NewGroup, Database},
        {GroupCommands::ListGroupsSyntax(), GroupCommands::ListGroups, Database},
        {TemplateCommands::NewTemplateSyntax(), {}, Text},
        {TemplateCommands::ListTemplatesSyntax(), {}, Text},
        {TaskCommands::NewTaskSyntax(),
         [](const QStringList &args, QTextStream &out, QTextStream &err) {
             return TaskCommands::NewTask(args, out, err);
         },
         Database},
        {TaskCommands::ListTasksSyntax(), TaskCommands::ListTasks, Database},
        {OrderSheet::readSheetSyntax(), OrderSheet::runReadSheet, Database},
        {PrintCommands::PrintTaskSyntax(), {}, Text},
        {TemplateCommands::EditDocumentSyntax(), {}, Window},
    };
    return list;
}
} // namespace

const QList<TCommand> &commands()
{
    return table();
}

void provide(const QString &name, const Runner &run)
{
    // Every entry with that name gets the runner; an unknown name changes nothing.
    for (TCommand &c : table())
        if (name == c.syntax.name)
            c.run = run;
}

const TCommand *find(const QString &name)
{
    for (const TCommand &c : commands())
        if (name == c.syntax.name)
            return &c;
    return nullptr;
}

bool isCommand(const QString &name)
{
    return find(name) != nullptr;
}

Options parse(const QStringList &arguments)
{
    Options options = readOptions(arguments);
    // An unknown command is reported only when the options themselves parsed without error and a
    // command was given.
    if (options.error.isEmpty() && !options.command.isEmpty() && !isCommand(options.command.first()))
        options.error = QStringLiteral("未知命令：") + options.command.first();
    return options;
}

QList<const CommandSyntax *> syntaxes()
{
    QList<const CommandSyntax *> list;
    for (const TCommand &c : commands())
        list << &c.syntax;
    return list;
}

int run(const QStringList &command, QTextStream &out, QTextStream &err)
{
    // The command list must not be empty; its first word is the command's name.
    const TCommand *c = find(command.first());
    if (!c) {
        err << QStringLiteral("未知命令：") << command.first() << Qt::endl;
        return 2;
    }
    // Stands in for a command without code: it names the command and returns 1.
    const Runner elsewhere = [name = command.first()](const QStringList &, QTextStream &, QTextStream &err) {
        err << QStringLiteral("命令 %1 不能在这里运行，请用 scrivora %1 运行").arg(name) << Qt::endl;
        return 1;
    };
    // Only the arguments after the command's name reach runCommand.
    return runCommand(c->syntax, c->run ? c->run : elsewhere, command.mid(1), out, err);
}

const QList<TGlobalOption> &globalOptions()
{
    static const QList<TGlobalOption> options{
        {{QStringLiteral("data-dir")},
         QStringLiteral("文件夹"),
         QStringLiteral("数据库、字体文件和临时文件所在的文件夹（也可用环境变量 SCRIVORA_HOME 指定）")},
        {{QStringLiteral("screenshot")},
         QStringLiteral("文件"),
         QStringLiteral("窗口显示后保存一张截图并退出")},
        {{QStringLiteral("h"), QStringLiteral("help")}, {}, QStringLiteral("显示本帮助")},
        {{QStringLiteral("v"), QStringLiteral("version")}, {}, QStringLiteral("显示版本")},
    };
    return options;
}

QString usage()
{
    QString text = QStringLiteral("用法：scrivora [--data-dir 文件夹] [命令 参数...]\n\n"
                                  "不带命令时打开程序窗口。\n\n"
                                  "选项：\n");
    // Chinese characters take two columns on a terminal.
    const auto width = [](const QString &t) {
        // Code points from U+1100 up count as two columns; for example "--data-dir" and its
        // three-character Chinese value measure 10 + 1 + 6 = 17, leaving 3 spaces of padding.
        qsizetype w = 0;
        for (const QChar c : t)
            w += c.unicode() >= 0x1100 ? 2 : 1;
        return w;
    };
    for (const TGlobalOption &o : globalOptions()) {
        QStringList names;
        for (const QString &name : o.names)
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString left = names.join(QStringLiteral(", "));
        if (!o.valueName.isEmpty())
            left += QLatin1Char(' ') + o.valueName;
        // Pads the option column to 20 columns, with at least two spaces when the option is wider.
        text += QStringLiteral("  ") + left +
                QString(std::max<qsizetype>(2, 20 - width(left)), QLatin1Char(' ')) + o.description +
                QLatin1Char('\n');
    }
    text += QStringLiteral("\n命令（scrivora 命令 --help 显示命令的说明）：\n");
    for (const TCommand &c : commands())
        text += QStringLiteral("  ") + c.syntax.synopsis() + QStringLiteral("\n      ") +
                c.syntax.description + QLatin1Char('\n');
    return text + AppPaths::dataFolderNote();
}

int runInDataFolder(const Options &options, QTextStream &out, QTextStream &err)
{
    // Fixes the data folder before the data helper and the connection are made.
    AppPaths::initFromEnvironment(options.dataDir);
    TADOData data;
    TfrmDbConnect connection;
    // The process-wide pointers refer to these local objects only while the command runs.
    ADOData = &data;
    frmDbConnect = &connection;
    // Declared after the objects, so it runs first on every return path and clears the pointers
    // before the objects are destroyed.
    const auto forget = qScopeGuard([] {
        frmDbConnect = nullptr;
        ADOData = nullptr;
    });
    // The connection is set up before the command runs.
    frmDbConnect->FormCreate();
    return run(options.command, out, err);
}

} // namespace CommandLine
