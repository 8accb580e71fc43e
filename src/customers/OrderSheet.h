#pragma once

#include "platform/cli/CommandSpec.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class TDataGrid;
class TSheetReader;

// Reads an order sheet into the recipient grid: rows 2.. of the active sheet, columns A..H into the grid
// columns dealCode, receiverName, receiverAddress, receiverPostcode, receiverMobile, buyerUin,
// createTime, payTime, picture 3 in column C_ICON; shows label and bar while reading, busy cursor,
// processes events once per row. On failure shows the message through PubFunc->ShowMsg and keeps
// the rows read so far; returns false.
bool ReadOrderSheet(const QString &fileName, TDataGrid *gridClient, QLabel *progressLabel,
                    QProgressBar *progressBar);

// The order layout without a window: row 1 is the shop's header, every later row one order,
// columns A to H taken by position.
namespace OrderSheet {

constexpr int columnCount = 8;
// Grid columns of sheet columns A..H.
const QStringList &gridColumns();

// Opens the active sheet of an order file; null with a Chinese reason in `error`.
std::unique_ptr<TSheetReader> open(const QString &fileName, QString *error,
                                   std::function<bool()> progress = {});
// Orders are sheet rows 2 to the last row of the used range, wherever the used range starts.
int orderCount(const TSheetReader &sheet);
// Columns A..H of order `index` (0 is sheet row 2).
QStringList order(const TSheetReader &sheet, int index);

// A cell as `read-sheet` writes it: tab, line break and backslash as \t, \n and \\.
QString escapeField(const QString &text);
// `scrivora read-sheet FILE`: every order as one tab-separated line.
const CommandSpec &readSheetSpec();
int runReadSheet(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace OrderSheet
