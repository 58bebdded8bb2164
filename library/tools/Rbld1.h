#pragma once
// The engine check and repair of a folder of Paradox tables: every table is verified with
// the engine's table utility, damaged tables are rebuilt, an out-of-date .VAL and a
// corrupt autoincrement counter are fixed, orphaned detail records are found through
// OCHECK.INI, and tables may be packed. The structure rebuild (TableRescue) runs it on
// its work copy; administrators run the same utility as `halvern-db check`.
//
// Everything the run finds goes to the message callback with a code (the table
// utility's verification codes, or 200 to 203 for the decisions of the run itself) and
// the share of the folder done. Engine errors never stop the run; only Abort in the
// password prompt does (ERescueAborted reaches the caller).
//
// Two lists live for the program's life: the known passwords (each with its check
// value, so that a protected table is recognised before it is opened) and the pending
// orphans (records left in place by an earlier pass over the same folder, so that the
// records below them count as orphans too).

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class TSession;

// Codes the run reports besides the verification codes.
enum TRbldCode : int {
    rcUnrepairable = 200,        // a code of the unrepairable set: restore from backup
    rcValOutOfDate = 201,        // .VAL's first byte is not the header's byte 0x2E
    rcAutoIncrementCorrupt = 202,
    rcOrphans = 203,
    rcVerifyException = 39,      // the verification itself failed ("檢查失敗")
};

// Rebuild modes of CheckAndRepairTables.
enum TRbldMode : int { rmCheckOnly = 0, rmRebuildDamaged = 1, rmRebuildAll = 2 };

// The client data a progress report carries: what the run is doing.
enum TRbldActivity : int { raVerifying = 0, raRebuilding = 1, raScanning = 2, raPacking = 3 };

// The engine's answers to a progress report.
enum CBRType : int { cbrUSEDEF = 0, cbrCONTINUE = 1, cbrABORT = 2 };

struct TRbldProgress {
    int ClientData = raVerifying;
    // Verifying: 1 header, 2 data blocks, 3 memo blocks, 4 companion files, 6 indexes.
    int Phase = 0;
    // 0 to 100; -1 when the total is not known.
    int PercentDone = -1;
    // "Reading", "Writing" or "Sorting" while packing; otherwise the phase's name and,
    // at its end, the number of the record reached.
    QString Message;
};

// TableName is the table's file name; FilePercent the share of the folder's tables done.
using TRbldMessageEvent =
    std::function<void(const QString &TableName, int Code, const QString &Message, int FilePercent)>;
// Names a copy of the table (a backup) whose header may replace a damaged one; empty
// when there is none.
using TRbldHeaderEvent = std::function<QString(const QString &TablePath)>;
// Answers cbrABORT to stop the run after the table in work.
using TRbldProgressEvent = std::function<CBRType(const TRbldProgress &Progress)>;

struct TRbldOptions {
    bool DeleteLockFile = false;        // Pdoxusrs.Lck of the folder
    QString SingleTable;                // one table of the folder; empty for all
    bool PackTables = false;
    int RebuildMode = rmRebuildDamaged;
    // Orphans are deleted (after one question) only when this is set.
    bool DeleteOrphans = false;
    TRbldMessageEvent OnMessage;
    TRbldHeaderEvent OnHeader;
    TRbldProgressEvent OnProgress;
};

// Checks and repairs the tables of a folder (or of an alias's PATH when IsAlias). Raises
// Exception with "資料庫使用中" when the lock file is to be deleted and cannot be, with
// "選擇路徑內無任何表格存在" when there is no table, and ERescueAborted on Abort in the
// password prompt. Returns false when the progress callback asked to abort.
bool CheckAndRepairTables(TSession *Session, const QString &FolderOrAlias, bool IsAlias,
                          const TRbldOptions &Options);

// Overwrites the first 2048 bytes of the damaged table with those of the backup. False
// when either file cannot be read or written.
bool BorrowHeader(const QString &DamagedTable, const QString &BackupTable);

// The password check value a Paradox table keeps in its header.
quint32 PasswordCheckValue(const QString &Password);
// Adds a password (and its check value) to the list the program knows.
void AddKnownPassword(const QString &Password);
bool IsKnownCheckValue(quint32 CheckValue);
void ClearKnownPasswords();

// A detail record left in place although its master is missing.
struct TPendingOrphan {
    QString TableName;        // upper-cased, without extension
    QStringList KeyFields;    // the table's primary key
    QVariantList KeyValues;
    int Pass = 0;
};

struct TPendingOrphans {
    QString Folder;
    int Pass = 0;
    QList<TPendingOrphan> Items;
};
// The program's pending orphans.
TPendingOrphans &PendingOrphans();

struct TOrphanResult {
    int Found = 0;
    int Deleted = 0;
};

// Looks for orphaned records of one detail table (its OCHECK.INI section): raises
// Exception for a table without primary index or a link the file describes wrongly,
// and the engine's errors. Asks once before the first deletion when DeleteOrphans.
TOrphanResult DetectOrphans(TSession *Session, const QString &Folder, const QString &DetailTable, bool DeleteOrphans,
                            const TRbldProgressEvent &Progress);
