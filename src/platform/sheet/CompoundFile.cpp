/*
 * Reads the streams of an OLE compound file held in memory. open() checks the header, gathers the
 * allocation table's sectors from the header and the DIFAT chain, and loads that table. It then
 * reads the directory through chain() and keeps the root's direct children, the mini stream and
 * the mini table. stream() and has() work only from that kept state; stream() reads small streams
 * from the mini stream in 64-byte sectors and the others from the file itself.
 */
#include "platform/sheet/CompoundFile.h"

#include <QtEndian>

namespace {

constexpr quint32 endOfChain = 0xFFFFFFFE;
constexpr quint32 noStream = 0xFFFFFFFF;

// Reads past either end give 0 rather than failing, so callers test values, not bounds.
quint16 u16(const QByteArray &b, qsizetype at)
{
    return at >= 0 && at + 2 <= b.size() ? qFromLittleEndian<quint16>(b.constData() + at) : 0;
}
quint32 u32(const QByteArray &b, qsizetype at)
{
    return at >= 0 && at + 4 <= b.size() ? qFromLittleEndian<quint32>(b.constData() + at) : 0;
}

QString damaged()
{
    return QStringLiteral("文件已损坏（OLE 复合文档结构不完整）");
}

} // namespace

// Follows the chain from `start` through `table`, sector k lying at base + k * sectorSize, and
// returns up to `size` bytes; *ok is true only when all `size` bytes were gathered.
QByteArray TCompoundFile::chain(const QByteArray &data, const std::vector<quint32> &table, quint32 start,
                                int sectorSize, qsizetype base, quint64 size, bool *ok) const
{
    *ok = false;
    QByteArray out;
    if (data.size() <= base)
        return out;
    // A sound chain visits each sector of the data once at most: more steps mean a loop.
    const size_t sectors = size_t((data.size() - base + sectorSize - 1) / sectorSize);
    // Caps the wanted size at what the data can hold, so a huge stored size cannot make the
    // reserve below exceed the file.
    size = std::min<quint64>(size, quint64(sectors) * quint64(sectorSize));
    // A chain of consecutive sectors (the usual case) is handed out without a copy.
    {
        quint32 sector = start;
        quint64 covered = 0;
        size_t steps = 0;
        // Example: start 3, size 1200, 512-byte sectors, table[3] = 4 and table[4] = 5: covered
        // grows 512, 1024, 1536, and the bytes come straight from base + 1536.
        while (covered < size && sector < table.size() && ++steps <= sectors) {
            const quint32 following = table[sector];
            covered += quint64(sectorSize);
            if (covered < size && following != sector + 1)
                break;
            sector = following;
        }
        const qsizetype at = base + qsizetype(start) * sectorSize;
        if (covered >= size && start < table.size() && at + qsizetype(size) <= data.size()) {
            *ok = true;
            return QByteArray::fromRawData(data.constData() + at, qsizetype(size));
        }
    }
    out.reserve(qsizetype(size));
    // Sized to the smaller of table and data, so a sector number past either fails the check
    // below.
    std::vector<bool> visited(std::min(table.size(), sectors), false);
    quint32 sector = start;
    while (quint64(out.size()) < size) {
        // A sector past the table or the data, or one met before (a loop), breaks the chain.
        if (sector >= visited.size() || visited[sector])
            return out;
        visited[sector] = true;
        const qsizetype at = base + qsizetype(sector) * sectorSize;
        if (at < 0 || at >= data.size())
            return out;
        // The file's last sector may be stored short.
        const qsizetype take = std::min<qsizetype>({qsizetype(sectorSize), data.size() - at,
                                                    qsizetype(size) - out.size()});
        out.append(data.constData() + at, take);
        sector = table[sector];
    }
    *ok = true;
    return out;
}

bool TCompoundFile::open(const QByteArray &file, QString *error)
{
    m_file = file;
    if (file.size() < 512 || !file.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        *error = damaged();
        return false;
    }
    // A shift of 9 gives 512-byte sectors, 12 gives 4096.
    const int shift = u16(file, 30);
    if (shift != 9 && shift != 12) {
        *error = damaged();
        return false;
    }
    m_sectorSize = 1 << shift;
    const int miniShift = u16(file, 32);
    const quint32 fatCount = u32(file, 44);
    const quint32 dirStart = u32(file, 48);
    m_miniCutoff = u32(file, 56);
    const quint32 miniFatStart = u32(file, 60);
    quint32 difatSector = u32(file, 68);
    // Sector k starts at (k + 1) * sectorSize: the header takes the first sector's place.
    const qsizetype base = m_sectorSize;
    const qsizetype sectors = (file.size() - base + m_sectorSize - 1) / m_sectorSize;
    // Mini sectors must be 64 bytes, the size stream() passes to chain().
    if (miniShift != 6 || fatCount == 0 || qsizetype(fatCount) > sectors + 1) {
        *error = damaged();
        return false;
    }

    // The allocation table's own sectors: 109 listed in the header, the rest in a chain of DIFAT sectors.
    std::vector<quint32> fatSectors;
    fatSectors.reserve(fatCount);
    for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(u32(file, 76 + i * 4));
    // A DIFAT sector's last four bytes link to the next, so a 512-byte sector lists 127 table
    // sectors.
    const int perDifat = m_sectorSize / 4 - 1;
    qsizetype difatSteps = 0;
    while (fatSectors.size() < fatCount && difatSector < endOfChain) {
        const qsizetype at = base + qsizetype(difatSector) * m_sectorSize;
        // The step count stops a DIFAT chain that loops.
        if (++difatSteps > sectors || at + m_sectorSize > file.size()) {
            *error = damaged();
            return false;
        }
        for (int i = 0; i < perDifat && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(u32(file, at + i * 4));
        difatSector = u32(file, at + qsizetype(perDifat) * 4);
    }
    m_fat.clear();
    m_fat.reserve(fatSectors.size() * size_t(m_sectorSize / 4));
    for (const quint32 s : fatSectors) {
        const qsizetype at = base + qsizetype(s) * m_sectorSize;
        // Values from endOfChain - 3 upward are markers, not sector numbers.
        if (s >= endOfChain - 3 || at + m_sectorSize > file.size()) {
            // Writers list more table sectors than the file needs: the rest are free.
            if (s == noStream && !m_fat.empty())
                break;
            *error = damaged();
            return false;
        }
        for (int i = 0; i < m_sectorSize / 4; ++i)
            m_fat.push_back(u32(file, at + i * 4));
    }

    // The directory has no stored length: its chain runs to its end.
    bool ok = false;
    const QByteArray dir =
        chain(file, m_fat, dirStart, m_sectorSize, base, quint64(m_fat.size()) * quint64(m_sectorSize), &ok);
    if (dir.size() < 128) {
        *error = damaged();
        return false;
    }
    const qsizetype entries = dir.size() / 128;
    // Each directory entry is 128 bytes: the name in UTF-16 with its byte count at 64, the type at
    // 66, the start sector at 116 and the size at 120.
    auto entryAt = [&](quint32 index) {
        Entry e;
        const qsizetype at = qsizetype(index) * 128;
        // The byte count includes the terminating zero; at most 64 bytes, 32 units, are read.
        const int nameBytes = std::min<int>(u16(dir, at + 64), 64);
        for (int i = 0; i + 1 < nameBytes; i += 2) {
            const quint16 c = u16(dir, at + i);
            if (!c)
                break;
            e.name += QChar(c);
        }
        e.type = quint8(dir.at(at + 66));
        e.start = u32(dir, at + 116);
        e.size = u32(dir, at + 120);
        if (m_sectorSize == 4096) // version 4 keeps a 64-bit size
            e.size |= quint64(u32(dir, at + 124)) << 32;
        return e;
    };
    const Entry root = entryAt(0);
    if (root.type != 5) {
        *error = damaged();
        return false;
    }

    // The root's children form a tree through the left, right and child links; a visited mark stops loops.
    m_top.clear();
    std::vector<bool> seen(size_t(entries), false);
    // Starts at the root's child link; only each entry's left (68) and right (72) links are
    // followed, so only the root's direct children are gathered.
    std::vector<quint32> pending{u32(dir, 76)};
    while (!pending.empty()) {
        const quint32 index = pending.back();
        pending.pop_back();
        // noStream and any other index past the directory end a branch.
        if (index >= quint32(entries) || seen[index])
            continue;
        seen[index] = true;
        m_top.push_back(entryAt(index));
        const qsizetype at = qsizetype(index) * 128;
        pending.push_back(u32(dir, at + 68));
        pending.push_back(u32(dir, at + 72));
    }

    // The mini stream (the root's data) and its table hold the small streams.
    m_miniFat.clear();
    m_miniStream.clear();
    if (root.size > 0 && root.start < endOfChain) {
        m_miniStream = chain(file, m_fat, root.start, m_sectorSize, base, root.size, &ok);
        // The mini table has no stored length either and is read to its chain's end.
        const QByteArray table = chain(file, m_fat, miniFatStart, m_sectorSize, base,
                                       quint64(m_fat.size()) * quint64(m_sectorSize), &ok);
        m_miniFat.reserve(size_t(table.size() / 4));
        for (qsizetype at = 0; at + 4 <= table.size(); at += 4)
            m_miniFat.push_back(u32(table, at));
    }
    return true;
}

bool TCompoundFile::has(const QString &name) const
{
    // Matches an entry of any type, storage or stream.
    for (const Entry &e : m_top)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray TCompoundFile::stream(const QStringList &names, QString *error) const
{
    for (const QString &name : names) {
        for (const Entry &e : m_top) {
            // Names are tried in the order given; for each, the first stream entry with that name
            // wins.
            if (e.type != 2 || e.name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            bool ok = false;
            QByteArray data;
            if (e.size == 0)
                return data;
            // Example: with a cutoff of 4096, a 4000-byte stream comes from the mini stream
            // (64-byte sectors, base 0); a 4096-byte one comes from the file.
            if (e.size < m_miniCutoff)
                data = chain(m_miniStream, m_miniFat, e.start, 64, 0, e.size, &ok);
            else
                data = chain(m_file, m_fat, e.start, m_sectorSize, m_sectorSize, e.size, &ok);
            if (!ok) {
                *error = damaged();
                return {};
            }
            return data;
        }
    }
    return {};
}
