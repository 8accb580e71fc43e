#include "app/AppSetup.h"

#include <QFont>
#include <QStringList>

// Apart from the rest of the set-up: the launcher's commands start without Qt Gui.
namespace AppSetup {

void substituteFonts()
{
    const QStringList serif{QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UKai CN")};
    const QStringList sans{QStringLiteral("Noto Sans CJK SC")};
    for (const char *name : {"宋体", "SimSun", "新宋体", "NSimSun", "仿宋", "FangSong"})
        QFont::insertSubstitutions(QString::fromUtf8(name), serif);
    for (const char *name : {"微软雅黑", "Microsoft YaHei", "黑体", "SimHei", "Tahoma", "MS Sans Serif"})
        QFont::insertSubstitutions(QString::fromUtf8(name), sans);
    QFont::insertSubstitutions(QStringLiteral("楷体"), {QStringLiteral("AR PL UKai CN")});
    QFont::insertSubstitutions(QStringLiteral("KaiTi"), {QStringLiteral("AR PL UKai CN")});
}

} // namespace AppSetup
