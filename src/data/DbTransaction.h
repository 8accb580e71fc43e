#pragma once

#include "data/UntADOData.h"

#include <QString>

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
    [[nodiscard]] bool begin();
    [[nodiscard]] bool commit();
    void rollback();
    QString error() const { return m_data.ErrMsg(); }

private:
    bool run(const QString &sql);

    TADOConnection &m_con;
    TADOData m_data;
    bool m_active = false;
};
