#pragma once

#include "platform/cli/CommandSyntax.h"
#include "printing/TaskListCommand.h"

#include <QStringList>
#include <QTextStream>
#include <functional>

class TColumnTable;

// The task commands of the command line. They go through the same code as the task page.
namespace TaskCommands {

// Reads an order sheet into a table of the recipient columns; false with the reason when it could
// not be read. Tests put their own reader here.
using TOrderReader = std::function<bool(const QString &fileName, TColumnTable &recipients, QString *error)>;

const CommandSyntax &NewTaskSyntax();

// new-task --sheet FILE [--template XH] [--group ID] [--merge-repeats]: prints the new task's number
// and name. The group's remembered choice of columns applies; --merge-repeats makes each order of
// several product rows one recipient.
int NewTask(const QStringList &args, QTextStream &out, QTextStream &err, const TOrderReader &reader = {});

} // namespace TaskCommands
