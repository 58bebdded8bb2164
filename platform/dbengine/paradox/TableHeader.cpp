/*
 * Builds the byte image of a new table's header and parses an existing one back into field
 * definitions, sizes and the scramble key, refusing any header whose counts do not fit the file.
 * build() puts its variable part after a 0x78-byte fixed part: field type/size pairs, a
 * zero-filled run, the table name, the field names, the optional auxiliary password area and the
 * field numbers. The header is then rounded up to 2 KB. parse() checks the fixed part against the
 * file length before it reads any field names, then fills the cached members. The accessors and
 * setters afterwards work on m_bytes at fixed offsets, so they need a successful parse first.
 */
#include "platform/dbengine/paradox/TableHeader.h"

#include "platform/dbengine/paradox/Encryption.h"
#include "platform/dbengine/paradox/ParadoxError.h"
#include "platform/system/CodePage.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace hv::paradox {

namespace {

// Little-endian readers and writers. The setters take a uint32_t and keep only the low bytes, so
// setLe16 with 0x12345 stores 0x45, 0x23.
uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void setLe16(unsigned char *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void setLe32(unsigned char *p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

constexpr int AuxAreaSize = 256;
constexpr int AuxEntrySize = 48;
// (256 - 8) / 48 = 5 entries after the 8-byte prefix of tag and count; 5 * 48 = 240 bytes, which
// leaves the last 8 bytes of the area unused.
constexpr int MaxAuxPasswords = (AuxAreaSize - 8) / AuxEntrySize;

// Versions from 0x0C reserve 261 bytes for the table name, earlier ones 79; parse() and build()
// both place the field names right after this area.
int tableNameArea(int version) { return version >= 0x0C ? 261 : 79; }
// From version 5 the fixed part is 0x78 bytes instead of 0x58, which moves the field descriptors
// and holds the key at 0x5C and the code page at 0x6A.
bool hasDataExtension(int version) { return version >= 5; }

[[noreturn]] void corrupt(const QString &path, const QString &why)
{
    throw ParadoxError(ErrorCode::CorruptHeader,
                       QStringLiteral("Corrupt table/index header: %1 (%2)").arg(path, why));
}

// The auxiliary password area. The format's own layout of it is not documented, so this
// code keeps its own: "HVAP", a count, then entries of 48 bytes (password NUL-padded to
// 32 bytes, table rights, family rights, field rights), the whole area scrambled as one
// chunk with the table's key, like the blocks, so that the passwords are not in clear.
QByteArray encodeAuxArea(const QList<AuxPasswordEntry> &aux, uint32_t key)
{
    QByteArray area(AuxAreaSize, '\0');
    auto *p = reinterpret_cast<unsigned char *>(area.data());
    std::memcpy(p, "HVAP", 4);
    // The count is clamped to the same limit as the loop, so the stored count never exceeds the
    // entries written.
    p[4] = uint8_t(std::min<qsizetype>(aux.size(), MaxAuxPasswords));
    for (int i = 0; i < aux.size() && i < MaxAuxPasswords; ++i) {
        unsigned char *e = p + 8 + i * AuxEntrySize;
        // At most 31 bytes are copied, so byte 31 stays NUL and decodeAuxArea's qstrnlen over 32
        // bytes always stops inside the entry.
        const QByteArray pw = aux[i].password.left(31);
        std::memcpy(e, pw.constData(), size_t(pw.size()));
        e[32] = aux[i].tableRights;
        e[33] = aux[i].familyRights;
        e[34] = aux[i].fieldRights;
    }
    // A zero key means an unprotected table; the area is then stored as is, and decodeAuxArea
    // skips unscrambling under the same test.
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
    // A wrong key also leaves the tag unreadable, so this check yields an empty list rather than
    // garbage entries.
    if (std::memcmp(p, "HVAP", 4) != 0)
        return aux; // written by another engine: its layout is unknown
    // A damaged count byte is bounded by MaxAuxPasswords, so at most five 48-byte entries are read
    // from the 256-byte copy.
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
    int v = d.version;
    // Version 0 asks for the lowest level. The search starts at 0x09 and is raised to the highest
    // minimum version among the field types.
    if (!v) {
        v = 0x09;
        for (const FieldDef &f : d.fields)
            v = std::max(v, FieldDef::minimumVersion(f.type));
    }
    // Blocks above 4 KB need a level-5 table.
    if (d.blockSizeCode > 4)
        v = std::max(v, 0x0B);
    return v;
}

} // namespace

int TableHeader::blockSizeCodeFor(int recordSize, int64_t records, int minimumCode, int version)
{
    // Blocks of a keyed table are about two thirds full after random inserts.
    const int maxCode = version >= 0x0B || version == 0 ? 32 : 4;
    // Takes the smallest allowed code whose 65,535 blocks, two thirds full, reach `records`.
    // Example: 100-byte records and 1,000,000 records give capacities of 10, 20 and 40. That is
    // 436,900, 873,800 and 1,747,600 records, so code 4 is chosen.
    for (int code : {1, 2, 4, 8, 16, 32}) {
        if (code < minimumCode || code > maxCode)
            continue;
        const int capacity = (code * 1024 - 6) / std::max(1, recordSize);
        if (capacity < 1)
            continue;
        if (int64_t(MaxBlocks) * capacity * 2 / 3 >= records)
            return code;
    }
    // No code reaches `records`. The scan goes down from maxCode, so this returns the largest code
    // whose block holds one record, raised to minimumCode.
    for (int code = maxCode; code >= 1; code /= 2)
        if ((code * 1024 - 6) / std::max(1, recordSize) >= 1)
            return std::max(code, minimumCode);
    // Reached only when even a maxCode block cannot hold one record.
    return std::max(minimumCode, maxCode);
}

int64_t TableHeader::maximumFileSize(int headerSize, int blockSize)
{
    return int64_t(headerSize) + int64_t(MaxBlocks) * blockSize;
}

QByteArray TableHeader::build(const TableDescription &d, const QString &tableName)
{
    QList<FieldDef> fields = d.fields;
    // layoutFields' return value is what goes into the header as the record size, and parse()
    // requires the same value back.
    const int recordSize = layoutFields(fields);
    const int version = chooseVersion(d);
    const int n = int(fields.size());
    const int T = tableNameArea(version);
    const uint32_t key = Encryption::checkValue(d.password);

    QByteArray var;
    for (const FieldDef &f : fields) {
        var.append(char(f.type));
        var.append(char(f.size));
    }
    var.append(QByteArray(4 + 4 * n, '\0'));
    // The name is cut to T - 1 bytes and padded to T, so it always ends with at least one NUL.
    QByteArray name = cp950::encodeCut(tableName, T - 1);
    name.append(QByteArray(T - name.size(), '\0'));
    var.append(name);
    for (const FieldDef &f : fields) {
        var.append(cp950::encodeCut(f.name, 25));
        var.append('\0');
    }
    // The area is written only for a protected table with entries, matching parse(), which reads
    // it only when the count byte at 0x3D is non-zero.
    const bool aux = key && !d.auxPasswords.isEmpty();
    if (aux)
        var.append(encodeAuxArea(d.auxPasswords, key));
    // var is placed at 0x78, so this is the header offset of the 16-bit field numbers 1..n that
    // follow.
    const int fieldNumbersAt = 0x78 + int(var.size());
    for (int i = 0; i < n; ++i) {
        var.append(char((i + 1) & 0xFF));
        var.append(char((i + 1) >> 8));
    }
    var.append("ascii", 6);
    const int realHeaderSize = 0x78 + int(var.size());
    // Rounds up to a multiple of 0x800: a real size of 0x9A3 gives 0x1000; the bytes in between
    // stay zero.
    const int headerSize = (realHeaderSize + 0x7FF) & ~0x7FF;

    QByteArray h(headerSize, '\0');
    auto *p = reinterpret_cast<unsigned char *>(h.data());
    setLe16(p + 0x00, uint32_t(recordSize));
    setLe16(p + 0x02, uint32_t(headerSize));
    // File type 0 marks a keyed table and 2 an unkeyed one; parse() rejects a header where this
    // and the key field count disagree.
    p[0x04] = d.keyFields > 0 ? 0 : 2;
    p[0x05] = uint8_t(d.blockSizeCode);
    if (d.keyFields > 0)
        setLe32(p + 0x16, 0x1F0F0000u); // any non-zero value marks a keyed table
    setLe16(p + 0x21, uint32_t(n));
    setLe16(p + 0x23, uint32_t(d.keyFields));
    // With the marker at 0x25, parse() takes the key from 0x5C for versions with the extended
    // fixed part.
    setLe32(p + 0x25, EncryptedMarker);
    p[0x29] = 0; // ascii
    p[0x2D] = 2;
    p[0x2E] = 1;
    p[0x39] = uint8_t(version);
    p[0x3D] = aux ? uint8_t(d.auxPasswords.size()) : 0;
    if (key) {
        setLe32(p + 0x40, 0x00010000u);
        setLe32(p + 0x44, 0x00010100u);
    } else {
        p[0x3E] = 0x1F;
        p[0x3F] = 0x0F;
    }
    setLe16(p + 0x51, uint32_t(realHeaderSize));
    p[0x56] = 0x20;
    setLe16(p + 0x58, 0x0100u + uint32_t(version));
    setLe16(p + 0x5A, 0x0100u + uint32_t(version));
    setLe32(p + 0x5C, key);
    setLe32(p + 0x60, uint32_t(QDateTime::currentSecsSinceEpoch()));
    setLe16(p + 0x64, uint32_t(n + 1));
    setLe16(p + 0x66, uint32_t(fieldNumbersAt - 0x58));
    setLe16(p + 0x6A, uint32_t(d.codePage));
    p[0x6C] = 1;
    p[0x6D] = 1;
    setLe16(p + 0x6E, uint32_t(realHeaderSize - 0x5E));
    std::memcpy(p + 0x78, var.constData(), size_t(var.size()));
    return h;
}

// Lets a caller that has read only the fixed part learn how many bytes the whole header takes; 0
// for fewer than 4 bytes.
int TableHeader::headerSizeOf(const QByteArray &fixed)
{
    if (fixed.size() < 4)
        return 0;
    return le16(reinterpret_cast<const unsigned char *>(fixed.constData()) + 2);
}

void TableHeader::parse(const QByteArray &bytes, int64_t fileSize, const QString &path)
{
    // Cleared first so that a throw leaves isValid() false rather than an earlier header's bytes.
    m_bytes.clear();
    if (bytes.size() < FixedSize || fileSize < FixedSize)
        corrupt(path, QStringLiteral("file too short"));
    const auto *h = reinterpret_cast<const unsigned char *>(bytes.constData());
    const int recordSize = le16(h);
    const int headerSize = le16(h + 2);
    const int type = h[4];
    const int code = h[5];
    const int version = h[0x39];
    const int n = le16(h + 0x21);
    const int keyFields = le16(h + 0x23);
    if (type != 0 && type != 2)
        corrupt(path, QStringLiteral("not a table file"));
    if (code < 1 || code > 32 || recordSize < 1 || n < 1 || n > 255 || keyFields > n
        || (type == 0) != (keyFields > 0))
        corrupt(path, QStringLiteral("impossible sizes"));
    if (version < 3 || version > 0x0C)
        corrupt(path, QStringLiteral("unknown version %1").arg(version));
    const int blockSize = code * 1024;
    // Each block keeps 6 bytes for its own use, so a record must fit in the rest.
    if (recordSize > blockSize - 6)
        corrupt(path, QStringLiteral("record larger than a block"));
    const bool ext = hasDataExtension(version);
    const int S = ext ? 0x78 : 0x58;
    const int T = tableNameArea(version);
    uint32_t key = le32(h + 0x25);
    if (key == EncryptedMarker && ext)
        key = le32(h + 0x5C);
    // The header must at least hold the fixed part, the descriptors, the zero run of 4 + 4n bytes
    // and the name area, and it must lie within both the buffer and the file.
    if (headerSize < S + 6 * n + 4 + T || headerSize > bytes.size() || headerSize > fileSize)
        corrupt(path, QStringLiteral("header size %1 in a file of %2 bytes").arg(headerSize).arg(fileSize));

    // Sizes and counts against the file before anything relies on them.
    const int fileBlocks = le16(h + 0x0C);
    const int64_t largest = maximumFileSize(headerSize, blockSize);
    if (fileSize > largest)
        corrupt(path, QStringLiteral("the file is %1 bytes, longer than any table of %2-byte blocks can be (%3)")
                          .arg(fileSize).arg(blockSize).arg(largest));
    // The last block may be stored only partly, or not at all when it is free.
    if (fileBlocks > 0 && int64_t(headerSize) + int64_t(fileBlocks - 1) * blockSize > fileSize)
        corrupt(path, QStringLiteral("the header claims %1 blocks of %2 bytes, the file holds %3 bytes")
                          .arg(fileBlocks).arg(blockSize).arg(fileSize));
    const int used = le16(h + 0x0A);
    const int first = le16(h + 0x0E);
    const int last = le16(h + 0x10);
    const int freeHead = le16(h + 0x4D);
    if (used > fileBlocks || first > fileBlocks || last > fileBlocks || freeHead > fileBlocks)
        corrupt(path, QStringLiteral("block numbers beyond the %1 blocks of the file").arg(fileBlocks));
    const int capacity = (blockSize - 6) / recordSize;
    // The record count read at offset 6 may not exceed what the file's blocks can hold when full.
    if (int64_t(le32(h + 6)) > int64_t(fileBlocks) * capacity)
        corrupt(path, QStringLiteral("%1 records cannot fit %2 blocks").arg(le32(h + 6)).arg(fileBlocks));
    if (le32(h + 6) > 0 && first == 0)
        corrupt(path, QStringLiteral("records but no first block"));

    QList<FieldDef> fields;
    int namePos = S + 6 * n + 4 + T;
    for (int i = 0; i < n; ++i) {
        FieldDef f;
        f.type = FieldType(h[S + 2 * i]);
        f.size = h[S + 2 * i + 1];
        int end = namePos;
        // The scan is bounded by headerSize, so a name without its NUL throws instead of reading
        // past the header.
        while (end < headerSize && h[end])
            ++end;
        if (end >= headerSize)
            corrupt(path, QStringLiteral("field names"));
        f.name = cp950::decode(reinterpret_cast<const char *>(h + namePos), end - namePos);
        namePos = end + 1;
        if (f.isBlob() && f.size < 10)
            corrupt(path, QStringLiteral("BLOb field size"));
        if (f.storedSize() < 1)
            corrupt(path, QStringLiteral("field size"));
        fields.append(f);
    }
    // The fields' laid-out size must equal the stored record size, so every offset computed later
    // falls inside a record.
    if (layoutFields(fields) != recordSize)
        corrupt(path, QStringLiteral("record size does not match the fields"));
    m_aux.clear();
    // The area starts right after the last field name, where build() wrote it, and is read only if
    // all 256 bytes lie inside the header.
    if (h[0x3D] && namePos + AuxAreaSize <= headerSize)
        m_aux = decodeAuxArea(h + namePos, key);

    m_bytes = bytes.left(headerSize);
    m_fields = fields;
    m_keyFields = keyFields;
    m_keySize = 0;
    // The key is the leading keyFields fields, so its size is the sum of their stored sizes.
    for (int i = 0; i < keyFields; ++i)
        m_keySize += fields[i].storedSize();
    m_recordSize = recordSize;
    m_blockSize = blockSize;
    m_headerSize = headerSize;
    m_key = key;
}

bool TableHeader::hasBlobs() const
{
    for (const FieldDef &f : m_fields)
        if (f.isBlob())
            return true;
    return false;
}

int TableHeader::codePage() const
{
    // Older versions have no 0x6A inside their fixed part, so they report code page 0.
    return hasDataExtension(version()) ? get16(0x6A) : 0;
}

// The get and put helpers index m_bytes directly, so they need a parsed header long enough to hold
// the offset.
uint16_t TableHeader::get16(int at) const
{
    return le16(reinterpret_cast<const unsigned char *>(m_bytes.constData()) + at);
}

uint32_t TableHeader::get32(int at) const
{
    return le32(reinterpret_cast<const unsigned char *>(m_bytes.constData()) + at);
}

void TableHeader::put16(int at, uint32_t v)
{
    setLe16(reinterpret_cast<unsigned char *>(m_bytes.data()) + at, v);
}

void TableHeader::put32(int at, uint32_t v)
{
    setLe32(reinterpret_cast<unsigned char *>(m_bytes.data()) + at, v);
}

void TableHeader::setBlocks(int used, int fileBlocks, int first, int last)
{
    Q_ASSERT(used <= fileBlocks && fileBlocks <= MaxBlocks);
    put16(0x0A, uint32_t(used));
    put16(0x0C, uint32_t(fileBlocks));
    put16(0x0E, uint32_t(first));
    put16(0x10, uint32_t(last));
    // 0x3A receives the file block count as well, so the two fields always agree after this call.
    put16(0x3A, uint32_t(fileBlocks));
}

void TableHeader::markChanged()
{
    auto *h = reinterpret_cast<unsigned char *>(m_bytes.data());
    h[0x14] = 0;
    h[0x2A] = 0;
    h[0x4F] = 0;
    // The counter wraps from 255 to 2, not to 0: 254 becomes 255, and 255 becomes 2.
    h[0x2D] = uint8_t(h[0x2D] >= 255 ? 2 : h[0x2D] + 1);
}

void TableHeader::patch(int offset, const QByteArray &bytes)
{
    Q_ASSERT(offset >= 0 && offset + bytes.size() <= m_bytes.size());
    // Only m_bytes changes here: the cached fields, sizes and key keep their old values until
    // parse() runs again.
    std::memcpy(m_bytes.data() + offset, bytes.constData(), size_t(bytes.size()));
}

} // namespace hv::paradox
