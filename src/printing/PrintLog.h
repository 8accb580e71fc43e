#pragma once

#include <QLoggingCategory>

// The print run (letters, bookkeeping, the run's file) and its jobs at the scheduler: every failure
// a seller is told of, with its cause. Quiet unless enabled with QT_LOGGING_RULES, e.g.
// "scrivora.run.warning=true;scrivora.cups.warning=true".
Q_DECLARE_LOGGING_CATEGORY(lcRun)
Q_DECLARE_LOGGING_CATEGORY(lcCups)
