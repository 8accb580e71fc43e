/*
 * Checks how the program fits into a Linux desktop: where it keeps its data, whether the file
 * dialog is in Chinese, what `cmake --install` and the Debian package contain, and whether letters
 * spread over a CUPS printer class. Each slot is a separate QTest case. The cases reach the code
 * in two ways: `runProgram` starts external tools and the installed binary as child processes, and
 * `runCommand` calls `CommandLine::run` inside this process. `main` sets the Chinese locale before
 * the `QApplication` exists, and the dialog and locale checks depend on that order.
 */
#include "CupsScheduler.h"
#include "PdfTools.h"
#include "TestEnv.h"

#include "app/AppSetup.h"
#include "app/CommandLine.h"
#include "app/TScrivoraApp.h"
#include "platform/ui/AppPaths.h"
#include "platform/ui/Prompts.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QHash>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using PdfTools::RunTool;

namespace {
// Creates the parent folders first so nested paths work. The result of `mkpath` is not checked,
// because a missing folder shows up as a failed open. The function returns false if the open fails
// or fewer bytes are written than given.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Result of one run. `rc` stays -1 when the program timed out or did not exit normally, so a zero
// is never reported by mistake.
struct TResult
{
    int rc = -1;
    QString out;
    QString err;
};

// The default timeout of 120000 ms is two minutes. An empty `env` leaves the child with the
// environment it inherits.
TResult runProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env = {},
                   int timeout = 120000)
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(program, args);
    TResult r;
    // On timeout the child is killed and waited for, so the `QProcess` is not destroyed while its
    // process still runs. `err` then names the program and `rc` keeps -1.
    if (!p.waitForFinished(timeout)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out: ") + program;
        return r;
    }
    // A crash gives -1, because `exitCode()` means nothing after an abnormal exit.
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Runs the command-line layer in this process and collects its output in the two strings.
TResult runCommand(const QStringList &command)
{
    TResult r;
    QTextStream out(&r.out), err(&r.err);
    r.rc = CommandLine::run(command, out, err);
    // `QTextStream` buffers its writes, so without these flushes `r.out` and `r.err` could come
    // back incomplete.
    out.flush();
    err.flush();
    return r;
}
} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dataFolderChoice();
    void fileDialogSpeaksChinese();
    void installedProgramKeepsDataAtHome();
    void debianPackageNamesItsDependencies();
    void printerClassSharesTheLetters();
};

// The table below fixes the order of precedence: the command line beats the environment, the
// environment beats the program's location, a manual beside the executable selects that folder,
// and otherwise the user's folder is used.
void TestPlatform::dataFolderChoice()
{
    // The check below that AppDataLocation ends in /Scrivora depends on the names set here.
    AppSetup::setNames();
    QTemporaryDir root;
    // A copy run from its own folder (the build tree: the manual lies beside the program).
    const QString portable = root.filePath(QStringLiteral("portable"));
    QVERIFY(writeFile(portable + QStringLiteral("/help.html"), "<html/>"));
    // An installed tree: bin/ with share/scrivora/ beside it.
    const QString installed = root.filePath(QStringLiteral("usr/bin"));
    QVERIFY(QDir().mkpath(installed));
    QVERIFY(writeFile(root.filePath(QStringLiteral("usr/share/scrivora/help.html")), "<html/>"));
    const QString user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(user.endsWith(QStringLiteral("/Scrivora")));

    struct TCase
    {
        QString commandLine, environment, executable;
        QString dir;
        AppPaths::Source source;
    };
    // Example from the last row: both a command-line and an environment folder are given for the
    // portable copy, and the command-line folder wins with source CommandLine. The second row has
    // no manual beside usr/bin, so it falls back to the user folder.
    const QList<TCase> cases{
        {{}, {}, portable, portable, AppPaths::Source::ExecutableFolder},
        {{}, {}, installed, user, AppPaths::Source::UserFolder},
        {{},
         root.filePath(QStringLiteral("env")),
         installed,
         root.filePath(QStringLiteral("env")),
         AppPaths::Source::Environment},
        {root.filePath(QStringLiteral("cli")), root.filePath(QStringLiteral("env")), portable,
         root.filePath(QStringLiteral("cli")), AppPaths::Source::CommandLine},
    };
    for (const TCase &c : cases) {
        const AppPaths::Choice choice = AppPaths::choose(c.commandLine, c.environment, c.executable);
        QCOMPARE(choice.dir, c.dir);
        QCOMPARE(choice.source, c.source);
    }
    // Choosing creates nothing; the manual of an installed program is found in its share folder.
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("cli"))));
    // `installed` counts as installed because ../share/scrivora/help.html exists next to it. The
    // portable folder holds its manual directly and has no share tree, so it does not count.
    QVERIFY(AppPaths::isInstalled(installed));
    QVERIFY(!AppPaths::isInstalled(portable));
}

// Relies on the Chinese system locale that `main` sets before the application starts.
void TestPlatform::fileDialogSpeaksChinese()
{
    TTestEnv env;
    QVERIFY(QDir(env.dir()).mkdir(QStringLiteral("订单")));
    QVERIFY(writeFile(env.dir() + QStringLiteral("/orders.csv"), "a,b\n"));
    QFileDialog dialog(nullptr, QStringLiteral("选择订单表格"), env.dir());
    // The non-native dialog builds Qt's own widgets, which is the only way the "treeView" child
    // looked up below can exist.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    // A desktop's larger interface font, which Qt's column widths do not follow.
    dialog.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 14));
    // Called after `setFont`, so the columns are fitted while the 14-point font is in effect.
    FitFileDialogColumns(dialog);
    dialog.show();
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    QVERIFY(view);
    QAbstractItemModel *model = view->model();
    // The file system model fills in asynchronously, so this waits until both the folder and the
    // CSV file are listed.
    QTRY_COMPARE(model->rowCount(view->rootIndex()), 2);

    QStringList headers;
    // No Latin letter may remain in any header, which shows that every column title was
    // translated.
    for (int c = 0; c < model->columnCount(); ++c)
        headers << model->headerData(c, Qt::Horizontal).toString();
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    QVERIFY2(!headers.join(QString()).contains(latin), qPrintable(headers.join(QLatin1Char('|'))));

    for (int row = 0; row < 2; ++row) {
        const QModelIndex name = model->index(row, 0, view->rootIndex());
        // Columns are taken by index in the file system model's order: name, size, type, date.
        const QString kind = model->index(row, 2, view->rootIndex()).data().toString();
        const QString date = model->index(row, 3, view->rootIndex()).data().toString();
        if (name.data().toString() == QStringLiteral("订单"))
            QCOMPARE(kind, QStringLiteral("文件夹"));
        else
            QVERIFY2(kind.contains(QRegularExpression(QStringLiteral("\\p{Han}"))), qPrintable(kind));
        // Dates without English month or day names, and not empty.
        QVERIFY2(!date.isEmpty() && !date.contains(latin), qPrintable(date));
        // Every text fits its column, the date whole.
        for (int column = 1; column <= 3; ++column) {
            const QString text = model->index(row, column, view->rootIndex()).data().toString();
            // The 8-pixel allowance leaves room for cell padding, so text that only just fits by
            // glyph width still fails.
            QVERIFY2(view->fontMetrics().horizontalAdvance(text) + 8 <= view->header()->sectionSize(column),
                     qPrintable(text));
        }
    }
    // The month name shows that the default locale itself is Chinese, not just the dialog's
    // strings.
    QCOMPARE(QLocale().toString(QDate(2024, 3, 1), QStringLiteral("MMMM")), QStringLiteral("三月"));
    // Numbers written through the locale keep their plain form.
    QCOMPARE(QLocale().toString(12345), QStringLiteral("12345"));
}

// Installs into a staging folder: with DESTDIR set and prefix /usr, every file lands under
// stage/usr and nothing touches the real system.
void TestPlatform::installedProgramKeepsDataAtHome()
{
    QTemporaryDir work;
    const QString stage = work.filePath(QStringLiteral("stage"));
    QProcessEnvironment install = QProcessEnvironment::systemEnvironment();
    install.insert(QStringLiteral("DESTDIR"), stage);
    const TResult installed = runProgram(QStringLiteral("cmake"),
                                         {QStringLiteral("--install"), QStringLiteral(SCRIVORA_BUILD_DIR),
                                          QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                         install);
    QVERIFY2(installed.rc == 0, qPrintable(installed.out + installed.err));
    const QString usr = stage + QStringLiteral("/usr");
    for (const QString &file :
         {QStringLiteral("bin/scrivora"), QStringLiteral("share/scrivora/help.html"),
          QStringLiteral("share/applications/scrivora.desktop"),
          QStringLiteral("share/metainfo/org.scrivora.scrivora.metainfo.xml"),
          QStringLiteral("share/icons/hicolor/48x48/apps/scrivora.png"),
          QStringLiteral("share/icons/hicolor/64x64/apps/scrivora.png"),
          QStringLiteral("share/icons/hicolor/128x128/apps/scrivora.png"),
          QStringLiteral("share/icons/hicolor/scalable/apps/scrivora.svg"),
          QStringLiteral("share/man/man1/scrivora.1.gz"),
          QStringLiteral("share/bash-completion/completions/scrivora"),
          QStringLiteral("share/doc/scrivora/copyright"), QStringLiteral("share/doc/scrivora/changelog.gz")})
        QVERIFY2(QFileInfo::exists(usr + QLatin1Char('/') + file), qPrintable(file));

    // The menu entry: Chinese name and comment, in the office and printing menus.
    QFile desktopFile(usr + QStringLiteral("/share/applications/scrivora.desktop"));
    QVERIFY(desktopFile.open(QIODevice::ReadOnly));
    QHash<QString, QString> entry;
    // Splits each line at its first '='. Requiring `eq > 0` skips group headers, blank lines and
    // lines that start with '='. A repeated key keeps its last value. Localized keys such as
    // Name[...] stay separate because the brackets are part of the key.
    for (const QString &line : QString::fromUtf8(desktopFile.readAll()).split(QLatin1Char('\n')))
        if (const qsizetype eq = line.indexOf(QLatin1Char('=')); eq > 0)
            entry.insert(line.left(eq), line.mid(eq + 1));
    const QRegularExpression han(QStringLiteral("\\p{Han}"));
    QVERIFY(entry.value(QStringLiteral("Name")).contains(han));
    QVERIFY(entry.value(QStringLiteral("Comment")).contains(han));
    QCOMPARE(entry.value(QStringLiteral("Categories")), QStringLiteral("Office;"));
    QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("scrivora"));

    // Each validator runs only if it is installed.
    if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
        const TResult valid = runProgram(QStringLiteral("desktop-file-validate"),
                                         {usr + QStringLiteral("/share/applications/scrivora.desktop")});
        // Both exit status 0 and empty standard output are required, so hints printed on stdout
        // fail the test too.
        QVERIFY2(valid.rc == 0 && valid.out.isEmpty(), qPrintable(valid.out + valid.err));
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("appstreamcli")).isEmpty()) {
        const TResult valid =
            runProgram(QStringLiteral("appstreamcli"),
                       {QStringLiteral("validate"), QStringLiteral("--pedantic"), QStringLiteral("--no-net"),
                        usr + QStringLiteral("/share/metainfo/org.scrivora.scrivora.metainfo.xml")});
        QVERIFY2(valid.rc == 0, qPrintable(valid.out + valid.err));
    }

    // The installed program on a fresh home: its data go to the user's folder, never beside it.
    const QString program = usr + QStringLiteral("/bin/scrivora");
    const QString home = work.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    // A fresh HOME with XDG_DATA_HOME and SCRIVORA_HOME removed, so neither variable can redirect
    // the data folder and the default under HOME/.local/share is exercised.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.remove(QStringLiteral("SCRIVORA_HOME"));
    TResult r = runProgram(program, {QStringLiteral("--version")}, env);
    QCOMPARE(r.rc, 0);
    QVERIFY2(r.out.startsWith(QStringLiteral("scrivora ")), qPrintable(r.out));

    const QString data = home + QStringLiteral("/.local/share/Scrivora");
    r = runProgram(program, {QStringLiteral("new-group"), QStringLiteral("旗舰店")}, env);
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    r = runProgram(program, {QStringLiteral("list-groups"), QStringLiteral("--json")}, env);
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    const QJsonArray groups = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("旗舰店"));
    // The data files must appear in the user's folder while bin/ still holds only the program,
    // which shows nothing was written beside it.
    QVERIFY(!QDir(data).entryList(QDir::Files).isEmpty());
    QCOMPARE(QDir(usr + QStringLiteral("/bin")).entryList(QDir::Files),
             QStringList{QStringLiteral("scrivora")});
    // The completion knows the commands and their options from the same table as --help.
    const QString completion = usr + QStringLiteral("/share/bash-completion/completions/scrivora");
    // `bash -c` makes the argument after the script `$0`, so the completion file is sourced from
    // that path. COMP_CWORD points at the last word, and `_scrivora` is called as bash would call
    // it on Tab. The reply is printed space-separated.
    const auto complete = [&](const QString &words) {
        return runProgram(QStringLiteral("bash"),
                          {QStringLiteral("-c"),
                           QStringLiteral("source \"$0\"; COMP_WORDS=(%1); "
                                          "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _scrivora; "
                                          "echo \"${COMPREPLY[*]}\"")
                               .arg(words),
                           completion})
            .out.trimmed();
    };
    // The prefix "list-t" matches two commands, expected in this order.
    QCOMPARE(complete(QStringLiteral("scrivora list-t")), QStringLiteral("list-templates list-tasks"));
    QCOMPARE(complete(QStringLiteral("scrivora --data-dir /tmp list-tasks --st")),
             QStringLiteral("--status"));
    // The quoted empty last word asks for the values of `--status`, expected to be 0 1 2.
    QCOMPARE(complete(QStringLiteral("scrivora list-tasks --status ''")), QStringLiteral("0 1 2"));
    // The manual page reads without a complaint of the formatter.
    if (!QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty()) {
        // A fixed locale and width make the formatting repeatable. With `--warnings` the formatter
        // reports problems on stderr, and any such report fails the check.
        QProcessEnvironment terminal = QProcessEnvironment::systemEnvironment();
        terminal.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        terminal.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        const TResult page =
            runProgram(QStringLiteral("man"),
                       {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
                        QStringLiteral("-l"), usr + QStringLiteral("/share/man/man1/scrivora.1.gz")},
                       terminal);
        QVERIFY2(page.rc == 0 && page.err.isEmpty(), qPrintable(page.err));
        QVERIFY(page.out.contains(QStringLiteral("list-tasks")));
    }

    // The data folder is the user's alone.
    QCOMPARE(QFile::permissions(data) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
             QFile::Permissions());
    // The text module is found where it was installed.
    r = runProgram(program, {QStringLiteral("list-templates"), QStringLiteral("--json")}, env);
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("[]\n"));
    // The program lists tasks without its window part; it reads the same folder.
    r = runProgram(program, {QStringLiteral("list-tasks"), QStringLiteral("--json")}, env);
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("[]\n"));
    r = runProgram(program, {QStringLiteral("list-tasks"), QStringLiteral("--help")}, env);
    QVERIFY2(r.out.contains(QStringLiteral("数据文件夹：") + data), qPrintable(r.out));

    r = runProgram(program, {QStringLiteral("--help")}, env);
    QCOMPARE(r.rc, 0);
    QVERIFY2(
        r.out.contains(QStringLiteral("数据文件夹：") + data + QStringLiteral("（用户的应用数据文件夹）")),
        qPrintable(r.out));
    // --data-dir still wins.
    r = runProgram(program,
                   {QStringLiteral("--data-dir=") + work.filePath(QStringLiteral("other")),
                    QStringLiteral("list-groups")},
                   env);
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.out, QString());
}

// Skips unless both packaging tools are present.
void TestPlatform::debianPackageNamesItsDependencies()
{
    if (QStandardPaths::findExecutable(QStringLiteral("cpack")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("dpkg-shlibdeps")).isEmpty())
        QSKIP("cpack or dpkg-shlibdeps is not installed");
    QTemporaryDir work;
    // The timeout is 300000 ms (five minutes). The empty environment argument leaves the inherited
    // one in place.
    const TResult packed = runProgram(
        QStringLiteral("cpack"),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
         QStringLiteral(SCRIVORA_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), work.path()},
        {}, 300000);
    QVERIFY2(packed.rc == 0, qPrintable(packed.out + packed.err));
    // The build must produce exactly one .deb file.
    const QStringList debs = QDir(work.path()).entryList({QStringLiteral("*.deb")});
    QCOMPARE(debs.size(), 1);
    const QString deb = work.filePath(debs.first());

    const QString depends =
        RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
    // From the program's links, and what it loads at run time.
    for (const QString &package :
         {QStringLiteral("libqt6core6"), QStringLiteral("libqt6widgets6"),
          QStringLiteral("libqt6printsupport6"), QStringLiteral("libc6"), QStringLiteral("libqt6sql6-sqlite"),
          QStringLiteral("qt6-qpa-plugins"), QStringLiteral("qt6-translations-l10n"),
          QStringLiteral("fonts-noto-cjk"), QStringLiteral("fonts-arphic-ukai"), QStringLiteral("libcups2")})
        QVERIFY2(
            depends.contains(QRegularExpression(
                QStringLiteral("(^|, )") + QRegularExpression::escape(package) + QStringLiteral("( |,|$)"))),
            qPrintable(package + QStringLiteral(" not in: ") + depends));
    // A plain substring check, so the emoji font is accepted in any position, including inside an
    // alternative.
    QVERIFY2(depends.contains(QStringLiteral("fonts-noto-color-emoji")), qPrintable(depends));
    QVERIFY(RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Recommends")})
                .contains(QStringLiteral("xdg-utils")));
    const QString files = RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
    // The last two entries are tails of library paths, so the substring match fits any
    // architecture triplet.
    for (const QString &file :
         {QStringLiteral("./usr/bin/scrivora"), QStringLiteral("./usr/share/applications/scrivora.desktop"),
          QStringLiteral("./usr/share/scrivora/help.html"),
          QStringLiteral("./usr/share/man/man1/scrivora.1.gz"),
          QStringLiteral("./usr/share/doc/scrivora/copyright"),
          QStringLiteral("-linux-gnu/scrivora/scrivora-program.so"),
          QStringLiteral("-linux-gnu/scrivora/scrivora-text.so")})
        QVERIFY2(files.contains(file), qPrintable(file));

    // Fit for the archive: no error, no warning.
    if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
        return;
    const TResult lint = runProgram(QStringLiteral("lintian"),
                                    {QStringLiteral("--tag-display-limit"), QStringLiteral("0"), deb});
    QStringList complaints;
    // Only error (E:) and warning (W:) lines count; other tag levels are ignored.
    for (const QString &line : lint.out.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("E: ")) || line.startsWith(QLatin1String("W: ")))
            complaints << line;
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints.join(QLatin1Char('\n'))));
}

namespace {

// One job built from the IPP attributes that `jobsOf` reads.
struct TJob
{
    QString name;
    QString state;
    QString printer; // the class member that printed it
};

// The jobs of a destination as the scheduler reports them over IPP.
QList<TJob> jobsOf(const QString &uri, const QString &testFile)
{
    // Returns an empty list when the report has no "RECEIVED:" part. Otherwise it parses only the
    // response that follows it. Attributes are collected per job, and each "-- separator --" line
    // closes the current job.
    const QString report = RunTool(QStringLiteral("ipptool"), {QStringLiteral("-tv"), uri, testFile});
    QList<TJob> jobs;
    const QString received = QStringLiteral("RECEIVED:");
    const qsizetype start = report.indexOf(received);
    if (start < 0)
        return jobs;
    // Matches lines such as "    job-state (enum) = completed", capturing the attribute name and
    // the value.
    const QRegularExpression attribute(QStringLiteral("^\\s*([a-z-]+) \\([^)]*\\) = (.*)$"));
    TJob job;
    // Keeps only jobs that have a name, then resets the record, so an empty group between
    // separators adds nothing.
    const auto flush = [&] {
        if (!job.name.isEmpty())
            jobs << job;
        job = {};
    };
    for (const QString &line : report.mid(start).split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("-- separator --"))) {
            flush();
            continue;
        }
        const QRegularExpressionMatch m = attribute.match(line);
        if (!m.hasMatch())
            continue;
        if (m.captured(1) == QLatin1String("job-name"))
            job.name = m.captured(2).trimmed();
        else if (m.captured(1) == QLatin1String("job-state"))
            job.state = m.captured(2).trimmed();
        else if (m.captured(1) == QLatin1String("job-printer-uri-actual"))
            job.printer = m.captured(2).section(QLatin1Char('/'), -1);
    }
    // The last job has no separator after it, so this final flush adds it.
    flush();
    return jobs;
}

// Runs `lpadmin` with a 30-second limit. It returns true only for a normal exit with code 0.
bool admin(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("lpadmin"), args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

// Sets up a class of two queues, prints six letters through the command layer, then waits for CUPS
// to finish them.
void TestPlatform::printerClassSharesTheLetters()
{
    TCupsScheduler cups;
    QString why;
    // Skips with the scheduler's own reason when none can be made available.
    if (!cups.ensure(&why))
        QSKIP(qPrintable(why));
    // The process id in the name keeps concurrent runs from sharing queues.
    const QString pool = QStringLiteral("scrivora_pool_%1").arg(QCoreApplication::applicationPid());
    const QStringList members{pool + QStringLiteral("_a"), pool + QStringLiteral("_b")};
    // Runs on every exit from this function, including a skip or a failed check, and removes the
    // class before its members.
    const auto removeQueues = qScopeGuard([&] {
        admin({QStringLiteral("-x"), pool});
        for (const QString &m : members)
            admin({QStringLiteral("-x"), m});
    });
    for (const QString &m : members) {
        // Adds an enabled queue (`-E`) using the cups-pdf backend and its PPD. The second call
        // adds the queue to the class, which `lpadmin` creates when it first gets a member.
        if (!admin({QStringLiteral("-p"), m, QStringLiteral("-v"), QStringLiteral("cups-pdf:/"),
                    QStringLiteral("-E"), QStringLiteral("-m"),
                    QStringLiteral("lsb/usr/cups-pdf/CUPS-PDF_opt.ppd")}))
            QSKIP("a cups-pdf queue cannot be added");
        QVERIFY(admin({QStringLiteral("-p"), m, QStringLiteral("-c"), pool}));
    }
    // The class must be both enabled and accepting, or jobs sent to it would be held or refused.
    QCOMPARE(QProcess::execute(QStringLiteral("cupsenable"), {pool}), 0);
    QCOMPARE(QProcess::execute(QStringLiteral("cupsaccept"), {pool}), 0);

    // A task made and printed through the commands, as a script would.
    TTestEnv env;
    QStringList names;
    QByteArray sheet = "订单号,收货人,地址,邮编,手机,买家,下单时间,付款时间\n";
    // Six rows whose recipient names match `names`. The output and job checks compare against that
    // list.
    for (int i = 1; i <= 6; ++i) {
        names << QStringLiteral("收信人%1").arg(i);
        sheet +=
            QStringLiteral("D%1,收信人%1,北京市朝阳区%1号,100000,1380000000%1,买家%1,2024-03-01 09:00:00,"
                           "2024-03-01 09:05:00\n")
                .arg(i)
                .toUtf8();
    }
    QVERIFY(writeFile(env.dir() + QStringLiteral("/orders.csv"), sheet));
    QVERIFY(writeFile(env.dir() + QStringLiteral("/letter.txt"), "亲爱的#姓名#：感谢您的惠顾！"));
    QCOMPARE(runCommand({QStringLiteral("new-group"), QStringLiteral("旗舰店")}).rc, 0);
    TResult r = runCommand({QStringLiteral("new-template"), QStringLiteral("--title=感谢信"),
                            QStringLiteral("--from=") + env.dir() + QStringLiteral("/letter.txt")});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    // The first tab-separated field of the output identifies the new template, and it is passed on
    // as `--template`.
    const QString templateXH = r.out.section(QLatin1Char('\t'), 0, 0);
    r = runCommand({QStringLiteral("new-task"),
                    QStringLiteral("--sheet=") + env.dir() + QStringLiteral("/orders.csv"),
                    QStringLiteral("--template=") + templateXH});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    const QString taskXH = r.out.section(QLatin1Char('\t'), 0, 0);
    r = runCommand({QStringLiteral("print-task"), taskXH, QStringLiteral("--printer=") + pool});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    // One output line for each letter, so six.
    QCOMPARE(r.out.count(QLatin1Char('\n')), names.size());

    QVERIFY(
        writeFile(env.dir() + QStringLiteral("/jobs.test"),
                  "{\n NAME \"Jobs\"\n OPERATION Get-Jobs\n GROUP operation-attributes-tag\n"
                  " ATTR charset attributes-charset utf-8\n ATTR language attributes-natural-language en\n"
                  " ATTR uri printer-uri $uri\n ATTR keyword which-jobs all\n"
                  " ATTR name requesting-user-name $user\n"
                  " ATTR keyword requested-attributes job-name,job-state,job-printer-uri-actual\n"
                  " STATUS successful-ok\n}\n"));
    const QString uri = QStringLiteral("ipp://localhost/classes/") + pool;
    QList<TJob> jobs;
    // Fetches a fresh list on every poll. It is done only when there are at least six jobs and
    // every one is completed.
    const auto allDone = [&] {
        jobs = jobsOf(uri, env.dir() + QStringLiteral("/jobs.test"));
        if (jobs.size() < names.size())
            return false;
        for (const TJob &job : jobs)
            if (job.state != QLatin1String("completed"))
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allDone(), 120000);

    // Every letter exactly once, and both printers took a share.
    QStringList printed;
    QSet<QString> printers;
    for (const TJob &job : jobs) {
        printed << job.name;
        printers << job.printer;
    }
    // Sorting and comparing for equality shows each letter was printed exactly once, with none
    // missing and no extras.
    printed.sort();
    QCOMPARE(printed, names);
    // The set of actual printers must be the two members, so each one took at least one letter.
    QCOMPARE(printers, QSet<QString>(members.cbegin(), members.cend()));
}

int main(int argc, char **argv)
{
    // As the program does before its application object exists.
    AppSetup::useChineseSystemLocale();
    // Widgets are needed for the file dialog test, so this must be a `QApplication`.
    QApplication app(argc, argv);
    TestPlatform test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_platform.moc"
