/*
 * Builds the header's read-only places and full disks with mount, umount and chmod. As root,
 * TReadOnly bind-mounts the path onto itself and remounts that bind read-only, undoing the bind if
 * the remount fails. As any other user, it clears the write bits and counts as done only if
 * access() then denies writing. TSmallDisk mounts a tmpfs of the given size over a temporary
 * directory, and fill() writes 1 KiB blocks until a write falls short.
 */
#include "FileSystemLimits.h"

#include <QFile>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

namespace {
bool run(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("mount"), args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool unmount(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("umount"), {QStringLiteral("-l"), path});
    // -l detaches the mount even while something still holds it open.
    return p.waitForFinished(10000) && p.exitCode() == 0;
}
} // namespace

TReadOnly::TReadOnly(const QString &path) : m_path(path)
{
    if (::geteuid() == 0) {
        m_mounted = run({QStringLiteral("--bind"), path, path});
        if (m_mounted && !run({QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), path})) {
            unmount(path);
            m_mounted = false;
        }
        m_ok = m_mounted;
        return;
    }
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return;
    // Only the permission bits are kept, so the destructor can put them back; a saved value of 0
    // means nothing is restored.
    m_mode = int(st.st_mode & 07777);
    m_ok = ::chmod(QFile::encodeName(path).constData(), mode_t(m_mode & ~0222)) == 0 &&
           ::access(QFile::encodeName(path).constData(), W_OK) != 0;
}

TReadOnly::~TReadOnly()
{
    if (m_mounted)
        unmount(m_path);
    else if (m_mode)
        ::chmod(QFile::encodeName(m_path).constData(), mode_t(m_mode));
}

TSmallDisk::TSmallDisk(int kib)
{
    m_ok = m_dir.isValid() && ::geteuid() == 0 &&
           run({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                QStringLiteral("size=%1k").arg(kib), QStringLiteral("tmpfs"), m_dir.path()});
}

TSmallDisk::~TSmallDisk()
{
    if (m_ok)
        unmount(m_dir.path());
}

void TSmallDisk::fill(int leaveKib)
{
    QFile filler(m_dir.path() + QStringLiteral("/filler"));
    // Unbuffered, so each 1 KiB write reaches the file system and the first short write marks the
    // disk as full.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray block(1024, 'f');
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    if (leaveKib > 0)
        filler.resize(qMax<qint64>(0, filler.size() - qint64(leaveKib) * 1024));
}
