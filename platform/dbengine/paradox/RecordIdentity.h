#pragma once
// What names a record of a Paradox table across other programs' changes, for bookmarks
// and record locks. A position alone never does: another program's insert or delete of
// an earlier record moves it.
//
// - Keyed table: the record's key. It is found again through the primary index
//   wherever the record moved.
// - Unkeyed table: its data block, the slot it had there and a check of its bytes.
//   Records of an unkeyed table never leave their block (deletes close the gap inside
//   the block, inserts go to the end of the table), so the record is found again in
//   that block, nearest to its old slot first. Identical records of one block cannot be
//   told apart, and need not be.
//
// Both kinds also keep the check of the record's bytes as it was seen, so that a change
// by another program shows (the engine's "record changed by another user").
//
// Bookmark bytes: 'K' + the key bytes (keyed); 'R' + u16 block + u16 slot + u32 check,
// little-endian (unkeyed). A keyed bookmark carries no check: it names the record
// whatever it holds.

#include <QByteArray>
#include <cstdint>

namespace hv::paradox {

class TableFile;

class RecordIdentity
{
public:
    RecordIdentity() = default;
    // The identity of the record at position `index` (table order).
    static RecordIdentity of(const TableFile &table, int index);
    // The same when the caller holds the record's bytes already.
    static RecordIdentity of(const TableFile &table, int index, const unsigned char *record);
    static RecordIdentity fromBookmark(const TableFile &table, const QByteArray &bookmark);
    static uint32_t checkOf(const QByteArray &record);

    bool isValid() const { return m_kind != Kind::None; }
    QByteArray bookmark() const;
    // The byte of the lock file that locks the record (offset from LockFile::RecordBase).
    uint32_t lockId() const;
    uint32_t check() const { return m_check; }
    bool hasCheck() const { return m_hasCheck; }

    // The record's position now, or -1 when it is gone. `changed` tells when the record
    // is there (a keyed table's: found by its key) but its bytes are no longer the ones
    // seen; for an unkeyed table, whose records have nothing but their bytes, it tells
    // with -1 when the record's block still holds as many records as when it was seen
    // and something else is in its slot: changed rather than deleted.
    int find(const TableFile &table, bool *changed = nullptr) const;


private:
    enum class Kind { None, Key, Place };
    Kind m_kind = Kind::None;
    QByteArray m_key;
    uint16_t m_block = 0;
    int m_slot = 0;
    int m_blockCount = 0; // records in the block when seen; 0: not known (a bookmark)
    uint32_t m_check = 0;
    bool m_hasCheck = false;
};

} // namespace hv::paradox
