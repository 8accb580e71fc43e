#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

class TADOConnection;

// The columns of the order sheet a task was made from, kept beside the eight order fields so that a
// letter can name anything the export holds (the product bought, the buyer's message): the sheet's
// header once per task, and each recipient's texts in the header's order. A database without the
// tables simply has no such columns.
namespace SheetColumns {

// Texts as one stored value: joined by tabs, with tab, line break and backslash escaped.
QString encode(const QStringList &texts);
QStringList decode(QStringView stored);

// Whether the tables are there.
bool exist(TADOConnection &con);
// Makes the tables when missing; false with the reason.
[[nodiscard]] bool ensure(TADOConnection &con, QString *error);

// The header of a task's sheet; empty for a task made before, or without one.
QStringList header(TADOConnection &con, int taskXH);
// One recipient's texts, in the header's order; empty when none were kept.
QStringList texts(TADOConnection &con, int clientID);
// The headers of each group's most recent sheet, every name once, in order of appearance.
QStringList recentHeaders(TADOConnection &con);

// The statements that delete what belongs to the tasks `taskXHs` selects (an SQL expression for
// "TaskID IN (…)"); none when the tables are missing.
QStringList deleteStatements(TADOConnection &con, const QString &taskXHs);

} // namespace SheetColumns
