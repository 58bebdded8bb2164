/*
 * Connects an engine driver to an SQL server through ODBC and wraps the open link as an engine
 * connection. Its transaction calls and prepared statements all run on one shared OdbcConnection,
 * and every entry point hands any SqlError to raiseEngineError.
 */
#include "platform/dbengine/sql/OdbcDriver.h"

#include "platform/dbengine/sql/OdbcConnection.h"
#include "platform/dbengine/sql/OdbcConnectionString.h"
#include "platform/dbengine/sql/SqlEngineTypes.h"
#include "platform/dbengine/sql/SqlStatement.h"

namespace hv::sql {

std::unique_ptr<hv::db::Connection> OdbcDriver::connect(const hv::db::ConnectParams &params)
{
    auto connection = std::make_shared<OdbcConnection>();
    try {
        // No password argument is passed here, so only the alias's PASSWORD line can supply one.
        const OdbcLogin login = odbcLogin(m_name, params.params.lines());
        connection->open(login.connectionString, login.loginTimeoutSeconds, login.password);
    } catch (const SqlError &error) {
        raiseEngineError(error);
    }
    // The connection is held in a shared pointer because each SqlStatement made by prepare is
    // handed the same connection.
    return std::make_unique<OdbcDatabaseConnection>(std::move(connection));
}

OdbcDatabaseConnection::OdbcDatabaseConnection(std::shared_ptr<OdbcConnection> connection)
    : m_connection(std::move(connection))
{
}

OdbcDatabaseConnection::~OdbcDatabaseConnection() = default;

void OdbcDatabaseConnection::startTransaction(TTransIsolation)
{
    try {
        m_connection->startTransaction();
    } catch (const SqlError &error) {
        raiseEngineError(error);
    }
}

void OdbcDatabaseConnection::commit()
{
    try {
        m_connection->commit();
    } catch (const SqlError &error) {
        raiseEngineError(error);
    }
}

void OdbcDatabaseConnection::rollback()
{
    try {
        m_connection->rollback();
    } catch (const SqlError &error) {
        raiseEngineError(error);
    }
}

std::unique_ptr<hv::db::Statement> OdbcDatabaseConnection::prepare(const QString &sql)
{
    return std::make_unique<SqlStatement>(m_connection, sql);
}

} // namespace hv::sql
