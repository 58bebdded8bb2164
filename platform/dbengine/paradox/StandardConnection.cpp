#include "platform/dbengine/paradox/StandardConnection.h"

#include "platform/dbengine/paradox/Encryption.h"
#include "platform/dbengine/paradox/IndexDefinitionFile.h"
#include "platform/dbengine/paradox/ParadoxCursor.h"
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
    const int leader = def.Size() > 0 ? std::min(def.Size(), 240) : 1;
    switch (def.DataType()) {
    case ftString: return FieldDef(def.Name(), FieldType::Alpha, def.Size() > 0 ? std::min(def.Size(), 255) : 1);
    case ftSmallint: return FieldDef(def.Name(), FieldType::Short);
    case ftInteger:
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
    throw EDBEngineError(errNotSupported, QStringLiteral("Field type not supported: %1").arg(def.Name()));
}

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
    QString path = params.params.value(QStringLiteral("PATH"));
    if (path.isEmpty() && QFileInfo(params.databaseName).isDir())
        path = params.databaseName;
    if (path.isEmpty())
        path = QDir::currentPath();
    if (!QFileInfo(path).isDir())
        throw EDBEngineError(errUnknownDatabase, QStringLiteral("Directory does not exist: %1").arg(path));
    m_directory = QDir(path).absolutePath();
}

StandardConnection::~StandardConnection()
{
    for (ParadoxCursor *c : m_cursors)
        c->detachFromConnection();
}

void StandardConnection::startTransaction(TTransIsolation)
{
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
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".DB");
    const QFileInfo fi(QDir(m_directory), name);
    if (fi.exists())
        return fi.absoluteFilePath();
    // Case-insensitive match of an existing file.
    const QDir dir = fi.absoluteDir();
    const QStringList found = dir.entryList({fi.fileName()}, QDir::Files);
    return found.isEmpty() ? fi.absoluteFilePath() : dir.filePath(found.first());
}

QList<QByteArray> StandardConnection::passwords() const
{
    QList<QByteArray> list;
    if (m_session.passwords)
        for (const QString &p : m_session.passwords())
            list.append(cp950::encode(p));
    return list;
}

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
            if (!idx.Options().testFlag(ixPrimary)) {
                secondary.Add(idx);
                continue;
            }
            const QStringList names = idx.FieldList();
            for (int i = 0; i < names.size(); ++i)
                if (i >= d.fields.size() || d.fields[i].name.compare(names[i], Qt::CaseInsensitive) != 0)
                    throw EDBEngineError(errNotSupported,
                                         QStringLiteral("The key fields must be the first fields of the table."));
            d.keyFields = int(names.size());
        }
        int recordSize = 0;
        for (FieldDef &f : d.fields)
            recordSize += f.storedSize();
        while (d.blockSizeCode < 32 && recordSize > d.blockSizeCode * 1024 - 6)
            d.blockSizeCode *= 2;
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
        LockFile lock;
        lock.open(TableFile::companionPath(path, QStringLiteral("LCK")));
        if (!lock.tryLock(LockFile::OpenByte, LockFile::Mode::Exclusive))
            throw ParadoxError(ErrorCode::TableLocked, QStringLiteral("Table is in use: %1").arg(path));
        lock.close();
        TableFile::deleteFamily(path);
    });
}

bool StandardConnection::tableExists(const QString &tableName)
{
    return QFileInfo::exists(tablePath(tableName));
}

QStringList StandardConnection::tableNames(const QString &pattern)
{
    const QString p = pattern.isEmpty() ? QStringLiteral("*.DB") : pattern;
    QStringList names = QDir(m_directory).entryList({p}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    return names;
}

void StandardConnection::restructure(const QString &path, const std::function<void(TableDescription &)> &change)
{
    TableFile source;
    openFile(source, path, TableFile::OpenMode::Exclusive);
    TableDescription d;
    d.fields = source.fields();
    d.keyFields = source.keyFieldCount();
    d.blockSizeCode = source.blockSize() / 1024;
    d.codePage = source.codePage() ? source.codePage() : 950;
    d.auxPasswords = source.auxPasswords();
    // The current master password is among the session's (it opened the table).
    for (const QByteArray &p : passwords())
        if (source.isProtected() && Encryption::checkValue(p) == source.passwordCheckValue())
            d.password = p;
    change(d);

    const QFileInfo fi(path);
    const QString tempPath = fi.absoluteDir().filePath(QStringLiteral("_RS%1.DB").arg(QString::number(qHash(path) & 0xFFFFF, 16).toUpper()));
    TableFile::deleteFamily(tempPath);
    TableFile::create(tempPath, d);
    {
        TableFile target;
        target.open(tempPath, TableFile::OpenMode::Exclusive, {d.password});
        target.beginChange();
        for (int i = 0; i < source.recordCount(); ++i) {
            const unsigned char *rec = source.recordData(i);
            QByteArray copy = source.record(i);
            for (int f = 0; f < source.fields().size(); ++f)
                if (source.fields()[f].isBlob())
                    target.setBlob(copy, f, source.blob(rec, f));
            target.insert(copy);
        }
        target.setAutoIncrement(source.autoIncrement());
        target.commit();
    }
    source.close();
    // Replace the table's data files; its .VAL, .IDX and .LCK stay.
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
    TableFile::deleteFamily(tempPath);
}

void StandardConnection::addIndex(const QString &tableName, const TIndexDef &index)
{
    translateErrors([&] {
        const QString path = tablePath(tableName);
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
            if (d.password.isEmpty())
                return;
            for (const AuxPassword &a : aux) {
                AuxPasswordEntry e;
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
        const int f = t.fieldIndex(fieldName);
        if (f < 0)
            throw EDBEngineError(errNotSupported, QStringLiteral("Field not found: %1").arg(fieldName));
        ValidityFile::setDefault(t, f, value);
    });
}

} // namespace hv::paradox
