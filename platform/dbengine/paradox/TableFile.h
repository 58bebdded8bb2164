#pragma once
// A Paradox table on disk as one open table sees it: the .DB header and data blocks, the
// .PX primary index of a keyed table and the .MB BLOb file, with the table's lock file
// and commit journal. It ties together the classes that each keep one concern:
//   TableHeader      the .DB header, checked against the file
//   BlockPager       committed blocks, read block by block into a cache shared by the
//                    process's open tables, kept at one commit generation
//   BlockView        this open table's uncommitted blocks over the pager's
//   BlockDirectory   data blocks in table order with their record counts
//   RecordBlocks     records changed inside the data blocks: splits, chain, free list
//   PrimaryIndex     the .PX, searched and changed in place
//   Journal          the commit protocol (two syncs, all or nothing)
//   LockFile         locks, the generation and the log of changed blocks
//   MemoFile         the BLOb file
//
// What an open table shows: the committed table as of the pager's generation, with this
// table's own changes over it. Memory: the pager's cache (shared), the block directory
// (two numbers per block, shared while unchanged) and the changed blocks of an open
// commit; never the table.
//
// Changes are made in memory and written by commit(), which goes through the journal
// and syncs before it returns. The first change takes the commit lock (beginChange() does
// it explicitly) and brings the table up to date, so that changes are always made on
// current data; the lock is held until commit() or discard(). Other programs' commits
// are seen through refresh(), and also whenever a block has to be read from the file
// after another program committed (the view then moves on: positions may name other
// records than before; viewEpoch() tells when).
//
// Files of a table TABLE.DB: TABLE.PX (keyed tables), TABLE.MB (tables with BLOb fields),
// TABLE.VAL (validity checks), TABLE.LCK (locks), TABLE.JNL (commit journal),
// TABLE.IDX (secondary index definitions, our own).

#include "platform/dbengine/paradox/BlockDirectory.h"
#include "platform/dbengine/paradox/BlockPager.h"
#include "platform/dbengine/paradox/BlockView.h"
#include "platform/dbengine/paradox/FieldDef.h"
#include "platform/dbengine/paradox/LockFile.h"
#include "platform/dbengine/paradox/MemoFile.h"
#include "platform/dbengine/paradox/PrimaryIndex.h"
#include "platform/dbengine/paradox/RecordBlocks.h"
#include "platform/dbengine/paradox/TableHeader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace hv::paradox {

class TableFile
{
public:
    // ReadOnly takes no locks but shared reading ones and never writes; Inspect is
    // ReadOnly without the password and index checks and without reading the blocks, for
    // tools that show a table's header. Repair is Exclusive without the index check (its
    // blocks are found through the .DB's chain), for rebuilding the .PX.
    enum class OpenMode { Shared, Exclusive, ReadOnly, Inspect, Repair };

    TableFile();
    ~TableFile();
    TableFile(const TableFile &) = delete;
    TableFile &operator=(const TableFile &) = delete;

    // Writes a new, empty table (and its .PX/.MB), replacing one of the same name.
    static void create(const QString &dbPath, const TableDescription &description);
    static QString companionPath(const QString &dbPath, const QString &extension);
    static QStringList familyFiles(const QString &dbPath);
    static void deleteFamily(const QString &dbPath);
    static void copyFamily(const QString &fromDbPath, const QString &toDbPath);

    // Opens the table. `passwords` are tried in order against a protected table; none
    // fitting throws InvalidPassword.
    void open(const QString &dbPath, OpenMode mode, const QList<QByteArray> &passwords = {});
    void close();
    bool isOpen() const { return m_pager != nullptr; }
    QString path() const { return m_path; }
    OpenMode mode() const { return m_mode; }

    // Header facts.
    const QList<FieldDef> &fields() const;
    int fieldIndex(const QString &name) const; // case-insensitive, -1 when none
    int keyFieldCount() const;
    bool isKeyed() const { return keyFieldCount() > 0; }
    int keySize() const;
    int recordSize() const;
    int blockSize() const;
    int headerSize() const;
    int capacity() const;
    int version() const;
    int fileType() const;
    int codePage() const;
    uint8_t changeCounter() const;      // 0x2D
    uint8_t structureCounter() const;   // 0x2E
    uint32_t autoIncrement() const;     // 0x49
    uint32_t passwordCheckValue() const;
    bool isProtected() const { return passwordCheckValue() != 0; }
    const QList<AuxPasswordEntry> &auxPasswords() const;
    QByteArray header() const;
    bool hasMemoFile() const { return m_memo != nullptr; }

    // Records in the table's order (key order for keyed tables). The pointer recordData
    // returns stays valid until a few more records of other blocks were read.
    int recordCount() const;
    const unsigned char *recordData(int index) const;
    QByteArray record(int index) const;
    QVariant value(const unsigned char *record, int field) const;
    QVariant value(int index, int field) const;
    // A BLOb field's value (null when blank).
    QByteArray blob(const unsigned char *record, int field) const;

    // Where a record is: its data block and its slot in it. Records of an unkeyed table
    // never leave their block; a keyed table's move when a block splits.
    struct Location
    {
        uint16_t block = 0;
        int slot = -1;
    };
    Location locationOf(int index) const;
    // Position of the record at `location`, -1 when the block is not in the table or has
    // no such slot.
    int indexOf(Location location) const;
    // The records of a block of the table (0 when the block is not in it) and one of them.
    int recordsInBlock(uint16_t block) const;
    QByteArray recordAt(uint16_t block, int slot) const;

    // Building a record buffer. setValue returns false when the value does not fit.
    QByteArray blankRecord() const { return QByteArray(recordSize(), '\0'); }
    bool setValue(QByteArray &record, int field, const QVariant &value);
    void setBlob(QByteArray &record, int field, const QByteArray &value);

    // Keyed tables: the first position whose key is >= `key` (the key fields' bytes,
    // possibly only the leading `keyBytes` of them).
    int lowerBound(const unsigned char *key, int keyBytes) const;
    // The first position whose key is > `key` (compared on `keyBytes` bytes).
    int upperBound(const unsigned char *key, int keyBytes) const;
    int compareKeys(const unsigned char *a, const unsigned char *b) const;

    // Changes, in memory until commit(). Positions are in table order.
    // Throws KeyViolation for a duplicate key. Returns the new record's position.
    int insert(const QByteArray &record);
    int update(int index, const QByteArray &record);
    void remove(int index);
    void setAutoIncrement(uint32_t value);
    bool hasChanges() const;
    // Takes the commit lock and brings the table up to date with other processes'
    // commits (rolling back a dead writer's journal first), so that the changes that
    // follow are made on current data. Held until commit() or discard().
    void beginChange();
    bool inChange() const { return m_inChange; }
    // Writes the changes through the journal; with `sync` they are on disk on return.
    // Without it (a table opened exclusively for a bulk job) nothing is synced until
    // syncDeferred(): a crash before then may lose the commits made without it.
    void commit(bool sync = true);
    void syncDeferred();
    // Drops the changes not committed and lets go of the commit lock.
    void discard();
    // Takes in other processes' commits. True when what the table shows changed since
    // the last refresh (or open).
    bool refresh();
    // Takes in other processes' commits without answering refresh()'s question for the
    // caller (who asks it later).
    void synchronize();
    uint64_t generation() const;
    // Raised whenever positions may name other records than before: another program's
    // commit taken in, or this table's own changes.
    uint64_t viewEpoch() const { return m_viewEpoch + m_ownChanges; }

    LockFile &lockFile() { return m_lock; }

    // The primary index as this table's data asks for it (level-1 entries), and a
    // check of the .PX on disk against the data blocks.
    std::vector<PrimaryIndex::Entry> dataBlockEntries() const;
    bool primaryIndexMatches() const;
    // Writes a new .PX for a keyed table whose index is missing or out of date.
    static void rebuildPrimaryIndex(const QString &dbPath, const QList<QByteArray> &passwords = {});

    // Raw header access for repair tools (the rescue): writes `bytes` at `offset` of the
    // .DB header, durably, through the journal.
    void patchHeader(int offset, const QByteArray &bytes);

    // The process's block cache of this table (benchmarks and tests look at its size).
    BlockPager &pager() { return *m_pager; }

private:
    template<typename F> auto withView(F f) const;
    std::shared_ptr<const QByteArray> loadBlock(BlockPager::File file, int number) const;
    void synchronizeUnderLock() const;
    void ensureView() const;
    void adoptCommitted() const;
    const BlockDirectory &directory() const;
    BlockDirectory &mutableDirectory();
    void buildDirectory(BlockDirectory &into) const;
    PrimaryIndex &index() const;
    void checkBlockCount(int entry, const unsigned char *block) const;
    int bound(const unsigned char *key, int keyBytes, bool upper) const;
    void ensureChange();
    void recoverIfNeeded();
    Journal::Files files() const;

    int blockCount(const unsigned char *block) const;
    RecordBlocks recordBlocks();
    int insertBytes(const QByteArray &record);
    void removeAt(int index, bool releasingBlobs);
    void releaseBlobs(const unsigned char *record);
    void checkBlobsWritable() const;

    QString m_path;
    QString m_journalPath;
    QString m_lockPath;
    OpenMode m_mode = OpenMode::Shared;
    bool m_inspect = false;
    bool m_repair = false;
    int m_dbFd = -1;
    int m_pxFd = -1;
    std::shared_ptr<BlockPager> m_pager;
    std::unique_ptr<MemoFile> m_memo;
    mutable LockFile m_lock;
    mutable int m_filesLockDepth = 0;

    mutable TableHeader m_header;
    mutable QByteArray m_pxHeader;
    mutable BlockView m_db;
    mutable BlockView m_px;
    mutable std::unique_ptr<PrimaryIndex> m_index;
    mutable std::shared_ptr<const BlockDirectory> m_directory;
    // Where the record read last stands in the committed directory (held, so that it is
    // never taken for another): a scan reads a block's records one after the other.
    mutable std::shared_ptr<const BlockDirectory> m_placeDirectory;
    mutable BlockDirectory::Place m_place;
    mutable int64_t m_placeFirst = 0;
    mutable int m_placeCount = 0;
    std::shared_ptr<BlockDirectory> m_ownDirectory; // while this table has changes
    mutable uint64_t m_viewEpoch = 0;
    uint64_t m_refreshEpoch = 0;
    uint64_t m_ownChanges = 0;
    uint64_t m_generation = 0;
    bool m_inChange = false;
    bool m_headerChanged = false;
    mutable int m_fileBlocks = 0;
    mutable int m_freeHead = 0;

    friend class FilesLock;
};

} // namespace hv::paradox
