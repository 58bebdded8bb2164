/*
 * Drives the rescue window. A structure rebuild first backs up every file of each listed table. It
 * then opens two work sessions on emptied OldDataBase and NewDataBase folders. For each table that
 * has a definition line, it copies the .DB and .MB into the old folder, repairs them there,
 * creates a fresh table in the new folder, moves the records field by field, adds the described
 * indexes and copies the new files over the original's. When RescueSession is set, the start
 * button runs only the engine check. At the end of every structure rebuild, cleanUp releases the
 * sessions and empties both work folders, including after a failed backup or a thrown error.
 */
#include "library/tools/TableRescue.h"

#include "library/kwdbctrls/DataServices.h"
#include "library/kwdbctrls/DescriptionFiles.h"
#include "library/kwdbctrls/KwDBCtrls.h"
#include "library/kwdbctrls/KwTable.h"
#include "library/kwdbctrls/StructureStamp.h"
#include "library/tools/Pswd.h"

#include "platform/dbengine/Driver.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TField.h"
#include "platform/dbengine/TSession.h"
#include "platform/dbengine/TTable.h"
#include "platform/dbengine/paradox/LockFile.h"
#include "platform/dbengine/paradox/TableFamily.h"
#include "platform/forms/Dialogs.h"
#include "platform/system/Files.h"
#include "platform/system/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <memory>

// Registers the resource file that holds the window's design; it sits outside the namespace
// because Q_INIT_RESOURCE cannot be used inside one.
static void initTableRescueResources()
{
    Q_INIT_RESOURCE(TableRescue);
}

namespace {

// The session and alias names of the two work folders: "From" serves the copy of the original and
// "To" the new table. Every TTable below finds its session and database by these names.
const QString fromSessionName = QStringLiteral("FromSession");
const QString toSessionName = QStringLiteral("ToSession");
const QString fromAliasName = QStringLiteral("FromAlias");
const QString toAliasName = QStringLiteral("ToAlias");

// Removes everything in the folder, hidden and system files included. A subfolder goes with its
// contents, while a link to a folder is removed only as a link, so its target is left alone.
void emptyFolder(const QString &folder)
{
    QDir dir(folder);
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (fi.isDir() && !fi.isSymLink())
            QDir(fi.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(fi.absoluteFilePath());
    }
}

// Every file of a table's family: same base name, any extension, any letter case.
QStringList familyOf(const QString &folder, const QString &baseName)
{
    QStringList files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // The entry name is relative, so QFileInfo only splits it. completeBaseName drops just the
        // last extension, so ORDERS.DB, ORDERS.PX and ORDERS.X02 all give ORDERS.
        const QFileInfo fi(name);
        if (fi.completeBaseName().compare(baseName, Qt::CaseInsensitive) == 0)
            files.append(dir.filePath(name));
    }
    return files;
}

// A family file that is a symbolic link out of its folder: replacing it would cut the
// link and leave the table it points to as it was, so such a table is not rebuilt.
bool leavesFolder(const QString &file)
{
    const QFileInfo fi(file);
    if (!fi.isSymLink())
        return false;
    // Compares the folder of the link's resolved target with the resolved folder of the link
    // itself; a link in /data that points to /other/T.DB makes the two differ.
    return QFileInfo(fi.canonicalFilePath()).absolutePath() != QFileInfo(fi.absolutePath()).canonicalFilePath();
}

QString fileOf(const QString &folder, const QString &name)
{
    // Takes the first entry that the name filter matches. When none matches, the path is built
    // from the name as given, so the caller can still test it with exists.
    const QStringList found = QDir(folder).entryList({name}, QDir::Files);
    return QDir(folder).filePath(found.isEmpty() ? name : found.first());
}

TFieldDefs fieldDefsOf(const DescribedTable &def)
{
    TFieldDefs defs;
    for (const DescribedField &f : def.fields)
        defs.Add(f.name, f.type, f.size);
    return defs;
}

// The value a default item gives the new table, or an invalid one when it is ignored.
QVariant defaultOf(const DescribedField &field)
{
    if (!field.defaultValue.isValid())
        return {};
    // A currency default is rounded to a whole number; std::round sends halves away from zero, so
    // 12.5 becomes 13.
    if (field.type == ftCurrency)
        return QVariant(std::round(field.defaultValue.toDouble()));
    return field.defaultValue;
}

} // namespace

TTableRescueForm::TTableRescueForm(QWidget *owner) : TForm(owner)
{
    initTableRescueResources();
    hv::forms::RegisterStandardClasses();
    // The handlers are defined before ReadDesign reads the design that names them. The components
    // are then looked up by their design names, and each must be present.
    Handlers().Define("StartBtnClick", this, &TTableRescueForm::StartBtnClick);
    Handlers().Define("Timer1Timer", this, &TTableRescueForm::Timer1Timer);
    ReadDesign(QStringLiteral(":/library/tools/TableRescue.dfm"));
    StartBtn = Component<TButton>(QStringLiteral("StartBtn"));
    TableList = Component<TListBox>(QStringLiteral("TableList"));
    DefinedList = Component<TListBox>(QStringLiteral("DefinedList"));
    StepLabel = Component<TLabel>(QStringLiteral("StepLabel"));
    FileLabel = Component<TLabel>(QStringLiteral("FileLabel"));
    TotalBar = Component<TProgressBar>(QStringLiteral("TotalBar"));
    FileBar = Component<TProgressBar>(QStringLiteral("FileBar"));
    StatusLabel = Component<TLabel>(QStringLiteral("StatusLabel"));
    ElapsedLabel = Component<TLabel>(QStringLiteral("ElapsedLabel"));
    Timer1 = Component<TTimer>(QStringLiteral("Timer1"));
    Q_ASSERT(StartBtn && TableList && DefinedList && StepLabel && FileLabel && TotalBar && FileBar
             && StatusLabel && ElapsedLabel && Timer1);
}

TTableRescueForm::~TTableRescueForm()
{
    releaseSessions();
}

QString TTableRescueForm::WorkBase()
{
    // The environment variable wins when it is set. Otherwise the program's folder is used when it
    // is writable, else halvern-rescue in the temp folder; nothing is created here, since
    // prepareSessions makes the folders.
    const QString chosen = qEnvironmentVariable("HALVERN_RESCUE_WORK_DIR");
    if (!chosen.isEmpty())
        return chosen;
    const QString programDir = QCoreApplication::applicationDirPath();
    if (QFileInfo(programDir).isWritable())
        return programDir;
    return QDir(QDir::tempPath()).filePath(QStringLiteral("halvern-rescue"));
}

void TTableRescueForm::Timer1Timer(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Splits the milliseconds since the start without padding: 3723456 ms shows as 1:2:3:456.
    // Before any run has started, the label shows 0:0:0:0.
    qint64 ms = m_elapsed.isValid() ? m_elapsed.elapsed() : 0;
    const qint64 h = ms / 3600000;
    ms %= 3600000;
    const qint64 m = ms / 60000;
    ms %= 60000;
    ElapsedLabel->SetCaption(QStringLiteral("%1:%2:%3:%4").arg(h).arg(m).arg(ms / 1000).arg(ms % 1000));
}

CBRType TTableRescueForm::RescueProgress(const TRbldProgress &Progress)
{
    // While verifying, only the data phase (2) and the index phase (6) show their percent; every
    // other phase shows 0. A negative percent also shows as 0.
    int percent = Progress.PercentDone;
    switch (Progress.ClientData) {
    case raVerifying:
        if (Progress.Phase == 2)
            StatusLabel->SetCaption(QStringLiteral("檢查資料"));
        else if (Progress.Phase == 6)
            StatusLabel->SetCaption(QStringLiteral("檢查索引"));
        else
            percent = 0;
        break;
    case raRebuilding:
    case raScanning:
        StatusLabel->SetCaption(QStringLiteral("資料修復"));
        break;
    case raPacking:
        if (Progress.Message.contains(QLatin1String("Reading")))
            StatusLabel->SetCaption(QStringLiteral("讀取資料中..."));
        else if (Progress.Message.contains(QLatin1String("Writing")))
            StatusLabel->SetCaption(QStringLiteral("寫入資料中..."));
        else if (Progress.Message.contains(QLatin1String("Sorting")))
            StatusLabel->SetCaption(QStringLiteral("資料排序中..."));
        else
            StatusLabel->SetCaption(QStringLiteral("新增資料中..."));
        break;
    default:
        break;
    }
    FileBar->SetMax(100);
    FileBar->SetPosition(percent < 0 ? 0 : percent);
    // Processing events keeps the window drawn and lets CancelRequested change during the run;
    // once it is set, every later report answers cbrABORT.
    QCoreApplication::processEvents();
    return CancelRequested ? cbrABORT : cbrUSEDEF;
}

void TTableRescueForm::StartBtnClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    // RescueSession is a QPointer, so a session that was deleted counts as unset and the structure
    // rebuild runs instead.
    if (RescueSession)
        engineCheck();
    else
        structureRebuild();
}

void TTableRescueForm::engineCheck()
{
    StartBtn->setEnabled(false);
    TRbldOptions options;
    // An empty RescueTableName checks every table of the session's net file folder. The result of
    // CheckAndRepairTables, including an abort from the progress callback, is not looked at.
    options.SingleTable = RescueTableName;
    options.RebuildMode = rmRebuildDamaged;
    options.OnProgress = [this](const TRbldProgress &p) { return RescueProgress(p); };
    try {
        CheckAndRepairTables(RescueSession, RescueSession->NetFileDir(), false, options);
    } catch (const ERescueAborted &) {
    } catch (const EDatabaseError &e) {
        MessageBox(e.Message());
    } catch (const Exception &e) {
        MessageBox(e.Message());
    }
    FileBar->SetPosition(0);
    StartBtn->setEnabled(true);
    ShowMessage(QStringLiteral("重整完畢！"));
    Close();
}

bool TTableRescueForm::makeBackup(const QStringList &tables)
{
    QString base = WorkBase();
    // The backup goes below the folder of the host's error-log path when one is set, else below
    // WorkBase. Its folder name carries the start time down to the second.
    if (DataContext && !DataContext->ErrorLogBase.isEmpty())
        base = QFileInfo(DataContext->ErrorLogBase).absolutePath();
    m_backupFolder = QDir(base).filePath(QStringLiteral("RebuildData/RB") + StartTime.toString(QStringLiteral("yyyyMMddhhmmss")));
    if (!QDir().mkpath(m_backupFolder) || !QFileInfo(m_backupFolder).isDir())
        return false;
    // One log file per month of the start time, with one section per run, named by the start time
    // in the system's short format.
    m_logFile = QDir(m_backupFolder).filePath(QStringLiteral("ErrorLog") + StartTime.toString(QStringLiteral("yyyyMM")) + QStringLiteral(".ini"));
    m_logSection = QLocale::system().toString(StartTime, QLocale::ShortFormat);
    TIniFile log(m_logFile);
    log.WriteString(m_logSection, QStringLiteral("ComputerName"), LocalComputerName());
    log.WriteString(m_logSection, QStringLiteral("SysDataBaseName"), DataContext ? DataContext->SystemDatabaseName : QString());
    log.WriteString(m_logSection, QStringLiteral("DataBaseName"), DataContext ? DataContext->ContextDatabaseName : QString());
    bool copied = true;
    for (const QString &table : tables) {
        const QFileInfo fi(table);
        for (const QString &file : familyOf(fi.absolutePath(), fi.completeBaseName())) {
            FileLabel->SetCaption(QStringLiteral("檔案讀取：") + file);
            QCoreApplication::processEvents();
            const QString target = QDir(m_backupFolder).filePath(QFileInfo(file).fileName());
            // A failed copy is reported and the loops go on, so every failure is shown before
            // false comes back.
            if (!CopyOneFile(file, target, false)) {
                MessageBox(QStringLiteral("檔案複製失敗(%1)：").arg(hv::sys::lastError()) + u'\n' + file + QStringLiteral("->") + target);
                copied = false;
            }
        }
    }
    return copied;
}

void TTableRescueForm::prepareSessions()
{
    SetSessionPasswords(&Session());
    m_oldFolder = QDir(WorkBase()).filePath(QStringLiteral("OldDataBase"));
    m_newFolder = QDir(WorkBase()).filePath(QStringLiteral("NewDataBase"));
    if (!QDir().mkpath(m_oldFolder) || !QDir().mkpath(m_newFolder))
        throw Exception(QStringLiteral("Cannot make the work folders below %1").arg(WorkBase()));
    // Both work folders are emptied so that no table left from an earlier run is opened by the
    // work sessions.
    emptyFolder(m_oldFolder);
    emptyFolder(m_newFolder);
    auto open = [](const QString &sessionName, const QString &alias, const QString &folder) {
        TSession *s = Sessions().OpenSession(sessionName);
        SetSessionPasswords(s);
        s->SetConfigMode(cmSession);
        // An alias left over from an earlier run is deleted and made again, so each alias points
        // at this run's work folder.
        if (s->IsAlias(alias))
            s->DeleteAlias(alias);
        s->AddStandardAlias(alias, folder, QStringLiteral("PARADOX"));
        s->SetNetFileDir(folder);
        return s;
    };
    m_fromSession = open(fromSessionName, fromAliasName, m_oldFolder);
    m_toSession = open(toSessionName, toAliasName, m_newFolder);
}

void TTableRescueForm::releaseSessions()
{
    // Deleting a null pointer does nothing, and a QPointer becomes null once its object is
    // deleted, so cleanUp and the destructor can both call this.
    delete m_fromSession.data();
    delete m_toSession.data();
}

bool TTableRescueForm::waitForExclusive(const QString &path, bool withErrorNumber)
{
    for (;;) {
        // Each pass makes a fresh lock object on the table's LCK companion and tries the exclusive
        // lock on its open byte. True comes back as soon as the lock is taken; Abort, or anything
        // but Retry, gives false.
        hv::paradox::LockFile lock;
        int error = 0;
        try {
            lock.open(hv::paradox::TableFamily::companionPath(path, QStringLiteral("LCK")));
            if (lock.tryLock(hv::paradox::LockFile::OpenByte, hv::paradox::LockFile::Mode::Exclusive))
                return true;
            // A lock held elsewhere is shown as EAGAIN. A thrown error shows errno, or EACCES when
            // errno is zero.
            error = EAGAIN;
        } catch (const std::exception &) {
            error = errno != 0 ? errno : EACCES;
        }
        QString text = withErrorNumber ? QStringLiteral("(%1)檔案：").arg(error) : QStringLiteral("檔案：");
        text += path + QStringLiteral(" 有其他使用者使用中，") + u'\n' + QStringLiteral("請將其他使用者關閉，才能繼續重整！");
        if (MessageDlg(text, mtWarning, mbAbort | mbRetry) != mrRetry)
            return false;
    }
}

void TTableRescueForm::structureRebuild()
{
    StartBtn->setEnabled(false);
    StartTime = QDateTime::currentDateTime();
    m_elapsed.start();
    Timer1->SetEnabled(true);
    m_failedRecords = 0;
    const QStringList tables = TableList->Items();
    bool closeForm = true;
    try {
        StepLabel->SetCaption(QStringLiteral("備份"));
        if (!makeBackup(tables)) {
            // Without a whole backup no original is replaced.
            MessageBox(QStringLiteral("Cannot back up the tables into %1").arg(m_backupFolder));
            cleanUp();
            Close();
            return;
        }
        prepareSessions();
        QList<QPair<QString, QString>> work;
        DefinedList->clear();
        // Tables with no definition line are skipped without a message and stay out of
        // DefinedList; TotalBar counts only the defined ones.
        for (const QString &path : tables) {
            FileLabel->SetCaption(path);
            const QString line = DescriptionFiles::lineFor(TableDefs, QFileInfo(path).completeBaseName());
            if (line.isEmpty())
                continue;
            work.append({path, line});
            DefinedList->addItem(path);
        }
        TotalBar->SetMin(0);
        TotalBar->SetMax(int(work.size()));
        TotalBar->SetPosition(0);
        for (const auto &[path, line] : work) {
            StepLabel->SetCaption(QFileInfo(path).absolutePath());
            FileLabel->SetCaption(path);
            // A table the user gives up on with Abort is skipped and does not advance TotalBar.
            if (!waitForExclusive(path, true))
                continue;
            TotalBar->SetPosition(TotalBar->Position() + 1);
            rebuildOne(path, line);
            // CancelRequested is read only between tables. It is cleared here, and the form stays
            // open instead of closing.
            if (CancelRequested) {
                CancelRequested = false;
                closeForm = false;
                break;
            }
        }
    } catch (const ERescueAborted &) {
    } catch (const EDatabaseError &e) {
        MessageBox(e.Message());
    } catch (const Exception &e) {
        MessageBox(e.Message());
    }
    cleanUp();
    if (closeForm)
        Close();
}

void TTableRescueForm::rebuildOne(const QString &path, const QString &definition)
{
    const QFileInfo fi(path);
    // The link check comes before anything is copied or deleted, so such a table is left entirely
    // as it was.
    for (const QString &file : familyOf(fi.absolutePath(), fi.completeBaseName()))
        if (leavesFolder(file)) {
            MessageBox(QStringLiteral("%1 is a link out of its folder; the table is not rebuilt.").arg(file));
            return;
        }
    // Emptying both folders for each table means the check in the old folder sees only this table,
    // and the new folder holds only its replacement.
    emptyFolder(m_oldFolder);
    emptyFolder(m_newFolder);
    const auto def = DescriptionFiles::parseTableLine(definition);
    if (!def) {
        MessageBox(QStringLiteral("No valid structure for %1").arg(path));
        return;
    }
    const QString name = def->tableName;
    // Only the data and memo files are copied; the other family files stay behind, and the new
    // table gets its indexes from IndexDefs. A failed copy returns before a new table is made, so
    // the original is untouched.
    for (const QString &ext : {QStringLiteral("DB"), QStringLiteral("MB")}) {
        const QString source = fileOf(fi.absolutePath(), name + u'.' + ext);
        if (!QFileInfo::exists(source))
            continue;
        const QString target = QDir(m_oldFolder).filePath(name + u'.' + ext);
        if (!CopyOneFile(source, target, false)) {
            MessageBox(QStringLiteral("檔案複製失敗(%1)：").arg(hv::sys::lastError()) + u'\n' + source + QStringLiteral("->") + target);
            return;
        }
    }
    // The new table is created even when there is no old .DB; it then gets no records, but the
    // indexes are still added and it still replaces the original.
    createNewTable(name, *def, fi.absolutePath());
    if (QFileInfo::exists(QDir(m_oldFolder).filePath(name + QStringLiteral(".DB")))) {
        TRbldOptions options;
        options.RebuildMode = rmRebuildDamaged;
        options.OnProgress = [this](const TRbldProgress &p) { return RescueProgress(p); };
        // Every error of the check except the password-prompt abort is swallowed, and the record
        // move goes ahead regardless.
        try {
            CheckAndRepairTables(m_fromSession, m_oldFolder, false, options);
        } catch (const ERescueAborted &) {
            throw;
        } catch (...) {
            // What the check could not mend shows in the record move.
        }
        moveRecords(name);
    }
    addIndexes(name);
    // The lock is checked again just before the original is deleted, this time without the error
    // number. Abort leaves the original in place, and the new table stays in the work folder until
    // the next emptying.
    if (!waitForExclusive(path, false))
        return;
    replaceOriginal(path, name);
}

void TTableRescueForm::createNewTable(const QString &name, const DescribedTable &def, const QString &dataFolder)
{
    TDatabase *db = m_toSession->OpenDatabase(toAliasName);
    hv::db::Connection &c = db->Connection();
    c.createTable(name, fieldDefsOf(def), {}, ttParadox);
    for (const DescribedField &f : def.fields) {
        // Defaults are set one field at a time after the table exists; a field whose default comes
        // back invalid gets none.
        const QVariant value = defaultOf(f);
        if (value.isValid())
            c.setFieldDefault(name, f.name, value);
    }
    // The master password and the stamp of the folder the table belongs to.
    TKwTable table;
    table.SetSessionName(toSessionName);
    table.SetDatabaseName(toAliasName);
    table.SetTableName(name);
    // The passwords are set after the defaults. The stamp is computed for the folder of the
    // original table, not for the work folder.
    table.SetTablePasswords(LastTablePassword(), StructureStamp(dataFolder));
}

void TTableRescueForm::moveRecords(const QString &name)
{
    TTable oldTable;
    oldTable.SetSessionName(fromSessionName);
    oldTable.SetDatabaseName(fromAliasName);
    oldTable.SetTableName(name);
    TTable newTable;
    newTable.SetSessionName(toSessionName);
    newTable.SetDatabaseName(toAliasName);
    newTable.SetTableName(name);
    newTable.SetExclusive(true);
    oldTable.Open();
    newTable.Open();
    // The pairs of fields both tables have, by name; as many as the tables have.
    QList<QPair<TField *, TField *>> pairs;
    // Fields are paired by name: a field found only in the old table is dropped, and a field found
    // only in the new one keeps whatever Append gives it.
    for (int i = 0; i < newTable.FieldCount(); ++i)
        if (TField *from = oldTable.FindField(newTable.Fields(i)->FieldName()))
            pairs.append(qMakePair(from, newTable.Fields(i)));
    StatusLabel->SetCaption(QStringLiteral("資料搬移"));
    FileBar->SetMin(0);
    // The maximum is at least 1, so an empty table still gives a range. The bar moves in steps of
    // 1000, so the last partial block never shows: 2500 records stop it at 2000.
    FileBar->SetMax(std::max(1, oldTable.RecordCount()));
    FileBar->SetPosition(0);
    int moved = 0;
    for (oldTable.First(); !oldTable.Eof(); oldTable.Next()) {
        try {
            newTable.Append();
            for (const auto &[from, to] : pairs)
                to->SetValue(from->Value());
            newTable.Post();
        } catch (const std::exception &e) {
            // A failed record is cancelled, unless the table is already browsing, so the next
            // Append starts clean. The record is then logged with the name and value of every old
            // field, and the loop goes on.
            if (newTable.State() != dsBrowse)
                newTable.Cancel();
            QString text = QString::fromUtf8(e.what()) + QStringLiteral("表格") + QStringLiteral("  ") + name + u' ';
            for (int i = 0; i < oldTable.FieldCount(); ++i)
                text += u';' + oldTable.Fields(i)->FieldName() + oldTable.Fields(i)->AsString() + u' ';
            logRecordFailure(text);
        }
        if (++moved % 1000 == 0) {
            FileBar->SetPosition(FileBar->Position() + 1000);
            QCoreApplication::processEvents();
        }
    }
    newTable.Close();
    oldTable.Close();
}

void TTableRescueForm::logRecordFailure(const QString &text)
{
    // Entries are numbered Record1, Record2 and so on across the whole run, since the count is
    // reset only when structureRebuild starts. Without a log file, only the label shows the text.
    ++m_failedRecords;
    StatusLabel->SetCaption(text);
    if (!m_logFile.isEmpty())
        TIniFile(m_logFile).WriteString(m_logSection, QStringLiteral("Record%1").arg(m_failedRecords), text);
}

void TTableRescueForm::addIndexes(const QString &name)
{
    const QString line = DescriptionFiles::lineFor(IndexDefs, name);
    if (line.isEmpty())
        return;
    const auto defs = DescriptionFiles::parseIndexLine(line);
    if (!defs)
        return;
    TDatabase *db = m_toSession->OpenDatabase(toAliasName);
    for (const DescribedIndex &index : defs->indexes) {
        // A one-field index takes its field's name, and any other takes its described name. The
        // fields are joined with semicolons, so CUSTNO and DATE give CUSTNO;DATE.
        const QString indexName = index.fields.size() == 1 ? index.fields.first() : index.name;
        StatusLabel->SetCaption(name + QStringLiteral("：") + indexName);
        QCoreApplication::processEvents();
        db->Connection().addIndex(name, TIndexDef(indexName, index.fields.join(u';'), index.options));
    }
}

void TTableRescueForm::replaceOriginal(const QString &path, const QString &name)
{
    const QFileInfo fi(path);
    // Every family file of the original is made writable and deleted first, so no old companion
    // file survives next to the new table. A later copy failure is reported, but the deletions are
    // not undone; the backup folder still holds the old files.
    for (const QString &file : familyOf(fi.absolutePath(), fi.completeBaseName())) {
        QFile f(file);
        f.setPermissions(f.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
        f.remove();
    }
    for (const QString &file : familyOf(m_newFolder, name)) {
        const QString target = fi.absoluteDir().filePath(QFileInfo(file).fileName());
        if (!CopyOneFile(file, target, false))
            MessageBox(QStringLiteral("檔案複製失敗(%1)：").arg(hv::sys::lastError()) + u'\n' + file + QStringLiteral("->") + target);
    }
}

void TTableRescueForm::cleanUp()
{
    releaseSessions();
    StartBtn->setEnabled(true);
    StepLabel->SetCaption(QString());
    FileLabel->SetCaption(QString());
    StatusLabel->SetCaption(QString());
    TotalBar->SetPosition(0);
    FileBar->SetPosition(0);
    // The folder names are empty until prepareSessions sets them, and an empty path would make
    // QDir act on the current folder, so emptying is skipped then.
    if (!m_oldFolder.isEmpty())
        emptyFolder(m_oldFolder);
    if (!m_newFolder.isEmpty())
        emptyFolder(m_newFolder);
    Timer1->SetEnabled(false);
}

void RescueTables(const QString &StructureFile, const QString &IndexFile, const QStringList &TableFiles)
{
    TTableRescueForm form;
    // A description file that cannot be read leaves its list empty.
    form.TableDefs = DescriptionFiles::readLines(StructureFile).value_or(QStringList());
    form.IndexDefs = DescriptionFiles::readLines(IndexFile).value_or(QStringList());
    form.TableList->SetItems(TableFiles);
    PostClick(form.StartBtn);
    form.ShowModal();
}
