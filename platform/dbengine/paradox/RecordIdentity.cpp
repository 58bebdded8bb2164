/*
 * Builds, stores and resolves identities that name a record across other programs' changes: the
 * key for keyed tables, and block, slot and a byte check for unkeyed ones. of() takes an identity
 * from a record in the table, bookmark() and fromBookmark() turn it into bytes and back, lockId()
 * hashes it to a lock byte, and find() looks the record up in the table as it is now. All hashing
 * uses one 32-bit FNV-1a step.
 */
#include "platform/dbengine/paradox/RecordIdentity.h"

#include "platform/dbengine/paradox/TableFile.h"

#include <cstring>

namespace hv::paradox {

namespace {

// 32-bit FNV-1a: each byte is XORed in and then multiplied by the FNV prime. h carries over
// between calls, so several pieces hash as if they were joined.
uint32_t fnv(uint32_t h, const char *p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        h ^= uint8_t(p[i]);
        h *= 16777619u;
    }
    return h;
}

} // namespace

uint32_t RecordIdentity::checkOf(const QByteArray &record)
{
    // Starts from the FNV offset basis and covers every byte of the record, so a change to any
    // field almost always changes the check.
    return fnv(2166136261u, record.constData(), record.size());
}

RecordIdentity RecordIdentity::of(const TableFile &table, int index)
{
    // The record is copied out first so that the pointer passed on stays valid during the call.
    const QByteArray record = table.record(index);
    return of(table, index, reinterpret_cast<const unsigned char *>(record.constData()));
}

RecordIdentity RecordIdentity::of(const TableFile &table, int index, const unsigned char *data)
{
    RecordIdentity id;
    // fromRawData wraps the caller's bytes without copying them; the key below is a real copy.
    const QByteArray record = QByteArray::fromRawData(reinterpret_cast<const char *>(data), table.recordSize());
    id.m_check = checkOf(record);
    id.m_hasCheck = true;
    if (table.isKeyed()) {
        id.m_kind = Kind::Key;
        // The key is the record's leading keySize bytes.
        id.m_key = QByteArray(record.constData(), table.keySize());
    } else {
        const TableFile::Location at = table.locationOf(index);
        id.m_kind = Kind::Place;
        id.m_block = at.block;
        id.m_slot = at.slot;
        // The block's count is kept so that find can tell a changed record from a deleted one.
        id.m_blockCount = table.recordsInBlock(at.block);
    }
    return id;
}

RecordIdentity RecordIdentity::fromBookmark(const TableFile &table, const QByteArray &bookmark)
{
    RecordIdentity id;
    // A bookmark whose size, tag or table kind does not match leaves the identity invalid
    // (Kind::None). A keyed bookmark sets no check, so find never reports it as changed.
    if (bookmark.size() == table.keySize() + 1 && bookmark[0] == 'K' && table.isKeyed()) {
        id.m_kind = Kind::Key;
        id.m_key = bookmark.mid(1);
    } else if (bookmark.size() == 9 && bookmark[0] == 'R' && !table.isKeyed()) {
        const auto *p = reinterpret_cast<const unsigned char *>(bookmark.constData()) + 1;
        id.m_kind = Kind::Place;
        // The layout is the one bookmark() writes: block at bytes 1–2, slot at 3–4 and check at
        // 5–8, all little-endian. m_blockCount stays 0.
        id.m_block = uint16_t(p[0] | p[1] << 8);
        id.m_slot = p[2] | p[3] << 8;
        id.m_check = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        id.m_hasCheck = true;
    }
    return id;
}

QByteArray RecordIdentity::bookmark() const
{
    switch (m_kind) {
    case Kind::Key:
        return 'K' + m_key;
    case Kind::Place: {
        QByteArray b(9, '\0');
        b[0] = 'R';
        b[1] = char(m_block);
        b[2] = char(m_block >> 8);
        b[3] = char(m_slot);
        b[4] = char(m_slot >> 8);
        for (int i = 0; i < 4; ++i)
            b[5 + i] = char(m_check >> (8 * i));
        return b;
    }
    case Kind::None:
        break;
    }
    return QByteArray();
}

uint32_t RecordIdentity::lockId() const
{
    uint32_t h = 2166136261u;
    // A keyed identity hashes its key. A placed one hashes its block and check but not its slot,
    // so deletes that move the record within its block keep its lock byte. Clearing the top bit
    // keeps the id within 31 bits.
    if (m_kind == Kind::Key) {
        h = fnv(h, m_key.constData(), m_key.size());
    } else {
        const char block[2] = {char(m_block), char(m_block >> 8)};
        h = fnv(h, block, 2);
        const char check[4] = {char(m_check), char(m_check >> 8), char(m_check >> 16), char(m_check >> 24)};
        h = fnv(h, check, 4);
    }
    return h & 0x7FFFFFFFu;
}

int RecordIdentity::find(const TableFile &table, bool *changed) const
{
    if (changed)
        *changed = false;
    switch (m_kind) {
    case Kind::Key: {
        if (!table.isKeyed() || m_key.size() != table.keySize())
            return -1;
        const auto *key = reinterpret_cast<const unsigned char *>(m_key.constData());
        // lowerBound gives the first record at or after the key; it is this record only if its key
        // bytes are equal.
        const int at = table.lowerBound(key, table.keySize());
        if (at >= table.recordCount())
            return -1;
        const QByteArray record = table.record(at);
        if (std::memcmp(record.constData(), key, size_t(table.keySize())) != 0)
            return -1;
        if (changed && m_hasCheck)
            *changed = checkOf(record) != m_check;
        return at;
    }
    case Kind::Place: {
        // n = 5 and old slot 3 try slots 3, 2, 4, 1, 0 in that order. At distance 0 the old slot
        // is tried once, and from then on slot-d comes before slot+d.
        const int n = table.recordsInBlock(m_block);
        // Nearest to the old slot first: deletes before it move the record down.
        for (int distance = 0; distance < n + m_slot + 1; ++distance) {
            for (int slot : {m_slot - distance, m_slot + distance}) {
                if (slot < 0 || slot >= n || (distance == 0 && slot != m_slot))
                    continue;
                if (checkOf(table.recordAt(m_block, slot)) == m_check)
                    return table.indexOf({m_block, slot});
                if (distance == 0)
                    break;
            }
        }
        // Not found counts as changed only when the block still has the count it had when seen and
        // the old slot exists. A bookmark's identity (m_blockCount 0) never reports changed.
        if (changed && m_blockCount > 0 && n == m_blockCount && m_slot < n)
            *changed = true;
        return -1;
    }
    case Kind::None:
        break;
    }
    return -1;
}

} // namespace hv::paradox
