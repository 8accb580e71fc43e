// The program's start. Listing tasks needs the database alone and runs here at once; the window and
// every other command live in the program's module, which brings the graphics, printing and
// spreadsheet libraries and is loaded only for them.
#include "app/AppSetup.h"
#include "app/CommandOptions.h"
#include "data/UntDbConnect.h"
#include "platform/ui/AppPaths.h"
#include "printing/TaskListCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTextStream>
#include <dlfcn.h>

namespace {

int listTasks(int argc, char **argv, const CommandLine::Options &options)
{
    AppSetup::setNames();
    AppSetup::useChineseSystemLocale();
    TfrmDbConnect connection;
    frmDbConnect = &connection;
    const auto forget = qScopeGuard([] { frmDbConnect = nullptr; });
    QCoreApplication app(argc, argv);
    AppSetup::configure();
    AppPaths::initFromEnvironment(options.dataDir);
    frmDbConnect->FormCreate();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return CommandLine::runCommand(TaskCommands::ListTasksSyntax(), TaskCommands::ListTasks, options.command.mid(1),
                                   out, err);
}

// Beside the program in the build tree; in its library folder once installed.
QString moduleFile()
{
    const QDir dir(AppPaths::executableDir());
    const QString beside = dir.filePath(QStringLiteral(SCRIVORA_MODULE));
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(dir.filePath(QStringLiteral(SCRIVORA_MODULE_DIR "/" SCRIVORA_MODULE)));
}

int runModule(int argc, char **argv)
{
    const QString file = moduleFile();
    void *module = dlopen(QFile::encodeName(file).constData(), RTLD_LAZY | RTLD_LOCAL);
    const auto entry = module ? reinterpret_cast<int (*)(int, char **)>(dlsym(module, "scrivora_main")) : nullptr;
    if (!entry) {
        QTextStream(stderr) << QStringLiteral("程序不完整，无法载入 ") << file << QStringLiteral("：")
                            << QString::fromLocal8Bit(dlerror()) << Qt::endl;
        return 1;
    }
    return entry(argc, argv);
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine::Options options = CommandLine::readOptions(arguments);
    if (options.error.isEmpty() && !options.showHelp && !options.showVersion && !options.command.isEmpty() &&
        options.command.first() == TaskCommands::ListTasksSyntax().name)
        return listTasks(argc, argv, options);
    return runModule(argc, argv);
}
