#pragma once

#include <QString>
#include <QStringList>

// The program's own font table: font files added for this session only (nothing is installed
// on the desktop). Every file keeps the id the font database gave it, so removing a file takes
// out exactly the families that file brought, even when another file shares a family name.
namespace FontRegistry {

// Adds a font file once; adding it again changes nothing (remove it first to load a new content).
// False when the file is missing or holds no font the database can read.
bool AddFontFile(const QString &path);
// Removes the file's fonts; nothing happens for a file that was not added.
void RemoveFontFile(const QString &path);
// Removes every file added (for a fresh font table, as at start-up).
void RemoveAll();
bool IsLoaded(const QString &path);
// Families of an added file; empty when it is not loaded.
QStringList FamiliesOf(const QString &path);
// Every family the program can set text in: the desktop's fonts and the added files.
QStringList InstalledFamilies();

// The families in `after` that are not in `before` (compared without regard to case), without
// the vertical-writing names that carry "@", one per line, in the order of `after`.
QString FindNewFamilies(const QStringList &before, const QStringList &after);
// Takes a new snapshot until a new family shows up, at most `tries` times.
QString NewFamiliesSince(const QStringList &before, int tries = 3);

// True when the bytes hold a font file the program can read.
bool IsFontData(const QByteArray &data);

} // namespace FontRegistry
