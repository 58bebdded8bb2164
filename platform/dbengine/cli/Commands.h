#pragma once
// The commands of halvern-db, the administrators' tool over the engine. Each command
// takes its arguments (after the command name) and returns the exit status; errors are
// raised as EDBEngineError / EDatabaseError and reported by main().

#include <QStringList>

namespace hv::cli {

int infoCommand(const QStringList &args);
int dumpCommand(const QStringList &args);
int aliasesCommand(const QStringList &args);
// The table utility: exit status 0 only when the table (every table) is sound or repaired.
int verifyCommand(const QStringList &args);
int rebuildCommand(const QStringList &args);
int checkCommand(const QStringList &args);

// Passwords for protected tables: HALVERN_DB_PASSWORD (several separated by newlines);
// never taken from the command line, where other users could read them.
QList<QByteArray> passwordsFromEnvironment();

} // namespace hv::cli
