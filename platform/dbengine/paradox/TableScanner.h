#pragma once
// The tolerant reader of a damaged table, which the table utility (verify, rebuild) and
// the table rescue build on. Unlike TableFile, which refuses a table at the first thing
// that does not fit (8961, 12034 ...), it reads every physical block on its own, takes
// the records of every block whose header makes sense, and lists every problem with the
// file, block and byte offset where it is and the engine's code for it:
//   8961  the .DB header (a count, the version, the autoincrement value ...)
//   8962  a data block (its header, the chain or free list through it, its keys)
//   8963  the .MB (a record's BLOb that cannot be read, a missing file)
//   12034 the .PX (missing, or not in step with the data blocks)
//   10038 another file of the table (.VAL of another structure, .IDX, the journal)
// It never stops at a bad block and never loops: every walk is bounded by the blocks the
// file can hold. It never writes.
//
// The header's counts are not trusted: the blocks are found from the file's length. When
// the header itself cannot be read as it is, the scanner tries it as each other table
// level (a damaged version byte) and with its counters ignored before it gives up.
// A pending journal of a writer that died is laid over the files as readers do.

#include "platform/dbengine/paradox/TableHeader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace hv::paradox {

class MemoFile;

class TableScanner
{
public:
    struct Problem
    {
        int code = 0;
        QString file;      // e.g. EMPLOYEE.DB
        int block = 0;     // 0: the header or the file whole
        int64_t offset = -1;
        QString message;
    };

    struct Record
    {
        QByteArray bytes;
        int block = 0;
        int slot = 0;
    };

    // phase, done, total
    using Progress = std::function<void(const QString &, int64_t, int64_t)>;

    explicit TableScanner(QString dbPath);
    ~TableScanner();
    TableScanner(const TableScanner &) = delete;
    TableScanner &operator=(const TableScanner &) = delete;

    // Reads the header (repairing what it can) and checks the password: `passwords` must
    // open a protected table (else it throws ParadoxError(InvalidPassword)); a missing
    // .DB throws ParadoxError(NoSuchTable). False when no header can be read at all.
    bool open(const QList<QByteArray> &passwords);
    // Reads every block. `onRecord` gets every readable record: in chain order (key order
    // for keyed tables), then those of blocks outside the chain. A keyed table's records
    // that repeat a key already given are left out (and reported).
    void read(const std::function<void(const Record &)> &onRecord, const Progress &progress = {});
    // open() and read() in one.
    void scan(const QList<QByteArray> &passwords, const std::function<void(const Record &)> &onRecord,
              const Progress &progress = {});

    const QList<Problem> &problems() const { return m_problems; }
    bool headerReadable() const { return m_header.isValid(); }
    // The header as it could be read (after the repairs the problems name).
    const TableHeader &header() const { return m_header; }
    QByteArray headerBytes() const { return m_header.bytes(); }
    int64_t recordsFound() const { return m_found; }
    int blocksRead() const { return m_blocksRead; }
    uint32_t highestAutoIncrement() const { return m_highestAutoInc; }
    // A readable BLOb value of a record given by onRecord (null when blank or lost).
    QByteArray blob(const QByteArray &record, int field);

private:
    struct BlockInfo
    {
        bool read = false;
        bool valid = false;
        int next = 0;
        int prev = 0;
        int count = 0;
    };

    void problem(int code, const QString &file, int block, int64_t offset, const QString &message);
    QString name(const QString &extension) const;
    bool readHeader(int fd, int64_t size);
    QByteArray readBlock(int fd, int number);
    void scanIndex(const std::vector<int> &chain, const std::function<QByteArray(int)> &firstKey);
    void checkCompanions();

    QString m_path;
    int m_fd = -1;
    int m_pxFd = -1;
    int m_mbFd = -1;
    bool m_opened = false;
    QList<Problem> m_problems;
    TableHeader m_header;
    int64_t m_fileSize = 0;
    int m_blockCount = 0;
    int64_t m_found = 0;
    int m_blocksRead = 0;
    uint32_t m_highestAutoInc = 0;
    std::vector<BlockInfo> m_blocks;
    std::unique_ptr<MemoFile> m_memo;
    struct CheckedBlob
    {
        uint32_t locator = 0;
        uint32_t length = 0;
        QByteArray bytes;
    };
    std::vector<CheckedBlob> m_checkedBlobs; // of the record being handed over
    bool m_memoMissing = false;
    struct OverlayHolder;
    std::unique_ptr<OverlayHolder> m_overlay;
};

} // namespace hv::paradox
