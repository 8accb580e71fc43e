/*
 * Implements the file helpers on POSIX calls. A write goes to an unforeseeable scratch name beside
 * the target, opened with O_EXCL and O_NOFOLLOW, written in full and fsynced. Only then does it
 * take the target's name, by link for a new file or by rename for a replacement. The folder is
 * then fsynced and the scratch name unlinked. Outside files are opened without blocking, and their
 * type is checked on the open descriptor. Fd closes descriptors on every return path, and failWith
 * turns errno into the error text.
 */
#include "data/FileSafety.h"

#include "data/DataLog.h"
#include "platform/ui/SystemErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace FileSafety {

namespace {
QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool failWith(QString *error, int errorNumber, const QString &path = QString())
{
    // The reason text, with ": path" after it when a path is given.
    if (error)
        *error =
            path.isEmpty() ? reasonText(errorNumber) : reasonText(errorNumber) + QStringLiteral("：") + path;
    return false;
}

// Closes a descriptor when it goes out of scope.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    // Hands the descriptor on so the destructor no longer closes it; openRegular returns its
    // descriptor this way.
    int release() { return std::exchange(m_fd, -1); }
    // Closes now; false (errno set) when the close reports a deferred write error.
    bool close()
    {
        // The descriptor is marked closed first, so the destructor never closes it a second time,
        // even when close fails.
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Opens a file from outside for reading, without blocking, so a pipe cannot hold the program
// before the check refuses it; -1 with the reason unless it is a regular file.
int openRegular(const QString &path, struct stat *st, QString *error)
{
    // fstat on the descriptor checks the very file that was opened, not whatever the name points
    // to afterwards.
    Fd fd(::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0 || ::fstat(fd.get(), st) != 0) {
        failWith(error, errno, path);
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        if (error)
            *error = QStringLiteral("不是普通文件：") + path;
        return -1;
    }
    return fd.release();
}

// Writes all of `size` bytes; false with errno set.
bool writeAll(int fd, const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        // A partial write resumes at the next byte and EINTR retries; a result of 0 ends in false
        // instead of looping forever.
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}
} // namespace

QString reasonText(int errorNumber)
{
    return SystemErrors::reasonText(errorNumber);
}

namespace {
// Opens a new scratch file beside `target`; the descriptor, with its name in *path, or -1 with
// errno set. A name that exists (a link planted there, say) is passed over for another.
int openScratch(const QString &target, QString *path)
{
    const QFileInfo info(target);
    const QDir folder = info.absoluteDir();
    const QString stem =
        QStringLiteral(".%1.%2-").arg(info.fileName()).arg(QCoreApplication::applicationPid());
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString random = QString::number(QRandomGenerator::system()->generate64(), 36);
        *path = folder.filePath(stem + random + QStringLiteral(".part"));
        const int fd =
            ::open(native(*path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only EEXIST tries another name, up to 16 times; any other error returns at once.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

const QRegularExpression &scratchPattern()
{
    // ".NAME.PID-RANDOM.part", with the journals the engine adds to a scratch database.
    static const QRegularExpression pattern(
        QStringLiteral("^\\..+\\.(\\d+)-[0-9a-z]+\\.part(-wal|-shm|-journal)?$"));
    return pattern;
}
} // namespace

QString createScratch(const QString &target, QString *error)
{
    QString path;
    // The descriptor is closed on return, and the empty file stays for the caller.
    Fd fd(openScratch(target, &path));
    if (fd.get() < 0) {
        failWith(error, errno, target);
        return {};
    }
    return path;
}

bool isProcessRunning(qint64 pid)
{
    // Signal 0 only probes. EPERM means the process exists under another user. Numbers of 0 and
    // below are refused, since kill would take them as groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

void removeStaleScratch(const QString &folder)
{
    const QDir dir(folder);
    // The glob is a coarse filter and the pattern decides: ".a.db.4321-k3.part-wal" is removed
    // once process 4321 is gone.
    const QStringList names =
        dir.entryList({QStringLiteral(".*.part*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = scratchPattern().match(name);
        if (match.hasMatch() && !isProcessRunning(match.captured(1).toLongLong()))
            ::unlink(native(dir.filePath(name)).constData());
    }
}

bool syncFile(const QString &path, QString *error)
{
    Fd fd(::open(native(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0)
        return failWith(error, errno, path);
    return true;
}

void syncFolder(const QString &folder)
{
    Fd fd(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Failure to open or sync the folder is ignored.
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

bool linkNew(const QString &from, const QString &to, QString *error)
{
    // link fails with EEXIST when `to` exists, even as a dangling link; this is what guards
    // writeNew.
    if (::link(native(from).constData(), native(to).constData()) != 0)
        return failWith(error, errno, to);
    syncFolder(QFileInfo(to).absolutePath());
    return true;
}

bool replaceFile(const QString &from, const QString &to, QString *error)
{
    // rename swaps the name in one step; when `to` is a link, the link itself is replaced.
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        return failWith(error, errno, to);
    syncFolder(QFileInfo(to).absolutePath());
    return true;
}

namespace {
// Writes a complete scratch file beside `target` and hands it to `place`.
bool writeThenPlace(const QString &target, const QByteArray &bytes, QString *error,
                    bool (*place)(const QString &, const QString &, QString *))
{
    QString scratch;
    bool ok = false;
    {
        Fd fd(openScratch(target, &scratch));
        if (fd.get() < 0)
            return failWith(error, errno, target);
        ok = writeAll(fd.get(), bytes.constData(), bytes.size()) && ::fsync(fd.get()) == 0;
        // close runs even after a failed write, so the descriptor is never left open.
        ok = fd.close() && ok;
        if (!ok)
            failWith(error, errno, target);
    }
    ok = ok && place(scratch, target, error);
    ::unlink(native(scratch).constData());
    return ok;
}
} // namespace

bool writeNew(const QString &target, const QByteArray &bytes, QString *error)
{
    // Cheap early answer; the link at the end is the real guard against a name taken meanwhile.
    struct stat st;
    // lstat, so a dangling link counts as taken.
    if (::lstat(native(target).constData(), &st) == 0)
        return failWith(error, EEXIST, target);
    return writeThenPlace(target, bytes, error, &linkNew);
}

bool writeReplacing(const QString &target, const QByteArray &bytes, QString *error)
{
    return writeThenPlace(target, bytes, error, &replaceFile);
}

bool isRegularFile(const QString &path, QString *error)
{
    struct stat st;
    if (::stat(native(path).constData(), &st) != 0)
        return failWith(error, errno, path);
    if (!S_ISREG(st.st_mode)) {
        if (error)
            *error = QStringLiteral("不是普通文件：") + path;
        return false;
    }
    return true;
}

bool readRegular(const QString &path, qint64 limit, QByteArray *bytes, QString *error, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    struct stat st;
    Fd fd(openRegular(path, &st, error));
    if (fd.get() < 0)
        return false;
    // The size comes from fstat on the opened descriptor.
    if (st.st_size > limit) {
        if (tooLarge)
            *tooLarge = true;
        if (error)
            *error = QStringLiteral("文件过大：") + path;
        return false;
    }
    QByteArray data;
    data.resize(qsizetype(st.st_size));
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd.get(), data.data() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failWith(error, errno, path);
        // If the file shrinks after fstat, reading stops at its end and the data is cut to what
        // was read; growth beyond that size is not read.
        if (n == 0)
            break;
        done += n;
    }
    data.truncate(qsizetype(done));
    *bytes = std::move(data);
    return true;
}

bool isWritable(const QString &path)
{
    return ::access(native(path).constData(), W_OK) == 0;
}

bool isNearlyFull(const QString &path)
{
    // The engine needs a few pages for its journal and shared index before it reads anything.
    constexpr unsigned long long Room = 256 * 1024;
    struct statvfs fs;
    // f_bavail counts the blocks open to unprivileged processes, and f_frsize gives their size; a
    // failing statvfs answers false.
    return ::statvfs(native(path).constData(), &fs) == 0 &&
           static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < Room;
}

bool copyNew(const QString &from, const QString &to, QString *error)
{
    struct stat st;
    Fd in(openRegular(from, &st, error));
    if (in.get() < 0)
        return false;
    bool ok = true;
    {
        // Created exclusive, owner-only and not through a link, so the unlink below can only
        // remove a file this call made.
        Fd out(::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.get() < 0)
            return failWith(error, errno, to);
        char buffer[64 * 1024];
        while (ok) {
            const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
            if (n == 0)
                break;
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0 && writeAll(out.get(), buffer, n);
        }
        ok = out.close() && ok;
        if (!ok)
            failWith(error, errno, to);
    }
    // A partial copy is removed, so nothing is left behind.
    if (!ok)
        ::unlink(native(to).constData());
    return ok;
}

} // namespace FileSafety
