#pragma once
// A table that lives in memory, with no database: set FieldDefs (and IndexDefs), call
// CreateTable(), then use it as any TTable. Its records go when the component goes.

#include "platform/dbengine/TTable.h"

namespace hv::db {
class MemoryConnection;
}

class TMemoryTable : public TTable {
    Q_OBJECT
public:
    explicit TMemoryTable(QObject *owner = nullptr);
    ~TMemoryTable() override;

protected:
    hv::db::Connection &TableConnection() override;

private:
    std::unique_ptr<hv::db::MemoryConnection> m_connection;
};
