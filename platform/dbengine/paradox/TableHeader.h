#pragma once
// The header of a .DB file: the fixed part with the counters, the field descriptors and
// names, the auxiliary password area. It is parsed from the header's bytes alone, and
// every size and count in it is checked against the file's real length before anything
// is allocated or read on its strength.

#include "platform/dbengine/paradox/FieldDef.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

namespace hv::paradox {

// An auxiliary password with its rights. Where the format keeps them is undocumented;
// this code keeps up to five in the 256-byte area after the field names (see
// TableHeader.cpp, "auxiliary password area").
struct AuxPasswordEntry
{
    QByteArray password; // at most 31 bytes
    uint8_t tableRights = 0;
    uint8_t familyRights = 0;
    uint8_t fieldRights = 0; // one value for every field
    bool operator==(const AuxPasswordEntry &) const = default;
};

struct TableDescription
{
    QList<FieldDef> fields;
    int keyFields = 0;
    int blockSizeCode = 4; // KB per block
    QByteArray password; // master password; empty: not protected
    QList<AuxPasswordEntry> auxPasswords;
    int codePage = 950;
    int version = 0; // 0: the lowest level that holds the field types
};

class TableHeader
{
public:
    static constexpr int FixedSize = 0x58;     // the part every file type has
    static constexpr int CounterSize = 0x58;   // what a commit rewrites
    static constexpr int MaxBlocks = 0xFFFF;   // block numbers are 16 bits
    static constexpr uint32_t EncryptedMarker = 0xFF00FF00u;

    // The header of a new, empty table.
    static QByteArray build(const TableDescription &description, const QString &tableName);
    // The block size code that lets a table of `recordSize`-byte records grow to about
    // `records` records within the format's 65,535 blocks (at least `minimumCode`).
    static int blockSizeCodeFor(int recordSize, int64_t records, int minimumCode, int version);
    // The longest a table file with blocks of `blockSize` bytes can be.
    static int64_t maximumFileSize(int headerSize, int blockSize);

    // The header size claimed by the fixed part (`fixed` holds at least FixedSize bytes).
    static int headerSizeOf(const QByteArray &fixed);
    // Parses and checks the header of a .DB (`bytes` holds the whole header) that is
    // `fileSize` bytes long. Throws ParadoxError(CorruptHeader) naming `path` and what
    // does not fit.
    void parse(const QByteArray &bytes, int64_t fileSize, const QString &path);

    const QByteArray &bytes() const { return m_bytes; }
    bool isValid() const { return !m_bytes.isEmpty(); }

    const QList<FieldDef> &fields() const { return m_fields; }
    int keyFieldCount() const { return m_keyFields; }
    int keySize() const { return m_keySize; }
    int recordSize() const { return m_recordSize; }
    int blockSize() const { return m_blockSize; }
    int headerSize() const { return m_headerSize; }
    int capacity() const { return (m_blockSize - 6) / m_recordSize; }
    uint32_t key() const { return m_key; }
    const QList<AuxPasswordEntry> &auxPasswords() const { return m_aux; }
    bool hasBlobs() const;

    int version() const { return byte(0x39); }
    int fileType() const { return byte(0x04); }
    int codePage() const;
    uint32_t recordCount() const { return get32(0x06); }
    int usedBlocks() const { return get16(0x0A); }
    int fileBlocks() const { return get16(0x0C); }
    int firstBlock() const { return get16(0x0E); }
    int lastBlock() const { return get16(0x10); }
    int freeHead() const { return get16(0x4D); }
    uint32_t autoIncrement() const { return get32(0x49); }
    uint8_t changeCounter() const { return uint8_t(byte(0x2D)); }
    uint8_t structureCounter() const { return uint8_t(byte(0x2E)); }

    void setRecordCount(uint32_t count) { put32(0x06, count); }
    void setBlocks(int used, int fileBlocks, int first, int last);
    void setFreeHead(int block) { put16(0x4D, uint32_t(block)); }
    void setAutoIncrement(uint32_t value) { put32(0x49, value); }
    // Advances the change counter (past 255 to 2: an index is distrusted below 2) and
    // clears the bytes that would ask for a rebuild.
    void markChanged();
    // Overwrites header bytes (repair tools); the caller re-parses.
    void patch(int offset, const QByteArray &bytes);

private:
    int byte(int at) const { return uint8_t(m_bytes[at]); }
    uint16_t get16(int at) const;
    uint32_t get32(int at) const;
    void put16(int at, uint32_t v);
    void put32(int at, uint32_t v);

    QByteArray m_bytes;
    QList<FieldDef> m_fields;
    QList<AuxPasswordEntry> m_aux;
    int m_keyFields = 0;
    int m_keySize = 0;
    int m_recordSize = 0;
    int m_blockSize = 0;
    int m_headerSize = 0;
    uint32_t m_key = 0;
};

} // namespace hv::paradox
