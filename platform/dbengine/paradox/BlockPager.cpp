/*
 * One pager is shared per table file: a registry keyed by device and inode hands out the live one.
 * Each pager holds read-only descriptors for the .DB, .PX and .MB files and an LRU cache of
 * unscrambled blocks bounded by a byte budget. It also keeps headers, their geometry, block link
 * headers and a BlockDirectory tagged with an epoch. synchronize brings the cached view up to the
 * lock file's commit generation, or a writer's publish installs its commit directly. Each such
 * change bumps the epoch, so a directory built for an older epoch is refused. Every public entry
 * point takes m_mutex.
 */
#include "platform/dbengine/paradox/BlockPager.h"

#include "platform/dbengine/paradox/BlockDirectory.h"
#include "platform/dbengine/paradox/Encryption.h"
#include "platform/dbengine/paradox/ParadoxError.h"
#include "platform/dbengine/paradox/TableFamily.h"
#include "platform/dbengine/paradox/TableHeader.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace hv::paradox {

namespace {

// Little-endian field reads; p must have 2 or 4 readable bytes.
uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Weak pointers let the registry find a live pager without keeping it alive. Keying by device and
// inode makes two different paths to the same file share one pager.
struct Registry
{
    QMutex mutex;
    std::map<std::pair<dev_t, ino_t>, std::weak_ptr<BlockPager>> pagers;
};

Registry &registry()
{
    // A function-local static is built once, on first use, even when several threads call at the
    // same time.
    static Registry r;
    return r;
}

int64_t sizeOf(int fd)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return 0;
    return int64_t(st.st_size);
}

} // namespace

std::shared_ptr<BlockPager> BlockPager::forTable(const QString &dbPath)
{
    const QString path = QFileInfo(dbPath).absoluteFilePath();
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // A missing .DB gives NoSuchTable; any other open failure gives ReadFailure.
        throw ParadoxError(err == ENOENT ? ErrorCode::NoSuchTable : ErrorCode::ReadFailure,
                           QStringLiteral("Cannot open table %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err))));
    }
    struct stat st;
    ::fstat(fd, &st);
    const auto id = std::make_pair(st.st_dev, st.st_ino);
    Registry &r = registry();
    QMutexLocker locker(&r.mutex);
    // On a hit, the descriptor just opened was only needed to learn the file's identity, so it is
    // closed.
    if (auto existing = r.pagers[id].lock()) {
        ::close(fd);
        return existing;
    }
    // A new pager is not loaded yet: its geometry stays zero until synchronize or publish reads
    // the headers, and load throws before that.
    std::shared_ptr<BlockPager> pager(new BlockPager);
    pager->m_path = path;
    pager->m_journalPath = TableFamily::companionPath(path, QStringLiteral("JNL"));
    pager->m_fds[Db] = fd;
    // A missing companion file leaves its descriptor at -1, which every reader treats as an empty
    // file.
    pager->m_fds[Px] = ::open(QFile::encodeName(TableFamily::companionPath(path, QStringLiteral("PX"))).constData(),
                              O_RDONLY | O_CLOEXEC);
    pager->m_mbFd = ::open(QFile::encodeName(TableFamily::companionPath(path, QStringLiteral("MB"))).constData(),
                           O_RDONLY | O_CLOEXEC);
    r.pagers[id] = pager;
    // Forget entries of pagers no open table uses any more.
    for (auto it = r.pagers.begin(); it != r.pagers.end();)
        it = it->second.expired() ? r.pagers.erase(it) : std::next(it);
    return pager;
}

BlockPager::~BlockPager()
{
    // Runs when the last shared owner goes away, so no other table still reads through these
    // descriptors.
    for (int fd : m_fds)
        if (fd >= 0)
            ::close(fd);
    if (m_mbFd >= 0)
        ::close(m_mbFd);
}

uint64_t BlockPager::generation() const
{
    QMutexLocker locker(&m_mutex);
    return m_generation;
}

uint64_t BlockPager::epoch() const
{
    // The epoch and loaded flag are atomics, read here without taking the mutex.
    return m_epoch.load();
}

bool BlockPager::isLoaded() const
{
    return m_loaded.load();
}

Journal::Files BlockPager::files() const
{
    // These are the descriptors the journal reads and overlays; absent files appear as -1.
    return {{m_fds[Db], m_fds[Px], m_mbFd}};
}

void BlockPager::synchronize(LockFile &lock)
{
    QMutexLocker locker(&m_mutex);
    const bool haveLock = lock.isOpen();
    // Without a lock file there is no generation to compare, so a loaded pager keeps its current
    // view.
    if (m_loaded && !haveLock)
        return;
    const uint64_t now = haveLock ? lock.generation() : 0;
    if (m_loaded && now == m_generation)
        return;
    std::optional<LockFile::ChangeSet> changes;
    // A change set is asked for only when the generation moved forward; a lower generation leaves
    // changes empty and forces a full reload.
    if (m_loaded && now > m_generation)
        changes = lock.changesBetween(m_generation, now);

    // A writer that died after it recorded its commit may have left the files half
    // written; its journal then says what the table was.
    Journal::Overlay overlay;
    if (Journal::state(m_journalPath) == Journal::State::Pending) {
        const Journal::Image image = Journal::read(m_journalPath, files());
        overlay = Journal::overlay(image, files());
    }
    // An overlay may cover any block, so either setting one up or clearing one rules out a partial
    // refresh.
    const bool overlayChanged = !overlay.isEmpty() || !m_overlay.isEmpty();
    m_overlay = overlay;

    const bool partial = m_loaded && changes && !changes->everything && !overlayChanged;
    if (!partial) {
        dropAll();
    } else {
        // Dropping a changed block also marks its link stale, so patchedDirectory reads that
        // block's header afresh.
        for (uint16_t b : changes->dbBlocks)
            drop(Db, b);
        for (uint16_t b : changes->pxBlocks)
            drop(Px, b);
    }
    const std::array<Geometry, 2> before = m_geometry;
    readHeaders();
    // The directory of blocks is what costs most to build again on a large table: when
    // the commits only changed records inside blocks it already lists, it is brought up
    // to date from those blocks' headers.
    std::shared_ptr<const BlockDirectory> directory;
    // The patch is tried only when the directory belongs to the current epoch and the .DB block
    // size, header size and key are unchanged, since any of these moves or rescrambles every
    // block. Otherwise the directory stays null, and a reader builds one and hands it back through
    // setDirectory.
    if (partial && m_directory && m_directoryEpoch == m_epoch && before[Db].blockSize == m_geometry[Db].blockSize
        && before[Db].headerSize == m_geometry[Db].headerSize && before[Db].key == m_geometry[Db].key)
        directory = patchedDirectory(*m_directory, changes->dbBlocks);
    m_generation = now;
    // The epoch moves on with every sync, even one that changed nothing visible, so directories
    // built before it are refused.
    ++m_epoch;
    m_loaded = true;
    m_directory = std::move(directory);
    m_directoryEpoch = m_epoch;
}

std::shared_ptr<const BlockDirectory> BlockPager::patchedDirectory(const BlockDirectory &old,
                                                                   const std::vector<uint16_t> &changed)
{
    const QByteArray &h = m_headers[Db];
    const Geometry g = m_geometry[Db];
    if (h.size() < TableHeader::FixedSize || g.blockSize <= 0)
        return nullptr;
    const auto *p = reinterpret_cast<const unsigned char *>(h.constData());
    // The record size sits at offset 0 of the .DB header and the record count at 0x06.
    const int recordSize = le16(p);
    const int64_t records = int64_t(le32(p + 0x06));
    if (recordSize <= 0 || recordSize > g.blockSize - 6)
        return nullptr;
    // A block starts with 6 bytes of links and size. Example: a 2048-byte block of 100-byte
    // records holds (2048 - 6) / 100 = 20 records.
    const int capacity = (g.blockSize - 6) / recordSize;
    // Patched in place when nobody else holds it (fresh memory costs page faults that
    // outweigh the patch on a large table); a failed patch drops it anyway.
    std::shared_ptr<BlockDirectory> d;
    // use_count() == 1 means the pager holds the only reference, so no reader can see the change.
    if (m_directory.use_count() == 1 && m_directory.get() == &old)
        d = std::const_pointer_cast<BlockDirectory>(m_directory);
    else
        d = std::make_shared<BlockDirectory>(old);
    for (uint16_t b : changed) {
        const int entry = d->entryOf(b);
        if (entry < 0)
            return nullptr; // a block joined the chain (or a free one changed): build anew
        const Link l = linkLocked(b);
        // The block keeps its place in the chain; a block that left it, or whose
        // neighbours changed, means the chain itself changed.
        const uint16_t prev = entry > 0 ? d->block(entry - 1) : 0;
        const uint16_t next = entry + 1 < d->size() ? d->block(entry + 1) : 0;
        if (l.prev != prev || l.next != next || l.addDataSize < 0 || l.addDataSize % recordSize != 0)
            return nullptr;
        // addDataSize is the offset of the block's last record. Example: with 100-byte records,
        // 200 means records at 0, 100 and 200, which is a count of 3.
        const int count = l.addDataSize / recordSize + 1;
        if (count < 1 || count > capacity)
            return nullptr;
        d->setCount(entry, count);
    }
    // The header's record count must match the patched total; otherwise some change lies outside
    // the blocks that were listed.
    if (d->recordCount() != records)
        return nullptr;
    return d;
}

void BlockPager::checkLengths(LockFile &lock)
{
    QMutexLocker locker(&m_mutex);
    // A newer commit is taken in by synchronize(), with the lengths it left.
    if (!m_loaded || (lock.isOpen() && lock.generation() != m_generation))
        return;
    for (File f : {Db, Px}) {
        const int fd = m_fds[size_t(f)];
        // A length change with no new commit means the cached view no longer matches the files.
        // Marking the pager unloaded makes the next synchronize do a full reload, even without a
        // lock file.
        if (fd >= 0 && sizeOf(fd) != m_lengths[size_t(f)]) {
            dropAll();
            m_overlay = Journal::Overlay();
            m_loaded = false;
            ++m_epoch;
            m_directory.reset();
            return;
        }
    }
}

void BlockPager::invalidateAll()
{
    // Same reset as a failed length check, done unconditionally.
    QMutexLocker locker(&m_mutex);
    dropAll();
    m_overlay = Journal::Overlay();
    m_loaded = false;
    ++m_epoch;
    m_directory.reset();
}

void BlockPager::throwReadFailure(int64_t at) const
{
    // errno is read here, so this must be called right after the failing call, before anything
    // else can change it.
    throw ParadoxError(ErrorCode::ReadFailure, QStringLiteral("Cannot read %1 at byte %2: %3")
                                                   .arg(m_path).arg(at).arg(QString::fromLocal8Bit(std::strerror(errno))));
}

QByteArray BlockPager::readRaw(File file, int64_t offset, int64_t length) const
{
    // The result is always length bytes long: an absent file, or bytes past its end, read as
    // zeros.
    QByteArray out(qsizetype(length), '\0');
    const int fd = m_fds[size_t(file)];
    if (fd < 0 || length <= 0)
        return out;
    qsizetype done = 0;
    while (done < length) {
        // pread can return fewer bytes than asked; the loop resumes where it stopped and retries
        // after EINTR.
        const ssize_t n = ::pread(fd, out.data() + done, size_t(length - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwReadFailure(offset + done);
        }
        if (n == 0)
            break; // a partly stored last block: the rest reads as zeros
        done += n;
    }
    // Journaled bytes replace the file's bytes, so a reader sees the table as the journal recorded
    // it.
    m_overlay.apply(file == Db ? Journal::DbFile : Journal::PxFile, offset,
                    reinterpret_cast<unsigned char *>(out.data()), length);
    return out;
}

// Blocks read straight into their own buffers: a scan reads the whole table this way.
std::vector<QByteArray> BlockPager::readBlocks(File file, int64_t offset, int blockSize, int count) const
{
    std::vector<QByteArray> blocks;
    blocks.reserve(size_t(count));
    // Buffers are left uninitialized; bytes the read does not reach are zeroed in the loop below.
    std::vector<iovec> parts(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        blocks.emplace_back(qsizetype(blockSize), Qt::Uninitialized);
        parts[size_t(i)] = {blocks.back().data(), size_t(blockSize)};
    }
    const int fd = m_fds[size_t(file)];
    const int64_t length = int64_t(count) * blockSize;
    int64_t done = 0;
    while (fd >= 0 && done < length) {
        // The parts not read yet: whole blocks after the first one only partly read.
        const int at = int(done / blockSize);
        const int64_t into = done % blockSize;
        iovec *part = parts.data() + at;
        // This rewrites only the current block's iovec so the read resumes mid-block. Example:
        // with 4096-byte blocks and 6000 bytes done, it resumes in block 1 at byte 1904 for 2192
        // bytes.
        part->iov_base = blocks[size_t(at)].data() + into;
        part->iov_len = size_t(blockSize - into);
        // IOV_MAX caps how many buffers one call may take, so a long run takes several calls.
        const ssize_t n = ::preadv(fd, part, std::min(count - at, IOV_MAX), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwReadFailure(offset + done);
        }
        if (n == 0)
            break; // a partly stored last block: the rest reads as zeros
        done += n;
    }
    for (int i = 0; i < count; ++i) {
        auto *data = reinterpret_cast<unsigned char *>(blocks[size_t(i)].data());
        const int64_t start = int64_t(i) * blockSize;
        if (done < start + blockSize) {
            // Example: 3 blocks of 4096 with 5000 bytes read keeps all of block 0 and 904 bytes of
            // block 1, and zeroes the rest of blocks 1 and 2.
            const int64_t kept = std::max<int64_t>(0, done - start);
            std::memset(data + kept, 0, size_t(blockSize - kept));
        }
        if (fd >= 0)
            m_overlay.apply(file == Db ? Journal::DbFile : Journal::PxFile, offset + start, data, blockSize);
    }
    return blocks;
}

BlockPager::Geometry BlockPager::geometryOf(File file) const
{
    Geometry g;
    const QByteArray &h = m_headers[size_t(file)];
    if (h.size() < TableHeader::FixedSize)
        return g;
    const auto *p = reinterpret_cast<const unsigned char *>(h.constData());
    g.headerSize = le16(p + 2);
    // The block size is stored as a count of KiB in byte 5; the header size is at offset 2, the
    // file's block count at 0x0C and the key at 0x25.
    g.blockSize = p[5] * 1024;
    g.fileBlocks = le16(p + 0x0C);
    g.key = le32(p + 0x25);
    // A .DB of level 4 or later keeps its key at 0x5C behind a marker.
    if (file == Db && g.key == TableHeader::EncryptedMarker && p[0x39] >= 5 && h.size() >= 0x60)
        g.key = le32(p + 0x5C);
    // An unusable geometry becomes all zeros, which makes load throw and linkLocked return an
    // empty Link.
    if (g.blockSize <= 0 || g.headerSize < TableHeader::FixedSize)
        g = Geometry();
    return g;
}

void BlockPager::readHeaders()
{
    std::array<Geometry, 2> before = m_geometry;
    for (File f : {Db, Px}) {
        const int fd = m_fds[size_t(f)];
        if (fd < 0) {
            m_headers[size_t(f)].clear();
            m_sizes[size_t(f)] = 0;
            m_lengths[size_t(f)] = -1;
            m_geometry[size_t(f)] = Geometry();
            continue;
        }
        const int64_t actual = sizeOf(fd);
        // m_lengths keeps the real file length for checkLengths, while m_sizes is the size seen
        // through the journal overlay.
        m_lengths[size_t(f)] = actual;
        m_sizes[size_t(f)] = m_overlay.visibleSize(f == Db ? Journal::DbFile : Journal::PxFile, actual);
        // The fixed part is read first to learn the full header size, and the header is then read
        // again at that size.
        const QByteArray fixed = readRaw(f, 0, std::min<int64_t>(TableHeader::FixedSize, m_sizes[size_t(f)]));
        int headerSize = TableHeader::headerSizeOf(fixed);
        headerSize = int(std::clamp<int64_t>(headerSize, TableHeader::FixedSize, m_sizes[size_t(f)]));
        m_headers[size_t(f)] = readRaw(f, 0, std::min<int64_t>(headerSize, m_sizes[size_t(f)]));
        m_geometry[size_t(f)] = geometryOf(f);
    }
    // A changed block size, header size or key changes where blocks lie or how they unscramble, so
    // every cached block is discarded.
    for (File f : {Db, Px})
        if (before[size_t(f)].blockSize != m_geometry[size_t(f)].blockSize
            || before[size_t(f)].headerSize != m_geometry[size_t(f)].headerSize
            || before[size_t(f)].key != m_geometry[size_t(f)].key) {
            dropAll();
            break;
        }
    // Link slots are indexed by block number, which starts at 1, hence the extra slot.
    const size_t links = size_t(std::max(0, m_geometry[Db].fileBlocks)) + 1;
    if (m_links.size() < links) {
        m_links.resize(links);
        m_linkValid.resize(links, false);
    }
}

QByteArray BlockPager::header(File file) const
{
    QMutexLocker locker(&m_mutex);
    return m_headers[size_t(file)];
}

int64_t BlockPager::fileSize(File file) const
{
    QMutexLocker locker(&m_mutex);
    return m_sizes[size_t(file)];
}

BlockPager::Block BlockPager::cached(File file, int number) const
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_cache.find(keyOf(file, number));
    if (it == m_cache.end())
        return nullptr;
    // Moving the entry to the front of the LRU list changes bookkeeping only, so a lookup made
    // through a const pager still does it.
    auto *self = const_cast<BlockPager *>(this);
    self->m_lru.splice(self->m_lru.begin(), self->m_lru, it->second.lru);
    return it->second.block;
}

BlockPager::Block BlockPager::load(File file, int number, int readAhead)
{
    QMutexLocker locker(&m_mutex);
    const Geometry g = m_geometry[size_t(file)];
    // Block numbers start at 1; with no usable geometry no block can be placed in the file.
    if (g.blockSize <= 0 || number < 1 || number > TableHeader::MaxBlocks)
        throw ParadoxError(ErrorCode::CorruptFile,
                           QStringLiteral("Block %1 of %2 cannot be read").arg(number).arg(m_path));
    const auto hit = m_cache.find(keyOf(file, number));
    if (hit != m_cache.end()) {
        m_lru.splice(m_lru.begin(), m_lru, hit->second.lru);
        return hit->second.block;
    }
    int count = 1;
    // A read-ahead is limited to a quarter of the budget. Example: an 8 MiB budget with 4 KiB
    // blocks allows 8388608 / 4096 / 4 = 512 blocks.
    const int64_t budgetBlocks = std::max<int64_t>(1, m_budget / g.blockSize / 4);
    // The run stops at the first block that is already cached, so a read never replaces a cached
    // copy.
    while (count < readAhead && count < budgetBlocks && number + count <= g.fileBlocks
           && !m_cache.count(keyOf(file, number + count)))
        ++count;
    // Block n starts after the header, at headerSize + (n - 1) * blockSize.
    std::vector<QByteArray> blocks = readBlocks(file, int64_t(g.headerSize) + int64_t(number - 1) * g.blockSize,
                                                g.blockSize, count);
    Block first;
    for (int i = 0; i < count; ++i) {
        auto block = std::make_shared<QByteArray>(std::move(blocks[size_t(i)]));
        // Each block is unscrambled with its own number, and the cache stores only unscrambled
        // bytes.
        if (g.key)
            Encryption::unscrambleBlock(reinterpret_cast<unsigned char *>(block->data()), g.blockSize, g.key, number + i);
        if (i == 0)
            first = block;
        insert(file, number + i, block);
    }
    // Eviction may drop blocks just read, but first stays alive through the reference returned to
    // the caller.
    evict();
    return first;
}

BlockPager::Link BlockPager::link(int number)
{
    QMutexLocker locker(&m_mutex);
    return linkLocked(number);
}

BlockPager::Link BlockPager::linkLocked(int number)
{
    const Geometry g = m_geometry[Db];
    if (number < 1 || number > TableHeader::MaxBlocks || g.blockSize <= 0)
        return Link();
    if (size_t(number) >= m_links.size()) {
        m_links.resize(size_t(number) + 1);
        m_linkValid.resize(size_t(number) + 1, false);
    }
    if (m_linkValid[size_t(number)])
        return m_links[size_t(number)];
    QByteArray head;
    const auto it = m_cache.find(keyOf(Db, number));
    // A cached block is already unscrambled, so its first 6 bytes are the links as they are.
    if (it != m_cache.end()) {
        head = it->second.block->left(6);
    } else {
        // Only the first 256 bytes of the block are read, not the whole block; past the end of the
        // file they read as zeros, giving an empty Link.
        head = readRaw(Db, int64_t(g.headerSize) + int64_t(number - 1) * g.blockSize, 256);
        if (g.key)
            Encryption::unscrambleChunk(reinterpret_cast<unsigned char *>(head.data()), g.key & 0xFF,
                                        (g.key >> 8) & 0xFF, 0, number & 0xFF);
    }
    const auto *p = reinterpret_cast<const unsigned char *>(head.constData());
    // addDataSize is signed; a negative value makes patchedDirectory give up.
    Link l{le16(p), le16(p + 2), int16_t(le16(p + 4))};
    m_links[size_t(number)] = l;
    m_linkValid[size_t(number)] = true;
    return l;
}

void BlockPager::publish(uint64_t generation, const std::map<int, QByteArray> &dbBlocks,
                         const std::map<int, QByteArray> &pxBlocks, const QByteArray &dbHeader,
                         const QByteArray &pxHeader, std::shared_ptr<const BlockDirectory> directory)
{
    QMutexLocker locker(&m_mutex);
    // The overlay is cleared because the published commit is now what the files hold.
    m_overlay = Journal::Overlay();
    m_headers[Db] = dbHeader;
    if (!pxHeader.isEmpty())
        m_headers[Px] = pxHeader;
    const std::array<Geometry, 2> before = m_geometry;
    for (File f : {Db, Px}) {
        m_sizes[size_t(f)] = sizeOf(m_fds[size_t(f)]);
        // As in readHeaders, an absent file's length is -1.
        m_lengths[size_t(f)] = m_fds[size_t(f)] >= 0 ? m_sizes[size_t(f)] : -1;
        m_geometry[size_t(f)] = geometryOf(f);
    }
    if (before[Db].blockSize != m_geometry[Db].blockSize || before[Px].blockSize != m_geometry[Px].blockSize)
        dropAll();
    const size_t links = size_t(std::max(0, m_geometry[Db].fileBlocks)) + 1;
    if (m_links.size() < links) {
        m_links.resize(links);
        m_linkValid.resize(links, false);
    }
    // insert marks the block's link stale, so the link is set after the insert, taken from the
    // committed bytes.
    for (const auto &[number, bytes] : dbBlocks) {
        // Committed blocks go straight into the cache, so readers in this process never read them
        // back from the file.
        insert(Db, number, std::make_shared<QByteArray>(bytes));
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
        m_links[size_t(number)] = Link{le16(p), le16(p + 2), int16_t(le16(p + 4))};
        m_linkValid[size_t(number)] = true;
    }
    for (const auto &[number, bytes] : pxBlocks)
        insert(Px, number, std::make_shared<QByteArray>(bytes));
    evict();
    // Taking the commit's generation lets the next synchronize see this pager as up to date and
    // return early.
    m_generation = generation;
    ++m_epoch;
    m_loaded = true;
    m_directory = std::move(directory);
    m_directoryEpoch = m_epoch;
}

std::shared_ptr<const BlockDirectory> BlockPager::directory(uint64_t epoch) const
{
    QMutexLocker locker(&m_mutex);
    // A directory is handed out only if the caller's epoch is current and the directory was set in
    // this epoch; otherwise the caller gets null and builds one.
    return epoch == m_epoch && m_directoryEpoch == m_epoch ? m_directory : nullptr;
}

void BlockPager::setDirectory(uint64_t epoch, std::shared_ptr<const BlockDirectory> directory)
{
    QMutexLocker locker(&m_mutex);
    // A directory built before a later synchronize or publish describes an older table and is
    // discarded.
    if (epoch != m_epoch)
        return;
    m_directory = std::move(directory);
    m_directoryEpoch = epoch;
}

void BlockPager::setCacheBudget(int64_t bytes)
{
    QMutexLocker locker(&m_mutex);
    // The budget is at least 64 KiB whatever the caller asks for.
    m_budget = std::max<int64_t>(bytes, 64 * 1024);
    evict();
}

int64_t BlockPager::cachedBytes() const
{
    QMutexLocker locker(&m_mutex);
    return m_cached;
}

void BlockPager::insert(File file, int number, Block block)
{
    const uint32_t key = keyOf(file, number);
    // Dropping the old entry first keeps m_cached and the LRU list from counting the same key
    // twice.
    drop(file, number);
    if (file == Db && size_t(number) < m_linkValid.size())
        m_linkValid[size_t(number)] = false;
    m_lru.push_front(key);
    m_cached += block->size();
    m_cache[key] = Entry{std::move(block), m_lru.begin()};
}

void BlockPager::drop(File file, int number)
{
    const auto it = m_cache.find(keyOf(file, number));
    if (it != m_cache.end()) {
        m_cached -= it->second.block->size();
        m_lru.erase(it->second.lru);
        m_cache.erase(it);
    }
    // A Db block's cached link is stale once its bytes may have changed, even when the block was
    // not in the cache.
    if (file == Db && number >= 0 && size_t(number) < m_linkValid.size())
        m_linkValid[size_t(number)] = false;
}

void BlockPager::dropAll()
{
    m_cache.clear();
    m_lru.clear();
    m_cached = 0;
    // The link vectors keep their size; only their valid flags are cleared.
    std::fill(m_linkValid.begin(), m_linkValid.end(), false);
}

void BlockPager::evict()
{
    // The least recently used blocks go; a block a reader still holds stays alive with it.
    while (m_cached > m_budget && m_lru.size() > 1) {
        const uint32_t key = m_lru.back();
        const auto it = m_cache.find(key);
        Q_ASSERT(it != m_cache.end());
        m_cached -= it->second.block->size();
        m_cache.erase(it);
        m_lru.pop_back();
    }
}

} // namespace hv::paradox
