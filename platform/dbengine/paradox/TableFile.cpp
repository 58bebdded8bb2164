#include "platform/dbengine/paradox/TableFile.h"

#include "platform/dbengine/paradox/Encryption.h"
#include "platform/dbengine/paradox/Journal.h"
#include "platform/dbengine/paradox/ParadoxError.h"
#include "platform/system/CodePage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hv::paradox {

namespace {

uint16_t get16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const unsigned char *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put16(unsigned char *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(unsigned char *p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

constexpr uint32_t EncryptedMarker = 0xFF00FF00u;
constexpr int AuxAreaSize = 256;
constexpr int AuxEntrySize = 48;
constexpr int MaxAuxPasswords = (AuxAreaSize - 8) / AuxEntrySize;

[[noreturn]] void corruptHeader(const QString &path, const QString &why)
{
    throw ParadoxError(ErrorCode::CorruptHeader,
                       QStringLiteral("Corrupt table/index header: %1 (%2)").arg(path, why));
}

[[noreturn]] void ioError(int code, const QString &what)
{
    throw ParadoxError(code, QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno))));
}

QByteArray readWholeFile(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        ioError(ErrorCode::ReadFailure, QStringLiteral("Cannot stat table file"));
    QByteArray data(qsizetype(st.st_size), '\0');
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pread(fd, data.data() + done, size_t(data.size() - done), off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ioError(ErrorCode::ReadFailure, QStringLiteral("Cannot read table file"));
        }
        if (n == 0)
            break;
        done += n;
    }
    data.resize(done);
    return data;
}

int tableNameArea(int version) { return version >= 0x0C ? 261 : 79; }
bool hasDataExtension(int version) { return version >= 5; }

// The auxiliary password area. The format's own layout of it is not documented, so this
// code keeps its own: "HVAP", a count, then entries of 48 bytes (password NUL-padded to
// 32 bytes, table rights, family rights, field rights), the whole area scrambled as one
// chunk with the table's key, like the blocks, so that the passwords are not in clear.
QByteArray encodeAuxArea(const QList<AuxPasswordEntry> &aux, uint32_t key)
{
    QByteArray area(AuxAreaSize, '\0');
    auto *p = reinterpret_cast<unsigned char *>(area.data());
    std::memcpy(p, "HVAP", 4);
    p[4] = uint8_t(aux.size());
    for (int i = 0; i < aux.size() && i < MaxAuxPasswords; ++i) {
        unsigned char *e = p + 8 + i * AuxEntrySize;
        const QByteArray pw = aux[i].password.left(31);
        std::memcpy(e, pw.constData(), size_t(pw.size()));
        e[32] = aux[i].tableRights;
        e[33] = aux[i].familyRights;
        e[34] = aux[i].fieldRights;
    }
    if (key)
        Encryption::scrambleChunk(p, key & 0xFF, (key >> 8) & 0xFF, 0x3D, 0x5C);
    return area;
}

QList<AuxPasswordEntry> decodeAuxArea(const unsigned char *src, uint32_t key)
{
    unsigned char p[AuxAreaSize];
    std::memcpy(p, src, AuxAreaSize);
    if (key)
        Encryption::unscrambleChunk(p, key & 0xFF, (key >> 8) & 0xFF, 0x3D, 0x5C);
    QList<AuxPasswordEntry> aux;
    if (std::memcmp(p, "HVAP", 4) != 0)
        return aux; // written by another engine: its layout is unknown
    for (int i = 0; i < p[4] && i < MaxAuxPasswords; ++i) {
        const unsigned char *e = p + 8 + i * AuxEntrySize;
        AuxPasswordEntry entry;
        entry.password = QByteArray(reinterpret_cast<const char *>(e), int(qstrnlen(reinterpret_cast<const char *>(e), 32)));
        entry.tableRights = e[32];
        entry.familyRights = e[33];
        entry.fieldRights = e[34];
        aux.append(entry);
    }
    return aux;
}

int chooseVersion(const TableDescription &d)
{
    if (d.version)
        return d.version;
    int v = 0x09;
    for (const FieldDef &f : d.fields)
        v = std::max(v, FieldDef::minimumVersion(f.type));
    return v;
}

QByteArray buildDbHeader(const TableDescription &d, const QString &tableName)
{
    QList<FieldDef> fields = d.fields;
    const int recordSize = layoutFields(fields);
    const int version = chooseVersion(d);
    const int n = int(fields.size());
    const int T = tableNameArea(version);
    const uint32_t key = Encryption::checkValue(d.password);

    QByteArray var;
    QByteArray descriptors;
    for (const FieldDef &f : fields) {
        descriptors.append(char(f.type));
        descriptors.append(char(f.size));
    }
    var.append(descriptors);
    var.append(QByteArray(4 + 4 * n, '\0'));
    QByteArray name = cp950::encodeCut(tableName, T - 1);
    name.append(QByteArray(T - name.size(), '\0'));
    var.append(name);
    for (const FieldDef &f : fields) {
        var.append(cp950::encodeCut(f.name, 25));
        var.append('\0');
    }
    const bool aux = key && !d.auxPasswords.isEmpty();
    if (aux)
        var.append(encodeAuxArea(d.auxPasswords, key));
    const int fieldNumbersAt = 0x78 + int(var.size());
    for (int i = 0; i < n; ++i) {
        var.append(char((i + 1) & 0xFF));
        var.append(char((i + 1) >> 8));
    }
    var.append("ascii", 6);
    const int realHeaderSize = 0x78 + int(var.size());
    const int headerSize = (realHeaderSize + 0x7FF) & ~0x7FF;

    QByteArray h(headerSize, '\0');
    auto *p = reinterpret_cast<unsigned char *>(h.data());
    put16(p + 0x00, uint32_t(recordSize));
    put16(p + 0x02, uint32_t(headerSize));
    p[0x04] = d.keyFields > 0 ? 0 : 2;
    p[0x05] = uint8_t(d.blockSizeCode);
    if (d.keyFields > 0)
        put32(p + 0x16, 0x1F0F0000u); // any non-zero value marks a keyed table
    put16(p + 0x21, uint32_t(n));
    put16(p + 0x23, uint32_t(d.keyFields));
    put32(p + 0x25, EncryptedMarker);
    p[0x29] = 0; // ascii
    p[0x2D] = 2;
    p[0x2E] = 1;
    p[0x39] = uint8_t(version);
    p[0x3D] = aux ? uint8_t(d.auxPasswords.size()) : 0;
    if (key) {
        put32(p + 0x40, 0x00010000u);
        put32(p + 0x44, 0x00010100u);
    } else {
        p[0x3E] = 0x1F;
        p[0x3F] = 0x0F;
    }
    put16(p + 0x51, uint32_t(realHeaderSize));
    p[0x56] = 0x20;
    put16(p + 0x58, 0x0100u + uint32_t(version));
    put16(p + 0x5A, 0x0100u + uint32_t(version));
    put32(p + 0x5C, key);
    put32(p + 0x60, uint32_t(QDateTime::currentSecsSinceEpoch()));
    put16(p + 0x64, uint32_t(n + 1));
    put16(p + 0x66, uint32_t(fieldNumbersAt - 0x58));
    put16(p + 0x6A, uint32_t(d.codePage));
    p[0x6C] = 1;
    p[0x6D] = 1;
    put16(p + 0x6E, uint32_t(realHeaderSize - 0x5E));
    std::memcpy(p + 0x78, var.constData(), size_t(var.size()));
    return h;
}

void writeNewFile(const QString &path, const QByteArray &content)
{
    const QString temp = path + QStringLiteral(".new");
    const QByteArray native = QFile::encodeName(temp);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        ioError(ErrorCode::WriteFailure, QStringLiteral("Cannot create %1").arg(path));
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            ioError(ErrorCode::WriteFailure, QStringLiteral("Cannot write %1").arg(path));
        }
        done += n;
    }
    ::fsync(fd);
    ::close(fd);
    if (::rename(native.constData(), QFile::encodeName(path).constData()) != 0)
        ioError(ErrorCode::WriteFailure, QStringLiteral("Cannot replace %1").arg(path));
}

struct IndexEntry
{
    QByteArray key;
    int block;
    int count;
};

// The .PX of a table: level-1 entries (one per data block), then levels above until one
// block holds them all; blocks numbered level by level, the root last.
QByteArray buildPx(const QByteArray &dbHeader, const QList<FieldDef> &fields, int keyFields,
                   int blockSizeCode, uint32_t key, const std::vector<IndexEntry> &level1)
{
    const auto *dh = reinterpret_cast<const unsigned char *>(dbHeader.constData());
    const int version = dh[0x39];
    const int T = tableNameArea(version);
    int keySize = 0;
    for (int i = 0; i < keyFields; ++i)
        keySize += fields[i].storedSize();
    const int recordSize = keySize + 6;
    const int blockSize = blockSizeCode * 1024;
    const int perBlock = (blockSize - 6) / recordSize;

    std::vector<QByteArray> blocks; // index = block number - 1
    int totalEntries = 0;
    int levels = 0;
    int root = 0;
    std::vector<IndexEntry> current = level1;
    while (!current.empty()) {
        ++levels;
        std::vector<IndexEntry> above;
        for (size_t start = 0; start < current.size(); start += size_t(perBlock)) {
            const size_t end = std::min(current.size(), start + size_t(perBlock));
            QByteArray b(blockSize, '\0');
            auto *p = reinterpret_cast<unsigned char *>(b.data());
            int sum = 0;
            for (size_t i = start; i < end; ++i) {
                unsigned char *e = p + 6 + (i - start) * size_t(recordSize);
                std::memcpy(e, current[i].key.constData(), size_t(keySize));
                FieldCodec::putInt(e + keySize, 2, current[i].block);
                FieldCodec::putInt(e + keySize + 2, 2, current[i].count);
                FieldCodec::putInt(e + keySize + 4, 2, 0);
                sum += current[i].count;
            }
            put16(p + 4, uint32_t(int16_t((int(end - start) - 1) * recordSize)));
            blocks.push_back(b);
            totalEntries += int(end - start);
            above.push_back({current[start].key, int(blocks.size()), sum});
        }
        if (above.size() == 1) {
            root = above.front().block;
            break;
        }
        current = above;
    }
    const int nBlocks = int(blocks.size());
    for (int i = 0; i < nBlocks; ++i) {
        auto *p = reinterpret_cast<unsigned char *>(blocks[size_t(i)].data());
        put16(p, uint32_t(i + 1 < nBlocks ? i + 2 : 0));
        put16(p + 2, uint32_t(i));
    }

    const int realHeaderSize = 0x58 + 2 * keyFields + 4 + T;
    const int headerSize = (realHeaderSize + 0x7FF) & ~0x7FF;
    QByteArray px(headerSize, '\0');
    auto *h = reinterpret_cast<unsigned char *>(px.data());
    put16(h + 0x00, uint32_t(recordSize));
    put16(h + 0x02, uint32_t(headerSize));
    h[0x04] = 1;
    h[0x05] = uint8_t(blockSizeCode);
    put32(h + 0x06, uint32_t(totalEntries));
    put16(h + 0x0A, uint32_t(nBlocks));
    put16(h + 0x0C, uint32_t(nBlocks));
    put16(h + 0x0E, nBlocks ? 1u : 0u);
    put16(h + 0x10, uint32_t(nBlocks));
    put16(h + 0x1E, uint32_t(root));
    h[0x20] = uint8_t(levels);
    put16(h + 0x21, uint32_t(keyFields));
    put32(h + 0x25, key);
    h[0x29] = dh[0x29];
    h[0x2C] = dh[0x2D];
    h[0x39] = uint8_t(version);
    put16(h + 0x3A, uint32_t(nBlocks));
    put16(h + 0x51, uint32_t(realHeaderSize));
    for (int i = 0; i < keyFields; ++i) {
        h[0x58 + 2 * i] = uint8_t(fields[i].type);
        h[0x59 + 2 * i] = uint8_t(fields[i].size);
    }
    // table name copied from the .DB
    const int dbS = hasDataExtension(version) ? 0x78 : 0x58;
    const int n = get16(dh + 0x21);
    const int dbNameAt = dbS + 6 * n + 4;
    if (dbNameAt + T <= dbHeader.size())
        std::memcpy(h + 0x58 + 2 * keyFields + 4, dh + dbNameAt, size_t(T));
    for (int i = 0; i < nBlocks; ++i) {
        QByteArray b = blocks[size_t(i)];
        if (key)
            Encryption::scrambleBlock(reinterpret_cast<unsigned char *>(b.data()), blockSize, key, i + 1);
        px.append(b);
    }
    return px;
}

// The level-1 entries of a .PX file as it is on disk; false when it cannot be walked.
bool readPxEntries(const QByteArray &px, int keySize, std::vector<IndexEntry> &out)
{
    if (px.size() < 0x58)
        return false;
    const auto *h = reinterpret_cast<const unsigned char *>(px.constData());
    const int recordSize = get16(h);
    const int headerSize = get16(h + 2);
    const int blockSize = h[5] * 1024;
    const int levels = h[0x20];
    const int root = get16(h + 0x1E);
    const int fileBlocks = get16(h + 0x0C);
    const uint32_t key = get32(h + 0x25);
    if (h[4] != 1 || recordSize != keySize + 6 || blockSize <= 0 || headerSize < 0x58)
        return false;
    if (levels == 0)
        return true;
    if (root < 1 || root > fileBlocks || levels > 16)
        return false;
    auto readBlock = [&](int number, QByteArray &b) {
        const qsizetype at = qsizetype(headerSize) + qsizetype(number - 1) * blockSize;
        if (number < 1 || number > fileBlocks || at + blockSize > px.size())
            return false;
        b = px.mid(at, blockSize);
        if (key)
            Encryption::unscrambleBlock(reinterpret_cast<unsigned char *>(b.data()), blockSize, key, number);
        return true;
    };
    int visited = 0;
    std::function<bool(int, int)> walk = [&](int number, int level) -> bool {
        if (++visited > fileBlocks + 1)
            return false;
        QByteArray b;
        if (!readBlock(number, b))
            return false;
        const auto *p = reinterpret_cast<const unsigned char *>(b.constData());
        const int count = int16_t(get16(p + 4)) / recordSize + 1;
        if (count < 0 || 6 + count * recordSize > blockSize)
            return false;
        for (int i = 0; i < count; ++i) {
            const unsigned char *e = p + 6 + i * recordSize;
            const int target = int(FieldCodec::getInt(e + keySize, 2));
            const int n = int(FieldCodec::getInt(e + keySize + 2, 2));
            if (level == 1)
                out.push_back({QByteArray(reinterpret_cast<const char *>(e), keySize), target, n});
            else if (!walk(target, level - 1))
                return false;
        }
        return true;
    };
    return walk(root, levels);
}

} // namespace

TableFile::TableFile() = default;

TableFile::~TableFile()
{
    close();
}

QString TableFile::companionPath(const QString &dbPath, const QString &extension)
{
    const QFileInfo fi(dbPath);
    const QString base = fi.completeBaseName();
    const QDir dir = fi.absoluteDir();
    const QString wanted = base + u'.' + extension;
    if (!dir.exists(wanted)) {
        const QStringList found = dir.entryList({wanted}, QDir::Files | QDir::Hidden);
        if (!found.isEmpty())
            return dir.filePath(found.first());
        // Follow the case of the .DB's extension for a new file.
        const bool lower = fi.suffix() == fi.suffix().toLower() && !fi.suffix().isEmpty();
        return dir.filePath(base + u'.' + (lower ? extension.toLower() : extension.toUpper()));
    }
    return dir.filePath(wanted);
}

QStringList TableFile::familyFiles(const QString &dbPath)
{
    const QFileInfo fi(dbPath);
    const QDir dir = fi.absoluteDir();
    QStringList files;
    const QString base = fi.completeBaseName();
    for (const QString &name : dir.entryList({base + QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
        if (QFileInfo(name).completeBaseName().compare(base, Qt::CaseInsensitive) == 0)
            files.append(dir.filePath(name));
    return files;
}

void TableFile::deleteFamily(const QString &dbPath)
{
    for (const QString &f : familyFiles(dbPath))
        QFile::remove(f);
}

void TableFile::copyFamily(const QString &fromDbPath, const QString &toDbPath)
{
    const QFileInfo to(toDbPath);
    const QString toBase = to.completeBaseName();
    for (const QString &f : familyFiles(fromDbPath)) {
        const QFileInfo fi(f);
        if (fi.suffix().compare(QStringLiteral("LCK"), Qt::CaseInsensitive) == 0
            || fi.suffix().compare(QStringLiteral("JNL"), Qt::CaseInsensitive) == 0)
            continue;
        const QString target = to.absoluteDir().filePath(toBase + u'.' + fi.suffix());
        QFile::remove(target);
        if (!QFile::copy(f, target))
            throw ParadoxError(ErrorCode::WriteFailure, QStringLiteral("Cannot copy %1 to %2").arg(f, target));
    }
}

void TableFile::create(const QString &dbPath, const TableDescription &d)
{
    if (d.fields.isEmpty() || d.fields.size() > 255)
        throw ParadoxError(ErrorCode::NotSupported, QStringLiteral("A table needs 1 to 255 fields"));
    if (d.keyFields < 0 || d.keyFields > d.fields.size())
        throw ParadoxError(ErrorCode::NotSupported, QStringLiteral("Too many key fields"));
    QList<FieldDef> fields = d.fields;
    bool hasBlob = false;
    for (const FieldDef &f : fields) {
        if (!f.isKnownType())
            throw ParadoxError(ErrorCode::NotSupported, QStringLiteral("Unknown field type of %1").arg(f.name));
        if ((f.type == FieldType::Alpha || f.type == FieldType::Bytes) && (f.size < 1 || f.size > 255))
            throw ParadoxError(ErrorCode::NotSupported, QStringLiteral("Size of %1 out of range").arg(f.name));
        if (f.isBlob() && (f.size < 10 + (f.type == FieldType::Memo ? 1 : 0) || f.size > 250))
            throw ParadoxError(ErrorCode::NotSupported, QStringLiteral("Size of %1 out of range").arg(f.name));
        if (f.type == FieldType::Bcd && (f.size < 0 || f.size > 32))
            throw ParadoxError(ErrorCode::NotSupported, QStringLiteral("Decimals of %1 out of range").arg(f.name));
        hasBlob = hasBlob || f.isBlob();
    }
    const int recordSize = layoutFields(fields);
    if (recordSize > d.blockSizeCode * 1024 - 6 || d.blockSizeCode < 1 || d.blockSizeCode > 32)
        throw ParadoxError(ErrorCode::NotSupported, QStringLiteral("Record too large for the block size"));

    for (const QString &ext : {QStringLiteral("PX"), QStringLiteral("MB"), QStringLiteral("VAL"),
                               QStringLiteral("JNL"), QStringLiteral("IDX")})
        QFile::remove(companionPath(dbPath, ext));
    const QString tableName = QFileInfo(dbPath).fileName().toUpper();
    const QByteArray header = buildDbHeader(d, tableName);
    writeNewFile(dbPath, header);
    if (d.keyFields > 0)
        writeNewFile(companionPath(dbPath, QStringLiteral("PX")),
                     buildPx(header, fields, d.keyFields, d.blockSizeCode,
                             Encryption::checkValue(d.password), {}));
    if (hasBlob) {
        QByteArray mb = MemoFile::emptyFile();
        if (const uint32_t key = Encryption::checkValue(d.password))
            Encryption::scrambleMemo(reinterpret_cast<unsigned char *>(mb.data()), int(mb.size()), key);
        writeNewFile(companionPath(dbPath, QStringLiteral("MB")), mb);
    }
}

void TableFile::open(const QString &dbPath, OpenMode mode, const QList<QByteArray> &passwords)
{
    close();
    m_path = QFileInfo(dbPath).absoluteFilePath();
    const bool inspect = mode == OpenMode::Inspect;
    const bool repair = mode == OpenMode::Repair;
    if (inspect)
        mode = OpenMode::ReadOnly;
    if (repair)
        mode = OpenMode::Exclusive;
    m_mode = mode;
    const QByteArray native = QFile::encodeName(m_path);
    m_dbFd = ::open(native.constData(), (mode == OpenMode::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (m_dbFd < 0 && errno == EACCES && mode != OpenMode::ReadOnly)
        m_dbFd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (m_dbFd < 0) {
        const int err = errno;
        throw ParadoxError(err == ENOENT ? ErrorCode::NoSuchTable : ErrorCode::ReadFailure,
                           QStringLiteral("Cannot open table %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(err))));
    }
    try {
        if (mode != OpenMode::ReadOnly) {
            m_lock.open(companionPath(m_path, QStringLiteral("LCK")));
            if (mode == OpenMode::Exclusive) {
                if (!m_lock.tryLock(LockFile::OpenByte, LockFile::Mode::Exclusive))
                    throw ParadoxError(ErrorCode::TableLocked, QStringLiteral("Table is in use: %1").arg(m_path));
            } else if (!m_lock.tryLock(LockFile::OpenByte, LockFile::Mode::Shared)) {
                throw ParadoxError(ErrorCode::TableBusy, QStringLiteral("Table is opened exclusively by another user: %1").arg(m_path));
            }
            const QString px = companionPath(m_path, QStringLiteral("PX"));
            m_pxFd = ::open(QFile::encodeName(px).constData(), O_RDWR | O_CLOEXEC);
            m_lock.lock(LockFile::CommitByte, LockFile::Mode::Exclusive);
            try {
                recoverIfNeeded();
                load();
                m_generation = m_lock.generation();
            } catch (...) {
                m_lock.unlock(LockFile::CommitByte);
                throw;
            }
            m_lock.unlock(LockFile::CommitByte);
        } else {
            const QString px = companionPath(m_path, QStringLiteral("PX"));
            m_pxFd = ::open(QFile::encodeName(px).constData(), O_RDONLY | O_CLOEXEC);
            load();
        }

        if (m_key && !inspect) {
            bool known = false;
            for (const QByteArray &p : passwords)
                if (!p.isEmpty() && Encryption::checkValue(p) == m_key)
                    known = true;
            if (!known)
                throw ParadoxError(ErrorCode::InvalidPassword, QStringLiteral("Invalid password: %1").arg(m_path));
        }
        if (isKeyed() && !inspect && !repair && !primaryIndexMatches())
            throw ParadoxError(ErrorCode::IndexOutOfDate, QStringLiteral("Index is out of date: %1").arg(m_path));
    } catch (...) {
        close();
        throw;
    }
}

void TableFile::close()
{
    m_inChange = false;
    if (m_dbFd >= 0)
        ::close(m_dbFd);
    if (m_pxFd >= 0)
        ::close(m_pxFd);
    m_dbFd = m_pxFd = -1;
    m_memo.reset();
    m_lock.close();
    m_data.clear();
    m_chain.clear();
    m_fields.clear();
    m_aux.clear();
    m_recordCount = 0;
    m_dirtyBlocks.clear();
    m_headerDirty = false;
    m_layoutDirty = true;
}

std::vector<int> TableFile::fds() const
{
    return {m_dbFd, m_pxFd, m_memo ? m_memo->fd() : -1};
}

void TableFile::recoverIfNeeded()
{
    const QString jnl = companionPath(m_path, QStringLiteral("JNL"));
    if (!QFile::exists(jnl) || QFileInfo(jnl).size() == 0)
        return;
    const QString mbPath = companionPath(m_path, QStringLiteral("MB"));
    int mbFd = QFile::exists(mbPath) ? ::open(QFile::encodeName(mbPath).constData(), O_RDWR | O_CLOEXEC) : -1;
    Journal::recover(jnl, {m_dbFd, m_pxFd, mbFd});
    if (mbFd >= 0)
        ::close(mbFd);
}

void TableFile::load()
{
    m_data = readWholeFile(m_dbFd);
    m_dirtyBlocks.clear();
    m_headerDirty = false;
    parseHeader();
    if (m_memo)
        m_memo->reload();
}

void TableFile::parseHeader()
{
    if (m_data.size() < 0x58)
        corruptHeader(m_path, QStringLiteral("file too short"));
    const auto *h = reinterpret_cast<const unsigned char *>(m_data.constData());
    m_recordSize = get16(h);
    m_headerSize = get16(h + 2);
    const int type = h[4];
    const int code = h[5];
    const int version = h[0x39];
    const int n = get16(h + 0x21);
    m_keyFields = get16(h + 0x23);
    if (type != 0 && type != 2)
        corruptHeader(m_path, QStringLiteral("not a table file"));
    if (code < 1 || code > 32 || m_recordSize < 1 || n < 1 || n > 255 || m_keyFields > n
        || (type == 0) != (m_keyFields > 0))
        corruptHeader(m_path, QStringLiteral("impossible sizes"));
    if (version < 3 || version > 0x0C)
        corruptHeader(m_path, QStringLiteral("unknown version %1").arg(version));
    m_blockSize = code * 1024;
    if (m_recordSize > m_blockSize - 6)
        corruptHeader(m_path, QStringLiteral("record larger than a block"));
    const bool ext = hasDataExtension(version);
    const int S = ext ? 0x78 : 0x58;
    const int T = tableNameArea(version);
    m_key = get32(h + 0x25);
    if (m_key == EncryptedMarker && ext)
        m_key = get32(h + 0x5C);
    if (m_headerSize < S + 6 * n + 4 + T || m_headerSize > m_data.size())
        corruptHeader(m_path, QStringLiteral("header size"));

    m_fields.clear();
    int namePos = S + 6 * n + 4 + T;
    for (int i = 0; i < n; ++i) {
        FieldDef f;
        f.type = FieldType(h[S + 2 * i]);
        f.size = h[S + 2 * i + 1];
        int end = namePos;
        while (end < m_headerSize && h[end])
            ++end;
        if (end >= m_headerSize)
            corruptHeader(m_path, QStringLiteral("field names"));
        f.name = cp950::decode(reinterpret_cast<const char *>(h + namePos), end - namePos);
        namePos = end + 1;
        if (f.isBlob() && f.size < 10)
            corruptHeader(m_path, QStringLiteral("BLOb field size"));
        if (f.storedSize() < 1)
            corruptHeader(m_path, QStringLiteral("field size"));
        m_fields.append(f);
    }
    if (layoutFields(m_fields) != m_recordSize)
        corruptHeader(m_path, QStringLiteral("record size does not match the fields"));
    m_aux.clear();
    if (h[0x3D] && namePos + AuxAreaSize <= m_headerSize)
        m_aux = decodeAuxArea(h + namePos, m_key);

    m_fileBlocks = get16(h + 0x0C);
    m_freeHead = get16(h + 0x4D);
    const qsizetype needed = qsizetype(m_headerSize) + qsizetype(m_fileBlocks) * m_blockSize;
    if (m_data.size() < needed)
        m_data.append(QByteArray(needed - m_data.size(), '\0')); // a partly stored last block
    else
        m_data.truncate(needed);
    h = reinterpret_cast<const unsigned char *>(m_data.constData()); // the buffer may have moved
    if (m_key)
        for (int b = 1; b <= m_fileBlocks; ++b)
            Encryption::unscrambleBlock(block(b), m_blockSize, m_key, b);

    // Walk the chain.
    m_chain.clear();
    std::vector<bool> seen(size_t(m_fileBlocks) + 1, false);
    int total = 0;
    int next = get16(h + 0x0E);
    int prev = 0;
    while (next) {
        if (next > m_fileBlocks || seen[size_t(next)])
            corruptHeader(m_path, QStringLiteral("block chain"));
        seen[size_t(next)] = true;
        const unsigned char *b = block(next);
        const int count = blockCount(next);
        if (count < 0 || count > capacity() || get16(b + 2) != prev)
            corruptHeader(m_path, QStringLiteral("block %1").arg(next));
        if (count > 0)
            m_chain.push_back(uint16_t(next));
        total += count;
        prev = next;
        next = get16(b);
    }
    if (uint32_t(total) != get32(h + 6))
        corruptHeader(m_path, QStringLiteral("record count"));
    m_recordCount = total;
    m_layoutDirty = true;

    bool hasBlob = false;
    for (const FieldDef &f : m_fields)
        hasBlob = hasBlob || f.isBlob();
    if (hasBlob && !m_memo) {
        const QString mb = companionPath(m_path, QStringLiteral("MB"));
        if (QFile::exists(mb)) {
            m_memo = std::make_unique<MemoFile>();
            m_memo->open(mb, m_key, m_mode != OpenMode::ReadOnly);
        }
    }
}

int TableFile::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TableFile::keySize() const
{
    int s = 0;
    for (int i = 0; i < m_keyFields; ++i)
        s += m_fields[i].storedSize();
    return s;
}

int TableFile::version() const { return uint8_t(m_data[0x39]); }
int TableFile::fileType() const { return uint8_t(m_data[0x04]); }
int TableFile::codePage() const
{
    return hasDataExtension(version()) ? get16(reinterpret_cast<const unsigned char *>(m_data.constData()) + 0x6A) : 0;
}
uint8_t TableFile::changeCounter() const { return uint8_t(m_data[0x2D]); }
uint8_t TableFile::structureCounter() const { return uint8_t(m_data[0x2E]); }
uint32_t TableFile::autoIncrement() const { return get32(reinterpret_cast<const unsigned char *>(m_data.constData()) + 0x49); }

unsigned char *TableFile::block(int number)
{
    return reinterpret_cast<unsigned char *>(m_data.data()) + m_headerSize + qsizetype(number - 1) * m_blockSize;
}

const unsigned char *TableFile::block(int number) const
{
    return reinterpret_cast<const unsigned char *>(m_data.constData()) + m_headerSize + qsizetype(number - 1) * m_blockSize;
}

int TableFile::blockCount(int number) const
{
    const int add = int16_t(get16(block(number) + 4));
    return add / m_recordSize + 1;
}

void TableFile::setBlockCount(int number, int count)
{
    put16(block(number) + 4, uint32_t(uint16_t(int16_t((count - 1) * m_recordSize))));
    markBlock(number);
}

void TableFile::rebuildLayout() const
{
    if (!m_layoutDirty)
        return;
    m_firstRecord.resize(m_chain.size());
    int total = 0;
    for (size_t i = 0; i < m_chain.size(); ++i) {
        m_firstRecord[i] = total;
        total += blockCount(m_chain[i]);
    }
    m_layoutDirty = false;
}

TableFile::BlockRef TableFile::locate(int index) const
{
    rebuildLayout();
    auto it = std::upper_bound(m_firstRecord.begin(), m_firstRecord.end(), index);
    const int ci = int(it - m_firstRecord.begin()) - 1;
    return {ci, index - m_firstRecord[size_t(ci)]};
}

const unsigned char *TableFile::recordData(int index) const
{
    Q_ASSERT(index >= 0 && index < m_recordCount);
    const BlockRef r = locate(index);
    return block(m_chain[size_t(r.chainIndex)]) + 6 + r.slot * m_recordSize;
}

QByteArray TableFile::blob(const unsigned char *record, int field) const
{
    const FieldDef &f = m_fields[field];
    const unsigned char *p = record + f.offset;
    const int L = f.size - 10;
    const uint32_t locator = get32(p + L);
    const uint32_t length = get32(p + L + 4);
    if (length == 0)
        return QByteArray();
    QByteArray stored;
    if (length <= uint32_t(L) && locator == 0) {
        stored = QByteArray(reinterpret_cast<const char *>(p), int(length));
        return stored;
    }
    if (!m_memo)
        throw ParadoxError(ErrorCode::CorruptMemo, QStringLiteral("BLOb file missing: %1").arg(m_path));
    stored = m_memo->read(locator, length);
    if ((f.type == FieldType::Graphic || f.type == FieldType::Ole) && stored.size() >= 8)
        stored.remove(0, 8);
    return stored;
}

QVariant TableFile::value(const unsigned char *record, int field) const
{
    const FieldDef &f = m_fields[field];
    if (!f.isBlob())
        return FieldCodec::decode(f, record + f.offset);
    const QByteArray bytes = blob(record, field);
    if (bytes.isNull())
        return QVariant();
    if (f.type == FieldType::Memo || f.type == FieldType::FormattedMemo)
        return cp950::decode(bytes);
    return bytes;
}

bool TableFile::setValue(QByteArray &record, int field, const QVariant &value)
{
    const FieldDef &f = m_fields[field];
    if (f.isBlob()) {
        QByteArray bytes;
        if (value.isValid() && !value.isNull())
            bytes = (f.type == FieldType::Memo || f.type == FieldType::FormattedMemo)
                            && value.typeId() != QMetaType::QByteArray
                        ? cp950::encode(value.toString())
                        : value.toByteArray();
        setBlob(record, field, bytes);
        return true;
    }
    return FieldCodec::encode(f, value, reinterpret_cast<unsigned char *>(record.data()) + f.offset);
}

void TableFile::setBlob(QByteArray &record, int field, const QByteArray &value)
{
    const FieldDef &f = m_fields[field];
    auto *p = reinterpret_cast<unsigned char *>(record.data()) + f.offset;
    const int L = f.size - 10;
    std::memset(p, 0, size_t(f.size));
    if (value.isEmpty())
        return;
    const bool prefixed = f.type == FieldType::Graphic || f.type == FieldType::Ole;
    QByteArray leader = value.left(L);
    if (f.type == FieldType::Memo || f.type == FieldType::FormattedMemo)
        leader = cp950::cut(leader, L);
    std::memcpy(p, leader.constData(), size_t(leader.size()));
    if (!prefixed && value.size() <= L) {
        put32(p + L + 4, uint32_t(value.size()));
        return;
    }
    QByteArray stored = value;
    if (prefixed) {
        QByteArray prefix(8, '\0');
        auto *q = reinterpret_cast<unsigned char *>(prefix.data());
        q[0] = 1;
        q[3] = f.type == FieldType::Graphic ? 1 : 2;
        put32(q + 4, uint32_t(value.size()));
        stored.prepend(prefix);
    }
    if (!m_memo) {
        const QString mb = companionPath(m_path, QStringLiteral("MB"));
        QByteArray empty = MemoFile::emptyFile();
        if (m_key)
            Encryption::scrambleMemo(reinterpret_cast<unsigned char *>(empty.data()), int(empty.size()), m_key);
        if (!QFile::exists(mb))
            writeNewFile(mb, empty);
        m_memo = std::make_unique<MemoFile>();
        m_memo->open(mb, m_key, true);
    }
    uint16_t mod = 0;
    const uint32_t locator = m_memo->add(stored, mod);
    put32(p + L, locator);
    put32(p + L + 4, uint32_t(stored.size()));
    put16(p + L + 8, mod);
}

void TableFile::releaseBlobs(const unsigned char *record)
{
    if (!m_memo)
        return;
    for (const FieldDef &f : m_fields) {
        if (!f.isBlob())
            continue;
        const uint32_t locator = get32(record + f.offset + f.size - 10);
        if (locator)
            m_memo->release(locator);
    }
}

int TableFile::compareKeys(const unsigned char *a, const unsigned char *b) const
{
    return std::memcmp(a, b, size_t(keySize()));
}

int TableFile::lowerBound(const unsigned char *key, int keyBytes) const
{
    int lo = 0, hi = m_recordCount;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (std::memcmp(recordData(mid), key, size_t(keyBytes)) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int TableFile::allocateBlock()
{
    int n;
    if (m_freeHead && m_freeHead <= m_fileBlocks) {
        n = m_freeHead;
        m_freeHead = get16(block(n));
    } else {
        n = ++m_fileBlocks;
        if (m_fileBlocks > 0xFFFF)
            throw ParadoxError(ErrorCode::NotSupported, QStringLiteral("Table is full: %1").arg(m_path));
        m_data.append(QByteArray(m_blockSize, '\0'));
    }
    unsigned char *b = block(n);
    std::memset(b, 0, size_t(m_blockSize));
    setBlockCount(n, 0);
    m_headerDirty = true;
    return n;
}

void TableFile::freeBlock(int number)
{
    unsigned char *b = block(number);
    put16(b, uint32_t(m_freeHead));
    put16(b + 2, 0);
    setBlockCount(number, 0);
    m_freeHead = number;
    m_headerDirty = true;
}

void TableFile::linkAfter(int number, int afterChainIndex)
{
    m_chain.insert(m_chain.begin() + (afterChainIndex + 1), uint16_t(number));
    m_layoutDirty = true;
    for (int i = std::max(0, afterChainIndex); i <= std::min(int(m_chain.size()) - 1, afterChainIndex + 2); ++i) {
        unsigned char *b = block(m_chain[size_t(i)]);
        put16(b, i + 1 < int(m_chain.size()) ? m_chain[size_t(i + 1)] : 0u);
        put16(b + 2, i > 0 ? m_chain[size_t(i - 1)] : 0u);
        markBlock(m_chain[size_t(i)]);
    }
    m_headerDirty = true;
}

void TableFile::insertAt(int index, const QByteArray &record)
{
    int ci, slot;
    if (m_chain.empty()) {
        const int n = allocateBlock();
        linkAfter(n, -1);
        ci = 0;
        slot = 0;
    } else if (index >= m_recordCount) {
        ci = int(m_chain.size()) - 1;
        slot = blockCount(m_chain.back());
    } else if (isKeyed() && index > 0) {
        const BlockRef r = locate(index - 1); // after its predecessor
        ci = r.chainIndex;
        slot = r.slot + 1;
    } else {
        const BlockRef r = locate(index);
        ci = r.chainIndex;
        slot = r.slot;
    }
    int number = m_chain[size_t(ci)];
    int count = blockCount(number);
    if (count >= capacity()) {
        const int fresh = allocateBlock();
        linkAfter(fresh, ci);
        if (ci == int(m_chain.size()) - 2 && slot == count) {
            number = fresh;
            slot = 0;
            count = 0;
        } else {
            const int half = count / 2;
            const int moved = count - half;
            std::memcpy(block(fresh) + 6, block(number) + 6 + half * m_recordSize, size_t(moved * m_recordSize));
            setBlockCount(fresh, moved);
            setBlockCount(number, half);
            if (slot > half) {
                number = fresh;
                slot -= half;
                count = moved;
            } else {
                count = half;
            }
        }
    }
    unsigned char *b = block(number) + 6;
    std::memmove(b + (slot + 1) * m_recordSize, b + slot * m_recordSize, size_t((count - slot) * m_recordSize));
    std::memcpy(b + slot * m_recordSize, record.constData(), size_t(m_recordSize));
    setBlockCount(number, count + 1);
    ++m_recordCount;
    m_layoutDirty = true;
    m_headerDirty = true;
}

int TableFile::insert(const QByteArray &record)
{
    Q_ASSERT(record.size() == m_recordSize);
    QByteArray rec = record;
    // An autoincrement field left blank takes the next value.
    for (const FieldDef &f : m_fields) {
        if (f.type == FieldType::AutoInc) {
            auto *p = reinterpret_cast<unsigned char *>(rec.data()) + f.offset;
            if (FieldCodec::isBlank(p, 4)) {
                const uint32_t next = autoIncrement() + 1;
                setAutoIncrement(next);
                FieldCodec::putInt(p, 4, next);
            } else if (FieldCodec::getInt(p, 4) > int64_t(autoIncrement())) {
                setAutoIncrement(uint32_t(FieldCodec::getInt(p, 4)));
            }
        }
    }
    int index = m_recordCount;
    if (isKeyed()) {
        const auto *key = reinterpret_cast<const unsigned char *>(rec.constData());
        index = lowerBound(key, keySize());
        if (index < m_recordCount && compareKeys(recordData(index), key) == 0)
            throw ParadoxError(ErrorCode::KeyViolation, QStringLiteral("Key violation: %1").arg(m_path));
    }
    insertAt(index, rec);
    return index;
}

int TableFile::update(int index, const QByteArray &record)
{
    Q_ASSERT(record.size() == m_recordSize);
    const QByteArray old = this->record(index);
    const auto *newRec = reinterpret_cast<const unsigned char *>(record.constData());
    if (m_memo) {
        for (const FieldDef &f : m_fields) {
            if (!f.isBlob())
                continue;
            const int at = f.offset + f.size - 10;
            const uint32_t oldLoc = get32(reinterpret_cast<const unsigned char *>(old.constData()) + at);
            if (oldLoc && oldLoc != get32(newRec + at))
                m_memo->release(oldLoc);
        }
    }
    if (isKeyed() && compareKeys(reinterpret_cast<const unsigned char *>(old.constData()), newRec) != 0) {
        const int at = lowerBound(newRec, keySize());
        if (at < m_recordCount && compareKeys(recordData(at), newRec) == 0)
            throw ParadoxError(ErrorCode::KeyViolation, QStringLiteral("Key violation: %1").arg(m_path));
        removeAt(index, false);
        const int target = lowerBound(newRec, keySize());
        insertAt(target, record);
        return target;
    }
    const BlockRef r = locate(index);
    const int number = m_chain[size_t(r.chainIndex)];
    std::memcpy(block(number) + 6 + r.slot * m_recordSize, record.constData(), size_t(m_recordSize));
    markBlock(number);
    m_headerDirty = true;
    return index;
}

void TableFile::remove(int index)
{
    removeAt(index, true);
}

void TableFile::removeAt(int index, bool releasingBlobs)
{
    const BlockRef r = locate(index);
    const int number = m_chain[size_t(r.chainIndex)];
    const int count = blockCount(number);
    unsigned char *b = block(number) + 6;
    if (releasingBlobs)
        releaseBlobs(b + r.slot * m_recordSize);
    std::memmove(b + r.slot * m_recordSize, b + (r.slot + 1) * m_recordSize, size_t((count - r.slot - 1) * m_recordSize));
    setBlockCount(number, count - 1);
    --m_recordCount;
    m_layoutDirty = true;
    m_headerDirty = true;
    if (count == 1) {
        m_chain.erase(m_chain.begin() + r.chainIndex);
        for (int i = std::max(0, r.chainIndex - 1); i <= std::min(int(m_chain.size()) - 1, r.chainIndex); ++i) {
            unsigned char *nb = block(m_chain[size_t(i)]);
            put16(nb, i + 1 < int(m_chain.size()) ? m_chain[size_t(i + 1)] : 0u);
            put16(nb + 2, i > 0 ? m_chain[size_t(i - 1)] : 0u);
            markBlock(m_chain[size_t(i)]);
        }
        freeBlock(number);
    }
}

void TableFile::setAutoIncrement(uint32_t value)
{
    put32(reinterpret_cast<unsigned char *>(m_data.data()) + 0x49, value);
    m_headerDirty = true;
}

bool TableFile::hasChanges() const
{
    return m_headerDirty || !m_dirtyBlocks.empty() || (m_memo && m_memo->hasPending());
}

void TableFile::writeHeaderCounters()
{
    auto *h = reinterpret_cast<unsigned char *>(m_data.data());
    put32(h + 0x06, uint32_t(m_recordCount));
    put16(h + 0x0A, uint32_t(m_chain.size()));
    put16(h + 0x0C, uint32_t(m_fileBlocks));
    put16(h + 0x0E, m_chain.empty() ? 0u : m_chain.front());
    put16(h + 0x10, m_chain.empty() ? 0u : m_chain.back());
    put16(h + 0x3A, uint32_t(m_fileBlocks));
    put16(h + 0x4D, uint32_t(m_freeHead));
    h[0x14] = 0;
    h[0x2A] = 0;
    h[0x4F] = 0;
    // The change counter wraps past 255 to 2: an index is distrusted below 2.
    h[0x2D] = uint8_t(h[0x2D] >= 255 ? 2 : h[0x2D] + 1);
}

void TableFile::commit(bool sync)
{
    if (!hasChanges())
        return;
    if (m_mode == OpenMode::ReadOnly)
        throw ParadoxError(ErrorCode::WriteFailure, QStringLiteral("Table is read only: %1").arg(m_path));
    writeHeaderCounters();
    std::vector<Journal::Write> writes;
    for (int number : m_dirtyBlocks) {
        QByteArray b(reinterpret_cast<const char *>(block(number)), m_blockSize);
        if (m_key)
            Encryption::scrambleBlock(reinterpret_cast<unsigned char *>(b.data()), m_blockSize, m_key, number);
        writes.push_back({0, int64_t(m_headerSize) + int64_t(number - 1) * m_blockSize, b});
    }
    if (m_memo)
        for (Journal::Write &w : m_memo->pendingWrites(2))
            writes.push_back(std::move(w));
    if (isKeyed()) {
        if (m_pxFd < 0) {
            const QString px = companionPath(m_path, QStringLiteral("PX"));
            m_pxFd = ::open(QFile::encodeName(px).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (m_pxFd < 0)
                ioError(ErrorCode::WriteFailure, QStringLiteral("Cannot create %1").arg(px));
        }
        writes.push_back({1, 0, buildPrimaryIndex()});
    }
    writes.push_back({0, 0, m_data.left(m_headerSize)});

    if (!m_inChange)
        m_lock.lock(LockFile::CommitByte, LockFile::Mode::Exclusive);
    m_inChange = false;
    try {
        Journal::commit(companionPath(m_path, QStringLiteral("JNL")), fds(), writes, sync);
        m_generation = m_lock.generation() + 1;
        m_lock.setGeneration(m_generation);
    } catch (...) {
        m_lock.unlock(LockFile::CommitByte);
        discard();
        throw;
    }
    m_lock.unlock(LockFile::CommitByte);
    m_dirtyBlocks.clear();
    m_headerDirty = false;
    if (m_memo)
        m_memo->clearPending();
}

void TableFile::beginChange()
{
    if (m_inChange || m_mode == OpenMode::ReadOnly)
        return;
    m_lock.lock(LockFile::CommitByte, LockFile::Mode::Exclusive);
    m_inChange = true;
    if (m_lock.generation() != m_generation || Journal::pending(companionPath(m_path, QStringLiteral("JNL")))) {
        try {
            if (m_memo)
                m_memo->discardPending();
            recoverIfNeeded();
            load();
            m_generation = m_lock.generation();
        } catch (...) {
            m_inChange = false;
            m_lock.unlock(LockFile::CommitByte);
            throw;
        }
    }
}

void TableFile::discard()
{
    if (m_memo)
        m_memo->discardPending();
    if (m_mode == OpenMode::ReadOnly) {
        load();
        return;
    }
    if (!m_inChange)
        m_lock.lock(LockFile::CommitByte, LockFile::Mode::Exclusive);
    m_inChange = false;
    try {
        recoverIfNeeded();
        load();
        m_generation = m_lock.generation();
    } catch (...) {
        m_lock.unlock(LockFile::CommitByte);
        throw;
    }
    m_lock.unlock(LockFile::CommitByte);
}

bool TableFile::refresh()
{
    if (m_mode == OpenMode::ReadOnly || !m_lock.isOpen() || m_inChange || hasChanges())
        return false;
    if (m_lock.generation() == m_generation)
        return false;
    discard();
    return true;
}

QByteArray TableFile::buildPrimaryIndex() const
{
    std::vector<IndexEntry> entries;
    const int ks = keySize();
    for (uint16_t number : m_chain) {
        const unsigned char *b = block(number);
        entries.push_back({QByteArray(reinterpret_cast<const char *>(b + 6), ks), number, blockCount(number)});
    }
    return buildPx(m_data.left(m_headerSize), m_fields, m_keyFields, m_blockSize / 1024, m_key, entries);
}

void TableFile::rebuildPrimaryIndex(const QString &dbPath, const QList<QByteArray> &passwords)
{
    TableFile t;
    t.open(dbPath, OpenMode::Repair, passwords);
    if (!t.isKeyed())
        return;
    if (t.m_pxFd >= 0)
        ::close(t.m_pxFd);
    const QString px = companionPath(t.m_path, QStringLiteral("PX"));
    t.m_pxFd = -1;
    writeNewFile(px, t.buildPrimaryIndex());
    t.m_pxFd = ::open(QFile::encodeName(px).constData(), O_RDWR | O_CLOEXEC);
}

bool TableFile::primaryIndexMatches() const
{
    if (m_pxFd < 0)
        return false;
    const QByteArray px = readWholeFile(m_pxFd);
    std::vector<IndexEntry> entries;
    if (!readPxEntries(px, keySize(), entries))
        return false;
    if (entries.size() != m_chain.size())
        return false;
    const int ks = keySize();
    for (size_t i = 0; i < entries.size(); ++i) {
        const int number = m_chain[i];
        if (entries[i].block != number || entries[i].count != blockCount(number)
            || std::memcmp(entries[i].key.constData(), block(number) + 6, size_t(ks)) != 0)
            return false;
    }
    return true;
}

void TableFile::patchHeader(int offset, const QByteArray &bytes)
{
    if (offset < 0 || offset + bytes.size() > m_headerSize)
        throw ParadoxError(ErrorCode::WriteFailure, QStringLiteral("Header offset out of range"));
    m_lock.lock(LockFile::CommitByte, LockFile::Mode::Exclusive);
    try {
        Journal::commit(companionPath(m_path, QStringLiteral("JNL")), fds(), {{0, offset, bytes}}, true);
        m_generation = m_lock.generation() + 1;
        m_lock.setGeneration(m_generation);
        load();
    } catch (...) {
        m_lock.unlock(LockFile::CommitByte);
        throw;
    }
    m_lock.unlock(LockFile::CommitByte);
}

} // namespace hv::paradox
