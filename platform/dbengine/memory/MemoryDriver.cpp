/*
 * Holds tables in memory. Each MemoryTableData sits in a Store, which connections with the same
 * key share through a process-wide map. Rows live in slots that are never reused. The natural list
 * holds the live slots in insertion order, and a version counter is bumped by each change. Every
 * unique or primary index keeps a hash of key text to slot, which enforces uniqueness. A
 * MemoryCursor with an ordering sorts a copy of natural lazily whenever the version has moved. On
 * its own writes, it edits that copy in place and marks it current, so a cursor must bring its
 * order up to date before it changes anything.
 */
#include "platform/dbengine/memory/MemoryDriver.h"

#include "platform/dbengine/EngineError.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace hv::db {

// Rows live in slots that are never reused, so a slot number is a bookmark that stays
// valid while the record lives. `natural` is the order records were put in.
class MemoryTableData {
public:
    TFieldDefs fields;
    TIndexDefs indexes;
    // Indexed by slot. A deleted slot keeps an empty Record and alive false.
    std::vector<Record> rows;
    std::vector<bool> alive;
    // Only live slots appear here. Every cursor's order is built from this list, so its size is
    // the record count.
    std::vector<quint32> natural;
    // Bumped by each change. Cursors compare it with their own copies to know when to re-sort or
    // when refresh should report a change.
    quint64 version = 0;
    int nextAutoInc = 1;
    // Slot to the cursor that locked it. Cursors are identified only by address.
    QHash<quint32, const void *> locks;
    const void *exclusiveOwner = nullptr;
    // The number of open cursors. createTable and deleteTable refuse a table while it is above
    // zero.
    int openCount = 0;
    // One key set per unique or primary index: key text -> slot.
    std::vector<QHash<QString, quint32>> uniqueKeys;
    // Parallel to uniqueKeys: entry i holds the field numbers and the case rule of the i-th unique
    // index.
    std::vector<QList<int>> uniqueFields;
    std::vector<bool> uniqueCaseInsensitive;

    void rebuildUniqueKeys();
    QString keyText(const Record &row, int index) const;
    void checkUnique(const Record &row, qint64 exceptSlot) const;
    void addKeys(const Record &row, quint32 slot);
    void removeKeys(const Record &row);
    void fillAutoInc(Record &row);
    quint32 append(Record row);
};

// An unknown name clears ok but still appends -1, so the list keeps one entry per name.
static QList<int> fieldIndexes(const TFieldDefs &fields, const QStringList &names, bool *ok)
{
    QList<int> out;
    *ok = true;
    for (const QString &name : names) {
        const int i = fields.IndexOf(name);
        if (i < 0)
            *ok = false;
        out.append(i);
    }
    return out;
}

// Indexes that are neither primary nor unique are skipped, as are indexes naming an unknown field.
// Live rows are then re-added in natural order. Rows with equal keys collapse into one hash entry,
// and addIndex uses that to find duplicates.
void MemoryTableData::rebuildUniqueKeys()
{
    uniqueKeys.clear();
    uniqueFields.clear();
    uniqueCaseInsensitive.clear();
    for (const TIndexDef &def : indexes.List()) {
        if (!(def.Options() & (ixPrimary | ixUnique)))
            continue;
        bool ok = false;
        const QList<int> idx = fieldIndexes(fields, def.FieldList(), &ok);
        if (!ok)
            continue;
        uniqueFields.push_back(idx);
        uniqueCaseInsensitive.push_back(bool(def.Options() & ixCaseInsensitive));
        uniqueKeys.emplace_back();
    }
    for (quint32 slot : natural)
        addKeys(rows[slot], slot);
}

QString MemoryTableData::keyText(const Record &row, int index) const
{
    QString key;
    for (int f : uniqueFields[index]) {
        const QVariant &v = row.value(f);
        // Null becomes "\x01", so it differs from an empty string. Two rows that are both null in
        // the same key fields still collide.
        QString part = v.isNull() ? QStringLiteral("\x01") : v.toString();
        if (uniqueCaseInsensitive[index])
            part = part.toLower();
        // Each part ends in a NUL, so ("ab","c") and ("a","bc") give different keys. For example,
        // case-insensitive ("Ab", null) gives "ab\0\x01\0".
        key += part + QChar(0);
    }
    return key;
}

// exceptSlot lets an update keep its own key. append passes -1, which matches no slot.
void MemoryTableData::checkUnique(const Record &row, qint64 exceptSlot) const
{
    for (size_t i = 0; i < uniqueKeys.size(); ++i) {
        const auto it = uniqueKeys[i].constFind(keyText(row, int(i)));
        if (it != uniqueKeys[i].constEnd() && qint64(it.value()) != exceptSlot)
            throw EDBEngineError(errKeyViolation);
    }
}

void MemoryTableData::addKeys(const Record &row, quint32 slot)
{
    for (size_t i = 0; i < uniqueKeys.size(); ++i)
        uniqueKeys[i].insert(keyText(row, int(i)), slot);
}

void MemoryTableData::removeKeys(const Record &row)
{
    for (size_t i = 0; i < uniqueKeys.size(); ++i)
        uniqueKeys[i].remove(keyText(row, int(i)));
}

// A null AutoInc field takes the counter and advances it. A given value raises the counter to
// value+1 only if that is higher: with counter 5, a row bringing 10 sets it to 11, and a row
// bringing 3 leaves it at 5.
void MemoryTableData::fillAutoInc(Record &row)
{
    for (int i = 0; i < fields.Count() && i < row.size(); ++i) {
        if (fields.Items(i).DataType() != ftAutoInc)
            continue;
        if (row.at(i).isNull())
            row[i] = nextAutoInc++;
        else
            nextAutoInc = std::max(nextAutoInc, row.at(i).toInt() + 1);
    }
}

// The row is padded or cut to the field count, and AutoInc values are filled before the uniqueness
// check. The slot is not added to natural, and the version is not bumped; callers do both.
quint32 MemoryTableData::append(Record row)
{
    row.resize(fields.Count());
    fillAutoInc(row);
    checkUnique(row, -1);
    const auto slot = quint32(rows.size());
    rows.push_back(std::move(row));
    alive.push_back(true);
    addKeys(rows.back(), slot);
    return slot;
}

namespace {

class MemoryCursor : public TableCursor {
public:
    // While any cursor holds the table exclusively, every open fails with errTableLocked. An
    // exclusive open also needs no other cursor open (errTableBusy).
    MemoryCursor(std::shared_ptr<MemoryTableData> table, bool exclusive, bool readOnly)
        : m_table(std::move(table)), m_readOnly(readOnly)
    {
        if (m_table->exclusiveOwner)
            throw EDBEngineError(errTableLocked);
        if (exclusive && m_table->openCount > 0)
            throw EDBEngineError(errTableBusy);
        if (exclusive)
            m_table->exclusiveOwner = this;
        ++m_table->openCount;
        m_seen = m_table->version;
        // The initial order comes from the primary index when there is one, otherwise the natural
        // order.
        setOrder(QString(), QString());
    }
    // Drops every record lock held by this cursor and its exclusive claim, so none outlive it.
    ~MemoryCursor() override
    {
        for (auto it = m_table->locks.begin(); it != m_table->locks.end();) {
            if (it.value() == this)
                it = m_table->locks.erase(it);
            else
                ++it;
        }
        if (m_table->exclusiveOwner == this)
            m_table->exclusiveOwner = nullptr;
        --m_table->openCount;
    }

    TFieldDefs fieldDefs() const override { return m_table->fields; }
    TIndexDefs indexDefs() const override { return m_table->indexes; }

    // There are three sources for the order: a named index (false if it is unknown), a field list
    // (taking only the descending and case flags of a matching index), or the primary index. With
    // none of them, the order is empty and the cursor reads natural order.
    bool setOrder(const QString &indexName, const QString &fields) override
    {
        QStringList names;
        TIndexOptions options;
        if (!indexName.isEmpty()) {
            const TIndexDef *def = m_table->indexes.Find(indexName);
            if (!def)
                return false;
            names = def->FieldList();
            options = def->Options();
        } else if (!fields.isEmpty()) {
            names = splitFieldNames(fields);
            if (const TIndexDef *def = m_table->indexes.GetIndexForFields(fields))
                options = def->Options() & (ixDescending | ixCaseInsensitive);
        } else if (const TIndexDef *primary = m_table->indexes.Primary()) {
            names = primary->FieldList();
            options = primary->Options();
        }
        bool ok = false;
        const QList<int> idx = fieldIndexes(m_table->fields, names, &ok);
        if (!ok)
            return false;
        m_orderFields = idx;
        m_descending = options & ixDescending;
        m_caseInsensitive = options & ixCaseInsensitive;
        // The all-ones version forces order() to re-sort on the next read.
        m_orderVersion = ~quint64(0);
        return true;
    }
    QList<int> orderFields() const override { return m_orderFields; }

    // Ordered or not, the order holds every live slot, so natural's size is the count.
    int recordCount() override { return int(m_table->natural.size()); }

    void readRecord(int pos, Record &out) override
    {
        const auto &o = order();
        if (pos < 0 || pos >= int(o.size()))
            throw EDBEngineError(pos < 0 ? errBOF : errEOF);
        out = m_table->rows[o[pos]];
    }

    int insertRecord(const Record &values, int beforePos) override
    {
        checkWritable();
        auto &t = *m_table;
        // append checks uniqueness first, so a key violation throws before any order list changes.
        const quint32 slot = t.append(values);
        int pos;
        // In natural order, a valid beforePos inserts there; otherwise the row goes last.
        if (m_orderFields.isEmpty()) {
            const auto &nat = t.natural;
            if (beforePos >= 0 && beforePos < int(nat.size())) {
                t.natural.insert(t.natural.begin() + beforePos, slot);
                pos = beforePos;
            } else {
                t.natural.push_back(slot);
                pos = int(t.natural.size()) - 1;
            }
        } else {
            // In an ordered cursor, the slot goes after rows with an equal key.
            t.natural.push_back(slot);
            pos = insertOrdered(slot);
        }
        changed();
        return pos;
    }

    // Uniqueness is checked against the other slots before the old keys are removed, so a failure
    // leaves the row and its keys untouched. Rows are padded but AutoInc is not filled here.
    int updateRecord(int pos, const Record &values) override
    {
        checkWritable();
        auto &t = *m_table;
        const quint32 slot = slotAt(pos);
        Record row = values;
        row.resize(t.fields.Count());
        t.checkUnique(row, slot);
        t.removeKeys(t.rows[slot]);
        t.rows[slot] = std::move(row);
        t.addKeys(t.rows[slot], slot);
        int newPos = pos;
        // The row leaves the order and is reinserted by its new key, so the returned position can
        // differ from pos.
        if (!m_orderFields.isEmpty()) {
            m_order.erase(m_order.begin() + pos);
            newPos = insertOrdered(slot);
        }
        changed();
        return newPos;
    }

    // A record locked by another cursor cannot be deleted. The slot is marked dead and emptied, so
    // an old bookmark to it then yields -1.
    void deleteRecord(int pos) override
    {
        checkWritable();
        auto &t = *m_table;
        const quint32 slot = slotAt(pos);
        const auto holder = t.locks.constFind(slot);
        if (holder != t.locks.constEnd() && holder.value() != this)
            throw EDBEngineError(errRecordLocked);
        t.removeKeys(t.rows[slot]);
        t.alive[slot] = false;
        t.rows[slot] = Record();
        t.locks.remove(slot);
        if (m_orderFields.isEmpty()) {
            t.natural.erase(t.natural.begin() + pos);
        } else {
            m_order.erase(m_order.begin() + pos);
            t.natural.erase(std::find(t.natural.begin(), t.natural.end(), slot));
        }
        changed();
    }

    QByteArray bookmark(int pos) override
    {
        const quint32 slot = slotAt(pos);
        // The bookmark is the slot's four bytes in host byte order.
        return QByteArray(reinterpret_cast<const char *>(&slot), sizeof slot);
    }

    // A bookmark of the wrong size or to a dead slot gives -1.
    int positionOf(const QByteArray &bookmark) override
    {
        if (bookmark.size() != sizeof(quint32))
            return -1;
        quint32 slot;
        memcpy(&slot, bookmark.constData(), sizeof slot);
        auto &t = *m_table;
        if (slot >= t.alive.size() || !t.alive[slot])
            return -1;
        const auto &o = order();
        if (!m_orderFields.isEmpty()) {
            // Equal keys sit together: search from the first of them.
            const Record &row = t.rows[slot];
            // lower_bound finds the first row whose key is not below the slot's row. The scan then
            // walks through the equal keys until it finds the slot itself.
            auto it = std::lower_bound(o.begin(), o.end(), slot, [&](quint32 a, quint32) {
                return compareRows(t.rows[a], row) < 0;
            });
            for (; it != o.end(); ++it) {
                if (*it == slot)
                    return int(it - o.begin());
            }
            return -1;
        }
        const auto it = std::find(o.begin(), o.end(), slot);
        return it == o.end() ? -1 : int(it - o.begin());
    }

    // A lock this cursor already holds can be taken again. A lock held by another cursor throws
    // errRecordLocked.
    void lockRecord(int pos) override
    {
        const quint32 slot = slotAt(pos);
        const auto it = m_table->locks.constFind(slot);
        if (it != m_table->locks.constEnd() && it.value() != this)
            throw EDBEngineError(errRecordLocked);
        m_table->locks.insert(slot, this);
    }

    // An out-of-range position, or a lock held by another cursor, is left alone without error.
    void unlockRecord(int pos) override
    {
        const auto &o = order();
        if (pos < 0 || pos >= int(o.size()))
            return;
        const auto it = m_table->locks.constFind(o[pos]);
        if (it != m_table->locks.constEnd() && it.value() == this)
            m_table->locks.remove(o[pos]);
    }

    // Answers true once for each batch of changes since the last call. This cursor's own writes
    // never count, because changed() moves m_seen too.
    bool refresh() override
    {
        const bool changedSince = m_seen != m_table->version;
        m_seen = m_table->version;
        return changedSince;
    }
    void flush() override {}
    // Keys are kept in compareValues' order, text included.
    TextOrder textOrder() const override { return TextOrder::Unicode; }

    int compareKey(const Record &values, const Record &key, int keyCount, bool partial) override
    {
        // Only the first n fields are compared, where n is the smallest of keyCount, the order
        // fields and the key's size.
        const int n = std::min<int>({keyCount, int(m_orderFields.size()), int(key.size())});
        for (int i = 0; i < n; ++i) {
            const QVariant &v = values.at(m_orderFields.at(i));
            const QVariant &k = key.at(i);
            int c;
            // In a partial search, a prefix match on the last string field counts as equal:
            // "Smithson" against "Smi" gives 0. Otherwise the two strings compare normally.
            if (partial && i == n - 1 && v.typeId() == QMetaType::QString && !k.isNull()) {
                const QString text = v.toString();
                const QString prefix = k.toString();
                const Qt::CaseSensitivity cs = m_caseInsensitive ? Qt::CaseInsensitive
                                                                 : Qt::CaseSensitive;
                c = text.startsWith(prefix, cs) ? 0 : QString::compare(text, prefix, cs);
            } else {
                c = compareValues(v, k, m_caseInsensitive);
            }
            // The result is negated for descending order, so it agrees with how order() sorts.
            if (c != 0)
                return m_descending ? -c : c;
        }
        return 0;
    }

    int seek(const Record &key, int keyCount, bool partial, bool nearest) override
    {
        if (m_orderFields.isEmpty())
            return TableCursor::seek(key, keyCount, partial, nearest);
        const auto &o = order();
        const auto &rows = m_table->rows;
        // Finds the first row not below the key. With none left, a nearest search gives the last
        // row and an exact search gives -1. A non-equal row is returned only for a nearest search.
        auto it = std::lower_bound(o.begin(), o.end(), 0u, [&](quint32 a, quint32) {
            return compareKey(rows[a], key, keyCount, partial) < 0;
        });
        if (it == o.end())
            return nearest && !o.empty() ? int(o.size()) - 1 : -1;
        if (compareKey(rows[*it], key, keyCount, partial) == 0 || nearest)
            return int(it - o.begin());
        return -1;
    }

    // Returns the half-open range [first, last) of rows whose keys lie between low and high, both
    // included.
    std::pair<int, int> keyRange(const Record &low, const Record &high, int keyCount) override
    {
        if (m_orderFields.isEmpty())
            return TableCursor::keyRange(low, high, keyCount);
        const auto &o = order();
        const auto &rows = m_table->rows;
        const auto first = std::lower_bound(o.begin(), o.end(), 0u, [&](quint32 a, quint32) {
            return compareKey(rows[a], low, keyCount, false) < 0;
        });
        const auto last = std::upper_bound(first, o.end(), 0u, [&](quint32, quint32 b) {
            return compareKey(rows[b], high, keyCount, false) > 0;
        });
        return {int(first - o.begin()), int(last - o.begin())};
    }

    // A linear scan from max(from, 0) up to min(to, size). Every listed field must match, and the
    // first matching position is returned.
    int locate(const QList<int> &fields, const Record &values, TLocateOptions options, int from,
               int to) override
    {
        const auto &o = order();
        to = std::min(to, int(o.size()));
        for (int pos = std::max(from, 0); pos < to; ++pos) {
            const Record &row = m_table->rows[o[pos]];
            bool match = true;
            for (int i = 0; i < fields.size() && match; ++i)
                match = matchValue(row.at(fields.at(i)), values.value(i), options);
            if (match)
                return pos;
        }
        return -1;
    }

private:
    // The natural list is used directly when there is no ordering. Otherwise a copy is re-sorted
    // only when the version has moved, and stable_sort keeps equal keys in natural order.
    const std::vector<quint32> &order()
    {
        if (m_orderFields.isEmpty())
            return m_table->natural;
        if (m_orderVersion != m_table->version) {
            m_order = m_table->natural;
            const auto &rows = m_table->rows;
            std::stable_sort(m_order.begin(), m_order.end(), [&](quint32 a, quint32 b) {
                return compareRows(rows[a], rows[b]) < 0;
            });
            m_orderVersion = m_table->version;
        }
        return m_order;
    }

    int compareRows(const Record &a, const Record &b) const
    {
        for (int f : m_orderFields) {
            const int c = compareValues(a.at(f), b.at(f), m_caseInsensitive);
            if (c != 0)
                return m_descending ? -c : c;
        }
        return 0;
    }

    // upper_bound puts the slot after equal keys. This requires m_order to be current, which
    // checkWritable ensures.
    int insertOrdered(quint32 slot)
    {
        const auto &rows = m_table->rows;
        const auto it = std::upper_bound(m_order.begin(), m_order.end(), slot,
                                         [&](quint32 a, quint32 b) {
                                             return compareRows(rows[a], rows[b]) < 0;
                                         });
        const int pos = int(it - m_order.begin());
        m_order.insert(it, slot);
        return pos;
    }

    quint32 slotAt(int pos)
    {
        const auto &o = order();
        if (pos < 0 || pos >= int(o.size()))
            throw EDBEngineError(errNoCurrentRecord);
        return o[pos];
    }

    // Read-only cursors refuse writes. order() runs first, because changed() will mark m_order
    // current afterwards, and a stale list would then never be re-sorted.
    void checkWritable()
    {
        if (m_readOnly)
            throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
        // Bring the own order up to date before changing it incrementally.
        order();
    }

    // This cursor keeps its order in step; the others re-sort when they next read.
    void changed()
    {
        // Only this cursor's sorted copy is marked current, since it was edited in place. Other
        // cursors see the new version and re-sort.
        ++m_table->version;
        m_seen = m_table->version;
        if (!m_orderFields.isEmpty())
            m_orderVersion = m_table->version;
    }

    std::shared_ptr<MemoryTableData> m_table;
    bool m_readOnly;
    QList<int> m_orderFields;
    bool m_descending = false;
    bool m_caseInsensitive = false;
    std::vector<quint32> m_order;
    // All ones means the order has not been sorted yet.
    quint64 m_orderVersion = ~quint64(0);
    quint64 m_seen = 0;
};

} // namespace

struct MemoryConnection::Store {
    // Keys are table names trimmed and upper-cased by tableKey.
    QMap<QString, std::shared_ptr<MemoryTableData>> tables;
};

static std::shared_ptr<MemoryConnection::Store> namedStore(const QString &key);

static QString tableKey(const QString &name)
{
    return name.trimmed().toUpper();
}

// An empty key gives a private store. Any other key shares the store registered under its
// upper-cased form.
MemoryConnection::MemoryConnection(const QString &storeKey)
    : m_store(storeKey.isEmpty() ? std::make_shared<Store>() : namedStore(storeKey))
{
}

MemoryConnection::~MemoryConnection() = default;

static QMap<QString, std::shared_ptr<MemoryConnection::Store>> &stores()
{
    // Stores are never removed from this map, so a named store's tables stay after every
    // connection to it is gone.
    static QMap<QString, std::shared_ptr<MemoryConnection::Store>> all;
    return all;
}

static std::shared_ptr<MemoryConnection::Store> namedStore(const QString &key)
{
    auto &all = stores();
    const QString k = key.toUpper();
    auto it = all.find(k);
    if (it == all.end())
        it = all.insert(k, std::make_shared<MemoryConnection::Store>());
    return it.value();
}

std::shared_ptr<MemoryTableData> MemoryConnection::table(const QString &tableName) const
{
    const auto t = m_store->tables.value(tableKey(tableName));
    if (!t)
        throw EDBEngineError(errNoSuchTable,
                             QStringLiteral("Table does not exist.\nTable: %1").arg(tableName));
    return t;
}

std::unique_ptr<TableCursor> MemoryConnection::openTable(const TableOpenRequest &request)
{
    return openMemoryCursor(table(request.tableName), request.exclusive, request.readOnly);
}

// A table with the same name is replaced, unless a cursor has it open.
void MemoryConnection::createTable(const QString &tableName, const TFieldDefs &fields,
                                   const TIndexDefs &indexes, TTableType)
{
    if (fields.Count() == 0)
        throw EDatabaseError(QStringLiteral("Table '%1' has no fields").arg(tableName));
    const auto existing = m_store->tables.value(tableKey(tableName));
    if (existing && existing->openCount > 0)
        throw EDBEngineError(errTableBusy);
    m_store->tables.insert(tableKey(tableName), createMemoryTable(fields, indexes));
}

// Refused while any record lock is held. The AutoInc counter restarts at 1, and the version bump
// makes open cursors re-sort.
void MemoryConnection::emptyTable(const QString &tableName)
{
    auto t = table(tableName);
    if (!t->locks.isEmpty())
        throw EDBEngineError(errRecordLocked);
    t->rows.clear();
    t->alive.clear();
    t->natural.clear();
    t->nextAutoInc = 1;
    t->rebuildUniqueKeys();
    ++t->version;
}

void MemoryConnection::deleteTable(const QString &tableName)
{
    auto t = table(tableName);
    if (t->openCount > 0)
        throw EDBEngineError(errTableBusy);
    m_store->tables.remove(tableKey(tableName));
}

bool MemoryConnection::tableExists(const QString &tableName)
{
    return m_store->tables.contains(tableKey(tableName));
}

QStringList MemoryConnection::tableNames(const QString &pattern)
{
    // The whole name must match the wildcard, without case. Names come back upper-cased and
    // sorted, in QMap order.
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(
                                    pattern.isEmpty() ? QStringLiteral("*") : pattern),
                                QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (auto it = m_store->tables.cbegin(); it != m_store->tables.cend(); ++it) {
        if (re.match(it.key()).hasMatch())
            names.append(it.key());
    }
    return names;
}

// The index is added, and the key sets are rebuilt. If a unique set holds fewer keys than there
// are live rows, there are duplicates: keys A, B, A give 2 entries for 3 rows, which throws
// errKeyViolation. On any exception, the old index list and key sets are restored.
void MemoryConnection::addIndex(const QString &tableName, const TIndexDef &index)
{
    auto t = table(tableName);
    if (t->indexes.IndexOf(index.Name()) >= 0)
        throw EDatabaseError(QStringLiteral("Index '%1' already exists").arg(index.Name()));
    TIndexDefs updated = t->indexes;
    updated.Add(index);
    const TIndexDefs old = t->indexes;
    t->indexes = updated;
    try {
        t->rebuildUniqueKeys();
        // A unique index over duplicate keys is refused.
        for (const auto &keys : t->uniqueKeys) {
            if (size_t(keys.size()) < t->natural.size())
                throw EDBEngineError(errKeyViolation);
        }
    } catch (...) {
        t->indexes = old;
        t->rebuildUniqueKeys();
        throw;
    }
    ++t->version;
}

void MemoryConnection::deleteIndex(const QString &tableName, const QString &indexName)
{
    auto t = table(tableName);
    const int i = t->indexes.IndexOf(indexName);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Index '%1' not found").arg(indexName));
    TIndexDefs kept;
    for (int j = 0; j < t->indexes.Count(); ++j) {
        if (j != i)
            kept.Add(t->indexes.Items(j));
    }
    // The key sets are rebuilt from the remaining indexes, and the version bump makes cursors
    // re-sort.
    t->indexes = kept;
    t->rebuildUniqueKeys();
    ++t->version;
}

std::unique_ptr<Connection> MemoryDriver::connect(const ConnectParams &params)
{
    // The store key is the PATH parameter, else the database name, else "MEMORY", so connections
    // with the same path share their tables.
    const QString key = params.params.value(QStringLiteral("PATH"), params.databaseName);
    return std::make_unique<MemoryConnection>(key.isEmpty() ? QStringLiteral("MEMORY") : key);
}

std::shared_ptr<MemoryTableData> createMemoryTable(const TFieldDefs &fields,
                                                   const TIndexDefs &indexes)
{
    auto t = std::make_shared<MemoryTableData>();
    for (int i = 0; i < fields.Count(); ++i) {
        TFieldDef def = fields.Items(i);
        // Field numbers are reassigned from 1 in list order, whatever the given definitions held.
        def.SetFieldNo(i + 1);
        t->fields.Add(def);
    }
    t->indexes = indexes;
    t->rebuildUniqueKeys();
    return t;
}

// Fills a table outside any cursor. The row joins natural order last, and the version bump makes
// open cursors re-sort.
void appendMemoryRow(MemoryTableData &table, const Record &row)
{
    table.natural.push_back(table.append(row));
    ++table.version;
}

std::unique_ptr<TableCursor> openMemoryCursor(const std::shared_ptr<MemoryTableData> &table,
                                              bool exclusive, bool readOnly)
{
    return std::make_unique<MemoryCursor>(table, exclusive, readOnly);
}

} // namespace hv::db
