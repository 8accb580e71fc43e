#pragma once

#include <QHash>
#include <QString>
#include <vector>

// What FreeXL does not report about an .xls workbook, read from its BIFF records directly: the sheet
// that was active when it was saved, and the saved results of formula cells (FreeXL leaves them empty).
struct TBiffFormula
{
    int row;      // 0-based
    int column;   // 0-based
    QString text; // already converted like any other cell
};

struct TBiffScan
{
    bool encrypted = false; // an open password is set
    int activeSheet = 0;
    int sheetCount = 0;
    std::vector<TBiffFormula> formulas; // of the active sheet
};

namespace BiffScan {
// False when the container, the record chain or a string of the workbook does not hold together
// (or the workbook is encrypted): such a file is not given to FreeXL, which reads past its buffers
// on some damaged files.
bool scan(const QString &fileName, TBiffScan *result);
// Whether every record of a BIFF stream fits and the strings that FreeXL converts lie inside them.
bool isSound(const QByteArray &stream);
// The "Workbook" (or "Book") stream of an OLE compound file; empty when there is none.
QByteArray workbookStream(const QByteArray &file);
} // namespace BiffScan
