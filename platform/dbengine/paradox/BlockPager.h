#pragma once
// The committed blocks of one table (.DB and .PX), read with pread block by block and
// kept in a small cache that every dataset of the process with the table open shares.
// The cache always shows the table as of one commit generation: blocks are read only
// under the files lock of the lock file (LockFile.h) and after the generation was
// checked, and when it moved the blocks the newer commits changed are dropped (the lock
// file lists them; when it no longer does, every block is dropped and the headers are
// read again). Memory is the cache's budget, whatever the table's size.
//
// It knows nothing of records or keys: TableFile reads and writes through it, and
// keeps its own uncommitted changes over it until they are committed, when it hands the
// written blocks back with publish().
//
// A pending journal of a writer that died is not written back here: its old bytes (or
// redo images) are laid over what is read (Journal::Overlay) until a writer recovers the
// table, so that read-only opens see the table whole too.

#include "platform/dbengine/paradox/Journal.h"
#include "platform/dbengine/paradox/LockFile.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace hv::paradox {

class BlockDirectory;

class BlockPager
{
public:
    enum File { Db = 0, Px = 1 };
    using Block = std::shared_ptr<const QByteArray>;

    // The pager of the table `dbPath` shared in this process; made (opening the files
    // for reading) when no open table uses it. Throws ParadoxError when the .DB cannot
    // be opened.
    static std::shared_ptr<BlockPager> forTable(const QString &dbPath);
    ~BlockPager();
    BlockPager(const BlockPager &) = delete;
    BlockPager &operator=(const BlockPager &) = delete;

    QString path() const { return m_path; }

    // The commit generation the cache shows, and a number raised whenever what the
    // cache shows changes (a newer generation, a journal laid over or taken away).
    uint64_t generation() const;
    uint64_t epoch() const;
    bool isLoaded() const;

    // Brings the cache up to the generation in `lock`. The caller holds the files lock
    // of `lock`, shared or exclusive, or has no lock file (a read-only open of a table
    // nobody writes), in which case the first call alone reads the headers. Throws
    // ParadoxError(CorruptFile) for a pending journal that does not fit the table.
    void synchronize(LockFile &lock);
    // Drops everything when, with no newer commit in `lock`, the .DB or the .PX no
    // longer has the length the cache last saw: a file cut short or replaced behind the
    // lock file's back is read afresh (and a damaged one then reported) instead of
    // served from the cache. Called under the files lock, as synchronize() is.
    void checkLengths(LockFile &lock);
    // Drops every cached block and reads the headers again at the next synchronize().
    void invalidateAll();

    // Committed header bytes (up to the header size the file claims, at most 64 KB).
    QByteArray header(File file) const;
    int64_t fileSize(File file) const;

    // A cached block, or null. Blocks are unscrambled and as long as the block size;
    // bytes the file does not hold read as zeros.
    Block cached(File file, int number) const;
    // Reads a block (and up to `readAhead` - 1 following blocks not cached yet, which
    // sequential scans then find cached). The caller synchronized under the files lock.
    Block load(File file, int number, int readAhead = 1);

    // The chain links of a .DB block (from its 6-byte header) without reading the block
    // whole. The caller synchronized under the files lock.
    struct Link
    {
        uint16_t next = 0;
        uint16_t prev = 0;
        int16_t addDataSize = 0;
    };
    Link link(int number);

    // After this process committed generation `generation`: the written blocks
    // (unscrambled), the new headers and the block directory as the writer has it.
    void publish(uint64_t generation, const std::map<int, QByteArray> &dbBlocks,
                 const std::map<int, QByteArray> &pxBlocks, const QByteArray &dbHeader,
                 const QByteArray &pxHeader, std::shared_ptr<const BlockDirectory> directory);

    // The block directory of the generation shown, shared by the datasets; null until
    // one of them built it for the current epoch.
    std::shared_ptr<const BlockDirectory> directory(uint64_t epoch) const;
    void setDirectory(uint64_t epoch, std::shared_ptr<const BlockDirectory> directory);

    // Budget of the block cache in bytes (4 MB unless changed).
    void setCacheBudget(int64_t bytes);
    int64_t cachedBytes() const;

    // Read-only descriptors of the files (-1 when absent), for the journal's checks.
    Journal::Files files() const;
    // The pending journal laid over what is read (empty when none); the BLOb file reads
    // through it too.
    const Journal::Overlay *overlay() const { return &m_overlay; }

private:
    struct Geometry
    {
        int headerSize = 0;
        int blockSize = 0;
        uint32_t key = 0;
        int fileBlocks = 0;
    };
    struct Entry
    {
        Block block;
        std::list<uint32_t>::iterator lru;
    };

    BlockPager() = default;
    static uint32_t keyOf(File file, int number) { return uint32_t(file) << 16 | uint32_t(number); }
    void readHeaders();
    Geometry geometryOf(File file) const;
    Link linkLocked(int number);
    // `old` with the counts of the `changed` blocks read again; null when the chain
    // itself changed or the counts do not add up to the header's.
    std::shared_ptr<const BlockDirectory> patchedDirectory(const BlockDirectory &old, const std::vector<uint16_t> &changed);
    void drop(File file, int number);
    void dropAll();
    void insert(File file, int number, Block block);
    void evict();
    // A failed read of the table's file at byte `at`, with the system's reason (errno).
    [[noreturn]] void throwReadFailure(int64_t at) const;
    QByteArray readRaw(File file, int64_t offset, int64_t length) const;
    std::vector<QByteArray> readBlocks(File file, int64_t offset, int blockSize, int count) const;

    mutable QMutex m_mutex;
    QString m_path;
    QString m_journalPath;
    std::array<int, 2> m_fds{{-1, -1}};
    int m_mbFd = -1;
    std::array<QByteArray, 2> m_headers;
    std::array<Geometry, 2> m_geometry;
    std::array<int64_t, 2> m_sizes{{0, 0}};
    std::array<int64_t, 2> m_lengths{{-1, -1}}; // the files' real lengths when last read
    // Changed under m_mutex; read without it by epoch() and isLoaded(), which every
    // record read asks.
    std::atomic<bool> m_loaded = false;
    uint64_t m_generation = 0;
    std::atomic<uint64_t> m_epoch = 1;
    Journal::Overlay m_overlay;
    std::unordered_map<uint32_t, Entry> m_cache;
    std::list<uint32_t> m_lru; // most recent first
    int64_t m_cached = 0;
    int64_t m_budget = 4 * 1024 * 1024;
    std::vector<Link> m_links;
    std::vector<bool> m_linkValid;
    std::shared_ptr<const BlockDirectory> m_directory;
    uint64_t m_directoryEpoch = 0;
};

} // namespace hv::paradox
