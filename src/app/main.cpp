// The program's start. The commands that need the database alone run here; those that lay out
// text are in the text module (Qt Gui, printing) and the window in the window module (widgets):
// each is loaded only for what needs it, since those libraries take longer to load than most
// commands take to run.
#include "app/AppSetup.h"
#include "app/CommandLine.h"
#include "platform/cli/NativeNames.h"
#include "platform/ui/AppPaths.h"
#include "platform/ui/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <dlfcn.h>

namespace {

int runCommand(int argc, char **argv, const CommandLine::Options &options)
{
    AppSetup::setNames();
    AppSetup::useChineseSystemLocale();
    QCoreApplication app(argc, argv);
    AppSetup::configure();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return CommandLine::runInDataFolder(options, out, err);
}

// Beside the program in the build tree; in its library folder once installed.
QString moduleFile(const QString &name)
{
    const QDir dir(AppPaths::executableDir());
    const QString beside = dir.filePath(name);
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(dir.filePath(QStringLiteral(SCRIVORA_MODULE_DIR "/") + name));
}

int runModule(const QString &name, const char *entryName, int argc, char **argv)
{
    const QString file = moduleFile(name);
    void *module = dlopen(QFile::encodeName(file).constData(), RTLD_LAZY | RTLD_LOCAL);
    const auto entry = module ? reinterpret_cast<int (*)(int, char **)>(dlsym(module, entryName)) : nullptr;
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
    // Every file the program writes holds buyers' data or may: the database, its journals, backups,
    // letters as PDF, scratch files.
    PrivateFiles::restrictNewFiles();
    // Every part of the program reads the arguments from here on, the modules too.
    argv = NativeNames::reachable(argc, argv);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine::Options options = CommandLine::parse(arguments);

    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!options.error.isEmpty() || options.showHelp) {
        // The usage ends with the folder this command line would use.
        AppSetup::setNames();
        AppPaths::use(AppPaths::choose(options.dataDir, qEnvironmentVariable("SCRIVORA_HOME"),
                                       AppPaths::executableDir()));
        if (!options.error.isEmpty()) {
            err << options.error << Qt::endl << CommandLine::usage();
            return 2;
        }
        out << CommandLine::usage();
        return 0;
    }
    if (options.showVersion) {
        out << "scrivora " << SCRIVORA_VERSION << Qt::endl;
        return 0;
    }
    const CommandLine::TCommand *command =
        options.command.isEmpty() ? nullptr : CommandLine::find(options.command.first());
    if (command && command->needs == CommandLine::TNeeds::Database)
        return runCommand(argc, argv, options);
    if (command && command->needs == CommandLine::TNeeds::Text)
        return runModule(QStringLiteral(SCRIVORA_TEXT_MODULE), "scrivora_text_main", argc, argv);
    return runModule(QStringLiteral(SCRIVORA_MODULE), "scrivora_main", argc, argv);
}
