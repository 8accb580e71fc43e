#pragma once

#include "platform/grid/TColumnTable.h"

#include <QString>

// The columns of a task's recipients, in the order the new-task and details windows show them:
// what reading an order sheet fills, what storing a task reads, what the details show of the
// stored rows.
namespace RecipientTable {

enum Column {
    Icon,
    DealCode,
    ReceiverName,
    ReceiverAddress,
    ReceiverPostcode,
    ReceiverMobile,
    BuyerUin,
    BuyerName,
    DealState,
    CreateTime,
    PayTime,
    TenpayCode,
    Printed,
    ID,
    SheetRow,   // where a recipient read from a sheet stands in it, for messages; not stored, and
                // tables of the window's columns alone go without it
    SheetTexts, // every column of the sheet's header row (SheetColumns::encode), stored apart; not shown
    Count
};

// "C_ICON", "dealCode", …: the column's name in a table and a grid, and its stored column's.
QString name(Column column);
// An empty table of these columns with their kinds and captions.
TColumnTable make();
// The column of order field `field` (OrderFields::Field).
Column ofField(int field);
// Where `column` stands in `table`, found by name. A table without it is a programming error.
int indexIn(const TColumnTable &table, Column column);

} // namespace RecipientTable
