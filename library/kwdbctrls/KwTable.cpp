#include "library/kwdbctrls/KwTable.h"

#include "library/kwdbctrls/DataServices.h"
#include "library/kwdbctrls/DateText.h"
#include "library/kwdbctrls/DescriptionFiles.h"
#include "library/kwdbctrls/KwDBCtrls.h"
#include "library/kwdbctrls/KwStartup.h"
#include "library/kwdbctrls/KwTableRoutines.h"
#include "library/kwdbctrls/StructureStamp.h"
#include "library/kwdbctrls/TableRescueRunner.h"
#include "platform/dbengine/Driver.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TField.h"
#include "platform/dbengine/TSession.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Exception.h"
#include "platform/system/MemIniFile.h"

#include <algorithm>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>

using hv::kwdbctrls::LibraryProgram;
using hv::kwdbctrls::TProgramKind;

namespace {

// Pause between two open attempts: long enough for another program's short exclusive
// work (a rebuild, a restructure) to end.
constexpr unsigned long kOpenRetryPauseMs = 3000;

// Rights of the stamp's auxiliary password, with the engine's values: full rights on
// the table, none on its family, read and write on every field slot.
constexpr int kTableRightsFull = 0xFF;
constexpr int kFamilyRightsNone = 0x00;
constexpr char kFieldRightsReadWrite = 0x00;
constexpr int kFieldRightSlots = 256;

const QString kIndexRepairImpossible = QStringLiteral("資料庫索引錯誤請執行資料整理！");

QString NameWithoutFolderAndExtension(const QString &tableName)
{
    const qsizetype separator = std::max(tableName.lastIndexOf(QLatin1Char('/')),
                                         tableName.lastIndexOf(QLatin1Char('\\')));
    const QString name = tableName.mid(separator + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

bool IsNullArgument(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

bool MeansMissingIndex(const EDatabaseError &error)
{
    return error.Message().toUpper().contains(QLatin1String("NO INDEX FOR FIELDS"));
}

QString ExceptionText(const std::exception &error)
{
    if (const auto *data = dynamic_cast<const EDatabaseError *>(&error))
        return data->Message();
    if (const auto *general = dynamic_cast<const Exception *>(&error))
        return general->Message();
    return QString::fromUtf8(error.what());
}

// The file of a table in `folder`, as the folder spells it (Linux names have a case).
QString TableFileIn(const QString &folder, const QString &baseName)
{
    const QString fileName = baseName + QStringLiteral(".DB");
    const QDir dir(folder);
    const QStringList found = dir.entryList({fileName}, QDir::Files | QDir::Hidden);
    for (const QString &name : found) {
        if (name.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return dir.filePath(fileName);
}

// What the last open attempt or locate met, decided outside the exception handler so
// that the repair (which opens and closes tables itself) never runs inside one.
enum class Failure { None, NetFileConflict, BrokenIndex, OtherEngineError, OtherDataError };

// Runs an open or locate and sorts what it threw. 8961 (corrupt header) counts as a
// broken index only where the caller says so: an open of a table whose database did
// not change.
template<typename Attempt>
Failure Classified(Attempt &&attempt, int &code, bool corruptHeaderIsIndex)
{
    try {
        attempt();
        return Failure::None;
    } catch (const EDBEngineError &error) {
        code = error.ErrorCode();
        if (code == hv::db::errNetFileConflict)
            return Failure::NetFileConflict;
        if (code == hv::db::errIndexOutOfDate
            || (code == hv::db::errCorruptHeader && corruptHeaderIsIndex))
            return Failure::BrokenIndex;
        return Failure::OtherEngineError;
    } catch (const EDatabaseError &error) {
        return MeansMissingIndex(error) ? Failure::BrokenIndex : Failure::OtherDataError;
    }
}

} // namespace

TKwTable::TKwTable(QObject *owner) : TTable(owner) {}

TKwTable::~TKwTable() = default;

QString TKwTable::GetOriginalTableName() const
{
    m_originalTableName = NameWithoutFolderAndExtension(TableName());
    return m_originalTableName;
}

void TKwTable::Loaded()
{
    TTable::Loaded();
    const QString name = TableName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    m_originalTableName = dot < 0 ? name : name.left(dot);
    SetUpdateMode(upWhereKeyOnly);
}

void TKwTable::Post()
{
    TTable::Post();
    if (LibraryProgram() == TProgramKind::LinkLauncher)
        return;
    FlushBuffers();
    UpdateCursorPos();
}

void TKwTable::DoAfterOpen()
{
    TTable::DoAfterOpen();
    for (int i = 0; i < FieldCount(); ++i) {
        TField *field = Fields(i);
        const TFieldType type = field->DataType();
        if ((type == ftDate || type == ftTime || type == ftDateTime) && !field->OnGetText)
            field->OnGetText = DateFieldGetText;
    }
}

void TKwTable::RedisplayRecord()
{
    if (Active())
        DataEvent(deRecordChange);
}

// ---------------------------------------------------------------------------------
// Opening

bool TKwTable::OpenTable(const QString &DatabaseName, const QVariant &IndexFieldNames)
{
    return openTable(DatabaseName, IndexFieldNames, false);
}

void TKwTable::logFailedOpen(const QString &message)
{
    const QString path = OpenErrorLogPath(QDate::currentDate());
    if (path.isEmpty())
        return;
    try {
        TMemIniFile log(path);
        const QString section = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
        log.WriteString(section, QStringLiteral("ComputerName"), LocalComputerName());
        log.WriteString(section, QStringLiteral("DataBaseName"), DatabaseName());
        log.WriteString(section, QStringLiteral("TableName"), TableName());
        log.WriteString(section, QStringLiteral("IndexFieldNames"), IndexFieldNames());
        log.WriteString(section, QStringLiteral("ErrorMessage"), message);
        log.UpdateFile();
    } catch (...) {
        // A log that cannot be written must not stop the next attempt.
    }
}

bool TKwTable::openTable(const QString &databaseName, const QVariant &indexFieldNames,
                         bool lockFilesCleared)
{
    const bool databaseChanged = databaseName != DatabaseName();
    if (databaseChanged) {
        Close();
        SetDatabaseName(databaseName);
        SetTableName(GetOriginalTableName());
        if (!IsNullArgument(indexFieldNames))
            SetIndexFieldNames(indexFieldNames.toString());
    } else if (!IsNullArgument(indexFieldNames) && indexFieldNames.toString() != IndexFieldNames()) {
        SetIndexFieldNames(indexFieldNames.toString());
    }

    // Two attempts whose failures are only logged: another program may hold the table
    // for a moment.
    for (int attempt = 1; attempt <= 2 && !Active(); ++attempt) {
        try {
            Open();
        } catch (const std::exception &error) {
            logFailedOpen(ExceptionText(error));
            QThread::msleep(kOpenRetryPauseMs);
            QCoreApplication::processEvents();
        }
    }
    if (Active())
        return true;

    int code = 0;
    const Failure failure = Classified([this] { Open(); }, code, !databaseChanged);

    switch (failure) {
    case Failure::None:
        return true;
    case Failure::NetFileConflict:
        // The clean-up is tried once; a folder that stays claimed is the caller's news.
        if (lockFilesCleared)
            throw EDBEngineError(code);
        if (!DeleteLockFiles(SessionName(), DatabaseName()))
            return false;
        return openTable(DatabaseName(), IndexFieldNames(), true);
    case Failure::BrokenIndex:
        if (!repairTableIndex(IndexRepair::KeepDataSets))
            return false;
        Open();
        return Active();
    case Failure::OtherEngineError:
        throw EDBEngineError(code);
    case Failure::OtherDataError:
        return false;
    }
    return false;
}

// ---------------------------------------------------------------------------------
// Locating

bool TKwTable::LocateRepair(const QString &KeyFields, const QVariant &KeyValues,
                            TLocateOptions Options)
{
    return locateRepair(KeyFields, KeyValues, Options, false, false);
}

bool TKwTable::LocateReopen(const QString &KeyFields, const QVariant &KeyValues,
                            TLocateOptions Options)
{
    return locateRepair(KeyFields, KeyValues, Options, true, false);
}

bool TKwTable::locateRepair(const QString &keyFields, const QVariant &keyValues,
                            TLocateOptions options, bool reopen, bool lockFilesCleared)
{
    int code = 0;
    bool found = false;
    const Failure failure = Classified([&] { found = Locate(keyFields, keyValues, options); },
                                       code, false);

    switch (failure) {
    case Failure::None:
        return found;
    case Failure::NetFileConflict:
        if (lockFilesCleared)
            throw EDBEngineError(code);
        if (!DeleteLockFiles(SessionName(), DatabaseName()))
            return false;
        if (reopen)
            return Locate(keyFields, keyValues, options);
        return locateRepair(keyFields, keyValues, options, reopen, true);
    case Failure::BrokenIndex:
        Close();
        if (!reopen) {
            repairTableIndex(IndexRepair::CloseDatabaseDataSets);
            return false;
        }
        if (!repairTableIndex(IndexRepair::KeepDataSets))
            return false;
        Open();
        return Active();
    case Failure::OtherEngineError:
        throw EDBEngineError(code);
    case Failure::OtherDataError:
        return false;
    }
    return false;
}

// ---------------------------------------------------------------------------------
// Index repair

bool TKwTable::repairTableIndex(IndexRepair repair)
{
    // The description files lie with the data of the main session's net file folder.
    QString structureFile;
    QString indexFile;
    if (DataContext && DataContext->MainSession) {
        const QString netFileDir = DataContext->MainSession->NetFileDir();
        structureFile = DescriptionFiles::tablePath(netFileDir);
        indexFile = DescriptionFiles::indexPath(netFileDir);
    }
    const TableRescueRunner &rescue = TableRescueRunnerInstalled();
    if (structureFile.isEmpty() || !QFileInfo(structureFile).isFile()
        || !QFileInfo(indexFile).isFile() || !rescue) {
        ShowTableMessage(kIndexRepairImpossible);
        return false;
    }

    // The table's own file, in its database's folder (the session's net file folder
    // for a database without one).
    QString folder;
    try {
        folder = OpenDatabase()->Directory();
    } catch (const EDatabaseError &) {
        folder.clear();
    }
    if (folder.isEmpty()) {
        if (TSession *session = DBSession())
            folder = session->NetFileDir();
    }
    const QString tableFile = TableFileIn(folder, GetOriginalTableName());

    if (repair == IndexRepair::CloseDatabaseDataSets) {
        TSession *session = Sessions().FindSession(SessionName());
        if (TDatabase *database = session ? session->FindDatabase(DatabaseName()) : nullptr)
            database->CloseDataSets();
    }
    // The rescue needs the table to itself.
    Close();
    rescue(structureFile, indexFile, {tableFile});
    return true;
}

// ---------------------------------------------------------------------------------
// Passwords and stamp

void TKwTable::SetTablePasswords(const QString &MasterPassword, const QString &Stamp)
{
    hv::db::AuxPassword stamp;
    stamp.password = StoredStructureStamp(Stamp);
    stamp.tableRights = kTableRightsFull;
    stamp.familyRights = kFamilyRightsNone;
    stamp.fieldRights = QByteArray(kFieldRightSlots, kFieldRightsReadWrite);

    const bool wasOpen = Active();
    const bool wasExclusive = Exclusive();
    const auto restore = [&] {
        if (!Active())
            SetExclusive(wasExclusive);
        if (wasOpen)
            Open();
    };
    DisableControls();
    try {
        // The restructure takes the table exclusively; this program's own open must go.
        Close();
        TableConnection().setTablePasswords(
            TableName(), MasterPassword,
            MasterPassword.isEmpty() ? QList<hv::db::AuxPassword>() : QList<hv::db::AuxPassword>{stamp});
    } catch (...) {
        try {
            restore();
        } catch (...) {
            // The restructure's error is the one to report.
        }
        EnableControls();
        throw;
    }
    try {
        restore();
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}
