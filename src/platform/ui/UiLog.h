#pragma once

#include <QLoggingCategory>

// Errors that escaped a user's action and reached the general error box. Quiet unless enabled with
// QT_LOGGING_RULES="scrivora.ui.warning=true".
Q_DECLARE_LOGGING_CATEGORY(lcUi)
