#pragma once
// The table component of every data form of the library, in place of the engine's plain
// TTable. A multi-user Paradox installation on a file share needs more than a table
// that opens or fails:
//
// - date, time and date-time fields show the library's date texts (DateShowStyle);
// - a post is on disk when it returns, and the cursor takes in other users' changes;
// - OpenTable tries three times, 3 seconds apart, logging each failed attempt into the
//   month's ErrorLog file; it removes stale lock files on error 11270 and has the table
//   rebuilt by the table rescue when its index is broken (12034, 8961, "No index for
//   fields"), from the description files KwTable.txt and KwIndex.txt kept with the data;
// - LocateRepair and LocateReopen locate and repair the same way;
// - SetTablePasswords protects the table and writes its structure stamp.
//
// The shared routines that open several tables and queries at once (OpenTables), read
// a table's stamp and remove lock files are in KwTableRoutines.h.

#include "platform/dbengine/TTable.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class TKwTable : public TTable {
    Q_OBJECT
    Q_PROPERTY(QStringList CousinTables READ CousinTables WRITE SetCousinTables)
    Q_PROPERTY(QString OriginalTableName READ GetOriginalTableName)

public:
    explicit TKwTable(QObject *owner = nullptr);
    ~TKwTable() override;

    // Kept with the form for the program's own use; the library never reads it.
    QStringList CousinTables() const { return m_cousinTables; }
    void SetCousinTables(const QStringList &v) { m_cousinTables = v; }

    // TableName without folder and extension: "DATA/EMPLOYEE.DB" gives "EMPLOYEE".
    QString GetOriginalTableName() const;

    // After the design is read the table always updates by key (upWhereKeyOnly),
    // whatever the design stored.
    void Loaded() override;
    // The post, then the table's buffers to disk and the other users' changes taken
    // in. The link launcher's copy of the library only posts.
    void Post() override;

    // Opens the table in DatabaseName (rebinding it when it named another database;
    // IndexFieldNames, when not null, becomes the order). True when the table is open.
    // Failed attempts are logged and retried twice, 3 seconds apart. Then:
    // - 11270 (the folder is claimed by another net file folder): the folder's stale
    //   lock files are removed and the open is tried once more; a second 11270 is
    //   raised;
    // - 12034, 8961 (when the database stayed the same) and "No index for fields": the
    //   table rescue rebuilds the table; the result is whether it then opens. Without
    //   description files or a rescue: "資料庫索引錯誤請執行資料整理！" and false;
    // - any other engine error is raised as a new engine error of its code, any other
    //   database error gives false without a message.
    bool OpenTable(const QString &DatabaseName, const QVariant &IndexFieldNames);

    // Locate, repairing what stops it: 11270 removes stale lock files and locates once
    // more (a second 11270 is raised); a broken index closes every dataset of the
    // table's database, runs the table rescue and gives false, with the table closed.
    // Other engine errors are raised as a new engine error of their code; other
    // database errors give false.
    bool LocateRepair(const QString &KeyFields, const QVariant &KeyValues,
                      TLocateOptions Options);
    // As LocateRepair, but after a rebuild the table is opened again and the result is
    // whether it is open; the locate after a lock-file clean-up raises what it meets.
    bool LocateReopen(const QString &KeyFields, const QVariant &KeyValues,
                      TLocateOptions Options);

    // Protects the table with MasterPassword and stores Stamp (StructureStamp.h) as its
    // first auxiliary password, with full rights. An empty MasterPassword removes the
    // protection and every auxiliary password. The table is restructured, so nobody
    // else may have it open; it is left open or closed as it was, and its controls
    // show it again afterwards.
    void SetTablePasswords(const QString &MasterPassword, const QString &Stamp);

    // Tells the linked controls that the current record changed, so that they show it
    // again, without reading it anew from the table (a cancelled edit shows the record
    // as it was).
    void RedisplayRecord();

protected:
    void DoAfterOpen() override;

private:
    enum class IndexRepair { CloseDatabaseDataSets, KeepDataSets };

    bool openTable(const QString &databaseName, const QVariant &indexFieldNames,
                   bool lockFilesCleared);
    bool locateRepair(const QString &keyFields, const QVariant &keyValues,
                      TLocateOptions options, bool reopen, bool lockFilesCleared);
    // Runs the table rescue over this table; false (after the message) when it cannot.
    bool repairTableIndex(IndexRepair repair);
    void logFailedOpen(const QString &message);

    QStringList m_cousinTables;
    mutable QString m_originalTableName;
};
