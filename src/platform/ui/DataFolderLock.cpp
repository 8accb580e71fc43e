/*
 * Wraps a QLockFile beside the database, turning its outcome into three cases: held by this
 * object, held by another live process, or impossible to create.
 */
#include "platform/ui/DataFolderLock.h"

TDataFolderLock::TDataFolderLock(const QString &databasePath) : m_lock(lockFilePath(databasePath))
{
    // A window holds the lock for days: only a holder that no longer runs makes it stale.
    m_lock.setStaleLockTime(0);
}

TDataFolderLock::~TDataFolderLock() = default;

// For example shop.db gives shop.db.lock.
QString TDataFolderLock::lockFilePath(const QString &databasePath)
{
    return databasePath + QStringLiteral(".lock");
}

TDataFolderLock::TResult TDataFolderLock::tryLock(int timeoutMs)
{
    // A lock this object already holds counts as taken without asking QLockFile again.
    if (m_lock.isLocked())
        return TResult::Locked;
    if (m_lock.tryLock(timeoutMs))
        return TResult::Locked;
    // Only LockFailedError means a live holder; permission and other errors become Unavailable.
    return m_lock.error() == QLockFile::LockFailedError ? TResult::HeldByOther : TResult::Unavailable;
}

bool TDataFolderLock::isLocked() const
{
    return m_lock.isLocked();
}

void TDataFolderLock::unlock()
{
    m_lock.unlock();
}

QString TDataFolderLock::windowRunningText()
{
    return QStringLiteral("程序已经在运行！");
}

QString TDataFolderLock::databaseInUseText()
{
    return QStringLiteral("数据库正在被程序窗口使用，请先关闭程序窗口！");
}
