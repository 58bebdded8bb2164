#pragma once
// The lock file beside a table, <TABLE>.LCK. Its locks are open-file-description locks
// (fcntl F_OFD_*) on byte ranges of it, so the kernel drops a process's locks when it dies
// and a crash never leaves a table locked. Besides the locks it carries the commit
// generation and a short log of which blocks the recent commits changed, so that other
// programs re-read only those blocks.
//
// Byte map:
//   0                  the table is open: shared by every opener, exclusive for an
//                      exclusive open
//   1                  the commit lock: exclusive from a writer's first change until its
//                      commit or discard, so that writers take turns and each one changes
//                      current data
//   2                  the files lock: exclusive only while a commit writes the journal
//                      and the table's files; shared while a reader reads blocks or the
//                      header, so that no reader ever sees half a commit
//   8..15              the commit generation (u64 LE), raised by every commit (the
//                      header's own counter wraps at 256)
//   4096 + 512 * s     change slot s of 64: the commit of generation g writes slot g % 64:
//                        u64 generation, u8 flags (1: everything changed), u8 0,
//                        u16 count of .DB blocks, u16 count of .PX blocks,
//                        then the block numbers (u16 each, .DB ones first), 249 at most
//                      A reader that is further behind than the slots reach, or that
//                      finds a slot flagged, re-reads the header and drops every cached
//                      block.
//   RecordBase + id    one byte per locked record. The id names the record, not its
//                      place (RecordIdentity.h): in a keyed table a hash of its key, in
//                      an unkeyed table a hash of its data block and its bytes, which stay
//                      the same while other records of the block come and go (records of
//                      an unkeyed table never move to another block). Two identical
//                      records of one block share a lock: locking one locks both.
//
// The generation and the change slots are written under the files lock and read under
// it. The file is not synced: after a machine crash every process starts afresh.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace hv::paradox {

class LockFile
{
public:
    static constexpr int64_t OpenByte = 0;
    static constexpr int64_t CommitByte = 1;
    static constexpr int64_t FilesByte = 2;
    static constexpr int64_t GenerationOffset = 8;
    static constexpr int64_t ChangeLogOffset = 4096;
    static constexpr int ChangeSlots = 64;
    static constexpr int SlotSize = 512;
    static constexpr int SlotCapacity = (SlotSize - 14) / 2;
    static constexpr int64_t RecordBase = int64_t(1) << 20;

    // The blocks one commit (or several) changed.
    struct ChangeSet
    {
        bool everything = false;
        std::vector<uint16_t> dbBlocks;
        std::vector<uint16_t> pxBlocks;
    };

    LockFile() = default;
    ~LockFile();
    LockFile(const LockFile &) = delete;
    LockFile &operator=(const LockFile &) = delete;

    // Opens (creating when needed) the lock file. Throws ParadoxError on failure.
    void open(const QString &path);
    // Opens an existing lock file for reading only (shared locks and the generation);
    // false when there is none or it cannot be read. Never creates or writes.
    bool openForReading(const QString &path);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    bool isWritable() const { return m_writable; }
    QString path() const { return m_path; }

    enum class Mode { Shared, Exclusive };
    // Non-blocking: false when another holder conflicts.
    bool tryLock(int64_t offset, Mode mode, int64_t length = 1);
    // Blocking.
    void lock(int64_t offset, Mode mode, int64_t length = 1);
    void unlock(int64_t offset, int64_t length = 1);
    // True when another open file description holds a lock that conflicts with `mode`.
    bool isLockedElsewhere(int64_t offset, Mode mode, int64_t length = 1) const;

    uint64_t generation() const;
    void setGeneration(uint64_t value);

    // Writes the change slot of `generation`, then the generation itself.
    void recordCommit(uint64_t generation, const ChangeSet &changes);
    // The union of the changes of the commits after `from` up to `to`; nothing when the
    // slots no longer reach back that far.
    std::optional<ChangeSet> changesBetween(uint64_t from, uint64_t to) const;

private:
    int m_fd = -1;
    bool m_writable = false;
    QString m_path;
};

} // namespace hv::paradox
