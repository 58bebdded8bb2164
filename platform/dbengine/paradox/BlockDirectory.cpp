/*
 * Keeps the block list and counts in plain vectors, plus two indexes built on demand: a Fenwick
 * tree of prefix sums over the counts, and a table from block number to entry. append and setCount
 * keep both indexes current in logarithmic time. insert, or a remove away from the end, only marks
 * them stale. The next entryOf, locate or firstPosition then rebuilds them in linear time.
 */
#include "platform/dbengine/paradox/BlockDirectory.h"

#include <QtGlobal>

namespace hv::paradox {

// Empty vectors are already a correct empty tree and map, so both are marked valid and need no
// rebuild.
void BlockDirectory::clear()
{
    m_blocks.clear();
    m_counts.clear();
    m_total = 0;
    m_tree.clear();
    m_treeValid = true;
    m_entryOf.clear();
    m_entriesValid = true;
}

void BlockDirectory::append(uint16_t block, int count)
{
    Q_ASSERT(count >= 1 && block >= 1);
    Q_ASSERT(entryOf(block) < 0);
    m_blocks.push_back(block);
    m_counts.push_back(count);
    m_total += count;
    if (m_treeValid) {
        // Fenwick append: node i covers (i - lowbit(i), i].
        const int i = int(m_blocks.size());
        // prefix(i - 1) runs on the tree before this node is pushed. Example: the sixth entry (low
        // 2) stores count + prefix(5) - prefix(4), which is counts[4] + counts[5].
        const int low = i & -i;
        m_tree.push_back(count + prefix(i - 1) - prefix(i - low));
    }
    // A stale map is left as it is; its next full rebuild picks the new block up.
    if (m_entriesValid) {
        if (m_entryOf.size() <= block)
            m_entryOf.resize(size_t(block) + 1, -1);
        m_entryOf[block] = int32_t(m_blocks.size() - 1);
    }
}

void BlockDirectory::insert(int entry, uint16_t block, int count)
{
    Q_ASSERT(entry >= 0 && entry <= size() && count >= 1);
    if (entry == size()) {
        append(block, count);
        return;
    }
    m_blocks.insert(m_blocks.begin() + entry, block);
    m_counts.insert(m_counts.begin() + entry, count);
    m_total += count;
    // An insert in the middle shifts every later entry, so both indexes are rebuilt in full on
    // their next use.
    m_treeValid = false;
    m_entriesValid = false;
}

void BlockDirectory::remove(int entry)
{
    Q_ASSERT(entry >= 0 && entry < size());
    m_total -= m_counts[size_t(entry)];
    // Dropping the last Fenwick node leaves the other nodes right, because no node covers a later
    // entry; the block's slot in the map goes back to -1.
    if (entry == size() - 1 && m_treeValid && m_entriesValid) {
        m_entryOf[m_blocks.back()] = -1;
        m_blocks.pop_back();
        m_counts.pop_back();
        m_tree.pop_back();
        return;
    }
    m_blocks.erase(m_blocks.begin() + entry);
    m_counts.erase(m_counts.begin() + entry);
    m_treeValid = false;
    m_entriesValid = false;
}

void BlockDirectory::setCount(int entry, int count)
{
    Q_ASSERT(entry >= 0 && entry < size() && count >= 1);
    const int delta = count - m_counts[size_t(entry)];
    m_counts[size_t(entry)] = count;
    m_total += delta;
    // Adds delta to node entry+1 and to each node above it; i & (~i + 1) is the lowest set bit of
    // i.
    if (m_treeValid)
        for (size_t i = size_t(entry) + 1; i <= m_tree.size(); i += i & (~i + 1))
            m_tree[i - 1] += delta;
}

int BlockDirectory::entryOf(uint16_t block) const
{
    rebuildEntries();
    // A block number past the map's end was never added.
    if (block >= m_entryOf.size())
        return -1;
    return m_entryOf[block];
}

int64_t BlockDirectory::firstPosition(int entry) const
{
    Q_ASSERT(entry >= 0 && entry <= size());
    return prefix(entry);
}

BlockDirectory::Place BlockDirectory::locate(int64_t position) const
{
    Q_ASSERT(position >= 0 && position < m_total);
    rebuildTree();
    // Descend the Fenwick tree: the largest index whose prefix is <= position.
    int index = 0;
    int64_t rest = position;
    int step = 1;
    // step starts at the highest power of two not above the tree size. Example: counts 3,5,2 give
    // nodes 3,8,2; position 4 skips node 2 (8 > 4) and takes node 1 (3), which leaves entry 1,
    // slot 1.
    while (step * 2 <= int(m_tree.size()))
        step *= 2;
    for (; step > 0; step /= 2) {
        const int next = index + step;
        if (next <= int(m_tree.size()) && m_tree[size_t(next - 1)] <= rest) {
            index = next;
            rest -= m_tree[size_t(next - 1)];
        }
    }
    Q_ASSERT(index < size() && rest < m_counts[size_t(index)]);
    return {index, m_blocks[size_t(index)], int(rest)};
}

int64_t BlockDirectory::prefix(int entries) const
{
    rebuildTree();
    int64_t sum = 0;
    for (int i = entries; i > 0; i -= i & -i)
        sum += m_tree[size_t(i - 1)];
    return sum;
}

void BlockDirectory::rebuildTree() const
{
    if (m_treeValid)
        return;
    const size_t n = m_counts.size();
    m_tree.assign(n, 0);
    for (size_t i = 1; i <= n; ++i) {
        m_tree[i - 1] += m_counts[i - 1];
        // Each node's total is complete by the time i reaches it, so adding it into its Fenwick
        // parent builds the whole tree in one pass.
        const size_t parent = i + (i & (~i + 1));
        if (parent <= n)
            m_tree[parent - 1] += m_tree[i - 1];
    }
    m_treeValid = true;
}

void BlockDirectory::rebuildEntries() const
{
    if (m_entriesValid)
        return;
    // The map is sized for every 16-bit block number, so a lookup after a rebuild never falls off
    // its end.
    m_entryOf.assign(65536, -1);
    for (size_t i = 0; i < m_blocks.size(); ++i)
        m_entryOf[m_blocks[i]] = int32_t(i);
    m_entriesValid = true;
}

} // namespace hv::paradox
