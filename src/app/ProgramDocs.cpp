/*
 * Writes the program's manual page in roff and a bash completion script from the one command table
 * that CommandLine gives: globalOptions() for the options before a command, commands() for each
 * command's syntax. Both walk that table in its own order, so a command or option appears in the
 * page and the script exactly as the table lists it. Every piece of table text passes through
 * roff() before it enters the page, and bold() and italic() wrap such text in font changes. The
 * completion script is built as text: a fixed head, then one case branch per command, then a fixed
 * tail.
 */
#include "app/ProgramDocs.h"

#include "app/CommandLine.h"

#include <QStringList>

namespace ProgramDocs {

namespace {
// Text as roff reads it: backslashes and dashes written out, no line taken for a request.
QString roff(const QString &text)
{
    // Backslashes are escaped before dashes; the other order would turn the "\-" just added into
    // "\e-". For example "a-b\c" becomes "a\-b\ec".
    QString out = text;
    out.replace(QLatin1Char('\\'), QLatin1String("\\e")).replace(QLatin1Char('-'), QLatin1String("\\-"));
    // Chinese has no spaces to break a line at: roff may break after any of its characters.
    QString breakable;
    // Runs after escaping, so the inserted "\:" break points are themselves left unescaped. Every
    // character at or above U+2E80 gets one after it.
    for (const QChar c : std::as_const(out)) {
        breakable += c;
        if (c.unicode() >= 0x2e80)
            breakable += QLatin1String("\\:");
    }
    // Splitting on newlines lets each line be checked on its own. A line opening with '.' or '\''
    // would be read as a request, and the zero-width "\&" in front stops that.
    QStringList lines = breakable.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
            line.prepend(QLatin1String("\\&"));
    return lines.join(QLatin1Char('\n'));
}

QString bold(const QString &text)
{
    // The text is escaped first, and "\fR" returns to the regular font afterwards, so a bold span
    // cannot sit inside another font change.
    return QStringLiteral("\\fB") + roff(text) + QStringLiteral("\\fR");
}

QString italic(const QString &text)
{
    return QStringLiteral("\\fI") + roff(text) + QStringLiteral("\\fR");
}

// The term of one command option in the page, for example "\fB\-\-pdf\fR \fI文件\fR" when the option
// is named "pdf" and takes a value. An option with an empty valueName shows only its bold name.
QString optionTerm(const CommandOption &o)
{
    QString term = bold(QStringLiteral("--") + o.name);
    if (!o.valueName.isEmpty())
        term += QLatin1Char(' ') + italic(o.valueName);
    return term;
}

// A note appended to the description of an argument or option. For Input and Output it says that
// "-" stands for standard input or output; for None it is empty.
QString streamNote(CommandStream stream)
{
    switch (stream) {
    case CommandStream::Input:
        return QStringLiteral("（- 表示标准输入）");
    case CommandStream::Output:
        return QStringLiteral("（- 表示标准输出）");
    case CommandStream::None:
        break;
    }
    return {};
}

// A file name is wanted where the value's name says so.
bool wantsFile(const QString &valueName)
{
    // The test looks at the value's display name, not at any flag. A name holding either of the
    // two words marks a file, and the completion then offers file names for it.
    return valueName.contains(QStringLiteral("文件")) || valueName.contains(QStringLiteral("图片"));
}

QString shellWords(const QStringList &words)
{
    // Words are joined with single spaces and are not quoted. The result goes inside a
    // double-quoted compgen -W list.
    return words.join(QLatin1Char(' '));
}
} // namespace

QString manPage(const QString &version, const QString &date)
{
    QString page;
    // %1 takes the date and %2 the version.
    page += QStringLiteral(".TH SCRIVORA 1 \"%1\" \"scrivora %2\" \"用户命令\"\n").arg(date, version);
    // Chinese lines break between any two characters; hyphenation would split Latin words.
    page += QStringLiteral(".nh\n.ad l\n");
    page += QStringLiteral(".SH 名称\nscrivora \\- 用手写字体给网店订单的买家打印感谢信\n");
    page += QStringLiteral(".SH 用法\n.B scrivora\n[\\fB\\-\\-data\\-dir\\fR \\fI文件夹\\fR] [\\fI命令\\fR "
                           "\\fI参数\\fR ...]\n.br\n.B scrivora\n\\fI命令\\fR \\fB\\-\\-help\\fR\n");
    page +=
        QStringLiteral(".SH 说明\n") +
        roff(QStringLiteral("Scrivora 从网店导出的订单表格为每位买家打印一封感谢信：手写字体，印在信纸上，"
                            "每封信一个打印作业。不带命令时打开程序窗口；带命令时不开窗口，"
                            "完成命令后退出。")) +
        QLatin1Char('\n');
    page += QStringLiteral(".SH 选项\n");
    // One-letter names get one dash and longer names two. For example names "h" and "help" give
    // "-h, --help" in one .TP term, followed by the value name in italics when the option takes a
    // value.
    for (const CommandLine::TGlobalOption &o : CommandLine::globalOptions()) {
        QStringList names;
        for (const QString &name : o.names)
            names << bold((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
        page += QStringLiteral(".TP\n") + names.join(QStringLiteral(", ")) +
                (o.valueName.isEmpty() ? QString() : QLatin1Char(' ') + italic(o.valueName)) +
                QLatin1Char('\n') + roff(o.description) + QLatin1Char('\n');
    }
    page += QStringLiteral(".SH 命令\n");
    for (const CommandLine::TCommand &c : CommandLine::commands()) {
        const CommandSyntax &s = c.syntax;
        // The term line lists the command's arguments in table order, with optional ones in square
        // brackets.
        page += QStringLiteral(".TP\n") + bold(s.name);
        for (const CommandArgument &a : s.arguments)
            page +=
                QLatin1Char(' ') +
                (a.optional ? QStringLiteral("[") + italic(a.name) + QStringLiteral("]") : italic(a.name));
        page += QLatin1Char('\n') + roff(s.description) + QLatin1Char('\n');
        // A command with neither arguments nor options gets no indented block. The others get an
        // .RS/.RE block that holds one .TP entry per argument, then one per option.
        if (s.arguments.isEmpty() && s.options.isEmpty())
            continue;
        page += QStringLiteral(".RS\n");
        for (const CommandArgument &a : s.arguments)
            page += QStringLiteral(".TP\n") + italic(a.name) + QLatin1Char('\n') +
                    roff(a.description + streamNote(a.stream)) + QLatin1Char('\n');
        // A required option has a note appended after any stream note, so both are escaped as one
        // text.
        for (const CommandOption &o : s.options)
            page += QStringLiteral(".TP\n") + optionTerm(o) + QLatin1Char('\n') +
                    roff(o.description + streamNote(o.stream) +
                         (o.required ? QStringLiteral("（必需）") : QString())) +
                    QLatin1Char('\n');
        page += QStringLiteral(".RE\n");
    }
    page += QStringLiteral(".SH 输出\n") +
            roff(QStringLiteral(
                "每个命令把结果写到标准输出，把错误说明写到标准错误。结果每行一条记录，字段之间用制表符分隔，"
                "没有标题行；值中的制表符、换行、回车和反斜杠写作 \\t、\\n、\\r 和 \\\\。"
                "是否类的值写作 true 或 false。列表命令加 --json 时输出一个 JSON 数组（UTF-8），"
                "每条记录一个对象，键与行中字段的顺序相同；编号的键是 xh，状态是数字 status 和文字 "
                "status_text。")) +
            QLatin1Char('\n');
    page += QStringLiteral(".SH 退出状态\n");
    const QList<QPair<QString, QString>> codes{
        {QStringLiteral("0"), QStringLiteral("完成。")},
        {QStringLiteral("1"), QStringLiteral("工作失败：文件无法读取、数据库出错、打印机拒绝等。")},
        {QStringLiteral("2"),
         QStringLiteral(
             "命令行有误：未知的命令或选项、选项缺少参数值、参数缺少或多余、不是数字或日期的值。")},
        {QStringLiteral("3"),
         QStringLiteral("数据文件夹正被占用（程序窗口，或另一个正在恢复、压缩、清理的命令），请稍后再试。")}};
    // The exit codes are written in list order, each as a bold .TP term followed by its meaning.
    for (const auto &[code, meaning] : codes)
        page += QStringLiteral(".TP\n.B ") + code + QLatin1Char('\n') + roff(meaning) + QLatin1Char('\n');
    page += QStringLiteral(".SH 环境变量\n.TP\n.B SCRIVORA_HOME\n") +
            roff(QStringLiteral("数据文件夹（--data-dir 优先）。")) + QLatin1Char('\n');
    page += QStringLiteral(".SH 文件\n.TP\n.I ~/.local/share/Scrivora/\n") +
            roff(QStringLiteral("安装后的数据文件夹：数据库 Quillpost.mdb、加入字体库的字体文件和临时文件，"
                                "只有本用户可以读写。")) +
            QLatin1Char('\n');
    // The .nf/.fi pair keeps each example on its own line as written; roff() still escapes the
    // dashes inside it.
    page += QStringLiteral(".SH 示例\n.nf\n") +
            roff(QStringLiteral("scrivora new-group 旗舰店\n"
                                "scrivora new-template --title 感谢信 --from letter.txt --hand medium\n"
                                "scrivora new-task --sheet orders.xlsx --template 0\n"
                                "scrivora print-task 0 --pdf letters.pdf\n"
                                "scrivora list-tasks --json | jq '.[] | select(.status == 0) | .xh'")) +
            QStringLiteral("\n.fi\n");
    return page;
}

QString bashCompletion()
{
    // Command names, offered as the first word after any global options.
    QStringList commands;
    for (const CommandLine::TCommand &c : CommandLine::commands())
        commands << c.syntax.name;
    QStringList globals;
    QStringList globalValues;
    // Every name of a global option goes into the list offered after "-". A name whose option
    // takes a value also goes into globalValues, so the scanning loop in the script skips the word
    // that follows it.
    for (const CommandLine::TGlobalOption &o : CommandLine::globalOptions()) {
        for (const QString &name : o.names) {
            const QString option = (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
            globals << option;
            if (!o.valueName.isEmpty())
                globalValues << option;
        }
    }

    // %1 becomes the case pattern of value-taking global options joined with '|', for example
    // "--data-dir|--screenshot". The loop finds the command as the first word before the cursor
    // that neither starts with '-' nor follows such an option. Until a command is found, the
    // script completes global options or command names. The two prev cases are written out by hand
    // rather than taken from the table.
    QString script =
        QStringLiteral("# bash completion for scrivora, written from its command table\n"
                       "_scrivora()\n"
                       "{\n"
                       "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\"\" command=\"\" i\n"
                       "    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
                       "    COMPREPLY=()\n"
                       "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
                       "        case ${COMP_WORDS[i]} in\n"
                       "            %1) ((i++)) ;;\n"
                       "            -*) ;;\n"
                       "            *) command=${COMP_WORDS[i]}; break ;;\n"
                       "        esac\n"
                       "    done\n"
                       "    if [[ -z $command ]]; then\n"
                       "        case $prev in\n"
                       "            --data-dir) COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n"
                       "            --screenshot) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
                       "        esac\n"
                       "        if [[ $cur == -* ]]; then\n"
                       "            COMPREPLY=($(compgen -W \"%2\" -- \"$cur\"))\n"
                       "        else\n"
                       "            COMPREPLY=($(compgen -W \"%3\" -- \"$cur\"))\n"
                       "        fi\n"
                       "        return\n"
                       "    fi\n"
                       "    local options=\"\" files=\"\"\n"
                       "    case $command in\n")
            .arg(globalValues.join(QLatin1Char('|')), shellWords(globals), shellWords(commands));
    for (const CommandLine::TCommand &c : CommandLine::commands()) {
        const CommandSyntax &s = c.syntax;
        QStringList options;
        QString values;
        // Each option that takes a value gets a prev case, chosen in this order: a file name when
        // wantsFile matches, a fixed choice list when the value name holds '|', otherwise nothing.
        for (const CommandOption &o : s.options) {
            options << QStringLiteral("--") + o.name;
            if (o.valueName.isEmpty())
                continue;
            if (wantsFile(o.valueName))
                values +=
                    QStringLiteral("                --%1) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n")
                        .arg(o.name);
            else if (o.valueName.contains(QLatin1Char('|')))
                values +=
                    QStringLiteral(
                        "                --%1) COMPREPLY=($(compgen -W \"%2\" -- \"$cur\")); return ;;\n")
                        .arg(o.name, o.valueName.split(QLatin1Char('|')).join(QLatin1Char(' ')));
            else
                values += QStringLiteral("                --%1) return ;;\n").arg(o.name);
        }
        // Every command accepts --help, since runCommand answers it for all of them.
        options << QStringLiteral("--help");
        bool fileArgument = false;
        // Files are offered for plain words once any argument of the command wants a file.
        for (const CommandArgument &a : s.arguments)
            fileArgument = fileArgument || wantsFile(a.name);
        script +=
            QStringLiteral("        %1)\n            options=\"%2\"\n").arg(s.name, shellWords(options));
        if (fileArgument)
            script += QStringLiteral("            files=1\n");
        if (!values.isEmpty())
            script +=
                QStringLiteral("            case $prev in\n") + values + QStringLiteral("            esac\n");
        script += QStringLiteral("            ;;\n");
    }
    // The options of the found command are offered for a word starting with "-". Otherwise file
    // names are offered only for commands whose files flag is set. "-o filenames" lets bash mark
    // directories and quote names.
    script += QStringLiteral("    esac\n"
                             "    if [[ $cur == -* ]]; then\n"
                             "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
                             "    elif [[ -n $files ]]; then\n"
                             "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
                             "    fi\n"
                             "}\n"
                             "complete -o filenames -F _scrivora scrivora\n");
    return script;
}

} // namespace ProgramDocs
