#pragma once
// The primary index of a keyed table (.PX): a B-tree over the .DB's data blocks. A
// level-1 entry holds a data block's first key, its number and its record count; an
// entry above holds its child index block's first key, number and the sum of its
// counts (modulo 2^16, as two bytes hold it).
//
// A change is made in place on the blocks it touches: a data block's entry updated, an
// entry inserted after a split block (an index block that fills is split in two, the
// root too, adding a level), an entry removed with the data block (an emptied index
// block is freed). Every change then corrects the entries above it along its path.
// Index blocks are chained in the order they were taken into use, as the format lets
// the chain run; lookups go through the tree. Freed index blocks go on the free list at
// header 0x4D, like data blocks.
//
// Invariants (of a sound index): every index block but an empty table's root holds at
// least one entry; entries are in ascending key order; an entry's key is the first key
// of the block it points at; the tree has numIndexLevels levels.
//
// Keys compare as their stored bytes, which orders every field type correctly under
// the ascii sort order (code page 950 byte order for text).

#include "platform/dbengine/paradox/BlockView.h"
#include "platform/dbengine/paradox/FieldDef.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace hv::paradox {

class PrimaryIndex
{
public:
    struct Entry
    {
        QByteArray key;
        int block = 0;
        int count = 0;
    };

    // A whole .PX file for a table whose data blocks, in key order, have these entries:
    // level-1 blocks packed full, then levels above until one block holds them all.
    static QByteArray buildFile(const QByteArray &dbHeader, const QList<FieldDef> &fields, int keyFields,
                                int blockSizeCode, uint32_t key, const std::vector<Entry> &level1);

    // `header` is the .PX header as this table sees it; changes to it are made there.
    PrimaryIndex(BlockView &blocks, QByteArray &header, QString path);

    // Reads the geometry from the header. Throws ParadoxError(IndexOutOfDate) when the
    // header does not describe an index of `keySize`-byte keys.
    void attach(int keySize, int64_t fileSize);
    bool isAttached() const { return m_entrySize > 0; }
    int levels() const;
    int root() const;
    uint32_t totalEntries() const;
    // The sum of the root's counts (modulo 2^16).
    int rootCountSum();

    // The data block for `key`, comparing its first `keyBytes` bytes: the block of the
    // last level-1 entry whose key is below the key (or equal to it with orEqual), else
    // the first block. 0 for an empty index.
    uint16_t findBlock(const unsigned char *key, int keyBytes, bool orEqual);
    // Every level-1 entry in key order. Throws ParadoxError(IndexOutOfDate) naming the
    // index block when the tree cannot be walked.
    void forEachDataBlock(const std::function<void(uint16_t block, int count, const unsigned char *key)> &visit);

    // Changes, in this table's copy of the blocks.
    // The entry of data block `block`, found by its old first key, gets a new first key
    // and count.
    void updateEntry(uint16_t block, const unsigned char *oldFirstKey, const unsigned char *newFirstKey, int count);
    // A new data block `newBlock` follows `block` (found by its first key).
    void insertAfter(uint16_t block, const unsigned char *firstKey, uint16_t newBlock,
                     const unsigned char *newKey, int count);
    // The first data block of an empty table.
    void insertFirst(uint16_t block, const unsigned char *key, int count);
    void remove(uint16_t block, const unsigned char *firstKey);
    // Records the .DB's change counter as the one the index was last brought in step with.
    void stamp(uint8_t dbChangeCounter);

    // The .PX blocks the changes wrote.
    const std::map<int, QByteArray> &changes() const { return m_blocks.changes(); }

private:
    struct Step
    {
        int block;
        int index;
    };

    [[noreturn]] void damaged(int block, const QString &why) const;
    int entryCount(const unsigned char *b) const;
    void setEntryCount(unsigned char *b, int count) const;
    const unsigned char *entry(const unsigned char *b, int i) const { return b + 6 + i * m_entrySize; }
    unsigned char *entry(unsigned char *b, int i) const { return b + 6 + i * m_entrySize; }
    int entryBlock(const unsigned char *e) const;
    int entryCountOf(const unsigned char *e) const;
    void putEntry(unsigned char *e, const unsigned char *key, int block, int count) const;
    const unsigned char *readChecked(int number);

    std::vector<Step> pathTo(uint16_t dataBlock, const unsigned char *firstKey);
    void insertEntry(std::vector<Step> &path, int level, int position, const QByteArray &key, int block, int count);
    void removeEntry(std::vector<Step> &path, int level);
    void fixAncestors(const std::vector<Step> &path, int level);
    void fixEntry(int parent, int index);
    int findChild(int parent, int child);
    void collapseRoot();
    int allocate();
    void release(int number);

    uint16_t hget16(int at) const;
    uint32_t hget32(int at) const;
    void hput16(int at, uint32_t v);
    void hput32(int at, uint32_t v);

    BlockView &m_blocks;
    QByteArray &m_header;
    QString m_path;
    int m_keySize = 0;
    int m_entrySize = 0;
    int m_capacity = 0;
};

} // namespace hv::paradox
