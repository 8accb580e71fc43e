// New groups, templates and fonts take the next number and their row in one write transaction:
// writers on separate connections to one real database file never take one number twice.
#include "customers/GroupStore.h"
#include "data/NumberedInsert.h"
#include "data/TemplateStore.h"
#include "data/UntDbConnect.h"
#include "platform/richtext/RichDocument.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <array>
#include <memory>

namespace {
// A database file of the program in a temporary folder.
struct TDatabase
{
    // QTemporaryDir is declared first because members are built in declaration order: path needs
    // the folder, and con is built with that path. Destruction runs in reverse, so con goes before
    // the folder is removed.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Quillpost.mdb"));
    TADOConnection con{path};

    // Returns the first column of the first row as text. When the statement fails or yields no
    // row, it returns a "<failed: sql>" marker instead, so a QCOMPARE shows the query rather than
    // an empty string.
    QString scalar(const QString &sql)
    {
        QSqlQuery query(con.database());
        if (!query.exec(sql) || !query.next())
            return QStringLiteral("<failed: %1>").arg(sql);
        return query.value(0).toString();
    }
    // QVERIFY2 returns from this helper only, not from the calling test: a failed statement
    // records a failure and the caller goes on.
    void exec(const QString &sql)
    {
        QSqlQuery query(con.database());
        QVERIFY2(query.exec(sql), qPrintable(sql));
    }
};

// Builds the description InsertNumbered takes for a group: table Tab_Dir, number column "ID", the
// third field at 0, and the DirName value.
TNumberedRow groupRow(const QString &name)
{
    return {QStringLiteral("Tab_Dir"), QStringLiteral("ID"), 0, {{QStringLiteral("DirName"), name}}};
}
} // namespace

class TestNumbering : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void threeWritersAtOnce();
    void failedInsertReleasesTheDatabase();
};

// Three threads each save 20 groups and 20 templates at the same time. Afterwards every reported
// number must hold its own row, and the numbers must run from 0 to 59.
void TestNumbering::threeWritersAtOnce()
{
    TDatabase db;
    QString error;
    // The test's own connection is opened before the writers start, and it is the one used for
    // every check after they finish.
    QVERIFY2(db.con.ensureOpen(&error), qPrintable(error));
    TRichDocument letter;
    letter.body()->setPlainText(QStringLiteral("亲爱的#姓名#，谢谢！"));
    // The native bytes are made once and only read by the threads; each template row stores them
    // as its letter.
    const QByteArray native = letter.SaveNative();

    constexpr int Writers = 3;
    constexpr int Each = 20;
    struct TSaved
    {
        QList<int> groups, templates;
        QStringList failures;
    };
    // One slot per writer: thread w writes only saved[w], so the threads need no lock between
    // them, and the results are read only after wait().
    std::array<TSaved, Writers> saved;
    std::array<std::unique_ptr<QThread>, Writers> threads;
    for (int w = 0; w < Writers; ++w) {
        // db, saved and native are captured by reference; every thread is waited for below before
        // they are read.
        threads[w].reset(QThread::create([&db, &saved, &native, w] {
            // Each writer is a program of its own: its own connection to the file.
            TADOConnection con(db.path);
            TSaved &mine = saved[w];
            for (int i = 0; i < Each; ++i) {
                QString why;
                // Names carry the writer and the index, e.g. writer 2, item 5 gives "店2-5", so
                // each stored row can be traced back to the save that reported it.
                const int id = GroupStore::Insert(con, QStringLiteral("店%1-%2").arg(w).arg(i), {}, &why);
                // A negative number means failure. The reason is kept so that the failures
                // comparison below prints it.
                id >= 0 ? void(mine.groups << id) : void(mine.failures << why);
                const int xh = TemplateStore::Insert(
                    con,
                    {QStringLiteral("信%1-%2").arg(w).arg(i), native, QStringLiteral("亲爱的#姓名#，谢谢！")},
                    &why);
                xh >= 0 ? void(mine.templates << xh) : void(mine.failures << why);
            }
            con.close();
        }));
    }
    for (auto &thread : threads)
        thread->start();
    // Each thread gets up to 60 seconds, so a writer stuck on a lock shows as a failed wait
    // instead of a run that never ends.
    for (auto &thread : threads)
        QVERIFY(thread->wait(60000));

    // Every save reported is stored, under the number reported, with its own name and letter.
    for (int w = 0; w < Writers; ++w) {
        QCOMPARE(saved[w].failures, QStringList());
        QCOMPARE(saved[w].groups.size(), Each);
        QCOMPARE(saved[w].templates.size(), Each);
        for (int i = 0; i < Each; ++i) {
            // Looks up each reported number and expects the name made for that exact writer and
            // index; two saves given one number would show the wrong name for one of them.
            QCOMPARE(db.scalar(
                         QStringLiteral("select DirName from Tab_Dir where ID = %1").arg(saved[w].groups[i])),
                     QStringLiteral("店%1-%2").arg(w).arg(i));
            // The trailing "10" is Status and c_Default joined with no separator.
            QCOMPARE(
                db.scalar(QStringLiteral("select Title || '|' || ContentStr || '|' || Status || c_Default "
                                         "from Tab_Mail where XH = %1")
                              .arg(saved[w].templates[i])),
                QStringLiteral("信%1-%2|亲爱的#姓名#，谢谢！|10").arg(w).arg(i));
        }
    }
    // 3 writers × 20 saves = 60 rows, ranging from 0 to 59: numbering starts at 0 on an empty
    // table and leaves no gap.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) || ' ' || min(ID) || ' ' || max(ID) from Tab_Dir")),
             QStringLiteral("60 0 59"));
    QCOMPARE(db.scalar(QStringLiteral("select count(*) || ' ' || min(XH) || ' ' || max(XH) from Tab_Mail")),
             QStringLiteral("60 0 59"));
    // The stored letter opens again.
    TRichDocument reread;
    // Writer 1's eighth template (index 7) is read back through the test's connection to show the
    // stored bytes still parse.
    QVERIFY(reread.LoadNative(TemplateStore::LoadNative(db.con, saved[1].templates[7])));
    QCOMPARE(reread.ContentText(), QStringLiteral("亲爱的#姓名#，谢谢！"));
}

// A failed insert must report its reason and leave no lock behind; afterwards a second connection
// that does not wait must still be able to write.
void TestNumbering::failedInsertReleasesTheDatabase()
{
    TDatabase db;
    QString error;
    QVERIFY2(db.con.ensureOpen(&error), qPrintable(error));
    // The trigger aborts every insert into Tab_Dir with its own text, so the failure comes from
    // the database itself.
    db.exec(QStringLiteral("create trigger refuse before insert on Tab_Dir begin "
                           "select raise(abort, 'groups are locked'); end"));
    QCOMPARE(InsertNumbered(db.con, groupRow(QStringLiteral("甲")), &error), -1);
    QVERIFY2(error.contains(QStringLiteral("groups are locked")), qPrintable(error));
    // The blank name gets its own message rather than the trigger's text, so it is refused before
    // any row reaches the database.
    QCOMPARE(GroupStore::Insert(db.con, QStringLiteral("   "), {}, &error), -1);
    QCOMPARE(error, QStringLiteral("分组名称不能为空"));
    // A number past the largest the program can hold is refused, not stored and reported as failed.
    db.exec(QStringLiteral("drop trigger refuse"));
    // 2147483647 is the largest 32-bit signed int, so the next number, max + 1, does not fit; the
    // count of 1 below shows nothing more was stored.
    db.exec(QStringLiteral("insert into Tab_Dir values (2147483647, '最后', '')"));
    QCOMPARE(GroupStore::Insert(db.con, QStringLiteral("甲"), {}, &error), -1);
    QCOMPARE(error, QStringLiteral("编号已用完，无法再新增"));
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from Tab_Dir")), QStringLiteral("1"));
    // Empties the table so the other connection's insert should get number 0.
    db.exec(QStringLiteral("delete from Tab_Dir"));

    // No write lock is left behind: another program writes at once.
    TADOConnection other(db.path);
    QVERIFY(other.ensureOpen(&error));
    // busy_timeout 0 makes a locked database fail at once instead of waiting, so any lock left by
    // the failed inserts above would make the next insert fail.
    QVERIFY(QSqlQuery(other.database()).exec(QStringLiteral("PRAGMA busy_timeout = 0")));
    QCOMPARE(GroupStore::Insert(other, QStringLiteral("乙"), {}, &error), 0);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from Tab_Dir")), QStringLiteral("1"));
}

QTEST_MAIN(TestNumbering)
#include "tst_numbering.moc"
