/*
 * Extracts the workbook stream from an OLE compound file and reads from its BIFF records whether
 * the file is encrypted, how many sheets it has, which sheet is active and the saved results of
 * that sheet's formula cells. workbookStream walks the header, the FAT with its DIFAT chain, the
 * directory and, for small streams, the mini FAT. It checks each sector against the file's size
 * and caps each chain walk so that a looping chain ends. scan reads the file, takes that stream
 * and requires isSound to accept it before making one pass over the globals and one over the
 * active sheet's records. The small readers return 0 past the buffer, so a truncated field reads
 * as zero instead of outside the data.
 */
#include "platform/sheet/BiffScan.h"

#include "platform/sheet/CellText.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

namespace {

// Little-endian reads that return 0 unless the whole field lies inside the buffer; the record
// parsers below rely on this to read short records without a length check of their own.
quint16 u16(const QByteArray &b, qsizetype at)
{
    return at >= 0 && at + 2 <= b.size() ? qFromLittleEndian<quint16>(b.constData() + at) : 0;
}
quint8 u8(const QByteArray &b, qsizetype at)
{
    return at >= 0 && at < b.size() ? quint8(b.at(at)) : 0;
}
quint32 u32(const QByteArray &b, qsizetype at)
{
    return at >= 0 && at + 4 <= b.size() ? qFromLittleEndian<quint32>(b.constData() + at) : 0;
}

// FAT entry value that ends a chain; every chain walk in this file stops on it.
constexpr quint32 endOfChain = 0xFFFFFFFE;

// Follows a sector chain; stops at a loop, a sector outside the file or the size asked for.
QByteArray readChain(const QByteArray &file, const std::vector<quint32> &fat, quint32 start, int sectorSize,
                     qint64 size, qsizetype base)
{
    QByteArray out;
    quint32 sector = start;
    size_t steps = 0;
    while (sector != endOfChain && out.size() < size) {
        // steps counts the sectors visited: a chain longer than the FAT must revisit a sector, so
        // it is treated as a loop and the whole read fails with an empty array.
        if (sector >= fat.size() || ++steps > fat.size())
            return {};
        // base is the offset of sector 0: one sector past the start for the file, whose header
        // fills the first sector, and 0 for mini sectors read out of the mini stream.
        const qsizetype at = base + qsizetype(sector) * sectorSize;
        if (at < 0 || at + sectorSize > file.size())
            return {};
        out.append(file.constData() + at, sectorSize);
        sector = fat[sector];
    }
    // A chain that ends before `size` bytes is refused; otherwise the last sector's slack is cut,
    // e.g. size 1000 with 512-byte sectors reads two sectors (1024 bytes) and truncates to 1000.
    if (out.size() < size)
        return {};
    out.truncate(qsizetype(size));
    return out;
}

// An XLUnicodeString (BIFF8) at `at`; `withLength16` for a 16-bit character count.
QString biffString(const QByteArray &b, qsizetype at, bool withLength16 = true)
{
    // Reads the 16- or 8-bit character count, then the flags byte. The rich text and phonetic
    // flags only add header fields to step over, because the runs and phonetic data that follow
    // the characters are never read.
    const int count = withLength16 ? u16(b, at) : u8(b, at);
    at += withLength16 ? 2 : 1;
    const quint8 flags = u8(b, at);
    ++at;
    if (flags & 0x08)
        at += 2; // rich text runs count
    if (flags & 0x04)
        at += 4; // phonetic block size
    if (flags & 0x01) {
        // Flag 0x01 means two bytes per character; the count is clipped to what remains, so a
        // count of 10 with 7 bytes left gives 3 characters.
        const qsizetype bytes = std::min<qsizetype>(qsizetype(count) * 2, b.size() - at);
        if (bytes <= 0)
            return {};
        QString s(bytes / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes / 2; ++i)
            s[i] = QChar(u16(b, at + i * 2));
        return s;
    }
    // Otherwise one byte per character, read as Latin-1; when the skipped header fields run past
    // the record, the remainder is negative and the result is empty.
    const qsizetype bytes = std::min<qsizetype>(count, b.size() - at);
    return bytes > 0 ? QString::fromLatin1(b.constData() + at, bytes) : QString();
}

// Maps a formula's error byte to the text shown for it; any code not listed becomes #ERROR.
QString errorText(int code)
{
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    case 0x2A:
        return QStringLiteral("#N/A");
    default:
        return QStringLiteral("#ERROR");
    }
}

} // namespace

namespace BiffScan {

QByteArray workbookStream(const QByteArray &file)
{
    // Files shorter than the 512-byte header or lacking the eight-byte signature are refused.
    if (file.size() < 512 || !file.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return {};
    // The sector size is stored as a power of two; only 512- and 4096-byte sectors are accepted,
    // and mini sectors must be 64 bytes, matching the fixed 64 passed to readChain at the end.
    const int shift = u16(file, 30);
    if (shift != 9 && shift != 12)
        return {};
    const int sectorSize = 1 << shift;
    const int miniShift = u16(file, 32);
    if (miniShift != 6)
        return {};
    const quint32 fatCount = u32(file, 44);
    const quint32 dirStart = u32(file, 48);
    const quint32 miniCutoff = u32(file, 56);
    const quint32 miniFatStart = u32(file, 60);
    quint32 difatSector = u32(file, 68);
    // Sectors after the header, counting a partial last one: a 1600-byte file with 512-byte
    // sectors gives (1600 - 512) / 512 + 1 = 3.
    const qsizetype totalSectors = (file.size() - sectorSize) / sectorSize + 1;
    // A FAT needing more sectors than the file holds is refused; this also bounds fatSectors and
    // the FAT built from it by the file's size.
    if (fatCount == 0 || qsizetype(fatCount) > totalSectors)
        return {};

    // FAT sector numbers: 109 in the header, the rest in the DIFAT chain.
    std::vector<quint32> fatSectors;
    for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(u32(file, 76 + i * 4));
    int difatSteps = 0;
    // Each DIFAT sector holds sectorSize / 4 - 1 FAT sector numbers followed by the next DIFAT
    // sector; difatSteps caps the walk at the sector count so that a looping chain ends.
    while (fatSectors.size() < fatCount && difatSector != endOfChain && ++difatSteps <= totalSectors) {
        const qsizetype at = qsizetype(sectorSize) * (qsizetype(difatSector) + 1);
        if (at + sectorSize > file.size())
            return {};
        const int perSector = sectorSize / 4 - 1;
        for (int i = 0; i < perSector && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(u32(file, at + i * 4));
        difatSector = u32(file, at + perSector * 4);
    }
    // The FAT concatenates all FAT sectors: entry n is the sector that follows sector n in its
    // chain.
    std::vector<quint32> fat;
    fat.reserve(fatSectors.size() * size_t(sectorSize / 4));
    for (const quint32 s : fatSectors) {
        const qsizetype at = qsizetype(sectorSize) * (qsizetype(s) + 1);
        if (at + sectorSize > file.size())
            return {};
        for (int i = 0; i < sectorSize / 4; ++i)
            fat.push_back(u32(file, at + i * 4));
    }
    const qsizetype base = sectorSize;

    // Directory: find the workbook stream and the root's mini stream.
    QByteArray dirAll;
    {
        // The directory's length is not stored: follow its chain to the end.
        quint32 sector = dirStart;
        size_t steps = 0;
        // Unlike readChain, a broken directory chain only ends the read; the entries read so far
        // are still searched.
        while (sector != endOfChain && sector < fat.size() && ++steps <= fat.size()) {
            const qsizetype at = base + qsizetype(sector) * sectorSize;
            if (at + sectorSize > file.size())
                break;
            dirAll.append(file.constData() + at, sectorSize);
            sector = fat[sector];
        }
    }
    quint32 rootStart = endOfChain;
    qint64 rootSize = 0;
    quint32 bookStart = endOfChain;
    qint64 bookSize = -1;
    // Directory entries are 128 bytes each: the UTF-16 name from 0, its byte length at 64, the
    // type at 66, the start sector at 116 and the size at 120.
    for (qsizetype at = 0; at + 128 <= dirAll.size(); at += 128) {
        const int nameBytes = u16(dirAll, at + 64);
        const int type = quint8(dirAll.at(at + 66));
        // FreeXL converts entry names by their stored length: one past the 64-byte field is refused.
        if (type != 0 && (nameBytes > 64 || nameBytes % 2 != 0))
            return {};
        QString name;
        for (int i = 0; i + 1 < nameBytes; i += 2) {
            const quint16 c = u16(dirAll, at + i);
            if (!c)
                break;
            name += QChar(c);
        }
        const quint32 start = u32(dirAll, at + 116);
        const qint64 size = u32(dirAll, at + 120);
        // Type 5 is the root entry, whose chain holds the mini stream. Among type 2 entries a
        // "Workbook" replaces any earlier match, while a "Book" is taken only while nothing has
        // been found yet.
        if (type == 5) {
            rootStart = start;
            rootSize = size;
        } else if (type == 2 &&
                   (name == QLatin1String("Workbook") || (bookSize < 0 && name == QLatin1String("Book")))) {
            bookStart = start;
            bookSize = size;
        }
    }
    // A missing workbook leaves bookSize at -1 and is refused here, as is a size of 0 or one
    // larger than the file.
    if (bookSize <= 0 || bookSize > file.size())
        return {};
    // Streams at or above the header's cutoff sit in regular sectors; smaller ones sit in 64-byte
    // mini sectors inside the root entry's stream.
    if (bookSize >= miniCutoff)
        return readChain(file, fat, bookStart, sectorSize, bookSize, base);

    // A small workbook lives in the mini stream.
    const QByteArray miniStream = readChain(file, fat, rootStart, sectorSize, rootSize, base);
    QByteArray miniFatBytes;
    {
        quint32 sector = miniFatStart;
        size_t steps = 0;
        // The mini FAT's chain is walked like the directory's, but a sector past the end of the
        // file fails the whole read.
        while (sector != endOfChain && sector < fat.size() && ++steps <= fat.size()) {
            const qsizetype at = base + qsizetype(sector) * sectorSize;
            if (at + sectorSize > file.size())
                return {};
            miniFatBytes.append(file.constData() + at, sectorSize);
            sector = fat[sector];
        }
    }
    std::vector<quint32> miniFat;
    for (qsizetype at = 0; at + 4 <= miniFatBytes.size(); at += 4)
        miniFat.push_back(u32(miniFatBytes, at));
    // Mini sector n lies at n * 64 in the mini stream, hence base 0 and sector size 64; if the
    // mini stream could not be read it is empty and this read fails too.
    return readChain(miniStream, miniFat, bookStart, 64, bookSize, 0);
}

namespace {

// Bytes an XLUnicodeString (16-bit count) or ShortXLUnicodeString (8-bit count) takes at `at`,
// without continuation; -1 when its header does not fit.
qsizetype stringBytes(const QByteArray &rec, qsizetype at, bool shortCount)
{
    // head covers the count and the flags byte: 2 bytes with an 8-bit count, 3 with a 16-bit one.
    const qsizetype head = shortCount ? 2 : 3;
    if (at + head > rec.size())
        return -1;
    const int count = shortCount ? u8(rec, at) : u16(rec, at);
    const quint8 flags = u8(rec, at + head - 1);
    // Rich text adds a 2-byte run count plus 4 bytes per run, and phonetic data adds a 4-byte size
    // plus that many bytes. For example, 5 two-byte characters with 2 runs and a 16-bit count take
    // 3 + 10 + 2 + 8 = 23 bytes.
    qsizetype bytes = head + qsizetype(count) * ((flags & 1) ? 2 : 1);
    if (flags & 0x08)
        bytes += 2 + 4 * qsizetype(u16(rec, at + head)); // rich text runs
    if (flags & 0x04)
        bytes += 4 + qsizetype(u32(rec, at + head + ((flags & 0x08) ? 2 : 0))); // phonetic data
    return bytes;
}

// True only when the whole string, runs and phonetic data included, ends inside the record.
bool fits(const QByteArray &rec, qsizetype at, bool shortCount)
{
    const qsizetype bytes = stringBytes(rec, at, shortCount);
    return bytes >= 0 && at + bytes <= rec.size();
}

// The shared string table across its CONTINUE records: every string must end inside the data.
bool sstIsSound(const std::vector<QByteArray> &parts)
{
    if (parts.empty() || parts[0].size() < 8)
        return false;
    // Only the second 32-bit count of the table's header, at offset 4, is used: it is the number
    // of strings walked below.
    const quint32 unique = u32(parts[0], 4);
    size_t part = 0;
    qsizetype at = 8;
    // need() steps past used-up parts and tells whether `bytes` more fit in the current part; a
    // string header may not straddle two parts.
    auto need = [&](qsizetype bytes) {
        // Moves to the next part when this one is used up.
        while (at >= parts[part].size()) {
            if (++part >= parts.size())
                return false;
            at = 0;
        }
        return at + bytes <= parts[part].size();
    };
    for (quint32 i = 0; i < unique; ++i) {
        if (!need(3))
            return false;
        const QByteArray &p = parts[part];
        quint32 count = u16(p, at);
        quint8 flags = u8(p, at + 2);
        at += 3;
        quint32 runs = 0, ext = 0;
        if (flags & 0x08) {
            if (!need(2))
                return false;
            runs = u16(parts[part], at);
            at += 2;
        }
        if (flags & 0x04) {
            if (!need(4))
                return false;
            ext = u32(parts[part], at);
            at += 4;
        }
        // Characters, possibly split over CONTINUE records, each part starting with a flags byte.
        while (count > 0) {
            if (at >= parts[part].size()) {
                if (++part >= parts.size())
                    return false;
                at = 0;
                if (!need(1))
                    return false;
                flags = u8(parts[part], at);
                ++at;
            }
            // A continued part can switch between one and two bytes per character, so room comes
            // from the current flags: 7 bytes left at width 2 leave room for 3 characters.
            const int width = (flags & 1) ? 2 : 1;
            const qsizetype room = (parts[part].size() - at) / width;
            // Room of 0 means fewer bytes remain than one character takes, such as a lone byte at
            // width 2.
            if (room <= 0)
                return false;
            const quint32 take = std::min<quint32>(count, quint32(room));
            at += qsizetype(take) * width;
            count -= take;
        }
        // Rich text runs and phonetic data, which may also run into the next part.
        qint64 skip = qint64(runs) * 4 + ext;
        while (skip > 0) {
            if (at >= parts[part].size()) {
                if (++part >= parts.size())
                    return false;
                at = 0;
            }
            // Unlike characters, run and phonetic bytes carry on into the next part with no flags
            // byte first.
            const qint64 step = std::min<qint64>(skip, parts[part].size() - at);
            at += step;
            skip -= step;
        }
    }
    return true;
}

} // namespace

bool isSound(const QByteArray &stream)
{
    // Only streams whose first record has version 0x0600 at offset 4 get their strings checked;
    // other streams have only their record lengths checked.
    const bool biff8 = u16(stream, 4) == 0x0600;
    qsizetype at = 0;
    std::vector<QByteArray> sst;
    bool inSst = false;
    // Each record is a 16-bit type and a 16-bit length followed by its body; a body running past
    // the stream fails the check.
    while (at + 4 <= stream.size()) {
        const int type = u16(stream, at);
        const int length = u16(stream, at + 2);
        const qsizetype body = at + 4;
        if (body + length > stream.size())
            return false;
        at = body + length;
        if (type == 0 && length == 0)
            continue; // padding some writers leave at the end
        // Records of type 0x003C that follow the shared string table are gathered as its further
        // parts; the first record of any other type closes the table and checks it.
        if (inSst && type == 0x003C) {
            sst.push_back(stream.mid(body, length));
            continue;
        }
        if (inSst) {
            if (!sstIsSound(sst))
                return false;
            inSst = false;
        }
        if (!biff8)
            continue;
        const QByteArray rec = stream.mid(body, length);
        // These record types hold a string at a fixed offset, which must end inside its record:
        // 0x0085 and 0x0031 use the 8-bit count, 0x041E and 0x0204 the 16-bit one.
        switch (type) {
        case 0x00FC:
            sst = {rec};
            inSst = true;
            break;
        case 0x0085:
            if (!fits(rec, 6, true))
                return false;
            break;
        case 0x0031:
            if (!fits(rec, 14, true))
                return false;
            break;
        case 0x041E:
            if (!fits(rec, 2, false))
                return false;
            break;
        case 0x0204:
            if (!fits(rec, 6, false))
                return false;
            break;
        default:
            break;
        }
    }
    // A table still open at the end of the stream is checked as well.
    return !inSst || sstIsSound(sst);
}

bool scan(const QString &fileName, TBiffScan *result)
{
    QFile f(fileName);
    // Files over 1 GiB are refused before being read whole into memory.
    if (!f.open(QIODevice::ReadOnly) || f.size() > (qint64(1) << 30))
        return false;
    const QByteArray stream = workbookStream(f.readAll());
    // The stream must begin with a record of type 0x0809 and be long enough to hold its version
    // field at offset 4.
    if (stream.size() < 8 || u16(stream, 0) != 0x0809)
        return false;
    const bool biff8 = u16(stream, 4) == 0x0600;
    // isSound runs before both passes, so those passes only read records whose strings have been
    // checked.
    if (!isSound(stream))
        return false;

    // Workbook globals: sheets, active tab, date system, number formats and cell formats.
    std::vector<quint32> sheetOffsets;
    QHash<int, bool> formatIsDate;
    std::vector<int> xfFormats;
    bool date1904 = false;
    qsizetype at = 0;
    // First pass, up to the first 0x000A record. A FILEPASS record sets encrypted and returns
    // false at once, leaving the other fields unset.
    while (at + 4 <= stream.size()) {
        const int type = u16(stream, at);
        const int length = u16(stream, at + 2);
        const qsizetype body = at + 4;
        if (body + length > stream.size())
            return false;
        const QByteArray rec = stream.mid(body, length);
        at = body + length;
        if (type == 0x000A)
            break; // end of the globals
        switch (type) {
        case 0x002F: // FILEPASS
            result->encrypted = true;
            return false;
        case 0x0085:
            // The first 4 bytes of each sheet record give the sheet's offset in the stream; the
            // order of the offsets is the tab order.
            sheetOffsets.push_back(u32(rec, 0));
            break;
        case 0x003D:
            // Offset 10 holds the active tab; an out-of-range value is reset to 0 after the pass.
            result->activeSheet = u16(rec, 10);
            break;
        case 0x0022:
            // A value of 1 selects the 1904 date system for the serials read below.
            date1904 = u16(rec, 0) == 1;
            break;
        case 0x041E:
            // Custom number formats: the id at 0 and the code string at 2, with a 16-bit count in
            // BIFF8 and an 8-bit one otherwise; each code is classified as date or not once, here.
            formatIsDate.insert(u16(rec, 0), CellText::isDateFormatCode(biff8 ? biffString(rec, 2)
                                                                              : biffString(rec, 2, false)));
            break;
        case 0x00E0:
            // Cell formats are numbered in stream order, so a cell's xf index is a position in
            // xfFormats; the format id sits at offset 2.
            xfFormats.push_back(u16(rec, 2));
            break;
        default:
            break;
        }
    }
    result->sheetCount = int(sheetOffsets.size());
    if (sheetOffsets.empty())
        return false;
    if (result->activeSheet < 0 || result->activeSheet >= result->sheetCount)
        result->activeSheet = 0;

    // An xf shows a date when it exists and its format id is a custom format classified as a date,
    // or, if no custom format has that id, a built-in date id.
    auto isDateXf = [&](int xf) {
        if (xf < 0 || size_t(xf) >= xfFormats.size())
            return false;
        const int id = xfFormats[size_t(xf)];
        const auto custom = formatIsDate.constFind(id);
        return custom != formatIsDate.cend() ? *custom : CellText::isDateFormatId(id);
    };

    // The active sheet's formula results.
    at = sheetOffsets[size_t(result->activeSheet)];
    if (at + 4 > stream.size() || u16(stream, at) != 0x0809)
        return true;
    at += 4 + u16(stream, at + 2);
    int pendingString = -1; // index of a formula waiting for its STRING record
    while (at + 4 <= stream.size()) {
        const int type = u16(stream, at);
        const int length = u16(stream, at + 2);
        const qsizetype body = at + 4;
        // The sheet ends at 0x000A, at another 0x0809 where the next substream begins, or at a
        // record that runs past the stream.
        if (body + length > stream.size() || type == 0x000A || type == 0x0809)
            break;
        at = body + length;
        // Formula records shorter than 20 bytes are skipped. The result takes bytes 6 to 13, and
        // 0xFFFF at 12 marks a result that is not a number, whose kind is the byte at 6.
        if (type == 0x0006 && length >= 20) {
            const QByteArray rec = stream.mid(body, length);
            const int row = u16(rec, 0), column = u16(rec, 2), xf = u16(rec, 4);
            QString text;
            if (u16(rec, 12) == 0xFFFF) {
                switch (quint8(rec.at(6))) {
                case 0: // a string: in the STRING record that follows
                    result->formulas.push_back({row, column, QString()});
                    pendingString = int(result->formulas.size()) - 1;
                    // continue skips the reset below, so the next STRING record fills this entry;
                    // if none follows, the entry keeps empty text.
                    continue;
                case 1:
                    text = CellText::boolean(rec.at(8) != 0);
                    break;
                case 2:
                    text = errorText(quint8(rec.at(8)));
                    break;
                default:
                    break; // empty text
                }
            } else {
                double value = 0;
                // Otherwise the 8 bytes at 6 are the result as a little-endian IEEE double, copied
                // bitwise; date-formatted cells become date text via the workbook's date system.
                const quint64 bits = qFromLittleEndian<quint64>(rec.constData() + 6);
                std::memcpy(&value, &bits, sizeof value);
                text = isDateXf(xf) ? CellText::dateTime(CellText::serialToDays(value, date1904))
                                    : CellText::number(value);
            }
            // Results of unknown kind give empty text and are not stored.
            if (!text.isEmpty())
                result->formulas.push_back({row, column, text});
            pendingString = -1;
        } else if (type == 0x0207 && pendingString >= 0) {
            const QByteArray rec = stream.mid(body, length);
            result->formulas[size_t(pendingString)].text =
                biff8 ? biffString(rec, 0)
                      : QString::fromLatin1(rec.constData() + 2, std::min<int>(u16(rec, 0), length - 2));
            pendingString = -1;
        }
    }
    return true;
}

} // namespace BiffScan
