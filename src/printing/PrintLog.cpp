/*
 * Defines both logging categories; only critical messages pass by default.
 */
#include "printing/PrintLog.h"

Q_LOGGING_CATEGORY(lcRun, "scrivora.run", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcCups, "scrivora.cups", QtCriticalMsg)
