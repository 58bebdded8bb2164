#pragma once
// The codes a table verification reports, in one place. The table rescue acts on two of
// them: 15 (the primary index is damaged: the rescue empties the .PX, which a rebuild
// makes anew) and 16 (a secondary index is damaged). A table that reports any code of the
// unrepairable set is not rebuilt; it must come back from a backup. The codes from 100
// on name the faults our verifier tells apart; all of them can be rebuilt, since the
// rebuild takes every record the scanner can read, whatever the header or chain says.

#include "platform/dbengine/Driver.h"

#include <QString>

namespace hv::db {

enum VerifyCode : int {
    vcPrimaryIndexDamaged = 15,
    vcSecondaryIndexDamaged = 16,
    vcHeaderUnreadable = 100,        // no field of the header can be trusted
    vcHeaderFieldOutOfRange = 101,   // a size, count or block number beyond the file
    vcBlockHeaderDamaged = 102,      // a data block's own header (its record count)
    vcBlockChainBroken = 103,        // the chain or free list broken, looping or leaving blocks out
    vcRecordCountWrong = 104,        // the header counts other records than were found
    vcRecordsOutOfKeyOrder = 105,
    vcDuplicateKey = 106,            // a keyed table holds one key twice
    vcBlockCutShort = 107,           // the file ends inside a block
    vcMemoReferenceBad = 108,        // a record names a missing or bad BLOb block
    vcValCounterWrong = 109,         // .VAL's first byte is not the header's change counter
    vcAutoIncrementBelowHighest = 110,
    vcVersionNotSupported = 111,     // a table level below 5
    vcCompanionFileDamaged = 112,    // .VAL of another structure, the journal, .IDX
};

class VerifyCodes {
public:
    // The codes after which a table is not rebuilt.
    static bool isUnrepairable(int code);
    // A short English text for a code of ours (empty for codes the verifier never gives).
    static QString text(int code);
    // The code of a problem the driver's verify found.
    static int codeOf(const TableProblem &problem);
};

} // namespace hv::db
