#pragma once
// The launcher's database alias: at every start the alias named after the launcher is
// deleted and made again from the configuration file, so that it always describes the
// configured database.

#include <QString>
#include <QStringList>

#include <functional>

// Re-creates the alias `AliasName` on the engine's default session Session():
//   1. an existing alias of that name is deleted and the configuration saved;
//   2. "PARADOX": a standard alias with exactly PATH=<DataPath> and DEFAULT DRIVER=PARADOX;
//   3. "MSSQL": an alias of driver MSSQL with SqlServerAliasParams(ServerName);
//   each followed by a save of the configuration. Any other driver kind ("INTERBASE",
//   "ORACLE", "INFORMIX") creates no alias, so an old one of that name is gone.
// The steps are one transaction of the engine's configuration: they run under its lock
// across programs, and their saves are written together at the end, so another
// launcher re-creating the same alias at the same time never finds it half done, and
// an alias that is already as configured leaves the file untouched. The alias name
// follows the engine's rule (trimmed, letter case not counting): "PAY " is PAY.
// Errors of the engine propagate (EDatabaseError); the file is then as it was.
void RecreateAlias(const QString &AliasName, const QString &DriverKind, const QString &DataPath,
                   const QString &ServerName);

// Called by RecreateAlias between deleting the old alias and adding the new one, with
// the configuration's lock held. Empty in the program; tests hold a launcher there.
extern std::function<void()> AliasStepPause;

// The parameter lines of an SQL-server alias, in this order: SERVER NAME, DATABASE
// NAME, USER NAME, LANGDRIVER. The password is never one of them.
QStringList SqlServerAliasParams(const QString &ServerName);

// The password the database setting form gives its SQL-server connection test, as the
// connecting database's own "PASSWORD=" parameter. It is a setting: the environment
// variable HALVERN_SQL_TEST_PASSWORD when it is set (even to an empty text), else the
// product's default "brimtok". It is never written to an alias, a log or the screen.
QString SqlServerTestPassword();
