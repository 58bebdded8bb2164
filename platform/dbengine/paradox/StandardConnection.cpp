/*
 * Implements a connection over a directory of Paradox tables: it resolves table names to files,
 * opens cursors, and carries out table-level operations such as create, empty, delete, list,
 * indexes, passwords, defaults, verify and rebuild. Field definitions are translated both ways
 * between the generic TFieldDef types and Paradox field types. Structure changes go through
 * restructure, which copies every record into a work table with the new description and renames
 * its files over the old ones while an exclusive open holds the table. Opens retry on a wrong
 * password for as long as the session supplies more. A transaction only sets a flag and tells each
 * registered cursor to commit or discard.
 */
#include "platform/dbengine/paradox/StandardConnection.h"

#include "platform/dbengine/paradox/Encryption.h"
#include "platform/dbengine/paradox/IndexDefinitionFile.h"
#include "platform/dbengine/paradox/Journal.h"
#include "platform/dbengine/paradox/ParadoxCursor.h"
#include "platform/dbengine/paradox/TableFamily.h"
#include "platform/dbengine/paradox/TableScanner.h"
#include "platform/dbengine/paradox/ValidityFile.h"
#include "platform/system/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace hv::paradox {

using namespace hv::db;

FieldDef toFieldDef(const TFieldDef &def)
{
    // Blob types store a leader of at most 240 bytes plus 10 fixed bytes. Memo types keep at least
    // a 1-byte leader, while Graphic, OLE and Binary of size 0 get none. Example: ftMemo size 300
    // gives 240+10 = 250 bytes, and ftBlob size 0 gives 10.
    const int leader = def.Size() > 0 ? std::min(def.Size(), 240) : 1;
    switch (def.DataType()) {
    // Alpha and Bytes sizes are clamped to 1–255, and BCD to 0–32.
    case ftString: return FieldDef(def.Name(), FieldType::Alpha, def.Size() > 0 ? std::min(def.Size(), 255) : 1);
    case ftSmallint: return FieldDef(def.Name(), FieldType::Short);
    case ftInteger:
    // ftWord has no type of its own here and is stored as Long.
    case ftWord: return FieldDef(def.Name(), FieldType::Long);
    case ftBoolean: return FieldDef(def.Name(), FieldType::Logical);
    case ftFloat: return FieldDef(def.Name(), FieldType::Number);
    case ftCurrency: return FieldDef(def.Name(), FieldType::Currency);
    case ftBCD: return FieldDef(def.Name(), FieldType::Bcd, std::clamp(def.Size(), 0, 32));
    case ftDate: return FieldDef(def.Name(), FieldType::Date);
    case ftTime: return FieldDef(def.Name(), FieldType::Time);
    case ftDateTime: return FieldDef(def.Name(), FieldType::Timestamp);
    case ftBytes:
    case ftVarBytes: return FieldDef(def.Name(), FieldType::Bytes, def.Size() > 0 ? std::min(def.Size(), 255) : 1);
    case ftAutoInc: return FieldDef(def.Name(), FieldType::AutoInc);
    case ftMemo: return FieldDef(def.Name(), FieldType::Memo, leader + 10);
    case ftFmtMemo: return FieldDef(def.Name(), FieldType::FormattedMemo, leader + 10);
    case ftGraphic: return FieldDef(def.Name(), FieldType::Graphic, (def.Size() > 0 ? leader : 0) + 10);
    case ftParadoxOle:
    case ftDBaseOle: return FieldDef(def.Name(), FieldType::Ole, (def.Size() > 0 ? leader : 0) + 10);
    case ftBlob:
    case ftTypedBinary: return FieldDef(def.Name(), FieldType::Binary, (def.Size() > 0 ? leader : 0) + 10);
    case ftUnknown: break;
    }
    // ftUnknown and any data type not listed above end here.
    throw EDBEngineError(errNotSupported, QStringLiteral("Field type not supported: %1").arg(def.Name()));
}

// Reverses toFieldDef: blob sizes drop the 10 fixed bytes, so a Memo stored in 250 bytes reads
// back as size 240. Field types without a case come back as ftBytes of their stored size.
TFieldDef fromFieldDef(const FieldDef &f, int fieldNo)
{
    TFieldDef d;
    d.SetName(f.name);
    d.SetFieldNo(fieldNo);
    switch (f.type) {
    case FieldType::Alpha: d.SetDataType(ftString); d.SetSize(f.size); break;
    case FieldType::Date: d.SetDataType(ftDate); break;
    case FieldType::Short: d.SetDataType(ftSmallint); break;
    case FieldType::Long: d.SetDataType(ftInteger); break;
    case FieldType::Currency: d.SetDataType(ftCurrency); break;
    case FieldType::Number: d.SetDataType(ftFloat); break;
    case FieldType::Logical: d.SetDataType(ftBoolean); break;
    case FieldType::Memo: d.SetDataType(ftMemo); d.SetSize(f.size - 10); break;
    case FieldType::Binary: d.SetDataType(ftBlob); d.SetSize(f.size - 10); break;
    case FieldType::FormattedMemo: d.SetDataType(ftFmtMemo); d.SetSize(f.size - 10); break;
    case FieldType::Ole: d.SetDataType(ftParadoxOle); d.SetSize(f.size - 10); break;
    case FieldType::Graphic: d.SetDataType(ftGraphic); d.SetSize(f.size - 10); break;
    case FieldType::Time: d.SetDataType(ftTime); break;
    case FieldType::Timestamp: d.SetDataType(ftDateTime); break;
    case FieldType::AutoInc: d.SetDataType(ftAutoInc); break;
    case FieldType::Bcd: d.SetDataType(ftBCD); d.SetSize(f.size); d.SetPrecision(32); break;
    case FieldType::Bytes: d.SetDataType(ftBytes); d.SetSize(f.size); break;
    default: d.SetDataType(ftBytes); d.SetSize(f.storedSize()); break;
    }
    return d;
}

StandardConnection::StandardConnection(const ConnectParams &params) : m_session(params.session)
{
    // The directory comes from the PATH parameter, else from the database name when that names a
    // directory, else from the process's current directory.
    QString path = params.params.value(QStringLiteral("PATH"));
    if (path.isEmpty() && QFileInfo(params.databaseName).isDir())
        path = params.databaseName;
    if (path.isEmpty())
        path = QDir::currentPath();
    if (!QFileInfo(path).isDir())
        throw EDBEngineError(errUnknownDatabase, QStringLiteral("Directory does not exist: %1").arg(path));
    m_directory = QDir(path).absolutePath();
    const QString blockSize = params.params.value(QStringLiteral("BLOCK SIZE")).trimmed();
    if (!blockSize.isEmpty()) {
        bool ok = false;
        const int bytes = blockSize.toInt(&ok);
        // "4096" is accepted, "1500" fails the multiple-of-1024 test, and "40960" is above 32768.
        // Without the parameter m_blockSize is not set here, and createTable then picks a block
        // size from the record size.
        if (!ok || bytes < 1024 || bytes > 32768 || bytes % 1024 != 0)
            throw EDBEngineError(errNotSupported,
                                 QStringLiteral("BLOCK SIZE must be 1024 to 32768, a multiple of 1024: %1").arg(blockSize));
        m_blockSize = bytes;
    }
}

StandardConnection::~StandardConnection()
{
    // Cursors still registered are detached before the connection goes away.
    for (ParadoxCursor *c : m_cursors)
        c->detachFromConnection();
}

void StandardConnection::startTransaction(TTransIsolation)
{
    // The isolation level is not used; only the flag is set, and the cursors are told at commit or
    // rollback.
    m_inTransaction = true;
}

void StandardConnection::commit()
{
    m_inTransaction = false;
    for (ParadoxCursor *c : m_cursors)
        c->commitChanges();
}

void StandardConnection::rollback()
{
    m_inTransaction = false;
    for (ParadoxCursor *c : m_cursors)
        c->discardChanges();
}

QString StandardConnection::tablePath(const QString &tableName) const
{
    QString name = tableName.trimmed();
    // A name without a suffix gets ".DB", so "ORDERS" becomes ORDERS.DB in the connection's
    // directory.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".DB");
    const QFileInfo fi(QDir(m_directory), name);
    if (fi.exists())
        return fi.absoluteFilePath();
    // Case-insensitive match of an existing file.
    const QDir dir = fi.absoluteDir();
    // QDir name filters are case-insensitive unless QDir::CaseSensitive is given, so "orders.db"
    // finds ORDERS.DB. With no match, the path as built is returned, which is what create uses.
    const QStringList found = dir.entryList({fi.fileName()}, QDir::Files);
    return found.isEmpty() ? fi.absoluteFilePath() : dir.filePath(found.first());
}

QList<QByteArray> StandardConnection::passwords() const
{
    QList<QByteArray> list;
    // The session's passwords are encoded to code-page 950 bytes; a session without a password
    // source gives an empty list.
    if (m_session.passwords)
        for (const QString &p : m_session.passwords())
            list.append(cp950::encode(p));
    return list;
}

// Runs f with the session's current passwords. On InvalidPassword it asks the session through
// passwordNeeded and tries again with the passwords as they are then; it rethrows when the session
// has no such callback or the callback returns false. Other errors pass straight through.
template<typename F>
auto StandardConnection::withPasswords(F f) -> decltype(f(QList<QByteArray>()))
{
    for (;;) {
        try {
            return f(passwords());
        } catch (const ParadoxError &e) {
            if (e.code() != ErrorCode::InvalidPassword || !m_session.passwordNeeded || !m_session.passwordNeeded())
                throw;
        }
    }
}

// The same retry loop as withPasswords, for opening a TableFile.
void StandardConnection::openFile(TableFile &file, const QString &path, TableFile::OpenMode mode)
{
    for (;;) {
        try {
            file.open(path, mode, passwords());
            return;
        } catch (const ParadoxError &e) {
            if (e.code() != ErrorCode::InvalidPassword || !m_session.passwordNeeded || !m_session.passwordNeeded())
                throw;
        }
    }
}

std::unique_ptr<TableCursor> StandardConnection::openTable(const TableOpenRequest &request)
{
    return std::make_unique<ParadoxCursor>(*this, tablePath(request.tableName), request.exclusive, request.readOnly);
}

void StandardConnection::createTable(const QString &tableName, const TFieldDefs &fields,
                                     const TIndexDefs &indexes, TTableType)
{
    translateErrors([&] {
        TableDescription d;
        for (const TFieldDef &f : fields.List())
            d.fields.append(toFieldDef(f));
        TIndexDefs secondary;
        for (const TIndexDef &idx : indexes.List()) {
            // Non-primary indexes only go into the index definition file; the primary index sets
            // the key field count.
            if (!idx.Options().testFlag(ixPrimary)) {
                secondary.Add(idx);
                continue;
            }
            const QStringList names = idx.FieldList();
            // Key fields must be the table's leading fields in the same order, compared without
            // case. Keys "ID,NAME" over fields ID, NAME, QTY give 2 key fields.
            for (int i = 0; i < names.size(); ++i)
                if (i >= d.fields.size() || d.fields[i].name.compare(names[i], Qt::CaseInsensitive) != 0)
                    throw EDBEngineError(errNotSupported,
                                         QStringLiteral("The key fields must be the first fields of the table."));
            d.keyFields = int(names.size());
        }
        int recordSize = 0;
        for (FieldDef &f : d.fields)
            recordSize += f.storedSize();
        // With a configured block size, a record must fit in one block after the 6-byte block
        // header, so blocks of 1024 bytes take records of at most 1018 bytes.
        if (m_blockSize) {
            d.blockSizeCode = m_blockSize / 1024;
            if (recordSize > m_blockSize - 6)
                throw EDBEngineError(errNotSupported,
                                     QStringLiteral("A record of %1 bytes does not fit blocks of %2 bytes").arg(recordSize).arg(m_blockSize));
        } else {
            // The format holds 65,535 blocks: large records get large blocks.
            d.blockSizeCode = TableHeader::blockSizeCodeFor(recordSize, 1000000, 4, 0);
        }
        const QString path = tablePath(tableName);
        // A table open elsewhere cannot be replaced.
        if (QFile::exists(path)) {
            LockFile lock;
            lock.open(TableFile::companionPath(path, QStringLiteral("LCK")));
            if (!lock.tryLock(LockFile::OpenByte, LockFile::Mode::Exclusive))
                throw ParadoxError(ErrorCode::TableLocked, QStringLiteral("Table is in use: %1").arg(path));
        }
        TableFile::create(path, d);
        IndexDefinitionFile::write(path, secondary);
        // Defaults go into the validity file, which needs the new table opened exclusively; it is
        // opened only when some field has a default.
        bool defaults = false;
        for (const TFieldDef &f : fields.List())
            defaults = defaults || f.DefaultValue().isValid();
        if (defaults) {
            TableFile t;
            t.open(path, TableFile::OpenMode::Exclusive);
            for (int i = 0; i < fields.Count(); ++i)
                if (fields.Items(i).DefaultValue().isValid())
                    ValidityFile::setDefault(t, i, fields.Items(i).DefaultValue());
        }
    });
}

void StandardConnection::emptyTable(const QString &tableName)
{
    translateErrors([&] {
        TableFile t;
        openFile(t, tablePath(tableName), TableFile::OpenMode::Exclusive);
        // Records are removed from last to first, so each remaining position stays valid, and all
        // removals are committed as one change.
        t.beginChange();
        for (int i = t.recordCount() - 1; i >= 0; --i)
            t.remove(i);
        t.commit();
    });
}

void StandardConnection::deleteTable(const QString &tableName)
{
    translateErrors([&] {
        const QString path = tablePath(tableName);
        if (!QFile::exists(path))
            throw ParadoxError(ErrorCode::NoSuchTable, QStringLiteral("Table does not exist: %1").arg(path));
        // The exclusive lock is held until the files are gone, so that nobody opens the
        // table half deleted. The lock file goes last: its lock goes with it.
        LockFile lock;
        const QString lockPath = TableFile::companionPath(path, QStringLiteral("LCK"));
        lock.open(lockPath);
        if (!lock.tryLock(LockFile::OpenByte, LockFile::Mode::Exclusive))
            throw ParadoxError(ErrorCode::TableLocked, QStringLiteral("Table is in use: %1").arg(path));
        // Family files are matched against the lock file by file name, so everything but the lock
        // file goes first.
        for (const QString &f : TableFile::familyFiles(path))
            if (QFileInfo(f).fileName() != QFileInfo(lockPath).fileName())
                QFile::remove(f);
        QFile::remove(lockPath);
        lock.close();
    });
}

bool StandardConnection::tableExists(const QString &tableName)
{
    return QFileInfo::exists(tablePath(tableName));
}

QStringList StandardConnection::tableNames(const QString &pattern)
{
    // Without a pattern, every .DB file in the directory is listed, sorted by name without case;
    // the names keep their suffix.
    const QString p = pattern.isEmpty() ? QStringLiteral("*.DB") : pattern;
    QStringList names = QDir(m_directory).entryList({p}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    return names;
}

// Rebuilds the table at path with a changed description. It reads the current description, lets
// change edit it, fills a work table with every record and blob, then renames the work files over
// the table's. The source stays open exclusively until the rename is done and recorded.
void StandardConnection::restructure(const QString &path, const std::function<void(TableDescription &)> &change)
{
    TableFile source;
    openFile(source, path, TableFile::OpenMode::Exclusive);
    TableDescription d;
    d.fields = source.fields();
    d.keyFields = source.keyFieldCount();
    d.blockSizeCode = source.blockSize() / 1024;
    // A code page of 0 in the header is taken as 950.
    d.codePage = source.codePage() ? source.codePage() : 950;
    d.auxPasswords = source.auxPasswords();
    // The current master password is among the session's (it opened the table).
    for (const QByteArray &p : passwords())
        if (source.isProtected() && Encryption::checkValue(p) == source.passwordCheckValue())
            d.password = p;
    change(d);

    const QFileInfo fi(path);
    // The work name comes from 5 hex digits of the path's hash, so one table always gets the same
    // work name and any leftover family of it is deleted first. A hash part of 0x3A7 gives
    // _RS3A7.DB.
    const QString tempPath = fi.absoluteDir().filePath(QStringLiteral("_RS%1.DB").arg(QString::number(qHash(path) & 0xFFFFF, 16).toUpper()));
    TableFile::deleteFamily(tempPath);
    TableFile::create(tempPath, d);
    {
        // The work copy is exclusive and thrown away on failure: its commits go unsynced
        // in slices (bounded memory), synced once at the end.
        TableFile target;
        // The work table is opened with the new master password, which may differ from the
        // source's.
        target.open(tempPath, TableFile::OpenMode::Exclusive, {d.password});
        const int count = source.recordCount();
        for (int i = 0; i < count; ++i) {
            const QByteArray original = source.record(i);
            QByteArray copy = original;
            // Each blob value is read from the source by the original bytes and stored through
            // setBlob, which is given the copy that is then inserted.
            for (int f = 0; f < source.fields().size(); ++f)
                if (source.fields()[f].isBlob())
                    target.setBlob(copy, f, source.blob(reinterpret_cast<const unsigned char *>(original.constData()), f));
            target.insert(copy);
            // Commits after records 4095, 8191 and so on keep memory bounded; the writes are
            // synced only by syncDeferred.
            if (i % 4096 == 4095)
                target.commit(false);
        }
        target.setAutoIncrement(source.autoIncrement());
        target.commit(false);
        target.syncDeferred();
    }
    // Replace the table's data files while the exclusive open still holds it; its .VAL,
    // .IDX and .LCK stay. The journal's images belong to the old files.
    Journal::reset(TableFile::companionPath(path, QStringLiteral("JNL")));
    // The work table's .DB, .PX and .MB take the table's names. A file that the work table lacks
    // is removed from the table, so no old companion stays behind.
    for (const QString &ext : {QStringLiteral("DB"), QStringLiteral("PX"), QStringLiteral("MB")}) {
        const QString from = TableFile::companionPath(tempPath, ext);
        const QString to = ext == QStringLiteral("DB") ? path : TableFile::companionPath(path, ext);
        if (QFile::exists(from)) {
            if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
                throw ParadoxError(ErrorCode::WriteFailure, QStringLiteral("Cannot replace %1").arg(to));
        } else {
            QFile::remove(to);
        }
    }
    LockFile::ChangeSet everything;
    everything.everything = true;
    // Everything is marked changed in a new generation of the lock file before the exclusive open
    // closes.
    source.lockFile().recordCommit(source.lockFile().generation() + 1, everything);
    source.close();
    // The work family is deleted last; after the renames only the files it did not give up remain.
    TableFile::deleteFamily(tempPath);
}

void StandardConnection::addIndex(const QString &tableName, const TIndexDef &index)
{
    translateErrors([&] {
        const QString path = tablePath(tableName);
        // A secondary index changes only the definition file: each field must exist, and an index
        // of the same name in any case is replaced. A primary index restructures the table with a
        // new key count.
        if (!index.Options().testFlag(ixPrimary)) {
            TableFile t;
            openFile(t, path, TableFile::OpenMode::Shared);
            for (const QString &f : index.FieldList())
                if (t.fieldIndex(f) < 0)
                    throw EDBEngineError(errNotSupported, QStringLiteral("Field not found: %1").arg(f));
            TIndexDefs defs = IndexDefinitionFile::read(path);
            TIndexDefs kept;
            for (const TIndexDef &d : defs.List())
                if (d.Name().compare(index.Name(), Qt::CaseInsensitive) != 0)
                    kept.Add(d);
            kept.Add(index);
            IndexDefinitionFile::write(path, kept);
            return;
        }
        restructure(path, [&](TableDescription &d) {
            const QStringList names = index.FieldList();
            for (int i = 0; i < names.size(); ++i)
                if (i >= d.fields.size() || d.fields[i].name.compare(names[i], Qt::CaseInsensitive) != 0)
                    throw EDBEngineError(errNotSupported,
                                         QStringLiteral("The key fields must be the first fields of the table."));
            // The same leading-fields rule as createTable; the key count alone changes and the
            // records are copied into key order by the restructure.
            d.keyFields = int(names.size());
        });
    });
}

void StandardConnection::deleteIndex(const QString &tableName, const QString &indexName)
{
    translateErrors([&] {
        const QString path = tablePath(tableName);
        TIndexDefs defs = IndexDefinitionFile::read(path);
        TIndexDefs kept;
        bool found = false;
        for (const TIndexDef &d : defs.List()) {
            if (d.Name().compare(indexName, Qt::CaseInsensitive) == 0)
                found = true;
            else
                kept.Add(d);
        }
        if (found) {
            IndexDefinitionFile::write(path, kept);
            return;
        }
        // A name that matches no secondary index does nothing, except the empty name, which drops
        // the primary key by restructuring with no key fields.
        if (indexName.isEmpty())
            restructure(path, [](TableDescription &d) { d.keyFields = 0; });
    });
}

void StandardConnection::setTablePasswords(const QString &tableName, const QString &masterPassword,
                                           const QList<AuxPassword> &aux)
{
    translateErrors([&] {
        restructure(tablePath(tableName), [&](TableDescription &d) {
            d.password = cp950::encode(masterPassword);
            d.auxPasswords.clear();
            // An empty master password leaves the table unprotected and drops every auxiliary
            // password.
            if (d.password.isEmpty())
                return;
            for (const AuxPassword &a : aux) {
                AuxPasswordEntry e;
                // Auxiliary passwords are cut to 31 encoded bytes, and one field-rights byte, the
                // first given, is stored for all fields.
                e.password = cp950::encodeCut(a.password, 31);
                e.tableRights = uint8_t(a.tableRights);
                e.familyRights = uint8_t(a.familyRights);
                e.fieldRights = a.fieldRights.isEmpty() ? 0 : uint8_t(a.fieldRights[0]);
                d.auxPasswords.append(e);
            }
        });
    });
}

QList<AuxPassword> StandardConnection::auxiliaryPasswords(const QString &tableName)
{
    return translateErrors([&] {
        TableFile t;
        openFile(t, tablePath(tableName), TableFile::OpenMode::Shared);
        QList<AuxPassword> list;
        for (const AuxPasswordEntry &e : t.auxPasswords()) {
            AuxPassword a;
            a.password = cp950::decode(e.password);
            a.tableRights = e.tableRights;
            a.familyRights = e.familyRights;
            // The single stored field-rights byte is repeated over 256 field slots.
            a.fieldRights = QByteArray(256, char(e.fieldRights));
            list.append(a);
        }
        return list;
    });
}

void StandardConnection::setFieldDefault(const QString &tableName, const QString &fieldName,
                                         const QVariant &value)
{
    translateErrors([&] {
        const QString path = tablePath(tableName);
        TableFile t;
        openFile(t, path, TableFile::OpenMode::Exclusive);
        // The field is looked up by name; the default is written while the table is held
        // exclusively.
        const int f = t.fieldIndex(fieldName);
        if (f < 0)
            throw EDBEngineError(errNotSupported, QStringLiteral("Field not found: %1").arg(fieldName));
        ValidityFile::setDefault(t, f, value);
    });
}

namespace {

TableCheck checkOf(const TableScanner &scanner)
{
    TableCheck check;
    // A header the scanner could not read claims 0 records, so only the records found are counted.
    check.recordsClaimed = scanner.headerReadable() ? qint64(scanner.header().recordCount()) : 0;
    check.recordsFound = scanner.recordsFound();
    check.blocksRead = scanner.blocksRead();
    for (const TableScanner::Problem &p : scanner.problems())
        check.problems.append({p.code, p.file, p.block, p.offset, p.message});
    return check;
}

TableScanner::Progress progressOf(const TableProgressCallback &progress)
{
    if (!progress)
        return {};
    // Adapts the table callback to the scanner's three-argument form; without a callback the
    // scanner gets an empty Progress.
    return [progress](const QString &phase, int64_t done, int64_t total) { progress({phase, done, total}); };
}

// The table may not be opened exclusively by anyone while it is read.
std::unique_ptr<LockFile> sharedOpen(const QString &path)
{
    auto lock = std::make_unique<LockFile>();
    const QString lockPath = TableFile::companionPath(path, QStringLiteral("LCK"));
    // Without a lock file, or with one that cannot be opened for reading, the read goes on
    // unlocked. Otherwise the caller keeps the returned object, with its shared lock, for the
    // whole read.
    if (!QFile::exists(lockPath))
        return lock;
    if (!lock->openForReading(lockPath))
        return lock;
    if (!lock->tryLock(LockFile::OpenByte, LockFile::Mode::Shared))
        throw ParadoxError(ErrorCode::TableBusy, QStringLiteral("Table is opened exclusively by another user: %1").arg(path));
    return lock;
}

} // namespace

TableCheck StandardConnection::verify(const QString &tableName, const TableProgressCallback &progress)
{
    return translateErrors([&] {
        const QString path = tablePath(tableName);
        if (!QFile::exists(path))
            throw ParadoxError(ErrorCode::NoSuchTable, QStringLiteral("Table does not exist: %1").arg(path));
        const auto lock = sharedOpen(path);
        TableScanner scanner(path);
        withPasswords([&](const QList<QByteArray> &pw) { return scanner.open(pw); });
        // An empty record callback: the scan only gathers counts and problems.
        scanner.read({}, progressOf(progress));
        return checkOf(scanner);
    });
}

TableCheck StandardConnection::rebuild(const QString &tableName, const QString &newTableName,
                                       const TableProgressCallback &progress)
{
    return translateErrors([&] {
        const QString path = tablePath(tableName);
        const QString targetPath = tablePath(newTableName);
        if (!QFile::exists(path))
            throw ParadoxError(ErrorCode::NoSuchTable, QStringLiteral("Table does not exist: %1").arg(path));
        // The target must be another file, compared by absolute path without case.
        if (QFileInfo(path).absoluteFilePath().compare(QFileInfo(targetPath).absoluteFilePath(), Qt::CaseInsensitive) == 0)
            throw EDBEngineError(errNotSupported, QStringLiteral("A table is rebuilt into a new table"));
        const auto lock = sharedOpen(path);
        TableScanner scanner(path);
        const bool readable = withPasswords([&](const QList<QByteArray> &pw) { return scanner.open(pw); });
        // A table the scanner cannot open still returns its check with its problems, and no target
        // is created.
        if (!readable)
            return checkOf(scanner);
        const TableHeader &h = scanner.header();
        TableDescription d;
        d.fields = h.fields();
        d.keyFields = h.keyFieldCount();
        d.blockSizeCode = h.blockSize() / 1024;
        d.codePage = h.codePage() ? h.codePage() : 950;
        d.version = h.version() >= 0x09 ? h.version() : 0;
        d.auxPasswords = h.auxPasswords();
        // The master password is the session password whose check value equals the header's key;
        // with none, the target is unprotected.
        for (const QByteArray &p : passwords())
            if (h.key() && Encryption::checkValue(p) == h.key())
                d.password = p;
        // An existing target is replaced only if nobody holds its open byte.
        if (QFile::exists(targetPath)) {
            LockFile targetLock;
            targetLock.open(TableFile::companionPath(targetPath, QStringLiteral("LCK")));
            if (!targetLock.tryLock(LockFile::OpenByte, LockFile::Mode::Exclusive))
                throw ParadoxError(ErrorCode::TableLocked, QStringLiteral("Table is in use: %1").arg(targetPath));
        }
        TableFile::create(targetPath, d);
        QList<TableScanner::Problem> writeProblems;
        TableFile target;
        target.open(targetPath, TableFile::OpenMode::Exclusive, {d.password});
        int pending = 0;
        // Each recovered record is inserted on its own. One that fails is left out and reported
        // with its block and slot, and the rebuild goes on.
        scanner.read([&](const TableScanner::Record &r) {
            QByteArray copy = r.bytes;
            try {
                for (int f = 0; f < d.fields.size(); ++f)
                    if (d.fields[f].isBlob())
                        target.setBlob(copy, f, scanner.blob(r.bytes, f));
                target.insert(copy);
            } catch (const ParadoxError &e) {
                writeProblems.append({e.code(), QFileInfo(path).fileName(), r.block, -1,
                                      QStringLiteral("the record in slot %1 of block %2 was left out: %3")
                                          .arg(r.slot).arg(r.block).arg(e.message())});
                return;
            }
            // Commits every 4096 records that actually went in; left-out records do not count.
            if (++pending == 4096) {
                target.commit(false);
                pending = 0;
            }
        }, progressOf(progress));
        // Auto-increment goes on from the higher of the header's value and the highest found in
        // the records, so new values do not repeat recovered ones.
        target.setAutoIncrement(std::max(h.autoIncrement(), scanner.highestAutoIncrement()));
        target.commit(false);
        target.syncDeferred();
        TableCheck check = checkOf(scanner);
        // recordsWritten is what the target holds, which may be fewer than recordsFound when
        // records were left out.
        check.recordsWritten = target.recordCount();
        for (const TableScanner::Problem &p : writeProblems)
            check.problems.append({p.code, p.file, p.block, p.offset, p.message});
        target.close();
        // The validity checks and index definitions go with the records.
        const QString val = TableFile::companionPath(path, QStringLiteral("VAL"));
        if (QFile::exists(val)) {
            QFile in(val);
            QByteArray bytes;
            if (in.open(QIODevice::ReadOnly))
                bytes = in.readAll();
            if (!bytes.isEmpty()) {
                TableFile fresh;
                fresh.open(targetPath, TableFile::OpenMode::ReadOnly, {d.password});
                // The copied validity file gets the new table's structure counter in its first
                // byte, so that it matches the new table.
                bytes[0] = char(fresh.structureCounter());
                QFile out(TableFile::companionPath(targetPath, QStringLiteral("VAL")));
                // A validity file that cannot be written becomes a problem in the check instead of
                // an error.
                if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
                    check.problems.append({ErrorCode::WriteFailure, out.fileName(), 0, -1, QStringLiteral("cannot write the validity file")});
            }
        }
        // The index definitions are copied as they are.
        IndexDefinitionFile::write(targetPath, IndexDefinitionFile::read(path));
        // A final progress call reports records written against records found.
        if (progress)
            progress({QStringLiteral("done"), check.recordsWritten, check.recordsFound});
        return check;
    });
}

} // namespace hv::paradox
