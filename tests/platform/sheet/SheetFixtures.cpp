/*
 * Builds spreadsheet files for tests: zip packages with libzip, OpenDocument and Office Open XML
 * workbooks from given XML fragments, and binary workbooks in an OLE compound file. writeOds and
 * writeXlsx assemble name/bytes parts and pass them to writeZip, and zipParts reads a package back
 * as such pairs. xlsWorkbook writes the globals, including a shared-string table split into
 * continuation records, then one substream per sheet. It patches each sheet's offset into the
 * globals and hands the whole stream to compoundFile, which places it in the mini stream or in
 * regular sectors by size.
 */
#include "SheetFixtures.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QTest>
#include <QtEndian>
#include <zip.h>

namespace SheetFixtures {

// Writes each part as one entry, replacing any file at path. QVERIFY and QCOMPARE report failures
// to the running test and return from this function.
void writeZip(const QString &path, const Parts &parts)
{
    QFile::remove(path);
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    QVERIFY2(za, "zip_open failed");
    // libzip keeps the buffers until zip_close: hold copies until then.
    QList<QByteArray> keep;
    for (const auto &part : parts) {
        // Byte arrays share their data, so the pointer taken from keep.last() stays valid as keep
        // grows, until zip_close writes the archive.
        keep << part.second;
        zip_source_t *src =
            zip_source_buffer(za, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
        QVERIFY(src);
        QVERIFY(zip_file_add(za, part.first.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) >= 0);
    }
    // zip_close does the writing; a non-zero result fails the test.
    QCOMPARE(zip_close(za), 0);
}

// Returns entries in archive order. A file that cannot be opened gives an empty list, and the
// first entry that cannot be opened or stat'ed ends the list there.
Parts zipParts(const QString &path)
{
    Parts parts;
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!za)
        return parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_file_t *f = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!f || zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0)
            break;
        // Each entry is read whole into a buffer of its uncompressed size.
        QByteArray bytes(qsizetype(st.size), '\0');
        zip_fread(f, bytes.data(), st.size);
        zip_fclose(f);
        parts << qMakePair(QString::fromUtf8(st.name), bytes);
    }
    // zip_discard closes the archive without writing anything back.
    zip_discard(za);
    return parts;
}

// tables is inserted as it stands inside office:spreadsheet.
void writeOds(const QString &path, const QByteArray &tables, const QString &activeTable)
{
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
        "office:version=\"1.2\"><office:body><office:spreadsheet>" +
        tables + "</office:spreadsheet></office:body></office:document-content>";
    // mimetype comes first in parts and so is the first entry written.
    Parts parts{{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
                {QStringLiteral("content.xml"), content}};
    // settings.xml naming the active table is written only when one is given.
    if (!activeTable.isEmpty())
        parts << qMakePair(
            QStringLiteral("settings.xml"),
            QByteArray(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<office:document-settings xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\"><office:settings>"
                "<config:config-item-set config:name=\"ooo:view-settings\">"
                "<config:config-item-map-indexed config:name=\"Views\"><config:config-item-map-entry>"
                "<config:config-item config:name=\"ViewId\" config:type=\"string\">view1</config:config-item>"
                "<config:config-item config:name=\"ActiveTable\" config:type=\"string\">") +
                activeTable.toUtf8() +
                "</config:config-item></config:config-item-map-entry></config:config-item-map-indexed>"
                "</config:config-item-set></office:settings></office:document-settings>");
    writeZip(path, parts);
}

// Sheets are named Sheet1, Sheet2 and so on, with relationship ids rId1, rId2 and so on;
// workbookExtra goes before the sheets element.
void writeXlsx(const QString &path, const QByteArray &workbookExtra, const QList<QByteArray> &sheetData,
               const QByteArray &sharedStrings, const QByteArray &styles)
{
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    QByteArray sheets, rels;
    Parts parts;
    for (int i = 0; i < sheetData.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        sheets += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        // Absolute targets are allowed as well as relative ones.
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"/xl/worksheets/sheet" +
                n + ".xml\"/>";
        parts << qMakePair(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
                           "<worksheet " + ns + "><sheetData>" + sheetData.at(i) +
                               "</sheetData></worksheet>");
    }
    // Shared strings and styles use relative targets and are written only when their content is
    // non-empty.
    if (!sharedStrings.isEmpty()) {
        rels += "<Relationship Id=\"rIdS\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                "Target=\"strings.xml\"/>";
        parts << qMakePair(QStringLiteral("xl/strings.xml"), "<sst " + ns + ">" + sharedStrings + "</sst>");
    }
    if (!styles.isEmpty()) {
        rels += "<Relationship Id=\"rIdT\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                "Target=\"styles.xml\"/>";
        parts << qMakePair(QStringLiteral("xl/styles.xml"),
                           "<styleSheet " + ns + ">" + styles + "</styleSheet>");
    }
    // The content-types part is an empty Types element.
    parts << qMakePair(
        QStringLiteral("[Content_Types].xml"),
        QByteArray("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"));
    parts << qMakePair(
        QStringLiteral("_rels/.rels"),
        QByteArray(
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"xl/workbook.xml\"/></Relationships>"));
    parts << qMakePair(
        QStringLiteral("xl/_rels/workbook.xml.rels"),
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels +
            "</Relationships>");
    parts << qMakePair(QStringLiteral("xl/workbook.xml"), "<workbook " + ns + ">" + workbookExtra +
                                                              "<sheets>" + sheets + "</sheets></workbook>");
    writeZip(path, parts);
}

namespace {

// Little-endian writers; put16 keeps the low 16 bits of v.
void put16(QByteArray &b, int v)
{
    char d[2];
    qToLittleEndian<quint16>(quint16(v), d);
    b.append(d, 2);
}
void put32(QByteArray &b, quint32 v)
{
    char d[4];
    qToLittleEndian<quint32>(v, d);
    b.append(d, 4);
}
void putDouble(QByteArray &b, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    char d[8];
    qToLittleEndian<quint64>(bits, d);
    b.append(d, 8);
}
void record(QByteArray &stream, int type, const QByteArray &body)
{
    put16(stream, type);
    // The record header is the type followed by the body length, 16 bits each.
    put16(stream, int(body.size()));
    stream += body;
}
QByteArray utf16(const QString &s)
{
    // Raw UTF-16 code units in the host's byte order, with no terminator.
    return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}
// xlsWorkbook uses type 0x0005 for the globals and 0x0010 for each sheet.
QByteArray bof(int type)
{
    QByteArray b;
    put16(b, 0x0600);
    put16(b, type);
    put16(b, 0x0DBB);
    put16(b, 0x07CC);
    put32(b, 0);
    put32(b, 6);
    return b;
}

// The SST record of the strings. A record holds at most 8224 bytes: the table goes on in CONTINUE
// records, a string's header never split, its characters going on after a fresh flags byte.
void sharedStrings(QByteArray &stream, const QStringList &strings)
{
    constexpr qsizetype maxBody = 8224;
    QByteArray body;
    int type = 0x00FC;
    // flush writes the pending body, the first time as type 0x00FC and every later time as 0x003C.
    const auto flush = [&] {
        record(stream, type, body);
        body.clear();
        type = 0x003C;
    };
    // Two 32-bit counts, both equal to the number of strings, because each string is stored once.
    put32(body, quint32(strings.size()));
    put32(body, quint32(strings.size()));
    for (const QString &s : strings) {
        if (body.size() + 5 > maxBody) // the count, the flags and one character
            flush();
        put16(body, int(s.size()));
        body.append(char(1));
        QStringView rest(s);
        for (;;) {
            // As many characters fit as the room left allows, two bytes each. A 5000-character
            // first string starts at body size 11 (8 for the counts, 3 for its header), so (8224 -
            // 11) / 2 = 4106 characters fit; the other 894 go into a continuation record after
            // their own flags byte.
            const qsizetype fit = std::min(rest.size(), (maxBody - body.size()) / 2);
            body += QByteArray(reinterpret_cast<const char *>(rest.utf16()), fit * 2);
            rest = rest.sliced(fit);
            if (rest.isEmpty())
                break;
            flush();
            body.append(char(1));
        }
    }
    // The last, partly filled record is always written; an empty list still gives one record
    // holding the two counts.
    flush();
}

// The OLE compound file (version 3, 512-byte sectors) holding one "Workbook" stream.
QByteArray compoundFile(QByteArray stream)
{
    const quint32 endOfChain = 0xFFFFFFFE, freeSect = 0xFFFFFFFF, fatSect = 0xFFFFFFFD;
    const quint32 streamSize = quint32(stream.size());
    // Streams under 4096 bytes live in the mini stream: 64-byte sectors inside the root's stream,
    // chained by a mini FAT (one sector here) that follows it.
    const bool mini = streamSize < 0x1000;
    int containerSectors = 0;
    quint32 miniBytes = 0;
    if (mini) {
        // A 200-byte stream is padded to 256 bytes, or four mini sectors. Padding to 512 makes one
        // container sector, and the mini FAT sector follows it. Two regular sectors then hold the
        // data, the directory is sector 2 and the FAT is sector 3.
        stream.append(QByteArray((64 - stream.size() % 64) % 64, '\0'));
        miniBytes = quint32(stream.size());
        const int miniSectors = int(stream.size() / 64);
        stream.append(QByteArray((512 - stream.size() % 512) % 512, '\0'));
        containerSectors = int(stream.size() / 512);
        QByteArray miniFat;
        for (int i = 0; i < miniSectors; ++i)
            put32(miniFat, i + 1 < miniSectors ? quint32(i + 1) : endOfChain);
        while (miniFat.size() < 512)
            put32(miniFat, freeSect);
        stream += miniFat;
    }
    // A large stream is padded to whole sectors here; in the mini case it already is.
    stream.append(QByteArray((512 - stream.size() % 512) % 512, '\0'));
    const int streamSectors = int(stream.size() / 512);
    // FAT sectors beyond the 109 the header lists are listed in DIFAT sectors (127 each).
    int fatSectors = 1, difatSectors = 0;
    for (;;) {
        // Each FAT sector maps 128 sectors, which must cover the stream, the directory sector, the
        // FAT sectors and the DIFAT sectors themselves. The loop grows the FAT until everything
        // fits: with 10 stream sectors, 10 + 1 + 1 = 12 ≤ 128, so one FAT sector is enough.
        difatSectors = fatSectors > 109 ? (fatSectors - 109 + 126) / 127 : 0;
        if (streamSectors + 1 + fatSectors + difatSectors <= fatSectors * 128)
            break;
        ++fatSectors;
    }
    // After the header come the stream sectors, one directory sector, the FAT sectors, and then
    // any DIFAT sectors.
    const int dirSector = streamSectors;
    const int firstFat = streamSectors + 1;
    const int firstDifat = firstFat + fatSectors;

    QByteArray header;
    header += QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header += QByteArray(16, '\0');
    put16(header, 0x003E);
    put16(header, 0x0003);
    put16(header, 0xFFFE);
    put16(header, 9);
    put16(header, 6);
    header += QByteArray(6, '\0');
    put32(header, 0); // directory sectors (v3: 0)
    put32(header, quint32(fatSectors));
    put32(header, quint32(dirSector));
    put32(header, 0);
    put32(header, 0x1000);
    // The mini FAT sector comes right after the container sectors; without a mini stream there is
    // none.
    put32(header, mini ? quint32(containerSectors) : endOfChain);
    put32(header, mini ? 1 : 0);
    put32(header, difatSectors ? quint32(firstDifat) : endOfChain);
    put32(header, quint32(difatSectors));
    // The first 109 FAT sector numbers go in the header, which reaches 512 bytes with them; the
    // rest go in DIFAT sectors.
    for (int i = 0; i < 109; ++i)
        put32(header, i < fatSectors ? quint32(firstFat + i) : freeSect);
    QByteArray difat;
    for (int d = 0; d < difatSectors; ++d) {
        for (int i = 0; i < 127; ++i) {
            const int fat = 109 + d * 127 + i;
            put32(difat, fat < fatSectors ? quint32(firstFat + fat) : freeSect);
        }
        // Each DIFAT sector ends with the number of the next one, and the last ends with
        // endOfChain.
        put32(difat, d + 1 < difatSectors ? quint32(firstDifat + d + 1) : endOfChain);
    }

    QByteArray dir;
    // Each entry is 128 bytes: a 64-byte name field, the name's byte length including its
    // terminator, type, colour, two unset sibling links, child, zeroed fields, start sector and
    // size. An empty name gives an unused entry of length 0.
    auto entry = [&dir](const QString &name, int type, quint32 child, quint32 start, quint32 size) {
        QByteArray e = name.isEmpty() ? QByteArray() : utf16(name) + QByteArray(2, '\0');
        const int nameBytes = int(e.size());
        e.append(QByteArray(64 - e.size(), '\0'));
        put16(e, nameBytes);
        e.append(char(type));
        e.append(char(1)); // black
        put32(e, 0xFFFFFFFF);
        put32(e, 0xFFFFFFFF);
        put32(e, child);
        e.append(QByteArray(16 + 4 + 16, '\0'));
        put32(e, start);
        put32(e, size);
        put32(e, 0);
        dir += e;
    };
    // The root's child is entry 1, Workbook. In the mini case the root's stream is the container
    // starting at sector 0 with miniBytes bytes.
    entry(QStringLiteral("Root Entry"), 5, 1, mini ? 0 : endOfChain, miniBytes);
    entry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 0, streamSize);
    // Two unused entries fill the directory sector, since four 128-byte entries make 512 bytes.
    entry(QString(), 0, 0xFFFFFFFF, 0, 0);
    entry(QString(), 0, 0xFFFFFFFF, 0, 0);

    // FAT entries follow sector order: the container or stream chain, the mini FAT, the directory,
    // the FAT sectors marked fatSect and the DIFAT sectors with their own mark, then free entries
    // up to the FAT's end.
    QByteArray fat;
    if (mini) {
        for (int i = 0; i < containerSectors; ++i)
            put32(fat, i + 1 < containerSectors ? quint32(i + 1) : endOfChain);
        put32(fat, endOfChain); // the mini FAT
    } else {
        for (int i = 0; i < streamSectors; ++i)
            put32(fat, i + 1 < streamSectors ? quint32(i + 1) : endOfChain);
    }
    put32(fat, endOfChain); // directory
    for (int i = 0; i < fatSectors; ++i)
        put32(fat, fatSect);
    for (int i = 0; i < difatSectors; ++i)
        put32(fat, 0xFFFFFFFC);
    while (fat.size() < fatSectors * 512)
        put32(fat, freeSect);
    return header + stream + dir + fat + difat;
}

} // namespace

// Only the sheet at activeSheet receives cells; every other sheet gets one text cell, "other", at
// the first row and column, which is why that string is always entry 0. Unless small is set, the
// globals are padded so the stream goes into regular sectors.
QByteArray xlsWorkbook(const QList<XlsCell> &cells, const QStringList &sheetNames, int activeSheet,
                       bool small, bool passwordSet)
{
    // Shared strings, each stored once; the index finds a string's place in one look-up, so that
    // workbooks of many thousand strings are quick to make.
    QStringList strings{QStringLiteral("other")};
    QHash<QString, quint32> stringIndex{{strings.first(), 0}};
    // Texts a, b, a give the strings other, a, b and the indices 1, 2, 1.
    for (const XlsCell &c : cells)
        if (c.kind == XlsCell::Text && !stringIndex.contains(c.text)) {
            stringIndex.insert(c.text, quint32(strings.size()));
            strings << c.text;
        }

    QByteArray globals;
    record(globals, 0x0809, bof(0x0005));
    // With passwordSet, a record marked RC4 with a fixed 48-byte fill follows the start record.
    if (passwordSet) {
        QByteArray p;
        put16(p, 1); // RC4
        put16(p, 1);
        put16(p, 1);
        p += QByteArray(48, '\x5A');
        record(globals, 0x002F, p);
    }
    {
        QByteArray b;
        put16(b, 0x04B0);
        record(globals, 0x0042, b); // CODEPAGE: UTF-16
        QByteArray m;
        put16(m, 0);
        record(globals, 0x0022, m); // DATEMODE: 1900
    }
    {
        QByteArray w; // WINDOW1 with the active tab
        put16(w, 0);
        put16(w, 0);
        put16(w, 10000);
        put16(w, 8000);
        put16(w, 0x38);
        // The index of the active sheet is written into the window record.
        put16(w, activeSheet);
        put16(w, 0);
        put16(w, 1);
        put16(w, 600);
        record(globals, 0x003D, w);
    }
    // FONT, needed by the XFs.
    for (int i = 0; i < 5; ++i) {
        // Five identical Arial font records.
        QByteArray f;
        put16(f, 200);
        put16(f, 0);
        put16(f, 0x7FFF);
        put16(f, 400);
        put16(f, 0);
        f.append(char(0));
        f.append(char(0));
        f.append(char(0));
        f.append(char(0));
        f.append(char(5));
        f.append(char(1));
        f += utf16(QStringLiteral("Arial"));
        record(globals, 0x0031, f);
    }
    // Number formats of the date cells.
    const QStringList formats{QStringLiteral("yyyy-mm-dd"), QStringLiteral("yyyy-mm-dd hh:mm:ss"),
                              QStringLiteral("hh:mm:ss")};
    for (int i = 0; i < formats.size(); ++i) {
        QByteArray f;
        // Custom formats are numbered from 164: 164 is the date, 165 the date-time and 166 the
        // time, as used by the XFs below.
        put16(f, 164 + i);
        put16(f, int(formats[i].size()));
        f.append(char(1));
        f += utf16(formats[i]);
        record(globals, 0x041E, f);
    }
    // XFs: 15 style XFs, then the cell XFs 15 (general), 16 date, 17 date-time, 18 time.
    auto xf = [&globals](int format, bool style) {
        QByteArray x;
        put16(x, 0);
        put16(x, format);
        // The third word marks style XFs with 0xFFF5 and cell XFs with 0x0001.
        put16(x, style ? 0xFFF5 : 0x0001);
        put16(x, 0x20);
        put16(x, 0);
        put32(x, 0);
        put32(x, 0);
        put16(x, 0x20C0);
        record(globals, 0x00E0, x);
    };
    for (int i = 0; i < 15; ++i)
        xf(0, true);
    xf(0, false);
    xf(164, false);
    xf(165, false);
    xf(166, false);

    // Sheets: offsets are patched once the globals are complete.
    QList<int> sheetOffsetAt;
    for (const QString &name : sheetNames) {
        QByteArray s;
        // The offset field starts 4 bytes into the record, after its type and length, and stays 0
        // until patched.
        sheetOffsetAt << int(globals.size()) + 4;
        put32(s, 0);
        s.append(char(0));
        s.append(char(0));
        s.append(char(name.size()));
        s.append(char(1));
        s += utf16(name);
        record(globals, 0x0085, s);
    }
    // The string table follows the sheet records, and then come the padding and a closing empty
    // record.
    sharedStrings(globals, strings);
    // Padding so that the stream is not kept in the mini stream.
    while (!small && globals.size() < 4096) {
        QByteArray w;
        put16(w, 4);
        w.append(char(1));
        w += utf16(QStringLiteral("test"));
        // Each padding record is filled out with blanks to a 112-byte body.
        w.append(QByteArray(112 - w.size(), ' '));
        record(globals, 0x005C, w);
    }
    record(globals, 0x000A, {});

    QByteArray stream = globals;
    for (int sheet = 0; sheet < sheetNames.size(); ++sheet) {
        // The sheet's substream starts where the stream now ends, and that absolute offset goes
        // into the field reserved above.
        qToLittleEndian<quint32>(quint32(stream.size()), stream.data() + sheetOffsetAt[sheet]);
        record(stream, 0x0809, bof(0x0010));
        int lastRow = -1, lastColumn = -1;
        // If activeSheet matches no sheet, every sheet gets only the "other" cell.
        const QList<XlsCell> sheetCells =
            sheet == activeSheet ? cells
                                 : QList<XlsCell>{XlsCell{0, 0, XlsCell::Text, QStringLiteral("other")}};
        for (const XlsCell &c : sheetCells) {
            lastRow = std::max(lastRow, c.row);
            lastColumn = std::max(lastColumn, c.column);
        }
        QByteArray d;
        put32(d, 0);
        // Bounds are one past the highest row and column used, so cells up to row 4 and column 2
        // give 5 and 3; with no cells they are 0.
        put32(d, quint32(lastRow + 1));
        put16(d, 0);
        put16(d, lastColumn + 1);
        put16(d, 0);
        record(stream, 0x0200, d);
        for (const XlsCell &c : sheetCells) {
            QByteArray b;
            put16(b, c.row);
            put16(b, c.column);
            if (c.kind == XlsCell::Text) {
                // Text cells use the general cell XF 15 and the index of their string.
                put16(b, 15);
                put32(b, stringIndex.value(c.text));
                record(stream, 0x00FD, b);
            } else if (c.kind >= XlsCell::FormulaText) {
                put16(b, c.kind == XlsCell::FormulaDate ? 16 : 15);
                if (c.kind == XlsCell::FormulaText || c.kind == XlsCell::FormulaBool) {
                    // Text and boolean results go in the value field as a marker: a type byte (0
                    // for text, 1 for boolean), the boolean's value, and 0xFFFF in the top two
                    // bytes. Other results store the number.
                    b.append(char(c.kind == XlsCell::FormulaText ? 0 : 1));
                    b.append(char(0));
                    b.append(char(c.kind == XlsCell::FormulaBool && c.number != 0 ? 1 : 0));
                    b.append(QByteArray(3, '\0'));
                    put16(b, 0xFFFF);
                } else {
                    putDouble(b, c.number);
                }
                put16(b, 0);
                put32(b, 0);
                put16(b, 3); // the formula: the integer 1
                b.append(char(0x1E));
                put16(b, 1);
                record(stream, 0x0006, b);
                // A text result is followed by a record carrying the string.
                if (c.kind == XlsCell::FormulaText) {
                    QByteArray str;
                    put16(str, int(c.text.size()));
                    str.append(char(1));
                    str += utf16(c.text);
                    record(stream, 0x0207, str);
                }
            } else {
                // Value cells choose their XF by kind: Number 15, Date 16, DateTime 17, and any
                // other kind 18.
                const int xfIndex = c.kind == XlsCell::Number     ? 15
                                    : c.kind == XlsCell::Date     ? 16
                                    : c.kind == XlsCell::DateTime ? 17
                                                                  : 18;
                put16(b, xfIndex);
                putDouble(b, c.number);
                record(stream, 0x0203, b);
            }
        }
        record(stream, 0x000A, {});
    }
    return compoundFile(stream);
}

} // namespace SheetFixtures
