/*
 * Makes a commit to a table's .DB, .PX and .MB files recoverable through a journal file that holds
 * the old bytes of every write, and new bytes for .PX and .MB when the commit syncs. commit writes
 * and optionally syncs the journal before any table byte changes, then writes the table, then
 * rewrites the one state byte to Empty or Complete. parse checks a journal against the open files,
 * overlay lets readers see the table as recovery would leave it without writing to it, and recover
 * rolls the files forward or back and then empties the state. A hook, when set, gets a running
 * step count after each stage of a commit.
 */
#include "platform/dbengine/paradox/Journal.h"

#include "platform/dbengine/paradox/ParadoxError.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hv::paradox {

namespace {

// Both magics are eight bytes with no terminator; commit only ever writes the V2 form, and the V1
// form is only read.
const char MagicV2[8] = {'H', 'V', 'P', 'X', 'J', 'N', 'L', '2'};
const char MagicV1[8] = {'H', 'V', 'P', 'X', 'J', 'N', 'L', '1'};
// V2 header, little-endian: magic 0..7, state byte 8, flags byte 9, entry count 12, body length
// 16, the three old file lengths at 24, 32 and 40 (-1 for an untouched file), checksum 48, boot id
// 56..71.
constexpr int HeaderSize = 80;
constexpr int BootIdOffset = 56;
// Entry header: file 0, flags 1 (bit 0: redo bytes follow), old-byte count 4, write length 8,
// offset 16, hash of the new bytes 24; the old bytes and then any redo bytes follow it.
constexpr int EntryHeaderSize = 32;
constexpr int StateOffset = 8;
constexpr int FlagsOffset = 9;
// The commit was not synced: the table's files may hold writes of it and of the commits
// before it that are not on disk yet.
constexpr uint8_t DeferredFlag = 1;

// One hook for the whole process, held in a function-local static.
std::function<void(int)> &stepHook()
{
    static std::function<void(int)> hook;
    return hook;
}

// Fixed little-endian encodings, so the byte layout does not depend on the host's byte order.
void put32(char *p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = char(v >> (8 * i)); }
void put64(char *p, uint64_t v) { for (int i = 0; i < 8; ++i) p[i] = char(v >> (8 * i)); }
uint32_t get32(const char *p)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(p[i]);
    return v;
}
uint64_t get64(const char *p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | uint8_t(p[i]);
    return v;
}

// A 64-bit hash taken eight bytes at a time (the journal's checksum and the images'
// hashes are over tens of kilobytes at every post). Chained: the result of one call can
// seed the next.
uint64_t hash64(uint64_t h, const char *p, qsizetype n)
{
    // The length is folded in first, so inputs that differ only by trailing zero bytes still hash
    // apart. Full words are read with memcpy in host byte order; the last 0 to 7 bytes are packed
    // little-endian into one final word.
    constexpr uint64_t Mul = 0x9E3779B97F4A7C15ull;
    h ^= uint64_t(n) * Mul;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * Mul;
        h ^= h >> 29;
    }
    uint64_t tail = 0;
    for (qsizetype k = 0; i + k < n; ++k)
        tail |= uint64_t(uint8_t(p[i + k])) << (8 * k);
    h = (h ^ tail) * Mul;
    h ^= h >> 32;
    return h;
}

// 32-bit FNV-1a, used only for the trailer of V1 journals.
uint32_t fnv32(const char *p, qsizetype n)
{
    uint32_t h = 2166136261u;
    for (qsizetype i = 0; i < n; ++i) {
        h ^= uint8_t(p[i]);
        h *= 16777619u;
    }
    return h;
}

// The message takes strerror of whatever errno holds when this is called.
[[noreturn]] void ioFailure(const QString &what)
{
    throw ParadoxError(ErrorCode::WriteFailure,
                       QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno))));
}

void writeAll(int fd, const char *data, qsizetype length, int64_t offset)
{
    // pwrite leaves the file position alone; the loop goes on after short writes and retries on
    // EINTR.
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(length), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ioFailure(QStringLiteral("Write failed"));
        }
        data += n;
        length -= n;
        offset += n;
    }
}

// Up to `length` bytes at `offset`; fewer at the end of the file.
QByteArray readAt(int fd, int64_t offset, qsizetype length)
{
    // The buffer starts at full length and is cut to what was read, so a short result means the
    // end of the file; callers compare its size with what they expected.
    QByteArray out(length, '\0');
    qsizetype done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, out.data() + done, size_t(length - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw ParadoxError(ErrorCode::ReadFailure,
                               QStringLiteral("Read failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        }
        if (n == 0)
            break;
        done += n;
    }
    out.resize(done);
    return out;
}

// A negative descriptor or a failed fstat gives -1, which the callers treat as a file the commit
// does not involve.
int64_t sizeOf(int fd)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return -1;
    return int64_t(st.st_size);
}

// Set back to 0 at every commit, so the hook sees 1, 2, 3... within each commit.
int &stepCounter()
{
    static int counter = 0;
    return counter;
}

// The running system's boot: a journal of this boot was written by a system whose page
// cache still holds every write it made.
QByteArray bootId()
{
    // Read once per process. The hyphens are dropped so the hex text decodes to raw bytes, and the
    // result is padded or cut to exactly 16 bytes to fit the header field at offset 56.
    static const QByteArray id = [] {
        QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        QByteArray text;
        if (f.open(QIODevice::ReadOnly))
            text = f.readAll().trimmed();
        QByteArray raw = QByteArray::fromHex(text.replace('-', ""));
        raw.resize(16, '\0');
        return raw;
    }();
    return id;
}

void step()
{
    // Does nothing unless a hook is set.
    if (stepHook())
        stepHook()(++stepCounter());
}

void syncFile(int fd, const char *what)
{
    // fdatasync flushes data and length; a negative descriptor is skipped, so files a table does
    // not have pass.
    if (fd >= 0 && ::fdatasync(fd) != 0)
        ioFailure(QString::fromLatin1(what));
}

const char *fileName(int file)
{
    // For messages only: any index other than the .DB and .PX ones is named .MB.
    switch (file) {
    case Journal::DbFile: return ".DB";
    case Journal::PxFile: return ".PX";
    default: return ".MB";
    }
}

[[noreturn]] void doesNotFit(const QString &path, int entry, int64_t at, const QString &why)
{
    // Always throws and leaves the journal as it is, so recovery stops instead of writing bytes
    // into files they may not belong to.
    throw ParadoxError(ErrorCode::CorruptFile,
                       QStringLiteral("Journal %1 does not fit its table (entry %2 at byte %3): %4; "
                                      "it is left in place")
                           .arg(QFileInfo(path).fileName())
                           .arg(entry)
                           .arg(at)
                           .arg(why));
}

Journal::Image parseV1(const QString &path, const QByteArray &j, const Journal::Files &fds)
{
    Journal::Image image;
    // A V1 journal has a 4-byte FNV-1a over everything before it at its end; a mismatch means it
    // was never fully written, and the returned image keeps its default state.
    if (j.size() < 16 || get32(j.constData() + j.size() - 4) != fnv32(j.constData(), j.size() - 4))
        return image; // never completely written: the files were not touched
    image.state = Journal::State::Pending;
    const char *p = j.constData() + 8;
    const char *end = j.constData() + j.size() - 4;
    const uint32_t count = get32(p);
    p += 4;
    // Every entry needs at least 21 bytes, so the count is bounded before the loop: 100 bytes
    // after the count allow at most 4 entries.
    if (count > uint32_t((end - p) / 21))
        doesNotFit(path, 0, 8, QStringLiteral("%1 entries cannot fit %2 bytes").arg(count).arg(j.size()));
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t at = p - j.constData();
        if (end - p < 21)
            doesNotFit(path, int(i), at, QStringLiteral("entry cut short"));
        const int file = uint8_t(p[0]);
        const int64_t oldSize = int64_t(get64(p + 1));
        const int64_t offset = int64_t(get64(p + 9));
        const uint32_t len = get32(p + 17);
        p += 21;
        if (file >= Journal::FileCount)
            doesNotFit(path, int(i), at, QStringLiteral("names file %1").arg(file));
        if (len > uint32_t(end - p))
            doesNotFit(path, int(i), at, QStringLiteral("%1 bytes do not fit the journal").arg(len));
        // Without a descriptor the recorded length stands in as the file's size, so only its sign
        // is checked.
        const int64_t actual = fds[size_t(file)] >= 0 ? sizeOf(fds[size_t(file)]) : oldSize;
        if (oldSize < 0 || oldSize > actual)
            doesNotFit(path, int(i), at, QStringLiteral("old length %1 of the %2 file, which is %3 bytes long")
                                             .arg(oldSize).arg(QLatin1String(fileName(file))).arg(actual));
        if (offset < 0 || offset > oldSize || int64_t(len) > oldSize - offset)
            doesNotFit(path, int(i), at, QStringLiteral("bytes %1..%2 outside the old length %3")
                                             .arg(offset).arg(offset + len).arg(oldSize));
        Journal::Entry e;
        e.file = file;
        e.offset = offset;
        e.before = QByteArray(p, len);
        e.length = len;
        p += len;
        // Every entry of a file records its old length; the last one read stands.
        image.oldSizes[size_t(file)] = oldSize;
        image.entries.push_back(std::move(e));
    }
    return image;
}

// A missing or unreadable file gives an empty array, which parse treats as no journal.
QByteArray readJournalFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Rewrites only byte 8, which the checksum leaves out, so the journal still parses afterwards with
// its new state. A missing journal is left alone.
void setState(const QString &path, Journal::State state)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    const char byte = char(state);
    const ssize_t n = ::pwrite(fd, &byte, 1, StateOffset);
    ::close(fd);
    if (n != 1)
        ioFailure(QStringLiteral("Cannot write journal %1").arg(path));
}

} // namespace

uint64_t Journal::hash(const char *data, qsizetype length, uint64_t seed)
{
    return hash64(seed, data, length);
}

void Journal::setStepHook(std::function<void(int)> hook)
{
    stepHook() = std::move(hook);
}

Journal::State Journal::state(const QString &journalPath)
{
    // Reads only the first 16 bytes and checks no checksum: byte 8 equal to 1 is Pending, 2 is
    // Complete, any other value is Empty. A V1 journal needs its magic and 4-byte count, 12 bytes.
    const int fd = ::open(QFile::encodeName(journalPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return State::Empty;
    char head[16] = {};
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    if (n >= 9 && std::memcmp(head, MagicV2, 8) == 0) {
        const int s = uint8_t(head[StateOffset]);
        return s == 1 ? State::Pending : s == 2 ? State::Complete : State::Empty;
    }
    if (n >= 12 && std::memcmp(head, MagicV1, 8) == 0)
        return State::Pending; // the old format had no state: a journal there was pending
    return State::Empty;
}

bool Journal::pending(const QString &journalPath)
{
    if (state(journalPath) != State::Pending)
        return false;
    // Only a completely written journal counts.
    const Image image = read(journalPath, {{-1, -1, -1}});
    return image.state == State::Pending;
}

Journal::Image Journal::read(const QString &journalPath, const Files &fds)
{
    return parse(journalPath, readJournalFile(journalPath), fds);
}

Journal::Image Journal::parse(const QString &journalPath, const QByteArray &j, const Files &fds)
{
    Image image;
    if (j.size() >= 12 && std::memcmp(j.constData(), MagicV1, 8) == 0)
        return parseV1(journalPath, j, fds);
    // Too short or a wrong magic: an image in its default state, as if there were no journal.
    if (j.size() < HeaderSize || std::memcmp(j.constData(), MagicV2, 8) != 0)
        return image;
    const int stateByte = uint8_t(j[StateOffset]);
    if (stateByte == 0 || stateByte > 2)
        return image;
    const uint64_t bodyLength = get64(j.constData() + 16);
    // The file may run past the body, because the journal is rewritten in place over a longer one;
    // the stored length limits what the checksum covers.
    if (bodyLength > uint64_t(j.size() - HeaderSize))
        return image; // never completely written
    // Covers bytes 12..47 (count, body length, old lengths) and the body; the state, flags and
    // boot id stay outside it, so they can be rewritten alone.
    uint64_t sum = hash64(HashSeed, j.constData() + 12, 36);
    sum = hash64(sum, j.constData() + HeaderSize, qsizetype(bodyLength));
    if (sum != get64(j.constData() + 48))
        return image; // never completely written
    image.state = stateByte == 1 ? State::Pending : State::Complete;
    image.sameBoot = std::memcmp(j.constData() + BootIdOffset, bootId().constData(), 16) == 0;
    const uint32_t count = get32(j.constData() + 12);
    for (int f = 0; f < FileCount; ++f)
        image.oldSizes[size_t(f)] = int64_t(get64(j.constData() + 24 + 8 * f));

    // Every entry has at least a 32-byte header; the product is taken in 64 bits so a huge count
    // cannot wrap.
    if (uint64_t(count) * EntryHeaderSize > bodyLength)
        doesNotFit(journalPath, 0, HeaderSize,
                   QStringLiteral("%1 entries cannot fit a body of %2 bytes").arg(count).arg(bodyLength));
    std::array<int64_t, FileCount> actual{{-1, -1, -1}};
    for (int f = 0; f < FileCount; ++f) {
        actual[size_t(f)] = sizeOf(fds[size_t(f)]);
        const int64_t old = image.oldSizes[size_t(f)];
        if (old < -1)
            doesNotFit(journalPath, 0, 24 + 8 * f, QStringLiteral("negative old length of the %1 file")
                                                       .arg(QLatin1String(fileName(f))));
        // A real journal never makes a file longer: its old length is at most what the
        // file holds now (checked when the file's descriptor is known).
        if (old >= 0 && fds[size_t(f)] >= 0 && old > actual[size_t(f)])
            doesNotFit(journalPath, 0, 24 + 8 * f,
                       QStringLiteral("old length %1 of the %2 file, which is %3 bytes long")
                           .arg(old).arg(QLatin1String(fileName(f))).arg(actual[size_t(f)]));
    }
    const char *p = j.constData() + HeaderSize;
    const char *end = p + bodyLength;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t at = p - j.constData();
        if (end - p < EntryHeaderSize)
            doesNotFit(journalPath, int(i), at, QStringLiteral("entry cut short"));
        Entry e;
        e.file = uint8_t(p[0]);
        const int flags = uint8_t(p[1]);
        const uint32_t beforeLength = get32(p + 4);
        e.length = get32(p + 8);
        e.offset = int64_t(get64(p + 16));
        e.afterHash = get64(p + 24);
        e.hasRedo = flags & 1;
        p += EntryHeaderSize;
        if (e.file >= FileCount)
            doesNotFit(journalPath, int(i), at, QStringLiteral("names file %1").arg(e.file));
        // A length of -1 marks a file the commit did not touch, so an entry for it cannot be
        // genuine.
        const int64_t old = image.oldSizes[size_t(e.file)];
        if (old < 0)
            doesNotFit(journalPath, int(i), at, QStringLiteral("writes the %1 file, which the commit does not touch")
                                                     .arg(QLatin1String(fileName(e.file))));
        if (beforeLength > e.length)
            doesNotFit(journalPath, int(i), at, QStringLiteral("%1 old bytes for a write of %2").arg(beforeLength).arg(e.length));
        // Old bytes lie within the old length; a write past it (a new block) has none.
        if (e.offset < 0 || e.offset > (int64_t(1) << 40)
            || (beforeLength > 0 && (e.offset >= old || int64_t(beforeLength) > old - e.offset)))
            doesNotFit(journalPath, int(i), at, QStringLiteral("old bytes %1..%2 outside the old length %3")
                                                     .arg(e.offset).arg(e.offset + beforeLength).arg(old));
        // Taken in 64 bits, so two 32-bit lengths cannot wrap past the remaining body.
        const uint64_t need = uint64_t(beforeLength) + (e.hasRedo ? uint64_t(e.length) : 0);
        if (need > uint64_t(end - p))
            doesNotFit(journalPath, int(i), at, QStringLiteral("%1 bytes do not fit the journal").arg(need));
        e.before = QByteArray(p, beforeLength);
        p += beforeLength;
        if (e.hasRedo) {
            e.redo = QByteArray(p, e.length);
            p += e.length;
        }
        image.entries.push_back(std::move(e));
    }
    // A commit makes a file longer only by the blocks it adds at its end: no entry reaches
    // past the old length plus all the bytes the commit writes to that file.
    std::array<int64_t, FileCount> written{{0, 0, 0}};
    for (const Entry &e : image.entries)
        written[size_t(e.file)] += e.length;
    for (size_t i = 0; i < image.entries.size(); ++i) {
        const Entry &e = image.entries[i];
        const int64_t limit = image.oldSizes[size_t(e.file)] + written[size_t(e.file)];
        if (e.offset + int64_t(e.length) > limit)
            doesNotFit(journalPath, int(i), -1,
                       QStringLiteral("a write at %1 of %2 bytes reaches past what the commit can add to the %3 file")
                           .arg(e.offset).arg(e.length).arg(QLatin1String(fileName(e.file))));
    }
    return image;
}

bool Journal::reachedTable(const Image &image, const Files &fds)
{
    // True only when at least one .DB entry has a new-byte hash and every such entry's current
    // bytes are all present and match it; entries of other files are not looked at.
    bool any = false;
    for (const Entry &e : image.entries) {
        if (e.file != DbFile || e.afterHash == 0)
            continue;
        if (fds[DbFile] < 0)
            return false;
        const QByteArray now = readAt(fds[DbFile], e.offset, e.length);
        if (now.size() != qsizetype(e.length) || hash(now.constData(), now.size()) != e.afterHash)
            return false;
        any = true;
    }
    return any;
}

namespace {

bool canRollForward(const Journal::Image &image, const Journal::Files &fds)
{
    // .DB entries never carry redo bytes, so going forward needs the .DB writes to be on disk
    // already, which reachedTable checks, and redo bytes for every other entry.
    for (const Journal::Entry &e : image.entries)
        if (e.file != Journal::DbFile && !e.hasRedo)
            return false;
    return Journal::reachedTable(image, fds);
}

// The .DB header region of a pending commit must hold its old or its new bytes: any
// other content means someone else wrote the table since, and the journal is not its own.
void checkBelongs(const QString &path, const Journal::Image &image, const Journal::Files &fds)
{
    for (size_t i = 0; i < image.entries.size(); ++i) {
        const Journal::Entry &e = image.entries[i];
        // Only entries that write at offset 0 of the .DB file are checked. The first such entry
        // decides: a match returns at once, a mismatch throws.
        if (e.file != Journal::DbFile || e.offset != 0 || e.afterHash == 0 || fds[Journal::DbFile] < 0)
            continue;
        const QByteArray now = readAt(fds[Journal::DbFile], 0, e.length);
        if (Journal::hash(now.constData(), now.size()) == e.afterHash)
            return;
        // The old bytes are compared as a prefix, because a write that runs past the old length
        // has fewer old bytes than its length.
        if (now.left(e.before.size()) == e.before)
            return;
        doesNotFit(path, int(i), 0, QStringLiteral("the table's header holds neither the old nor the new bytes"));
    }
}

} // namespace

Journal::Overlay Journal::overlay(const Image &image, const Files &fds)
{
    Overlay o;
    // Any image that is not Pending gives an empty overlay, so reads see the files as they are.
    if (image.state != State::Pending)
        return o;
    if (canRollForward(image, fds)) {
        // Redo regions in journal order: apply copies them in order, so a later entry wins where
        // two overlap, as it did when the commit wrote them.
        for (const Entry &e : image.entries)
            if (e.hasRedo)
                o.m_regions.push_back({e.file, e.offset, e.redo});
        return o;
    }
    // Old bytes in reverse order, so the earliest entry's old bytes are copied last and win, as in
    // recover's rollback; the old lengths then cut off blocks the commit appended.
    for (auto it = image.entries.rbegin(); it != image.entries.rend(); ++it)
        o.m_regions.push_back({it->file, it->offset, it->before});
    for (int f = 0; f < FileCount; ++f)
        if (image.oldSizes[size_t(f)] >= 0)
            o.m_sizes[f] = image.oldSizes[size_t(f)];
    return o;
}

int64_t Journal::Overlay::visibleSize(int file, int64_t actual) const
{
    const auto it = m_sizes.find(file);
    // Never larger than the actual size: a file now 12288 bytes long with an old length of 8192
    // shows 8192, one now 4096 bytes long shows 4096.
    return it == m_sizes.end() ? actual : std::min(actual, it->second);
}

int64_t Journal::Overlay::apply(int file, int64_t offset, unsigned char *data, int64_t length) const
{
    // Copies each region's overlap with the buffer: a read of 50 bytes at 100 and a region
    // covering 120..129 fill data[20..29].
    for (const Region &r : m_regions) {
        if (r.file != file)
            continue;
        const int64_t from = std::max(offset, r.offset);
        const int64_t to = std::min(offset + length, r.offset + int64_t(r.bytes.size()));
        if (from < to)
            std::memcpy(data + (from - offset), r.bytes.constData() + (from - r.offset), size_t(to - from));
    }
    const auto it = m_sizes.find(file);
    if (it == m_sizes.end())
        return -1;
    // Bytes at or past the old length read as zeros. The old length is returned, or -1 when none
    // is recorded for the file.
    if (it->second < offset + length) {
        const int64_t from = std::max(offset, it->second);
        std::memset(data + (from - offset), 0, size_t(offset + length - from));
    }
    return it->second;
}

void Journal::commit(const QString &journalPath, const Files &fds, const std::vector<Write> &writes,
                     const std::function<void()> &recordChanges, const CommitOptions &options)
{
    if (writes.empty())
        return;
    stepCounter() = 0;
    // Taken before any write, so these are the old lengths recorded in the journal.
    std::array<int64_t, FileCount> sizes{{-1, -1, -1}};
    for (int f = 0; f < FileCount; ++f)
        sizes[size_t(f)] = sizeOf(fds[size_t(f)]);

    const QByteArray native = QFile::encodeName(journalPath);
    // The same journal file is reused in place for every commit; Closer closes it on every way
    // out, throws included.
    const int jfd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (jfd < 0)
        ioFailure(QStringLiteral("Cannot open journal %1").arg(journalPath));
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{jfd};

    std::vector<Entry> entries;
    // The previous header shows whether earlier commits left .PX and .MB writes that are not
    // synced yet.
    const QByteArray head = readAt(jfd, 0, HeaderSize);
    const bool previousComplete = head.size() == HeaderSize && std::memcmp(head.constData(), MagicV2, 8) == 0
                                  && uint8_t(head[StateOffset]) == uint8_t(State::Complete);
    const bool previousDeferred = previousComplete && (uint8_t(head[FlagsOffset]) & DeferredFlag);
    if (previousComplete && (previousDeferred || !options.sync)) {
        // Carrying images from commit to commit costs what they hold at every commit,
        // which a bulk job that never syncs would pay for all it ever wrote. Instead the
        // files under them are synced once: at the first unsynced commit after synced
        // ones (whose images promise durability), and at the first synced commit after
        // unsynced ones (whose writes it makes durable with its own).
        if (previousDeferred != !options.sync) {
            for (int f : {PxFile, MbFile})
                syncFile(fds[size_t(f)], "Cannot sync table file");
            step();
        }
    } else if (previousComplete) {
        // Redo images of earlier commits whose .PX and .MB writes are not synced yet. They
        // go first, so that this commit's own images win where both cover the same bytes.
        Image previous;
        try {
            const int64_t body = int64_t(get64(head.constData() + 16));
            // The stored body length is bounded by the file's size before anything is read from
            // it.
            if (body >= 0 && body <= sizeOf(jfd) - HeaderSize)
                previous = parse(journalPath, readAt(jfd, 0, HeaderSize + body), fds);
        } catch (const ParadoxError &) {
            previous = Image(); // a damaged old journal carries nothing
        }
        for (const Entry &old : previous.entries) {
            // Only .PX and .MB entries with redo bytes are carried, and only those no single new
            // write covers whole: a write of 0..8191 covers an old entry of 4096..6143.
            if (!old.hasRedo || old.file == DbFile || fds[size_t(old.file)] < 0)
                continue;
            bool covered = false;
            for (const Write &w : writes)
                covered = covered || (w.file == old.file && w.offset <= old.offset
                                      && w.offset + w.bytes.size() >= old.offset + old.length);
            if (covered)
                continue;
            Entry e;
            e.file = old.file;
            e.offset = old.offset;
            // The bytes are read from the file as it is now, which holds the unsynced new bytes,
            // and are used as both the old and the redo bytes, so a rollback leaves them as they
            // are.
            e.before = readAt(fds[size_t(old.file)], old.offset, old.length);
            e.length = uint32_t(e.before.size());
            e.redo = e.before;
            e.hasRedo = true;
            e.afterHash = hash(e.redo.constData(), e.redo.size());
            entries.push_back(std::move(e));
        }
    }
    // Files whose old length the journal records; the others get -1.
    std::array<bool, FileCount> touched{{false, false, false}};
    for (const Write &w : writes) {
        Q_ASSERT(w.file >= 0 && w.file < FileCount && fds[size_t(w.file)] >= 0);
        Entry e;
        e.file = w.file;
        e.offset = w.offset;
        const int64_t old = sizes[size_t(w.file)];
        // Old bytes only for the part inside the old length: with an old length of 8192, a
        // 400-byte write at 8000 keeps 192 old bytes, one at 8192 keeps none.
        if (w.offset < old)
            e.before = readAt(fds[size_t(w.file)], w.offset, qsizetype(std::min<int64_t>(w.bytes.size(), old - w.offset)));
        e.length = uint32_t(w.bytes.size());
        e.afterHash = hash(w.bytes.constData(), w.bytes.size());
        // Without a sync nothing is promised across a system crash, and a killed process
        // leaves its writes in the system's cache, where the old bytes undo them: an
        // unsynced commit needs no redo images (which would double what a bulk job writes).
        e.hasRedo = w.file != DbFile && options.sync;
        if (e.hasRedo)
            e.redo = w.bytes;
        touched[size_t(w.file)] = true;
        entries.push_back(std::move(e));
    }
    // Counts every redo byte, carried ones included. Above carryLimit on a synced commit, the .PX
    // and .MB files are synced now, and the journal ends Empty with nothing to carry.
    int64_t carried = 0;
    for (const Entry &e : entries)
        if (e.hasRedo) {
            carried += e.length;
            touched[size_t(e.file)] = true;
        }
    const bool syncRedoFiles = options.sync && carried > options.carryLimit;

    // Computed ahead so the buffer is reserved once.
    qsizetype journalSize = HeaderSize;
    for (const Entry &e : entries)
        journalSize += EntryHeaderSize + e.before.size() + (e.hasRedo ? e.redo.size() : 0);
    QByteArray j(HeaderSize, '\0');
    j.reserve(journalSize);
    std::memcpy(j.data(), MagicV2, 8);
    j[StateOffset] = char(State::Pending);
    j[FlagsOffset] = char(options.sync ? 0 : DeferredFlag);
    put32(j.data() + 12, uint32_t(entries.size()));
    for (int f = 0; f < FileCount; ++f)
        put64(j.data() + 24 + 8 * f, uint64_t(touched[size_t(f)] ? sizes[size_t(f)] : -1));
    for (const Entry &e : entries) {
        char head[EntryHeaderSize] = {};
        head[0] = char(e.file);
        head[1] = char(e.hasRedo ? 1 : 0);
        put32(head + 4, uint32_t(e.before.size()));
        put32(head + 8, e.length);
        put64(head + 16, uint64_t(e.offset));
        put64(head + 24, e.afterHash);
        j.append(head, EntryHeaderSize);
        j.append(e.before);
        if (e.hasRedo)
            j.append(e.redo);
    }
    // The boot id and body length are filled in before the checksum, which is taken over bytes
    // 12..47 and the body.
    std::memcpy(j.data() + BootIdOffset, bootId().constData(), 16);
    put64(j.data() + 16, uint64_t(j.size() - HeaderSize));
    uint64_t sum = hash64(HashSeed, j.constData() + 12, 36);
    sum = hash64(sum, j.constData() + HeaderSize, j.size() - HeaderSize);
    put64(j.data() + 48, sum);

    {
        // The journal reaches the disk before recordChanges runs and before any table byte
        // changes, so a crash from here on always finds old bytes to restore.
        writeAll(jfd, j.constData(), j.size(), 0);
        step();
        if (options.sync)
            syncFile(jfd, "Cannot sync journal");
        step();
        if (recordChanges)
            recordChanges();
        step();
        // The table writes go in the order given, after the journal.
        for (const Write &w : writes) {
            writeAll(fds[size_t(w.file)], w.bytes.constData(), w.bytes.size(), w.offset);
            step();
        }
        if (options.sync) {
            syncFile(fds[DbFile], "Cannot sync table file");
            step();
            if (syncRedoFiles) {
                for (int f : {PxFile, MbFile})
                    if (touched[size_t(f)])
                        syncFile(fds[size_t(f)], "Cannot sync table file");
                step();
            }
        }
        // An unsynced commit stays Complete, so that the next commit knows what to sync.
        const bool redoLeft = (carried > 0 && !syncRedoFiles) || !options.sync;
        const char done = char(redoLeft ? State::Complete : State::Empty);
        // The state byte is overwritten in place and no sync follows it here.
        writeAll(jfd, &done, 1, StateOffset);
        step();
        // The journal is rewritten in place; one left long by a large commit is cut back.
        if (sizeOf(jfd) > std::max<int64_t>(int64_t(1) << 20, 4 * int64_t(j.size())))
            if (::ftruncate(jfd, off_t(j.size())) != 0)
                ioFailure(QStringLiteral("Cannot shorten journal %1").arg(journalPath));
    }
}

void Journal::syncCarried(const QString &journalPath, const Files &fds)
{
    // Syncs all three files and then empties the state, so no redo images are left to carry or to
    // recover.
    for (int fd : fds)
        syncFile(fd, "Cannot sync table file");
    if (state(journalPath) != State::Empty)
        setState(journalPath, State::Empty);
}

bool Journal::needsRecovery(const QString &journalPath)
{
    // Looks at the header only, without the checksum: a V1 journal always needs recovery, a
    // Pending one always, a Complete one only when written under another boot, an Empty one never.
    const int fd = ::open(QFile::encodeName(journalPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char head[HeaderSize] = {};
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    if (n >= 12 && std::memcmp(head, MagicV1, 8) == 0)
        return true;
    if (n < HeaderSize || std::memcmp(head, MagicV2, 8) != 0)
        return false;
    const int s = uint8_t(head[StateOffset]);
    // A complete journal of this boot: its writes are in the system's cache; the next
    // commit carries them on.
    return s == int(State::Pending)
           || (s == int(State::Complete) && std::memcmp(head + BootIdOffset, bootId().constData(), 16) != 0);
}

bool Journal::recover(const QString &journalPath, const Files &fds)
{
    if (!needsRecovery(journalPath))
        return false;
    const Image image = read(journalPath, fds);
    // An Empty image here means a journal that was never fully written; its state is reset so it
    // is not looked at again.
    if (image.state == State::Empty) {
        setState(journalPath, State::Empty); // never completely written: nothing was touched
        return false;
    }
    std::array<bool, FileCount> written{{false, false, false}};
    if (image.state == State::Complete && image.sameBoot)
        return false; // the writes are in this system's cache; the next commit carries them on
    if (image.state == State::Complete) {
        // The commit finished, and the system restarted since: its .PX and .MB writes,
        // never synced, may be lost. The redo images put them back, provided each region
        // holds its old or new bytes (anything else means the files were replaced or
        // written by someone else since, and the images are stale).
        for (const Entry &e : image.entries) {
            // Every region is checked before any is written, so a stale journal changes nothing
            // and is simply emptied.
            if (!e.hasRedo || fds[size_t(e.file)] < 0)
                continue;
            const QByteArray now = readAt(fds[size_t(e.file)], e.offset, e.length);
            if (now != e.redo && now.left(e.before.size()) != e.before) {
                setState(journalPath, State::Empty);
                return false;
            }
        }
        for (const Entry &e : image.entries) {
            if (!e.hasRedo || fds[size_t(e.file)] < 0)
                continue;
            // Only regions that differ from their redo bytes are written.
            if (readAt(fds[size_t(e.file)], e.offset, e.length) != e.redo)
                writeAll(fds[size_t(e.file)], e.redo.constData(), e.redo.size(), e.offset);
        }
        for (const Entry &e : image.entries)
            if (e.hasRedo)
                written[size_t(e.file)] = true;
    } else {
        // Throws when the .DB header holds neither the old nor the new bytes, leaving both the
        // files and the journal as they are.
        checkBelongs(journalPath, image, fds);
        if (canRollForward(image, fds)) {
            for (const Entry &e : image.entries)
                if (e.hasRedo && fds[size_t(e.file)] >= 0) {
                    writeAll(fds[size_t(e.file)], e.redo.constData(), e.redo.size(), e.offset);
                    written[size_t(e.file)] = true;
                }
        } else {
            // Old bytes in reverse order, so the earliest entry's old bytes end up in place; then
            // every touched file is cut back to its old length, dropping blocks the commit
            // appended.
            for (auto it = image.entries.rbegin(); it != image.entries.rend(); ++it) {
                if (fds[size_t(it->file)] < 0)
                    continue;
                writeAll(fds[size_t(it->file)], it->before.constData(), it->before.size(), it->offset);
                written[size_t(it->file)] = true;
            }
            for (int f = 0; f < FileCount; ++f) {
                if (image.oldSizes[size_t(f)] < 0 || fds[size_t(f)] < 0)
                    continue;
                if (::ftruncate(fds[size_t(f)], off_t(image.oldSizes[size_t(f)])) != 0)
                    ioFailure(QStringLiteral("Cannot restore file length"));
                written[size_t(f)] = true;
            }
        }
    }
    // Only the files written here are synced, and the state is emptied after them, so a crash
    // before that leaves the journal to be recovered again.
    for (int f = 0; f < FileCount; ++f)
        if (written[size_t(f)])
            syncFile(fds[size_t(f)], "Cannot sync table file");
    setState(journalPath, State::Empty);
    return true;
}

void Journal::reset(const QString &journalPath)
{
    // Cuts the file to zero bytes without removing it, so state and needsRecovery see no journal
    // and parse returns a default image.
    if (QFile::exists(journalPath))
        QFile::resize(journalPath, 0);
}

} // namespace hv::paradox
