#pragma once
// The files of one table: TABLE.DB and its companions of the same base name (TABLE.PX,
// TABLE.MB, TABLE.VAL, TABLE.LCK, TABLE.JNL, TABLE.IDX ...).

#include <QString>
#include <QStringList>

namespace hv::paradox::TableFamily {

// Path of a companion file: companionPath("x/T.DB", "PX") -> "x/T.PX" (existing files are
// matched without regard to case; a new one follows the case of the .DB's extension).
QString companionPath(const QString &dbPath, const QString &extension);
// Every file of the table's family (same base name, any extension).
QStringList files(const QString &dbPath);
void remove(const QString &dbPath);
// Copies the family under a new base name, without its lock file and journal.
void copy(const QString &fromDbPath, const QString &toDbPath);

} // namespace hv::paradox::TableFamily
