#pragma once
// The MEMORY driver: tables that live in memory, with field and index definitions, any
// order (an index or any field list), key ranges, locate, record locks between cursors
// and exclusive opens. Memory tables back TMemoryTable and the rows of query results,
// and a TDatabase with DriverName "MEMORY" holds named memory tables for the life of
// the program (keyed by its PATH parameter, else its database name).

#include "platform/dbengine/Driver.h"

#include <memory>

namespace hv::db {

class MemoryTableData;

class MemoryDriver : public Driver {
public:
    QString name() const override { return QStringLiteral("MEMORY"); }
    std::unique_ptr<Connection> connect(const ConnectParams &params) override;
};

// A store of named memory tables: the tables of one memory database.
class MemoryConnection : public Connection {
public:
    // An empty key gives a private store that dies with the connection.
    explicit MemoryConnection(const QString &storeKey = {});
    ~MemoryConnection() override;

    bool isSqlBased() const override { return false; }
    QString directory() const override { return {}; }
    void startTransaction(TTransIsolation) override {}
    void commit() override {}
    void rollback() override {}

    std::unique_ptr<TableCursor> openTable(const TableOpenRequest &request) override;
    void createTable(const QString &tableName, const TFieldDefs &fields, const TIndexDefs &indexes,
                     TTableType type) override;
    void emptyTable(const QString &tableName) override;
    void deleteTable(const QString &tableName) override;
    bool tableExists(const QString &tableName) override;
    QStringList tableNames(const QString &pattern) override;
    void addIndex(const QString &tableName, const TIndexDef &index) override;
    void deleteIndex(const QString &tableName, const QString &indexName) override;

    struct Store;

private:
    std::shared_ptr<MemoryTableData> table(const QString &tableName) const;
    std::shared_ptr<Store> m_store;
};

// A memory table filled row by row (query results) and a cursor on it.
std::shared_ptr<MemoryTableData> createMemoryTable(const TFieldDefs &fields,
                                                   const TIndexDefs &indexes = {});
void appendMemoryRow(MemoryTableData &table, const Record &row);
std::unique_ptr<TableCursor> openMemoryCursor(const std::shared_ptr<MemoryTableData> &table,
                                              bool exclusive = false, bool readOnly = false);

} // namespace hv::db
