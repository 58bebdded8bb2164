/*
 * Serves one dataset's reads, writes, bookmarks, locks and key seeks on a Paradox table through
 * TableFile. Dataset positions are mapped to physical record indexes either directly (natural
 * order) or through SecondaryOrder. Positions handed out are remembered in m_seen, each with the
 * record's identity and the view epoch it was read at, so resolve can find the same record again
 * after the view moves; refresh clears them. A change runs through record lock, beginChange,
 * findForChange, the TableFile edit, a SecondaryOrder patch, finishChange and afterOwnChange. On
 * failure the file's changes are discarded outside a transaction and the order is dropped.
 */
#include "platform/dbengine/paradox/ParadoxCursor.h"

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/paradox/IndexDefinitionFile.h"
#include "platform/dbengine/paradox/StandardConnection.h"
#include "platform/dbengine/paradox/ValidityFile.h"
#include "platform/system/CodePage.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace hv::paradox {

using hv::db::Record;

namespace {

// Positions handed out are remembered up to this many; a scan starts over.
constexpr int SeenLimit = 512;

} // namespace

ParadoxCursor::ParadoxCursor(StandardConnection &connection, const QString &path, bool exclusive,
                             bool readOnly)
    : m_connection(&connection), m_path(path), m_readOnly(readOnly)
{
    translateErrors([&] {
        // The net folder claim is made before the table file is opened, so a folder controlled by
        // another net file folder fails before the table is touched.
        m_netLock.acquire(QFileInfo(path).absolutePath(), connection.session().netFileDir);
        connection.openFile(m_file, path, exclusive ? TableFile::OpenMode::Exclusive : TableFile::OpenMode::Shared);
    });
    m_secondary = IndexDefinitionFile::read(path);
    connection.attach(this);
}

ParadoxCursor::~ParadoxCursor()
{
    if (m_connection)
        m_connection->detach(this);
    // Changes begun but never committed (for example in a transaction that never ended) are
    // discarded; errors are swallowed because a destructor must not throw.
    if (m_file.inChange() || m_file.hasChanges()) {
        try {
            m_file.discard();
        } catch (...) {
        }
    }
}

TFieldDefs ParadoxCursor::fieldDefs() const
{
    TFieldDefs defs;
    // The validity file is keyed by zero-based field index, while fromFieldDef is given field
    // numbers starting at 1.
    const QMap<int, ValidityFile::FieldChecks> checks = ValidityFile::read(m_file);
    for (int i = 0; i < m_file.fields().size(); ++i) {
        TFieldDef d = fromFieldDef(m_file.fields()[i], i + 1);
        if (checks.contains(i)) {
            d.SetRequired(checks[i].required);
            d.SetDefaultValue(checks[i].defaultValue);
        }
        defs.Add(d);
    }
    return defs;
}

TIndexDefs ParadoxCursor::indexDefs() const
{
    TIndexDefs defs;
    // A keyed table reports its primary index unnamed, over its first keyFieldCount fields joined
    // by ';', ahead of the secondary indexes read at open.
    if (m_file.isKeyed()) {
        QStringList names;
        for (int i = 0; i < m_file.keyFieldCount(); ++i)
            names.append(m_file.fields()[i].name);
        defs.Add(QString(), names.join(u';'), ixPrimary | ixUnique);
    }
    for (const TIndexDef &d : m_secondary.List())
        defs.Add(d);
    return defs;
}

// Returns false, leaving the current order untouched, when the index is unknown, a field is
// missing, no index starts with the given fields, or an order field is a BLOb.
bool ParadoxCursor::setOrder(const QString &indexName, const QString &fields)
{
    QList<int> wanted;
    bool descending = false, caseInsensitive = false;
    if (!indexName.isEmpty()) {
        const TIndexDefs all = indexDefs();
        const TIndexDef *d = all.Find(indexName);
        if (!d)
            return false;
        for (const QString &n : d->FieldList())
            wanted.append(m_file.fieldIndex(n));
        descending = d->Options().testFlag(ixDescending);
        caseInsensitive = d->Options().testFlag(ixCaseInsensitive);
    } else if (!fields.trimmed().isEmpty()) {
        // For example, fields "Name;City" are accepted when the primary key or a secondary index
        // lists Name, City first (in any letter case); that index supplies the direction and case
        // options.
        const QStringList names = hv::db::splitFieldNames(fields);
        for (const QString &n : names) {
            const int f = m_file.fieldIndex(n);
            if (f < 0)
                return false;
            wanted.append(f);
        }
        // The primary key, or an index, must start with these fields.
        bool found = false;
        const TIndexDefs all = indexDefs();
        for (const TIndexDef &d : all.List()) {
            const QStringList idx = d.FieldList();
            if (idx.size() < names.size())
                continue;
            bool same = true;
            for (int i = 0; i < names.size(); ++i)
                same = same && idx[i].compare(names[i], Qt::CaseInsensitive) == 0;
            if (same) {
                found = true;
                descending = d.Options().testFlag(ixDescending);
                caseInsensitive = d.Options().testFlag(ixCaseInsensitive);
                break;
            }
        }
        if (!found)
            return false;
    }
    // An index naming a field the table lacks.
    if (wanted.contains(-1))
        return false;
    for (int f : wanted)
        if (m_file.fields()[f].isBlob())
            return false;
    // Positions handed out under the old order would name other records now.
    m_seen.clear();
    // A prefix of the primary key in ascending order is the natural order.
    bool natural = wanted.isEmpty();
    if (!natural && m_file.isKeyed() && !descending && !caseInsensitive && wanted.size() <= m_file.keyFieldCount()) {
        natural = true;
        for (int i = 0; i < wanted.size(); ++i)
            natural = natural && wanted[i] == i;
    }
    // In natural order, m_orderFields keeps the key prefix, or every key field when no fields were
    // asked for, so orderFields reports the order. For key (A,B,C) ordered on A,B this gives
    // {0,1}.
    if (natural) {
        m_orderFields.clear();
        for (int i = 0; i < wanted.size(); ++i)
            m_orderFields.append(i);
        if (wanted.isEmpty())
            for (int i = 0; i < m_file.keyFieldCount(); ++i)
                m_orderFields.append(i);
        m_descending = m_caseInsensitive = false;
        m_order.setFields({}, false, false);
        return true;
    }
    // A non-natural order is built lazily, by ensureOrder on first use.
    m_orderFields = wanted;
    m_descending = descending;
    m_caseInsensitive = caseInsensitive;
    m_order.setFields(wanted, descending, caseInsensitive);
    return true;
}

QList<int> ParadoxCursor::orderFields() const
{
    return m_orderFields;
}

bool ParadoxCursor::isNatural() const
{
    // Recomputed from the stored fields: an ascending, case-sensitive prefix of the primary key
    // needs no SecondaryOrder.
    if (m_orderFields.isEmpty())
        return true;
    if (!m_file.isKeyed() || m_descending || m_caseInsensitive || m_orderFields.size() > m_file.keyFieldCount())
        return false;
    for (int i = 0; i < m_orderFields.size(); ++i)
        if (m_orderFields[i] != i)
            return false;
    return true;
}

void ParadoxCursor::ensureOrder()
{
    if (isNatural())
        return;
    // Rebuilds only when the view epoch moved since the last build, that is, when the table's view
    // changed under the order.
    if (m_order.isBuilt() && m_orderEpoch == m_file.viewEpoch())
        return;
    m_order.build(m_file);
    m_orderEpoch = m_file.viewEpoch();
}

int ParadoxCursor::physical(int pos)
{
    // Positions and physical indexes are equal in natural order. In a secondary order, an
    // out-of-range position throws ReadFailure.
    if (isNatural())
        return pos;
    ensureOrder();
    if (pos < 0 || pos >= m_order.size())
        throw ParadoxError(ErrorCode::ReadFailure, QStringLiteral("No record %1 in %2").arg(pos).arg(m_path));
    return m_order.physical(pos);
}

int ParadoxCursor::logical(int physicalIndex)
{
    // The inverse of physical. Negative indexes pass through unchanged, and SecondaryOrder is
    // given the record's bytes to locate it.
    if (physicalIndex < 0 || isNatural())
        return physicalIndex;
    ensureOrder();
    return m_order.logical(physicalIndex, m_file.record(physicalIndex));
}

void ParadoxCursor::remember(int pos, const RecordIdentity &identity, int physicalIndex)
{
    // When SeenLimit positions are remembered, the map is emptied rather than trimmed; older
    // positions then fall back to whatever record sits there now.
    if (m_seen.size() >= SeenLimit)
        m_seen.clear();
    // Room for a whole round at once, so that a scan does not grow the table again each time.
    if (m_seen.capacity() < SeenLimit)
        m_seen.reserve(SeenLimit);
    m_seen.insert(pos, Seen{identity, physicalIndex, m_file.viewEpoch()});
}

// The physical index of the record the caller was shown at `pos`: found again by its
// identity when the view moved since; the record now at `pos` when it was never shown
// or is gone.
int ParadoxCursor::resolve(int pos)
{
    const auto it = m_seen.constFind(pos);
    if (it != m_seen.constEnd()) {
        // The same epoch means the stored index is still right.
        if (it->epoch == m_file.viewEpoch())
            return it->physical;
        const int where = it->identity.find(m_file);
        // Found again: the new index is cached under the current epoch.
        if (where >= 0) {
            m_seen[pos].physical = where;
            m_seen[pos].epoch = m_file.viewEpoch();
            return where;
        }
        // The identity no longer finds a record, so pos is handled as if it had never been shown.
        m_seen.remove(pos);
    }
    // A position the caller was given before another user's delete.
    if (pos < 0 || pos >= m_file.recordCount())
        throw EDBEngineError(hv::db::errKeyOrRecordDeleted, QStringLiteral("Record deleted by another user."));
    return physical(pos);
}

RecordIdentity ParadoxCursor::identityAt(int pos)
{
    // The remembered identity is returned if there is one, so locks and changes reach the record
    // the caller saw; otherwise the record now at pos is read and remembered.
    const auto it = m_seen.constFind(pos);
    if (it != m_seen.constEnd())
        return it->identity;
    if (pos < 0 || pos >= m_file.recordCount())
        throw EDBEngineError(hv::db::errKeyOrRecordDeleted, QStringLiteral("No record at position %1").arg(pos));
    const int index = physical(pos);
    const RecordIdentity identity = RecordIdentity::of(m_file, index);
    remember(pos, identity, index);
    return identity;
}

void ParadoxCursor::afterOwnChange(bool orderKept)
{
    // An own change shifts positions, so every remembered position and the cached count are
    // dropped. The order survives only when the caller patched it; it is then stamped with the new
    // epoch so ensureOrder does not rebuild it.
    m_seen.clear();
    m_count = -1;
    if (orderKept && m_order.isBuilt())
        m_orderEpoch = m_file.viewEpoch();
    else
        m_order.invalidate();
}

int ParadoxCursor::recordCount()
{
    // Read once and held until refresh or an own change, as the m_count field explains.
    if (m_count < 0)
        m_count = translateErrors([&] { return m_file.recordCount(); });
    return m_count;
}

void ParadoxCursor::readRecord(int pos, Record &out)
{
    translateErrors([&] {
        const int index = resolve(pos);
        const uint64_t epoch = m_file.viewEpoch();
        const unsigned char *rec = m_file.recordData(index);
        // Only positions shown for the first time are remembered; one already in m_seen keeps the
        // identity it was first shown with.
        if (!m_seen.contains(pos)) {
            remember(pos, RecordIdentity::of(m_file, index, rec), index);
            // The identity's look-ups may have taken in another program's commit.
            if (m_file.viewEpoch() != epoch)
                rec = m_file.recordData(index);
        }
        const int n = int(m_file.fields().size());
        // The record is sized to the table's field count, whatever size it had before.
        out.resize(n);
        for (int f = 0; f < n; ++f)
            out[f] = m_file.value(rec, f);
    });
}

// A filter's look at a record hands no position out, so none is remembered.
bool ParadoxCursor::readValue(int pos, int field, QVariant &out)
{
    // An out-of-range field gives false without reading anything.
    if (field < 0 || field >= m_file.fields().size())
        return false;
    translateErrors([&] { out = m_file.value(m_file.recordData(resolve(pos)), field); });
    return true;
}

void ParadoxCursor::checkWritable() const
{
    if (m_readOnly)
        throw EDBEngineError(hv::db::errNotSupported, QStringLiteral("Table is read only."));
}

bool ParadoxCursor::inTransaction() const
{
    return m_connection && m_connection->inTransaction();
}

QByteArray ParadoxCursor::encode(const Record &values, const QByteArray &base)
{
    // Inserts start from a blank record and updates from the old one. Values past the table's
    // field count are ignored, and missing trailing values leave those fields as the base has
    // them.
    QByteArray rec = base.isEmpty() ? m_file.blankRecord() : base;
    const int n = std::min<int>(int(values.size()), int(m_file.fields().size()));
    for (int f = 0; f < n; ++f) {
        const FieldDef &def = m_file.fields()[f];
        if (def.isBlob() && !base.isEmpty()) {
            // Unchanged BLObs keep their place in the BLOb file.
            const QVariant old = m_file.value(reinterpret_cast<const unsigned char *>(base.constData()), f);
            // A null or an invalid QVariant both count as the existing empty BLOb.
            if (old == values[f] || (old.isNull() && (values[f].isNull() || !values[f].isValid())))
                continue;
        }
        // setValue fails when the value does not fit the field, and the whole encode throws.
        if (!m_file.setValue(rec, f, values[f]))
            throw EDBEngineError(ErrorCode::ValueOutOfRange,
                                 QStringLiteral("Field value out of range: %1").arg(def.name));
    }
    return rec;
}

void ParadoxCursor::beginChange()
{
    // before is compared with the epoch after beginChange and with the epoch the order was built
    // at; either difference means the order no longer matches the view.
    const uint64_t before = m_file.viewEpoch();
    m_file.beginChange();
    // Other programs' commits taken in now leave a secondary order behind.
    if (m_file.viewEpoch() != before || m_orderEpoch != before)
        m_order.invalidate();
}

void ParadoxCursor::finishChange()
{
    // Inside a transaction the change stays pending until the connection calls commitChanges or
    // discardChanges.
    if (inTransaction())
        return;
    m_file.commit();
}

ParadoxCursor::HeldLock *ParadoxCursor::heldLock(uint32_t id)
{
    // Matches either the id that was locked or the alias a post gave the record, so a held lock
    // still matches after this cursor's update gives the record a new lock id.
    for (HeldLock &l : m_locks)
        if (l.id == id || l.alias == id)
            return &l;
    return nullptr;
}

// Returns the record's lock id. *taken reports whether this call took the lock, so callers release
// only locks they took; a lock already held through lockRecord is reused. A busy lock throws
// errRecordLocked at once.
uint32_t ParadoxCursor::takeLock(const RecordIdentity &identity, bool *taken)
{
    const uint32_t id = identity.lockId();
    *taken = false;
    if (heldLock(id))
        return id;
    if (!m_file.lockFile().tryLock(LockFile::RecordBase + id, LockFile::Mode::Exclusive))
        throw EDBEngineError(hv::db::errRecordLocked);
    *taken = true;
    return id;
}

void ParadoxCursor::releaseLock(uint32_t id)
{
    // A held lock is unlocked by its original id, not its alias, and forgotten; an id that is not
    // held is unlocked directly.
    for (auto it = m_locks.begin(); it != m_locks.end(); ++it)
        if (it->id == id || it->alias == id) {
            m_file.lockFile().unlock(LockFile::RecordBase + it->id);
            m_locks.erase(it);
            return;
        }
    m_file.lockFile().unlock(LockFile::RecordBase + id);
}

// Under the commit lock: where the record is now, or the engine's error.
int ParadoxCursor::findForChange(const RecordIdentity &identity)
{
    bool changed = false;
    const int where = identity.find(m_file, &changed);
    // changed is checked first, so a record another program altered is reported as changed rather
    // than deleted.
    if (changed)
        throw EDBEngineError(hv::db::errRecordChanged, QStringLiteral("Record changed by another user."));
    if (where < 0)
        throw EDBEngineError(hv::db::errKeyOrRecordDeleted, QStringLiteral("Record deleted by another user."));
    return where;
}

// The position argument is ignored: TableFile decides where the record goes.
int ParadoxCursor::insertRecord(const Record &values, int)
{
    checkWritable();
    return translateErrors([&] {
        beginChange();
        try {
            const int at = m_file.insert(encode(values, QByteArray()));
            int pos = at;
            bool kept = false;
            // A built secondary order is patched with the new record instead of being rebuilt; pos
            // is the record's place in it.
            if (!isNatural() && m_order.isBuilt()) {
                pos = m_order.inserted(at, m_file.record(at));
                kept = true;
            }
            finishChange();
            afterOwnChange(kept);
            // The result is the physical index in natural order; otherwise it is the patched
            // position, or, with no built order, a logical lookup that builds the order.
            return isNatural() ? at : (kept ? pos : logical(at));
        } catch (...) {
            // Outside a transaction the partial change is rolled back; inside one, it is left for
            // the connection to commit or discard.
            if (!inTransaction())
                m_file.discard();
            afterOwnChange(false);
            throw;
        }
    });
}

int ParadoxCursor::updateRecord(int pos, const Record &values)
{
    checkWritable();
    return translateErrors([&] {
        // The identity comes from the position shown, so the update reaches the record the caller
        // saw.
        const RecordIdentity identity = identityAt(pos);
        bool taken = false;
        const uint32_t id = takeLock(identity, &taken);
        try {
            // The lock is taken before beginChange; findForChange then fails if another program
            // changed or deleted the record before the lock.
            beginChange();
            const int index = findForChange(identity);
            const QByteArray old = m_file.record(index);
            const QByteArray rec = encode(values, old);
            // at is the record's index after the update, which need not equal index.
            const int at = m_file.update(index, rec);
            bool kept = false;
            if (!isNatural() && m_order.isBuilt()) {
                m_order.removed(index, old);
                // removed may drop the built order, so isBuilt is checked again before the new
                // record is patched in.
                if (m_order.isBuilt()) {
                    m_order.inserted(at, m_file.record(at));
                    kept = true;
                }
            }
            const RecordIdentity after = RecordIdentity::of(m_file, at);
            finishChange();
            afterOwnChange(kept);
            // The record's new lock id becomes the held lock's alias, so unlockRecord can still
            // find a lock that lockRecord took under the old content.
            if (HeldLock *held = heldLock(id))
                held->alias = after.lockId();
            // A lock taken only for this update is released; one held from lockRecord stays.
            if (taken)
                m_file.lockFile().unlock(LockFile::RecordBase + id);
            return logical(at);
        } catch (...) {
            if (!inTransaction())
                m_file.discard();
            afterOwnChange(false);
            if (taken)
                m_file.lockFile().unlock(LockFile::RecordBase + id);
            throw;
        }
    });
}

void ParadoxCursor::deleteRecord(int pos)
{
    checkWritable();
    translateErrors([&] {
        const RecordIdentity identity = identityAt(pos);
        bool taken = false;
        const uint32_t id = takeLock(identity, &taken);
        try {
            beginChange();
            const int index = findForChange(identity);
            const QByteArray old = m_file.record(index);
            m_file.remove(index);
            bool kept = false;
            if (!isNatural() && m_order.isBuilt()) {
                m_order.removed(index, old);
                // The order counts as kept only if removed left it built.
                kept = m_order.isBuilt();
            }
            finishChange();
            afterOwnChange(kept);
        } catch (...) {
            if (!inTransaction())
                m_file.discard();
            afterOwnChange(false);
            if (taken)
                m_file.lockFile().unlock(LockFile::RecordBase + id);
            throw;
        }
        // The record is gone, and its lock with it.
        if (taken)
            m_file.lockFile().unlock(LockFile::RecordBase + id);
        else
            releaseLock(id);
    });
}

QByteArray ParadoxCursor::bookmark(int pos)
{
    return translateErrors([&] {
        // Positions outside the current count give an empty bookmark; a remembered position gives
        // the identity the caller saw.
        if (pos < 0 || pos >= m_file.recordCount())
            return QByteArray();
        const auto it = m_seen.constFind(pos);
        if (it != m_seen.constEnd())
            return it->identity.bookmark();
        return RecordIdentity::of(m_file, physical(pos)).bookmark();
    });
}

int ParadoxCursor::positionOf(const QByteArray &mark)
{
    return translateErrors([&] {
        RecordIdentity identity = RecordIdentity::fromBookmark(m_file, mark);
        // An unreadable or vanished bookmark gives -1. A found record's position is remembered
        // with a fresh identity, so later edits through it reach that record.
        if (!identity.isValid())
            return -1;
        const int where = identity.find(m_file);
        if (where < 0)
            return -1;
        const int pos = logical(where);
        if (pos >= 0)
            remember(pos, RecordIdentity::of(m_file, where), where);
        return pos;
    });
}

void ParadoxCursor::lockRecord(int pos)
{
    translateErrors([&] {
        const RecordIdentity identity = identityAt(pos);
        bool taken = false;
        const uint32_t id = takeLock(identity, &taken);
        // A lock this cursor already holds needs no second check.
        if (!taken)
            return;
        try {
            // The record must still be there. A keyed record another program changed
            // before the lock is locked as it is now (the caller reads it after the
            // lock); an unkeyed one cannot be told from another record and is refused.
            m_file.synchronize();
            bool changed = false;
            const int where = identity.find(m_file, &changed);
            if (where < 0 && changed)
                throw EDBEngineError(hv::db::errRecordChanged, QStringLiteral("Record changed by another user."));
            if (where < 0)
                throw EDBEngineError(hv::db::errKeyOrRecordDeleted, QStringLiteral("Record deleted by another user."));
            // The record is re-remembered as found now, so a later post is checked against the
            // locked state.
            remember(pos, RecordIdentity::of(m_file, where), where);
        } catch (...) {
            m_file.lockFile().unlock(LockFile::RecordBase + id);
            throw;
        }
        // The id is stored as its own alias until an update of this cursor changes the record's
        // lock id.
        m_locks.push_back({id, id});
    });
}

void ParadoxCursor::unlockRecord(int pos)
{
    // Unlocks the record at pos when its lock is held; otherwise, or when that record cannot be
    // read, every lock this cursor holds is released.
    try {
        if (pos >= 0 && pos < m_file.recordCount()) {
            const uint32_t id = identityAt(pos).lockId();
            if (heldLock(id)) {
                releaseLock(id);
                return;
            }
        }
    } catch (...) {
        // An unreadable record: let every lock go, as below.
    }
    for (const HeldLock &l : m_locks)
        m_file.lockFile().unlock(LockFile::RecordBase + l.id);
    m_locks.clear();
}

bool ParadoxCursor::refresh()
{
    return translateErrors([&] {
        const bool changed = m_file.refresh();
        if (changed)
            m_seen.clear();
        // The count is dropped even when nothing changed, so the next recordCount reads it again.
        m_count = -1;
        return changed;
    });
}

void ParadoxCursor::flush()
{
    // Outside a transaction every post is already synced to disk by the commit.
}

void ParadoxCursor::beginWrite()
{
    checkWritable();
    if (!m_connection || !m_connection->inTransaction())
        throw EDBEngineError(hv::db::errNotSupported, QStringLiteral("beginWrite needs a transaction"));
    translateErrors([&] {
        // The file change is started once per transaction; later calls find inChange already true.
        if (!m_file.inChange())
            beginChange();
    });
    m_seen.clear();
    m_count = -1;
}

void ParadoxCursor::commitChanges()
{
    translateErrors([&] {
        // The order is kept only if it still matches the current view; afterOwnChange then stamps
        // it with the epoch the commit leaves.
        const bool kept = m_order.isBuilt() && m_orderEpoch == m_file.viewEpoch();
        m_file.commit();
        afterOwnChange(kept);
    });
}

void ParadoxCursor::discardChanges()
{
    translateErrors([&] { m_file.discard(); });
    // The order is always dropped, since it may have been patched with changes that were just
    // thrown away.
    afterOwnChange(false);
}

// The key's stored bytes for a binary search on the natural order of a keyed table:
// whole key fields, or a text prefix on the last one when `partial`.
bool ParadoxCursor::encodeKey(const Record &key, int keyCount, bool partial, QByteArray &bytes, int &width) const
{
    // Used only for a keyed table in natural order, with keyCount within the key's field count.
    if (!m_file.isKeyed() || !isNatural() || keyCount < 1 || keyCount > m_file.keyFieldCount()
        || m_orderFields.isEmpty())
        return false;
    // The buffer is zero-filled to keySize, and fields are placed at their record offsets, because
    // the key fields start each record (seek compares from byte 0).
    bytes = QByteArray(m_file.keySize(), '\0');
    width = 0;
    for (int i = 0; i < keyCount; ++i) {
        const FieldDef &f = m_file.fields()[i];
        const QVariant v = i < key.size() ? key[i] : QVariant();
        auto *at = reinterpret_cast<unsigned char *>(bytes.data()) + f.offset;
        // A partial key contributes only the encoded text of its last field, cut to the field
        // size, and width ends there. With key fields at offsets 0 (size 4) and 4, a partial "Ab"
        // on the second field gives width 4 plus the encoded prefix's length.
        if (partial && i == keyCount - 1) {
            if (f.type != FieldType::Alpha)
                return false;
            const QByteArray prefix = cp950::encodeCut(v.toString(), f.size);
            std::memcpy(at, prefix.constData(), size_t(prefix.size()));
            width = f.offset + int(prefix.size());
            return true;
        }
        if (!FieldCodec::encode(f, v, at))
            return false;
        width = f.offset + f.storedSize();
    }
    return true;
}

int ParadoxCursor::seek(const Record &key, int keyCount, bool partial, bool nearest)
{
    QByteArray bytes;
    int width = 0;
    // Keys that cannot be encoded fall back to TableCursor's generic search.
    if (!encodeKey(key, keyCount, partial, bytes, width))
        return TableCursor::seek(key, keyCount, partial, nearest);
    return translateErrors([&] {
        const auto *k = reinterpret_cast<const unsigned char *>(bytes.constData());
        // lowerBound gives the first record not below the key's first width bytes.
        const int at = m_file.lowerBound(k, width);
        if (at >= m_file.recordCount())
            return -1;
        // Width 0 accepts any record; nearest accepts the first record past the key when no exact
        // match exists.
        if (width == 0 || std::memcmp(m_file.recordData(at), k, size_t(width)) == 0 || nearest)
            return at;
        return -1;
    });
}

std::pair<int, int> ParadoxCursor::keyRange(const Record &low, const Record &high, int keyCount)
{
    QByteArray lowBytes, highBytes;
    int lowWidth = 0, highWidth = 0;
    // Both bounds must encode to the same width. first is the first record not below low, and last
    // is the first record above high, giving a half-open range; an empty range is returned as
    // (0,0).
    if (!encodeKey(low, keyCount, false, lowBytes, lowWidth) || !encodeKey(high, keyCount, false, highBytes, highWidth)
        || lowWidth != highWidth)
        return TableCursor::keyRange(low, high, keyCount);
    return translateErrors([&] {
        const int first = m_file.lowerBound(reinterpret_cast<const unsigned char *>(lowBytes.constData()), lowWidth);
        const int last = m_file.upperBound(reinterpret_cast<const unsigned char *>(highBytes.constData()), highWidth);
        return first < last ? std::pair(first, last) : std::pair(0, 0);
    });
}

} // namespace hv::paradox
