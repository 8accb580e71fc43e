#include "platform/ui/AppPaths.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString &storedDir()
{
    static QString dir;
    return dir;
}
} // namespace

namespace AppPaths {

QString executableDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString programDir()
{
    if (storedDir().isEmpty())
        return executableDir();
    return storedDir();
}

void setProgramDir(const QString &dir)
{
    storedDir() = dir.isEmpty() ? QString() : QDir(dir).absolutePath();
}

void initFromEnvironment(const QString &commandLineDir)
{
    QString dir = commandLineDir;
    if (dir.isEmpty())
        dir = qEnvironmentVariable("SCRIVORA_HOME");
    if (!dir.isEmpty())
        QDir().mkpath(dir);
    setProgramDir(dir);
}

QString file(const QString &name)
{
    return QDir(programDir()).filePath(name);
}

} // namespace AppPaths
