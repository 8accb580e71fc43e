#pragma once

#include <QString>

// The system's reasons for a failed file operation, in the user's words: the system's own text
// is English and goes to the log only.
namespace SystemErrors {

// "磁盘空间不足" for ENOSPC, and so on.
QString reasonText(int errorNumber);

} // namespace SystemErrors
