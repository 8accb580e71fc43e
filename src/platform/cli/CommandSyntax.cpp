/*
 * Turns a declared CommandSyntax into a one-line synopsis, a two-column help page and a
 * QCommandLineParser. It also turns the parser's failures into one complaint that names what the
 * user typed. CommandArgs::parse registers each declared option plus -h/--help and parses the
 * line. It then checks the required options and the number of positional arguments itself.
 */
#include "platform/cli/CommandSyntax.h"

namespace {
const QString helpName = QStringLiteral("help");

QString optionText(const CommandOption &o)
{
    // A switch shows only its name, while a value option adds its value name, as in "--from 日期".
    QString text = QStringLiteral("--") + o.name;
    if (!o.valueName.isEmpty())
        text += QLatin1Char(' ') + o.valueName;
    return text;
}

// The option a lone "--name" (or "-name") at the end of the line names, when it wants a value.
const CommandOption *valueOptionAt(const CommandSyntax &syntax, const QString &arg)
{
    // Every leading dash is stripped, so "-from" and "--from" both find the option. The match does
    // not tell whether the option takes a value, which the callers check.
    QString name = arg;
    while (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    for (const CommandOption &o : syntax.options)
        if (o.name == name)
            return &o;
    return nullptr;
}
} // namespace

QString optionAsTyped(const QStringList &arguments, const QString &name)
{
    for (const QString &arg : arguments) {
        if (!arg.startsWith(QLatin1Char('-')))
            continue;
        // Only the part before "=" is compared, so "--bogus=1" for the name bogus returns
        // "--bogus".
        const QString spelled = arg.section(QLatin1Char('='), 0, 0);
        QString bare = spelled;
        while (bare.startsWith(QLatin1Char('-')))
            bare.remove(0, 1);
        if (bare == name)
            return spelled;
    }
    // When no argument matches, a one-letter name is spelled with one dash and a longer one with
    // two.
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

QString CommandSyntax::synopsis() const
{
    QStringList parts{name};
    for (const CommandArgument &a : arguments)
        parts << (a.optional ? QStringLiteral("[") + a.name + QStringLiteral("]") : a.name);
    for (const CommandOption &o : options)
        parts << (o.required ? optionText(o) : QStringLiteral("[") + optionText(o) + QStringLiteral("]"));
    return parts.join(QLatin1Char(' '));
}

QString CommandSyntax::helpText() const
{
    const auto described = [](const QString &description, CommandStream stream) -> QString {
        switch (stream) {
        case CommandStream::Input:
            return description + QStringLiteral("（- 表示标准输入）");
        case CommandStream::Output:
            return description + QStringLiteral("（- 表示标准输出）");
        case CommandStream::None:
            break;
        }
        return description;
    };
    QStringList left, right;
    for (const CommandArgument &a : arguments) {
        left << a.name;
        right << described(a.description, a.stream);
    }
    const qsizetype argumentRows = left.size();
    for (const CommandOption &o : options) {
        left << optionText(o);
        right << described(o.description, o.stream);
    }
    // The help row is appended last, so the options section is never empty and is always printed.
    left << QStringLiteral("-h, --help");
    right << QStringLiteral("显示本命令的说明");

    // Chinese characters take two columns on a terminal.
    const auto width = [](const QString &text) {
        qsizetype w = 0;
        for (const QChar c : text)
            w += c.unicode() >= 0x1100 ? 2 : 1;
        return w;
    };
    qsizetype column = 0;
    for (const QString &l : left)
        column = std::max(column, width(l));
    const auto row = [&](qsizetype i) -> QString {
        // Each description starts two spaces past the widest left cell. With "--from 日期" (width
        // 11) as the widest, "--to 日期" (width 9) gets 4 spaces.
        return QStringLiteral("  ") + left.at(i) + QString(column - width(left.at(i)) + 2, QLatin1Char(' ')) +
               right.at(i) + QLatin1Char('\n');
    };

    QString text = QStringLiteral("用法：scrivora ") + synopsis() + QStringLiteral("\n\n") + description +
                   QStringLiteral("\n");
    if (argumentRows > 0) {
        text += QStringLiteral("\n参数：\n");
        for (qsizetype i = 0; i < argumentRows; ++i)
            text += row(i);
    }
    text += QStringLiteral("\n选项：\n");
    for (qsizetype i = argumentRows; i < left.size(); ++i)
        text += row(i);
    return text;
}

bool CommandArgs::parse(const CommandSyntax &syntax, const QStringList &arguments, QTextStream &err)
{
    // Single-dash words are read as long options, so "-from" means --from and not -f -r -o -m.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const CommandOption &o : syntax.options) {
        QCommandLineOption option(o.name, o.description);
        if (!o.valueName.isEmpty())
            option.setValueName(o.valueName);
        m_parser.addOption(option);
    }
    m_parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), helpName}));

    const auto complain = [&](const QString &complaint) {
        err << complaint << Qt::endl
            << QStringLiteral("用法：scrivora ") << syntax.synopsis() << Qt::endl
            << QStringLiteral("（scrivora ") << syntax.name << QStringLiteral(" --help 显示说明）")
            << Qt::endl;
        return false;
    };
    // The command name is put first because the parser treats the first element as the program
    // name and skips it.
    if (!m_parser.parse(QStringList{syntax.name} + arguments)) {
        if (!m_parser.unknownOptionNames().isEmpty()) {
            return complain(QStringLiteral("未知选项：") +
                            optionAsTyped(arguments, m_parser.unknownOptionNames().constFirst()));
        }
        // A value option at the end of the line, or a switch given "=value".
        const CommandOption *last =
            arguments.isEmpty() ? nullptr : valueOptionAt(syntax, arguments.constLast());
        if (last && !last->valueName.isEmpty())
            return complain(QStringLiteral("选项 --") + last->name + QStringLiteral(" 缺少参数值"));
        for (const QString &arg : arguments) {
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            if (const CommandOption *o = eq > 0 ? valueOptionAt(syntax, arg.left(eq)) : nullptr;
                o && o->valueName.isEmpty())
                return complain(QStringLiteral("选项 --") + o->name + QStringLiteral(" 不带参数值"));
        }
        return complain(m_parser.errorText());
    }
    m_help = m_parser.isSet(helpName);
    // With --help the required-option and argument-count checks are skipped, so help works on an
    // otherwise incomplete line.
    if (m_help)
        return true;
    for (const CommandOption &o : syntax.options)
        if (o.required && !m_parser.isSet(o.name))
            return complain(QStringLiteral("缺少选项 --") + o.name);
    qsizetype required = 0;
    for (const CommandArgument &a : syntax.arguments)
        required += a.optional ? 0 : 1;
    const qsizetype given = m_parser.positionalArguments().size();
    // The missing argument is named by position. With one required argument and none given, index
    // 0 names it.
    if (given < required)
        return complain(QStringLiteral("缺少") + syntax.arguments.at(given).name);
    // Extra arguments are reported by the first one past the declared count.
    if (given > syntax.arguments.size())
        return complain(QStringLiteral("多余的参数：") +
                        m_parser.positionalArguments().at(syntax.arguments.size()));
    return true;
}
