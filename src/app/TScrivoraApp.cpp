/*
 * The program's QApplication, which does the shared set-up when it is built and turns an exception
 * escaping event delivery into a logged warning plus an error box.
 */
#include "app/TScrivoraApp.h"

#include "app/AppSetup.h"
#include "data/DatabaseError.h"
#include "data/UntPUBFunc.h"
#include "platform/ui/UiLog.h"
#include "platform/ui/UntRes.h"

#include <QFont>

TScrivoraApp::TScrivoraApp(int &argc, char **argv) : QApplication(argc, argv)
{
    configure();
}

void TScrivoraApp::configure()
{
    AppSetup::configure();
    AppSetup::substituteFonts();
    // configure() is also called where the running application object may not be a QApplication;
    // the font and window icon are set only when it is one.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(12);
        QApplication::setFont(font);
        QApplication::setWindowIcon(TFrmHISInhosRes::icon(QStringLiteral("scrivora")));
    }
}

bool TScrivoraApp::notify(QObject *receiver, QEvent *event)
{
    try {
        // When an exception escapes, the warning names the receiver. The error box appears only
        // once PubFunc exists, and false reports the event as unhandled.
        return QApplication::notify(receiver, event);
    } catch (...) {
        const QString text = CaughtErrorText();
        qCWarning(lcUi) << "error escaped an event of" << receiver << text;
        if (PubFunc)
            PubFunc->ShowError(text);
    }
    return false;
}
