#pragma once
// The data blocks of a table in table order with their record counts: what turns a
// record's position into its block and slot, and a block back into the position of its
// first record. It holds two numbers per block, never records, so its size is bounded by
// the format's 65,535 blocks whatever the table holds.
//
// Invariants: every block appears once; every count is at least 1 (empty blocks leave
// the chain); recordCount() is the sum of the counts.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hv::paradox {

class BlockDirectory
{
public:
    struct Place
    {
        int entry = -1;     // index in the directory
        uint16_t block = 0; // block number in the file
        int slot = 0;       // record within the block
    };

    void clear();
    void append(uint16_t block, int count);
    void insert(int entry, uint16_t block, int count);
    void remove(int entry);
    void setCount(int entry, int count);

    int size() const { return int(m_blocks.size()); }
    bool isEmpty() const { return m_blocks.empty(); }
    uint16_t block(int entry) const { return m_blocks[size_t(entry)]; }
    int count(int entry) const { return m_counts[size_t(entry)]; }
    int64_t recordCount() const { return m_total; }

    // The entry of a block, -1 when the block is not in the chain.
    int entryOf(uint16_t block) const;
    // Records in the blocks before `entry`.
    int64_t firstPosition(int entry) const;
    // Where the record at `position` (0 <= position < recordCount()) is.
    Place locate(int64_t position) const;

private:
    void rebuildTree() const;
    void rebuildEntries() const;
    int64_t prefix(int entries) const; // records in the first `entries` entries

    std::vector<uint16_t> m_blocks;
    std::vector<int32_t> m_counts;
    int64_t m_total = 0;
    // A Fenwick tree over the counts, rebuilt after an entry is inserted or removed.
    mutable std::vector<int64_t> m_tree;
    mutable bool m_treeValid = true;
    mutable std::vector<int32_t> m_entryOf; // block number -> entry
    mutable bool m_entriesValid = true;
};

} // namespace hv::paradox
