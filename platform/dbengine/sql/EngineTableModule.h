#pragma once

#include "platform/dbengine/DbTypes.h"

#include <QList>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace hv::db {
class Connection;
}

namespace hv::sql {

class LocalSqlConnection;
struct EngineVirtualTable;

// The SQLite module "halvern_table": a virtual table over one table of an
// engine connection. Scans read through the table's cursor; INSERT, UPDATE and
// DELETE go through it with a record lock around each change, and a table
// that was written to is flushed when the statement ends.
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
    void registerTable(EngineVirtualTable *table) { m_open.append(table); }
    void unregisterTable(EngineVirtualTable *table) { m_open.removeOne(table); }

    // SQLite's declared type for a field, and the conversions of values.
    static QString declaredType(const TFieldDef &field);
    static TFieldType typeOfDeclaration(const QString &declared, int *size = nullptr);
    static void resultValue(sqlite3_context *context, const QVariant &value, TFieldType type);
    static QVariant fieldValue(sqlite3_value *value, TFieldType type, int size);

private:
    hv::db::Connection &m_tables;
    LocalSqlConnection &m_owner;
    QList<EngineVirtualTable *> m_open;
};

} // namespace hv::sql
