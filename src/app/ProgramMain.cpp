#include "app/AppGlobals.h"
#include "app/AppSetup.h"
#include "app/CommandLine.h"
#include "app/TScrivoraApp.h"
#include "app/UntMain.h"
#include "data/UntDbConnect.h"
#include "data/UntPUBFunc.h"
#include "platform/ui/AppPaths.h"
#include "platform/ui/DataFolderLock.h"
#include "platform/ui/UntRes.h"

#include <QTextStream>
#include <QScreen>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

// The whole program: its window and every command. The launcher hands over here unless it runs the
// command itself.
extern "C" Q_DECL_EXPORT int scrivora_main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine::Options options = CommandLine::parse(arguments);

    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!options.error.isEmpty()) {
        err << options.error << Qt::endl << CommandLine::usage();
        return 2;
    }
    AppSetup::setNames();
    if (options.showHelp) {
        AppPaths::use(AppPaths::choose(options.dataDir, qEnvironmentVariable("SCRIVORA_HOME"), AppPaths::executableDir()));
        out << CommandLine::usage();
        return 0;
    }
    if (options.showVersion) {
        out << "scrivora " << SCRIVORA_VERSION << Qt::endl;
        return 0;
    }
    // Commands need fonts and printing but no screen; "edit-document" opens a window.
    const bool windowCommand = !options.command.isEmpty() && options.command.first() == QLatin1String("edit-document");
    if (!options.command.isEmpty() && !windowCommand && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Without a desktop session Qt warns on every start; give it the folder it would pick anyway.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray dir = "/tmp/runtime-" + QByteArray::number(getuid());
        if (mkdir(dir.constData(), 0700) == 0 || errno == EEXIST)
            qputenv("XDG_RUNTIME_DIR", dir);
    }

    AppSetup::useChineseSystemLocale();
    TAppGlobals globals;
    // A command that draws nothing starts without the window system: no platform plugin, no font scan.
    if (!options.command.isEmpty() && !CommandLine::needsGui(options.command.first())) {
        QCoreApplication app(argc, argv);
        TScrivoraApp::configure();
        AppPaths::initFromEnvironment(options.dataDir);
        frmDbConnect->FormCreate();
        return CommandLine::run(options.command, out, err);
    }
    TScrivoraApp app(argc, argv);
    AppPaths::initFromEnvironment(options.dataDir);
    // The connection was pointed at the program folder before the folder was known.
    frmDbConnect->FormCreate();

    if (!options.command.isEmpty())
        return CommandLine::run(options.command, out, err);

    // One window per data folder, held until the window has closed. A maintenance command that
    // holds it for a moment is waited for.
    TDataFolderLock folderLock(frmDbConnect->databasePath());
    if (folderLock.tryLock(3000) == TDataFolderLock::TResult::HeldByOther) {
        err << TDataFolderLock::windowRunningText() << Qt::endl;
        // Nobody sees a box on a platform without a screen.
        if (QGuiApplication::platformName() != QLatin1String("offscreen") &&
            QGuiApplication::platformName() != QLatin1String("minimal"))
            PubFunc->ShowMsg(TDataFolderLock::windowRunningText());
        return 3;
    }

    // The picture holders come first: the main window takes its tab pictures from them.
    TFrmHISInhosRes inhosRes;
    FrmHISInhosRes = &inhosRes;
    TFrmDocRes docRes;
    FrmDocRes = &docRes;
    TFrmMain window;
    FrmMain = &window;
    window.show();
    if (!options.screenshot.isEmpty()) {
        // Without a window manager nothing maximises the window: give it the screen.
        if (QScreen *screen = window.screen(); screen && window.width() < screen->availableGeometry().width() - 100) {
            window.setWindowState(Qt::WindowNoState);
            window.setGeometry(screen->availableGeometry());
        }
        QTimer::singleShot(1500, &window, [&window, file = options.screenshot] {
            window.grab().save(file);
            QApplication::quit();
        });
    }
    const int status = app.exec();
    FrmMain = nullptr;
    return status;
}
