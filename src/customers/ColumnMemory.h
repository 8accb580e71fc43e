#pragma once

#include "customers/OrderColumns.h"

#include <QString>
#include <functional>

class TADOConnection;

// Each customer group's last choice of order-sheet columns, kept in the database so that backup
// and restore carry it. Databases made before it existed lack the table until a choice is stored.
namespace ColumnMemory {

// The stored choice of a group (TOrderColumns::toText), empty when there is none or no table.
QString load(TADOConnection &con, int dirID);
// Stores the group's choice, replacing the previous one; false with the reason.
[[nodiscard]] bool save(TADOConnection &con, int dirID, const QString &text, QString *error = nullptr);
// The columns of a sheet for a group: its remembered choice where that fits the sheet's header,
// else the columns the header names. Reads the database once, now; the choice runs on any thread.
std::function<TOrderColumns(const QStringList &header)> columnsFor(TADOConnection &con, int dirID);
// Drops the choice of a deleted group, so that a later group given its number starts afresh.
void forget(TADOConnection &con, int dirID);

} // namespace ColumnMemory
