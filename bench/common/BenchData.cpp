/*
 * Builds the benchmark database and reads this process's memory figures. memoryMB parses the VmRSS
 * and VmHWM lines of /proc/self/status, which are given in kB, into megabytes; where that file
 * cannot be opened both figures stay zero. makeDatabase compares a ".size" stamp beside the file,
 * holding "tasks/recipients/days", with the wanted size and reuses the file when they match.
 * Otherwise it deletes the file, creates the schema through Database::createDatabase and fills it
 * in one transaction on its own named connection. It writes the stamp only after a successful
 * build, so a failed build is redone on the next run.
 */
#include "BenchData.h"

#include "data/DayNumber.h"
#include "data/UntDbConnect.h"
#include "platform/ui/Clock.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace BenchData {

Memory memoryMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    Memory memory;
    if (status.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("VmRSS:"))
                memory.rss = line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
            if (line.startsWith("VmHWM:"))
                memory.peak = line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
        }
    }
    return memory;
}

bool makeDatabase(const QString &path, const Size &size, QString *error)
{
    const QString stamp = path + QStringLiteral(".size");
    // The default Size gives "100000/10/365"; any change to one of the three values forces a
    // rebuild.
    const QString wanted = QStringLiteral("%1/%2/%3").arg(size.tasks).arg(size.recipientsPerTask).arg(size.days);
    {
        QFile f(stamp);
        // Reuse needs both the database file and a stamp with exactly this text; a missing or
        // unreadable stamp falls through to a rebuild.
        if (QFile::exists(path) && f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()) == wanted)
            return true;
    }
    QFile::remove(path);
    if (!Database::createDatabase(path, error))
        return false;

    bool ok = true;
    {
        // The queries and this handle live in the inner block, so none of them still refers to the
        // connection when removeDatabase drops it below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("benchdata"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        // Journal and sync are off for bulk-insert speed; if the build is interrupted, no stamp is
        // written and the next run starts again.
        q.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
        q.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        db.transaction();
        for (int i = 0; i < 5; ++i)
            q.exec(QStringLiteral("insert into Tab_Mail (XH, Title, c_Default, Status, ContentStr) values "
                                  "(%1, '感谢信 %1', %2, 1, '亲爱的#姓名#：感谢您的惠顾！')")
                       .arg(i)
                       .arg(i == 0 ? 1 : 0));
        for (int i = 0; i < 4; ++i)
            q.exec(QStringLiteral("insert into Tab_Dir (ID, DirName, Remark) values (%1, '店铺 %1', '')").arg(i));

        QSqlQuery task(db);
        task.prepare(QStringLiteral("insert into Tab_Task (XH, TaskName, CreateTime, CreateDay, Total, Finish, "
                                    "Status, Mail, MailID, DirName, DirID) values (?,?,?,?,?,?,?,?,?,?,?)"));
        QSqlQuery client(db);
        client.prepare(QStringLiteral("insert into Tab_Client (dealCode, receiverName, receiverAddress, "
                                      "receiverPostcode, receiverMobile, buyerUin, createTime, payTime, printed, "
                                      "TaskID, DirID, DirName) values (?,?,?,?,?,?,?,?,?,?,?,?)"));
        const double now = DayNumber::fromDateTime(Clock::now());
        auto *random = QRandomGenerator::global();
        // `ok` is part of both loop conditions, so the first failed insert stops all further
        // inserts and leads to a rollback.
        for (int t = 0; t < size.tasks && ok; ++t) {
            // Tasks spread evenly over the period, newest last.
            const double created = now - size.days + double(t) * size.days / size.tasks;
            // Finish is drawn from 0 to recipientsPerTask inclusive; Status is 1 only when it
            // equals Total.
            const int finish = random->bounded(size.recipientsPerTask + 1);
            const QDateTime moment = DayNumber::toDateTime(created);
            task.addBindValue(t);
            task.addBindValue(QString(moment.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("-%1").arg(t % 50 + 1)));
            task.addBindValue(created);
            task.addBindValue(DayNumber::fromDate(moment.date()));
            task.addBindValue(size.recipientsPerTask);
            task.addBindValue(finish);
            task.addBindValue(finish == size.recipientsPerTask ? 1 : 0);
            task.addBindValue(QStringLiteral("感谢信 0"));
            task.addBindValue(0);
            task.addBindValue(QStringLiteral("店铺 1"));
            task.addBindValue(1);
            ok = task.exec();
            for (int r = 0; r < size.recipientsPerTask && ok; ++r) {
                // Recipient numbers run on across tasks: task 2, recipient 3 at 10 per task is n =
                // 23, giving dealCode 1000000000023.
                const int n = t * size.recipientsPerTask + r;
                client.addBindValue(QStringLiteral("%1").arg(1000000000000LL + n));
                client.addBindValue(QStringLiteral("收货人%1").arg(n));
                client.addBindValue(QStringLiteral("浙江省杭州市西湖区文三路%1号").arg(n % 997));
                client.addBindValue(QStringLiteral("310012"));
                client.addBindValue(QStringLiteral("138%1").arg(n % 100000000, 8, 10, QLatin1Char('0')));
                client.addBindValue(QStringLiteral("buyer%1").arg(n));
                // createTime and payTime are day numbers, two and one and a half days before the
                // task's creation.
                client.addBindValue(created - 2);
                client.addBindValue(created - 1.5);
                // The first `finish` recipients are marked printed, so each task's printed count
                // equals its Finish.
                client.addBindValue(r < finish ? 1 : 0);
                client.addBindValue(t);
                client.addBindValue(1);
                client.addBindValue(QStringLiteral("店铺 1"));
                ok = client.exec();
            }
        }
        // Both error texts are joined because either statement may have been the one that failed.
        if (!ok && error)
            *error = task.lastError().text() + client.lastError().text();
        ok ? db.commit() : db.rollback();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("benchdata"));
    if (ok) {
        QFile f(stamp);
        if (f.open(QIODevice::WriteOnly))
            f.write(wanted.toUtf8());
    }
    return ok;
}

} // namespace BenchData
