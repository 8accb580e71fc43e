#pragma once

#include <QHash>
#include <QString>
#include <vector>

// What FreeXL does not report about an .xls workbook, read from its BIFF records directly: the sheet
// that was active when it was saved, and the saved results of formula cells (FreeXL leaves them empty).
struct TBiffFormula
{
    int row;    // 0-based
    int column; // 0-based
    QString text; // already converted like any other cell
};

struct TBiffScan
{
    int activeSheet = 0;
    int sheetCount = 0;
    std::vector<TBiffFormula> formulas; // of the active sheet
};

namespace BiffScan {
// False when the file's container or records cannot be followed; the caller then goes without.
bool scan(const QString &fileName, TBiffScan *result);
// The "Workbook" (or "Book") stream of an OLE compound file; empty when there is none.
QByteArray workbookStream(const QByteArray &file);
} // namespace BiffScan
