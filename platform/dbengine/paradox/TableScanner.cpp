/*
 * Reads a damaged table without giving up at the first fault, and collects each problem it finds
 * with its file, block and byte offset. open() opens the data, index and BLOb files, lays any
 * pending journal over them, reads the header (retrying other version levels and a copy with its
 * counters cleared) and checks the password. read() must come after a successful open(). It
 * decodes every physical block on its own, walks the block chain and the free list, and hands each
 * record to the callback, first in chain order and then from stray blocks. It then checks the
 * records against the header and compares the index and companion files. blob() relies on the
 * BLObs that read() cached for the record being handed over and on the memo file that read()
 * opened.
 */
#include "platform/dbengine/paradox/TableScanner.h"

#include "platform/dbengine/paradox/Encryption.h"
#include "platform/dbengine/paradox/IndexDefinitionFile.h"
#include "platform/dbengine/paradox/Journal.h"
#include "platform/dbengine/paradox/MemoFile.h"
#include "platform/dbengine/paradox/ParadoxError.h"
#include "platform/dbengine/paradox/TableFamily.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hv::paradox {

namespace {

// Little-endian helpers. setLe16 keeps only the low 16 bits of v.
uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void setLe16(unsigned char *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void setLe32(unsigned char *p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

// Problems of one kind beyond this many are summed up in the last one.
constexpr int ProblemsPerKind = 50;

// Always returns a buffer of exactly `length` bytes. Bytes past end of file, bytes after a read
// error, and every byte when fd is negative stay zero. A read interrupted by a signal is retried.
QByteArray readAt(int fd, int64_t offset, int64_t length)
{
    QByteArray out(qsizetype(length), '\0');
    qsizetype done = 0;
    while (fd >= 0 && done < length) {
        const ssize_t n = ::pread(fd, out.data() + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the rest reads as zeros
        done += n;
    }
    return out;
}

// Gives 0 for a bad descriptor or a failed fstat, so the size checks that follow treat the file as
// empty.
int64_t sizeOf(int fd)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return 0;
    return int64_t(st.st_size);
}

// Owns one read-only descriptor and closes it on destruction. It cannot be copied, so only one
// owner ever closes it. scanIndex uses it for an index descriptor of its own, apart from m_pxFd.
class Fd
{
public:
    explicit Fd(const QString &path) : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

// Holds the journal overlay so that the header only needs a forward declaration of it.
struct TableScanner::OverlayHolder
{
    Journal::Overlay overlay;
};

// The path is made absolute, so every companion path is taken from the same directory.
TableScanner::TableScanner(QString dbPath) : m_path(QFileInfo(dbPath).absoluteFilePath()) {}

TableScanner::~TableScanner()
{
    // Descriptors that open() never set, or failed to open, are -1 and are skipped.
    for (int fd : {m_fd, m_pxFd, m_mbFd})
        if (fd >= 0)
            ::close(fd);
}

// Only the file name of a companion file, used as Problem::file.
QString TableScanner::name(const QString &extension) const
{
    return QFileInfo(TableFamily::companionPath(m_path, extension)).fileName();
}

// Counts earlier problems with the same code and file. With ProblemsPerKind at 50, the first 50
// are stored and the 51st call stores a summary instead. The summary itself counts as the same
// kind, so from then on `same` is above 50 and every later call is dropped.
void TableScanner::problem(int code, const QString &file, int block, int64_t offset, const QString &message)
{
    int same = 0;
    for (const Problem &p : m_problems)
        if (p.code == code && p.file == file)
            ++same;
    if (same == ProblemsPerKind) {
        m_problems.append({code, file, 0, -1, QStringLiteral("more problems of this kind follow")});
        return;
    }
    if (same > ProblemsPerKind)
        return;
    m_problems.append({code, file, block, offset, message});
}

bool TableScanner::readHeader(int fd, int64_t size)
{
    const QString db = name(QStringLiteral("DB"));
    // At most the first 64 KiB is read. readAt pads a short file with zeros, so the size test
    // below holds only when the file itself is shorter than the fixed part.
    QByteArray bytes = readAt(fd, 0, std::min<int64_t>(size, 0x10000));
    if (m_overlay)
        m_overlay->overlay.apply(Journal::DbFile, 0, reinterpret_cast<unsigned char *>(bytes.data()), bytes.size());
    if (bytes.size() < TableHeader::FixedSize) {
        problem(ErrorCode::CorruptHeader, db, 0, 0, QStringLiteral("the file is %1 bytes, shorter than a header").arg(size));
        return false;
    }
    // m_header is overwritten only when a parse succeeds, so failed tries never replace a header
    // that was already accepted. The parser's message is kept only when `why` is given.
    auto parses = [&](const QByteArray &b, QString *why) {
        TableHeader h;
        try {
            h.parse(b, size, m_path);
        } catch (const ParadoxError &e) {
            if (why)
                *why = e.message();
            return false;
        }
        m_header = h;
        return true;
    };
    QString why;
    if (parses(bytes, &why))
        return true;

    // Name the fixed-part fields that do not fit, each at its offset.
    const auto *h = reinterpret_cast<const unsigned char *>(bytes.constData());
    // These fields are read straight from the unparsed bytes. The block size is the code times
    // 1024, so code 4 gives 4096.
    const int version = h[0x39];
    const int code = h[5];
    const int blockSize = code * 1024;
    const int headerSize = le16(h + 2);
    bool named = false;
    auto name = [&](int offset, const QString &what) {
        problem(ErrorCode::CorruptHeader, db, 0, offset, what);
        named = true;
    };
    if (h[4] != 0 && h[4] != 2)
        name(0x04, QStringLiteral("file type %1 is not a table's").arg(h[4]));
    if (code < 1 || code > 32)
        name(0x05, QStringLiteral("block size code %1").arg(code));
    if (version < 3 || version > 0x0C)
        name(0x39, QStringLiteral("unknown version %1").arg(version));
    if (headerSize < TableHeader::FixedSize || headerSize > size)
        name(0x02, QStringLiteral("header size %1 in a file of %2 bytes").arg(headerSize).arg(size));
    // These checks run only when the block size and header size can be used. The record check
    // below needs recordSize to fit within one block.
    if (blockSize > 0 && headerSize >= TableHeader::FixedSize) {
        const int fileBlocks = le16(h + 0x0C);
        // The last block may be partial. For example, a header of 2048 and 10 blocks of 4096 need
        // at least 2048 + 9*4096 = 38912 bytes.
        if (fileBlocks > 0 && int64_t(headerSize) + int64_t(fileBlocks - 1) * blockSize > size)
            name(0x0C, QStringLiteral("the header claims %1 blocks, the file holds %2 bytes").arg(fileBlocks).arg(size));
        const int recordSize = le16(h);
        // A block holds (blockSize-6)/recordSize records. With 4096-byte blocks and 100-byte
        // records that is 40, so over 10 blocks a count of 401 is reported.
        if (recordSize > 0 && recordSize <= blockSize - 6
            && int64_t(le32(h + 6)) > int64_t(std::max(fileBlocks, 1)) * ((blockSize - 6) / recordSize))
            name(0x06, QStringLiteral("%1 records cannot fit the file's blocks").arg(le32(h + 6)));
        for (int at : {0x0A, 0x0E, 0x10, 0x4D})
            if (le16(h + at) > fileBlocks)
                name(at, QStringLiteral("block number %1 beyond the %2 blocks of the file").arg(le16(h + at)).arg(fileBlocks));
    }
    // When no single field could be blamed, the parser's own message is reported at offset 0.
    if (!named)
        name(0, why);

    // Read it as it may have been meant: another level, and the counters left aside
    // (the blocks are found from the file's length anyway).
    QByteArray relaxed = bytes;
    auto *r = reinterpret_cast<unsigned char *>(relaxed.data());
    // In the relaxed copy the record count and the block pointers are zeroed, and both block
    // counts are set from the length. For example, 40000 bytes, a 2048-byte header and 4096-byte
    // blocks give (37952+4095)/4096 = 10.
    if (blockSize > 0 && headerSize >= TableHeader::FixedSize && headerSize <= size) {
        const int64_t physical = std::min<int64_t>(TableHeader::MaxBlocks, (size - headerSize + blockSize - 1) / blockSize);
        setLe32(r + 0x06, 0);
        setLe16(r + 0x0A, 0);
        setLe16(r + 0x0C, uint32_t(physical));
        setLe16(r + 0x0E, 0);
        setLe16(r + 0x10, 0);
        setLe16(r + 0x3A, uint32_t(physical));
        setLe16(r + 0x4D, 0);
    }
    // The original bytes are tried first, then the relaxed copy. Within each, the stated version
    // comes first, then the fixed list of levels. The first combination that parses is kept.
    const QByteArray candidates[2] = {bytes, relaxed};
    for (int c = 0; c < 2; ++c) {
        for (int level : {version, 0x0C, 0x0B, 0x09, 0x04, 0x03}) {
            QByteArray b = candidates[c];
            b[0x39] = char(level);
            if (!parses(b, nullptr))
                continue;
            // A different level was needed, so the damaged version byte is reported.
            if (level != version)
                problem(ErrorCode::CorruptHeader, db, 0, 0x39,
                        QStringLiteral("the version byte says %1; the header reads as level %2").arg(version).arg(level));
            // Only the fields copied here are restored from the file. The block counts keep their
            // physical values.
            if (c == 1) {
                // Where the chain and free list start, and the counts the problems
                // compare with, as the header has them.
                QByteArray patched = m_header.bytes().left(TableHeader::FixedSize);
                for (const auto &[at, n] : {std::pair(0x06, 4), std::pair(0x0E, 2), std::pair(0x49, 4), std::pair(0x4D, 2)})
                    std::memcpy(patched.data() + at, bytes.constData() + at, size_t(n));
                m_header.patch(0, patched);
            }
            return true;
        }
    }
    // No candidate parsed at any level, so open() returns false and read() never runs.
    problem(ErrorCode::CorruptHeader, db, 0, -1, QStringLiteral("the header cannot be read: no record can be found"));
    return false;
}

// Block numbers start at 1. With a 2048-byte header and 4096-byte blocks, block 3 starts at 2048 +
// 2*4096 = 10240. The overlay is laid over the bytes as stored, before they are unscrambled with
// the key and the block number.
QByteArray TableScanner::readBlock(int fd, int number)
{
    const int bs = m_header.blockSize();
    const int64_t at = int64_t(m_header.headerSize()) + int64_t(number - 1) * bs;
    QByteArray b = readAt(fd, at, bs);
    if (m_overlay)
        m_overlay->overlay.apply(Journal::DbFile, at, reinterpret_cast<unsigned char *>(b.data()), bs);
    if (const uint32_t key = m_header.key())
        Encryption::unscrambleBlock(reinterpret_cast<unsigned char *>(b.data()), bs, key, number);
    return b;
}

// read() runs only when open() returns true. Exceptions thrown by open() pass through to the
// caller.
void TableScanner::scan(const QList<QByteArray> &passwords, const std::function<void(const Record &)> &onRecord,
                        const Progress &progress)
{
    if (open(passwords))
        read(onRecord, progress);
}

bool TableScanner::open(const QList<QByteArray> &passwords)
{
    // The counters and m_opened are reset before anything else, so a failure leaves nothing from
    // an earlier run.
    m_problems.clear();
    m_found = 0;
    m_blocksRead = 0;
    m_highestAutoInc = 0;
    m_opened = false;
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        throw ParadoxError(errno == ENOENT ? ErrorCode::NoSuchTable : ErrorCode::ReadFailure,
                           QStringLiteral("Cannot open table %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
    // A missing index or BLOb file leaves -1 here. read() and scanIndex deal with that later.
    m_pxFd = ::open(QFile::encodeName(TableFamily::companionPath(m_path, QStringLiteral("PX"))).constData(), O_RDONLY | O_CLOEXEC);
    m_mbFd = ::open(QFile::encodeName(TableFamily::companionPath(m_path, QStringLiteral("MB"))).constData(), O_RDONLY | O_CLOEXEC);

    // A dead writer's journal is laid over the files, as readers do.
    const QString journal = TableFamily::companionPath(m_path, QStringLiteral("JNL"));
    // The overlay is built only for a pending journal. If the journal cannot be read, it is
    // dropped and the files are read as they are on disk, with the failure reported against the
    // journal.
    if (Journal::state(journal) == Journal::State::Pending) {
        try {
            const Journal::Files files{{m_fd, m_pxFd, m_mbFd}};
            m_overlay = std::make_unique<OverlayHolder>();
            m_overlay->overlay = Journal::overlay(Journal::read(journal, files), files);
        } catch (const ParadoxError &e) {
            m_overlay.reset();
            problem(ErrorCode::CorruptOtherFile, name(QStringLiteral("JNL")), 0, -1, e.message());
        }
    }

    // Seen through the overlay, the visible size can differ from the size on disk.
    m_fileSize = sizeOf(m_fd);
    if (m_overlay)
        m_fileSize = m_overlay->overlay.visibleSize(Journal::DbFile, m_fileSize);
    if (!readHeader(m_fd, m_fileSize))
        return false;
    // A non-zero key means the blocks are scrambled. Empty passwords never match. When none
    // matches, the throw leaves m_opened false, although the header has already been read.
    if (const uint32_t key = m_header.key()) {
        bool known = false;
        for (const QByteArray &p : passwords)
            known = known || (!p.isEmpty() && Encryption::checkValue(p) == key);
        if (!known)
            throw ParadoxError(ErrorCode::InvalidPassword, QStringLiteral("Invalid password: %1").arg(m_path));
    }
    m_opened = true;
    return true;
}

void TableScanner::read(const std::function<void(const Record &)> &onRecord, const Progress &progress)
{
    // Without a successful open() there is no header to read blocks with.
    if (!m_opened)
        return;
    const QString db = name(QStringLiteral("DB"));
    // A non-owning wrapper with the same get() as Fd, so m_fd is not closed here.
    struct Borrowed { int fd; int get() const { return fd; } } fd{m_fd};
    if (progress)
        progress(QStringLiteral("header"), 1, 1);
    const int64_t largest = TableHeader::maximumFileSize(m_header.headerSize(), m_header.blockSize());
    const int bs = m_header.blockSize();
    const int rs = m_header.recordSize();
    const int capacity = m_header.capacity();
    // The block count is ceil((min(size, largest) - headerSize) / bs), clamped to [0, MaxBlocks].
    // A 40000-byte file with a 2048-byte header and 4096-byte blocks gives 10.
    m_blockCount = int(std::clamp<int64_t>((std::min(m_fileSize, largest) - m_header.headerSize() + bs - 1) / bs, 0,
                                           TableHeader::MaxBlocks));
    if (m_fileSize > largest)
        problem(ErrorCode::CorruptHeader, db, 0, -1,
                QStringLiteral("the file is %1 bytes, longer than any table of %2-byte blocks can be; only the first %3 "
                               "bytes are read").arg(m_fileSize).arg(bs).arg(largest));
    // A header count equal to the physical count, or one more than it, passes without a report.
    if (m_header.fileBlocks() != m_blockCount && !(m_header.fileBlocks() == m_blockCount + 1))
        problem(ErrorCode::CorruptHeader, db, 0, 0x0C,
                QStringLiteral("the header counts %1 blocks, the file holds %2").arg(m_header.fileBlocks()).arg(m_blockCount));
    // The BLOb file is opened only for a table whose header says it has BLObs. A missing file, or
    // one that fails to open, sets m_memoMissing, which the record pass reports once.
    if (m_header.hasBlobs()) {
        if (m_mbFd < 0) {
            m_memoMissing = true;
        } else {
            try {
                m_memo = std::make_unique<MemoFile>();
                m_memo->open(TableFamily::companionPath(m_path, QStringLiteral("MB")), m_header.key(), false);
            } catch (const ParadoxError &e) {
                m_memo.reset();
                m_memoMissing = true;
                problem(ErrorCode::CorruptMemo, name(QStringLiteral("MB")), 0, -1, e.message());
            }
        }
    }

    // Every physical block on its own.
    m_blocks.assign(size_t(m_blockCount) + 1, BlockInfo());
    for (int b = 1; b <= m_blockCount; ++b) {
        // Progress is reported every 256 blocks and on the last one.
        if (progress && (b % 256 == 0 || b == m_blockCount))
            progress(QStringLiteral("blocks"), b, m_blockCount);
        const QByteArray block = readBlock(fd.get(), b);
        ++m_blocksRead;
        const auto *p = reinterpret_cast<const unsigned char *>(block.constData());
        BlockInfo &info = m_blocks[size_t(b)];
        info.read = true;
        info.next = le16(p);
        info.prev = le16(p + 2);
        // Bytes 4 and 5 are signed. The count is add/rs + 1. With 100-byte records, add 200 gives
        // 3 records and add -100 gives 0, an empty block. A value that is not a multiple of rs, or
        // a count outside [0, capacity], is rejected.
        const int add = int16_t(le16(p + 4));
        const int64_t at = int64_t(m_header.headerSize()) + int64_t(b - 1) * bs;
        if (add % rs != 0 || add / rs + 1 < 0 || add / rs + 1 > capacity) {
            problem(ErrorCode::CorruptFile, db, b, at + 4,
                    QStringLiteral("block %1 claims %2 bytes of records more than one; a block holds %3 records")
                        .arg(b).arg(add).arg(capacity));
            // A rejected block keeps valid false and count 0. The chain walk stops at it, and it
            // never becomes a stray.
            continue;
        }
        info.count = add / rs + 1;
        // The first bad link is reported at its own offset, and any out-of-range link is set to 0
        // so every walk ends there.
        if (info.next > m_blockCount || info.prev > m_blockCount) {
            problem(ErrorCode::CorruptFile, db, b, at + (info.next > m_blockCount ? 0 : 2),
                    QStringLiteral("block %1 links to block %2 of %3")
                        .arg(b).arg(info.next > m_blockCount ? info.next : info.prev).arg(m_blockCount));
            info.next = info.next > m_blockCount ? 0 : info.next;
            info.prev = info.prev > m_blockCount ? 0 : info.prev;
        }
        info.valid = true;
    }

    // The chain from the header's first block, and the free list.
    std::vector<int> chain;
    // Because each visited block is marked, no walk can visit more than m_blockCount blocks.
    std::vector<char> state(size_t(m_blockCount) + 1, 0); // 1 chain, 2 free
    int b = m_header.firstBlock();
    int prev = 0;
    // A first block beyond the file leaves the chain empty.
    if (b > m_blockCount) {
        problem(ErrorCode::CorruptHeader, db, 0, 0x0E, QStringLiteral("first block %1 of %2").arg(b).arg(m_blockCount));
        b = 0;
    }
    // The walk ends at link 0, at a block already seen, or at an invalid block. A wrong prev link
    // is reported but the walk goes on.
    while (b) {
        const int64_t at = int64_t(m_header.headerSize()) + int64_t(b - 1) * bs;
        if (state[size_t(b)]) {
            problem(ErrorCode::CorruptFile, db, prev, int64_t(m_header.headerSize()) + int64_t(prev - 1) * bs,
                    QStringLiteral("the block chain loops: block %1 leads back to block %2").arg(prev).arg(b));
            break;
        }
        const BlockInfo &info = m_blocks[size_t(b)];
        if (!info.valid)
            break; // its own problem is reported; the blocks after it are found as strays
        if (info.prev != prev)
            problem(ErrorCode::CorruptFile, db, b, at + 2,
                    QStringLiteral("block %1 names block %2 before it; the chain came from block %3").arg(b).arg(info.prev).arg(prev));
        state[size_t(b)] = 1;
        chain.push_back(b);
        prev = b;
        b = info.next;
    }
    // A free-list head beyond the file is ignored. The walk stops at a block already in the chain
    // or the free list, or at an invalid block.
    int f = m_header.freeHead() <= m_blockCount ? m_header.freeHead() : 0;
    for (int steps = 0; f && steps <= m_blockCount; ++steps) {
        if (state[size_t(f)] || !m_blocks[size_t(f)].valid) {
            problem(ErrorCode::CorruptFile, db, f, int64_t(m_header.headerSize()) + int64_t(f - 1) * bs,
                    QStringLiteral("the free block list runs into block %1").arg(f));
            break;
        }
        state[size_t(f)] = 2;
        f = m_blocks[size_t(f)].next;
    }
    // Records come from the chain first, then from unlinked valid blocks in block-number order.
    // Empty unlinked blocks are skipped without a report.
    std::vector<int> order = chain;
    for (int s = 1; s <= m_blockCount; ++s) {
        const BlockInfo &info = m_blocks[size_t(s)];
        if (state[size_t(s)] == 0 && info.valid && info.count > 0) {
            problem(ErrorCode::CorruptFile, db, s, int64_t(m_header.headerSize()) + int64_t(s - 1) * bs,
                    QStringLiteral("block %1 holds %2 records but is not in the block chain").arg(s).arg(info.count));
            order.push_back(s);
        }
    }

    // The records.
    const bool keyed = m_header.keyFieldCount() > 0;
    const int ks = m_header.keySize();
    QSet<QByteArray> keys;
    QByteArray lastKey;
    // If several fields are AutoInc, the last one is used.
    int autoField = -1;
    for (int i = 0; i < m_header.fields().size(); ++i)
        if (m_header.fields()[i].type == FieldType::AutoInc)
            autoField = i;
    bool memoMissingReported = false;
    int64_t done = 0;
    for (int block : order) {
        const QByteArray data = readBlock(fd.get(), block);
        const BlockInfo &info = m_blocks[size_t(block)];
        const int64_t at = int64_t(m_header.headerSize()) + int64_t(block - 1) * bs;
        // A block the file holds only part of: records cut off are lost (a last block
        // stored only up to its used part is sound).
        const int64_t present = std::clamp<int64_t>(m_fileSize - at, 0, bs);
        for (int slot = 0; slot < info.count; ++slot) {
            if (6 + int64_t(slot + 1) * rs > present) {
                problem(ErrorCode::CorruptFile, db, block, at + present,
                        QStringLiteral("block %1 is cut short at byte %2 of the file: %3 of its %4 records are lost")
                            .arg(block).arg(at + present).arg(info.count - slot).arg(info.count));
                break;
            }
            Record r;
            r.bytes = data.mid(6 + slot * rs, rs);
            r.block = block;
            r.slot = slot;
            const int64_t recordAt = at + 6 + int64_t(slot) * rs;
            if (keyed) {
                const QByteArray key = r.bytes.left(ks);
                // A repeated key is reported and its record is neither counted nor handed over.
                if (keys.contains(key)) {
                    problem(ErrorCode::CorruptFile, db, block, recordAt,
                            QStringLiteral("the record in slot %1 of block %2 repeats a key").arg(slot).arg(block));
                    continue;
                }
                // lastKey is null before the first key, so that key is never compared. Order is
                // checked only within chain blocks, because stray blocks are read after the whole
                // chain.
                if (!lastKey.isNull() && std::memcmp(key.constData(), lastKey.constData(), size_t(ks)) < 0
                    && state[size_t(block)] == 1)
                    problem(ErrorCode::CorruptFile, db, block, recordAt,
                            QStringLiteral("the record in slot %1 of block %2 is out of key order").arg(slot).arg(block));
                keys.insert(key);
                lastKey = key;
            }
            // Blank values are skipped and negative values count as 0. The highest value is kept
            // for the header check below.
            if (autoField >= 0) {
                const FieldDef &fd2 = m_header.fields()[autoField];
                const auto *v = reinterpret_cast<const unsigned char *>(r.bytes.constData()) + fd2.offset;
                if (!FieldCodec::isBlank(v, 4))
                    m_highestAutoInc = std::max<uint32_t>(m_highestAutoInc, uint32_t(std::max<int64_t>(0, FieldCodec::getInt(v, 4))));
            }
            // Cleared for each record, so blob() sees only the BLObs of the record being handed
            // over while onRecord runs.
            m_checkedBlobs.clear();
            for (int fi = 0; fi < m_header.fields().size(); ++fi) {
                const FieldDef &def = m_header.fields()[fi];
                if (!def.isBlob())
                    continue;
                const auto *p = reinterpret_cast<const unsigned char *>(r.bytes.constData()) + def.offset;
                // The last 10 bytes of a BLOb field hold a 4-byte locator and a 4-byte length,
                // after an L-byte leader. A value with zero length, or one that fits the leader
                // with locator 0, is held in the record itself and needs no check.
                const int L = def.size - 10;
                const uint32_t locator = le32(p + L);
                const uint32_t length = le32(p + L + 4);
                if (length == 0 || (length <= uint32_t(L) && locator == 0))
                    continue;
                // The missing file is reported once per read() call, however many records name
                // BLObs.
                if (m_memoMissing) {
                    if (!memoMissingReported)
                        problem(ErrorCode::CorruptMemo, name(QStringLiteral("MB")), 0, -1,
                                QStringLiteral("the BLOb file is missing; BLOb values longer than their leaders are lost"));
                    memoMissingReported = true;
                    continue;
                }
                try {
                    m_checkedBlobs.push_back({locator, length, m_memo->read(locator, length)});
                } catch (const ParadoxError &) {
                    // The problem's block is the locator with its low byte masked, divided by the
                    // memo file's unit size.
                    problem(ErrorCode::CorruptMemo, name(QStringLiteral("MB")), int((locator & 0xFFFFFF00u) / MemoFile::UnitSize),
                            int64_t(locator & 0xFFFFFF00u),
                            QStringLiteral("field %1 of the record in slot %2 of block %3 names a BLOb that is not there")
                                .arg(def.name).arg(slot).arg(block));
                }
            }
            // Records whose BLObs failed are still counted and handed over.
            ++m_found;
            if (onRecord)
                onRecord(r);
        }
        // `done` also counts duplicates and records lost to a short block. The progress total is
        // never below `done`.
        done += info.count;
        if (progress)
            progress(QStringLiteral("records"), done, std::max<int64_t>(done, m_header.recordCount()));
    }

    // After a relaxed header repair, the record count compared here is the one restored from the
    // file.
    if (uint64_t(m_found) != m_header.recordCount())
        problem(ErrorCode::CorruptHeader, db, 0, 0x06,
                QStringLiteral("the header counts %1 records, %2 were found").arg(m_header.recordCount()).arg(m_found));
    if (autoField >= 0 && m_highestAutoInc > m_header.autoIncrement())
        problem(ErrorCode::CorruptHeader, db, 0, 0x49,
                QStringLiteral("the autoincrement value %1 is below the highest record's %2")
                    .arg(m_header.autoIncrement()).arg(m_highestAutoInc));

    if (keyed) {
        if (progress)
            progress(QStringLiteral("index"), 0, 1);
        // firstKey reads the data block again and takes the key of its first record.
        scanIndex(chain, [&](int block) { return readBlock(fd.get(), block).mid(6, ks); });
    }
    if (progress)
        progress(QStringLiteral("companion files"), 0, 1);
    checkCompanions();
}

// Reads the index header through its own descriptor, walks the tree from the root down to level 1,
// and compares each level-1 entry, in order, with the chain's non-empty blocks.
void TableScanner::scanIndex(const std::vector<int> &chain, const std::function<QByteArray(int)> &firstKey)
{
    const QString pxName = name(QStringLiteral("PX"));
    const QString pxPath = TableFamily::companionPath(m_path, QStringLiteral("PX"));
    Fd px(pxPath);
    if (px.get() < 0) {
        problem(ErrorCode::IndexOutOfDate, pxName, 0, -1, QStringLiteral("the primary index is missing"));
        return;
    }
    const int64_t size = sizeOf(px.get());
    QByteArray h = readAt(px.get(), 0, TableHeader::FixedSize);
    if (m_overlay)
        m_overlay->overlay.apply(Journal::PxFile, 0, reinterpret_cast<unsigned char *>(h.data()), h.size());
    const auto *ph = reinterpret_cast<const unsigned char *>(h.constData());
    const int ks = m_header.keySize();
    const int entrySize = le16(ph);
    const int headerSize = le16(ph + 2);
    const int bs = ph[5] * 1024;
    // Each entry must be a key plus 6 bytes. The type byte must be 1, and a block must hold at
    // least one entry.
    if (size < TableHeader::FixedSize || ph[4] != 1 || entrySize != ks + 6 || bs <= 0
        || headerSize < TableHeader::FixedSize || (bs - 6) / entrySize < 1) {
        problem(ErrorCode::IndexOutOfDate, pxName, 0, 0, QStringLiteral("the header does not describe this table's index"));
        return;
    }
    const int capacity = (bs - 6) / entrySize;
    // The block count is taken from the file's length, the same way as for the data file.
    const int fileBlocks = int(std::min<int64_t>(TableHeader::MaxBlocks, std::max<int64_t>(0, (size - headerSize + bs - 1) / bs)));
    const int levels = ph[0x20];
    const int root = le16(ph + 0x1E);
    const uint32_t key = le32(ph + 0x25);
    struct Level1 { int block; int count; QByteArray key; int pxBlock; int64_t at; };
    std::vector<Level1> entries;
    bool walked = true;
    // More than 16 levels, or a root outside the file, ends the check before any block is read.
    if (levels > 16 || (levels > 0 && (root < 1 || root > fileBlocks))) {
        problem(ErrorCode::IndexOutOfDate, pxName, 0, 0x1E, QStringLiteral("root block %1, %2 levels").arg(root).arg(levels));
        return;
    }
    int visited = 0;
    // `visited` counts every block read, so a cycle in the tree stops at fileBlocks visits. The
    // first fault clears `walked`, which ends the whole walk, and the partial entries are then
    // discarded.
    std::function<void(int, int)> walk = [&](int number, int level) {
        if (!walked)
            return;
        if (number < 1 || number > fileBlocks || ++visited > fileBlocks) {
            problem(ErrorCode::IndexOutOfDate, pxName, number, -1, QStringLiteral("an entry leads to index block %1 of %2").arg(number).arg(fileBlocks));
            walked = false;
            return;
        }
        const int64_t at = int64_t(headerSize) + int64_t(number - 1) * bs;
        QByteArray b = readAt(px.get(), at, bs);
        if (m_overlay)
            m_overlay->overlay.apply(Journal::PxFile, at, reinterpret_cast<unsigned char *>(b.data()), bs);
        if (key)
            Encryption::unscrambleBlock(reinterpret_cast<unsigned char *>(b.data()), bs, key, number);
        const auto *p = reinterpret_cast<const unsigned char *>(b.constData());
        const int add = int16_t(le16(p + 4));
        const int n = add / entrySize + 1;
        if (add % entrySize != 0 || n < 1 || n > capacity) {
            problem(ErrorCode::IndexOutOfDate, pxName, number, at + 4, QStringLiteral("index block %1 holds no sound entry count").arg(number));
            walked = false;
            return;
        }
        for (int i = 0; i < n && walked; ++i) {
            const unsigned char *e = p + 6 + i * entrySize;
            // After the key comes a 2-byte block number. At level 1 a 2-byte record count follows
            // it.
            const int target = int(uint16_t(FieldCodec::getInt(e + ks, 2)));
            if (level == 1)
                entries.push_back({target, int(FieldCodec::getInt(e + ks + 2, 2)),
                                   QByteArray(reinterpret_cast<const char *>(e), ks), number, at + 6 + int64_t(i) * entrySize});
            else
                walk(target, level - 1);
        }
    };
    // With zero levels the entry list stays empty and is compared as such.
    if (levels > 0)
        walk(root, levels);
    if (!walked)
        return;
    // Stray blocks and empty chain blocks are left out of the comparison.
    std::vector<int> nonEmpty;
    for (int b : chain)
        if (m_blocks[size_t(b)].count > 0)
            nonEmpty.push_back(b);
    if (entries.size() != nonEmpty.size())
        problem(ErrorCode::IndexOutOfDate, pxName, 0, 0x06,
                QStringLiteral("the index names %1 data blocks, the chain has %2").arg(entries.size()).arg(nonEmpty.size()));
    for (size_t i = 0; i < std::min(entries.size(), nonEmpty.size()); ++i) {
        const Level1 &e = entries[i];
        const int block = nonEmpty[i];
        // Only the first mismatch is reported, because every entry after it would be shifted as
        // well.
        if (e.block != block || e.count != m_blocks[size_t(block)].count || e.key != firstKey(block)) {
            problem(ErrorCode::IndexOutOfDate, pxName, e.pxBlock, e.at,
                    QStringLiteral("index entry %1 names data block %2 with %3 records; the chain has block %4 with %5")
                        .arg(i).arg(e.block).arg(e.count).arg(block).arg(m_blocks[size_t(block)].count));
            break;
        }
    }
}

// A missing validity file is not reported. Its first byte must equal the header's structure
// counter. Index field names are compared case-insensitively.
void TableScanner::checkCompanions()
{
    const QString val = TableFamily::companionPath(m_path, QStringLiteral("VAL"));
    QFile v(val);
    if (v.open(QIODevice::ReadOnly)) {
        const QByteArray first = v.read(2);
        if (first.size() < 2)
            problem(ErrorCode::CorruptOtherFile, name(QStringLiteral("VAL")), 0, 0, QStringLiteral("the validity file is cut short"));
        else if (uint8_t(first[0]) != m_header.structureCounter())
            problem(ErrorCode::CorruptOtherFile, name(QStringLiteral("VAL")), 0, 0,
                    QStringLiteral("the validity file belongs to structure %1, the table is at %2")
                        .arg(uint8_t(first[0])).arg(m_header.structureCounter()));
    }
    const TIndexDefs indexes = IndexDefinitionFile::read(m_path);
    for (const TIndexDef &d : indexes.List())
        for (const QString &field : d.FieldList()) {
            bool found = false;
            for (const FieldDef &f : m_header.fields())
                found = found || f.name.compare(field, Qt::CaseInsensitive) == 0;
            if (!found)
                problem(ErrorCode::CorruptOtherFile, name(QStringLiteral("IDX")), 0, -1,
                        QStringLiteral("index %1 names field %2, which the table does not have").arg(d.Name(), field));
        }
}

// `field` indexes the header's fields, and `record` must be a record's bytes in the layout read()
// checks. A value held in the record is returned from its leader. Without an open memo file the
// result is null.
QByteArray TableScanner::blob(const QByteArray &record, int field)
{
    const FieldDef &f = m_header.fields()[field];
    const auto *p = reinterpret_cast<const unsigned char *>(record.constData()) + f.offset;
    const int L = f.size - 10;
    const uint32_t locator = le32(p + L);
    const uint32_t length = le32(p + L + 4);
    if (length == 0)
        return QByteArray();
    if (length <= uint32_t(L) && locator == 0)
        return QByteArray(reinterpret_cast<const char *>(p), int(length));
    if (!m_memo)
        return QByteArray();
    try {
        // The record just handed over had its BLObs read to check them.
        const auto checked = std::find_if(m_checkedBlobs.begin(), m_checkedBlobs.end(), [&](const CheckedBlob &b) {
            return b.locator == locator && b.length == length;
        });
        QByteArray stored = checked != m_checkedBlobs.end() ? checked->bytes : m_memo->read(locator, length);
        // The first 8 bytes of a Graphic or Ole value are removed before it is returned.
        if ((f.type == FieldType::Graphic || f.type == FieldType::Ole) && stored.size() >= 8)
            stored.remove(0, 8);
        return stored;
    } catch (const ParadoxError &) {
        return QByteArray();
    }
}

} // namespace hv::paradox
