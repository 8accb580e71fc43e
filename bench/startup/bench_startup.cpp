// Start-up to the main window shown, on a database of 100,000 tasks and 1,000,000 recipients,
// and one GetData over 10,000 rows. Usage: bench_startup [DATA_DIR]
#include "BenchData.h"

#include "app/AppGlobals.h"
#include "app/TScrivoraApp.h"
#include "app/UntMain.h"
#include "data/UntADOData.h"
#include "platform/ui/AppPaths.h"
#include "platform/ui/UntRes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char **argv)
{
    // The offscreen platform is set only when the caller has not chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TAppGlobals globals;
    TScrivoraApp app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + QStringLiteral("/scrivora-bench");
    QDir().mkpath(dir);
    // The program directory is set before FormCreate and before the database path is read.
    AppPaths::setProgramDir(dir);
    frmDbConnect->FormCreate();
    QTextStream out(stdout);

    QString error;
    QElapsedTimer gen;
    gen.start();
    // Generating the data is timed on its own clock, so it is not counted in the start-up figure.
    if (!BenchData::makeDatabase(frmDbConnect->databasePath(), {}, &error)) {
        out << "cannot make the data: " << error << Qt::endl;
        return 1;
    }
    out << "data ready in " << gen.elapsed() << " ms" << Qt::endl;

    QElapsedTimer timer;
    timer.start();
    TFrmHISInhosRes res;
    // The global pointers refer to these stack objects. They are cleared at the end, before `res`
    // and `window` go out of scope.
    FrmHISInhosRes = &res;
    TFrmMain window;
    FrmMain = &window;
    window.show();
    // Pending events, including those from show(), are handled before the clock is read.
    QCoreApplication::processEvents();
    const qint64 startup = timer.elapsed();
    out << "start-up to main window shown: " << startup << " ms (goal < 1000)" << Qt::endl;

    const double getData = BenchData::bestOf(5, [] {
        ADOData->setSQLText(QStringLiteral("select * from Tab_Client where TaskID < 1000"));
        ADOData->GetData(frmDbConnect->con);
    });
    // The record count comes from the last of the five runs.
    out << "GetData over " << ADOData->data().recordCount() << " rows: " << getData << " ms (goal < 50)" << Qt::endl;
    FrmMain = nullptr;
    FrmHISInhosRes = nullptr;
    return 0;
}
