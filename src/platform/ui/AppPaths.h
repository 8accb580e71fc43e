#pragma once

#include <QString>

// The program folder: where the database, the font files and scratch files live. It is the
// executable's folder when the program may write there (a copy run from its own folder keeps its
// data beside it); an installed program keeps them in the user's application data folder instead.
// --data-dir or SCRIVORA_HOME name another folder and win over both.
namespace AppPaths {

enum class Source { CommandLine, Environment, ExecutableFolder, UserFolder };

struct Choice
{
    QString dir;
    Source source = Source::ExecutableFolder;
};

// Which folder holds the data, from the command line's folder, SCRIVORA_HOME and where the
// executable lies. Creates nothing.
Choice choose(const QString &commandLineDir, const QString &environmentDir, const QString &executableDir);

QString programDir();
void setProgramDir(const QString &dir);
// Uses the chosen folder without creating it.
void use(const Choice &choice);
// Picks the folder from the command line, the environment or the executable's place, and creates it.
void initFromEnvironment(const QString &commandLineDir);
// The closing line of `--help`: the folder in use and why.
QString dataFolderNote();
// Absolute path of a file in the program folder.
QString file(const QString &name);
// Folder of the executable.
QString executableDir();
// The manual: beside the executable, or where an installation puts it.
QString helpFile();
// True when the executable sits in an installed tree (bin/ with share/scrivora/ beside it).
bool isInstalled(const QString &executableDir);

} // namespace AppPaths
