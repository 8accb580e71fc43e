/*
 * Keeps a session-wide map from each added font file's absolute path to the id QFontDatabase gave
 * it, so a file is added once, removed by its own id and asked for its own families. Every
 * function looks up through keyOf, so relative and absolute spellings of one file share one entry.
 * New families are found by comparing case-folded snapshots of QFontDatabase::families() taken
 * before and after a load, retried with event processing in between.
 */
#include "fonts/FontRegistry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QRawFont>
#include <QSet>

namespace {
// Absolute file path -> id in the font database.
QHash<QString, int> &loadedFiles()
{
    // Function-local static, built on first use; it is the only state the functions below share.
    static QHash<QString, int> files;
    return files;
}

QString keyOf(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}
} // namespace

namespace FontRegistry {

bool AddFontFile(const QString &path)
{
    const QString key = keyOf(path);
    // Returns before touching the database, so the id recorded at the first load stays the one
    // RemoveFontFile later uses.
    if (loadedFiles().contains(key))
        return true;
    if (!QFileInfo(key).isFile())
        return false;
    const int id = QFontDatabase::addApplicationFont(key);
    if (id < 0)
        return false;
    loadedFiles().insert(key, id);
    return true;
}

void RemoveFontFile(const QString &path)
{
    const auto it = loadedFiles().find(keyOf(path));
    if (it == loadedFiles().end())
        return;
    QFontDatabase::removeApplicationFont(it.value());
    loadedFiles().erase(it);
}

void RemoveAll()
{
    for (const int id : std::as_const(loadedFiles()))
        QFontDatabase::removeApplicationFont(id);
    loadedFiles().clear();
}

bool IsLoaded(const QString &path)
{
    return loadedFiles().contains(keyOf(path));
}

QStringList FamiliesOf(const QString &path)
{
    const auto it = loadedFiles().constFind(keyOf(path));
    if (it == loadedFiles().constEnd())
        return {};
    return QFontDatabase::applicationFontFamilies(it.value());
}

QStringList InstalledFamilies()
{
    return QFontDatabase::families();
}

QString FindNewFamilies(const QStringList &before, const QStringList &after)
{
    QSet<QString> known;
    for (const QString &name : before)
        known.insert(name.toCaseFolded());
    QStringList found;
    for (const QString &name : after) {
        if (name.contains(QLatin1Char('@')) || known.contains(name.toCaseFolded()))
            continue;
        found << name;
    }
    return found.join(QLatin1Char('\n')).trimmed();
}

QString NewFamiliesSince(const QStringList &before, int tries)
{
    QString found;
    // Stops at the first non-empty result: with tries = 3 the list is read at most three times,
    // and events are processed only before the second and third reads.
    for (int i = 0; i < tries && found.isEmpty(); ++i) {
        // Let windows that follow the font database catch up before looking again.
        if (i > 0 && QCoreApplication::instance())
            QCoreApplication::processEvents();
        found = FindNewFamilies(before, InstalledFamilies());
    }
    return found;
}

bool IsFontData(const QByteArray &data)
{
    if (data.isEmpty())
        return false;
    // The 12 is only the pixel size needed to build the raw font; validity and a non-empty family
    // name decide the result.
    const QRawFont font(data, 12);
    return font.isValid() && !font.familyName().isEmpty();
}

} // namespace FontRegistry
