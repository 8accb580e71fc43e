#pragma once

#include <QStringList>

// The six tables of the program and the indexes its filtering statements use.
namespace Schema {

QStringList createStatements();
// Table names, as the program spells them.
QStringList tableNames();

} // namespace Schema
