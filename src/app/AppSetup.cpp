#include "app/AppSetup.h"

#include "platform/ui/QtTextsZh.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace AppSetup {

void setNames()
{
    // The user's data folder of an installed program is named after these (~/.local/share/Scrivora).
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("Scrivora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SCRIVORA_VERSION));
}

void useChineseSystemLocale()
{
    qputenv("LC_ALL", "zh_CN.UTF-8");
}

void configure()
{
    setNames();
    // The program speaks Chinese whatever the desktop's locale: Qt's dialogs take month and day names
    // from the default locale. Numbers keep the plain form they had (no group separators).
    QLocale chinese(QLocale::Chinese, QLocale::China);
    chinese.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(chinese);
    // Qt's own dialogs (file, printer, colour) speak Chinese like the rest of the program.
    static QTranslator qtTranslator;
    if (qtTranslator.isEmpty() &&
        qtTranslator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslator);
    // Texts Qt's translation lacks; installed last, so it is asked first and answers only for those.
    static TQtTextsZh gaps;
    static const bool gapsInstalled = QCoreApplication::installTranslator(&gaps);
    Q_UNUSED(gapsInstalled);
}

void provideRuntimeDir()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QByteArray dir = "/tmp/runtime-" + QByteArray::number(getuid());
    if (mkdir(dir.constData(), 0700) == 0 || errno == EEXIST)
        qputenv("XDG_RUNTIME_DIR", dir);
}

} // namespace AppSetup
