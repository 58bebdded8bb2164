/*
 * Serves reads from this view's changed copies first, then from the block read last, then from the
 * loader, keeping each loaded block pinned in a ring of eight. write() copies a committed block
 * once, create() starts a block as zeros, and discard() drops every change.
 */
#include "platform/dbengine/paradox/BlockView.h"

#include "platform/dbengine/paradox/ParadoxError.h"

namespace hv::paradox {

const unsigned char *BlockView::read(int number)
{
    const auto it = m_changed.find(number);
    if (it != m_changed.end())
        return reinterpret_cast<const unsigned char *>(it->second.constData());
    if (number == m_lastNumber)
        return m_last;
    std::shared_ptr<const QByteArray> block = m_load(number);
    Q_ASSERT(block && block->size() == m_blockSize);
    // The slot overwritten holds the oldest pin, so the ninth load releases the first block.
    m_pins[m_nextPin] = block;
    m_nextPin = (m_nextPin + 1) % m_pins.size();
    m_lastNumber = number;
    m_last = reinterpret_cast<const unsigned char *>(block->constData());
    return m_last;
}

unsigned char *BlockView::write(int number)
{
    auto it = m_changed.find(number);
    if (it == m_changed.end()) {
        const std::shared_ptr<const QByteArray> block = m_load(number);
        // Later write() calls find this copy in m_changed, so a block is copied from the loader
        // only once.
        it = m_changed.emplace(number, QByteArray(block->constData(), block->size())).first;
    }
    return reinterpret_cast<unsigned char *>(it->second.data());
}

unsigned char *BlockView::create(int number)
{
    // operator[] replaces any earlier copy, so changes already written to this block are lost.
    QByteArray &b = m_changed[number];
    b = QByteArray(m_blockSize, '\0');
    return reinterpret_cast<unsigned char *>(b.data());
}

void BlockView::discard()
{
    m_changed.clear();
    forgetLast();
}

} // namespace hv::paradox
