/*
 * Implements the lock file's byte-range locks and its commit log with fcntl open-file-description
 * locks and positioned reads and writes. open or openForReading must come first: every other call
 * uses the descriptor they set, and close gives it up together with every lock taken through it. A
 * committing writer calls recordCommit, which fills a change slot and then the generation. A
 * reader compares generations and calls changesBetween to learn which blocks to re-read, and gets
 * nothing back once the slots have been reused.
 */
#include "platform/dbengine/paradox/LockFile.h"

#include "platform/dbengine/paradox/ParadoxError.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace hv::paradox {

namespace {

// Builds an fcntl lock over an absolute byte range from the start of the file. Under fcntl rules a
// length of 0 would reach to the end of the file.
struct flock makeLock(short type, int64_t offset, int64_t length)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(length);
    fl.l_pid = 0; // required for OFD locks
    return fl;
}

// Little-endian: the loop starts at the most significant byte and shifts it up as each lower byte
// is added, so bytes 01 00 00 00 00 00 00 00 read as 1.
uint64_t get64(const unsigned char *p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

void put64(unsigned char *p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Two-byte little-endian helpers; put16 stores only the low 16 bits of its argument.
uint16_t get16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }
void put16(unsigned char *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }

} // namespace

LockFile::~LockFile()
{
    close();
}

void LockFile::open(const QString &path)
{
    close();
    const QByteArray native = QFile::encodeName(path);
    // O_CREAT lets the first opener create the file; its mode is still narrowed by the process
    // umask.
    m_fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0)
        throw ParadoxError(ErrorCode::WriteFailure,
                           QStringLiteral("Cannot open lock file %1: %2")
                               .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    m_path = path;
    m_writable = true;
}

bool LockFile::openForReading(const QString &path)
{
    close();
    const QByteArray native = QFile::encodeName(path);
    m_fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    m_path = path;
    m_writable = false;
    return true;
}

void LockFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases every lock of this description
    m_fd = -1;
    m_writable = false;
}

bool LockFile::tryLock(int64_t offset, Mode mode, int64_t length)
{
    struct flock fl = makeLock(mode == Mode::Shared ? F_RDLCK : F_WRLCK, offset, length);
    // A conflicting lock held elsewhere makes F_OFD_SETLK fail with EAGAIN or EACCES, which
    // becomes false; any other error throws.
    if (::fcntl(m_fd, F_OFD_SETLK, &fl) == 0)
        return true;
    if (errno == EAGAIN || errno == EACCES)
        return false;
    throw ParadoxError(ErrorCode::WriteFailure,
                       QStringLiteral("Lock on %1 failed: %2")
                           .arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
}

void LockFile::lock(int64_t offset, Mode mode, int64_t length)
{
    struct flock fl = makeLock(mode == Mode::Shared ? F_RDLCK : F_WRLCK, offset, length);
    // The blocking wait is retried when a signal interrupts it (EINTR); any other error throws.
    while (::fcntl(m_fd, F_OFD_SETLKW, &fl) != 0) {
        if (errno != EINTR)
            throw ParadoxError(ErrorCode::WriteFailure,
                               QStringLiteral("Lock on %1 failed: %2")
                                   .arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

void LockFile::unlock(int64_t offset, int64_t length)
{
    struct flock fl = makeLock(F_UNLCK, offset, length);
    ::fcntl(m_fd, F_OFD_SETLK, &fl);
}

bool LockFile::isLockedElsewhere(int64_t offset, Mode mode, int64_t length) const
{
    struct flock fl = makeLock(mode == Mode::Shared ? F_RDLCK : F_WRLCK, offset, length);
    // F_OFD_GETLK rewrites fl with a conflicting lock, or sets its type to F_UNLCK when there is
    // none; a failed call counts as no conflict.
    if (::fcntl(m_fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

uint64_t LockFile::generation() const
{
    unsigned char b[8] = {};
    // Returns 0 when nothing is open or the file is shorter than 16 bytes, as a freshly created
    // lock file is.
    if (m_fd < 0 || ::pread(m_fd, b, 8, GenerationOffset) != 8)
        return 0;
    return get64(b);
}

void LockFile::setGeneration(uint64_t value)
{
    unsigned char b[8];
    put64(b, value);
    if (::pwrite(m_fd, b, 8, GenerationOffset) != 8)
        throw ParadoxError(ErrorCode::WriteFailure,
                           QStringLiteral("Cannot write lock file %1").arg(m_path));
}

void LockFile::recordCommit(uint64_t generation, const ChangeSet &changes)
{
    // Zeroed first, so the bytes past the listed block numbers are 0.
    unsigned char slot[SlotSize] = {};
    put64(slot, generation);
    const size_t total = changes.dbBlocks.size() + changes.pxBlocks.size();
    // More than SlotCapacity (249) numbers do not fit: 200 .DB blocks plus 60 .PX blocks make 260,
    // so the slot only flags that everything changed.
    const bool everything = changes.everything || total > size_t(SlotCapacity);
    slot[8] = everything ? 1 : 0;
    if (!everything) {
        put16(slot + 10, uint32_t(changes.dbBlocks.size()));
        put16(slot + 12, uint32_t(changes.pxBlocks.size()));
        unsigned char *p = slot + 14;
        for (uint16_t b : changes.dbBlocks) {
            put16(p, b);
            p += 2;
        }
        for (uint16_t b : changes.pxBlocks) {
            put16(p, b);
            p += 2;
        }
    }
    // Generation 70 goes to slot 70 % 64 = 6, at 4096 + 6 * 512 = 7168, over whatever generation 6
    // left there.
    const int64_t at = ChangeLogOffset + int64_t(generation % ChangeSlots) * SlotSize;
    if (::pwrite(m_fd, slot, SlotSize, at) != SlotSize)
        throw ParadoxError(ErrorCode::WriteFailure,
                           QStringLiteral("Cannot write lock file %1").arg(m_path));
    // The slot is written before the generation, so the generation never names a commit whose slot
    // is not yet written.
    setGeneration(generation);
}

std::optional<LockFile::ChangeSet> LockFile::changesBetween(uint64_t from, uint64_t to) const
{
    // from == to gives an empty set. A gap of more than 64 commits, e.g. from 10 to 80, cannot be
    // answered because those slots have been reused.
    if (to < from || to - from > uint64_t(ChangeSlots) || m_fd < 0)
        return std::nullopt;
    ChangeSet all;
    // The sets merge and sort the block numbers of all the commits, so a block changed twice is
    // listed once.
    std::set<uint16_t> db, px;
    for (uint64_t g = from + 1; g <= to; ++g) {
        unsigned char slot[SlotSize];
        const int64_t at = ChangeLogOffset + int64_t(g % ChangeSlots) * SlotSize;
        // A slot whose stored generation differs from g was overwritten by a later commit or never
        // written.
        if (::pread(m_fd, slot, SlotSize, at) != SlotSize || get64(slot) != g)
            return std::nullopt;
        // A flagged slot marks the whole result, but the remaining slots are still checked.
        if (slot[8] & 1) {
            all.everything = true;
            continue;
        }
        const int dbCount = get16(slot + 10);
        const int pxCount = get16(slot + 12);
        // Counts past the slot's capacity mean the slot cannot be read as written.
        if (dbCount + pxCount > SlotCapacity)
            return std::nullopt;
        const unsigned char *p = slot + 14;
        for (int i = 0; i < dbCount; ++i, p += 2)
            db.insert(get16(p));
        for (int i = 0; i < pxCount; ++i, p += 2)
            px.insert(get16(p));
    }
    all.dbBlocks.assign(db.begin(), db.end());
    all.pxBlocks.assign(px.begin(), px.end());
    return all;
}

} // namespace hv::paradox
