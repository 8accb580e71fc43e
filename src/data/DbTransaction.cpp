/*
 * Runs BEGIN IMMEDIATE, COMMIT and ROLLBACK as plain statements through its own TADOData on the
 * borrowed connection. m_active records whether a ROLLBACK is still owed, and the destructor
 * issues it.
 */
#include "data/DbTransaction.h"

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
    // Clears the earlier text so that error() reports this attempt only.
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
    // Keeps the failure text that led here, so the rollback's own result does not replace it.
    const QString reason = m_data.ErrMsg();
    run(QStringLiteral("ROLLBACK"));
    m_data.setErrMsg(reason);
    m_active = false;
}
