/*
 * Reads the active sheet of an Excel 97-2003 or Excel 5.0/95 workbook into a
 * TSheetReader::Builder. readXls maps the file, takes the workbook stream out of its compound file
 * and passes it to readBiff, which runs a BiffReader. BiffReader walks the records with
 * RecordCursor in two passes. readGlobals gathers the sheet list, code page, date mode, formats,
 * cell formats and shared strings (through SstReader), and picks the sheet to read.
 * readActiveSheet then finds that sheet's BOF and turns its cell records into texts, stopping with
 * a reason when the builder refuses a cell or the reading is cancelled.
 */
#include "platform/sheet/CellText.h"
#include "platform/sheet/CompoundFile.h"
#include "platform/sheet/SheetReader.h"

#include <QFile>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <iconv.h>

// Excel 97-2003 (BIFF8) and Excel 5.0/95 (BIFF5) workbooks: the "Workbook" or "Book" stream of a
// compound file, a chain of records [type u16][length u16][body]. The workbook globals come first
// (sheets, strings, formats), then one record group per sheet from its BOF to its EOF.
namespace {

namespace Rec {
// Record type numbers, as found in the first two bytes of each record header.
constexpr int Formula = 0x0006, Eof = 0x000A, DateMode = 0x0022, FilePass = 0x002F, Continue = 0x003C,
              Window1 = 0x003D, CodePage = 0x0042, BoundSheet = 0x0085, MulRk = 0x00BD, MulBlank = 0x00BE,
              RString = 0x00D6, Xf = 0x00E0, Dimensions = 0x0200, Sst = 0x00FC, LabelSst = 0x00FD, Blank = 0x0201,
              Number = 0x0203, Label = 0x0204, BoolErr = 0x0205, String = 0x0207, Rk = 0x027E,
              Format = 0x041E, Bof = 0x0809;
}

// A record as the cursor finds it. body points into the stream rather than holding a copy, so a
// Record is only valid while that stream's bytes live.
struct Record
{
    int type = 0;
    const char *body = nullptr;
    int length = 0;

    // Reads past the end of the body give 0 rather than touching other bytes, so a record shorter
    // than its type calls for yields zero fields.
    quint8 u8(int at) const { return at >= 0 && at < length ? quint8(body[at]) : 0; }
    quint16 u16(int at) const { return at >= 0 && at + 2 <= length ? qFromLittleEndian<quint16>(body + at) : 0; }
    quint32 u32(int at) const { return at >= 0 && at + 4 <= length ? qFromLittleEndian<quint32>(body + at) : 0; }
    // The eight little-endian bytes are copied into a double with memcpy, so no char pointer is
    // read as a double.
    double f64(int at) const
    {
        if (at < 0 || at + 8 > length)
            return 0;
        const quint64 bits = qFromLittleEndian<quint64>(body + at);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
};

// Walks the records of a stream; every record lies wholly inside it.
class RecordCursor
{
public:
    // Holds a reference, so the stream must outlive the cursor. `at` lets a cursor start in the
    // middle of the stream, as sheetStart and readActiveSheet do.
    explicit RecordCursor(const QByteArray &stream, qsizetype at = 0) : m_stream(stream), m_at(at) {}
    // Reads the 4-byte header [type][length]. It returns false and leaves the position unchanged
    // when the header or the body would run past the end, so a truncated stream is read up to its
    // last whole record.
    bool next(Record *r)
    {
        if (m_at < 0 || m_at + 4 > m_stream.size())
            return false;
        const char *p = m_stream.constData() + m_at;
        const int length = qFromLittleEndian<quint16>(p + 2);
        if (m_at + 4 + length > m_stream.size())
            return false; // a record cut off by the end of the stream
        r->type = qFromLittleEndian<quint16>(p);
        r->body = p + 4;
        r->length = length;
        m_at += 4 + length;
        return true;
    }
    // The offset of the next record's header. After the globals' EOF, this is where the sheet
    // groups begin.
    qsizetype position() const { return m_at; }

private:
    const QByteArray &m_stream;
    qsizetype m_at;
};

// BIFF5 keeps 8-bit text in the workbook's code page.
class CodePage
{
public:
    // Closes the converter only if set() opened one. Unset converters and failed opens stay at
    // iconv_t(-1).
    ~CodePage()
    {
        if (m_cd != iconv_t(-1))
            iconv_close(m_cd);
    }
    // Chooses how decode() treats 8-bit text. Listed Latin pages keep the built-in table, 1200
    // switches to UTF-16, and any other page opens an iconv converter to UTF-16LE. If iconv_open
    // fails, m_cd stays -1 and the built-in table is used.
    void set(int codePage)
    {
        QByteArray name;
        switch (codePage) {
        case 367:
        case 1252:
        case 32769:
            return; // Latin text: the default
        case 936:
            name = "GB18030";
            break;
        case 10000:
        case 32768:
            name = "MACINTOSH";
            break;
        case 1200:
            m_utf16 = true; // the count is then one of bytes
            return;
        default:
            // Values outside 1..64999 keep the default; for example, 1251 becomes "CP1251".
            if (codePage <= 0 || codePage >= 65000)
                return;
            name = "CP" + QByteArray::number(codePage);
        }
        m_cd = iconv_open("UTF-16LE", name.constData());
    }
    // Example for a UTF-16 workbook: bytes 41 00 contain a byte below 0x20, so they decode as the
    // one character 'A'. Bytes 41 42 are printable ASCII, so they fall through to the 8-bit path
    // and give "AB".
    QString decode(const char *bytes, int size) const
    {
        if (size <= 0)
            return {};
        if (m_utf16 && size % 2 == 0 && !plainText(bytes, size)) {
            QString s(size / 2, Qt::Uninitialized);
            for (int i = 0; i < size / 2; ++i)
                s[i] = QChar(qFromLittleEndian<quint16>(bytes + 2 * i));
            return s;
        }
        if (m_cd == iconv_t(-1))
            return windows1252(bytes, size);
        // Resets the converter's shift state so nothing left from one string carries into the
        // next.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // The output holds one UTF-16 unit per input byte; outLeft counts that room in bytes.
        QString out(size, Qt::Uninitialized);
        char *in = const_cast<char *>(bytes);
        size_t inLeft = size_t(size);
        char *dst = reinterpret_cast<char *>(out.data());
        size_t outLeft = size_t(size) * 2;
        // iconv returns (size_t)-1 at a byte it cannot convert. The loop copies that byte through
        // as one character and goes on, so one bad byte does not lose the rest of the string.
        // E2BIG, or too little room, ends the conversion with what was written.
        while (inLeft > 0 && iconv(m_cd, &in, &inLeft, &dst, &outLeft) == size_t(-1)) {
            if (errno == E2BIG || outLeft < 2)
                break;
            // A byte the code page does not know: kept as it is, the rest still converted.
            *reinterpret_cast<char16_t *>(dst) = char16_t(quint8(*in));
            dst += 2;
            outLeft -= 2;
            ++in;
            --inLeft;
        }
        // Cuts the string to the units actually written, since multi-byte code pages give fewer
        // characters than bytes.
        out.truncate((dst - reinterpret_cast<char *>(out.data())) / 2);
        return out;
    }
    // Workbooks marked UTF-16 by some writers still hold their ASCII strings as single bytes.
    static bool plainText(const char *bytes, int size)
    {
        // Plain means every byte is printable ASCII (0x20–0x7F). A control byte or a high byte
        // makes the text be read as UTF-16.
        for (int i = 0; i < size; ++i) {
            const quint8 c = quint8(bytes[i]);
            if (c >= 0x80 || c < 0x20)
                return false;
        }
        return true;
    }
    static QString windows1252(const char *bytes, int size)
    {
        // Bytes 0x80–0x9F are looked up in this table at c - 0x80. Every other byte maps to the
        // code point of the same value.
        static const char16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                          0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
        QString out(size, Qt::Uninitialized);
        QChar *o = out.data();
        for (int i = 0; i < size; ++i) {
            const quint8 c = quint8(bytes[i]);
            o[i] = (c >= 0x80 && c < 0xA0) ? QChar(high[c - 0x80]) : QChar(c);
        }
        return out;
    }

private:
    // -1 means there is no converter, and decode then uses windows1252.
    iconv_t m_cd = iconv_t(-1);
    // Set for code page 1200. String counts in BIFF5 records are then byte counts, halved when the
    // bytes are read as UTF-16.
    bool m_utf16 = false;
};

// Characters of a BIFF8 string: 8-bit ones are the low bytes of UTF-16.
QString biff8Chars(const char *p, int count, bool wide)
{
    // Narrow characters widen byte for byte, as Latin-1; wide ones are read as little-endian
    // UTF-16 units. The caller must ensure that count bytes (twice that when wide) lie at p.
    if (count <= 0)
        return {};
    if (!wide)
        return QString::fromLatin1(p, count);
    QString s(count, Qt::Uninitialized);
    QChar *o = s.data();
    for (int i = 0; i < count; ++i)
        o[i] = QChar(qFromLittleEndian<quint16>(p + 2 * i));
    return s;
}

// A string inside one record: BIFF8 [count][flags][runs?][ext?][chars], BIFF5 [count][bytes].
// The characters are cut at the record's end.
QString recordString(const Record &r, int at, bool countIs16, bool biff8, const CodePage &codePage)
{
    // countIs16 selects a 2-byte count (LABEL, STRING) or a 1-byte count (BOUNDSHEET names). `at`
    // is the body offset of the count.
    const int count = countIs16 ? r.u16(at) : r.u8(at);
    at += countIs16 ? 2 : 1;
    // BIFF5 counts bytes in the code page, cut to what the record holds.
    if (!biff8) {
        const int bytes = std::min(count, r.length - at);
        return bytes > 0 ? codePage.decode(r.body + at, bytes) : QString();
    }
    // Flag 0x08 puts a 2-byte run count before the characters and flag 0x04 a 4-byte extension
    // size; both are stepped over. Example: a LABEL string with flags 0x01 has its count at 6,
    // flags at 8 and characters from 9, so a 19-byte record has room for (19 - 9) / 2 = 5 wide
    // characters.
    const quint8 flags = r.u8(at++);
    if (flags & 0x08)
        at += 2;
    if (flags & 0x04)
        at += 4;
    const bool wide = flags & 0x01;
    const int room = (r.length - at) / (wide ? 2 : 1);
    // When the flags push the start past the end of the record, the string is empty.
    return at < r.length ? biff8Chars(r.body + at, std::min(count, room), wide) : QString();
}

// Maps a cell error byte to Excel's error text; any code not listed gives "#N/A".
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
        return QStringLiteral("#N/A");
    }
}

// An RK packs a number into 32 bits. Bit 1 marks a signed 30-bit integer in the upper bits;
// otherwise the upper 30 bits are the top of a double whose low 34 bits are zero. Bit 0 then
// divides the value by 100. Examples: 0x0000000E gives 3, 0x0000000F gives 0.03 and 0x3FF00000
// gives 1.0.
double rkValue(quint32 rk)
{
    double value;
    if (rk & 0x02) {
        // The shift keeps the sign, so 0xFFFFFFFE gives -1.
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

// The shared string table: the SST record and its CONTINUE records, read as one run of bytes in which
// a string's characters may cross into the next record (which then starts with a fresh flags byte).
class SstReader
{
public:
    // The parts are the SST record followed by its CONTINUE records, in stream order. The vector
    // is held by reference and must outlive the reader.
    SstReader(const std::vector<Record> &parts) : m_parts(parts) {}

    // Reads the strings until the table's data ends; the stored count is only a size hint, as some
    // writers store a wrong one.
    bool read(std::vector<QString> *strings, TSheetReader::Builder &builder)
    {
        // A table shorter than its two 4-byte counts holds no strings, and this is not an error.
        if (m_parts.empty() || m_parts[0].length < 8)
            return true;
        const quint32 stated = m_parts[0].u32(4);
        qint64 total = 0;
        for (const Record &r : m_parts)
            total += r.length;
        // Each string takes three bytes at least.
        strings->reserve(size_t(std::min<qint64>(stated, total / 3)));
        // Steps over the total count and the unique count, since strings start at byte 8.
        m_at = 8;
        while (true) {
            // A string cut short by the end of the table ends the reading quietly, keeping the
            // strings read so far. Only a passed text limit is an error.
            if (!advance())
                return true;
            QString s;
            if (!readOne(&s))
                return true;
            if (!builder.countText(s.size()))
                return false;
            strings->push_back(std::move(s));
        }
    }

private:
    // Moves to the next record when the current one is used up; false at the end of the table.
    bool advance()
    {
        // The loop also passes over empty CONTINUE records.
        while (m_at >= m_parts[m_part].length) {
            if (++m_part >= m_parts.size())
                return false;
            m_at = 0;
        }
        return true;
    }
    // Gathers header bytes that may straddle a record boundary. Unlike characters, these bytes
    // have no flags byte at the boundary.
    bool take(int bytes, QByteArray *out)
    {
        out->clear();
        while (out->size() < bytes) {
            if (!advance())
                return false;
            const int step = std::min<int>(bytes - int(out->size()), m_parts[m_part].length - m_at);
            out->append(m_parts[m_part].body + m_at, step);
            m_at += step;
        }
        return true;
    }
    bool readOne(QString *s)
    {
        QByteArray head;
        if (!take(3, &head))
            return false;
        // The header is [count u16][flags], and the count is in characters, not bytes.
        int count = qFromLittleEndian<quint16>(head.constData());
        quint8 flags = quint8(head.at(2));
        qint64 skip = 0;
        if (flags & 0x08) {
            if (!take(2, &head))
                return false;
            // Each formatting run takes 4 bytes.
            skip += 4 * qint64(qFromLittleEndian<quint16>(head.constData()));
        }
        if (flags & 0x04) {
            if (!take(4, &head))
                return false;
            skip += qFromLittleEndian<quint32>(head.constData());
        }
        while (count > 0) {
            if (m_at >= m_parts[m_part].length) {
                // The characters go on in the next record, after a flags byte of their own.
                if (++m_part >= m_parts.size())
                    return false;
                m_at = 0;
                // An empty continuation has no flags byte, so the loop moves on to the next
                // record.
                if (m_parts[m_part].length < 1)
                    continue;
                // Only the wide bit of this fresh flags byte is used, so a string can change width
                // from one record to the next.
                flags = m_parts[m_part].u8(0);
                m_at = 1;
            }
            const Record &r = m_parts[m_part];
            const bool wide = flags & 0x01;
            const int room = (r.length - m_at) / (wide ? 2 : 1);
            // A single odd byte cannot hold a wide character, so it is dropped and the characters
            // go on in the next record.
            if (room <= 0) {
                m_at = r.length;
                continue;
            }
            // Example: 10 wide characters with 12 bytes left take 6 here, and the other 4 come
            // after the next record's flags byte.
            const int n = std::min(count, room);
            s->append(biff8Chars(r.body + m_at, n, wide));
            m_at += n * (wide ? 2 : 1);
            count -= n;
        }
        // Formatting runs and phonetic text, possibly crossing records too.
        while (skip > 0) {
            // The skipped bytes follow on across records with no flags byte at each boundary.
            if (!advance())
                return false;
            const int step = int(std::min<qint64>(skip, m_parts[m_part].length - m_at));
            m_at += step;
            skip -= step;
        }
        return true;
    }

    const std::vector<Record> &m_parts;
    size_t m_part = 0;
    int m_at = 0;
};

struct SheetEntry
{
    QString name;
    // The stream offset of the sheet's BOF as BOUNDSHEET states it; sheetStart checks it before
    // use.
    quint32 offset;
    int type; // 0 worksheet, 1 macro sheet, 2 chart, 6 module
};

// Reads one workbook stream in two passes over the same bytes. It writes cells into the builder
// and keeps its own error, which readBiff copies to the builder.
class BiffReader
{
public:
    BiffReader(const QByteArray &stream, TSheetReader::Builder &builder) : m_stream(stream), m_b(builder) {}

    bool read()
    {
        Record r;
        RecordCursor cursor(m_stream);
        // The stream must open with a BOF of at least 4 bytes. Otherwise its second byte decides
        // the message: 0x00, 0x02 or 0x04 there gives the old-version message, and anything else
        // the damaged-file message.
        if (!cursor.next(&r) || r.type != Rec::Bof || r.length < 4)
            return fail(m_stream.size() >= 4 && (quint8(m_stream.at(1)) == 0x00 || quint8(m_stream.at(1)) == 0x02 ||
                                                 quint8(m_stream.at(1)) == 0x04)
                            ? QStringLiteral("这是 Excel 4.0 或更早版本的工作簿，请先在表格程序中另存为 xlsx 或 xls 再读取")
                            : QStringLiteral("文件已损坏或不是有效的 Excel 97-2003 工作簿"));
        // Only 0x0600 (BIFF8) and 0x0500 (BIFF5) are accepted, so from here on m_biff8 false
        // always means BIFF5.
        m_biff8 = r.u16(0) == 0x0600;
        if (!m_biff8 && r.u16(0) != 0x0500)
            return fail(QStringLiteral("这是 Excel 4.0 或更早版本的工作簿，请先在表格程序中另存为 xlsx 或 xls 再读取"));
        if (!readGlobals(cursor))
            return false;
        // readGlobals stops just past the globals' EOF, so this position is where the sheet groups
        // start.
        return readActiveSheet(cursor.position());
    }

    QString error;

private:
    bool fail(const QString &text)
    {
        error = text;
        return false;
    }
    bool cancelled()
    {
        // Asks the progress callback once every 16384 records, counted across both passes, so
        // large streams are checked often without a call per record.
        if (++m_records % 16384 == 0 && !m_b.progress()) {
            error = QStringLiteral("读取已取消");
            return true;
        }
        return false;
    }

    bool readGlobals(RecordCursor &cursor)
    {
        // Holds the SST and the CONTINUE records right after it; a CONTINUE that follows any other
        // record is ignored.
        std::vector<Record> sst;
        bool inSst = false;
        int activeTab = 0;
        Record r;
        while (cursor.next(&r)) {
            if (cancelled())
                return false;
            if (inSst && r.type == Rec::Continue) {
                sst.push_back(r);
                continue;
            }
            inSst = false;
            if (r.type == Rec::Eof)
                break;
            switch (r.type) {
            // An encrypted workbook is refused before any cell is read.
            case Rec::FilePass:
                return fail(QStringLiteral("文件设有打开密码，请先在表格程序中去掉密码再读取"));
            case Rec::CodePage:
                // Only BIFF5 text uses the code page; BIFF8 strings are Latin-1 or UTF-16
                // according to their flags.
                if (!m_biff8)
                    m_codePage.set(r.u16(0));
                break;
            case Rec::BoundSheet:
                // The BOF offset is a u32 at 0, the sheet type is at byte 5, and the name, with a
                // one-byte count, starts at 6.
                m_sheets.push_back({recordString(r, 6, false, m_biff8, m_codePage), r.u32(0), r.u8(5)});
                break;
            case Rec::Window1:
                // The index of the selected tab, counted over every BOUNDSHEET, charts included.
                activeTab = r.u16(10);
                break;
            case Rec::DateMode:
                m_date1904 = r.u16(0) == 1;
                break;
            case Rec::Format:
                // FORMAT is [id][code], and the code's count is 16-bit in BIFF8 and 8-bit in
                // BIFF5. This list and the XF list are capped so their size stays bounded.
                if (m_customFormats.size() < 4096)
                    m_customFormats.push_back(
                        {r.u16(0), CellText::isDateFormatCode(recordString(r, 2, m_biff8, m_biff8, m_codePage))});
                break;
            case Rec::Xf:
                if (m_xfFormat.size() < 65536)
                    m_xfFormat.push_back(r.u16(2));
                break;
            case Rec::Sst:
                sst = {r};
                inSst = true;
                break;
            default:
                break;
            }
        }
        // Strings are decoded only after the walk, once every CONTINUE record of the table has
        // been gathered.
        if (!sst.empty() && !SstReader(sst).read(&m_strings, m_b)) {
            error = m_b.error;
            return false;
        }
        // Whether each cell format shows dates.
        m_xfIsDate.resize(m_xfFormat.size());
        // A custom FORMAT overrides the built-in meaning of its id; when an id is repeated, the
        // last one read wins.
        for (size_t i = 0; i < m_xfFormat.size(); ++i) {
            const int id = m_xfFormat[i];
            bool date = CellText::isDateFormatId(id);
            for (const auto &f : m_customFormats)
                if (f.first == id)
                    date = f.second;
            m_xfIsDate[i] = date;
        }

        QStringList names;
        int active = -1;
        // Example: with sheets [chart, Data, Sums] and activeTab 0, the first sheet with cells is
        // read (active 1), the names are "Data" and "Sums", and the chart is reported as passed
        // over. With activeTab 2, active moves from 1 to 2.
        for (size_t i = 0; i < m_sheets.size(); ++i) {
            if (m_sheets[i].type != 0 && m_sheets[i].type != 1)
                continue; // charts and modules hold no cells
            if (int(i) == activeTab || active < 0)
                active = int(i);
            names << m_sheets[i].name;
        }
        if (active < 0)
            return fail(QStringLiteral("工作簿中没有工作表"));
        m_active = active;
        m_b.setSheets(names, m_sheets[size_t(active)].name);
        // Reported only when the selected tab was not read, because it is a chart or a module.
        if (activeTab != active && activeTab >= 0 && size_t(activeTab) < m_sheets.size())
            m_b.setPassedOver(m_sheets[size_t(activeTab)].name);
        return true;
    }

    // Where the active sheet's BOF is: at its stated offset, or else (a wrong offset) the sheet
    // whose number it has among the groups after the globals.
    qsizetype sheetStart(qsizetype afterGlobals) const
    {
        // The stated offset is used only when a BOF header really lies there.
        const qsizetype stated = m_sheets[size_t(m_active)].offset;
        if (stated + 4 <= m_stream.size() && qFromLittleEndian<quint16>(m_stream.constData() + stated) == Rec::Bof)
            return stated;
        RecordCursor cursor(m_stream, afterGlobals);
        Record r;
        int depth = 0, index = -1;
        qsizetype at = cursor.position();
        // depth tracks nested BOF/EOF pairs so that only top-level BOFs are counted. index counts
        // every sheet in BOUNDSHEET order, as m_active does, so m_active 2 returns the third
        // top-level BOF. The result is -1 when there are fewer.
        while (cursor.next(&r)) {
            if (r.type == Rec::Bof && depth++ == 0 && ++index == m_active)
                return at;
            if (r.type == Rec::Eof && depth > 0)
                --depth;
            at = cursor.position();
        }
        return -1;
    }

    // An xf outside the XF list is read as not a date.
    bool isDate(int xf) const { return xf >= 0 && size_t(xf) < m_xfIsDate.size() && m_xfIsDate[size_t(xf)]; }

    // Valid until the next call: numbers are written into one buffer, not a string each.
    QStringView numberText(double value, int xf)
    {
        // Date cells become date-time text from the serial number, using the workbook's 1904 flag;
        // other cells become number text. Both write into m_text and return the length used.
        const qsizetype length = isDate(xf) ? CellText::dateTime(CellText::serialToDays(value, m_date1904), m_text)
                                            : CellText::number(value, m_text);
        return QStringView(m_text, length);
    }

    // BIFF rows and columns are 0-based; the builder's are 1-based.
    bool add(int row, int column, QStringView text) { return m_b.addCell(row + 1, column + 1, text); }

    bool readActiveSheet(qsizetype afterGlobals)
    {
        // A sheet whose records cannot be found is read as empty rather than failing.
        const qsizetype start = sheetStart(afterGlobals);
        if (start < 0)
            return true; // the sheet's records are missing: an empty sheet
        RecordCursor cursor(m_stream, start);
        Record r;
        // sheetStart has already found a BOF type at start, so this step consumes the sheet's own
        // BOF.
        cursor.next(&r); // its BOF
        int depth = 1;
        int pendingRow = -1, pendingColumn = -1; // a formula whose text result follows in a STRING record
        while (depth > 0 && cursor.next(&r)) {
            if (cancelled())
                return false;
            if (r.type == Rec::Bof) {
                ++depth; // an embedded chart
                continue;
            }
            if (r.type == Rec::Eof) {
                --depth;
                continue;
            }
            // Only depth-1 records belong to the sheet; records of an embedded chart are skipped.
            if (depth != 1)
                continue;
            const int row = r.u16(0), column = r.u16(2), xf = r.u16(4);
            bool ok = true;
            switch (r.type) {
            case Rec::LabelSst:
                if (r.length >= 10) {
                    const quint32 index = r.u32(6);
                    // The text is a shared string, so there is nothing to convert and no keeps()
                    // check is needed. An index past the table still counts the cell, with empty
                    // text.
                    ok = add(row, column, index < m_strings.size() ? QStringView(m_strings[index]) : QStringView());
                }
                break;
            case Rec::Label:
            case Rec::RString:
                // Text is converted only when keeps() says it is kept. Otherwise the cell is still
                // added with empty text, so it counts in the used range.
                if (r.length >= 8)
                    ok = add(row, column,
                             m_b.keeps(row + 1, column + 1) ? recordString(r, 6, true, m_biff8, m_codePage) : QString());
                break;
            case Rec::Number:
                if (r.length >= 14)
                    ok = add(row, column, m_b.keeps(row + 1, column + 1) ? numberText(r.f64(6), xf) : QStringView());
                break;
            case Rec::Rk:
                if (r.length >= 10)
                    ok = add(row, column, m_b.keeps(row + 1, column + 1) ? numberText(rkValue(r.u32(6)), xf) : QStringView());
                break;
            case Rec::MulRk: {
                // [row][first column]{[xf][rk]}*[last column]
                const int count = (r.length - 6) / 6;
                for (int i = 0; i < count && ok; ++i) {
                    const int c = column + i;
                    ok = add(row, c,
                             m_b.keeps(row + 1, c + 1) ? numberText(rkValue(r.u32(6 + i * 6)), r.u16(4 + i * 6)) : QStringView());
                }
                break;
            }
            case Rec::Dimensions: {
                // Room for the cells up front; the stated size is only trusted as far as the bytes go.
                const qint64 rows = m_biff8 ? qint64(r.u32(4)) - r.u32(0) : qint64(r.u16(2)) - r.u16(0);
                const int columns = m_biff8 ? r.u16(10) - r.u16(8) : r.u16(6) - r.u16(4);
                // Example: 1000 rows by 20 columns ask for 20,000 cells, but 50,000 bytes from the
                // sheet's start cap the reserve at 5,000.
                m_b.reserve(std::min<qint64>(rows * std::max(columns, 0), (m_stream.size() - start) / 10));
                break;
            }
            case Rec::Blank:
                if (r.length >= 6)
                    ok = add(row, column, QString());
                break;
            case Rec::MulBlank: {
                // Each blank is a 2-byte xf. Only the first and last columns of the run are added,
                // which is enough to widen the used range without storing every blank. Example: 10
                // bytes give 2 blanks, at column and column+1.
                const int count = (r.length - 6) / 2;
                if (count > 0)
                    ok = add(row, column, QString()) && add(row, column + count - 1, QString());
                break;
            }
            case Rec::BoolErr:
                // A set byte 7 means byte 6 is an error code; otherwise byte 6 is the boolean.
                if (r.length >= 8)
                    ok = add(row, column, r.u8(7) ? errorText(r.u8(6)) : CellText::boolean(r.u8(6) != 0));
                break;
            case Rec::Formula:
                // Every FORMULA clears a pending text result, so a STRING is joined only to the
                // formula just before it.
                pendingRow = -1;
                if (r.length < 20)
                    break;
                // 0xFFFF in bytes 12–13 marks a result that is not a number, with its type in byte
                // 6. Otherwise the eight bytes at 6 are the number.
                if (r.u16(12) != 0xFFFF) {
                    ok = add(row, column, numberText(r.f64(6), xf));
                    break;
                }
                switch (r.u8(6)) {
                case 0: // text, in the STRING record that follows
                    pendingRow = row;
                    pendingColumn = column;
                    break;
                case 1:
                    ok = add(row, column, CellText::boolean(r.u8(8) != 0));
                    break;
                case 2:
                    ok = add(row, column, errorText(r.u8(8)));
                    break;
                default:
                    // Other result types give an empty cell that still counts in the used range.
                    ok = add(row, column, QString());
                    break;
                }
                break;
            case Rec::String:
                if (pendingRow >= 0) {
                    ok = add(pendingRow, pendingColumn, recordString(r, 0, true, m_biff8, m_codePage));
                    pendingRow = -1;
                }
                break;
            default:
                break;
            }
            // add fails when a builder limit is passed or the row sink refuses, and the builder's
            // reason becomes this reader's.
            if (!ok) {
                error = m_b.error;
                return false;
            }
        }
        return true;
    }

    const QByteArray &m_stream;
    TSheetReader::Builder &m_b;
    // Set from the BOF version; it selects the string layouts and the DIMENSIONS layout.
    bool m_biff8 = true;
    bool m_date1904 = false;
    CodePage m_codePage;
    std::vector<SheetEntry> m_sheets;
    // An index into m_sheets, and also the top-level BOF number that sheetStart looks for.
    int m_active = 0;
    std::vector<std::pair<int, bool>> m_customFormats;
    std::vector<int> m_xfFormat;
    std::vector<bool> m_xfIsDate;
    std::vector<QString> m_strings;
    qint64 m_records = 0;
    // Scratch space for numberText: each number overwrites the view returned for the previous one.
    char16_t m_text[32];
};

} // namespace

namespace SheetFormats {

// Reads workbook stream bytes given directly; readXls calls it once it has taken the stream out of
// the file.
bool readBiff(const QByteArray &stream, TSheetReader::Builder &builder)
{
    builder.setKind(TSheetReader::Kind::Xls);
    BiffReader reader(stream, builder);
    if (reader.read())
        return true;
    builder.error = reader.error;
    return false;
}

bool readXls(const QString &fileName, TSheetReader::Builder &builder)
{
    builder.setKind(TSheetReader::Kind::Xls);
    // Cancellation is checked before the file is even opened.
    if (!builder.progress()) {
        builder.error = QStringLiteral("读取已取消");
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        builder.error = QStringLiteral("无法打开文件");
        return false;
    }
    if (file.size() > (qint64(1) << 30)) {
        builder.error = QStringLiteral("文件太大（超过 1 GB）");
        return false;
    }
    // Mapped, not read: the container copies out only the workbook stream.
    const qint64 size = file.size();
    // For an empty file, or when mapping fails, readAll supplies the bytes instead. fromRawData
    // wraps the mapping without copying, so `bytes` is valid only while `file` stays open in this
    // function.
    const uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
    const QByteArray bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), size)
                                    : file.readAll();
    // The name in UTF-16LE, as compound-file directories store names; the explicit length keeps
    // the zero bytes.
    static const QByteArray encryptedName = QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    const QString lockedText = QStringLiteral("文件设有打开密码，请先在表格程序中去掉密码再读取");
    TCompoundFile container;
    if (!container.open(bytes, &builder.error)) {
        // An OOXML workbook with an open password is a compound file holding an "EncryptedPackage".
        if (bytes.contains(encryptedName))
            builder.error = lockedText;
        return false;
    }
    QString error;
    const QByteArray stream =
        container.stream({QStringLiteral("Workbook"), QStringLiteral("Book")}, &error);
    if (stream.isEmpty()) {
        // When the container reports no error, the missing workbook is explained by what the
        // container does hold.
        if (!error.isEmpty())
            builder.error = error;
        else if (container.has(QStringLiteral("EncryptedPackage")))
            builder.error = lockedText;
        else
            builder.error = QStringLiteral("这是一个 OLE 复合文档，但其中没有 Excel 工作簿");
        return false;
    }
    return readBiff(stream, builder);
}

} // namespace SheetFormats
