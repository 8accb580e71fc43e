// The sheet reader alone, as a whole process with nothing else loaded: for figures paired with a
// bare peer on the same bytes (`iconv -f GB18030 -t UTF-8` on a GB18030 CSV, `bench_stream bare`
// on an .ods or .xlsx).
//   bench_sheet_read FILE    reads the active sheet and prints its used range and characters
#include "platform/sheet/SheetReader.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::puts("usage: bench_sheet_read FILE");
        return 2;
    }
    QString error;
    const auto sheet = TSheetReader::open(QString::fromLocal8Bit(argv[1]), &error);
    if (!sheet) {
        std::printf("%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    const TSheetRange range = sheet->usedRange();
    qint64 chars = 0;
    for (int r = range.firstRow; r <= range.lastRow; ++r)
        for (int c = range.firstColumn; c <= range.lastColumn; ++c)
            chars += sheet->cellView(r, c).size();
    std::printf("%d rows, %d columns, %lld characters\n", range.lastRow, range.lastColumn, chars);
    return 0;
}
