#pragma once

#include "customers/OrderSheet.h"

#include <QString>
#include <memory>

class QLabel;
class QProgressBar;
class TDataGrid;
class TSheetReader;

// Reads an order sheet into the recipient grid: the rows below its header, the eight fields from
// the columns their headers name (else columns A..H) into the grid columns dealCode, receiverName,
// receiverAddress, receiverPostcode, receiverMobile, buyerUin, createTime, payTime, picture 3 in
// column C_ICON; empty and summary rows are left out. Shows label and bar while reading, busy
// cursor. On failure shows the message through PubFunc->ShowMsg and keeps the rows read so far;
// returns false. A sheet naming export columns but no receiver's name leaves the grid empty.
bool ReadOrderSheet(const QString &fileName, TDataGrid *gridClient, QLabel *progressLabel,
                    QProgressBar *progressBar);

// The first half of ReadOrderSheet: opens the file on a worker thread with the progress shown, the
// window alive and the busy cursor. Null when it failed (the message shown) or the grid went away.
// With `choose`, only the columns it picks are kept below row 1.
std::unique_ptr<TSheetReader> OpenOrderSheet(const QString &fileName, TDataGrid *gridClient,
                                             QLabel *progressLabel, QProgressBar *progressBar,
                                             const OrderSheet::TColumnChoice &choose = {});

using TOrderFill = OrderSheet::TFill;
// The second half: replaces the grid's rows by the orders of `sheet` under `columns`, each order of
// several product rows as one recipient when `mergeRepeats`, the bar following and the window
// repainted now and then.
TOrderFill FillOrderGrid(const TSheetReader &sheet, const TOrderColumns &columns, bool mergeRepeats,
                         TDataGrid *gridClient, QProgressBar *progressBar = nullptr);
