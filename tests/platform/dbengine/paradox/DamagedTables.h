#pragma once
// Damaged Paradox tables for tests of the tolerant scanner and of the table rescue: a
// sound table to start from, and each kind of damage the rescue meets, made on a copy
// of it. damage() says what it did, so that a test can check that the damage is found
// where it is and that every record it did not touch is still read.

#include <QList>
#include <QSet>
#include <QString>

namespace DamagedTables {

enum class Damage {
    FlippedBlockHeader,        // a byte of a data block's record count flipped
    TruncatedLastBlock,        // the file cut in the middle of its last block's records
    ChainLoop,                 // the last block of the chain points back to an earlier one
    StaleIndex,                // the .PX from before the last records were added
    MissingIndex,              // no .PX
    WrongValidityCounter,      // a .VAL that belongs to another structure
    AutoIncrementBelowRecords, // header 0x49 below the highest autoincrement value
    BadMemoReference,          // a record's memo locator pointing nowhere
    Version4Header,            // the version byte of a level-5 table set to 4
};

QList<Damage> all();
QString nameOf(Damage damage);

// What the damage did: the engine code the scanner must report for it, in which file
// and block (0: the header or the file whole; -1: a block the test does not know), and
// the IDs of the records it destroyed.
struct Made
{
    int code = 0;
    QString file;
    int block = 0;
    QSet<int> lostIds;
};

// A sound keyed table TABLE.DB in `folder`: ID (long integer, the key), NAME (Big5
// text), NOTE (a memo, long for every seventh record), SEQ (autoincrement), with `records`
// records of IDs 1..records in 1 KB blocks, and a .VAL with a default. Its .PX as it was
// before the last five records is kept beside it for StaleIndex.
QString makeSoundTable(const QString &folder, const QString &name, int records = 200);
// The values a record of the sound table has.
QString nameFor(int id);
QString noteFor(int id);

Made damage(const QString &dbPath, Damage damage);

} // namespace DamagedTables
