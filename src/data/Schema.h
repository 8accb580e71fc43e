#pragma once

#include <QStringList>

// The tables of the program and the indexes its filtering statements use.
namespace Schema {

QStringList createStatements();
// Each customer group's choice of order-sheet columns. Databases made before it lack the table
// until a choice is stored; nothing else requires it.
QString dirColumnsStatement();
// Table names, as the program spells them.
QStringList tableNames();

} // namespace Schema
