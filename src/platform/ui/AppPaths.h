#pragma once

#include <QString>

// The program folder: where the database, the font files, the manual and scratch files live.
// It is the executable's folder unless --data-dir or SCRIVORA_HOME names another.
namespace AppPaths {

QString programDir();
void setProgramDir(const QString &dir);
// Picks the folder from the command line, the environment or the executable's place.
void initFromEnvironment(const QString &commandLineDir);
// Absolute path of a file in the program folder.
QString file(const QString &name);
// Folder of the executable, where the manual is delivered.
QString executableDir();

} // namespace AppPaths
