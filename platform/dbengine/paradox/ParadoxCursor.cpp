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

ParadoxCursor::ParadoxCursor(StandardConnection &connection, const QString &path, bool exclusive,
                             bool readOnly)
    : m_connection(&connection), m_path(path), m_readOnly(readOnly)
{
    translateErrors([&] {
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
    if (wanted.contains(-1))
        return false;
    // A prefix of the primary key in ascending order is the natural order.
    bool natural = wanted.isEmpty();
    if (!natural && m_file.isKeyed() && !descending && !caseInsensitive && wanted.size() <= m_file.keyFieldCount()) {
        natural = true;
        for (int i = 0; i < wanted.size(); ++i)
            natural = natural && wanted[i] == i;
    }
    if (natural) {
        m_orderFields.clear();
        for (int i = 0; i < wanted.size(); ++i)
            m_orderFields.append(i);
        if (wanted.isEmpty())
            for (int i = 0; i < m_file.keyFieldCount(); ++i)
                m_orderFields.append(i);
        m_permutation.clear();
        m_descending = m_caseInsensitive = false;
        m_orderDirty = false;
        return true;
    }
    m_orderFields = wanted;
    m_descending = descending;
    m_caseInsensitive = caseInsensitive;
    m_orderDirty = true;
    return true;
}

QList<int> ParadoxCursor::orderFields() const
{
    return m_orderFields;
}

void ParadoxCursor::ensureOrder() const
{
    const bool natural = m_orderFields.isEmpty()
                         || (m_file.isKeyed() && !m_descending && !m_caseInsensitive && [&] {
                                for (int i = 0; i < m_orderFields.size(); ++i)
                                    if (m_orderFields[i] != i || i >= m_file.keyFieldCount())
                                        return false;
                                return true;
                            }());
    if (natural) {
        m_permutation.clear();
        m_orderDirty = false;
        return;
    }
    if (!m_orderDirty)
        return;
    const int n = m_file.recordCount();
    std::vector<Record> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const unsigned char *rec = m_file.recordData(i);
        keys[size_t(i)].reserve(m_orderFields.size());
        for (int f : m_orderFields)
            keys[size_t(i)].append(m_file.value(rec, f));
    }
    m_permutation.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        m_permutation[size_t(i)] = i;
    std::stable_sort(m_permutation.begin(), m_permutation.end(), [&](int a, int b) {
        const Record &x = keys[size_t(a)], &y = keys[size_t(b)];
        for (int k = 0; k < x.size(); ++k) {
            const int c = hv::db::compareValues(x[k], y[k], m_caseInsensitive);
            if (c)
                return m_descending ? c > 0 : c < 0;
        }
        return false;
    });
    m_orderDirty = false;
}

int ParadoxCursor::physical(int pos) const
{
    ensureOrder();
    return m_permutation.empty() ? pos : m_permutation[size_t(pos)];
}

int ParadoxCursor::logical(int physicalIndex) const
{
    ensureOrder();
    if (m_permutation.empty())
        return physicalIndex;
    auto it = std::find(m_permutation.begin(), m_permutation.end(), physicalIndex);
    return it == m_permutation.end() ? -1 : int(it - m_permutation.begin());
}

int ParadoxCursor::recordCount()
{
    return m_file.recordCount();
}

void ParadoxCursor::readRecord(int pos, Record &out)
{
    translateErrors([&] {
        const unsigned char *rec = m_file.recordData(physical(pos));
        const int n = int(m_file.fields().size());
        out.resize(n);
        for (int f = 0; f < n; ++f)
            out[f] = m_file.value(rec, f);
    });
}

void ParadoxCursor::checkWritable() const
{
    if (m_readOnly)
        throw EDBEngineError(hv::db::errNotSupported, QStringLiteral("Table is read only."));
}

QByteArray ParadoxCursor::encode(const Record &values, const QByteArray &base)
{
    QByteArray rec = base.isEmpty() ? m_file.blankRecord() : base;
    const int n = std::min<int>(int(values.size()), int(m_file.fields().size()));
    for (int f = 0; f < n; ++f) {
        const FieldDef &def = m_file.fields()[f];
        if (def.isBlob() && !base.isEmpty()) {
            // Unchanged BLObs keep their place in the BLOb file.
            const QVariant old = m_file.value(reinterpret_cast<const unsigned char *>(base.constData()), f);
            if (old == values[f] || (old.isNull() && (values[f].isNull() || !values[f].isValid())))
                continue;
        }
        if (!m_file.setValue(rec, f, values[f]))
            throw EDBEngineError(ErrorCode::ValueOutOfRange,
                                 QStringLiteral("Field value out of range: %1").arg(def.name));
    }
    return rec;
}

void ParadoxCursor::finishChange()
{
    m_orderDirty = true;
    if (m_connection && m_connection->inTransaction())
        return;
    m_file.commit();
}

int ParadoxCursor::insertRecord(const Record &values, int beforePos)
{
    checkWritable();
    return translateErrors([&] {
        m_file.beginChange();
        try {
            const int at = m_file.insert(encode(values, QByteArray()));
            finishChange();
            return logical(at);
        } catch (...) {
            if (!(m_connection && m_connection->inTransaction()))
                m_file.discard();
            throw;
        }
    });
}

int ParadoxCursor::updateRecord(int pos, const Record &values)
{
    checkWritable();
    return translateErrors([&] {
        const QByteArray mark = bookmark(pos);
        m_file.beginChange();
        try {
            const int p = positionOf(mark);
            if (p < 0)
                throw EDBEngineError(hv::db::errRecordDeletedByOther);
            const int index = physical(p);
            const int at = m_file.update(index, encode(values, m_file.record(index)));
            finishChange();
            return logical(at);
        } catch (...) {
            if (!(m_connection && m_connection->inTransaction()))
                m_file.discard();
            m_orderDirty = true;
            throw;
        }
    });
}

void ParadoxCursor::deleteRecord(int pos)
{
    checkWritable();
    translateErrors([&] {
        const QByteArray mark = bookmark(pos);
        m_file.beginChange();
        try {
            const int p = positionOf(mark);
            if (p < 0)
                throw EDBEngineError(hv::db::errRecordDeletedByOther);
            m_file.remove(physical(p));
            finishChange();
        } catch (...) {
            if (!(m_connection && m_connection->inTransaction()))
                m_file.discard();
            m_orderDirty = true;
            throw;
        }
    });
}

// Bookmarks: 'K' + key bytes in keyed tables, 'P' + the record's index in the others.
QByteArray ParadoxCursor::bookmark(int pos)
{
    if (pos < 0 || pos >= m_file.recordCount())
        return QByteArray();
    const int index = physical(pos);
    if (m_file.isKeyed())
        return 'K' + QByteArray(reinterpret_cast<const char *>(m_file.recordData(index)), m_file.keySize());
    return 'P' + QByteArray::number(index);
}

int ParadoxCursor::positionOf(const QByteArray &mark)
{
    if (mark.isEmpty())
        return -1;
    if (mark[0] == 'K' && m_file.isKeyed() && mark.size() == m_file.keySize() + 1) {
        const auto *key = reinterpret_cast<const unsigned char *>(mark.constData() + 1);
        const int at = m_file.lowerBound(key, m_file.keySize());
        if (at >= m_file.recordCount() || m_file.compareKeys(m_file.recordData(at), key) != 0)
            return -1;
        return logical(at);
    }
    if (mark[0] == 'P') {
        bool ok = false;
        const int index = mark.mid(1).toInt(&ok);
        if (!ok || index < 0 || index >= m_file.recordCount())
            return -1;
        return logical(index);
    }
    return -1;
}

uint32_t ParadoxCursor::lockId(int physicalIndex) const
{
    if (!m_file.isKeyed())
        return uint32_t(physicalIndex);
    uint32_t h = 2166136261u;
    const unsigned char *p = m_file.recordData(physicalIndex);
    for (int i = 0; i < m_file.keySize(); ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h & 0x7FFFFFFFu;
}

void ParadoxCursor::lockRecord(int pos)
{
    translateErrors([&] {
        const uint32_t id = lockId(physical(pos));
        if (m_locks.contains(id))
            return;
        if (!m_file.lockFile().tryLock(LockFile::RecordBase + id, LockFile::Mode::Exclusive))
            throw EDBEngineError(hv::db::errRecordLocked);
        m_locks.insert(id);
    });
}

void ParadoxCursor::unlockRecord(int pos)
{
    uint32_t id = 0;
    bool known = false;
    if (pos >= 0 && pos < m_file.recordCount()) {
        id = lockId(physical(pos));
        known = m_locks.contains(id);
    }
    const QSet<uint32_t> release = known ? QSet<uint32_t>{id} : m_locks;
    for (uint32_t l : release) {
        m_file.lockFile().unlock(LockFile::RecordBase + l);
        m_locks.remove(l);
    }
}

bool ParadoxCursor::refresh()
{
    return translateErrors([&] {
        const bool changed = m_file.refresh();
        if (changed)
            m_orderDirty = true;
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
        if (!m_file.inChange())
            m_file.beginChange();
    });
    m_orderDirty = true;
}

void ParadoxCursor::commitChanges()
{
    translateErrors([&] { m_file.commit(); });
}

void ParadoxCursor::discardChanges()
{
    translateErrors([&] { m_file.discard(); });
    m_orderDirty = true;
}

int ParadoxCursor::seek(const Record &key, int keyCount, bool partial, bool nearest)
{
    // A binary search on the stored key bytes serves the natural order of keyed tables
    // when whole key fields of fixed width are sought.
    if (!m_file.isKeyed() || !m_permutation.empty() || partial || keyCount < 1
        || keyCount > m_file.keyFieldCount() || m_orderFields.isEmpty())
        return TableCursor::seek(key, keyCount, partial, nearest);
    QByteArray bytes(m_file.keySize(), '\0');
    int width = 0;
    for (int i = 0; i < keyCount; ++i) {
        const FieldDef &f = m_file.fields()[i];
        if (f.type == FieldType::Alpha)
            return TableCursor::seek(key, keyCount, partial, nearest);
        if (!FieldCodec::encode(f, i < key.size() ? key[i] : QVariant(), reinterpret_cast<unsigned char *>(bytes.data()) + f.offset))
            return TableCursor::seek(key, keyCount, partial, nearest);
        width = f.offset + f.storedSize();
    }
    const auto *k = reinterpret_cast<const unsigned char *>(bytes.constData());
    const int at = m_file.lowerBound(k, width);
    if (at >= m_file.recordCount())
        return -1;
    if (std::memcmp(m_file.recordData(at), k, size_t(width)) == 0 || nearest)
        return at;
    return -1;
}

} // namespace hv::paradox
