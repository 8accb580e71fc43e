/*
 * Decides which folder holds the program's data and remembers it for the rest of the run. choose
 * weighs the command line, SCRIVORA_HOME and the executable's place. initFromEnvironment creates
 * the chosen folder and hands it to use, which records the folder for programDir and file, and the
 * whole choice for dataFolderNote. An empty stored folder means the executable's folder, looked up
 * afresh on each call.
 */
#include "platform/ui/AppPaths.h"

#include "platform/ui/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

#include <unistd.h>

namespace {
// Empty until setProgramDir is given a folder; use leaves it empty for the executable's own
// folder.
QString &storedDir()
{
    static QString dir;
    return dir;
}

QString installedShareDir(const QString &executableDir)
{
    return QDir(executableDir).absoluteFilePath(QStringLiteral("../share/scrivora"));
}

// The choice made at start, for --help to tell.
std::optional<AppPaths::Choice> &storedChoice()
{
    static std::optional<AppPaths::Choice> choice;
    return choice;
}
} // namespace

namespace AppPaths {

// Prefers Qt's answer; without an application object it follows the /proc/self/exe link, and
// failing that takes the current folder.
QString executableDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // --help is answered before the application object exists.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists())
        return QFileInfo(self.canonicalFilePath()).absolutePath();
    return QDir::currentPath();
}

// Both tests must hold: a share/scrivora folder one level up, and no help.html beside the
// executable, so a copy that carries its manual along counts as not installed.
bool isInstalled(const QString &executableDir)
{
    return QFileInfo(installedShareDir(executableDir)).isDir() &&
           !QFileInfo::exists(QDir(executableDir).filePath(QStringLiteral("help.html")));
}

// Precedence runs command line, environment, executable folder, then user folder, and an empty
// string counts as not given. Relative folders are made absolute against the current folder, so
// --data-dir work run from /tmp gives /tmp/work.
Choice choose(const QString &commandLineDir, const QString &environmentDir, const QString &executableDir)
{
    if (!commandLineDir.isEmpty())
        return {QDir(commandLineDir).absolutePath(), Source::CommandLine};
    if (!environmentDir.isEmpty())
        return {QDir(environmentDir).absolutePath(), Source::Environment};
    // An installed program never writes into its own folder, even run by root.
    if (!isInstalled(executableDir) && ::access(QFile::encodeName(executableDir).constData(), W_OK) == 0)
        return {executableDir, Source::ExecutableFolder};
    return {QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), Source::UserFolder};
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

void use(const Choice &choice)
{
    setProgramDir(choice.source == Source::ExecutableFolder ? QString() : choice.dir);
    storedChoice() = choice;
}

void initFromEnvironment(const QString &commandLineDir)
{
    const Choice choice = choose(commandLineDir, qEnvironmentVariable("SCRIVORA_HOME"), executableDir());
    if (choice.source != Source::ExecutableFolder)
        PrivateFiles::makeFolder(choice.dir);
    use(choice);
}

// Before use has run, the choice is worked out again without a command-line folder.
QString dataFolderNote()
{
    const Choice choice =
        storedChoice().value_or(choose({}, qEnvironmentVariable("SCRIVORA_HOME"), executableDir()));
    QString why;
    switch (choice.source) {
    case Source::CommandLine:
        why = QStringLiteral("由 --data-dir 指定");
        break;
    case Source::Environment:
        why = QStringLiteral("由环境变量 SCRIVORA_HOME 指定");
        break;
    case Source::ExecutableFolder:
        why = QStringLiteral("程序所在文件夹");
        break;
    case Source::UserFolder:
        why = QStringLiteral("用户的应用数据文件夹");
        break;
    }
    return QStringLiteral("\n数据文件夹：") + QDir::toNativeSeparators(choice.dir) + QStringLiteral("（") +
           why + QStringLiteral("）\n");
}

QString file(const QString &name)
{
    return QDir(programDir()).filePath(name);
}

QString helpFile()
{
    const QString dir = executableDir();
    const QString beside = QDir(dir).filePath(QStringLiteral("help.html"));
    if (QFileInfo::exists(beside) || !isInstalled(dir))
        return beside;
    return QDir(installedShareDir(dir)).filePath(QStringLiteral("help.html"));
}

} // namespace AppPaths
