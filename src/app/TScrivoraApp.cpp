#include "app/TScrivoraApp.h"

#include "app/UntRes.h"
#include "data/DatabaseError.h"
#include "data/UntPUBFunc.h"
#include "platform/ui/QtTextsZh.h"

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

void TScrivoraApp::useChineseSystemLocale()
{
    qputenv("LC_ALL", "zh_CN.UTF-8");
}

void TScrivoraApp::configure()
{
    setNames();
    // The program speaks Chinese whatever the desktop's locale: Qt's dialogs take month and day names
    // from the default locale. Numbers keep the plain form they had (no group separators).
    QLocale chinese(QLocale::Chinese, QLocale::China);
    chinese.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(chinese);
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
    // Texts Qt's translation lacks; installed last, so it is asked first and answers only for those.
    static TQtTextsZh gaps;
    static const bool gapsInstalled = QCoreApplication::installTranslator(&gaps);
    Q_UNUSED(gapsInstalled);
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
