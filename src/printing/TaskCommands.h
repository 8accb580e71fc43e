#pragma once

#include "platform/cli/CommandSyntax.h"
#include "printing/TaskListCommand.h"
#include "printing/UntAddTask.h"

#include <QStringList>
#include <QTextStream>

// The task commands of the command line. They go through the same code as the task page.
namespace TaskCommands {

const CommandSyntax &NewTaskSyntax();

// new-task --sheet FILE [--template XH] [--group ID] [--merge-repeats]: prints the new task's number
// and name. The group's remembered choice of columns applies; --merge-repeats makes each order of
// several product rows one recipient.
int NewTask(const QStringList &args, QTextStream &out, QTextStream &err,
            const TfrmAddTask::TSheetReader &reader = {});

} // namespace TaskCommands
