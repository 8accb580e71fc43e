#pragma once

#include "customers/OrderColumns.h"
#include "platform/cli/CommandSyntax.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <memory>

class TColumnTable;
class TSheetReader;

// The order layout without a window: row 1 is the shop's header, every later row one order,
// columns A to H taken by position (order) or by the header (orders).
namespace OrderSheet {

// The columns the fields are taken from, told by the sheet's header; called on any thread.
using TColumnChoice = std::function<TOrderColumns(const QStringList &header)>;

constexpr int columnCount = 8;
// Grid columns of sheet columns A..H.
const QStringList &gridColumns();

// Opens the active sheet of an order file, every column kept; null with a Chinese reason in `error`.
std::unique_ptr<TSheetReader> open(const QString &fileName, QString *error,
                                   std::function<bool()> progress = {});
// Opens an order file converting below row 1 only the columns of the fields its header names (else
// A..H): what taking the orders under TOrderColumns::recognise needs, however wide the export.
std::unique_ptr<TSheetReader> openRecognised(const QString &fileName, QString *error,
                                             std::function<bool()> progress = {});
// The same for the columns `choose` takes from the header.
std::unique_ptr<TSheetReader> openFor(const QString &fileName, QString *error, const TColumnChoice &choose,
                                      std::function<bool()> progress = {});
// Orders are sheet rows 2 to the last row of the used range, wherever the used range starts.
int orderCount(const TSheetReader &sheet);
// Columns A..H of order `index` (0 is sheet row 2).
QStringList order(const TSheetReader &sheet, int index);

// The texts of sheet row 1 (index 0 is column A); empty when the used range starts lower.
QStringList header(const TSheetReader &sheet);
// The eight fields of sheet row `row` under `columns`.
QStringList fields(const TSheetReader &sheet, int row, const TOrderColumns &columns);

struct TOrders
{
    QList<QStringList> rows; // eight fields each, in sheet order
    int emptyRows = 0;
    int mergedOrders = 0;
};
// Every order of the sheet: rows without any field left out, product rows merged when asked.
TOrders orders(const TSheetReader &sheet, const TOrderColumns &columns, bool mergeRepeats);

// What filling a table left out.
struct TFill
{
    int emptyRows = 0;    // rows without any of the eight fields
    int mergedOrders = 0; // orders whose product rows became one recipient
};
// Told after each order read; false stops the filling (whoever waits for it is gone).
using TFillProgress = std::function<bool(int done, int total)>;
// Replaces the rows of `table` (the recipient columns, found by name) by the orders of `sheet`
// under `columns`, picture 3 in C_ICON; rows without any field are left out, and each order of
// several product rows becomes one recipient when `mergeRepeats`. The table then holds the only
// copy of the orders.
TFill fillTable(const TSheetReader &sheet, const TOrderColumns &columns, bool mergeRepeats,
                TColumnTable &table, const TFillProgress &progress = {});

// A cell as `read-sheet` writes it: tab, line break and backslash as \t, \n and \\.
QString escapeField(const QString &text);
// `scrivora read-sheet FILE [--show-map] [--merge-repeats]`: every order as one tab-separated line
// of the eight fields, or with --show-map the column chosen for each field.
const CommandSyntax &readSheetSyntax();
int runReadSheet(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace OrderSheet
