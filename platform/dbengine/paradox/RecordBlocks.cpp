/*
 * Changes the records in an open table's data blocks and keeps the block directory, the chain
 * links, the free list and, for a keyed table, the primary index in step with each change. Each
 * block has a 6-byte header followed by its records back to back: bytes 0–1 hold the next link,
 * 2–3 the previous link, and 4–5 the offset of the last record. insert chooses a block (the last
 * one when unkeyed, the index's block when keyed) and then writes into it, starts a new block or
 * splits a full one; remove closes the gap or frees an emptied block. readChecked compares an
 * existing block's own count with the directory's before the block is changed. allocate and
 * release share the file's block count and free-list head with the caller through the referenced
 * ints.
 */
#include "platform/dbengine/paradox/RecordBlocks.h"

#include "platform/dbengine/paradox/ParadoxError.h"

#include <cstring>

namespace hv::paradox {

namespace {

// Reads a little-endian 16-bit value.
uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }
// Only the low 16 bits of v are written; higher bits are dropped.
void setLe16(unsigned char *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }

} // namespace

RecordBlocks::RecordBlocks(BlockView &blocks, const TableHeader &header, BlockDirectory &directory,
                           PrimaryIndex *index, int &fileBlocks, int &freeHead, const QString &path)
    : m_blocks(blocks), m_header(header), m_directory(directory), m_index(index), m_fileBlocks(fileBlocks),
      m_freeHead(freeHead), m_path(path), m_recordSize(header.recordSize())
{
    // An index exists exactly when the table has key fields, because insert and remove pick their
    // keyed path from m_index alone.
    Q_ASSERT((header.keyFieldCount() > 0) == (index != nullptr));
}

int RecordBlocks::countOf(const unsigned char *block, int recordSize)
{
    // Bytes 4–5 hold the signed byte offset of the last record, (count-1)*recordSize. Example:
    // with recordSize 20, a stored 40 gives 40/20+1 = 3 records, and an empty block stores -20,
    // giving -1+1 = 0.
    return int16_t(le16(block + 4)) / recordSize + 1;
}

void RecordBlocks::setCount(unsigned char *block, int count, int recordSize)
{
    // Inverse of countOf: a count of 0 stores -recordSize as a signed 16-bit value.
    setLe16(block + 4, uint32_t(uint16_t(int16_t((count - 1) * recordSize))));
}

// A block of the directory, whose header must agree with it.
const unsigned char *RecordBlocks::readChecked(int entry)
{
    const int number = m_directory.block(entry);
    const unsigned char *b = m_blocks.read(number);
    // A mismatch is reported as an out-of-date index when the table has one, and as a corrupt file
    // otherwise. The block is only read here.
    if (countOf(b, m_recordSize) == m_directory.count(entry))
        return b;
    if (m_index)
        throw ParadoxError(ErrorCode::IndexOutOfDate,
                           QStringLiteral("Index is out of date: %1 (data block %2 holds %3 records, its entry says %4)")
                               .arg(m_path).arg(number).arg(countOf(b, m_recordSize)).arg(m_directory.count(entry)));
    throw ParadoxError(ErrorCode::CorruptFile,
                       QStringLiteral("Corrupt file: %1, block %2 holds other records than its chain says").arg(m_path).arg(number));
}

int RecordBlocks::allocate()
{
    int number;
    // The free-list head is used only when it names a block inside the file; otherwise the file
    // grows by one block.
    if (m_freeHead > 0 && m_freeHead <= m_fileBlocks) {
        number = m_freeHead;
        // A free block's bytes 0–1 link to the next free block, as release writes them. A link
        // past the end of the file ends the list.
        const int next = le16(m_blocks.read(number));
        m_freeHead = next <= m_fileBlocks ? next : 0;
    } else {
        if (m_fileBlocks >= TableHeader::MaxBlocks)
            throw ParadoxError(ErrorCode::NotSupported,
                               QStringLiteral("Table is full: %1 (65,535 blocks of %2 bytes)").arg(m_path).arg(m_header.blockSize()));
        // Blocks are numbered from 1, since 0 means "none" in the chain links and on the free
        // list.
        number = ++m_fileBlocks;
    }
    // Only the count is reset here; linkAfter sets the new block's links.
    unsigned char *b = m_blocks.create(number);
    setCount(b, 0, m_recordSize);
    return number;
}

void RecordBlocks::release(int number)
{
    unsigned char *b = m_blocks.write(number);
    // A freed block keeps its old head as its free-list link, a zero previous link and a zero
    // count; its record bytes are not touched here.
    setLe16(b, uint32_t(m_freeHead));
    setLe16(b + 2, 0);
    setCount(b, 0, m_recordSize);
    // The freed block becomes the head, so allocate reuses the most recently freed block first.
    m_freeHead = number;
}

void RecordBlocks::linkAfter(int number, int after)
{
    // With after = 0 the block becomes a chain of its own with both links 0, which suits only an
    // empty table.
    int next = 0;
    if (after) {
        unsigned char *a = m_blocks.write(after);
        next = le16(a);
        setLe16(a, uint32_t(number));
    }
    unsigned char *n = m_blocks.write(number);
    setLe16(n, uint32_t(next));
    setLe16(n + 2, uint32_t(after));
    // The old successor's previous link is pointed back at the new block so that both link
    // directions agree.
    if (next)
        setLe16(m_blocks.write(next) + 2, uint32_t(number));
}

void RecordBlocks::unlink(int number)
{
    // The unlinked block keeps its own links; release overwrites them when the block goes onto the
    // free list.
    const unsigned char *b = m_blocks.read(number);
    const int next = le16(b);
    const int prev = le16(b + 2);
    if (prev)
        setLe16(m_blocks.write(prev), uint32_t(next));
    if (next)
        setLe16(m_blocks.write(next) + 2, uint32_t(prev));
}

int RecordBlocks::insert(const unsigned char *rec)
{
    const int rs = m_recordSize;
    const int cap = m_header.capacity();
    BlockDirectory &d = m_directory;
    // First record of an empty table: one new block becomes the whole chain, the index gets its
    // first entry, and the record's position is 0.
    if (d.isEmpty()) {
        const int number = allocate();
        linkAfter(number, 0);
        unsigned char *b = m_blocks.write(number);
        std::memcpy(b + 6, rec, size_t(rs));
        setCount(b, 1, rs);
        d.append(uint16_t(number), 1);
        if (m_index)
            m_index->insertFirst(uint16_t(number), rec, 1);
        return 0;
    }
    // Unkeyed tables only append: the record goes into the last block if it has room, otherwise
    // into a new block chained after it. Its position is the last one in the table.
    if (!m_index) {
        const int entry = d.size() - 1;
        const int last = d.block(entry);
        const int count = d.count(entry);
        // Called only for its check; the returned pointer is not needed.
        readChecked(entry);
        if (count < cap) {
            unsigned char *b = m_blocks.write(last);
            std::memcpy(b + 6 + count * rs, rec, size_t(rs));
            setCount(b, count + 1, rs);
            d.setCount(entry, count + 1);
        } else {
            const int number = allocate();
            linkAfter(number, last);
            unsigned char *b = m_blocks.write(number);
            std::memcpy(b + 6, rec, size_t(rs));
            setCount(b, 1, rs);
            d.append(uint16_t(number), 1);
        }
        return int(d.recordCount()) - 1;
    }

    // Keyed: into the block of the record's predecessor in key order.
    const int ks = m_header.keySize();
    const uint16_t block = m_index->findBlock(rec, ks, true);
    // The index must name a block that the directory lists; if it does not, index and data
    // disagree.
    const int entry = d.entryOf(block);
    if (entry < 0)
        throw ParadoxError(ErrorCode::IndexOutOfDate,
                           QStringLiteral("Index is out of date: %1 (it names block %2, which holds no records)").arg(m_path).arg(block));
    const unsigned char *current = readChecked(entry);
    const int count = d.count(entry);
    // Binary search for the first record whose leading ks key bytes are not less than the new key,
    // compared as raw bytes. Example: keys 10, 20, 30 and a new 25 end with lo = 2.
    int lo = 0, hi = count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (std::memcmp(current + 6 + mid * rs, rec, size_t(ks)) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    const int slot = lo;
    // Nothing has been changed yet when this throws, so a key violation leaves the table as it
    // was.
    if (slot < count && std::memcmp(current + 6 + slot * rs, rec, size_t(ks)) == 0)
        throw ParadoxError(ErrorCode::KeyViolation, QStringLiteral("Key violation: %1").arg(m_path));
    // The block's old first key is copied before the block changes, because the index finds the
    // block's entry by it and an insert at slot 0 or a split replaces it.
    const QByteArray oldFirst(reinterpret_cast<const char *>(current) + 6, ks);
    const auto *oldFirstKey = reinterpret_cast<const unsigned char *>(oldFirst.constData());
    // Table position = the position of the block's first record + the slot.
    const int position = int(d.firstPosition(entry)) + slot;

    if (count < cap) {
        unsigned char *b = m_blocks.write(block);
        // There is room: records from the slot on move up one place, and the record goes into the
        // gap.
        std::memmove(b + 6 + (slot + 1) * rs, b + 6 + slot * rs, size_t((count - slot) * rs));
        std::memcpy(b + 6 + slot * rs, rec, size_t(rs));
        setCount(b, count + 1, rs);
        d.setCount(entry, count + 1);
        m_index->updateEntry(block, oldFirstKey, b + 6, count + 1);
        return position;
    }

    const int fresh = allocate();
    // A full block always gets a new block chained right after it, whether the record starts it or
    // a split fills it.
    linkAfter(fresh, block);
    if (entry == d.size() - 1 && slot == count) {
        // Past the end of the last block: a new block, nothing split.
        unsigned char *n = m_blocks.write(fresh);
        std::memcpy(n + 6, rec, size_t(rs));
        setCount(n, 1, rs);
        d.insert(entry + 1, uint16_t(fresh), 1);
        m_index->insertAfter(block, oldFirstKey, uint16_t(fresh), n + 6, 1);
        return position;
    }
    // Split in half; the record goes into the half where it belongs.
    unsigned char *b = m_blocks.write(block);
    unsigned char *n = m_blocks.write(fresh);
    // Example: cap 10 and count 10 give keep 5 and moved 5. Slot 7 goes into the new block at 2
    // (counts 5 and 6); slot 3 or slot 5 stays in the old block (counts 6 and 5).
    const int keep = count / 2;
    const int moved = count - keep;
    std::memcpy(n + 6, b + 6 + keep * rs, size_t(moved * rs));
    int keptCount = keep, movedCount = moved;
    if (slot > keep) {
        const int at = slot - keep;
        std::memmove(n + 6 + (at + 1) * rs, n + 6 + at * rs, size_t((moved - at) * rs));
        std::memcpy(n + 6 + at * rs, rec, size_t(rs));
        ++movedCount;
    } else {
        std::memmove(b + 6 + (slot + 1) * rs, b + 6 + slot * rs, size_t((keep - slot) * rs));
        std::memcpy(b + 6 + slot * rs, rec, size_t(rs));
        ++keptCount;
    }
    setCount(b, keptCount, rs);
    setCount(n, movedCount, rs);
    d.setCount(entry, keptCount);
    d.insert(entry + 1, uint16_t(fresh), movedCount);
    // The old block's entry is updated under its old first key, and then the new block is entered
    // after it, found by the old block's current first key.
    m_index->updateEntry(block, oldFirstKey, b + 6, keptCount);
    m_index->insertAfter(block, b + 6, uint16_t(fresh), n + 6, movedCount);
    return position;
}

void RecordBlocks::overwrite(int position, const unsigned char *record)
{
    // The record keeps its slot, and in a keyed table its key (asserted), so key order, directory
    // counts and index stay as they are.
    Q_ASSERT(position >= 0 && position < m_directory.recordCount());
    const BlockDirectory::Place place = m_directory.locate(position);
    readChecked(place.entry);
    unsigned char *b = m_blocks.write(place.block);
    Q_ASSERT(!m_index || std::memcmp(b + 6 + place.slot * m_recordSize, record, size_t(m_header.keySize())) == 0);
    std::memcpy(b + 6 + place.slot * m_recordSize, record, size_t(m_recordSize));
}

void RecordBlocks::remove(int position)
{
    BlockDirectory &d = m_directory;
    Q_ASSERT(position >= 0 && position < d.recordCount());
    const BlockDirectory::Place place = d.locate(position);
    const int rs = m_recordSize;
    const unsigned char *current = readChecked(place.entry);
    const int count = d.count(place.entry);
    // Saved before the memmove for the same reason as in insert: the index entry is found by the
    // block's old first key.
    const QByteArray oldFirst(reinterpret_cast<const char *>(current) + 6, m_header.keySize());
    const auto *oldFirstKey = reinterpret_cast<const unsigned char *>(oldFirst.constData());
    // A block whose only record goes is taken out of the chain, put on the free list and dropped
    // from the directory and index, so no block in the chain is ever empty.
    if (count == 1) {
        unlink(place.block);
        release(place.block);
        d.remove(place.entry);
        if (m_index)
            m_index->remove(place.block, oldFirstKey);
        return;
    }
    unsigned char *b = m_blocks.write(place.block);
    // Records after the slot move down one place; removing the last record moves zero bytes.
    std::memmove(b + 6 + place.slot * rs, b + 6 + (place.slot + 1) * rs, size_t((count - place.slot - 1) * rs));
    setCount(b, count - 1, rs);
    d.setCount(place.entry, count - 1);
    if (m_index)
        m_index->updateEntry(place.block, oldFirstKey, b + 6, count - 1);
}

} // namespace hv::paradox
