#pragma once

#include <QLoggingCategory>

// Spreadsheets that could not be read, with the file and the cause. Quiet unless enabled with
// QT_LOGGING_RULES="scrivora.sheet.warning=true".
Q_DECLARE_LOGGING_CATEGORY(lcSheet)
