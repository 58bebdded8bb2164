#pragma once

#include "platform/dbengine/Driver.h"

namespace hv::sql {

class OdbcConnection;

// The engine driver for SQL servers reached through ODBC. "MSSQL" reaches
// Microsoft SQL Server through FreeTDS; "ODBC" reaches the server of the ODBC
// driver that the alias names in its "ODBC DRIVER" line. OdbcConnectionString.h
// tells how the alias parameters become the connection.
class OdbcDriver : public hv::db::Driver
{
public:
    explicit OdbcDriver(const QString &name) : m_name(name) {}
    QString name() const override { return m_name; }
    std::unique_ptr<hv::db::Connection> connect(const hv::db::ConnectParams &params) override;

private:
    QString m_name;
};

// An open server database: statements, transactions; no file tables.
class OdbcDatabaseConnection : public hv::db::Connection
{
public:
    explicit OdbcDatabaseConnection(std::shared_ptr<OdbcConnection> connection);
    ~OdbcDatabaseConnection() override;

    bool isSqlBased() const override { return true; }
    void startTransaction(TTransIsolation isolation) override;
    void commit() override;
    void rollback() override;
    std::unique_ptr<hv::db::Statement> prepare(const QString &sql) override;

private:
    std::shared_ptr<OdbcConnection> m_connection;
};

} // namespace hv::sql
