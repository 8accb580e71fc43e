#include "app/TScrivoraApp.h"

#include "app/UntRes.h"
#include "data/DatabaseError.h"
#include "data/UntPUBFunc.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

TScrivoraApp::TScrivoraApp(int &argc, char **argv) : QApplication(argc, argv)
{
    configure();
}

void TScrivoraApp::setNames()
{
    // The user's data folder of an installed program is named after these (~/.local/share/Scrivora).
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("Scrivora"));
}

void TScrivoraApp::configure()
{
    setNames();
    // Number and date texts never follow the desktop's locale.
    QLocale::setDefault(QLocale::c());
    // Windows font names of stored letters and of the interface, mapped to fonts Debian ships.
    const QStringList serif{QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UKai CN")};
    const QStringList sans{QStringLiteral("Noto Sans CJK SC")};
    for (const char *name : {"宋体", "SimSun", "新宋体", "NSimSun", "仿宋", "FangSong"})
        QFont::insertSubstitutions(QString::fromUtf8(name), serif);
    for (const char *name : {"微软雅黑", "Microsoft YaHei", "黑体", "SimHei", "Tahoma", "MS Sans Serif"})
        QFont::insertSubstitutions(QString::fromUtf8(name), sans);
    QFont::insertSubstitutions(QStringLiteral("楷体"), {QStringLiteral("AR PL UKai CN")});
    QFont::insertSubstitutions(QStringLiteral("KaiTi"), {QStringLiteral("AR PL UKai CN")});
    // Qt's own dialogs (file, printer, colour) speak Chinese like the rest of the program.
    static QTranslator qtTranslator;
    if (qtTranslator.isEmpty() &&
        qtTranslator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslator);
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
    } catch (const EDatabaseError &e) {
        if (PubFunc)
            PubFunc->ShowError(e.message());
    } catch (const std::exception &e) {
        if (PubFunc)
            PubFunc->ShowError(QString::fromUtf8(e.what()));
    }
    return false;
}
