#pragma once

#include <QLoggingCategory>

// Failures of the database, with the statement and the driver's text the user never sees. Quiet
// unless QT_LOGGING_RULES="scrivora.*=true" (or "scrivora.data.warning=true").
Q_DECLARE_LOGGING_CATEGORY(lcData)
