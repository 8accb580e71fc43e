#include "platform/cli/NativeNames.h"

#include <QByteArray>
#include <QStringDecoder>

#include <fcntl.h>
#include <string>
#include <vector>

namespace NativeNames {

namespace {
bool isUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

std::string fdPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// A name Qt can spell for the native path, or an empty one.
std::string spellable(const QByteArray &path)
{
    // O_PATH opens without reading: a pipe does not block, and a file without read rights still
    // gets the message of the command that tries to read it.
    if (const int fd = ::open(path.constData(), O_PATH | O_CLOEXEC); fd >= 0)
        return fdPath(fd);
    // A file to be written, in a folder whose name is not UTF-8.
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    const QByteArray name = path.mid(slash + 1);
    if (name.isEmpty() || !isUtf8(name))
        return {};
    if (const int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC); fd >= 0)
        return fdPath(fd) + '/' + name.toStdString();
    return {};
}
} // namespace

char **reachable(int argc, char **argv)
{
    static std::vector<std::string> texts;
    static std::vector<char *> pointers;
    bool changed = false;
    texts.assign(argv, argv + argc);
    for (std::string &arg : texts) {
        if (isUtf8(QByteArrayView(arg.data(), qsizetype(arg.size()))))
            continue;
        // "--opt=NAME": the option stays, the name is replaced.
        const std::size_t eq = arg.size() > 1 && arg[0] == '-' ? arg.find('=') : std::string::npos;
        const std::string prefix = eq == std::string::npos ? std::string() : arg.substr(0, eq + 1);
        const std::string name = spellable(QByteArray::fromStdString(arg.substr(prefix.size())));
        if (!name.empty()) {
            arg = prefix + name;
            changed = true;
        }
    }
    if (!changed)
        return argv;
    pointers.clear();
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers.data();
}

} // namespace NativeNames
