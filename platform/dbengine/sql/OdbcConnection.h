#pragma once

#include "platform/dbengine/sql/SqlConnection.h"

namespace hv::sql {

// A connection to an SQL server through unixODBC, opened DSN-less with a
// connection string and never with a login prompt.
class OdbcConnection : public SqlConnection
{
public:
    OdbcConnection();
    ~OdbcConnection() override;

    OdbcConnection(const OdbcConnection &) = delete;
    OdbcConnection &operator=(const OdbcConnection &) = delete;

    // Connects; gives up after loginTimeoutSeconds so that an address where
    // nothing answers fails instead of hanging. secret (the password) is
    // blanked out of any message before it is thrown.
    void open(const QString &connectionString, int loginTimeoutSeconds,
              const QString &secret = QString());
    void close();
    bool isOpen() const { return m_dbc != nullptr; }

    SqlResult execute(const QString &sql, const QList<SqlParam> &params = {}) override;

    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

private:
    void endTransaction(bool commit);
    [[noreturn]] void fail(short handleType, void *handle, const QString &context) const;

    void *m_env = nullptr;
    void *m_dbc = nullptr;
    bool m_inTransaction = false;
    QString m_secret;
};

} // namespace hv::sql
