#pragma once
// The lock file beside a table, <TABLE>.LCK. It carries no lock records of its own: every
// lock is an open-file-description lock (fcntl F_OFD_*) on a byte range of it, so the
// kernel drops a process's locks when it dies and a crash never leaves a table locked.
//
// Byte ranges:
//   0                  the table is open: shared by every opener, exclusive for an
//                      exclusive open
//   1                  the commit lock: exclusive while a post writes the files, shared
//                      while a reader loads them
//   8..15              a 64-bit commit generation, raised by every commit, so that other
//                      openers know when to reload (the header's own counter wraps at 256)
//   RecordBase + id    one byte per locked record; id is the record's identity (a hash
//                      of its key in keyed tables, its position in the others)

#include <QString>
#include <cstdint>

namespace hv::paradox {

class LockFile
{
public:
    static constexpr int64_t OpenByte = 0;
    static constexpr int64_t CommitByte = 1;
    static constexpr int64_t GenerationOffset = 8;
    static constexpr int64_t RecordBase = int64_t(1) << 20;

    LockFile() = default;
    ~LockFile();
    LockFile(const LockFile &) = delete;
    LockFile &operator=(const LockFile &) = delete;

    // Opens (creating when needed) the lock file. Throws ParadoxError on failure.
    void open(const QString &path);
    void close();
    bool isOpen() const { return m_fd >= 0; }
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

private:
    int m_fd = -1;
    QString m_path;
};

} // namespace hv::paradox
