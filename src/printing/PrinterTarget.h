#pragma once

#include "printing/CupsJobs.h"
#include "printing/PrintTarget.h"

class TADOConnection;

class QPrinter;

// What the printer dialog chose, as a run's target: the file, or the queue with its papers, the
// chosen paper and the job options.
// The printer the dialog shows first for a task: for "继续打印" and "补打" (`lastRunFirst`) the
// queue of the task's last run, else the default printer; without either, the other, else the
// first local queue. Empty when the machine has no printer.
QString PreselectedPrinter(TADOConnection &con, int taskXH, bool lastRunFirst);

TPrintTarget PrintTargetFrom(const QPrinter &printer);

namespace CupsJobs {
// The printer's duplex, colour and the dialog's advanced job options.
TOptions PrinterChoices(const QPrinter &printer);
// Those choices with copies, collation and the printer's paper (as the print object prepared it).
TOptions OptionsFromPrinter(const QPrinter &printer, int copies, bool collate);
} // namespace CupsJobs
