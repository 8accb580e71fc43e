#pragma once

#include <QString>
#include <QTemporaryDir>

// Real file-system limits for tests. Root ignores permissions, so for root a read-only place is
// a read-only bind mount and a full disk a small tmpfs; a normal user gets permissions, and a
// full disk only where mounting is allowed. ok() is false when the machine offers neither: the
// test then skips.

// Makes a file or folder read-only for this process until destroyed.
class TReadOnly
{
public:
    explicit TReadOnly(const QString &path);
    ~TReadOnly();
    TReadOnly(const TReadOnly &) = delete;
    TReadOnly &operator=(const TReadOnly &) = delete;
    bool ok() const { return m_ok; }

private:
    QString m_path;
    bool m_mounted = false;
    bool m_ok = false;
    int m_mode = 0;
};

// A small empty file system of `kib` KiB, for full-disk cases.
class TSmallDisk
{
public:
    explicit TSmallDisk(int kib);
    ~TSmallDisk();
    TSmallDisk(const TSmallDisk &) = delete;
    TSmallDisk &operator=(const TSmallDisk &) = delete;
    bool ok() const { return m_ok; }
    QString path() const { return m_dir.path(); }
    // Fills the remaining space with one file, leaving about `leaveKib` KiB free.
    void fill(int leaveKib = 0);

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};
