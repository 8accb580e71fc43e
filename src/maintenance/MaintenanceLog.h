#pragma once

#include <QLoggingCategory>

// Backups, restores, compaction and clean-ups that failed, with the cause. Quiet unless enabled
// with QT_LOGGING_RULES="scrivora.maintenance.warning=true".
Q_DECLARE_LOGGING_CATEGORY(lcMaintenance)
