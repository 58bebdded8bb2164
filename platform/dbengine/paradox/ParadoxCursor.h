#pragma once
// A Paradox table opened by one dataset (hv::db::TableCursor): natural order (key order
// for keyed tables) or the order of a secondary index kept in memory (SecondaryOrder.h).
//
// Records are named by what they are, not by where they are (RecordIdentity.h):
// bookmarks and record locks carry the identity, and so does every position the caller
// has been shown. A position the cursor handed out (by readRecord or positionOf) keeps
// naming that record until the caller takes in other programs' changes with refresh(),
// even when the table's view moved meanwhile (another dataset of the process took in a
// commit, or a block had to be read again). Edit, post, delete and lock thus reach the
// record the user had, or fail with the engine's errors: 8708 when another program
// deleted it, 10259 when another program changed it, 10241 when another program holds
// its lock.
//
// Every change holds the record's lock: updateRecord and deleteRecord take it for the
// time of the change when the caller has not locked the record, so every path (datasets,
// local SQL) is covered.

#include "platform/dbengine/Driver.h"
#include "platform/dbengine/paradox/NetDirectoryLock.h"
#include "platform/dbengine/paradox/RecordIdentity.h"
#include "platform/dbengine/paradox/SecondaryOrder.h"
#include "platform/dbengine/paradox/TableFile.h"

#include <QHash>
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
    bool readValue(int pos, int field, QVariant &out) override;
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
    std::pair<int, int> keyRange(const hv::db::Record &low, const hv::db::Record &high, int keyCount) override;

    TableFile &file() { return m_file; }
    // Called by the connection at the end of a transaction.
    void commitChanges();
    void discardChanges();
    void detachFromConnection() { m_connection = nullptr; }

private:
    // A position handed out, with the record it named.
    struct Seen
    {
        RecordIdentity identity;
        int physical = -1;
        uint64_t epoch = 0;
    };
    struct HeldLock
    {
        uint32_t id = 0;
        uint32_t alias = 0; // the lock id of the record as this cursor's post left it
    };

    bool isNatural() const;
    void ensureOrder();
    int physical(int pos);
    int logical(int physicalIndex);
    int resolve(int pos);
    RecordIdentity identityAt(int pos);
    void remember(int pos, const RecordIdentity &identity, int physicalIndex);
    void afterOwnChange(bool orderKept);
    HeldLock *heldLock(uint32_t id);
    uint32_t takeLock(const RecordIdentity &identity, bool *taken);
    void releaseLock(uint32_t id);
    int findForChange(const RecordIdentity &identity);
    void beginChange();
    bool inTransaction() const;
    QByteArray encode(const hv::db::Record &values, const QByteArray &base);
    void finishChange();
    void checkWritable() const;
    bool encodeKey(const hv::db::Record &key, int keyCount, bool partial, QByteArray &bytes, int &width) const;

    StandardConnection *m_connection;
    QString m_path;
    bool m_readOnly;
    TableFile m_file;
    NetDirectoryLock m_netLock;
    TIndexDefs m_secondary;
    // Current order: empty = natural; else the fields of a secondary index.
    QList<int> m_orderFields;
    bool m_descending = false;
    bool m_caseInsensitive = false;
    SecondaryOrder m_order;
    uint64_t m_orderEpoch = 0;
    QHash<int, Seen> m_seen;
    // The record count the caller was last given, kept until refresh() or a change of
    // its own, as the positions are: a dataset that still shows a record another user
    // deleted is told so when it edits it, instead of finding the table empty. -1: not
    // taken yet.
    int m_count = -1;
    std::vector<HeldLock> m_locks;
};

} // namespace hv::paradox
