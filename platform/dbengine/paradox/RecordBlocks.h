#pragma once
// The .DB's data blocks as an open table changes them: records kept inside their blocks
// (in key order in a keyed table; at the end of an unkeyed one), a full block split in
// two (or, past the end of a keyed table's last block, a new block started), blocks
// chained and unchained, emptied blocks put on the free list and taken from it first.
// The block directory and, in a keyed table, the primary index are brought along with
// every change. All changes go into the open table's own copies of the blocks.
//
// Invariants kept: a block's record count (its addDataSize) is between 1 and the
// block's capacity while it is in the chain; the chain's next and previous links agree;
// the directory lists the chain's blocks in order with their counts; a keyed table's
// records are in ascending key order along the chain.

#include "platform/dbengine/paradox/BlockDirectory.h"
#include "platform/dbengine/paradox/BlockView.h"
#include "platform/dbengine/paradox/PrimaryIndex.h"
#include "platform/dbengine/paradox/TableHeader.h"

#include <QByteArray>
#include <QString>

namespace hv::paradox {

class RecordBlocks
{
public:
    // `fileBlocks` and `freeHead` are the file's block count and the head of its free
    // list, changed here as blocks are taken and freed. `index` is null for an unkeyed
    // table.
    RecordBlocks(BlockView &blocks, const TableHeader &header, BlockDirectory &directory, PrimaryIndex *index,
                 int &fileBlocks, int &freeHead, const QString &path);

    static int countOf(const unsigned char *block, int recordSize);
    static void setCount(unsigned char *block, int count, int recordSize);

    // Puts a record where it belongs and returns its position. Throws KeyViolation for a
    // key the table holds already.
    int insert(const unsigned char *record);
    // Overwrites the record at `position` (whose key it keeps).
    void overwrite(int position, const unsigned char *record);
    void remove(int position);

private:
    const unsigned char *readChecked(int entry);
    int allocate();
    void release(int number);
    void linkAfter(int number, int after);
    void unlink(int number);

    BlockView &m_blocks;
    const TableHeader &m_header;
    BlockDirectory &m_directory;
    PrimaryIndex *m_index;
    int &m_fileBlocks;
    int &m_freeHead;
    QString m_path;
    int m_recordSize;
};

} // namespace hv::paradox
