#include "printing/TaskStore.h"

#include "data/SqlFormat.h"

TDbTransaction::TDbTransaction(TADOConnection &con) : m_con(con) {}

TDbTransaction::~TDbTransaction()
{
    rollback();
}

bool TDbTransaction::run(const QString &sql)
{
    m_data.setSQLText(sql);
    return m_data.ExecSQL(m_con);
}

bool TDbTransaction::begin()
{
    m_data.setErrMsg(QString());
    m_active = run(QStringLiteral("BEGIN IMMEDIATE"));
    return m_active;
}

bool TDbTransaction::commit()
{
    if (!m_active)
        return false;
    if (!run(QStringLiteral("COMMIT")))
        return false;
    m_active = false;
    return true;
}

void TDbTransaction::rollback()
{
    if (!m_active)
        return;
    const QString reason = m_data.ErrMsg();
    run(QStringLiteral("ROLLBACK"));
    m_data.setErrMsg(reason);
    m_active = false;
}

namespace TaskStore {

QString ListStatement(const QDateTime &start, const QDateTime &end, int status)
{
    return FormatSQL(QStringLiteral("select * from Tab_Task where (createTime between %f and %f)"
                                    " and (Status = %d or %d = 2) order by xh"),
                     {start, end, status, status});
}

int Progress(int finish, int total)
{
    return total != 0 ? finish * 100 / total : 100;
}

QString StatusText(int status)
{
    switch (status) {
    case 0:
        return QStringLiteral("未完成");
    case 1:
        return QStringLiteral("完成");
    default:
        return {};
    }
}

bool DeleteTask(TADOConnection &con, int xh, QString *error)
{
    TDbTransaction transaction(con);
    TADOData data;
    const auto fail = [&](const QString &reason) {
        transaction.rollback();
        if (error)
            *error = reason;
        return false;
    };
    if (!transaction.begin())
        return fail(transaction.error());
    data.setSQLText(FormatSQL(QStringLiteral("delete from Tab_Client where TaskID = %d"), {xh}));
    if (!data.ExecSQL(con))
        return fail(data.ErrMsg());
    data.setSQLText(FormatSQL(QStringLiteral("delete from Tab_Task where XH = %d"), {xh}));
    if (!data.ExecSQL(con))
        return fail(data.ErrMsg());
    if (!transaction.commit())
        return fail(transaction.error());
    return true;
}

} // namespace TaskStore
