#pragma once
// The routines around the library's table and query components: opening a form's
// datasets on one database with the structure stamp check, opening a dataset with the
// lock-file clean-up, removing a folder's stale lock files and reading a table's stamp.

#include <QDate>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <span>

class TDatabase;
class TDataSet;
class TTable;

// Binds every TKwTable and TKwQuery of DataSets to Database (its session and name) and
// opens them in order: a table with TKwTable::OpenTable, a query with OpenWithRecovery.
// IndexFieldNames is null, one text for every rebound table, or a QVariantList with an
// element for each position of DataSets (every element counts, queries and other
// datasets too); it is only applied to a table that had to be rebound. Each table must
// carry the structure stamp of the folder of the database session's net file folder:
// the first one that does not is closed with "資料結構不符合！錯誤代碼：990", and the
// datasets after it are not opened. The link launcher's copy of the library checks no
// stamp. Datasets of other classes are left as they are.
void OpenTables(std::span<TDataSet *const> DataSets, TDatabase *Database,
                const QVariant &IndexFieldNames);
inline void OpenTables(std::initializer_list<TDataSet *> DataSets, TDatabase *Database,
                       const QVariant &IndexFieldNames)
{
    OpenTables(std::span<TDataSet *const>(DataSets.begin(), DataSets.size()), Database,
               IndexFieldNames);
}

// Opens a dataset. On 11270 the folder's stale lock files are removed and the open is
// tried once more (a second 11270 is raised); on 12034 the dataset stays closed after
// "資料庫損壞需要修正，請洽程式人員". Other engine errors are raised as a new engine
// error of their code; anything else reaches the caller as it is.
void OpenWithRecovery(TDataSet *DataSet);

// Removes the lock files (*.lck, any case) of the folder of database DatabaseName of
// session SessionName (the default session when there is none of that name) that
// nobody holds. A lock file on which any program, this one included, holds a lock is
// in use and stays: removing it would break that program's locks. True when there were
// lock files and every one of them went; false when there were none or one stayed.
// When the session has no such database: "此Session之DataBase不存在" and true.
bool DeleteLockFiles(const QString &SessionName, const QString &DatabaseName);

// Whether a program holds a lock on the file (the test DeleteLockFiles makes). A
// missing file is not in use.
bool LockFileInUse(const QString &Path);

// The table's structure stamp (its first auxiliary password without the two leading
// blanks); empty for a table without auxiliary passwords. A closed table is opened; a
// table opened exclusively is closed while its file is read, and opened again.
QString ReadStructureStamp(TTable *Table);

// Shows a message of the table routines (an error box with one OK button). The action
// log opens its table from any thread: from a thread other than the user interface's
// the box is queued there and the caller goes on.
void ShowTableMessage(const QString &Text);

// The ini file that logs failed table opens of the month of `Day`: "ErrorLog" + year +
// month + ".ini" in the folder of the data context's ErrorLogBase. Empty while there is
// no data context or it names no ErrorLogBase.
QString OpenErrorLogPath(const QDate &Day);
