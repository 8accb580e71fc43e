/*
 * Runs the command-line front end in-process and checks its exit code and the text it writes to
 * stdout and stderr. Each test builds an argument list and passes it to CommandLine::run, to
 * CommandLine::parse, or directly to CommandArgs::parse. Most tests walk the table from
 * CommandLine::syntaxes, so every registered command is covered for help text, option values and
 * error messages without naming commands one by one. Tests that touch data first create a
 * TTestEnv, write groups, templates and tasks through commands, and read them back with the list
 * commands in both the tab-separated and the JSON form.
 */
#include "TestEnv.h"

#include "app/CommandLine.h"
#include "platform/cli/CommandSyntax.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <sys/stat.h>

namespace {
// Result of one in-process run: the exit code, which stays -1 until run stores it, and all the
// text written to each stream.
struct TRun
{
    int rc = -1;
    QString out;
    QString err;
};

// Runs a command with both streams writing into the returned strings.
TRun run(const QStringList &command)
{
    TRun r;
    QTextStream out(&r.out), err(&r.err);
    r.rc = CommandLine::run(command, out, err);
    // QTextStream buffers what it writes, so without these flushes r.out and r.err could come back
    // empty or cut short.
    out.flush();
    err.flush();
    return r;
}

// The smallest well-formed arguments of a command: its required arguments and options.
QStringList minimalArguments(const CommandSyntax &syntax)
{
    // Each required positional gets the same placeholder "7", and each required option gets the
    // value "v" as a separate word. For example, a syntax with one required argument and a
    // required sheet option gives {"7", "--sheet", "v"}.
    QStringList args;
    for (const CommandArgument &a : syntax.arguments)
        if (!a.optional)
            args << QStringLiteral("7");
    for (const CommandOption &o : syntax.options)
        if (o.required)
            args << QStringLiteral("--") + o.name << QStringLiteral("v");
    return args;
}
} // namespace

// Qt Test runs each private slot as one test; a slot ending in _data supplies the rows for the
// slot of the same name.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyCommandExplainsItself();
    void optionsTakeValuesEitherWay();
    void badOptionsAreRefusedAlike();
    void wrongNumberOfArguments();
    void programOptions();
    void listsAsJson();
    void textAndJsonAgree();
    void pipesAndMissingFilesAreRefusedAtOnce_data();
    void pipesAndMissingFilesAreRefusedAtOnce();
};

// Checks both help spellings for every command: exit 0, nothing on stderr, output starting with
// the usage line built from the synopsis, and output that names the description, every option and
// the data folder.
void TestCommandLine::everyCommandExplainsItself()
{
    const QList<const CommandSyntax *> syntaxes = CommandLine::syntaxes();
    // A lower bound on the table size, so that an empty or shrunken table cannot make the loops
    // below pass without checking anything.
    QVERIFY(syntaxes.size() >= 16);
    const QString usage = CommandLine::usage();
    for (const CommandSyntax *syntax : syntaxes) {
        for (const QString &help : {QStringLiteral("--help"), QStringLiteral("-h")}) {
            const TRun h = run({syntax->name, help});
            QVERIFY2(h.rc == 0, qPrintable(syntax->name + h.err));
            // The usage prefix, the synopsis and a newline must open the output exactly, not just
            // appear somewhere in it.
            QVERIFY2(
                h.out.startsWith(QStringLiteral("用法：scrivora ") + syntax->synopsis() + QLatin1Char('\n')),
                qPrintable(h.out));
            QVERIFY(h.out.contains(syntax->description));
            for (const CommandOption &o : syntax->options)
                QVERIFY2(h.out.contains(QStringLiteral("--") + o.name), qPrintable(syntax->name + o.name));
            QVERIFY(h.out.contains(QStringLiteral("数据文件夹：")));
            QVERIFY(h.err.isEmpty());
        }
        // The general usage must list each command's synopsis on its own line, indented by two
        // spaces.
        QVERIFY2(usage.contains(QStringLiteral("  ") + syntax->synopsis() + QLatin1Char('\n')),
                 qPrintable(syntax->name));
    }
    QVERIFY(usage.contains(QStringLiteral("数据文件夹：")));
}

// Parses through CommandArgs directly, so no command is executed. A flag, which has an empty
// valueName, must be accepted bare and refused with "=1". A value option must give the same value
// whether it is written as --name=value or as --name followed by value.
void TestCommandLine::optionsTakeValuesEitherWay()
{
    for (const CommandSyntax *syntax : CommandLine::syntaxes()) {
        for (const CommandOption &o : syntax->options) {
            const QString option = QStringLiteral("--") + o.name;
            const QString what = syntax->name + QLatin1Char(' ') + option;
            QString errText;
            QTextStream err(&errText);
            if (o.valueName.isEmpty()) {
                CommandArgs args;
                QVERIFY2(args.parse(*syntax, minimalArguments(*syntax) << option, err),
                         qPrintable(what + errText));
                QVERIFY(args.isSet(o.name));
                CommandArgs withValue;
                // The same err stream is reused across parses, so errText collects several
                // messages; it is flushed before reading and checked only with contains.
                QVERIFY(!withValue.parse(*syntax, minimalArguments(*syntax) << option + QStringLiteral("=1"),
                                         err));
                err.flush();
                QVERIFY2(errText.contains(QStringLiteral("选项 ") + option + QStringLiteral(" 不带参数值")),
                         qPrintable(errText));
                continue;
            }
            // A value may itself start with a dash or hold '=' and spaces.
            for (const QString &value :
                 {QStringLiteral("值 1"), QStringLiteral("-5"), QStringLiteral("a=b")}) {
                CommandArgs joined, separate;
                QVERIFY2(joined.parse(*syntax, minimalArguments(*syntax) << option + QLatin1Char('=') + value,
                                      err),
                         qPrintable(what + errText));
                QCOMPARE(joined.value(o.name), value);
                QVERIFY2(separate.parse(*syntax, minimalArguments(*syntax) << option << value, err),
                         qPrintable(what + errText));
                QCOMPARE(separate.value(o.name), value);
            }
        }
    }
}

// An unknown option and a value option left without a value must both give exit 2, an empty
// stdout, a first stderr line naming the problem, and a hint pointing to the command's --help. The
// minimal arguments come first so that the only complaint is about the option.
void TestCommandLine::badOptionsAreRefusedAlike()
{
    for (const CommandSyntax *syntax : CommandLine::syntaxes()) {
        const QString hint = QStringLiteral("scrivora ") + syntax->name + QStringLiteral(" --help");
        // The unknown option carries "=1", yet the message must name only "--no-such": the value
        // is dropped from the name that is reported.
        TRun r = run(QStringList{syntax->name} + minimalArguments(*syntax) << QStringLiteral("--no-such=1"));
        QCOMPARE(r.rc, 2);
        QVERIFY2(r.err.startsWith(QStringLiteral("未知选项：--no-such\n")), qPrintable(r.err));
        QVERIFY(r.err.contains(hint));
        QVERIFY(r.out.isEmpty());
        for (const CommandOption &o : syntax->options) {
            if (o.valueName.isEmpty())
                continue;
            // The value option is the last word, so nothing is left to serve as its value.
            r = run(QStringList{syntax->name} + minimalArguments(*syntax) << QStringLiteral("--") + o.name);
            QCOMPARE(r.rc, 2);
            QVERIFY2(r.err.startsWith(QStringLiteral("选项 --") + o.name + QStringLiteral(" 缺少参数值\n")),
                     qPrintable(r.err));
            QVERIFY(r.err.contains(hint));
            QVERIFY(r.out.isEmpty());
        }
    }
}

// Each case has too few or too many words. The run must exit 2, stderr must start with the
// complaint on its own line, and stderr must also hold the usage line of the command named by the
// first word.
void TestCommandLine::wrongNumberOfArguments()
{
    struct TCase
    {
        QStringList command;
        QString complaint;
    };
    // The cases cover a missing positional, an extra positional on a command that takes one and on
    // one that takes none, a missing required option, one of two required options given, and an
    // option given without the task number.
    const QList<TCase> cases{
        {{QStringLiteral("add-font"), QStringLiteral("楷体")}, QStringLiteral("缺少文件")},
        {{QStringLiteral("backup"), QStringLiteral("a.db"), QStringLiteral("b.db")},
         QStringLiteral("多余的参数：b.db")},
        {{QStringLiteral("list-groups"), QStringLiteral("x")}, QStringLiteral("多余的参数：x")},
        {{QStringLiteral("new-task")}, QStringLiteral("缺少选项 --sheet")},
        {{QStringLiteral("clear-tasks"), QStringLiteral("--from=2024-01-01")},
         QStringLiteral("缺少选项 --to")},
        {{QStringLiteral("print-task"), QStringLiteral("--pdf=a.pdf")}, QStringLiteral("缺少任务编号")},
    };
    for (const TCase &c : cases) {
        const TRun r = run(c.command);
        QCOMPARE(r.rc, 2);
        QVERIFY2(r.err.startsWith(c.complaint + QLatin1Char('\n')), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("用法：scrivora ") + c.command.first()), qPrintable(r.err));
    }
}

// Checks how the program-level parse splits the whole argv into data folder, help, version and the
// command with its words. When an error is expected, the other fields are not compared.
void TestCommandLine::programOptions()
{
    const QString program = QStringLiteral("scrivora");
    struct TCase
    {
        QStringList args;
        QString dataDir;
        QStringList command;
        QString error;
    };
    // The cases are: the '=' form keeping a space in the path; the separate form followed by a
    // command whose own options pass through unchanged; a Qt option with its value skipped; the
    // data-dir option with no value; an unknown program option; and an unknown command, which is
    // still recorded in command.
    const QList<TCase> cases{
        {{QStringLiteral("--data-dir=/tmp/a b")}, QStringLiteral("/tmp/a b"), {}, {}},
        {{QStringLiteral("--data-dir"), QStringLiteral("/tmp/x"), QStringLiteral("list-tasks"),
          QStringLiteral("--from"), QStringLiteral("2024-01-01")},
         QStringLiteral("/tmp/x"),
         {QStringLiteral("list-tasks"), QStringLiteral("--from"), QStringLiteral("2024-01-01")},
         {}},
        // Qt's own options belong to QApplication; the command after them is still found.
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("list-groups"),
          QStringLiteral("--json")},
         {},
         {QStringLiteral("list-groups"), QStringLiteral("--json")},
         {}},
        {{QStringLiteral("--data-dir")}, {}, {}, QStringLiteral("选项 --data-dir 缺少参数值")},
        {{QStringLiteral("--bogus"), QStringLiteral("list-groups")},
         {},
         {},
         QStringLiteral("未知选项：--bogus")},
        {{QStringLiteral("no-such-command")},
         {},
         {QStringLiteral("no-such-command")},
         QStringLiteral("未知命令：no-such-command")},
    };
    for (const TCase &c : cases) {
        // parse receives argv with the program name first, as main would get it, and none of the
        // expected results contain that name.
        const CommandLine::Options options = CommandLine::parse(QStringList{program} + c.args);
        QCOMPARE(options.error, c.error);
        if (!c.error.isEmpty())
            continue;
        QCOMPARE(options.dataDir, c.dataDir);
        QCOMPARE(options.command, c.command);
    }
    QVERIFY(CommandLine::parse({program, QStringLiteral("-h")}).showHelp);
    QVERIFY(CommandLine::parse({program, QStringLiteral("--version")}).showVersion);
}

// Creates two groups, then requires list-groups --json to print one JSON array on a single line,
// in creation order, with the strings intact. The text form must stay tab-separated, and empty
// lists must print "[]".
void TestCommandLine::listsAsJson()
{
    TTestEnv env;
    // The first group's name holds a tab and its remark holds a newline, so both must survive JSON
    // escaping.
    QCOMPARE(
        run({QStringLiteral("new-group"), QStringLiteral("A\t店"), QStringLiteral("--remark=第一行\n第二行")})
            .rc,
        0);
    QCOMPARE(run({QStringLiteral("new-group"), QStringLiteral("B店")}).rc, 0);

    TRun r = run({QStringLiteral("list-groups"), QStringLiteral("--json")});
    QCOMPARE(r.rc, 0);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(r.out));
    QVERIFY(doc.isArray());
    const QJsonArray groups = doc.array();
    QCOMPARE(groups.size(), 2);
    // Names and remarks come back whole, tab and line break included.
    QCOMPARE(groups.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("A\t店"));
    QCOMPARE(groups.at(0).toObject().value(QStringLiteral("remark")).toString(),
             QStringLiteral("第一行\n第二行"));
    QCOMPARE(groups.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("B店"));
    // The number column comes out as a JSON number, not as a string.
    QVERIFY(groups.at(1).toObject().value(QStringLiteral("xh")).isDouble());
    // Exactly one newline in the output: the tab and line break inside the strings are escaped, so
    // the whole array stays on one line.
    QCOMPARE(r.out.count(QLatin1Char('\n')), 1);

    // The tab-separated form is unchanged by the option's existence.
    r = run({QStringLiteral("list-groups")});
    QCOMPARE(r.rc, 0);
    // B店 has no remark, yet its row still ends with a tab for the empty last field, followed by a
    // newline.
    QVERIFY2(r.out.endsWith(QStringLiteral("\tB店\t\n")), qPrintable(r.out));

    // Every list gives one array, an empty one when there is nothing to list.
    for (const QString &command :
         {QStringLiteral("list-templates"), QStringLiteral("list-fonts"), QStringLiteral("list-tasks")}) {
        r = run({command, QStringLiteral("--json")});
        QVERIFY2(r.rc == 0, qPrintable(command + r.err));
        QCOMPARE(r.out, QStringLiteral("[]\n"));
    }
}

namespace {
// Reverses the escaping of the tab-separated form: backslash-t, backslash-n and backslash-r become
// tab, newline and carriage return. A backslash before any other character yields that character,
// so a doubled backslash gives one backslash; for example, the field a\\n becomes a, a backslash,
// then n.
QString unescaped(const QString &field)
{
    QString text;
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field.at(i);
        // A backslash at the very end has nothing after it, so it is kept as it is.
        if (c != u'\\' || i + 1 == field.size()) {
            text += c;
            continue;
        }
        const QChar next = field.at(++i);
        text += next == u't'   ? QChar(u'\t')
                : next == u'n' ? QChar(u'\n')
                : next == u'r' ? QChar(u'\r')
                               : next;
    }
    return text;
}

// A JSON value as the tab-separated form writes it.
QString asField(const QJsonValue &value)
{
    // Booleans become true or false and numbers become integer digits. Any other non-string value
    // (null or object) falls through to toString and so becomes empty.
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble())
        return QString::number(value.toInteger());
    // Array items are joined with a comma and a space; for example, ["a","b"] becomes "a, b".
    if (value.isArray()) {
        QStringList texts;
        for (const QJsonValue &v : value.toArray())
            texts << v.toString();
        return texts.join(QStringLiteral(", "));
    }
    return value.toString();
}
} // namespace

// Creates groups, templates and tasks, plus a font, whose names hold awkward characters. For each
// list command it then compares the text form with the JSON form field by field, taking the column
// order from the key order of the JSON text.
void TestCommandLine::textAndJsonAgree()
{
    TTestEnv env;
    // Every character a script trips over: field and line separators, quotes, the escape
    // character itself, a character outside the basic plane.
    const QStringList names{QStringLiteral("A\t店"),     QStringLiteral("第一行\n第二行"),
                            QStringLiteral("引\"号\""),  QStringLiteral("派对🎉"),
                            QStringLiteral("C:\\n\\店"), QStringLiteral("回车\r行")};
    for (const QString &name : names) {
        // The group name also serves as its remark, so both text columns carry the awkward
        // characters.
        TRun r = run({QStringLiteral("new-group"), name, QStringLiteral("--remark=") + name});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        // The echo is one line, its name escaped like a list's.
        QCOMPARE(r.out.count(QLatin1Char('\n')), 1);
        // section(tab, 1) keeps everything after the first tab, and chopped(1) drops the trailing
        // newline before unescaping.
        QCOMPARE(unescaped(r.out.section(QLatin1Char('\t'), 1).chopped(1)), name);
        // The same letter file is rewritten for each name: the greeting placeholder followed by
        // the name, read in by --from.
        const QString letter = env.dir() + QStringLiteral("/letter.txt");
        QFile file(letter);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("亲爱的#姓名#：").toUtf8() + name.toUtf8());
        file.close();
        r = run({QStringLiteral("new-template"), QStringLiteral("--title=") + name,
                 QStringLiteral("--from=") + letter});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
    }
    const QString sheet = env.dir() + QStringLiteral("/orders.csv");
    QFile file(sheet);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("订单号,收货人,地址\nD1,张三,北京\n");
    file.close();
    // Each task names its template and group by the loop number xh, from 0 up to names.size() - 1,
    // so that every group and template shows up in some task.
    for (int xh = 0; xh < names.size(); ++xh) {
        const TRun r = run({QStringLiteral("new-task"), QStringLiteral("--sheet=") + sheet,
                            QStringLiteral("--template=%1").arg(xh), QStringLiteral("--group=%1").arg(xh)});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
    }
    // The font name holds a double quote and a character outside the basic plane; the font file
    // path must exist on the test machine.
    const TRun font = run({QStringLiteral("add-font"), QStringLiteral("无衬线\"🎉"),
                           QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")});
    QVERIFY2(font.rc == 0, qPrintable(font.err));

    const QList<QStringList> lists{{QStringLiteral("list-groups")},
                                   {QStringLiteral("list-templates")},
                                   {QStringLiteral("list-tasks")},
                                   {QStringLiteral("list-fonts"), QStringLiteral("--all")}};
    for (const QStringList &command : lists) {
        const TRun text = run(command);
        const TRun json = run(command + QStringList{QStringLiteral("--json")});
        QVERIFY2(text.rc == 0 && json.rc == 0, qPrintable(text.err + json.err));
        QJsonParseError error;
        const QJsonArray rows = QJsonDocument::fromJson(json.out.toUtf8(), &error).array();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(json.out));
        // The text output ends with a newline, so split leaves an empty last item; taking it off
        // is also the check that it is empty.
        QStringList lines = text.out.split(QLatin1Char('\n'));
        QCOMPARE(lines.takeLast(), QString());
        QCOMPARE(lines.size(), rows.size());
        QVERIFY(!rows.isEmpty());
        // The keys in the order they were written, which is the order of the fields.
        QStringList keys;
        // QJsonObject keeps its keys sorted, so the written order can only be read from the raw
        // text. The pattern picks each key that follows '{' or ',' within the first object, the
        // text before its first '}'.
        const QRegularExpression key(QStringLiteral("[{,]\"([a-z_A-Z]+)\":"));
        const QString first = json.out.section(QLatin1Char('}'), 0, 0);
        for (auto m = key.globalMatch(first); m.hasNext();)
            keys << m.next().captured(1);
        // The first column is always xh.
        QCOMPARE(keys.value(0), QStringLiteral("xh"));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QJsonObject row = rows.at(i).toObject();
            const QStringList fields = lines.at(i).split(QLatin1Char('\t'));
            // Field counts must match, which shows that no tab inside a value was left unescaped.
            QCOMPARE(fields.size(), keys.size());
            QCOMPARE(row.size(), keys.size());
            for (qsizetype f = 0; f < fields.size(); ++f)
                QCOMPARE(unescaped(fields.at(f)), asField(row.value(keys.at(f))));
            // Status as a number with its caption beside it.
            if (row.contains(QStringLiteral("status"))) {
                QVERIFY(row.value(QStringLiteral("status")).isDouble());
                QVERIFY(!row.value(QStringLiteral("status_text")).toString().isEmpty());
            }
            if (row.contains(QStringLiteral("default")))
                QVERIFY(row.value(QStringLiteral("default")).isBool());
        }
        // For each list other than list-fonts, every awkward name must come back whole as some
        // string value; toString gives empty for values that are not strings.
        if (command.first() != QLatin1String("list-fonts")) {
            QStringList seen;
            for (const QJsonValue &row : rows)
                for (const QJsonValue &value : row.toObject())
                    seen << value.toString();
            for (const QString &name : names)
                QVERIFY2(seen.contains(name), qPrintable(command.first() + name));
        }
    }
}

// Each row holds a command with placeholders and the expected error text. The placeholders are
// replaced in the test function, because the temporary folder exists only there.
void TestCommandLine::pipesAndMissingFilesAreRefusedAtOnce_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("cause");
    // "@PIPE@" stands for a named pipe nobody writes to: opening it for reading would wait for ever.
    const QString document = QStringLiteral("--from=@DOC@");
    QTest::newRow("background pipe") << QStringList{QStringLiteral("new-template"),
                                                    QStringLiteral("--title=A"), document,
                                                    QStringLiteral("--background=@PIPE@")}
                                     << QStringLiteral("不是普通文件");
    QTest::newRow("background missing")
        << QStringList{QStringLiteral("new-template"), QStringLiteral("--title=A"), document,
                       QStringLiteral("--background=@MISSING@")}
        << QStringLiteral("文件或文件夹不存在");
    // The letter text file is a regular file that exists but is not a picture, so it tests the
    // third refusal.
    QTest::newRow("background not a picture")
        << QStringList{QStringLiteral("new-template"), QStringLiteral("--title=A"), document,
                       QStringLiteral("--background=@DOC@")}
        << QStringLiteral("不能读取信签图片（PNG、JPEG 或 BMP）");
    QTest::newRow("sheet pipe") << QStringList{QStringLiteral("new-task"), QStringLiteral("--sheet=@PIPE@")}
                                << QStringLiteral("不是普通文件");
    QTest::newRow("restore pipe") << QStringList{QStringLiteral("restore"), QStringLiteral("@PIPE@")}
                                  << QStringLiteral("不是普通文件");
}

// Makes a named pipe and a letter file in the environment folder, puts their paths into the
// command, and expects exit 1 with the cause on stderr. A command that opened the pipe for reading
// would block, so the test returning at all is part of the check.
void TestCommandLine::pipesAndMissingFilesAreRefusedAtOnce()
{
    QFETCH(QStringList, command);
    QFETCH(QString, cause);
    TTestEnv env;
    const QString pipe = env.dir() + QStringLiteral("/pipe");
    // mkfifo returns 0 on success; mode 0600 lets only the owner read and write.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    const QString doc = env.dir() + QStringLiteral("/letter.txt");
    QFile text(doc);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("感谢您的惠顾");
    text.close();
    // The replacements are chained, so any argument may hold a placeholder. The missing-file path
    // is never created.
    for (QString &arg : command)
        arg.replace(QLatin1String("@PIPE@"), pipe)
            .replace(QLatin1String("@MISSING@"), env.dir() + QStringLiteral("/none.png"))
            .replace(QLatin1String("@DOC@"), doc);
    const TRun r = run(command);
    // These refusals exit with 1, unlike the usage errors above, which exit with 2.
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.contains(cause), qPrintable(r.err));
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
