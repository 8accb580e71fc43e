#pragma once

#include <QLockFile>
#include <QString>

// One program window per data folder. The window holds a lock file beside the database for as
// long as it runs; commands that replace or rewrite the database take the same lock for their
// work, so neither can pull the file from under the other. A lock left by a program that was
// killed is taken over.
class TDataFolderLock
{
public:
    enum class TResult { Locked, HeldByOther, Unavailable };

    // The lock that guards `databasePath`: a file of the same name with ".lock" added.
    explicit TDataFolderLock(const QString &databasePath);
    ~TDataFolderLock();
    TDataFolderLock(const TDataFolderLock &) = delete;
    TDataFolderLock &operator=(const TDataFolderLock &) = delete;

    // Waits up to `timeoutMs` for a live holder to let go. Unavailable when no lock file can be
    // made there (a read-only folder): then nobody can hold one and the caller goes on.
    TResult tryLock(int timeoutMs = 0);
    bool isLocked() const;
    void unlock();

    static QString lockFilePath(const QString &databasePath);

    // The messages of a refused start or command.
    static QString windowRunningText();
    static QString databaseInUseText();

private:
    QLockFile m_lock;
};
