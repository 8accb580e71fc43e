#pragma once

#include "data/UntADOData.h"

#include <QDateTime>
#include <QString>

// A task as task creation stores it and the task list shows it.
struct TNewTask
{
    int xh = 0;
    QString name;
    QDateTime createTime;
    int total = 0;
    QString mail;
    int mailID = 0;
    QString dir;
    int dirID = 0;
};

// A write transaction on a connection, rolled back unless committed. BEGIN IMMEDIATE takes the
// write lock at once, so a key read inside it cannot be taken by another connection meanwhile.
class TDbTransaction
{
public:
    explicit TDbTransaction(TADOConnection &con);
    ~TDbTransaction();
    TDbTransaction(const TDbTransaction &) = delete;
    TDbTransaction &operator=(const TDbTransaction &) = delete;

    // False with the reason in error() when the transaction could not start or end.
    bool begin();
    bool commit();
    void rollback();
    QString error() const { return m_data.ErrMsg(); }

private:
    bool run(const QString &sql);

    TADOConnection &m_con;
    TADOData m_data;
    bool m_active = false;
};

namespace TaskStore {

// The task list's query for a period and a status filter (0 unfinished, 1 finished, 2 all).
QString ListStatement(const QDateTime &start, const QDateTime &end, int status);
// Per cent printed; a task without recipients counts as done.
int Progress(int finish, int total);
// "未完成" for 0, "完成" for 1, empty otherwise.
QString StatusText(int status);
// Deletes one task and its recipients, both or neither; false with the driver's message.
bool DeleteTask(TADOConnection &con, int xh, QString *error);

} // namespace TaskStore
