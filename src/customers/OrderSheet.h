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

// Order sheets without a window: a header row (row 1, or below a shop's title rows), every later
// row one order, the fields taken from the columns the header names (else columns A to H).
namespace OrderSheet {

// The columns the fields are taken from, told by the sheet's header; called on any thread.
using TColumnChoice = std::function<TOrderColumns(const QStringList &header)>;

constexpr int columnCount = 8;
// Grid columns of sheet columns A..H.
const QStringList &gridColumns();

// Opens the active sheet of an order file, every column kept; null with a Chinese reason in `error`.
std::unique_ptr<TSheetReader> open(const QString &fileName, QString *error,
                                   std::function<bool()> progress = {});
// Opens an order file converting below the header only the columns of the fields its header
// names (else A..H): what taking the orders under TOrderColumns::recognise needs, however wide the
// export.
std::unique_ptr<TSheetReader> openRecognised(const QString &fileName, QString *error,
                                             std::function<bool()> progress = {});
// The same for the columns `choose` takes from the header.
std::unique_ptr<TSheetReader> openFor(const QString &fileName, QString *error, const TColumnChoice &choose,
                                      std::function<bool()> progress = {});
// Rows 2 to the last row of the used range, wherever the used range starts: the positional layout.
int orderCount(const TSheetReader &sheet);
// Columns A..H of order `index` (0 is sheet row 2), as the cells hold them.
QStringList order(const TSheetReader &sheet, int index);

// The sheet row of the header: of the first rows, the one naming most known export columns; the
// first row of the used range when none names any.
int headerRow(const TSheetReader &sheet);
// The texts of the header row (index 0 is column A); empty when the sheet has none.
QStringList header(const TSheetReader &sheet);
// The columns `choose` takes from the header, with the header's row.
TOrderColumns columnsOf(const TSheetReader &sheet, const TColumnChoice &choose = &TOrderColumns::recognise);
// The eight fields of sheet row `row` under `columns`: the exports' marks removed, split fields
// joined, times in the program's form. A time that cannot be read is left empty and its field
// (OrderFields::CreateTime, PayTime) added to `unreadableTimes`.
QStringList fields(const TSheetReader &sheet, int row, const TOrderColumns &columns,
                   QList<int> *unreadableTimes = nullptr);

// What reading the orders left out or could not read.
struct TFill
{
    int emptyRows = 0;             // rows without any of the eight fields
    int summaryRows = 0;           // rows summing up the others ("合计")
    int mergedOrders = 0;          // orders whose product rows became one recipient
    int unreadableCreateTimes = 0; // rows whose order time is no time, stored empty
    int unreadablePayTimes = 0;
};

struct TOrders : TFill
{
    QList<QStringList> rows; // eight fields each, in sheet order
    QList<int> sheetRows;    // the sheet row of each
    // When product rows were merged: the sheet rows of each order, its first row first.
    QList<QList<int>> lineRows;
};
// Every order of the sheet below the header row of `columns`: empty and summary rows left out,
// product rows merged when asked.
TOrders orders(const TSheetReader &sheet, const TOrderColumns &columns, bool mergeRepeats);

// The texts of every column of the header row of `columns` (header() when found by the sheet), as
// a task keeps them for its letters.
QStringList headerOf(const TSheetReader &sheet, const TOrderColumns &columns);
// Sheet row `row`'s texts of columns 1 to `width`, the exports' marks removed.
QStringList columnTexts(const TSheetReader &sheet, int row, int width);
// The same for an order of several product rows: each column's distinct texts joined with "、",
// in sheet order.
QStringList columnTexts(const TSheetReader &sheet, const QList<int> &rows, int width);

// How streamOrders went: Done; ReadWhole (nothing handed on) for a sheet to read whole, whose
// header is not its row 1 or names no receiver; Failed with the file's reason, or when a
// consumer gave up (its reason is its own).
enum class TStreamed { Done, ReadWhole, Failed };
// Once row 1 is read: the columns chosen and the header's texts; false gives up.
using TOrderStart = std::function<bool(const TOrderColumns &columns, const QStringList &header)>;
// Each order: its eight fields, its texts of every header column and its sheet row; false gives up.
using TOrderTake = std::function<bool(const QStringList &fields, const QStringList &texts, int row)>;
// Hands on the orders of a sheet whose header is its row 1 as the file is read, never holding the
// sheet whole; empty and summary rows are counted in `fill`, product rows are not merged. A file
// read again from its start (rows stored out of order) calls `restart` first: the consumer forgets
// what it was given.
TStreamed streamOrders(const QString &fileName, const TColumnChoice &choose, const TOrderStart &start,
                       const TOrderTake &take, const std::function<void()> &restart, TFill &fill,
                       QString *error);

// Told after each order read; false stops the filling (whoever waits for it is gone).
using TFillProgress = std::function<bool(int done, int total)>;
// Replaces the rows of `table` (the recipient columns, found by name) by the orders of `sheet`
// under `columns`, picture 3 in C_ICON, the sheet row in sheetRow and every column of the header
// row in sheetTexts (SheetColumns::encode), as orders() reads them. The table then holds the only
// copy of the orders.
TFill fillTable(const TSheetReader &sheet, const TOrderColumns &columns, bool mergeRepeats,
                TColumnTable &table, const TFillProgress &progress = {});
// "3 行的下单时间无法识别，已留空" for each time field with such rows; empty without.
QStringList timeNotes(const TFill &fill);

// A cell as `read-sheet` writes it: tab, line break and backslash as \t, \n and \\.
QString escapeField(const QString &text);
// `scrivora read-sheet FILE [--show-map] [--merge-repeats] [--group ID]`: every order as one
// tab-separated line of the eight fields, or with --show-map the columns of each field; with
// --group under that group's remembered choice of columns.
const CommandSyntax &readSheetSyntax();
int runReadSheet(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace OrderSheet
