#pragma once

#include "platform/cli/CommandSyntax.h"

#include <QStringList>
#include <QTextStream>

// The print command of the command line: the same run as "打印" on the task page, with the
// printer given on the command line instead of the printer dialog.
namespace PrintCommands {

// The syntax lives here, so the launcher lists and checks the command without loading its code.
inline const CommandSyntax &PrintTaskSyntax()
{
    static const CommandSyntax syntax{
        "print-task",
        "打印任务的全部信件，每位收信人一个打印作业（--pdf 和 --printer 二者选一）",
        {{"任务编号", "list-tasks 显示的编号"}},
        {
            {"pdf", "文件", "打印到这个 PDF 文件", false, CommandStream::Output},
            {"printer", "打印机",
             "打印到这台打印机（CUPS 队列名）；是打印机组时，信件分给组内的打印机同时打印"},
            {"copies", "份数", "每封信的份数（1 到 999，默认 1）"},
            {"unprinted", {}, "只打印还没有打印的信件"},
            {"no-wait", {}, "信件交给打印机后就返回，不等打印完成（默认等每个打印作业完成或失败）"},
            {"background", {}, "这次在每封信上打印信签（模板没有要求时也打印）"},
            {"no-background", {}, "这次不打印信签（模板要求时也不打印）"},
        }};
    return syntax;
}

// print-task XH (--pdf FILE | --printer QUEUE) [--copies N] [--no-wait]: prints one line per letter
// ("number<TAB>name"); on a printer it then waits until every job of the run is completed or
// failed. 0 when the run went to its end and every letter printed, 1 when it failed (a job that
// failed is unprinted again), 2 for bad arguments.
int PrintTask(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace PrintCommands
