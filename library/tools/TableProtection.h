#pragma once
// How the rescue protects a table it made: the master password of the data folders and,
// as the first auxiliary password (full rights), the structure stamp of the folder the
// table belongs to, which the table components check whenever they open it.

#include <QString>

namespace hv::db {
class Connection;
}

// The stamp of a data folder: the upper-cased last component of its path decides it.
QString RescueStructureStamp(const QString &dataFolder);

// Protects `tableName` of the connection's folder (closed, not open elsewhere).
void ProtectRescuedTable(hv::db::Connection &connection, const QString &tableName, const QString &dataFolder);
