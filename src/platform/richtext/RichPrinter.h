#pragma once

#include "platform/richtext/RichPrint.h"

class QPrinter;

// The papers of the printer a QPrinter is set to; unknown for a file.
TPrinterPapers PrinterPapers(const QPrinter &printer);
