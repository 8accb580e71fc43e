/*
 * Turns the errno value of a failed file operation into a short Chinese reason for the user.
 * Several codes share one reason where the user can do the same about them.
 */
#include "platform/ui/SystemErrors.h"

#include <QLoggingCategory>

#include <cerrno>
#include <cstring>

Q_LOGGING_CATEGORY(lcSystem, "scrivora.system", QtCriticalMsg)

namespace SystemErrors {

QString reasonText(int errorNumber)
{
    switch (errorNumber) {
    // A quota limit reads to the user the same as a full disk.
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case EROFS:
        return QStringLiteral("文件系统是只读的");
    case EEXIST:
        return QStringLiteral("文件已存在");
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case ELOOP:
        return QStringLiteral("文件是符号链接，拒绝写入");
    case ENOTDIR:
        return QStringLiteral("路径中有一部分不是文件夹");
    case EISDIR:
        return QStringLiteral("这是文件夹，不是文件");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case EIO:
        return QStringLiteral("读写磁盘时出错");
    // A busy executable and a busy file both mean something else holds the file.
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("文件正被占用");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件太多");
    case EFBIG:
        return QStringLiteral("文件太大");
    case EXDEV:
        return QStringLiteral("不能跨磁盘移动文件");
    case EPIPE:
        return QStringLiteral("接收输出的程序已经退出");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("设备不存在");
    default:
        // The system's own words are English; the user gets ours and the log gets theirs.
        qCWarning(lcSystem) << "system error" << errorNumber << std::strerror(errorNumber);
        // Any code without a case lands here and keeps its number in the user's text: 999 gives
        // the generic text with 999 in place of %1.
        return QStringLiteral("系统错误（代码 %1）").arg(errorNumber);
    }
}

} // namespace SystemErrors
