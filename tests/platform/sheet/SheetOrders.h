#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <xlsxwriter.h>

// What the sheet tests share: the order sheet's header and ways to read a file as the program does.
namespace SheetOrders {

extern const QStringList header;

// The orders OrderSheet reads from a file; empty (and `error` set) when it cannot.
QList<QStringList> readOrders(const QString &path, QString *error = nullptr);

// The cells padded to the eight order columns.
QStringList row8(const QStringList &cells);

void writeHeader(lxw_worksheet *ws, int row = 0);

// read-sheet's output for a file, with its exit status.
int readSheetCommand(const QString &path, QString *out, QString *err);

} // namespace SheetOrders
