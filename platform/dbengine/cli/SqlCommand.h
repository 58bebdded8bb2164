#pragma once
// halvern-db sql TARGET "SQL" [NAME=VALUE ...]
//
// Runs one SQL statement on TARGET: a folder of Paradox tables (local SQL) or an alias.
// Each NAME=VALUE binds the parameter :NAME, always as a value and never as SQL text: a
// whole number as an integer, a decimal number as a float, anything else as a string.
// A result set prints as CSV like dump; any other statement prints the number of rows it
// changed. Passwords come from HALVERN_DB_PASSWORD (see Commands.h): the session's
// passwords for protected tables, and the first one as the password of an SQL-server
// alias.

#include <QStringList>

namespace hv::cli {

int sqlCommand(const QStringList &args);

} // namespace hv::cli
