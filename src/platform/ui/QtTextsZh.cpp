/*
 * Answers Qt's translation lookups from a fixed table: a text is found only when its context and
 * source both match an entry exactly. Anything else gets an empty string, so Qt asks the next
 * installed translator.
 */
#include "platform/ui/QtTextsZh.h"

#include <cstring>

namespace {
struct TText
{
    const char *context;
    const char *source;
    const char *chinese;
};

constexpr TText texts[] = {
    {"QAbstractFileIconProvider", "Folder", "文件夹"},
    {"QAbstractFileIconProvider", "File", "文件"},
    {"QAbstractFileIconProvider", "%1 File", "%1 文件"},
    {"QAbstractFileIconProvider", "Drive", "驱动器"},
    {"QAbstractFileIconProvider", "Unknown", "未知"},
    {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
    {"QAbstractFileIconProvider", "Alias", "别名"},
    {"QAbstractFileIconProvider", "File Folder", "文件夹"},
};
} // namespace

QString TQtTextsZh::translate(const char *context, const char *sourceText, const char *, int) const
{
    // Null context or text can't go to strcmp.
    if (!context || !sourceText)
        return {};
    for (const TText &t : texts)
        if (std::strcmp(context, t.context) == 0 && std::strcmp(sourceText, t.source) == 0)
            return QString::fromUtf8(t.chinese);
    return {};
}
