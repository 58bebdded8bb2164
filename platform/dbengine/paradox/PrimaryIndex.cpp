/*
 * Builds a whole .PX from a sorted list of data-block entries, and reads and edits an existing one
 * in place through a BlockView and a header buffer the caller owns. Each change locates its leaf
 * with pathTo, which records one block-and-index step per level from the root down. The change
 * then edits the leaf entry and fixAncestors rewrites each parent entry above it; insertEntry
 * splits full blocks and recurses upward, removeEntry frees emptied blocks and recurses, and
 * collapseRoot drops single-entry roots. allocate and release keep the header's block counts,
 * chain ends and free-list head in step, while entry additions and removals adjust TotalEntries.
 * attach must succeed before any lookup or change, because the entry size and capacity come from
 * it.
 */
#include "platform/dbengine/paradox/PrimaryIndex.h"

#include "platform/dbengine/paradox/Encryption.h"
#include "platform/dbengine/paradox/ParadoxError.h"
#include "platform/dbengine/paradox/TableHeader.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace hv::paradox {

namespace {

// Little-endian readers and writers for the .PX header and for the next/previous links at the
// start of each block; the setters keep only the low 16 or 32 bits of v.
uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void setLe16(unsigned char *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void setLe32(unsigned char *p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
// An entry's two-byte short as FieldCodec::getInt reads it, without the call: the
// counts of an index block are summed at every change of a record count.
int16_t entryShort(const unsigned char *p) { return int16_t(uint16_t((p[0] ^ 0x80) << 8 | p[1])); }

// Width of the header's table-name area, chosen by the format version byte; buildFile sizes the
// header and the copied name by it.
int tableNameArea(int version) { return version >= 0x0C ? 261 : 79; }

// Header offsets of a .PX.
constexpr int TotalEntries = 0x06;
// Byte offsets into the .PX header; hget/hput read and write them through m_header.
constexpr int UsedBlocks = 0x0A;
constexpr int FileBlocks = 0x0C;
constexpr int FirstBlock = 0x0E;
constexpr int LastBlock = 0x10;
constexpr int RootBlock = 0x1E;
constexpr int Levels = 0x20;
constexpr int Stamp = 0x2C;
constexpr int MaxBlocksCopy = 0x3A;
constexpr int FreeHead = 0x4D;
// Upper bound on the tree depth accepted by attach; forEachDataBlock's recursion depth is also
// bounded by the header's level count.
constexpr int MaxLevels = 16;

} // namespace

// Packs each level into full blocks of perBlock entries, bottom up, until a single block holds all
// entries. That block becomes the root, so blocks are numbered leaves first and root last.
QByteArray PrimaryIndex::buildFile(const QByteArray &dbHeader, const QList<FieldDef> &fields, int keyFields,
                                   int blockSizeCode, uint32_t key, const std::vector<Entry> &level1)
{
    const auto *dh = reinterpret_cast<const unsigned char *>(dbHeader.constData());
    const int version = dh[0x39];
    const int T = tableNameArea(version);
    int keySize = 0;
    for (int i = 0; i < keyFields; ++i)
        keySize += fields[i].storedSize();
    // Each entry is the key plus three two-byte shorts: block number, record count and a zero.
    const int recordSize = keySize + 6;
    const int blockSize = blockSizeCode * 1024;
    // For example, blockSizeCode 2 gives 2048-byte blocks; with a 10-byte key the entry is 16
    // bytes, so (2048 - 6) / 16 = 127 entries fit.
    const int perBlock = (blockSize - 6) / recordSize;

    std::vector<QByteArray> blocks; // index = block number - 1
    int totalEntries = 0;
    int levels = 0;
    int root = 0;
    std::vector<Entry> current = level1;
    // An empty level1 never enters the loop, which leaves levels and root at 0 and produces a
    // header with no blocks.
    while (!current.empty()) {
        ++levels;
        std::vector<Entry> above;
        for (size_t start = 0; start < current.size(); start += size_t(perBlock)) {
            const size_t end = std::min(current.size(), start + size_t(perBlock));
            QByteArray b(blockSize, '\0');
            auto *p = reinterpret_cast<unsigned char *>(b.data());
            int sum = 0;
            for (size_t i = start; i < end; ++i) {
                unsigned char *e = p + 6 + (i - start) * size_t(recordSize);
                std::memcpy(e, current[i].key.constData(), size_t(keySize));
                FieldCodec::putInt(e + keySize, 2, current[i].block);
                FieldCodec::putInt(e + keySize + 2, 2, current[i].count);
                FieldCodec::putInt(e + keySize + 4, 2, 0);
                sum += current[i].count;
            }
            // Offset 4 holds the byte offset of the last entry, (count - 1) * recordSize;
            // entryCount reverses this. A block with 127 16-byte entries stores 2016.
            setLe16(p + 4, uint32_t(uint16_t(int16_t((int(end - start) - 1) * recordSize))));
            blocks.push_back(b);
            totalEntries += int(end - start);
            // The entry for the level above uses the block's first key, its 1-based number (pushed
            // just now, so equal to blocks.size()) and the sum of its counts.
            above.push_back({current[start].key, int(blocks.size()), sum});
        }
        // Stopping at one block also covers a single leaf: in that case levels stays 1 and root is
        // block 1.
        if (above.size() == 1) {
            root = above.front().block;
            break;
        }
        current = above;
    }
    const int nBlocks = int(blocks.size());
    // Chains the blocks in number order: next is i + 2 (0 for the last) and previous is i (0 for
    // the first), both 1-based.
    for (int i = 0; i < nBlocks; ++i) {
        auto *p = reinterpret_cast<unsigned char *>(blocks[size_t(i)].data());
        setLe16(p, uint32_t(i + 1 < nBlocks ? i + 2 : 0));
        setLe16(p + 2, uint32_t(i));
    }

    const int realHeaderSize = 0x58 + 2 * keyFields + 4 + T;
    // Rounds the header up to a multiple of 0x800. For example, with one key field at version
    // 0x0C, 0x58 + 2 + 4 + 261 = 355 bytes becomes 2048.
    const int headerSize = (realHeaderSize + 0x7FF) & ~0x7FF;
    QByteArray px(headerSize, '\0');
    auto *h = reinterpret_cast<unsigned char *>(px.data());
    setLe16(h + 0x00, uint32_t(recordSize));
    setLe16(h + 0x02, uint32_t(headerSize));
    h[0x04] = 1;
    h[0x05] = uint8_t(blockSizeCode);
    setLe32(h + TotalEntries, uint32_t(totalEntries));
    setLe16(h + UsedBlocks, uint32_t(nBlocks));
    setLe16(h + FileBlocks, uint32_t(nBlocks));
    setLe16(h + FirstBlock, nBlocks ? 1u : 0u);
    setLe16(h + LastBlock, uint32_t(nBlocks));
    setLe16(h + RootBlock, uint32_t(root));
    h[Levels] = uint8_t(levels);
    // The remaining header bytes are set from keyFields and the scramble key, or copied from the
    // .DB header at the offsets shown.
    setLe16(h + 0x21, uint32_t(keyFields));
    setLe32(h + 0x25, key);
    h[0x29] = dh[0x29];
    h[Stamp] = dh[0x2D];
    h[0x39] = uint8_t(version);
    setLe16(h + MaxBlocksCopy, uint32_t(nBlocks));
    setLe16(h + 0x51, uint32_t(realHeaderSize));
    // One type/size pair per key field starts at 0x58, before the 4 bytes and the table-name area
    // that follow.
    for (int i = 0; i < keyFields; ++i) {
        h[0x58 + 2 * i] = uint8_t(fields[i].type);
        h[0x59 + 2 * i] = uint8_t(fields[i].size);
    }
    // the table name copied from the .DB
    const int dbS = version >= 5 ? 0x78 : 0x58;
    // The name's offset in the .DB header depends on its version and on the two-byte value at
    // 0x21. When the name does not lie within dbHeader, the area stays zero.
    const int n = le16(dh + 0x21);
    const int dbNameAt = dbS + 6 * n + 4;
    if (dbNameAt + T <= dbHeader.size())
        std::memcpy(h + 0x58 + 2 * keyFields + 4, dh + dbNameAt, size_t(T));
    for (int i = 0; i < nBlocks; ++i) {
        QByteArray b = blocks[size_t(i)];
        // Blocks are scrambled only when key is non-zero, each with its 1-based block number. The
        // local copy b leaves the unscrambled blocks vector untouched.
        if (key)
            Encryption::scrambleBlock(reinterpret_cast<unsigned char *>(b.data()), blockSize, key, i + 1);
        px.append(b);
    }
    return px;
}

// Holds references to the caller's BlockView and header, so both must outlive this object; header
// changes land directly in the caller's buffer.
PrimaryIndex::PrimaryIndex(BlockView &blocks, QByteArray &header, QString path)
    : m_blocks(blocks), m_header(header), m_path(std::move(path))
{
}

uint16_t PrimaryIndex::hget16(int at) const { return le16(reinterpret_cast<const unsigned char *>(m_header.constData()) + at); }
uint32_t PrimaryIndex::hget32(int at) const { return le32(reinterpret_cast<const unsigned char *>(m_header.constData()) + at); }
void PrimaryIndex::hput16(int at, uint32_t v) { setLe16(reinterpret_cast<unsigned char *>(m_header.data()) + at, v); }
void PrimaryIndex::hput32(int at, uint32_t v) { setLe32(reinterpret_cast<unsigned char *>(m_header.data()) + at, v); }

// Always throws IndexOutOfDate. A block number above 0 is named in the message; 0 marks a
// header-level problem.
void PrimaryIndex::damaged(int block, const QString &why) const
{
    throw ParadoxError(ErrorCode::IndexOutOfDate,
                       block > 0 ? QStringLiteral("Index is out of date: %1, block %2: %3")
                                       .arg(QFileInfo(m_path).fileName()).arg(block).arg(why)
                                 : QStringLiteral("Index is out of date: %1: %2").arg(QFileInfo(m_path).fileName(), why));
}

// m_entrySize is cleared first, so an attach that throws leaves isAttached() false and the old
// geometry unusable.
void PrimaryIndex::attach(int keySize, int64_t fileSize)
{
    m_entrySize = 0;
    if (m_header.size() < TableHeader::FixedSize)
        damaged(0, QStringLiteral("no index header"));
    const auto *h = reinterpret_cast<const unsigned char *>(m_header.constData());
    const int recordSize = le16(h);
    const int headerSize = le16(h + 2);
    const int blockSize = h[5] * 1024;
    // The header's entry size must match this table's key plus the 6 bytes of block, count and
    // padding.
    if (h[4] != 1 || recordSize != keySize + 6 || blockSize <= 0 || headerSize < TableHeader::FixedSize)
        damaged(0, QStringLiteral("not an index of this table's key"));
    const int capacity = (blockSize - 6) / recordSize;
    if (capacity < 3)
        damaged(0, QStringLiteral("index blocks too small for the key"));
    const int fileBlocks = hget16(FileBlocks);
    // Only the last block's start offset is checked against the file. For example, a 2048-byte
    // header, 2048-byte blocks and 3 blocks put block 3 at 6144, so the file must hold at least
    // 6144 bytes.
    if (fileBlocks > 0 && int64_t(headerSize) + int64_t(fileBlocks - 1) * blockSize > fileSize)
        damaged(0, QStringLiteral("the header claims %1 blocks, the file holds %2 bytes").arg(fileBlocks).arg(fileSize));
    const int levels = h[Levels];
    const int root = hget16(RootBlock);
    // Root, chain ends and free-list head must each be 0 or a block the file holds; the root may
    // be 0 only when levels is 0.
    if (levels > MaxLevels || (levels > 0 && (root < 1 || root > fileBlocks)) || hget16(LastBlock) > fileBlocks
        || hget16(FirstBlock) > fileBlocks || hget16(FreeHead) > fileBlocks)
        damaged(0, QStringLiteral("block numbers beyond the file"));
    m_keySize = keySize;
    m_entrySize = recordSize;
    m_capacity = capacity;
    // From here on, the BlockView addresses blocks in units of this index's block size.
    m_blocks.setBlockSize(blockSize);
}

int PrimaryIndex::levels() const { return uint8_t(m_header[Levels]); }
int PrimaryIndex::root() const { return hget16(RootBlock); }
uint32_t PrimaryIndex::totalEntries() const { return hget32(TotalEntries); }

int PrimaryIndex::entryCount(const unsigned char *b) const
{
    // Inverse of the stored last-entry offset. An emptied block stores -m_entrySize, which gives
    // -1 + 1 = 0.
    return int16_t(le16(b + 4)) / m_entrySize + 1;
}

void PrimaryIndex::setEntryCount(unsigned char *b, int count) const
{
    setLe16(b + 4, uint32_t(uint16_t(int16_t((count - 1) * m_entrySize))));
}

int PrimaryIndex::entryBlock(const unsigned char *e) const
{
    // The block number is read as an unsigned 16-bit value, while counts stay signed.
    return int(uint16_t(entryShort(e + m_keySize)));
}

int PrimaryIndex::entryCountOf(const unsigned char *e) const
{
    return int(entryShort(e + m_keySize + 2));
}

void PrimaryIndex::putEntry(unsigned char *e, const unsigned char *key, int block, int count) const
{
    if (key != e)
        std::memmove(e, key, size_t(m_keySize));
    FieldCodec::putInt(e + m_keySize, 2, block);
    FieldCodec::putInt(e + m_keySize + 2, 2, count);
    FieldCodec::putInt(e + m_keySize + 4, 2, 0);
}

const unsigned char *PrimaryIndex::readChecked(int number)
{
    // Rejects numbers outside 1..FileBlocks and blocks whose entry count is negative or above
    // m_capacity; callers still check for empty blocks where they need entries.
    if (number < 1 || number > hget16(FileBlocks))
        damaged(number, QStringLiteral("an entry points outside the index"));
    const unsigned char *b = m_blocks.read(number);
    const int n = entryCount(b);
    if (n < 0 || n > m_capacity)
        damaged(number, QStringLiteral("%1 entries in a block of %2").arg(n).arg(m_capacity));
    return b;
}

int PrimaryIndex::rootCountSum()
{
    if (levels() == 0)
        return 0;
    const unsigned char *b = readChecked(root());
    int sum = 0;
    for (int i = 0; i < entryCount(b); ++i)
        sum += entryCountOf(entry(b, i));
    // Masked to 16 bits because each stored count is two bytes wide.
    return sum & 0xFFFF;
}

// Descends one level per pass, choosing at each level the last entry at or before the key and
// clamping to entry 0. Level 1 returns a data block; when levels is 0 the loop does not run and 0
// is returned.
uint16_t PrimaryIndex::findBlock(const unsigned char *key, int keyBytes, bool orEqual)
{
    Q_ASSERT(isAttached());
    int number = root();
    for (int level = levels(); level >= 1; --level) {
        const unsigned char *b = readChecked(number);
        const int n = entryCount(b);
        if (n < 1)
            damaged(number, QStringLiteral("an empty index block"));
        // The last entry below (or at) the key; binary search on the sorted entries.
        int lo = 0, hi = n;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            // For keys [A, C, E] and key D, lo ends at 2 and entry 1 (C) is chosen. For key C,
            // orEqual picks C, and without it lo is 1 and A is chosen.
            const int c = std::memcmp(entry(b, mid), key, size_t(keyBytes));
            if (c < 0 || (orEqual && c == 0))
                lo = mid + 1;
            else
                hi = mid;
        }
        const int chosen = std::max(0, lo - 1);
        number = entryBlock(entry(b, chosen));
        if (level == 1)
            return uint16_t(number);
    }
    return 0;
}

void PrimaryIndex::forEachDataBlock(const std::function<void(uint16_t, int, const unsigned char *)> &visit)
{
    if (levels() == 0)
        return;
    const int fileBlocks = hget16(FileBlocks);
    int visited = 0;
    // Depth first, in entry order; the level bounds the depth and the visit count the
    // work, whatever the blocks say.
    std::function<void(int, int)> walk = [&](int number, int level) {
        // Each index block is visited at most once in a sound tree, so more than FileBlocks visits
        // means a cycle.
        if (++visited > fileBlocks)
            damaged(number, QStringLiteral("the index tree loops"));
        const unsigned char *b = readChecked(number);
        const int n = entryCount(b);
        if (n < 1)
            damaged(number, QStringLiteral("an empty index block"));
        // The block may leave the view's pins while children are read: copy it.
        const QByteArray copy(reinterpret_cast<const char *>(b), 6 + n * m_entrySize);
        const auto *c = reinterpret_cast<const unsigned char *>(copy.constData());
        for (int i = 0; i < n; ++i) {
            const unsigned char *e = entry(c, i);
            if (level == 1)
                visit(uint16_t(entryBlock(e)), entryCountOf(e), e);
            else
                walk(entryBlock(e), level - 1);
        }
    };
    walk(root(), levels());
}

// Uses "at or before the first key" at every level, the same rule as findBlock with orEqual. The
// chosen level-1 entry must point at dataBlock, otherwise the index does not describe the .DB. An
// empty index yields an empty path and throws.
std::vector<PrimaryIndex::Step> PrimaryIndex::pathTo(uint16_t dataBlock, const unsigned char *firstKey)
{
    std::vector<Step> path;
    int number = root();
    for (int level = levels(); level >= 1; --level) {
        const unsigned char *b = readChecked(number);
        const int n = entryCount(b);
        if (n < 1)
            damaged(number, QStringLiteral("an empty index block"));
        int lo = 0, hi = n;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (std::memcmp(entry(b, mid), firstKey, size_t(m_keySize)) <= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        const int chosen = std::max(0, lo - 1);
        path.push_back({number, chosen});
        number = entryBlock(entry(b, chosen));
    }
    if (path.empty() || number != dataBlock)
        damaged(path.empty() ? 0 : path.back().block,
                QStringLiteral("no entry for data block %1").arg(dataBlock));
    return path;
}

void PrimaryIndex::updateEntry(uint16_t block, const unsigned char *oldFirstKey, const unsigned char *newFirstKey,
                               int count)
{
    // Only the leaf entry is rewritten; fixAncestors then carries the new first key and count sum
    // up to the root.
    std::vector<Step> path = pathTo(block, oldFirstKey);
    const Step leaf = path.back();
    unsigned char *b = m_blocks.write(leaf.block);
    putEntry(entry(b, leaf.index), newFirstKey, block, count);
    fixAncestors(path, int(path.size()) - 1);
}

void PrimaryIndex::insertAfter(uint16_t block, const unsigned char *firstKey, uint16_t newBlock,
                               const unsigned char *newKey, int count)
{
    std::vector<Step> path = pathTo(block, firstKey);
    const int level = int(path.size()) - 1;
    // The new entry goes directly after the entry of block, keeping key order among its siblings.
    insertEntry(path, level, path[size_t(level)].index + 1,
                QByteArray(reinterpret_cast<const char *>(newKey), m_keySize), newBlock, count);
}

void PrimaryIndex::insertFirst(uint16_t block, const unsigned char *key, int count)
{
    // Precondition: the index is empty. The new block becomes a one-entry root at level 1.
    Q_ASSERT(levels() == 0);
    const int r = allocate();
    unsigned char *b = m_blocks.write(r);
    setEntryCount(b, 1);
    putEntry(entry(b, 0), key, block, count);
    hput16(RootBlock, uint32_t(r));
    m_header[Levels] = char(1);
    hput32(TotalEntries, hget32(TotalEntries) + 1);
}

void PrimaryIndex::remove(uint16_t block, const unsigned char *firstKey)
{
    std::vector<Step> path = pathTo(block, firstKey);
    // collapseRoot runs after removal because removing an entry can leave the root with a single
    // child.
    removeEntry(path, int(path.size()) - 1);
    collapseRoot();
}

void PrimaryIndex::stamp(uint8_t dbChangeCounter)
{
    // Only the header byte changes; no block is written.
    m_header[Stamp] = char(dbChangeCounter);
}

void PrimaryIndex::insertEntry(std::vector<Step> &path, int level, int position, const QByteArray &key,
                               int block, int count)
{
    const int number = path[size_t(level)].block;
    unsigned char *b = m_blocks.write(number);
    const int n = entryCount(b);
    // Counts the new entry whether it fits or causes a split.
    hput32(TotalEntries, hget32(TotalEntries) + 1);
    if (n < m_capacity) {
        // Shifts entries from position onward up by one slot; position equal to n appends without
        // moving anything.
        std::memmove(entry(b, position + 1), entry(b, position), size_t((n - position) * m_entrySize));
        putEntry(entry(b, position), reinterpret_cast<const unsigned char *>(key.constData()), block, count);
        setEntryCount(b, n + 1);
        fixAncestors(path, level);
        return;
    }
    // Full: the upper half moves to a new block that follows it.
    const int sibling = allocate();
    b = m_blocks.write(number); // allocate() may have written other blocks
    unsigned char *s = m_blocks.write(sibling);
    // For a full block of 127 entries, 63 stay and 64 move. Position 70 then lands in the sibling
    // at 7 and leaves it with 65 entries, while position 63 is appended to the original block.
    const int keep = n / 2;
    const int moved = n - keep;
    std::memcpy(entry(s, 0), entry(b, keep), size_t(moved * m_entrySize));
    setEntryCount(s, moved);
    setEntryCount(b, keep);
    const bool intoSibling = position > keep;
    unsigned char *target = intoSibling ? s : b;
    const int at = intoSibling ? position - keep : position;
    const int targetCount = intoSibling ? moved : keep;
    std::memmove(entry(target, at + 1), entry(target, at), size_t((targetCount - at) * m_entrySize));
    putEntry(entry(target, at), reinterpret_cast<const unsigned char *>(key.constData()), block, count);
    setEntryCount(target, targetCount + 1);

    auto sumOf = [&](const unsigned char *x) {
        int sum = 0;
        for (int i = 0; i < entryCount(x); ++i)
            sum += entryCountOf(entry(x, i));
        return sum;
    };
    const QByteArray siblingKey(reinterpret_cast<const char *>(entry(s, 0)), m_keySize);
    // The sibling's key and sum are taken after the insert, so they include the new entry when it
    // went there.
    const int siblingSum = sumOf(s);
    if (level == 0) {
        // The root split: a new root above the two halves.
        const int newRoot = allocate();
        // The original block is read again after allocate, since pointers obtained earlier may no
        // longer be valid.
        const unsigned char *left = m_blocks.read(number);
        const QByteArray leftKey(reinterpret_cast<const char *>(entry(left, 0)), m_keySize);
        const int leftSum = sumOf(left);
        unsigned char *r = m_blocks.write(newRoot);
        setEntryCount(r, 2);
        putEntry(entry(r, 0), reinterpret_cast<const unsigned char *>(leftKey.constData()), number, leftSum);
        putEntry(entry(r, 1), reinterpret_cast<const unsigned char *>(siblingKey.constData()), sibling, siblingSum);
        hput16(RootBlock, uint32_t(newRoot));
        m_header[Levels] = char(levels() + 1);
        // Counts the two entries of the new root.
        hput32(TotalEntries, hget32(TotalEntries) + 2);
        return;
    }
    const int parent = path[size_t(level - 1)].block;
    // The parent's entry for the split block is corrected first, because its count sum (and its
    // key, for an insert at 0) changed. Its index is then refreshed in path so that fixAncestors
    // and a parent split find the right slot.
    const int index = findChild(parent, number);
    fixEntry(parent, index);
    path[size_t(level - 1)].index = index;
    // Recursion can split the parent as well, up to a new root.
    insertEntry(path, level - 1, index + 1, siblingKey, sibling, siblingSum);
}

void PrimaryIndex::removeEntry(std::vector<Step> &path, int level)
{
    const int number = path[size_t(level)].block;
    unsigned char *b = m_blocks.write(number);
    const int n = entryCount(b);
    const int index = path[size_t(level)].index;
    Q_ASSERT(index >= 0 && index < n);
    std::memmove(entry(b, index), entry(b, index + 1), size_t((n - index - 1) * m_entrySize));
    // Stored as -m_entrySize when n is 1, so entryCount returns 0.
    setEntryCount(b, n - 1);
    hput32(TotalEntries, hget32(TotalEntries) - 1);
    if (n - 1 > 0) {
        fixAncestors(path, level);
        return;
    }
    // An emptied block is unlinked and freed, and its own entry is then removed from the parent by
    // the recursive call.
    release(number);
    if (level == 0) {
        // An emptied root leaves an empty index: root 0 and no levels, the state insertFirst
        // expects.
        hput16(RootBlock, 0);
        m_header[Levels] = 0;
        return;
    }
    path[size_t(level - 1)].index = findChild(path[size_t(level - 1)].block, number);
    removeEntry(path, level - 1);
}

void PrimaryIndex::collapseRoot()
{
    // A level-1 root stays even with a single entry, because that entry points at a data block.
    while (levels() > 1) {
        const int r = root();
        const unsigned char *b = readChecked(r);
        if (entryCount(b) != 1)
            return;
        const int child = entryBlock(entry(b, 0));
        hput16(RootBlock, uint32_t(child));
        m_header[Levels] = char(levels() - 1);
        // The dropped root's single entry no longer counts toward TotalEntries.
        hput32(TotalEntries, hget32(TotalEntries) - 1);
        release(r);
    }
}

// Searches linearly by block number rather than trusting a stored index, because splits and
// removals shift entries.
int PrimaryIndex::findChild(int parent, int child)
{
    const unsigned char *b = readChecked(parent);
    for (int i = 0; i < entryCount(b); ++i)
        if (entryBlock(entry(b, i)) == child)
            return i;
    damaged(parent, QStringLiteral("no entry for index block %1").arg(child));
}

void PrimaryIndex::fixAncestors(const std::vector<Step> &path, int level)
{
    // Rewrites each parent's entry for the child below it, from the level above `level` up to the
    // root.
    for (int j = level - 1; j >= 0; --j)
        fixEntry(path[size_t(j)].block, findChild(path[size_t(j)].block, path[size_t(j + 1)].block));
}

void PrimaryIndex::fixEntry(int parent, int index)
{
    const unsigned char *p = readChecked(parent);
    const int child = entryBlock(entry(p, index));
    const unsigned char *c = readChecked(child);
    const int n = entryCount(c);
    if (n < 1)
        damaged(child, QStringLiteral("an empty index block"));
    int sum = 0;
    for (int i = 0; i < n; ++i)
        sum += entryCountOf(entry(c, i));
    // Builds the entry the parent should hold: the child's first key, the child's number and the
    // sum of the child's counts.
    QByteArray wanted(m_entrySize, '\0');
    auto *w = reinterpret_cast<unsigned char *>(wanted.data());
    putEntry(w, entry(c, 0), child, sum);
    // The parent is read again after the child's read, since the earlier pointer may no longer be
    // valid.
    p = readChecked(parent);
    // Writes only when the entry differs, so unchanged parents are not written and do not appear
    // among the changes.
    if (std::memcmp(entry(p, index), w, size_t(m_entrySize)) != 0)
        std::memcpy(entry(m_blocks.write(parent), index), w, size_t(m_entrySize));
}

int PrimaryIndex::allocate()
{
    // Takes the free-list head first; a freed block's first two bytes link to the next free block,
    // and a link past FileBlocks ends the list.
    int number = hget16(FreeHead);
    int fileBlocks = hget16(FileBlocks);
    if (number > 0 && number <= fileBlocks) {
        const unsigned char *freed = m_blocks.read(number);
        const int next = le16(freed);
        hput16(FreeHead, uint32_t(next <= fileBlocks ? next : 0));
    } else {
        if (fileBlocks >= TableHeader::MaxBlocks)
            throw ParadoxError(ErrorCode::NotSupported,
                               QStringLiteral("The index of %1 is full").arg(QFileInfo(m_path).fileName()));
        // Otherwise the file grows by one block, and both block-count fields are raised together.
        number = ++fileBlocks;
        hput16(FileBlocks, uint32_t(fileBlocks));
        hput16(MaxBlocksCopy, uint32_t(fileBlocks));
    }
    unsigned char *b = m_blocks.create(number);
    setEntryCount(b, 0);
    // Chained after the last index block.
    const int last = hget16(LastBlock);
    // The new block becomes the chain's tail, with previous pointing at the old tail. When the
    // chain is empty, it also becomes the first block.
    setLe16(b, 0);
    setLe16(b + 2, uint32_t(last));
    if (last)
        setLe16(m_blocks.write(last), uint32_t(number));
    else
        hput16(FirstBlock, uint32_t(number));
    hput16(LastBlock, uint32_t(number));
    hput16(UsedBlocks, hget16(UsedBlocks) + 1u);
    return number;
}

void PrimaryIndex::release(int number)
{
    // Unlinks the block from the doubly linked chain, fixing the neighbours or the header's
    // first/last fields.
    const unsigned char *b = m_blocks.read(number);
    const int next = le16(b);
    const int prev = le16(b + 2);
    if (prev)
        setLe16(m_blocks.write(prev), uint32_t(next));
    else
        hput16(FirstBlock, uint32_t(next));
    if (next)
        setLe16(m_blocks.write(next) + 2, uint32_t(prev));
    else
        hput16(LastBlock, uint32_t(prev));
    unsigned char *w = m_blocks.write(number);
    // Pushes the block onto the free list, reusing the next link, and clears its previous link and
    // entry count. FileBlocks is left unchanged, so the file never shrinks.
    setLe16(w, hget16(FreeHead));
    setLe16(w + 2, 0);
    setEntryCount(w, 0);
    hput16(FreeHead, uint32_t(number));
    hput16(UsedBlocks, hget16(UsedBlocks) - 1u);
}

} // namespace hv::paradox
