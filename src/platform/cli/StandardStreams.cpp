/*
 * Puts temporary files in place of each "-" that a command's syntax lets stand for standard input
 * or output. streamSlots walks the arguments the way the command's parser will, finding each "-"
 * and the stream its option or positional argument takes. substitute then swaps in a file:
 * inputFile fills one from stdin, and outputFile reserves a path in a new folder. m_input,
 * m_outputDir and m_output keep those files alive, so sendOutput, called once the command has run,
 * finds the written file and copies it out.
 */
#include "platform/cli/StandardStreams.h"

#include "platform/ui/SystemErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {
// Both copies move one mebibyte at a time, so neither a large standard input nor a large output
// file is held whole in memory.
constexpr qint64 Chunk = 1 << 20;

// The text for errno as the last failed call left it; it must be called right after the failure,
// before another call can change errno.
QString reason()
{
    return SystemErrors::reasonText(errno);
}

// The option or argument that "-" stands in for, as the parser of the command will read it.
struct TStreamSlot
{
    qsizetype index = -1; // in the arguments
    QString prefix;       // "--pdf=" when the value was joined to its option
    CommandStream stream = CommandStream::None;
    QString suffix; // the file's ending, from the option's name (--pdf writes a .pdf)
};

// Returns slots in argument order. An option whose value is the next argument sets awaiting, so
// that argument is taken as its value and not counted as a positional; after "--" every argument
// is positional. For example, with "--pdf" "-" "-" and --pdf taking a value, the first "-" is the
// value of --pdf and the second fills positional 0 if that argument takes a stream.
QList<TStreamSlot> streamSlots(const CommandSyntax &syntax, const QStringList &arguments)
{
    QList<TStreamSlot> slots;
    const CommandOption *awaiting = nullptr; // an option whose value is the next argument
    qsizetype positional = 0;
    bool onlyPositional = false;
    const auto optionNamed = [&syntax](const QString &name) -> const CommandOption * {
        for (const CommandOption &o : syntax.options)
            if (o.name == name)
                return &o;
        return nullptr;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (awaiting) {
            // A "-" given to an option without a stream stays as it is, but it is still consumed
            // as that option's value.
            if (arg == QLatin1String("-") && awaiting->stream != CommandStream::None)
                slots.append({i, {}, awaiting->stream, awaiting->name});
            awaiting = nullptr;
            continue;
        }
        if (!onlyPositional && arg == QLatin1String("--")) {
            onlyPositional = true;
            continue;
        }
        // A lone "-" is not an option and falls through to the positional case. The name is what
        // comes before any "=", with every leading dash removed, so "-pdf" and "--pdf" find the
        // same option.
        if (!onlyPositional && arg.size() > 1 && arg.startsWith(QLatin1Char('-'))) {
            QString name = arg.section(QLatin1Char('='), 0, 0);
            while (name.startsWith(QLatin1Char('-')))
                name.remove(0, 1);
            const CommandOption *option = optionNamed(name);
            // An unknown option, or a flag without a value, takes nothing from the next argument.
            if (!option || option->valueName.isEmpty())
                continue;
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            if (eq < 0)
                awaiting = option;
            else if (arg.mid(eq + 1) == QLatin1String("-") && option->stream != CommandStream::None)
                slots.append({i, arg.left(eq + 1), option->stream, option->name});
            continue;
        }
        // The count advances for each positional whether or not it is "-", so a "-" pairs with the
        // positional it lands on; positionals beyond the syntax take no stream.
        if (arg == QLatin1String("-") && positional < syntax.arguments.size() &&
            syntax.arguments.at(positional).stream != CommandStream::None)
            slots.append({i, {}, syntax.arguments.at(positional).stream, {}});
        ++positional;
    }
    return slots;
}
} // namespace

// 4 GiB: 4 shifted left by 30 bits.
qint64 TStandardStreams::maxInput()
{
    return qint64(4) << 30;
}

bool TStandardStreams::substitute(const CommandSyntax &syntax, QStringList &arguments, QString *error)
{
    for (const TStreamSlot &slot : streamSlots(syntax, arguments)) {
        const bool input = slot.stream == CommandStream::Input;
        // One direction can only be used once; the check works because inputFile sets m_input and
        // outputFile sets m_output.
        if (input ? m_input != nullptr : !m_output.isEmpty()) {
            *error = input ? QStringLiteral("标准输入只能用作一个文件")
                           : QStringLiteral("标准输出只能用作一个文件");
            return false;
        }
        const QString file = input ? inputFile(error) : outputFile(slot.suffix, error);
        if (file.isEmpty())
            return false;
        // The prefix keeps a joined option, so "--pdf=-" becomes "--pdf=" followed by the file's
        // path.
        arguments[slot.index] = slot.prefix + file;
    }
    return true;
}

QString TStandardStreams::inputFile(QString *error)
{
    // QTemporaryFile replaces the XXXXXX with a unique part and removes the file when m_input is
    // destroyed.
    m_input =
        std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("scrivora-XXXXXX")));
    QFile in;
    // DontCloseHandle leaves the process's stdin open when `in` goes out of scope.
    if (!m_input->open() || !in.open(stdin, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        *error = QStringLiteral("无法暂存标准输入：") + reason();
        return {};
    }
    qint64 total = 0;
    for (;;) {
        const QByteArray chunk = in.read(Chunk);
        // An empty read ends the copy, so an empty standard input gives an empty file, not an
        // error.
        if (chunk.isEmpty())
            break;
        total += chunk.size();
        // The limit is checked before the chunk is written, so no more than maxInput() bytes reach
        // the disk.
        if (total > maxInput()) {
            *error = QStringLiteral("标准输入的内容太大（超过 %1 GB）").arg(maxInput() >> 30);
            return {};
        }
        if (m_input->write(chunk) != chunk.size()) {
            *error = QStringLiteral("无法暂存标准输入：") + reason();
            return {};
        }
    }
    // The command opens this file by name, so every buffered byte must be on disk first.
    if (!m_input->flush()) {
        *error = QStringLiteral("无法暂存标准输入：") + reason();
        return {};
    }
    return m_input->fileName();
}

QString TStandardStreams::outputFile(const QString &suffix, QString *error)
{
    // A folder of its own: the command makes the file under a scratch name beside it first.
    m_outputDir =
        std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("scrivora-XXXXXX")));
    if (!m_outputDir->isValid()) {
        *error = QStringLiteral("无法为标准输出准备临时文件：") + reason();
        return {};
    }
    // The suffix is the option's name, so --pdf gives output.pdf; a positional slot has no suffix
    // and gives plain "output".
    m_output = m_outputDir->filePath(suffix.isEmpty() ? QStringLiteral("output")
                                                      : QStringLiteral("output.") + suffix);
    return m_output;
}

bool TStandardStreams::sendOutput(QTextStream &out, QString *error)
{
    QFile file(m_output);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取要写到标准输出的文件：") + reason();
        return false;
    }
    // A file split in parts has no single stream to go to.
    if (QDir(m_outputDir->path()).entryList(QDir::Files | QDir::Hidden).size() > 1) {
        *error = QStringLiteral("输出分成了多个文件，无法写到标准输出，请指定文件名");
        return false;
    }
    // Text already queued in `out` goes to the device first, ahead of the file's bytes.
    out.flush();
    QIODevice *device = out.device();
    for (;;) {
        const QByteArray chunk = file.read(Chunk);
        if (chunk.isEmpty())
            break;
        // A stream with no device takes the bytes as Latin-1 text, one character per byte.
        if (!device) {
            out << QString::fromLatin1(chunk);
            continue;
        }
        if (device->write(chunk) != chunk.size()) {
            *error = QStringLiteral("写入标准输出失败：") + reason();
            return false;
        }
    }
    // Only a file device is flushed, so its buffered bytes are written before success is reported.
    if (auto *fileDevice = qobject_cast<QFileDevice *>(device); fileDevice && !fileDevice->flush()) {
        *error = QStringLiteral("写入标准输出失败：") + reason();
        return false;
    }
    out.flush();
    return true;
}
