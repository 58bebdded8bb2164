#pragma once
// A Paradox table on disk: the .DB header and data blocks, the .PX primary index of a
// keyed table and the .MB BLOb file, with the table's lock file and commit journal.
//
// The table's blocks are held in memory; changes are made there and written by commit(),
// which goes through the journal (Journal.h) and syncs the files before it returns.
// Other processes' commits are seen through refresh(), which reloads when the commit
// generation in the lock file (LockFile.h) has moved.
//
// Files of a table TABLE.DB: TABLE.PX (keyed tables), TABLE.MB (tables with BLOb fields),
// TABLE.VAL (validity checks), TABLE.LCK (locks), TABLE.JNL (commit journal),
// TABLE.IDX (secondary index definitions, our own).

#include "platform/dbengine/paradox/FieldDef.h"
#include "platform/dbengine/paradox/LockFile.h"
#include "platform/dbengine/paradox/MemoFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace hv::paradox {

// An auxiliary password with its rights. Where the format keeps them is undocumented;
// this code keeps up to five in the 256-byte area after the field names (see
// TableFile.cpp, "auxiliary password area").
struct AuxPasswordEntry
{
    QByteArray password; // at most 31 bytes
    uint8_t tableRights = 0;
    uint8_t familyRights = 0;
    uint8_t fieldRights = 0; // one value for every field
    bool operator==(const AuxPasswordEntry &) const = default;
};

struct TableDescription
{
    QList<FieldDef> fields;
    int keyFields = 0;
    int blockSizeCode = 4; // KB per block
    QByteArray password; // master password; empty: not protected
    QList<AuxPasswordEntry> auxPasswords;
    int codePage = 950;
    int version = 0; // 0: the lowest level that holds the field types
};

class TableFile
{
public:
    // ReadOnly takes no locks and never writes; Inspect is ReadOnly without the password
    // and index checks, for tools that show a table's header.
    // Repair is Exclusive without the index check, for rebuilding the .PX.
    enum class OpenMode { Shared, Exclusive, ReadOnly, Inspect, Repair };

    TableFile();
    ~TableFile();
    TableFile(const TableFile &) = delete;
    TableFile &operator=(const TableFile &) = delete;

    // Writes a new, empty table (and its .PX/.MB), replacing one of the same name.
    static void create(const QString &dbPath, const TableDescription &description);
    // Path of a companion file: companionPath("x/T.DB", "PX") -> "x/T.PX" (existing
    // files are matched without regard to case).
    static QString companionPath(const QString &dbPath, const QString &extension);
    // Every file of the table's family (same base name, any extension).
    static QStringList familyFiles(const QString &dbPath);
    static void deleteFamily(const QString &dbPath);
    static void copyFamily(const QString &fromDbPath, const QString &toDbPath);

    // Opens the table. `passwords` are tried in order against a protected table; none
    // fitting throws InvalidPassword. ReadOnly takes no locks and never writes.
    void open(const QString &dbPath, OpenMode mode, const QList<QByteArray> &passwords = {});
    void close();
    bool isOpen() const { return m_dbFd >= 0; }
    QString path() const { return m_path; }
    OpenMode mode() const { return m_mode; }

    // Header facts.
    const QList<FieldDef> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const; // case-insensitive, -1 when none
    int keyFieldCount() const { return m_keyFields; }
    bool isKeyed() const { return m_keyFields > 0; }
    int keySize() const;
    int recordSize() const { return m_recordSize; }
    int blockSize() const { return m_blockSize; }
    int headerSize() const { return m_headerSize; }
    int version() const;
    int fileType() const;
    int codePage() const;
    uint8_t changeCounter() const;      // 0x2D
    uint8_t structureCounter() const;   // 0x2E
    uint32_t autoIncrement() const;     // 0x49
    uint32_t passwordCheckValue() const { return m_key; }
    bool isProtected() const { return m_key != 0; }
    const QList<AuxPasswordEntry> &auxPasswords() const { return m_aux; }
    QByteArray header() const { return m_data.left(m_headerSize); }

    // Records in the table's order (key order for keyed tables).
    int recordCount() const { return m_recordCount; }
    const unsigned char *recordData(int index) const;
    QByteArray record(int index) const { return QByteArray(reinterpret_cast<const char *>(recordData(index)), m_recordSize); }
    QVariant value(const unsigned char *record, int field) const;
    QVariant value(int index, int field) const { return value(recordData(index), field); }
    // A BLOb field's value (null when blank).
    QByteArray blob(const unsigned char *record, int field) const;

    // Building a record buffer. setValue returns false when the value does not fit.
    QByteArray blankRecord() const { return QByteArray(m_recordSize, '\0'); }
    bool setValue(QByteArray &record, int field, const QVariant &value);
    void setBlob(QByteArray &record, int field, const QByteArray &value);

    // Keyed tables: the first position whose key is >= `key` (the key fields' bytes,
    // possibly only the leading `keyBytes` of them).
    int lowerBound(const unsigned char *key, int keyBytes) const;
    int compareKeys(const unsigned char *a, const unsigned char *b) const;

    // Changes, in memory until commit(). Positions are in table order.
    // Throws KeyViolation for a duplicate key. Returns the new record's position.
    int insert(const QByteArray &record);
    int update(int index, const QByteArray &record);
    void remove(int index);
    void setAutoIncrement(uint32_t value);
    bool hasChanges() const;
    // Takes the commit lock and brings the table up to date with other processes'
    // commits, so that the changes that follow are made on current data. Held until
    // commit() or discard(). Changes made without it are made on the data as last loaded.
    void beginChange();
    bool inChange() const { return m_inChange; }
    // Writes the changes through the journal; with `sync` they are on disk on return.
    void commit(bool sync = true);
    // Drops the changes not committed.
    void discard();
    // Takes in other processes' commits. True when the table was reloaded.
    bool refresh();
    uint64_t generation() const { return m_generation; }

    LockFile &lockFile() { return m_lock; }

    // The primary index as this table's data asks for it, and a check of the .PX on disk.
    QByteArray buildPrimaryIndex() const;
    // Writes a new .PX for a keyed table whose index is missing or out of date.
    static void rebuildPrimaryIndex(const QString &dbPath, const QList<QByteArray> &passwords = {});
    bool primaryIndexMatches() const;

    // Raw header access for repair tools (the rescue): writes `bytes` at `offset` of the
    // .DB header, durably, through the journal.
    void patchHeader(int offset, const QByteArray &bytes);

private:
    struct BlockRef { int chainIndex; int slot; };

    void load();
    void parseHeader();
    void rebuildLayout() const;
    BlockRef locate(int index) const;
    unsigned char *block(int number);
    const unsigned char *block(int number) const;
    int blockCount(int number) const;
    void setBlockCount(int number, int count);
    int allocateBlock();
    void freeBlock(int number);
    void linkAfter(int number, int afterChainIndex);
    int capacity() const { return (m_blockSize - 6) / m_recordSize; }
    void insertAt(int index, const QByteArray &record);
    void removeAt(int index, bool releasingBlobs);
    void markBlock(int number) { m_dirtyBlocks.insert(number); }
    void writeHeaderCounters();
    void releaseBlobs(const unsigned char *record);
    void recoverIfNeeded();
    std::vector<int> fds() const;

    QString m_path;
    OpenMode m_mode = OpenMode::Shared;
    int m_dbFd = -1;
    int m_pxFd = -1;
    std::unique_ptr<MemoFile> m_memo;
    LockFile m_lock;
    uint64_t m_generation = 0;

    QByteArray m_data; // the whole .DB, blocks unscrambled
    QList<FieldDef> m_fields;
    QList<AuxPasswordEntry> m_aux;
    int m_keyFields = 0;
    int m_recordSize = 0;
    int m_blockSize = 0;
    int m_headerSize = 0;
    uint32_t m_key = 0;
    std::vector<uint16_t> m_chain; // data blocks in table order
    int m_recordCount = 0;
    mutable std::vector<int> m_firstRecord; // per chain index
    mutable bool m_layoutDirty = true;
    std::set<int> m_dirtyBlocks;
    bool m_headerDirty = false;
    bool m_inChange = false;
    int m_fileBlocks = 0;
    int m_freeHead = 0;
};

} // namespace hv::paradox
