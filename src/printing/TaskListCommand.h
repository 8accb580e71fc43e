#pragma once

#include "platform/cli/CommandSyntax.h"

#include <QStringList>
#include <QTextStream>

// Listing tasks needs the database alone: the program runs it without loading its window part.
namespace TaskCommands {

const CommandSyntax &ListTasksSyntax();
// list-tasks [--from DATE --to DATE] [--status 0|1|2] [--json]: one tab-separated line per task.
int ListTasks(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace TaskCommands
