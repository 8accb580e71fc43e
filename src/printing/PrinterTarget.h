#pragma once

#include "printing/CupsJobs.h"
#include "printing/PrintTarget.h"

class QPrinter;

// What the printer dialog chose, as a run's target: the file, or the queue with its papers, the
// chosen paper and the job options.
TPrintTarget PrintTargetFrom(const QPrinter &printer);

namespace CupsJobs {
// The printer's duplex, colour and the dialog's advanced job options.
TOptions PrinterChoices(const QPrinter &printer);
// Those choices with copies, collation and the printer's paper (as the print object prepared it).
TOptions OptionsFromPrinter(const QPrinter &printer, int copies, bool collate);
} // namespace CupsJobs
