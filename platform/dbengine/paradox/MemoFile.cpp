/*
 * Reads BLOb data from the .MB file and queues new and released blocks in memory until a commit.
 * open and reload take the file's length and header counter, seen through the journal overlay when
 * one is set. read turns a locator into either a whole block (type 2) or a slot of a shared block
 * (type 3). add and release put whole blocks into m_pending, which readBytes consults before the
 * file, so queued changes show at once. pendingWrites turns the queue and a rewritten header chunk
 * into journal writes; clearPending accepts them as written and discardPending goes back to the
 * on-disk end and counter.
 */
#include "platform/dbengine/paradox/MemoFile.h"

#include "platform/dbengine/paradox/Encryption.h"
#include "platform/dbengine/paradox/ParadoxError.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hv::paradox {

namespace {

uint32_t get32(const unsigned char *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t get16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }
void put16(unsigned char *p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(unsigned char *p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

// Every format or read error here throws CorruptMemo with a message that names the file.
[[noreturn]] void corrupt(const QString &what)
{
    throw ParadoxError(ErrorCode::CorruptMemo, what);
}

} // namespace

MemoFile::~MemoFile()
{
    close();
}

// A header block of UnitSize bytes: byte 0 is zero, bytes 1..2 hold 1 and bytes 3..4 the
// modification counter; the other bytes are fixed values copied as they stand.
QByteArray MemoFile::emptyFile(uint16_t counter)
{
    QByteArray h(UnitSize, '\0');
    auto *p = reinterpret_cast<unsigned char *>(h.data());
    p[0] = 0;
    put16(p + 1, 1);
    put16(p + 3, counter);
    const unsigned char constant[6] = {0x82, 0x73, 0x02, 0x00, 0x29, 0x00};
    std::memcpy(p + 5, constant, 6);
    put16(p + 0x0B, 0x1000);
    put16(p + 0x0D, 0x1000);
    p[0x10] = 0x10;
    put16(p + 0x11, 0x0040);
    put16(p + 0x13, 0x0800);
    put16(p + 0x29, 0x02A1);
    return h;
}

void MemoFile::open(const QString &path, uint32_t key, bool writable)
{
    close();
    const QByteArray native = QFile::encodeName(path);
    m_fd = ::open(native.constData(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (m_fd < 0)
        throw ParadoxError(ErrorCode::CorruptMemo, QStringLiteral("Cannot open BLOb file %1").arg(path));
    m_path = path;
    m_key = key;
    reload();
}

void MemoFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_pending.clear();
}

void MemoFile::reload()
{
    struct stat st;
    ::fstat(m_fd, &st);
    // With an overlay set, the length is the one the pending journal makes visible; both the
    // working end and the on-disk end start from it.
    m_diskEnd = m_end = m_overlay ? m_overlay->visibleSize(Journal::MbFile, int64_t(st.st_size)) : int64_t(st.st_size);
    m_pending.clear();
    m_counter = 1;
    // A file shorter than 256 bytes has no header to read, so the counter stays 1.
    if (m_end >= 256) {
        const QByteArray head = readBytes(0, 256);
        m_counter = get16(reinterpret_cast<const unsigned char *>(head.constData()) + 3);
    }
    m_diskCounter = m_counter;
}

QByteArray MemoFile::readBytes(int64_t offset, int64_t length) const
{
    // Whole 256-byte chunks, so that scrambled files can be read.
    const int64_t start = offset & ~int64_t(255);
    // Offset 300 with length 20 gives start 256 and stop 512: one chunk is read and the result is
    // cut out from position 44.
    const int64_t stop = (offset + length + 255) & ~int64_t(255);
    QByteArray buf(qsizetype(stop - start), '\0');
    int64_t pos = start;
    while (pos < stop) {
        // A queued block wins over the file.
        auto it = m_pending.upper_bound(pos);
        if (it != m_pending.begin()) {
            --it;
            if (pos < it->first + it->second.size()) {
                const int64_t n = qMin<int64_t>(stop - pos, it->first + it->second.size() - pos);
                std::memcpy(buf.data() + (pos - start), it->second.constData() + (pos - it->first), size_t(n));
                pos += n;
                continue;
            }
        }
        const int64_t n = qMin<int64_t>(stop - pos, 256);
        // A short read leaves the zeros the buffer was filled with. Queued blocks hold plain
        // bytes, so only bytes read from the file are patched and unscrambled.
        const ssize_t got = ::pread(m_fd, buf.data() + (pos - start), size_t(n), off_t(pos));
        if (got < 0)
            corrupt(QStringLiteral("Cannot read BLOb file %1").arg(m_path));
        if (m_overlay)
            m_overlay->apply(Journal::MbFile, pos, reinterpret_cast<unsigned char *>(buf.data() + (pos - start)), n);
        // Only a completely read chunk is unscrambled.
        if (m_key && got == n)
            Encryption::unscrambleMemo(reinterpret_cast<unsigned char *>(buf.data() + (pos - start)), 256, m_key);
        pos += n;
    }
    return buf.mid(qsizetype(offset - start), qsizetype(length));
}

QByteArray MemoFile::read(uint32_t locator, uint32_t length) const
{
    // The upper 24 bits give the block offset and the low byte an index: 0x00001AFF means offset
    // 0x1A00 and index 0xFF, a whole block.
    const int64_t offset = locator & 0xFFFFFF00u;
    const int index = locator & 0xFF;
    if (offset < UnitSize || offset + 9 > m_end)
        corrupt(QStringLiteral("BLOb locator out of range in %1").arg(m_path));
    // Reads enough for a block header plus 64 five-byte slot entries that start at byte 12.
    const QByteArray head = readBytes(offset, 12 + 64 * 5);
    const auto *h = reinterpret_cast<const unsigned char *>(head.constData());
    // A type 2 block keeps its length in bytes 3..6, which must match the record's length, and its
    // data from byte 9.
    if (h[0] == 2) {
        if (index != 0xFF || get32(h + 3) != length || offset + 9 + length > m_end)
            corrupt(QStringLiteral("BLOb block does not match its record in %1").arg(m_path));
        return readBytes(offset + 9, length);
    }
    if (h[0] == 3) {
        if (index >= 64)
            corrupt(QStringLiteral("BLOb slot out of range in %1").arg(m_path));
        // Slot byte 0 is the data offset in 16-byte units, byte 1 the chunk count, byte 4 the
        // bytes used in the last chunk: 3 chunks with last 5 give 2 * 16 + 5 = 37 bytes.
        const unsigned char *slot = h + 12 + 5 * index;
        const uint32_t chunks = slot[1];
        const uint32_t last = slot[4];
        if (slot[0] == 0 || chunks == 0 || (chunks - 1) * 16 + last != length)
            corrupt(QStringLiteral("BLOb slot does not match its record in %1").arg(m_path));
        return readBytes(offset + int64_t(slot[0]) * 16, length);
    }
    corrupt(QStringLiteral("BLOb locator points at no BLOb in %1").arg(m_path));
}

uint32_t MemoFile::add(const QByteArray &payload, uint16_t &modification)
{
    // A file shorter than one unit gets a new header queued at offset 0 before anything is
    // appended.
    if (m_end < UnitSize) { // a file that lost its header gets a new one
        m_pending[0] = emptyFile(m_counter);
        m_end = UnitSize;
    }
    // The counter wraps from 65535 to 1 and never becomes 0.
    m_counter = uint16_t(m_counter + 1 == 0 ? 1 : m_counter + 1);
    modification = m_counter;
    // The block starts at the end rounded up to UnitSize and takes 9 header bytes plus the
    // payload: a payload of UnitSize - 9 bytes fits one unit, one byte more needs two.
    const int64_t offset = (m_end + UnitSize - 1) & ~int64_t(UnitSize - 1);
    const int64_t units = (payload.size() + 9 + UnitSize - 1) / UnitSize;
    QByteArray block(qsizetype(units * UnitSize), '\0');
    auto *b = reinterpret_cast<unsigned char *>(block.data());
    b[0] = 2;
    put16(b + 1, uint16_t(units));
    put32(b + 3, uint32_t(payload.size()));
    put16(b + 7, modification);
    std::memcpy(b + 9, payload.constData(), size_t(payload.size()));
    m_pending[offset] = block;
    m_end = offset + block.size();
    return uint32_t(offset) | 0xFF;
}

// Only a whole-block locator pointing at a type 2 block inside the file is released, by setting
// its type byte to 4; anything else is ignored.
void MemoFile::release(uint32_t locator)
{
    if ((locator & 0xFF) != 0xFF)
        return;
    const int64_t offset = locator & 0xFFFFFF00u;
    if (offset < UnitSize || offset + 256 > m_end)
        return;
    QByteArray chunk = readBytes(offset, 256);
    if (uint8_t(chunk[0]) != 2)
        return;
    chunk[0] = char(4);
    // A block queued by this same commit is changed in place, so its other bytes stay queued.
    auto it = m_pending.find(offset);
    if (it != m_pending.end())
        std::memcpy(it->second.data(), chunk.constData(), 256);
    else
        m_pending[offset] = chunk;
}

// Produces one write per queued block in offset order, then chunk 0 with the counter. That chunk
// is read through the queue, so a newly queued header is included. Scrambling is done on the
// copies, and m_pending keeps plain bytes.
std::vector<Journal::Write> MemoFile::pendingWrites(int fileIndex) const
{
    std::vector<Journal::Write> writes;
    for (const auto &p : m_pending) {
        writes.push_back({fileIndex, p.first, p.second});
    }
    // The header's counter; its first chunk is rewritten whole.
    if (m_counter != m_diskCounter || !m_pending.empty()) {
        QByteArray head = readBytes(0, 256);
        auto *h = reinterpret_cast<unsigned char *>(head.data());
        put16(h + 3, m_counter);
        writes.push_back({fileIndex, 0, head});
    }
    if (m_key)
        for (Journal::Write &w : writes)
            Encryption::scrambleMemo(reinterpret_cast<unsigned char *>(w.bytes.data()), int(w.bytes.size()), m_key);
    return writes;
}

// Called once the writes are committed: the queue counts as on disk from then on.
void MemoFile::clearPending()
{
    m_pending.clear();
    m_diskEnd = m_end;
    m_diskCounter = m_counter;
}

// Drops the queue and returns the end and the counter to their last on-disk values.
void MemoFile::discardPending()
{
    m_pending.clear();
    m_end = m_diskEnd;
    m_counter = m_diskCounter;
}

} // namespace hv::paradox
