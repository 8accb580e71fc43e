#include "platform/ui/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace PrivateFiles {

namespace {
constexpr mode_t Private = 077;

mode_t &startUmask()
{
    // Read once, before the program changes it.
    static mode_t mask = [] {
        const mode_t current = ::umask(Private);
        ::umask(current);
        return current;
    }();
    return mask;
}
} // namespace

void restrictNewFiles()
{
    startUmask();
    ::umask(Private);
}

mode_t userUmask()
{
    return startUmask();
}

bool makeFolder(const QString &dir)
{
    const QString path = QDir::cleanPath(QDir(dir).absolutePath());
    if (QFileInfo(path).isDir())
        return true;
    // Only the folder itself is made private for certain; its parents are made as any folder.
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path && !QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        return false;
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        return QFileInfo(path).isDir();
    // mkdir's mode passes through the umask, which may take away the owner's rights too.
    return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

TUserUmask::TUserUmask() : m_restore(::umask(userUmask())) {}

TUserUmask::~TUserUmask()
{
    ::umask(m_restore);
}

} // namespace PrivateFiles
