/*
 * Checks and rebuilds Paradox tables through the STANDARD driver, and writes what it finds as rows
 * of an error table in the private folder. verifyTable and rebuildTable reach the table through
 * connectionFor, which keeps one connection to the table's folder. Both record their rows through
 * writeErrorTable, which keeps a second connection to the private folder and recreates its table
 * on each call. rebuildTable has the driver write a rebuilt family into the work folder, then
 * swaps it with the original only under the original's exclusive lock and only if stateOf is
 * unchanged since the read. The static helpers read or write header and .VAL bytes directly,
 * without a connection.
 */
#include "platform/dbengine/TableUtility.h"

#include "platform/dbengine/DriverRegistry.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/VerifyCodes.h"
#include "platform/dbengine/paradox/LockFile.h"
#include "platform/system/SharedFile.h"
#include "platform/dbengine/paradox/ParadoxError.h"
#include "platform/dbengine/paradox/TableFamily.h"
#include "platform/dbengine/paradox/TableFile.h"
#include "platform/system/CodePage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace hv::db {

namespace {

// Not in workTables, so removeWorkTables and the destructor leave it in place.
const QString verifyTableName = QStringLiteral("VERIFY.DB");
const QString rebuildErrorTableName = QStringLiteral("REBUILD.DB");
// The rebuilt table is made here under the original's name, so that its header names it.
const QString rebuiltFolderName = QStringLiteral("rebuilt");
// rebuildTable compares upper-cased file names against these; removeWorkTables removes each one as
// a whole family.
const QStringList workTables = {QStringLiteral("REBUILD.DB"), QStringLiteral("BACKUP.DB"),
                                QStringLiteral("KEYVIOL.DB"), QStringLiteral("PROBLEM.DB")};

// Gives an empty array when the file cannot be opened, and fewer than 120 bytes when the file is
// shorter; readHeaderFields rejects both.
QByteArray headerBytes(const QString &tablePath)
{
    QFile f(tablePath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(120);
}

// What identifies the table's state on disk between the rebuild's read and the exchange.
QByteArray stateOf(const QString &tablePath)
{
    const QFileInfo fi(tablePath);
    // The first 0x30 bytes include the change counter at 0x2D and the structure counter at 0x2E,
    // so a write through any engine that bumps them changes the state.
    QByteArray state = headerBytes(tablePath).left(0x30);
    // Size and modification time in milliseconds follow, so a 4096-byte file gives its header
    // bytes then "4096:" and the time; a resize or a rewrite between the two calls shows up.
    state += QByteArray::number(fi.size()) + ':' + QByteArray::number(fi.lastModified().toMSecsSinceEpoch());
    const QFileInfo journal(paradox::TableFamily::companionPath(tablePath, QStringLiteral("JNL")));
    // The journal's size is added only when a journal exists, so a journal that appears or grows
    // during the rebuild also counts as a change.
    if (journal.exists())
        state += "J" + QByteArray::number(journal.size());
    return state;
}

// Whether files can change folders by renaming: the folders are on one file system and
// none of the files is a symbolic link (which a rename would move instead of the file it
// names).
bool movableBetween(const QStringList &files, const QStringList &folders)
{
    // Holds the device of the first folder; a later folder on another device, or any folder that
    // stat cannot read, gives false, and the caller copies instead.
    std::optional<dev_t> device;
    for (const QString &folder : folders) {
        struct stat st;
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || (device && *device != st.st_dev))
            return false;
        device = st.st_dev;
    }
    return std::none_of(files.begin(), files.end(), [](const QString &f) { return QFileInfo(f).isSymLink(); });
}

// Renames the files `from` to `to` in order; when one cannot be renamed, those already
// renamed go back and the error names it.
void renameAll(const QList<std::pair<QString, QString>> &moves)
{
    for (qsizetype i = 0; i < moves.size(); ++i) {
        if (::rename(QFile::encodeName(moves[i].first).constData(), QFile::encodeName(moves[i].second).constData()) == 0)
            continue;
        // errno is read before the undo renames run, because they may overwrite it.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        // Undoes in reverse order: when the third of three moves fails, the second and then the
        // first go back before the throw.
        for (qsizetype k = i - 1; k >= 0; --k)
            ::rename(QFile::encodeName(moves[k].second).constData(), QFile::encodeName(moves[k].first).constData());
        throw EDBEngineError(errTableLocked, QStringLiteral("Cannot move %1 to %2: %3").arg(moves[i].first, moves[i].second, why));
    }
}

// Each password is encoded with cp950::encode, in the same order, for paradox::TableFile::open.
QList<QByteArray> encodedPasswords(const QStringList &passwords)
{
    QList<QByteArray> list;
    for (const QString &p : passwords)
        list.append(cp950::encode(p));
    return list;
}

} // namespace

// An empty private folder in the session falls back to the system's temporary folder.
TableUtility::TableUtility(const SessionContext &session)
    : m_session(session)
    , m_privateDir(session.privateDir.isEmpty() ? QDir::tempPath() : session.privateDir)
{
}

TableUtility::~TableUtility()
{
    // Both connections are released before the work files are removed, so none of them is still
    // held through a connection while it is deleted.
    m_connection.reset();
    m_privateConnection.reset();
    removeWorkTables();
}

QString TableUtility::errorTablePath() const
{
    return QDir(m_privateDir).filePath(verifyTableName);
}

Connection &TableUtility::connectionFor(const QString &folder)
{
    // Reconnects only when the folder differs from the last one: tables in one folder share a
    // connection, and switching folders drops the old connection when the pointer is replaced.
    if (!m_connection || m_connectedFolder != folder) {
        const auto driver = DriverRegistry::instance().find(QStringLiteral("STANDARD"));
        if (!driver)
            throw EDBEngineError(errNotSupported, QStringLiteral("The Paradox driver is not available"));
        ConnectParams params;
        params.databaseName = folder;
        params.driverName = QStringLiteral("STANDARD");
        params.params = ParamList(QStringList{QStringLiteral("PATH=") + folder});
        params.session = m_session;
        m_connection = driver->connect(params);
        m_connectedFolder = folder;
    }
    return *m_connection;
}

void TableUtility::removeWorkTables()
{
    for (const QString &name : workTables)
        paradox::TableFamily::remove(QDir(m_privateDir).filePath(name));
    QDir(QDir(m_privateDir).filePath(rebuiltFolderName)).removeRecursively();
}

std::optional<TableHeaderFields> TableUtility::readHeaderFields(const QString &tablePath)
{
    // Only a full 120-byte header is read; the offsets are those of TableHeaderFields.
    const QByteArray h = headerBytes(tablePath);
    if (h.size() < 120)
        return std::nullopt;
    const auto *p = reinterpret_cast<const uchar *>(h.constData());
    TableHeaderFields f;
    f.changeCounter = p[0x2D];
    f.structureCounter = p[0x2E];
    f.version = p[0x39];
    f.autoIncrement = qFromLittleEndian<quint32>(p + 0x49);
    // The password check is at 0x5C for level 5 and above, and at 0x25 below.
    f.passwordCheck = f.version >= 5 ? qFromLittleEndian<quint32>(p + 0x5C) : qFromLittleEndian<quint32>(p + 0x25);
    return f;
}

int TableUtility::validityCounter(const QString &tablePath)
{
    const QString val = paradox::TableFamily::companionPath(tablePath, QStringLiteral("VAL"));
    QFile f(val);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // An empty .VAL also gives -1; otherwise the byte is returned as 0..255.
    const QByteArray first = f.read(1);
    return first.size() == 1 ? int(uchar(first[0])) : -1;
}

bool TableUtility::fixValidityCounter(const QString &tablePath)
{
    const auto fields = readHeaderFields(tablePath);
    if (!fields)
        return false;
    QFile f(paradox::TableFamily::companionPath(tablePath, QStringLiteral("VAL")));
    // ReadWrite may create an empty .VAL where none exists, but the size test below stops the
    // write in that case.
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const char counter = char(fields->structureCounter);
    // Short-circuit order: nothing is written to an empty file, and true needs both the one-byte
    // write and the flush. A structure counter of 7 makes the first byte 7.
    return f.size() > 0 && f.write(&counter, 1) == 1 && f.flush();
}

void TableUtility::setAutoIncrement(const QString &tablePath, quint32 value, const QStringList &passwords)
{
    // ParadoxError becomes EDBEngineError with the same code and message, so callers catch engine
    // errors only.
    try {
        paradox::TableFile t;
        t.open(tablePath, paradox::TableFile::OpenMode::Exclusive, encodedPasswords(passwords));
        t.setAutoIncrement(value);
        t.commit(true);
        t.close();
    } catch (const paradox::ParadoxError &e) {
        throw EDBEngineError(e.code(), e.message());
    }
}

TableUtility::Verification TableUtility::verifyTable(const QString &tablePath, const TableProgressCallback &progress)
{
    Verification v;
    const QFileInfo fi(tablePath);
    const QDateTime now = QDateTime::currentDateTime();
    // All rows of one run share the single timestamp taken above, the table's folder and its base
    // name; only the extension, code and message vary.
    auto row = [&](const QString &file, int code, const QString &message) {
        VerifyRow r;
        r.directory = fi.absolutePath();
        r.tableName = fi.completeBaseName();
        r.extension = u'.' + QFileInfo(file).suffix().toUpper();
        r.date = now.date();
        r.time = now.time();
        r.code = code;
        r.message = message;
        v.rows.append(r);
    };
    try {
        if (!fi.exists())
            throw EDBEngineError(errNoSuchTable, QStringLiteral("Table does not exist: %1").arg(tablePath));
        const auto header = readHeaderFields(tablePath);
        // A level below 5 only adds a row; the driver's verification still runs.
        if (header && header->version < 5)
            row(fi.fileName(), vcVersionNotSupported,
                QStringLiteral("%1: table level %2 is not supported (offset 0x39)").arg(fi.fileName()).arg(header->version));
        v.check = connectionFor(fi.absolutePath()).verify(fi.fileName(), progress);
        // Set only once the driver has returned; a throw from it leaves verified false.
        v.verified = true;
        for (const TableProblem &p : v.check.problems) {
            QString where = p.file;
            // With file ORDERS.PX, block 3 and offset 12, the message begins "ORDERS.PX, block 3,
            // offset 12: "; block 0 and a negative offset are left out.
            if (p.block > 0)
                where += QStringLiteral(", block %1").arg(p.block);
            if (p.offset >= 0)
                where += QStringLiteral(", offset %1").arg(p.offset);
            row(p.file, VerifyCodes::codeOf(p), where + QStringLiteral(": ") + p.message);
        }
    } catch (const EDBEngineError &e) {
        // Rows gathered before the throw are kept and still written below.
        v.verified = false;
        v.failureCode = e.ErrorCode();
        v.failure = e.Message();
    }
    try {
        // Written even after a failure, so VERIFY.DB always shows the latest run. A write error
        // turns a success into errCorruptFile, but an earlier failure keeps its own code.
        writeErrorTable(verifyTableName, v.rows);
    } catch (const EDatabaseError &e) {
        // The rows are still given to the caller; the error table is a convenience.
        if (v.verified) {
            v.verified = false;
            v.failureCode = errCorruptFile;
            v.failure = QStringLiteral("Cannot write %1: %2").arg(errorTablePath(), e.Message());
        }
    }
    return v;
}

void TableUtility::writeErrorTable(const QString &tableName, const QList<VerifyRow> &rows)
{
    if (!m_privateConnection) {
        const auto driver = DriverRegistry::instance().find(QStringLiteral("STANDARD"));
        ConnectParams params;
        params.databaseName = m_privateDir;
        params.driverName = QStringLiteral("STANDARD");
        params.params = ParamList(QStringList{QStringLiteral("PATH=") + m_privateDir});
        params.session = m_session;
        m_privateConnection = driver->connect(params);
    }
    Connection &c = *m_privateConnection;
    if (c.tableExists(tableName))
        c.deleteTable(tableName);
    TFieldDefs fields;
    fields.Add(QStringLiteral("Drive"), ftString, 2);
    fields.Add(QStringLiteral("Directory"), ftString, 255);
    fields.Add(QStringLiteral("Table name"), ftString, 64);
    fields.Add(QStringLiteral("Extension"), ftString, 8);
    fields.Add(QStringLiteral("Date"), ftDate);
    fields.Add(QStringLiteral("Time"), ftTime);
    fields.Add(QStringLiteral("Error code"), ftInteger);
    fields.Add(QStringLiteral("Error message"), ftString, 255);
    c.createTable(tableName, fields, {}, ttParadox);
    TableOpenRequest request;
    request.tableName = tableName;
    request.exclusive = true;
    const auto cursor = c.openTable(request);
    for (const VerifyRow &r : rows) {
        Record rec{r.drive, r.directory, r.tableName, r.extension, r.date, r.time, r.code, r.message.left(255)};
        cursor->insertRecord(rec, cursor->recordCount());
    }
    cursor->flush();
}

TableUtility::Rebuild TableUtility::rebuildTable(const QString &tablePath, const TableProgressCallback &progress)
{
    Rebuild r;
    const QFileInfo fi(tablePath);
    const QDir privateDir(m_privateDir);
    // The rebuilt table has the original's file name inside the rebuilt work folder, e.g.
    // rebuilt/ORDERS.DB.
    const QString rebuilt = QDir(privateDir.filePath(rebuiltFolderName)).filePath(fi.fileName());
    r.backupPath = privateDir.filePath(QStringLiteral("BACKUP.DB"));
    try {
        if (!fi.exists())
            throw EDBEngineError(errNoSuchTable, QStringLiteral("Table does not exist: %1").arg(tablePath));
        // A work table of the private folder cannot be rebuilt, because removeWorkTables would
        // delete it on the next line.
        if (fi.absoluteDir() == privateDir && workTables.contains(fi.fileName().toUpper()))
            throw EDBEngineError(errNotSupported, QStringLiteral("%1 is a work table of the rebuild").arg(tablePath));
        // Clears a previous rebuild's leftovers, so the BACKUP names and the work folder are free.
        removeWorkTables();
        if (!privateDir.mkpath(rebuiltFolderName))
            throw EDBEngineError(errNotSupported, QStringLiteral("Cannot make a work folder in %1").arg(m_privateDir));
        // Taken before the driver reads anything, and compared again under the lock.
        const QByteArray before = stateOf(tablePath);
        r.check = connectionFor(fi.absolutePath()).rebuild(fi.fileName(), rebuilt, progress);
        QList<VerifyRow> rows;
        const QDateTime now = QDateTime::currentDateTime();
        for (const TableProblem &p : r.check.problems)
            rows.append({QString(), fi.absolutePath(), fi.completeBaseName(), u'.' + QFileInfo(p.file).suffix().toUpper(),
                         now.date(), now.time(), VerifyCodes::codeOf(p), p.message});
        // Written before the existence check, so REBUILD.DB lists the problems even when no record
        // could be read.
        writeErrorTable(rebuildErrorTableName, rows);
        if (!QFile::exists(rebuilt))
            throw EDBEngineError(errCorruptHeader, QStringLiteral("No record of %1 can be read: its header is lost").arg(tablePath));

        // The exchange: nobody may have the table open while its files are replaced.
        paradox::LockFile lock;
        lock.open(paradox::TableFamily::companionPath(tablePath, QStringLiteral("LCK")));
        // tryLock does not wait: any other holder of the open byte makes the rebuild give up at
        // once.
        if (!lock.tryLock(paradox::LockFile::OpenByte, paradox::LockFile::Mode::Exclusive))
            throw EDBEngineError(errTableLocked, QStringLiteral("Table is in use: %1").arg(tablePath));
        if (stateOf(tablePath) != before)
            throw EDBEngineError(errTableLocked, QStringLiteral("Table changed while it was rebuilt: %1").arg(tablePath));
        auto isSuffix = [](const QString &file, const char *suffix) {
            return QFileInfo(file).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
        };
        QStringList originals = paradox::TableFamily::files(tablePath);
        // The original's .LCK stays in place, because the lock held above is on it.
        originals.removeIf([&](const QString &f) { return isSuffix(f, "LCK"); });
        QStringList fresh = paradox::TableFamily::files(rebuilt);
        // The rebuilt family brings no .LCK or .JNL; the original's journal moves to BACKUP.JNL
        // and none takes its place.
        fresh.removeIf([&](const QString &f) { return isSuffix(f, "LCK") || isSuffix(f, "JNL"); });
        // On one file system the two families change places by renaming, which moves no
        // bytes (the rebuilt files were synced where they were written); else they are
        // copied.
        if (movableBetween(originals + fresh, {fi.absolutePath(), m_privateDir, QFileInfo(rebuilt).absolutePath()})) {
            QList<std::pair<QString, QString>> out, in;
            for (const QString &f : originals)
                out.append({f, privateDir.filePath(QStringLiteral("BACKUP.") + (isSuffix(f, "JNL") ? QStringLiteral("JNL") : QFileInfo(f).suffix()))});
            for (const QString &f : fresh)
                in.append({f, fi.absoluteDir().filePath(fi.completeBaseName() + u'.' + QFileInfo(f).suffix())});
            // The original goes out first. If a rename in fails, renameAll has already undone its
            // own moves, and the loop below reverses the out moves before the error is rethrown.
            renameAll(out);
            try {
                renameAll(in);
            } catch (const EDBEngineError &) {
                // The original goes back where it was.
                QList<std::pair<QString, QString>> back;
                for (const auto &[from, to] : out)
                    back.append({to, from});
                renameAll(back);
                throw;
            }
            // The names change on disk with the files: after a crash the folder holds
            // one whole family, not a mix of both.
            hv::sys::syncFolder(privateDir.absolutePath());
        } else {
            // The backup is copied first, so the messages below can point to it once the originals
            // are removed one by one.
            paradox::TableFamily::copy(tablePath, r.backupPath);
            const QString journal = paradox::TableFamily::companionPath(tablePath, QStringLiteral("JNL"));
            if (QFile::exists(journal))
                QFile::copy(journal, privateDir.filePath(QStringLiteral("BACKUP.JNL")));
            for (const QString &f : originals)
                if (!QFile::remove(f))
                    throw EDBEngineError(errTableLocked, QStringLiteral("Cannot remove %1; the original is in %2").arg(f, r.backupPath));
            paradox::TableFamily::copy(rebuilt, fi.absoluteFilePath());
        }
        // Runs on both paths, so the new names in the table's folder reach the disk.
        hv::sys::syncFolder(fi.absolutePath());
        if (progress)
            progress({QStringLiteral("writing"), r.check.recordsWritten, r.check.recordsWritten});
        r.rebuilt = true;
    } catch (const EDBEngineError &e) {
        // Either error type leaves rebuilt false and fills the failure fields, which the caller
        // reads instead of catching.
        r.failureCode = e.ErrorCode();
        r.failure = e.Message();
    } catch (const paradox::ParadoxError &e) {
        r.failureCode = e.code();
        r.failure = e.message();
    }
    return r;
}

} // namespace hv::db
