#pragma once

#include "platform/dbengine/Driver.h"
#include "platform/dbengine/sql/TextCollation.h"

#include <QList>

struct sqlite3;

namespace hv::db {
class Connection;
}

namespace hv::sql {

class LocalSqlConnection;
struct EngineVirtualTable;

// The SQLite module "halvern_table": a virtual table over one table of an engine
// connection, open for one statement.
//
// Reading: a scan reads through the table's cursor, the whole table or, when the
// statement constrains the fields of an index, a key range found by binary search in the
// index's order (EngineIndexPlan). Text columns carry the collation of the table's own
// text order (TextCollation).
//
// Writing: the statement runs inside a transaction of the connection that the owner
// opens. SQLite calls xBegin on the table it writes before it reads anything; the module
// then calls TableCursor::beginWrite(), so that the statement computes from the records
// as they are while the table's commit lock is held. Every record changed or deleted is
// locked first (another program's lock gives 10241) and stays locked until the cursor
// closes with the statement. Deletes wait until SQLite has found every row (xSync) and
// then go from the last position to the first, so that no delete moves a record another
// delete still names: a rowid names the record (its bookmark), never a position.
class EngineTableModule
{
public:
    EngineTableModule(sqlite3 *db, hv::db::Connection &tables, LocalSqlConnection &owner);
    ~EngineTableModule();

    static const char *moduleName() { return "halvern_table"; }

    // Flushes every table written since the last call.
    void flushWritten();

    hv::db::Connection &tables() { return m_tables; }
    LocalSqlConnection &owner() { return m_owner; }
    TextCollation &collation(hv::db::TableCursor::TextOrder order);
    void registerTable(EngineVirtualTable *table) { m_open.append(table); }
    void unregisterTable(EngineVirtualTable *table) { m_open.removeOne(table); }

private:
    hv::db::Connection &m_tables;
    LocalSqlConnection &m_owner;
    TextCollation m_cp950{hv::db::TableCursor::TextOrder::Cp950Bytes};
    TextCollation m_utf16{hv::db::TableCursor::TextOrder::Unicode};
    QList<EngineVirtualTable *> m_open;
};

} // namespace hv::sql
