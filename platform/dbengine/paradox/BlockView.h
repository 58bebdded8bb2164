#pragma once
// One file of a table (.DB or .PX) as one open table sees it: the committed blocks
// through the shared BlockPager, with this open table's uncommitted changes over them.
// Changes are copies of blocks kept here until the commit writes them.
//
// A pointer read() returns stays valid until a few more blocks were read (the last
// eight are held) or, for a changed block, until discard(). write() gives the block's
// own copy; a pointer read before it no longer shows the block.
//
// The block read last is given again without asking the loader, as records are mostly
// read one after the other; the owner calls forgetLast() when its view of the committed
// blocks moves on.

#include <QByteArray>
#include <array>
#include <functional>
#include <map>
#include <memory>

namespace hv::paradox {

class BlockView
{
public:
    using Loader = std::function<std::shared_ptr<const QByteArray>(int number)>;

    explicit BlockView(Loader loader) : m_load(std::move(loader)) {}

    void setBlockSize(int size) { m_blockSize = size; }
    int blockSize() const { return m_blockSize; }

    const unsigned char *read(int number);
    unsigned char *write(int number);
    // A block this table takes into use: its own zero-filled copy.
    unsigned char *create(int number);

    bool isChanged(int number) const { return m_changed.count(number) != 0; }
    bool hasChanges() const { return !m_changed.empty(); }
    const std::map<int, QByteArray> &changes() const { return m_changed; }
    void discard();
    void forgetLast() { m_lastNumber = 0; }

private:
    Loader m_load;
    int m_blockSize = 0;
    std::map<int, QByteArray> m_changed;
    std::array<std::shared_ptr<const QByteArray>, 8> m_pins;
    size_t m_nextPin = 0;
    int m_lastNumber = 0; // 0: none (blocks count from 1); else the newest pin's block
    const unsigned char *m_last = nullptr;
};

} // namespace hv::paradox
