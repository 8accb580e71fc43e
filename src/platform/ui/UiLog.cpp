/*
 * Defines lcUi; only critical messages pass unless rules enable more.
 */
#include "platform/ui/UiLog.h"

Q_LOGGING_CATEGORY(lcUi, "scrivora.ui", QtCriticalMsg)
