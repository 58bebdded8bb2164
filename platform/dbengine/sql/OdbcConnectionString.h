#pragma once

#include <QString>
#include <QStringList>

namespace hv::sql {

// How to reach an SQL server through ODBC, worked out from an alias.
struct OdbcLogin {
    QString connectionString;
    int loginTimeoutSeconds = 5;
    QString password; // to keep out of messages
};

// Builds the DSN-less connection for an engine driver and the parameter lines
// of its alias ("NAME=VALUE"); password is given to the database object and is
// never part of the alias.
//
// Driver "MSSQL" reaches Microsoft SQL Server through the ODBC driver
// mssqlOdbcDriver() names (FreeTDS unless set otherwise). Any other
// driver needs an "ODBC DRIVER" line naming an ODBC driver registered in
// odbcinst.ini. The engine's parameters map onto connection keys:
//   SERVER NAME   -> Server (a "host,port" form also gives Port)
//   DATABASE NAME -> Database
//   USER NAME     -> UID
//   PASSWORD      -> PWD
//   LANGDRIVER    -> ClientCharset for FreeTDS (a 950 driver: CP950)
//   LOGIN TIMEOUT -> seconds before a connection attempt gives up (5)
// A parameter whose name has no blank ("Port", "SSLMode") is a connection
// key of the ODBC driver and passes as it stands. Values are quoted where
// needed, so no value can add keys of its own.
OdbcLogin odbcLogin(const QString &engineDriver, const QStringList &params,
                    const QString &password = QString());

// The ODBC driver (a name in odbcinst.ini) behind the engine driver "MSSQL": the
// environment variable HALVERN_MSSQL_ODBC_DRIVER when it is set and not blank, else
// "FreeTDS". Setting it to another server's driver points the same code path (the
// launcher's alias, the setting form's connection test) at that server.
QString mssqlOdbcDriver();

// One "key=value;" item, the value braced when it holds characters that
// would end or confuse it.
QString odbcConnectionItem(const QString &key, const QString &value);

} // namespace hv::sql
