#pragma once
// The table rescue window ("表格重整"). Started with a list of table files, it first
// copies every file of each listed table into a time-stamped backup folder, then for
// each table that has a structure definition (KwTable.txt) copies the table into a work
// folder, checks and repairs it there with CheckAndRepairTables, moves its records one
// by one into a brand-new table made from the definition (defaults, master password and
// structure stamp, the indexes of KwIndex.txt), and puts the new files in place of the
// original's. A record that does not fit the new table is written into the run's log
// and the move goes on.
//
// Given a database session (RescueSession), the start button runs only the engine
// check and repair over the session's net file folder.
//
// Folders: the backup "RebuildData/RB<yyyymmddhhnnss>" below the folder of the host's
// error-log path (below the work folder without one), with the run's log
// "ErrorLog<yyyymm>.ini"; the work folders "OldDataBase" and "NewDataBase" below the
// program's folder, or below HALVERN_RESCUE_WORK_DIR when it is set or the program's
// folder cannot be written.

#include "library/tools/Rbld1.h"

#include "platform/forms/ComCtrls.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Form.h"
#include "platform/forms/StdCtrls.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>

class TSession;
class TTable;
struct DescribedTable;

class TTableRescueForm : public TForm {
    Q_OBJECT
public:
    explicit TTableRescueForm(QWidget *owner = nullptr);
    ~TTableRescueForm() override;

    TButton *StartBtn = nullptr;        // "開始執行"
    TListBox *TableList = nullptr;      // "需重整表格": full paths
    TListBox *DefinedList = nullptr;    // hidden: the tables that have a definition
    TLabel *StepLabel = nullptr;        // the folder or step in work
    TLabel *FileLabel = nullptr;        // the table or file in work
    TProgressBar *TotalBar = nullptr;   // one step per table
    TProgressBar *FileBar = nullptr;    // "檔案進度"
    TLabel *StatusLabel = nullptr;
    TLabel *ElapsedLabel = nullptr;     // after "耗用時間："
    TTimer *Timer1 = nullptr;

    QDateTime StartTime;
    // Set by a host: the run stops after the table in work.
    bool CancelRequested = false;
    QStringList TableDefs;
    QStringList IndexDefs;
    QPointer<TSession> RescueSession;
    QString RescueTableName;

    // The backup folder of the last run (empty before a run).
    QString BackupFolder() const { return m_backupFolder; }
    // The work folder that holds OldDataBase and NewDataBase.
    static QString WorkBase();

    void StartBtnClick(QObject *Sender);
    void Timer1Timer(QObject *Sender);
    // The progress callback of CheckAndRepairTables.
    CBRType RescueProgress(const TRbldProgress &Progress);

private:
    void structureRebuild();
    void engineCheck();
    bool makeBackup(const QStringList &tables);
    void prepareSessions();
    void releaseSessions();
    bool waitForExclusive(const QString &path, bool withErrorNumber);
    void rebuildOne(const QString &path, const QString &definition);
    void createNewTable(const QString &name, const DescribedTable &def, const QString &dataFolder);
    void moveRecords(const QString &name);
    void addIndexes(const QString &name);
    void replaceOriginal(const QString &path, const QString &name);
    void logRecordFailure(const QString &text);
    void cleanUp();

    QString m_backupFolder;
    QString m_logFile;
    QString m_logSection;
    QString m_oldFolder;
    QString m_newFolder;
    QPointer<TSession> m_fromSession;
    QPointer<TSession> m_toSession;
    int m_failedRecords = 0;
    QElapsedTimer m_elapsed;
};

// Runs the structure rebuild over `TableFiles` with the two description files, in the
// rescue window shown modally; returns when the window closes.
void RescueTables(const QString &StructureFile, const QString &IndexFile, const QStringList &TableFiles);
