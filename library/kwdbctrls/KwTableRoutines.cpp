/*
 * Opens a form's tables and queries on one database and checks each table's structure stamp
 * against the stamp of the session's net file folder. It also recovers from a folder claimed by
 * another net file folder by removing stale lock files. OpenTables rebinds every dataset first and
 * opens them afterwards: queries go through OpenWithRecovery, tables through TKwTable::OpenTable.
 * DeleteLockFiles removes only lock files that nobody holds, tested with open-file-description
 * locks over the whole file. ReadStructureStamp reads the first auxiliary password through the
 * database connection. ShowTableMessage sends every message to the user interface thread.
 */
#include "library/kwdbctrls/KwTableRoutines.h"

#include "library/kwdbctrls/DataServices.h"
#include "library/kwdbctrls/KwDBCtrls.h"
#include "library/kwdbctrls/KwQuery.h"
#include "library/kwdbctrls/KwStartup.h"
#include "library/kwdbctrls/KwTable.h"
#include "library/kwdbctrls/StructureStamp.h"
#include "platform/dbengine/Driver.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TSession.h"
#include "platform/forms/Dialogs.h"

#include <algorithm>
#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using hv::kwdbctrls::LibraryProgram;
using hv::kwdbctrls::TProgramKind;

namespace {

const QString kStructureMismatch = QStringLiteral("資料結構不符合！錯誤代碼：990");
const QString kDamagedForQuery = QStringLiteral("資料庫損壞需要修正，請洽程式人員");
const QString kNoSuchDatabase = QStringLiteral("此Session之DataBase不存在");

// An argument the caller left out: an invalid QVariant, or one whose value is null.
bool IsNullArgument(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

bool IsArrayArgument(const QVariant &value)
{
    // Only a variant list or a string list selects the per-position form of IndexFieldNames;
    // anything else is one text for every rebound table.
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

// The whole file, from its first byte to beyond its end: the engine's record locks lie
// far past the end of a table's lock file.
struct flock WholeFile(short type)
{
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    // An l_len of 0 reaches to the end of the file however far it grows, so a lock at any offset
    // conflicts.
    lock.l_len = 0;
    return lock;
}

// Removes a lock file that nobody holds. The file's own exclusive lock is held while
// it is unlinked, so that nobody took it between the test and the removal. A symbolic
// link is tested through (its target's locks count) and only the link itself goes.
bool RemoveUnheldLockFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    bool writable = true;
    // The read-write open is what allows the test lock. A file this process may only read falls
    // back to a read-only descriptor and a query of the locks.
    int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        writable = false;
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    }
    // A file that is gone before it can be opened counts as removed; any other open failure keeps
    // it.
    if (fd < 0)
        return errno == ENOENT;
    struct flock lock = WholeFile(F_WRLCK);
    bool held;
    if (writable) {
        // An open-file-description lock conflicts with every other description, this process's own
        // included, so a lock file the program itself holds stays. The lock is released when fd is
        // closed, after the unlink.
        held = ::fcntl(fd, F_OFD_SETLK, &lock) != 0;
    } else {
        // A read-only descriptor cannot take a write lock, so the locks are only queried; a failed
        // query counts as held.
        held = ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
    }
    bool removed = false;
    // A file that was unlinked between the test and the removal also counts as removed.
    if (!held)
        removed = ::unlink(native.constData()) == 0 || errno == ENOENT;
    ::close(fd);
    return removed;
}

void OpenWithRecovery(TDataSet *dataSet, bool lockFilesCleared)
{
    int code = 0;
    try {
        dataSet->Open();
        return;
    } catch (const EDBEngineError &error) {
        code = error.ErrorCode();
    }
    // The retry passes lockFilesCleared, which ends the recursion after one clean-up. A dataset
    // that is not a TDBDataSet is retried without any clean-up.
    if (code == hv::db::errNetFileConflict) {
        // One clean-up; a folder that stays claimed is the caller's news.
        if (lockFilesCleared)
            throw EDBEngineError(code);
        if (auto *dbDataSet = qobject_cast<TDBDataSet *>(dataSet))
            DeleteLockFiles(dbDataSet->SessionName(), dbDataSet->DatabaseName());
        OpenWithRecovery(dataSet, true);
        return;
    }
    // An out-of-date index leaves the dataset closed after the message, and the caller is not
    // told.
    if (code == hv::db::errIndexOutOfDate) {
        ShowTableMessage(kDamagedForQuery);
        return;
    }
    // The error is raised anew from its code alone, so the original error's message is not
    // carried.
    throw EDBEngineError(code);
}

} // namespace

void OpenTables(std::span<TDataSet *const> DataSets, TDatabase *Database,
                const QVariant &IndexFieldNames)
{
    Q_ASSERT(Database);
    const bool perPosition = IsArrayArgument(IndexFieldNames);
    const QVariantList positions = perPosition ? IndexFieldNames.toList() : QVariantList();
    // The first pass only rebinds, so every dataset names the new database before any of them is
    // opened. A dataset already on Database keeps its table name and order.
    for (size_t position = 0; position < DataSets.size(); ++position) {
        TDataSet *dataSet = DataSets[position];
        if (auto *table = qobject_cast<TKwTable *>(dataSet)) {
            if (table->SessionName() == Database->SessionName()
                && table->DatabaseName() == Database->DatabaseName())
                continue;
            table->Close();
            table->SetSessionName(Database->SessionName());
            table->SetDatabaseName(Database->DatabaseName());
            // The name without folder and extension is looked up in the new database's folder.
            table->SetTableName(table->GetOriginalTableName());
            // An element missing from a shorter list reads as an invalid variant, which leaves
            // that table's order unchanged: with a two-element list and three datasets, the third
            // keeps its own order.
            const QVariant order = perPosition ? positions.value(qsizetype(position)) : IndexFieldNames;
            if (!IsNullArgument(order))
                table->SetIndexFieldNames(order.toString());
        } else if (auto *query = qobject_cast<TKwQuery *>(dataSet)) {
            if (query->SessionName() == Database->SessionName()
                && query->DatabaseName() == Database->DatabaseName())
                continue;
            query->Close();
            query->SetSessionName(Database->SessionName());
            query->SetDatabaseName(Database->DatabaseName());
        }
    }

    // Without a session, the expected stamp is the stamp of an empty name.
    const bool checkStamps = LibraryProgram() != TProgramKind::LinkLauncher;
    const QString expected = StructureStamp(Database->Session() ? Database->Session()->NetFileDir()
                                                                : QString());
    for (TDataSet *dataSet : DataSets) {
        if (auto *query = qobject_cast<TKwQuery *>(dataSet)) {
            OpenWithRecovery(query);
        } else if (auto *table = qobject_cast<TKwTable *>(dataSet)) {
            // Every table is opened here, rebound or not, and OpenTable's result is not looked at.
            // The stamp read below opens a table that stayed closed.
            table->OpenTable(table->DatabaseName(), table->IndexFieldNames());
            if (!checkStamps)
                continue;
            // The first mismatch ends the whole call: that table is closed, and later datasets are
            // not opened by this call.
            if (ReadStructureStamp(table) != expected) {
                ShowTableMessage(kStructureMismatch);
                table->Close();
                return;
            }
        }
    }
}

void OpenWithRecovery(TDataSet *DataSet)
{
    Q_ASSERT(DataSet);
    OpenWithRecovery(DataSet, false);
}

bool DeleteLockFiles(const QString &SessionName, const QString &DatabaseName)
{
    // An unknown session name falls back to the default session.
    TSession *session = Sessions().FindSession(SessionName);
    if (!session)
        session = &Session();
    TDatabase *database = session->FindDatabase(DatabaseName);
    if (!database) {
        ShowTableMessage(kNoSuchDatabase);
        return true;
    }
    database->Open();
    QString folder = database->Directory();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QStringList files;
    ListFiles(folder + QStringLiteral("*.lck"), files, true);
    if (files.isEmpty())
        return false;
    bool all = true;
    // Every file is tried even after one stays, so all free lock files go in one call.
    for (const QString &file : files) {
        if (!RemoveUnheldLockFile(file))
            all = false;
    }
    return all;
}

bool LockFileInUse(const QString &Path)
{
    const int fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct flock lock = WholeFile(F_WRLCK);
    // A failed query reports the file as free, the same as a missing file.
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

QString ReadStructureStamp(TTable *Table)
{
    Q_ASSERT(Table);
    // The passwords are read from the table's file, which a table open exclusively
    // (by this program too) keeps from everybody: such a table is read closed and
    // opened afterwards.
    const bool exclusive = Table->Exclusive();
    if (exclusive && Table->Active())
        Table->Close();
    if (!exclusive && !Table->Active())
        Table->Open();
    // Events are processed on both sides of the password read, on the error path too, before the
    // exception goes on.
    QCoreApplication::processEvents();
    QList<hv::db::AuxPassword> passwords;
    try {
        TDatabase *database = Table->Active() ? Table->Database() : Table->OpenDatabase();
        passwords = database->Connection().auxiliaryPasswords(Table->TableName());
    } catch (...) {
        QCoreApplication::processEvents();
        throw;
    }
    QCoreApplication::processEvents();
    if (!Table->Active())
        Table->Open();
    if (passwords.isEmpty())
        return QString();
    QString stamp = passwords.first().password;
    // Example: "  <PAYROLL2007>" followed by a NUL is cut at the NUL and loses its two leading
    // blanks, giving "<PAYROLL2007>".
    const qsizetype zero = stamp.indexOf(QChar(0));
    if (zero >= 0)
        stamp.truncate(zero);
    if (stamp.startsWith(QLatin1String("  ")))
        stamp.remove(0, 2);
    return stamp;
}

void ShowTableMessage(const QString &Text)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object, or on its thread, the box is shown at once and blocks until
    // it is closed.
    if (!app || QThread::currentThread() == app->thread()) {
        MessageBox(Text, QString(), MB_OK | MB_ICONERROR);
        return;
    }
    // Text is captured by value, because the caller may return before the queued box runs.
    QMetaObject::invokeMethod(app, [Text] { MessageBox(Text, QString(), MB_OK | MB_ICONERROR); },
                              Qt::QueuedConnection);
}

QString OpenErrorLogPath(const QDate &Day)
{
    if (!DataContext || DataContext->ErrorLogBase.isEmpty())
        return QString();
    const QString &base = DataContext->ErrorLogBase;
    // Either separator counts. With neither, the index is -1, left(0) is empty and the file name
    // stands alone.
    const qsizetype separator = std::max(base.lastIndexOf(QLatin1Char('/')),
                                         base.lastIndexOf(QLatin1Char('\\')));
    // Example: base "/srv/hr/log.txt" gives "/srv/hr/ErrorLog", then the year and the two-digit
    // month, then ".ini".
    return base.left(separator + 1) + QStringLiteral("ErrorLog") + Day.toString(QStringLiteral("yyyyMM"))
           + QStringLiteral(".ini");
}
