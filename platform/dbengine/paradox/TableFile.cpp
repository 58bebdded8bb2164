/*
 * Reads and changes one Paradox table through its .DB file, its primary index (.PX) and its BLOb
 * file (.MB), shared with other programs through a lock file and a journal. Reads run in a view, a
 * header and block directory adopted at one pager epoch. withView restarts a read when another
 * commit moves the epoch part-way (ViewMoved). A change starts in beginChange, which takes the
 * commit byte exclusively and recovers any interrupted commit; the changed blocks, the own
 * directory copy and the memo's pending writes then stay in memory until commit writes them
 * through the journal, .DB header last, and publishes them, or discard drops them.
 */
#include "platform/dbengine/paradox/TableFile.h"

#include "platform/dbengine/paradox/Encryption.h"
#include "platform/dbengine/paradox/Journal.h"
#include "platform/dbengine/paradox/ParadoxError.h"
#include "platform/dbengine/paradox/RecordBlocks.h"
#include "platform/dbengine/paradox/TableFamily.h"
#include "platform/system/CodePage.h"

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

// Little-endian reads of the unsigned header and record fields.
uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
// Takes a 32-bit value but stores only its low 16 bits.
void setLe16(unsigned char *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void setLe32(unsigned char *p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

// Thrown inside a read when another program's commit was taken in part-way; the read
// starts again on the newer view.
struct ViewMoved
{
};

// Appends the text of errno as it stands when called.
[[noreturn]] void ioError(int code, const QString &what)
{
    throw ParadoxError(code, QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno))));
}

[[noreturn]] void corruptHeader(const QString &path, const QString &why)
{
    throw ParadoxError(ErrorCode::CorruptHeader,
                       QStringLiteral("Corrupt table/index header: %1 (%2)").arg(path, why));
}

// Writes the content to path + ".new", syncs it and renames it over the path, so the old file
// stays whole until the rename replaces it.
void writeNewFile(const QString &path, const QByteArray &content)
{
    const QString temp = path + QStringLiteral(".new");
    const QByteArray native = QFile::encodeName(temp);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        ioError(ErrorCode::WriteFailure, QStringLiteral("Cannot create %1").arg(path));
    qsizetype done = 0;
    // write may take fewer bytes than asked, so this loops until all are written; EINTR simply
    // retries.
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            ioError(ErrorCode::WriteFailure, QStringLiteral("Cannot write %1").arg(path));
        }
        done += n;
    }
    ::fsync(fd);
    ::close(fd);
    if (::rename(native.constData(), QFile::encodeName(path).constData()) != 0)
        ioError(ErrorCode::WriteFailure, QStringLiteral("Cannot replace %1").arg(path));
}

} // namespace

// The files lock for a scope, once per table however deeply nested.
class FilesLock
{
public:
    // Only the outermost FilesLock of a table takes the files byte, in its own mode; nested ones
    // only count depth. Without an open lock file nothing is taken, but the depth still counts. A
    // failed lock restores the depth, so a later FilesLock tries again.
    FilesLock(const TableFile &table, LockFile::Mode mode) : m_table(table)
    {
        if (m_table.m_filesLockDepth++ == 0 && m_table.m_lock.isOpen()) {
            try {
                m_table.m_lock.lock(LockFile::FilesByte, mode);
            } catch (...) {
                --m_table.m_filesLockDepth;
                throw;
            }
            m_taken = true;
        }
    }
    ~FilesLock()
    {
        // The byte is released only by the outermost FilesLock, and only if that one actually took
        // it.
        if (--m_table.m_filesLockDepth == 0 && m_taken)
            m_table.m_lock.unlock(LockFile::FilesByte);
    }
    FilesLock(const FilesLock &) = delete;
    FilesLock &operator=(const FilesLock &) = delete;

private:
    const TableFile &m_table;
    bool m_taken = false;
};

// Both block caches fetch missing blocks through loadBlock, so every block read passes its view
// checks.
TableFile::TableFile()
    : m_db([this](int n) { return loadBlock(BlockPager::Db, n); }),
      m_px([this](int n) { return loadBlock(BlockPager::Px, n); })
{
}

TableFile::~TableFile()
{
    // Closing releases a held commit lock and drops pending changes without writing them.
    close();
}

// ensureView updates the view before each try, and a ViewMoved thrown anywhere in f restarts f
// from the top. f therefore has to be safe to run again. Tries 0 to 32 are made (33 in all) before
// a ReadFailure is thrown.
template<typename F>
auto TableFile::withView(F f) const
{
    for (int attempt = 0;; ++attempt) {
        ensureView();
        try {
            return f();
        } catch (const ViewMoved &) {
            if (attempt >= 32)
                throw ParadoxError(ErrorCode::ReadFailure,
                                   QStringLiteral("%1 changes faster than it can be read").arg(m_path));
        }
    }
}


// These four hand the work to TableFamily.
QString TableFile::companionPath(const QString &dbPath, const QString &extension)
{
    return TableFamily::companionPath(dbPath, extension);
}

QStringList TableFile::familyFiles(const QString &dbPath)
{
    return TableFamily::files(dbPath);
}

void TableFile::deleteFamily(const QString &dbPath)
{
    TableFamily::remove(dbPath);
}

void TableFile::copyFamily(const QString &fromDbPath, const QString &toDbPath)
{
    TableFamily::copy(fromDbPath, toDbPath);
}

// Checks the description, lays out the fields, then writes a new header and, as needed, an empty
// index and an empty BLOb file.
void TableFile::create(const QString &dbPath, const TableDescription &d)
{
    // A table holds 1 to 255 fields; the first keyFields of them form the key.
    if (d.fields.isEmpty() || d.fields.size() > 255)
        throw ParadoxError(ErrorCode::NotSupported, QStringLiteral("A table needs 1 to 255 fields"));
    if (d.keyFields < 0 || d.keyFields > d.fields.size())
        throw ParadoxError(ErrorCode::NotSupported, QStringLiteral("Too many key fields"));
    QList<FieldDef> fields = d.fields;
    bool hasBlob = false;
    for (const FieldDef &f : fields) {
        if (!f.isKnownType())
            throw ParadoxError(ErrorCode::NotSupported, QStringLiteral("Unknown field type of %1").arg(f.name));
        if ((f.type == FieldType::Alpha || f.type == FieldType::Bytes) && (f.size < 1 || f.size > 255))
            throw ParadoxError(ErrorCode::NotSupported, QStringLiteral("Size of %1 out of range").arg(f.name));
        // The last 10 bytes of a BLOb field hold its locator, length and modifier (see setBlob),
        // so a memo needs size 11 or more to keep at least 1 leader byte.
        if (f.isBlob() && (f.size < 10 + (f.type == FieldType::Memo ? 1 : 0) || f.size > 250))
            throw ParadoxError(ErrorCode::NotSupported, QStringLiteral("Size of %1 out of range").arg(f.name));
        if (f.type == FieldType::Bcd && (f.size < 0 || f.size > 32))
            throw ParadoxError(ErrorCode::NotSupported, QStringLiteral("Decimals of %1 out of range").arg(f.name));
        hasBlob = hasBlob || f.isBlob();
    }
    const int recordSize = layoutFields(fields);
    // Each block loses 6 bytes to its header: code 4 gives 4096 - 6 = 4090 bytes, so a 4091-byte
    // record is refused.
    if (recordSize > d.blockSizeCode * 1024 - 6 || d.blockSizeCode < 1 || d.blockSizeCode > 32)
        throw ParadoxError(ErrorCode::NotSupported, QStringLiteral("Record too large for the block size"));
    if (d.keyFields > 0) {
        int keySize = 0;
        for (int i = 0; i < d.keyFields; ++i)
            keySize += fields[i].storedSize();
        // An index block must hold at least 3 entries of key + 6 bytes. With code 1, (1024 - 6) /
        // 339 = 3 allows a 333-byte key, while (1024 - 6) / 340 = 2 refuses a 334-byte key.
        if ((d.blockSizeCode * 1024 - 6) / (keySize + 6) < 3)
            throw ParadoxError(ErrorCode::NotSupported, QStringLiteral("Key too large for the block size"));
    }

    // Companions left by an earlier table of the same name are removed, so the new one inherits no
    // index, memo, validity file or journal; the lock file is not among them.
    for (const QString &ext : {QStringLiteral("PX"), QStringLiteral("MB"), QStringLiteral("VAL"),
                               QStringLiteral("JNL"), QStringLiteral("IDX")})
        QFile::remove(companionPath(dbPath, ext));
    const QString tableName = QFileInfo(dbPath).fileName().toUpper();
    const QByteArray header = TableHeader::build(d, tableName);
    writeNewFile(dbPath, header);
    if (d.keyFields > 0)
        writeNewFile(companionPath(dbPath, QStringLiteral("PX")),
                     PrimaryIndex::buildFile(header, fields, d.keyFields, d.blockSizeCode,
                                             Encryption::checkValue(d.password), {}));
    if (hasBlob) {
        QByteArray mb = MemoFile::emptyFile();
        // With a nonzero check value the empty BLOb file is scrambled with it, like the table's
        // blocks.
        if (const uint32_t key = Encryption::checkValue(d.password))
            Encryption::scrambleMemo(reinterpret_cast<unsigned char *>(mb.data()), int(mb.size()), key);
        writeNewFile(companionPath(dbPath, QStringLiteral("MB")), mb);
    }
}

// Inspect opens read-only and skips the password and index checks. Repair opens exclusively and
// reads the block chain instead of the index.
void TableFile::open(const QString &dbPath, OpenMode mode, const QList<QByteArray> &passwords)
{
    close();
    m_path = QFileInfo(dbPath).absoluteFilePath();
    m_inspect = mode == OpenMode::Inspect;
    m_repair = mode == OpenMode::Repair;
    if (m_inspect)
        mode = OpenMode::ReadOnly;
    if (m_repair)
        mode = OpenMode::Exclusive;
    m_mode = mode;
    m_journalPath = companionPath(m_path, QStringLiteral("JNL"));
    m_lockPath = companionPath(m_path, QStringLiteral("LCK"));
    try {
        m_pager = BlockPager::forTable(m_path);
        if (mode != OpenMode::ReadOnly) {
            const QByteArray native = QFile::encodeName(m_path);
            // EACCES and EROFS leave m_dbFd at -1: the table still opens, but ensureChange refuses
            // every change.
            m_dbFd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
            if (m_dbFd < 0 && errno != EACCES && errno != EROFS)
                ioError(ErrorCode::ReadFailure, QStringLiteral("Cannot open table %1").arg(m_path));
            // A failure here is not checked; commit refuses to write a keyed table while m_pxFd is
            // -1.
            m_pxFd = ::open(QFile::encodeName(companionPath(m_path, QStringLiteral("PX"))).constData(), O_RDWR | O_CLOEXEC);
            m_lock.open(m_lockPath);
            // An exclusive opener fails while anyone has the table open for writing, and a shared
            // one fails while someone has it exclusively. Read-only openers take no open byte.
            if (mode == OpenMode::Exclusive) {
                if (!m_lock.tryLock(LockFile::OpenByte, LockFile::Mode::Exclusive))
                    throw ParadoxError(ErrorCode::TableLocked, QStringLiteral("Table is in use: %1").arg(m_path));
            } else if (!m_lock.tryLock(LockFile::OpenByte, LockFile::Mode::Shared)) {
                throw ParadoxError(ErrorCode::TableBusy, QStringLiteral("Table is opened exclusively by another user: %1").arg(m_path));
            }
            // A writer that died mid-commit is rolled back now when nobody else is
            // writing; otherwise the one writing has done it, or readers see through it.
            if (m_dbFd >= 0 && m_lock.tryLock(LockFile::CommitByte, LockFile::Mode::Exclusive)) {
                try {
                    FilesLock files(*this, LockFile::Mode::Exclusive);
                    recoverIfNeeded();
                } catch (...) {
                    m_lock.unlock(LockFile::CommitByte);
                    throw;
                }
                m_lock.unlock(LockFile::CommitByte);
            }
        } else {
            m_lock.openForReading(m_lockPath);
        }
        // The pager first catches up with the lock file's commit record, and the committed header
        // is then parsed from it.
        synchronizeUnderLock();
        adoptCommitted();

        // When the .MB file is missing, m_memo stays null: BLObs outside the record and every
        // change then throw CorruptMemo.
        if (m_header.hasBlobs()) {
            const QString mb = companionPath(m_path, QStringLiteral("MB"));
            if (QFile::exists(mb)) {
                m_memo = std::make_unique<MemoFile>();
                m_memo->setOverlay(m_pager->overlay());
                m_memo->open(mb, m_header.key(), mode != OpenMode::ReadOnly && m_dbFd >= 0);
            }
        }
        // Any one non-empty password whose check value equals the header's key is enough.
        const uint32_t key = m_header.key();
        if (key && !m_inspect) {
            bool known = false;
            for (const QByteArray &p : passwords)
                if (!p.isEmpty() && Encryption::checkValue(p) == key)
                    known = true;
            if (!known)
                throw ParadoxError(ErrorCode::InvalidPassword, QStringLiteral("Invalid password: %1").arg(m_path));
        }
        if (!m_inspect) {
            if (isKeyed() && !m_repair) {
                // A cheap check of the index against the header; the blocks are checked
                // against their entries as they are read.
                withView([&] {
                    PrimaryIndex &px = index();
                    const uint32_t records = m_header.recordCount();
                    // The roots count only the low 16 bits: with 70,000 records they must sum to
                    // 4,464. An index with no levels must mean 0 records.
                    if (px.levels() == 0 ? records != 0 : uint32_t(px.rootCountSum()) != (records & 0xFFFF))
                        throw ParadoxError(ErrorCode::IndexOutOfDate,
                                           QStringLiteral("Index is out of date: %1 (it counts other records than the table)").arg(m_path));
                    return 0;
                });
            } else {
                // Building the directory from the chain validates it, so a broken chain fails the
                // open.
                withView([&] { return directory().size(); }); // walks the chain once
            }
        }
        // Sets the baseline, so refresh reports only commits made after this open.
        m_refreshEpoch = m_viewEpoch;
        m_generation = m_pager->generation();
    } catch (...) {
        // A failed open releases every descriptor and lock taken so far.
        close();
        throw;
    }
}

void TableFile::close()
{
    // Pending changes are dropped; only the commit byte has to be given back.
    if (m_inChange && m_lock.isOpen())
        m_lock.unlock(LockFile::CommitByte);
    m_inChange = false;
    if (m_dbFd >= 0)
        ::close(m_dbFd);
    if (m_pxFd >= 0)
        ::close(m_pxFd);
    m_dbFd = m_pxFd = -1;
    m_memo.reset();
    m_lock.close();
    m_index.reset();
    m_db.discard();
    m_px.discard();
    m_directory.reset();
    m_ownDirectory.reset();
    m_placeDirectory.reset();
    m_pager.reset();
    m_header = TableHeader();
    m_pxHeader.clear();
    // An epoch of 0 forces adoptCommitted the next time a view is needed.
    m_viewEpoch = 0;
    m_headerChanged = false;
}

Journal::Files TableFile::files() const
{
    // The descriptors in the journal's file order; -1 marks a file that is not open.
    return {{m_dbFd, m_pxFd, m_memo ? m_memo->fd() : -1}};
}

// Both callers hold the commit byte and the files byte exclusively here.
void TableFile::recoverIfNeeded()
{
    const QString journal = m_journalPath;
    if (m_dbFd < 0 || !Journal::needsRecovery(journal))
        return;
    Journal::Files fds = files();
    int mbFd = -1;
    // When no BLOb file is open, the .MB is opened just for the recovery and closed again
    // afterwards, even if recovery throws.
    if (fds[Journal::MbFile] < 0) {
        const QString mb = companionPath(m_path, QStringLiteral("MB"));
        mbFd = ::open(QFile::encodeName(mb).constData(), O_RDWR | O_CLOEXEC);
        fds[Journal::MbFile] = mbFd;
    }
    bool wrote = false;
    try {
        wrote = Journal::recover(journal, fds);
    } catch (...) {
        if (mbFd >= 0)
            ::close(mbFd);
        throw;
    }
    if (mbFd >= 0)
        ::close(mbFd);
    if (wrote) {
        // Other programs may have laid the journal over what they read: they start afresh.
        LockFile::ChangeSet everything;
        everything.everything = true;
        // A new generation that marks everything changed makes every pager drop what it cached.
        // Resetting the own view forces the header to be re-read.
        m_lock.recordCommit(m_lock.generation() + 1, everything);
        m_pager->invalidateAll();
        m_viewEpoch = 0;
    }
}

void TableFile::synchronizeUnderLock() const
{
    FilesLock files(*this, LockFile::Mode::Shared);
    // Under the shared files byte, so no commit writes the files while the pager catches up.
    m_pager->synchronize(m_lock);
}

void TableFile::ensureView() const
{
    // During a change the own header is the current one and must not be replaced by the committed
    // one.
    if (m_inChange && m_header.isValid())
        return;
    if (!m_pager->isLoaded())
        synchronizeUnderLock();
    if (m_pager->epoch() != m_viewEpoch || !m_header.isValid())
        adoptCommitted();
}

void TableFile::adoptCommitted() const
{
    // The epoch is taken before parsing, so this view is labelled with the epoch the pager held
    // when it began.
    const uint64_t epoch = m_pager->epoch();
    TableHeader header;
    header.parse(m_pager->header(BlockPager::Db), m_pager->fileSize(BlockPager::Db), m_path);
    m_header = header;
    m_pxHeader = m_pager->header(BlockPager::Px);
    m_db.setBlockSize(header.blockSize());
    m_db.forgetLast();
    m_px.forgetLast();
    m_index.reset();
    m_directory.reset();
    // The block total and the free-list head are copied out because changes advance them apart
    // from the header.
    m_fileBlocks = header.fileBlocks();
    m_freeHead = header.freeHead();
    if (m_memo)
        m_memo->reload();
    m_viewEpoch = epoch;
}

std::shared_ptr<const QByteArray> TableFile::loadBlock(BlockPager::File file, int number) const
{
    // While this table holds the commit byte no one else commits, so the epoch checks are skipped.
    auto moved = [this] { return !m_inChange && m_pager->epoch() != m_viewEpoch; };
    std::shared_ptr<const QByteArray> block = m_pager->cached(file, number);
    // On a miss the pager is synced under the shared files byte before loading. A block found
    // already cached is also checked, because it may come from an epoch newer than the view.
    if (!block) {
        FilesLock files(*this, LockFile::Mode::Shared);
        m_pager->synchronize(m_lock);
        if (moved())
            throw ViewMoved();
        block = m_pager->load(file, number, file == BlockPager::Db ? 16 : 4);
    }
    if (moved())
        throw ViewMoved();
    return block;
}

PrimaryIndex &TableFile::index() const
{
    // The index is opened lazily, for the current view only, from the .PX header held by the view.
    if (!m_index) {
        auto px = std::make_unique<PrimaryIndex>(m_px, m_pxHeader, companionPath(m_path, QStringLiteral("PX")));
        if (m_pxHeader.isEmpty())
            throw ParadoxError(ErrorCode::IndexOutOfDate,
                               QStringLiteral("Index is out of date: %1 (the primary index is missing)").arg(m_path));
        px->attach(m_header.keySize(), m_pager->fileSize(BlockPager::Px));
        m_index = std::move(px);
    }
    return *m_index;
}

const BlockDirectory &TableFile::directory() const
{
    // The uncommitted copy wins while changes are pending. Otherwise the pager's directory for
    // this epoch is shared, and a directory built during a change stays private.
    if (m_ownDirectory)
        return *m_ownDirectory;
    if (!m_directory) {
        m_directory = m_pager->directory(m_viewEpoch);
        if (!m_directory) {
            auto built = std::make_shared<BlockDirectory>();
            buildDirectory(*built);
            m_directory = built;
            if (!m_inChange)
                m_pager->setDirectory(m_viewEpoch, m_directory);
        }
    }
    return *m_directory;
}

BlockDirectory &TableFile::mutableDirectory()
{
    // Copy on write: the committed directory stays unchanged for readers until commit makes this
    // copy the committed one.
    if (!m_ownDirectory)
        m_ownDirectory = std::make_shared<BlockDirectory>(directory());
    return *m_ownDirectory;
}

void TableFile::buildDirectory(BlockDirectory &into) const
{
    into.clear();
    const int fileBlocks = m_fileBlocks;
    const int capacity = m_header.capacity();
    // A keyed table outside repair takes its blocks from the index. Each entry must name a block
    // in range, once only, with 1 to capacity records, and the counts must add up to the header's
    // record count.
    if (isKeyed() && !m_repair) {
        index().forEachDataBlock([&](uint16_t block, int count, const unsigned char *) {
            if (block < 1 || block > fileBlocks || count < 1 || count > capacity || into.entryOf(block) >= 0)
                throw ParadoxError(ErrorCode::IndexOutOfDate,
                                   QStringLiteral("Index is out of date: %1 (its entry for data block %2 is wrong)")
                                       .arg(m_path).arg(block));
            into.append(block, count);
        });
        if (uint64_t(into.recordCount()) != m_header.recordCount())
            throw ParadoxError(ErrorCode::IndexOutOfDate,
                               QStringLiteral("Index is out of date: %1 (it counts %2 records, the table %3)")
                                   .arg(m_path).arg(into.recordCount()).arg(m_header.recordCount()));
        return;
    }
    // The chain, from the blocks' 6-byte headers.
    FilesLock files(*this, LockFile::Mode::Shared);
    m_pager->synchronize(m_lock);
    if (!m_inChange && m_pager->epoch() != m_viewEpoch)
        throw ViewMoved();
    // Marks the blocks already visited, so a cycle or a repeated block is reported instead of
    // looping.
    std::vector<bool> seen(size_t(fileBlocks) + 1, false);
    int next = m_header.firstBlock();
    int prev = 0;
    while (next) {
        if (next > fileBlocks || seen[size_t(next)])
            corruptHeader(m_path, QStringLiteral("block chain at block %1").arg(next));
        seen[size_t(next)] = true;
        const BlockPager::Link link = m_pager->link(next);
        // addDataSize is the offset of the last record. With records of 50 bytes, 100 gives 3
        // records and -50 gives 0: that empty block stays in the chain but gets no entry.
        const int count = link.addDataSize / m_header.recordSize() + 1;
        // Each block must point back to the one before it, and its offset must fall on a record
        // boundary.
        if (count < 0 || count > capacity || link.prev != prev
            || link.addDataSize % m_header.recordSize() != 0)
            corruptHeader(m_path, QStringLiteral("block %1").arg(next));
        if (count > 0)
            into.append(uint16_t(next), count);
        prev = next;
        next = link.next;
    }
    if (uint64_t(into.recordCount()) != m_header.recordCount())
        corruptHeader(m_path, QStringLiteral("record count"));
}

// The count comes from the block's own header, not from the directory.
int TableFile::blockCount(const unsigned char *block) const
{
    return RecordBlocks::countOf(block, m_header.recordSize());
}

// A mismatch first restarts the read if the epoch moved, since the block may be newer than the
// directory. Otherwise it is reported as a stale index for keyed tables and as a corrupt file for
// the rest.
void TableFile::checkBlockCount(int entry, const unsigned char *block) const
{
    const BlockDirectory &d = directory();
    if (blockCount(block) == d.count(entry))
        return;
    if (!m_inChange && m_pager->epoch() != m_viewEpoch)
        throw ViewMoved();
    if (isKeyed() && !m_repair)
        throw ParadoxError(ErrorCode::IndexOutOfDate,
                           QStringLiteral("Index is out of date: %1 (data block %2 holds %3 records, its entry says %4)")
                               .arg(m_path).arg(d.block(entry)).arg(blockCount(block)).arg(d.count(entry)));
    throw ParadoxError(ErrorCode::CorruptFile,
                       QStringLiteral("Corrupt file: %1, block %2 changed while it was read").arg(m_path).arg(d.block(entry)));
}

// ---- header facts

const QList<FieldDef> &TableFile::fields() const { return m_header.fields(); }
int TableFile::keyFieldCount() const { return m_header.keyFieldCount(); }
int TableFile::keySize() const { return m_header.keySize(); }
int TableFile::recordSize() const { return m_header.recordSize(); }
int TableFile::blockSize() const { return m_header.blockSize(); }
int TableFile::headerSize() const { return m_header.headerSize(); }
int TableFile::capacity() const { return m_header.capacity(); }
int TableFile::version() const { return m_header.version(); }
int TableFile::fileType() const { return m_header.fileType(); }
int TableFile::codePage() const { return m_header.codePage(); }
uint8_t TableFile::changeCounter() const { return m_header.changeCounter(); }
uint8_t TableFile::structureCounter() const { return m_header.structureCounter(); }
uint32_t TableFile::autoIncrement() const { return m_header.autoIncrement(); }
uint32_t TableFile::passwordCheckValue() const { return m_header.key(); }
const QList<AuxPasswordEntry> &TableFile::auxPasswords() const { return m_header.auxPasswords(); }
QByteArray TableFile::header() const { return m_header.bytes(); }
uint64_t TableFile::generation() const { return m_generation; }

// Case-insensitive; the first match wins, and -1 means no field has that name.
int TableFile::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fields().size(); ++i)
        if (fields()[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---- reading

int TableFile::recordCount() const
{
    // During a change the count includes uncommitted inserts and removals.
    if (m_ownDirectory)
        return int(m_ownDirectory->recordCount());
    return withView([&] { return int(m_header.recordCount()); });
}

const unsigned char *TableFile::recordData(int index) const
{
    return withView([&] {
        const BlockDirectory &d = directory();
        if (index < 0 || index >= d.recordCount())
            throw ParadoxError(ErrorCode::ReadFailure,
                               QStringLiteral("No record %1 in %2").arg(index).arg(m_path));
        BlockDirectory::Place place;
        // Only a committed directory is cached by position; the own copy moves under inserts and
        // removals.
        const bool committed = !m_ownDirectory && m_directory.get() == &d;
        // When the last block held positions 40..59, reading 41 reuses it with slot 1 and skips
        // locate. The cache holds only while m_directory is the same shared directory.
        if (committed && m_placeDirectory == m_directory && index >= m_placeFirst
            && index < m_placeFirst + m_placeCount) {
            place = m_place;
            place.slot = int(index - m_placeFirst);
        } else {
            place = d.locate(index);
            if (committed) {
                m_placeDirectory = m_directory;
                m_place = place;
                m_placeFirst = index - place.slot;
                m_placeCount = d.count(place.entry);
            }
        }
        const unsigned char *b = m_db.read(place.block);
        checkBlockCount(place.entry, b);
        // Records start after the 6-byte block header.
        return b + 6 + place.slot * m_header.recordSize();
    });
}

QByteArray TableFile::record(int index) const
{
    return QByteArray(reinterpret_cast<const char *>(recordData(index)), recordSize());
}

QVariant TableFile::value(int index, int field) const
{
    return value(recordData(index), field);
}

// An index out of range gives an empty Location rather than an error.
TableFile::Location TableFile::locationOf(int index) const
{
    return withView([&] {
        const BlockDirectory &d = directory();
        if (index < 0 || index >= d.recordCount())
            return Location();
        const BlockDirectory::Place place = d.locate(index);
        return Location{place.block, place.slot};
    });
}

// Gives -1 for a block not in the directory or a slot past its count; otherwise the block's first
// position plus the slot.
int TableFile::indexOf(Location location) const
{
    return withView([&] {
        const BlockDirectory &d = directory();
        const int entry = d.entryOf(location.block);
        if (entry < 0 || location.slot < 0 || location.slot >= d.count(entry))
            return -1;
        return int(d.firstPosition(entry)) + location.slot;
    });
}

int TableFile::recordsInBlock(uint16_t block) const
{
    return withView([&] {
        const BlockDirectory &d = directory();
        const int entry = d.entryOf(block);
        return entry < 0 ? 0 : d.count(entry);
    });
}

// Gives an empty QByteArray for a block or slot that holds no record.
QByteArray TableFile::recordAt(uint16_t block, int slot) const
{
    return withView([&] {
        const BlockDirectory &d = directory();
        const int entry = d.entryOf(block);
        if (entry < 0 || slot < 0 || slot >= d.count(entry))
            return QByteArray();
        const unsigned char *b = m_db.read(block);
        checkBlockCount(entry, b);
        return QByteArray(reinterpret_cast<const char *>(b) + 6 + slot * m_header.recordSize(), m_header.recordSize());
    });
}

int TableFile::compareKeys(const unsigned char *a, const unsigned char *b) const
{
    // Keys compare byte by byte, so the table is ordered by the stored bytes of its key fields.
    return std::memcmp(a, b, size_t(keySize()));
}

int TableFile::lowerBound(const unsigned char *key, int keyBytes) const
{
    return bound(key, keyBytes, false);
}

int TableFile::upperBound(const unsigned char *key, int keyBytes) const
{
    return bound(key, keyBytes, true);
}

// The index picks the block, and a binary search over the first keyBytes bytes of its records
// finds the position, so a shorter keyBytes matches a key prefix. With keys 10, 20, 20, 30 from
// position 100, lower(20) is 101 and upper(20) is 103.
int TableFile::bound(const unsigned char *key, int keyBytes, bool upper) const
{
    return withView([&] {
        const BlockDirectory &d = directory();
        // An empty table gives 0 without consulting the index.
        if (d.recordCount() == 0)
            return 0;
        const uint16_t block = index().findBlock(key, keyBytes, upper);
        const int entry = d.entryOf(block);
        if (entry < 0)
            throw ParadoxError(ErrorCode::IndexOutOfDate,
                               QStringLiteral("Index is out of date: %1 (it names block %2, which holds no records)")
                                   .arg(m_path).arg(block));
        const unsigned char *b = m_db.read(block);
        checkBlockCount(entry, b);
        const int rs = m_header.recordSize();
        int lo = 0, hi = d.count(entry);
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            const int c = std::memcmp(b + 6 + mid * rs, key, size_t(keyBytes));
            if (c < 0 || (upper && c == 0))
                lo = mid + 1;
            else
                hi = mid;
        }
        return int(d.firstPosition(entry)) + lo;
    });
}

QByteArray TableFile::blob(const unsigned char *record, int field) const
{
    const FieldDef &f = fields()[field];
    const unsigned char *p = record + f.offset;
    // A field's first L = size - 10 bytes hold the leader, followed by the locator at L, the
    // length at L+4 and the modifier at L+8. With size 20, a 7-byte value with locator 0 is read
    // from the record itself.
    const int L = f.size - 10;
    const uint32_t locator = le32(p + L);
    const uint32_t length = le32(p + L + 4);
    if (length == 0)
        return QByteArray();
    if (length <= uint32_t(L) && locator == 0)
        return QByteArray(reinterpret_cast<const char *>(p), int(length));
    if (!m_memo)
        throw ParadoxError(ErrorCode::CorruptMemo, QStringLiteral("BLOb file missing: %1").arg(m_path));
    QByteArray stored = m_memo->read(locator, length);
    // Graphic and OLE values are stored behind the 8-byte prefix that setBlob adds, and it is
    // dropped here.
    if ((f.type == FieldType::Graphic || f.type == FieldType::Ole) && stored.size() >= 8)
        stored.remove(0, 8);
    return stored;
}

QVariant TableFile::value(const unsigned char *record, int field) const
{
    const FieldDef &f = fields()[field];
    if (!f.isBlob())
        return FieldCodec::decode(f, record + f.offset);
    const QByteArray bytes = blob(record, field);
    // A zero length gives a null QVariant, so an empty BLOb reads back as null.
    if (bytes.isNull())
        return QVariant();
    if (f.type == FieldType::Memo || f.type == FieldType::FormattedMemo)
        return cp950::decode(bytes);
    return bytes;
}

bool TableFile::setValue(QByteArray &record, int field, const QVariant &value)
{
    const FieldDef &f = fields()[field];
    if (f.isBlob()) {
        QByteArray bytes;
        // An invalid or null value gives an empty blob, which clears the field. Memo text is
        // encoded to CP950, and byte arrays are stored as given.
        if (value.isValid() && !value.isNull())
            bytes = (f.type == FieldType::Memo || f.type == FieldType::FormattedMemo)
                            && value.typeId() != QMetaType::QByteArray
                        ? cp950::encode(value.toString())
                        : value.toByteArray();
        setBlob(record, field, bytes);
        return true;
    }
    return FieldCodec::encode(f, value, reinterpret_cast<unsigned char *>(record.data()) + f.offset);
}

void TableFile::setBlob(QByteArray &record, int field, const QByteArray &value)
{
    const FieldDef &f = fields()[field];
    auto *p = reinterpret_cast<unsigned char *>(record.data()) + f.offset;
    const int L = f.size - 10;
    // The field is zeroed first, so an empty value leaves length and locator at 0.
    std::memset(p, 0, size_t(f.size));
    if (value.isEmpty())
        return;
    const bool prefixed = f.type == FieldType::Graphic || f.type == FieldType::Ole;
    QByteArray leader = value.left(L);
    if (f.type == FieldType::Memo || f.type == FieldType::FormattedMemo)
        leader = cp950::cut(leader, L);
    std::memcpy(p, leader.constData(), size_t(leader.size()));
    // Values that fit in the leader live only in the record, with locator 0; Graphic and OLE
    // values always go to the BLOb file.
    if (!prefixed && value.size() <= L) {
        setLe32(p + L + 4, uint32_t(value.size()));
        return;
    }
    QByteArray stored = value;
    if (prefixed) {
        // The prefix has byte 0 set to 1, byte 3 set to 1 for Graphic or 2 for OLE, and bytes 4-7
        // holding the value's length. The stored length then includes these 8 bytes.
        QByteArray prefix(8, '\0');
        auto *q = reinterpret_cast<unsigned char *>(prefix.data());
        q[0] = 1;
        q[3] = f.type == FieldType::Graphic ? 1 : 2;
        setLe32(q + 4, uint32_t(value.size()));
        stored.prepend(prefix);
    }
    checkBlobsWritable();
    // Adding to the BLOb file is a change and needs the commit byte. The old locator is not
    // released here; update and remove do that.
    ensureChange();
    uint16_t mod = 0;
    const uint32_t locator = m_memo->add(stored, mod);
    setLe32(p + L, locator);
    setLe32(p + L + 4, uint32_t(stored.size()));
    setLe16(p + L + 8, mod);
}

void TableFile::checkBlobsWritable() const
{
    if (m_header.hasBlobs() && !m_memo)
        throw ParadoxError(ErrorCode::CorruptMemo,
                           QStringLiteral("BLOb file missing: %1; the table cannot be changed").arg(m_path));
}

// Fields with locator 0 keep their value in the record and have nothing to release.
void TableFile::releaseBlobs(const unsigned char *record)
{
    if (!m_memo)
        return;
    for (const FieldDef &f : fields()) {
        if (!f.isBlob())
            continue;
        const uint32_t locator = le32(record + f.offset + f.size - 10);
        if (locator)
            m_memo->release(locator);
    }
}

// ---- changes

void TableFile::ensureChange()
{
    // Read-only opens and tables without a writable .DB descriptor refuse every change.
    if (m_mode == OpenMode::ReadOnly || m_dbFd < 0)
        throw ParadoxError(ErrorCode::WriteFailure, QStringLiteral("Table is read only: %1").arg(m_path));
    checkBlobsWritable();
    beginChange();
}

void TableFile::beginChange()
{
    // Repeated calls during one change do nothing.
    if (m_inChange || m_mode == OpenMode::ReadOnly)
        return;
    // A blocking lock, so at most one program changes the table at a time. Recovery and syncing
    // follow, so the change builds on the newest committed state.
    m_lock.lock(LockFile::CommitByte, LockFile::Mode::Exclusive);
    try {
        {
            FilesLock files(*this, LockFile::Mode::Exclusive);
            recoverIfNeeded();
            m_pager->synchronize(m_lock);
        }
        if (m_pager->epoch() != m_viewEpoch || !m_header.isValid())
            adoptCommitted();
    } catch (...) {
        m_lock.unlock(LockFile::CommitByte);
        throw;
    }
    // Set only after all steps succeed; on failure the commit byte is given back.
    m_inChange = true;
}

bool TableFile::hasChanges() const
{
    return m_db.hasChanges() || m_px.hasChanges() || m_headerChanged || (m_memo && m_memo->hasPending());
}

void TableFile::setAutoIncrement(uint32_t value)
{
    ensureChange();
    m_header.setAutoIncrement(value);
    m_headerChanged = true;
}

int TableFile::insert(const QByteArray &record)
{
    Q_ASSERT(record.size() == recordSize());
    ensureChange();
    QByteArray rec = record;
    // An autoincrement field left blank takes the next value.
    for (const FieldDef &f : fields()) {
        // A blank autoincrement value takes header + 1, and a larger explicit one raises the
        // header. With the header at 41, blank gives 42, 100 raises it to 100, and 30 leaves it at
        // 41.
        if (f.type == FieldType::AutoInc) {
            auto *p = reinterpret_cast<unsigned char *>(rec.data()) + f.offset;
            if (FieldCodec::isBlank(p, 4)) {
                const uint32_t next = autoIncrement() + 1;
                m_header.setAutoIncrement(next);
                FieldCodec::putInt(p, 4, next);
            } else if (FieldCodec::getInt(p, 4) > int64_t(autoIncrement())) {
                m_header.setAutoIncrement(uint32_t(FieldCodec::getInt(p, 4)));
            }
            m_headerChanged = true;
        }
    }
    return insertBytes(rec);
}

RecordBlocks TableFile::recordBlocks()
{
    // The blocks work on the own directory copy, so nothing reaches readers before commit.
    return RecordBlocks(m_db, m_header, mutableDirectory(), isKeyed() ? &index() : nullptr, m_fileBlocks, m_freeHead, m_path);
}

int TableFile::insertBytes(const QByteArray &record)
{
    RecordBlocks blocks = recordBlocks();
    ++m_ownChanges;
    m_headerChanged = true;
    return blocks.insert(reinterpret_cast<const unsigned char *>(record.constData()));
}

int TableFile::update(int index, const QByteArray &record)
{
    Q_ASSERT(record.size() == recordSize());
    ensureChange();
    const QByteArray old = this->record(index);
    const auto *newRec = reinterpret_cast<const unsigned char *>(record.constData());
    // A key change is checked for duplicates before anything else is touched, so a key violation
    // leaves the table unchanged.
    const bool keyChanged = isKeyed() && compareKeys(reinterpret_cast<const unsigned char *>(old.constData()), newRec) != 0;
    if (keyChanged) {
        const int at = lowerBound(newRec, keySize());
        // lowerBound gives the first record at or above the new key; an equal key there means the
        // key is taken.
        if (at < recordCount() && compareKeys(recordData(at), newRec) == 0)
            throw ParadoxError(ErrorCode::KeyViolation, QStringLiteral("Key violation: %1").arg(m_path));
    }
    if (m_memo) {
        for (const FieldDef &f : fields()) {
            if (!f.isBlob())
                continue;
            const int at = f.offset + f.size - 10;
            const uint32_t oldLoc = le32(reinterpret_cast<const unsigned char *>(old.constData()) + at);
            // Only locators that the new record no longer carries are released; unchanged BLObs
            // are kept.
            if (oldLoc && oldLoc != le32(newRec + at))
                m_memo->release(oldLoc);
        }
    }
    if (keyChanged) {
        // BLObs are not released again here. The record moves to the place of its new key, so the
        // position returned can differ from index.
        removeAt(index, false);
        return insertBytes(record);
    }
    recordBlocks().overwrite(index, newRec);
    m_headerChanged = true;
    ++m_ownChanges;
    return index;
}

void TableFile::remove(int index)
{
    ensureChange();
    removeAt(index, true);
}

void TableFile::removeAt(int index, bool releasingBlobs)
{
    // The index is checked against the own directory, which includes uncommitted changes.
    if (index < 0 || index >= mutableDirectory().recordCount())
        throw ParadoxError(ErrorCode::ReadFailure, QStringLiteral("No record %1 in %2").arg(index).arg(m_path));
    RecordBlocks blocks = recordBlocks();
    // The record is read before it is removed, so its locators are still there to release.
    if (releasingBlobs)
        releaseBlobs(reinterpret_cast<const unsigned char *>(record(index).constData()));
    ++m_ownChanges;
    m_headerChanged = true;
    blocks.remove(index);
}

void TableFile::commit(bool sync)
{
    // With nothing pending, commit only gives back a commit byte taken by an earlier ensureChange.
    if (!hasChanges()) {
        if (m_inChange) {
            m_inChange = false;
            m_lock.unlock(LockFile::CommitByte);
        }
        return;
    }
    Q_ASSERT(m_inChange);
    BlockDirectory &d = mutableDirectory();
    // The header takes its counts, end blocks and free-list head from the own directory, and the
    // index is stamped with the new change counter.
    m_header.setRecordCount(uint32_t(d.recordCount()));
    m_header.setBlocks(d.size(), m_fileBlocks, d.isEmpty() ? 0 : d.block(0), d.isEmpty() ? 0 : d.block(d.size() - 1));
    m_header.setFreeHead(m_freeHead);
    m_header.markChanged();
    if (isKeyed())
        index().stamp(m_header.changeCounter());

    // The .DB goes last: a commit found in it whole was written whole (the journal decides
    // by the .DB alone whether an interrupted commit is rolled back or finished).
    std::vector<Journal::Write> writes;
    LockFile::ChangeSet changes;
    // Writes go in this order: BLOb file, index blocks, index header, data blocks, and the .DB
    // header last.
    if (m_memo)
        for (Journal::Write &w : m_memo->pendingWrites(Journal::MbFile))
            writes.push_back(std::move(w));
    if (isKeyed()) {
        const auto *ph = reinterpret_cast<const unsigned char *>(m_pxHeader.constData());
        const int pxHeaderSize = le16(ph + 2);
        const int pxBlockSize = ph[5] * 1024;
        const uint32_t pxKey = le32(ph + 0x25);
        for (const auto &[number, bytes] : m_px.changes()) {
            QByteArray b = bytes;
            if (pxKey)
                Encryption::scrambleBlock(reinterpret_cast<unsigned char *>(b.data()), pxBlockSize, pxKey, number);
            // Blocks are scrambled per block number when the table has a key. A block lies at
            // header size + (number - 1) × block size: block 3 with a 2048-byte header and
            // 4096-byte blocks sits at 10240.
            writes.push_back({Journal::PxFile, int64_t(pxHeaderSize) + int64_t(number - 1) * pxBlockSize, b});
            changes.pxBlocks.push_back(uint16_t(number));
        }
        writes.push_back({Journal::PxFile, 0, m_pxHeader.left(TableHeader::FixedSize)});
    }
    const int bs = blockSize();
    const uint32_t key = m_header.key();
    for (const auto &[number, bytes] : m_db.changes()) {
        QByteArray b = bytes;
        if (key)
            Encryption::scrambleBlock(reinterpret_cast<unsigned char *>(b.data()), bs, key, number);
        writes.push_back({Journal::DbFile, int64_t(headerSize()) + int64_t(number - 1) * bs, b});
        changes.dbBlocks.push_back(uint16_t(number));
    }
    // Only the first CounterSize bytes of the header are rewritten.
    writes.push_back({Journal::DbFile, 0, m_header.bytes().left(TableHeader::CounterSize)});

    uint64_t next = 0;
    try {
        if (isKeyed() && m_pxFd < 0)
            throw ParadoxError(ErrorCode::WriteFailure, QStringLiteral("Cannot write the index of %1").arg(m_path));
        // The next generation is taken under the exclusive files byte and recorded in the lock
        // file through the callback. The written blocks, headers and own directory are then
        // published to the pager.
        FilesLock files(*this, LockFile::Mode::Exclusive);
        next = m_lock.generation() + 1;
        Journal::CommitOptions options;
        options.sync = sync;
        Journal::commit(m_journalPath, this->files(), writes,
                        [&] { m_lock.recordCommit(next, changes); }, options);
        m_pager->publish(next, m_db.changes(), m_px.changes(), m_header.bytes(),
                         isKeyed() ? m_pxHeader : QByteArray(), m_ownDirectory);
    } catch (...) {
        // A failed commit drops every pending change and gives back the commit byte.
        discard();
        throw;
    }
    m_viewEpoch = m_pager->epoch();
    m_refreshEpoch = m_viewEpoch;
    m_generation = next;
    // The own directory becomes the committed one without being copied.
    m_directory = m_ownDirectory;
    m_ownDirectory.reset();
    m_db.discard();
    m_px.discard();
    if (m_memo)
        m_memo->clearPending();
    m_headerChanged = false;
    m_inChange = false;
    m_lock.unlock(LockFile::CommitByte);
}

void TableFile::syncDeferred()
{
    if (m_mode == OpenMode::ReadOnly || m_dbFd < 0)
        return;
    const bool held = m_inChange;
    // The commit byte is taken only if no change holds it already, and is given back on every
    // path.
    if (!held)
        m_lock.lock(LockFile::CommitByte, LockFile::Mode::Exclusive);
    try {
        FilesLock files(*this, LockFile::Mode::Exclusive);
        Journal::syncCarried(m_journalPath, this->files());
    } catch (...) {
        if (!held)
            m_lock.unlock(LockFile::CommitByte);
        throw;
    }
    if (!held)
        m_lock.unlock(LockFile::CommitByte);
}

void TableFile::discard()
{
    if (m_memo)
        m_memo->discardPending();
    m_db.discard();
    m_px.discard();
    m_ownDirectory.reset();
    m_headerChanged = false;
    m_index.reset();
    // Resetting the epoch makes the next ensureView re-adopt the committed header, block total and
    // free-list head.
    m_viewEpoch = 0; // the header and index copies go back to the committed ones
    // Dropped changes count as own changes too.
    ++m_ownChanges;
    if (m_inChange) {
        m_inChange = false;
        m_lock.unlock(LockFile::CommitByte);
    }
}

bool TableFile::refresh()
{
    // Refreshing is refused during a change and with pending changes; the return value tells
    // whether the view moved since the last refresh, open, commit or header patch.
    if (!isOpen() || m_inChange || hasChanges())
        return false;
    if (!m_lock.isOpen())
        m_lock.openForReading(m_lockPath);
    // Let go of the directory, so that the pager can bring it up to date in place.
    m_directory.reset();
    {
        FilesLock files(*this, LockFile::Mode::Shared);
        // checkLengths runs together with synchronize under the shared files byte.
        m_pager->checkLengths(m_lock);
        m_pager->synchronize(m_lock);
    }
    ensureView();
    const bool changed = m_viewEpoch != m_refreshEpoch;
    m_refreshEpoch = m_viewEpoch;
    m_generation = m_pager->generation();
    return changed;
}

void TableFile::synchronize()
{
    if (!isOpen() || m_inChange)
        return;
    // A table opened without a lock file opens it for reading before syncing.
    if (!m_lock.isOpen())
        m_lock.openForReading(m_lockPath);
    synchronizeUnderLock();
    ensureView();
}

// One entry per data block in directory order, each holding the first record's key, the block
// number and its count; the index is built from these.
std::vector<PrimaryIndex::Entry> TableFile::dataBlockEntries() const
{
    return withView([&] {
        std::vector<PrimaryIndex::Entry> entries;
        const BlockDirectory &d = directory();
        for (int i = 0; i < d.size(); ++i) {
            const unsigned char *b = m_db.read(d.block(i));
            checkBlockCount(i, b);
            entries.push_back({QByteArray(reinterpret_cast<const char *>(b) + 6, keySize()), d.block(i), d.count(i)});
        }
        return entries;
    });
}

bool TableFile::primaryIndexMatches() const
{
    if (!isKeyed())
        return true;
    // Any ParadoxError counts as a mismatch. Non-keyed tables always match.
    try {
        return withView([&] {
            BlockDirectory chain;
            const bool repair = m_repair;
            // m_repair is restored on every path, so the table keeps its mode even when the chain
            // is broken.
            const_cast<TableFile *>(this)->m_repair = true; // the chain, not the index
            try {
                buildDirectory(chain);
            } catch (...) {
                const_cast<TableFile *>(this)->m_repair = repair;
                throw;
            }
            const_cast<TableFile *>(this)->m_repair = repair;
            std::vector<PrimaryIndex::Entry> entries;
            index().forEachDataBlock([&](uint16_t block, int count, const unsigned char *key) {
                entries.push_back({QByteArray(reinterpret_cast<const char *>(key), keySize()), block, count});
            });
            if (int(entries.size()) != chain.size())
                return false;
            for (int i = 0; i < chain.size(); ++i) {
                const unsigned char *b = m_db.read(chain.block(i));
                // The index and the chain must name the same blocks in order, with the same counts
                // and the same first keys.
                if (entries[size_t(i)].block != chain.block(i) || entries[size_t(i)].count != chain.count(i)
                    || std::memcmp(entries[size_t(i)].key.constData(), b + 6, size_t(keySize())) != 0)
                    return false;
            }
            return true;
        });
    } catch (const ParadoxError &) {
        return false;
    }
}

void TableFile::rebuildPrimaryIndex(const QString &dbPath, const QList<QByteArray> &passwords)
{
    // A separate repair opener takes the table exclusively and reads its chain; it closes on
    // return, releasing the lock. An unkeyed table is left unchanged.
    TableFile t;
    t.open(dbPath, OpenMode::Repair, passwords);
    if (!t.isKeyed())
        return;
    const std::vector<PrimaryIndex::Entry> entries = t.dataBlockEntries();
    const QByteArray px = PrimaryIndex::buildFile(t.header(), t.fields(), t.keyFieldCount(), t.blockSize() / 1024,
                                                  t.passwordCheckValue(), entries);
    // The journal's redo images of the old index must not be laid over the new one.
    Journal::reset(t.m_journalPath);
    writeNewFile(companionPath(t.m_path, QStringLiteral("PX")), px);
    LockFile::ChangeSet everything;
    everything.everything = true;
    // A new generation marking everything changed makes every reader drop index blocks it cached.
    t.m_lock.recordCommit(t.m_lock.generation() + 1, everything);
}

void TableFile::patchHeader(int offset, const QByteArray &bytes)
{
    // The bytes must lie inside the header: with a 2048-byte header, 4 bytes at 2044 pass and at
    // 2046 fail.
    if (offset < 0 || offset + bytes.size() > headerSize())
        throw ParadoxError(ErrorCode::WriteFailure, QStringLiteral("Header offset out of range"));
    if (m_mode == OpenMode::ReadOnly || m_dbFd < 0)
        throw ParadoxError(ErrorCode::WriteFailure, QStringLiteral("Table is read only: %1").arg(m_path));
    // Pending changes must be committed first, so the patch does not mix with them.
    if (hasChanges())
        throw ParadoxError(ErrorCode::WriteFailure, QStringLiteral("Commit the changes of %1 first").arg(m_path));
    const bool held = m_inChange;
    if (!held)
        m_lock.lock(LockFile::CommitByte, LockFile::Mode::Exclusive);
    try {
        FilesLock files(*this, LockFile::Mode::Exclusive);
        const uint64_t next = m_lock.generation() + 1;
        // The patch is a one-write journal commit with an empty change set. The pager is then
        // invalidated and re-synced, and the patched header re-adopted.
        Journal::commit(m_journalPath, this->files(), {{Journal::DbFile, offset, bytes}},
                        [&] { m_lock.recordCommit(next, {}); }, Journal::CommitOptions());
        m_pager->invalidateAll();
        m_pager->synchronize(m_lock);
    } catch (...) {
        if (!held)
            m_lock.unlock(LockFile::CommitByte);
        throw;
    }
    if (!held)
        m_lock.unlock(LockFile::CommitByte);
    adoptCommitted();
    m_refreshEpoch = m_viewEpoch;
}

} // namespace hv::paradox
