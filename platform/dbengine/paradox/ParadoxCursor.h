#pragma once
// A Paradox table opened by one dataset (hv::db::TableCursor): natural order (key order
// for keyed tables) or the order of a secondary index, built in memory.
//
// Record locks are byte locks on the table's lock file (LockFile.h): the byte of a keyed
// table's record is chosen by a hash of its key, so that it stays the same while other
// records come and go; an unkeyed table's by the record's position.

#include "platform/dbengine/Driver.h"
#include "platform/dbengine/paradox/NetDirectoryLock.h"
#include "platform/dbengine/paradox/TableFile.h"

#include <QSet>
#include <vector>

namespace hv::paradox {

class StandardConnection;

class ParadoxCursor : public hv::db::TableCursor
{
public:
    ParadoxCursor(StandardConnection &connection, const QString &path, bool exclusive, bool readOnly);
    ~ParadoxCursor() override;

    TFieldDefs fieldDefs() const override;
    TIndexDefs indexDefs() const override;
    bool setOrder(const QString &indexName, const QString &fields) override;
    QList<int> orderFields() const override;

    int recordCount() override;
    void readRecord(int pos, hv::db::Record &out) override;
    int insertRecord(const hv::db::Record &values, int beforePos) override;
    int updateRecord(int pos, const hv::db::Record &values) override;
    void deleteRecord(int pos) override;

    QByteArray bookmark(int pos) override;
    int positionOf(const QByteArray &bookmark) override;

    void lockRecord(int pos) override;
    void unlockRecord(int pos) override;

    bool refresh() override;
    void flush() override;
    void beginWrite() override;

    int seek(const hv::db::Record &key, int keyCount, bool partial, bool nearest) override;

    TableFile &file() { return m_file; }
    // Called by the connection at the end of a transaction.
    void commitChanges();
    void discardChanges();
    void detachFromConnection() { m_connection = nullptr; }

private:
    int physical(int pos) const;
    int logical(int physicalIndex) const;
    void ensureOrder() const;
    QByteArray encode(const hv::db::Record &values, const QByteArray &base);
    void finishChange();
    uint32_t lockId(int physicalIndex) const;
    void checkWritable() const;

    StandardConnection *m_connection;
    QString m_path;
    bool m_readOnly;
    TableFile m_file;
    NetDirectoryLock m_netLock;
    TIndexDefs m_secondary;
    // Current order: empty = natural; else the fields and a permutation built on demand.
    QList<int> m_orderFields;
    bool m_descending = false;
    bool m_caseInsensitive = false;
    mutable std::vector<int> m_permutation;
    mutable bool m_orderDirty = true;
    QSet<uint32_t> m_locks;
};

} // namespace hv::paradox
