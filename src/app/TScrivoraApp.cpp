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
    // Windows font names of stored letters and of the interface, mapped to fonts Debian ships.
    const QStringList serif{QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UKai CN")};
    const QStringList sans{QStringLiteral("Noto Sans CJK SC")};
    for (const char *name : {"宋体", "SimSun", "新宋体", "NSimSun", "仿宋", "FangSong"})
        QFont::insertSubstitutions(QString::fromUtf8(name), serif);
    for (const char *name : {"微软雅黑", "Microsoft YaHei", "黑体", "SimHei", "Tahoma", "MS Sans Serif"})
        QFont::insertSubstitutions(QString::fromUtf8(name), sans);
    QFont::insertSubstitutions(QStringLiteral("楷体"), {QStringLiteral("AR PL UKai CN")});
    QFont::insertSubstitutions(QStringLiteral("KaiTi"), {QStringLiteral("AR PL UKai CN")});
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
        return QApplication::notify(receiver, event);
    } catch (...) {
        const QString text = CaughtErrorText();
        qCWarning(lcUi) << "error escaped an event of" << receiver << text;
        if (PubFunc)
            PubFunc->ShowError(text);
    }
    return false;
}
