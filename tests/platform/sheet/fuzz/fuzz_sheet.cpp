// libFuzzer targets of the sheet readers, one executable per format (FUZZ_FORMAT_*):
//   raw   the input is the whole file (xls compound files, csv and XML text, damaged zips)
//   xlsx  the input is the sheet XML of an otherwise sound workbook (after a first byte that
//         picks which part it replaces: sheet, shared strings, styles or workbook)
//   ods   the input is the content.xml of an otherwise sound OpenDocument spreadsheet
//   biff  the input is the workbook stream of an .xls file (its records, past the container)
//   html  the input is a web page saved as a spreadsheet
#include "platform/sheet/SheetReader.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <vector>
#include <unistd.h>
#include <zip.h>

namespace {

QString scratchFile()
{
    static const QString name = QDir::tempPath() + QStringLiteral("/scrivora-fuzz-%1").arg(getpid());
    return name;
}

[[maybe_unused]] bool writeZip(const QString &path, const QList<QPair<const char *, QByteArray>> &parts)
{
    int code = 0;
    zip_t *za = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        return false;
    for (const auto &part : parts) {
        zip_source_t *src = zip_source_buffer(za, part.second.constData(), zip_uint64_t(part.second.size()), 0);
        if (!src || zip_file_add(za, part.first, src, ZIP_FL_OVERWRITE) < 0) {
            zip_discard(za);
            return false;
        }
        zip_set_file_compression(za, zip_uint64_t(zip_name_locate(za, part.first, 0)), ZIP_CM_STORE, 0);
    }
    return zip_close(za) == 0;
}

#if defined(FUZZ_FORMAT_XLSX)
const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

bool writeXlsx(const QString &path, int which, const QByteArray &input)
{
    QByteArray sheet = "<worksheet " + ns +
                       "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>45000.5</v>"
                       "</c></row></sheetData></worksheet>";
    QByteArray strings = "<sst " + ns + "><si><t>a</t></si></sst>";
    QByteArray styles = "<styleSheet " + ns + "><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    QByteArray workbook = "<workbook " + ns + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    switch (which % 4) {
    case 0: sheet = input; break;
    case 1: strings = input; break;
    case 2: styles = input; break;
    default: workbook = input; break;
    }
    const QByteArray rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
        "Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/></Relationships>";
    return writeZip(path, {{"[Content_Types].xml", "<Types/>"},
                           {"xl/workbook.xml", workbook},
                           {"xl/_rels/workbook.xml.rels", rels},
                           {"xl/worksheets/sheet1.xml", sheet},
                           {"xl/sharedStrings.xml", strings},
                           {"xl/styles.xml", styles}});
}
#endif

} // namespace

// Below the header, only the columns with a header in A..H, as the order readers ask.
static std::vector<int> namedColumns(const QStringList &header)
{
    std::vector<int> columns;
    for (int c = 0; c < std::min<int>(int(header.size()), 8); ++c)
        if (!header.at(c).isEmpty())
            columns.push_back(c + 1);
    return columns;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
#if defined(FUZZ_FORMAT_BIFF) || defined(FUZZ_FORMAT_HTML)
    // These readers take bytes: no file is written.
    TSheetReader sheet;
    TSheetOptions bytesOptions;
    bytesOptions.maxColumn = 8;
    bytesOptions.columnsBelowHeader = namedColumns;
    TSheetReader::Builder builder(sheet, bytesOptions);
#if defined(FUZZ_FORMAT_BIFF)
    const bool read = SheetFormats::readBiff(input, builder);
#else
    const bool read = SheetFormats::readHtml(input, builder);
#endif
    if (!read && builder.error.isEmpty())
        __builtin_trap(); // a failure must always say why
    if (read) {
        builder.finish();
        for (int r = 1; r <= std::min(sheet.usedRange().lastRow, 100); ++r)
            for (int c = 1; c <= 8; ++c)
                sheet.cellText(r, c);
    }
    return 0;
#endif
    const QString path = scratchFile();
    bool written = false;
#if defined(FUZZ_FORMAT_XLSX)
    if (input.isEmpty())
        return 0;
    written = writeXlsx(path, quint8(input.at(0)), input.mid(1));
#elif defined(FUZZ_FORMAT_ODS)
    written = writeZip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", input}});
#else
    if (FILE *f = std::fopen(path.toUtf8().constData(), "wb")) {
        written = std::fwrite(data, 1, size, f) == size;
        std::fclose(f);
    }
#endif
    if (!written)
        return 0;
    TSheetOptions options;
    options.maxColumn = 8;
    options.columnsBelowHeader = namedColumns;
    options.maxPartBytes = qint64(64) << 20; // keeps each run short
    QString error;
    if (const auto sheet = TSheetReader::open(path, &error, options)) {
        const TSheetRange range = sheet->usedRange();
        for (int r = 1; r <= std::min(range.lastRow, 100); ++r)
            for (int c = 1; c <= 8; ++c)
                sheet->cellText(r, c);
    } else if (error.isEmpty()) {
        __builtin_trap(); // a failure must always say why
    }
    return 0;
}
