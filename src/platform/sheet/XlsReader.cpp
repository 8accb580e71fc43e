#include "platform/sheet/BiffScan.h"
#include "platform/sheet/CellText.h"
#include "platform/sheet/SheetReader.h"

#include <QFile>
#include <freexl.h>

namespace {

QString freexlErrorText(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("无法打开文件");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("内存不足");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("这是一个 OLE 复合文档，但其中没有 Excel 工作簿");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
        return QStringLiteral("工作簿的文字编码无法识别");
    case FREEXL_CRAFTED_FILE:
        return QStringLiteral("文件已严重损坏");
    default:
        return QStringLiteral("文件已损坏或不是有效的 Excel 97-2003 工作簿");
    }
}

// Closes the handle however the reading ends; FreeXL wants a close even after a failed open.
struct FreexlHandle
{
    const void *handle = nullptr;
    ~FreexlHandle()
    {
        if (handle)
            freexl_close(handle);
    }
};

} // namespace

namespace SheetFormats {

bool readXls(const QString &fileName, TSheetReader::Builder &builder)
{
    builder.setKind(TSheetReader::Kind::Xls);
    QString &error = builder.error;
    if (!builder.progress()) {
        error = QStringLiteral("读取已取消");
        return false;
    }
    TBiffScan scan;
    if (!BiffScan::scan(fileName, &scan)) {
        error = scan.encrypted ? QStringLiteral("文件设有打开密码，请先在表格程序中去掉密码再读取")
                               : QStringLiteral("文件已损坏或不是有效的 Excel 97-2003 工作簿");
        return false;
    }
    FreexlHandle xls;
    int rc = freexl_open(QFile::encodeName(fileName).constData(), &xls.handle);
    if (rc != FREEXL_OK) {
        error = freexlErrorText(rc);
        return false;
    }
    unsigned int info = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED) {
        error = QStringLiteral("文件设有打开密码，请先在表格程序中去掉密码再读取");
        return false;
    }
    unsigned int sheetCount = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK || sheetCount == 0) {
        error = QStringLiteral("工作簿中没有工作表");
        return false;
    }
    QStringList names;
    for (unsigned int i = 0; i < sheetCount && i < 65535; ++i) {
        const char *name = nullptr;
        names << (freexl_get_worksheet_name(xls.handle, static_cast<unsigned short>(i), &name) == FREEXL_OK &&
                          name
                      ? QString::fromUtf8(name)
                      : QString());
    }
    // FreeXL reports neither the active sheet nor formula results: both come from the records.
    if (scan.sheetCount != int(sheetCount))
        scan = TBiffScan();
    builder.setSheets(names, names.value(scan.activeSheet));
    rc = freexl_select_active_worksheet(xls.handle, static_cast<unsigned short>(scan.activeSheet));
    if (rc != FREEXL_OK) {
        error = freexlErrorText(rc);
        return false;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    rc = freexl_worksheet_dimensions(xls.handle, &rows, &columns);
    if (rc != FREEXL_OK) {
        error = freexlErrorText(rc);
        return false;
    }
    if (rows > unsigned(SheetLimits::maxRows)) {
        error = QStringLiteral("表格超过 1048576 行，无法读取");
        return false;
    }
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(xls.handle, r, c, &value) != FREEXL_OK)
                continue;
            QString text;
            switch (value.type) {
            case FREEXL_CELL_NULL:
                continue;
            case FREEXL_CELL_INT:
                text = CellText::number(double(value.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE:
                text = CellText::number(value.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                text = QString::fromUtf8(value.value.text_value);
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_TIME:
                text = QString::fromUtf8(value.value.text_value);
                break;
            case FREEXL_CELL_DATETIME:
                text = QString::fromUtf8(value.value.text_value);
                if (text.endsWith(QLatin1String(" 00:00:00")))
                    text.chop(9);
                break;
            default:
                continue;
            }
            if (!builder.addCell(int(r) + 1, int(c) + 1, text))
                return false;
        }
        if ((r & 1023) == 1023 && !builder.progress()) {
            error = QStringLiteral("读取已取消");
            return false;
        }
    }
    for (const TBiffFormula &f : scan.formulas)
        if (!f.text.isEmpty() && !builder.addCell(f.row + 1, f.column + 1, f.text))
            return false;
    return true;
}

} // namespace SheetFormats
