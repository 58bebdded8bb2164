#pragma once

namespace hv::db {
class DriverRegistry;
}

namespace hv::db::sql {

// Registers the SQL-server drivers ("MSSQL", "ODBC") and local SQL over
// file-table databases with the engine.
void registerDrivers(hv::db::DriverRegistry &registry);

} // namespace hv::db::sql
