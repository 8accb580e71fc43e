#pragma once

#include "platform/cli/CommandSyntax.h"

#include <QStringList>
#include <QTextStream>

// The print command of the command line: the same run as "打印" on the task page, with the
// printer given on the command line instead of the printer dialog.
namespace PrintCommands {

const CommandSyntax &PrintTaskSyntax();

// print-task XH (--pdf FILE | --printer QUEUE) [--copies N]: prints one line per letter
// ("number<TAB>name"); 0 when the run went to its end, 1 when it failed, 2 for bad arguments.
int PrintTask(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace PrintCommands
