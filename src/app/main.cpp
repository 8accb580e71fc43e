// The program's start. Every command runs here on the core; the window lives in the program's
// module, which brings the widget and printing libraries and is loaded only to open a window.
#include "app/AppSetup.h"
#include "app/CommandLine.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "platform/ui/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTextStream>
#include <dlfcn.h>
#include <memory>

namespace {

// A command on an application of the kind it needs: the database alone starts without the
// graphics stack; text layout needs fonts but never a screen.
int runCommand(int argc, char **argv, const CommandLine::Options &options, const CommandLine::TCommand &command)
{
    AppSetup::setNames();
    AppSetup::useChineseSystemLocale();
    std::unique_ptr<QCoreApplication> app;
    if (command.needs == CommandLine::TNeeds::Text) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        AppSetup::provideRuntimeDir();
        app = std::make_unique<QGuiApplication>(argc, argv);
        AppSetup::substituteFonts();
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    AppSetup::configure();
    AppPaths::initFromEnvironment(options.dataDir);

    TADOData data;
    TfrmDbConnect connection;
    ADOData = &data;
    frmDbConnect = &connection;
    const auto forget = qScopeGuard([] {
        frmDbConnect = nullptr;
        ADOData = nullptr;
    });
    frmDbConnect->FormCreate();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return CommandLine::run(options.command, out, err);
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
    const CommandLine::Options options = CommandLine::parse(arguments);

    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!options.error.isEmpty()) {
        AppSetup::setNames();
        err << options.error << Qt::endl << CommandLine::usage();
        return 2;
    }
    if (options.showHelp) {
        AppSetup::setNames();
        AppPaths::use(AppPaths::choose(options.dataDir, qEnvironmentVariable("SCRIVORA_HOME"), AppPaths::executableDir()));
        out << CommandLine::usage();
        return 0;
    }
    if (options.showVersion) {
        out << "scrivora " << SCRIVORA_VERSION << Qt::endl;
        return 0;
    }
    if (!options.command.isEmpty()) {
        const CommandLine::TCommand *command = CommandLine::find(options.command.first());
        if (command && command->needs != CommandLine::TNeeds::Window)
            return runCommand(argc, argv, options, *command);
    }
    return runModule(argc, argv);
}
