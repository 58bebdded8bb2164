/*
 * Plugs the SQL layer into the engine's driver registry: two ODBC drivers by name, and a provider
 * that runs local SQL over a file-table connection.
 */
#include "platform/dbengine/sql/SqlDrivers.h"

#include "platform/dbengine/DriverRegistry.h"
#include "platform/dbengine/sql/LocalSqlConnection.h"
#include "platform/dbengine/sql/OdbcDriver.h"
#include "platform/dbengine/sql/SqlEngineTypes.h"
#include "platform/dbengine/sql/SqlStatement.h"

namespace hv::db::sql {

void registerDrivers(hv::db::DriverRegistry &registry)
{
    registry.registerDriver(std::make_shared<hv::sql::OdbcDriver>(QStringLiteral("MSSQL")));
    registry.registerDriver(std::make_shared<hv::sql::OdbcDriver>(QStringLiteral("ODBC")));
    // Each local statement gets its own connection, built from the engine connection. A failure to
    // open it surfaces as an engine error, and the statement shares ownership of the connection.
    registry.setLocalSqlProvider([](Connection &connection, const QString &sql) {
        std::shared_ptr<hv::sql::LocalSqlConnection> local;
        try {
            local = std::make_shared<hv::sql::LocalSqlConnection>(connection);
        } catch (const hv::sql::SqlError &error) {
            hv::sql::raiseEngineError(error);
        }
        return std::unique_ptr<Statement>(std::make_unique<hv::sql::SqlStatement>(local, sql));
    });
}

} // namespace hv::db::sql
