/*
 * Memory-backed TTable: each instance owns its own MemoryConnection, which TableConnection returns
 * in place of a database connection.
 */
#include "platform/dbengine/TMemoryTable.h"

#include "platform/dbengine/memory/MemoryDriver.h"

TMemoryTable::TMemoryTable(QObject *owner)
    : TTable(owner), m_connection(std::make_unique<hv::db::MemoryConnection>())
{
    SetTableName(QStringLiteral("MEMTABLE"));
}

TMemoryTable::~TMemoryTable()
{
    try {
        Close();
    } catch (...) {
    }
}

hv::db::Connection &TMemoryTable::TableConnection()
{
    return *m_connection;
}
