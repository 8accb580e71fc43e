#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// The streams of an OLE compound file (the container of .xls workbooks). Every sector number, chain
// and size is checked against the file: a damaged or looping chain ends the reading with an error,
// never a read outside the bytes.
class TCompoundFile
{
public:
    // False with a Chinese reason when the header or the allocation table does not hold together.
    [[nodiscard]] bool open(const QByteArray &file, QString *error);
    // The first of `names` (compared without case) among the streams at the top of the file; null
    // when there is none. `error` is set when the stream exists but its chain is broken. The bytes
    // may point into the file's: they are valid while this object and the file's bytes live.
    QByteArray stream(const QStringList &names, QString *error) const;
    // Whether a stream or storage of this name sits at the top of the file.
    bool has(const QString &name) const;

private:
    struct Entry
    {
        QString name;
        int type = 0; // 1 storage, 2 stream, 5 root
        quint32 start = 0;
        quint64 size = 0;
    };
    QByteArray chain(const QByteArray &data, const std::vector<quint32> &table, quint32 start, int sectorSize,
                     qsizetype base, quint64 size, bool *ok) const;

    QByteArray m_file;
    int m_sectorSize = 512;
    quint32 m_miniCutoff = 4096;
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    QByteArray m_miniStream;
    std::vector<Entry> m_top; // entries directly under the root
};
