#pragma once

#include <QStringList>

// The tables of the program and the indexes its filtering statements use.
namespace Schema {

QStringList createStatements();
// Each customer group's choice of order-sheet columns. Databases made before it lack the table
// until a choice is stored; nothing else requires it.
QString dirColumnsStatement();
// The order sheet's own columns kept with a task: its header, and every recipient's texts. Made
// the first time a task needs them, so an older database is not changed by starting the program.
QStringList sheetColumnsStatements();
// Table names, as the program spells them.
QStringList tableNames();

} // namespace Schema
