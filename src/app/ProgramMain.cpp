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
#include "templates/TemplateCommands.h"
#include "templates/UntDocWriter.h"

#include <QScreen>
#include <QTextStream>
#include <QTimer>

// The program's windows: the main window, or a command that opens one. The launcher has run
// everything else and checked the command line before it hands over here.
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
    AppSetup::provideRuntimeDir();
    AppSetup::useChineseSystemLocale();
    TAppGlobals globals;
    TScrivoraApp app(argc, argv);
    AppPaths::initFromEnvironment(options.dataDir);
    // The connection was pointed at the program folder before the folder was known.
    frmDbConnect->FormCreate();

    if (!options.command.isEmpty()) {
        if (options.command.first() == TemplateCommands::EditDocumentSyntax().name)
            return CommandLine::runCommand(TemplateCommands::EditDocumentSyntax(), RunEditDocument,
                                           options.command.mid(1), out, err);
        return CommandLine::run(options.command, out, err);
    }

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
        if (QScreen *screen = window.screen();
            screen && window.width() < screen->availableGeometry().width() - 100) {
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
