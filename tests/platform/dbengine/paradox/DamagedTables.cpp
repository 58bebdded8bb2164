/*
 * Builds a sound Paradox table through TableFile, then damages it one way at a time by rewriting
 * bytes of the table or its companion files directly. layoutOf first reads which blocks hold
 * records, in the order they are read, and which IDs each block holds. damage() uses that to aim
 * at a chosen block and to report the IDs it destroyed. makeSoundTable must run before damage(),
 * since StaleIndex copies back the ".oldpx" file it saves beside the table. Each case returns the
 * engine code, file and block that the scanner is expected to report.
 */
#include "DamagedTables.h"

#include "platform/dbengine/paradox/FieldDef.h"
#include "platform/dbengine/paradox/TableFile.h"
#include "platform/dbengine/paradox/ValidityFile.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

using namespace hv::paradox;

namespace DamagedTables {

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Writes v little-endian into two bytes: 0x0102 at offset 0 gives 0x02 then 0x01.
void setLe16(QByteArray &b, int at, int v) { b[at] = char(v); b[at + 1] = char(v >> 8); }

// Facts of the sound table needed to damage it.
struct Layout
{
    int headerSize = 0;
    int blockSize = 0;
    int recordSize = 0;
    QList<int> chain;            // data blocks in chain order
    QList<QList<int>> idsByBlock; // parallel to chain
};

// Walks records in order and starts a new chain entry whenever a record's block differs from the
// one before. Records in blocks 3, 3, 5, 5, 5 give a chain of {3, 5}, with the first two IDs in
// the first list and the last three in the second. Field 0 is the ID.
Layout layoutOf(const QString &dbPath)
{
    TableFile t;
    t.open(dbPath, TableFile::OpenMode::ReadOnly);
    Layout l;
    l.headerSize = t.headerSize();
    l.blockSize = t.blockSize();
    l.recordSize = t.recordSize();
    for (int i = 0; i < t.recordCount(); ++i) {
        const TableFile::Location at = t.locationOf(i);
        if (l.chain.isEmpty() || l.chain.last() != at.block) {
            l.chain.append(at.block);
            l.idsByBlock.append(QList<int>());
        }
        l.idsByBlock.last().append(t.value(i, 0).toInt());
    }
    return l;
}

// Data blocks count from 1, and block 1 starts right after the header. With a 2048-byte header and
// 1024-byte blocks, block 3 starts at 2048 + 2 × 1024 = 4096.
int64_t blockOffset(const Layout &l, int block)
{
    return int64_t(l.headerSize) + int64_t(block - 1) * l.blockSize;
}

// Made.file holds only the companion's file name, without its folder.
QString fileName(const QString &dbPath, const QString &extension)
{
    return QFileInfo(TableFile::companionPath(dbPath, extension)).fileName();
}

} // namespace

QList<Damage> all()
{
    return {Damage::FlippedBlockHeader, Damage::TruncatedLastBlock, Damage::ChainLoop,
            Damage::StaleIndex, Damage::MissingIndex, Damage::WrongValidityCounter,
            Damage::AutoIncrementBelowRecords, Damage::BadMemoReference, Damage::Version4Header};
}

QString nameOf(Damage damage)
{
    switch (damage) {
    case Damage::FlippedBlockHeader: return QStringLiteral("flipped block header byte");
    case Damage::TruncatedLastBlock: return QStringLiteral("truncated last block");
    case Damage::ChainLoop: return QStringLiteral("block chain loop");
    case Damage::StaleIndex: return QStringLiteral("stale index");
    case Damage::MissingIndex: return QStringLiteral("missing index");
    case Damage::WrongValidityCounter: return QStringLiteral("validity file of another structure");
    case Damage::AutoIncrementBelowRecords: return QStringLiteral("autoincrement below the records");
    case Damage::BadMemoReference: return QStringLiteral("bad memo reference");
    case Damage::Version4Header: return QStringLiteral("version 4 header");
    }
    return QString();
}

QString nameFor(int id)
{
    return QStringLiteral("員工%1號").arg(id);
}

QString noteFor(int id)
{
    // Every seventh ID gets the long memo (its note text repeated 40 times), and every other ID a
    // short one. ID 14 is long, and ID 15 is "短15".
    return id % 7 == 0 ? QStringLiteral("備註 %1 ").arg(id).repeated(40) : QStringLiteral("短%1").arg(id);
}

QString makeSoundTable(const QString &folder, const QString &name, int records)
{
    const QString path = folder + u'/' + name + QStringLiteral(".DB");
    TableDescription d;
    d.fields = {FieldDef(QStringLiteral("ID"), FieldType::Long), FieldDef(QStringLiteral("NAME"), FieldType::Alpha, 20),
                FieldDef(QStringLiteral("NOTE"), FieldType::Memo, 11), FieldDef(QStringLiteral("SEQ"), FieldType::AutoInc)};
    d.keyFields = 1;
    d.blockSizeCode = 1;
    TableFile::create(path, d);
    {
        TableFile t;
        t.open(path, TableFile::OpenMode::Exclusive);
        auto add = [&](int from, int to) {
            for (int id = from; id <= to; ++id) {
                QByteArray r = t.blankRecord();
                t.setValue(r, 0, id);
                t.setValue(r, 1, nameFor(id));
                t.setValue(r, 2, noteFor(id));
                t.insert(r);
            }
            t.commit();
        };
        // Inserts all but the last five records first. With 200 records that is IDs 1..195, then
        // 196..200 after the index copy.
        add(1, records - 5);
        // Flushes the deferred writes so the .PX copied next holds the first commit's entries.
        t.syncDeferred();
        // Removed first because QFile::copy does not overwrite an existing file.
        QFile::remove(path + QStringLiteral(".oldpx"));
        QFile::copy(TableFile::companionPath(path, QStringLiteral("PX")), path + QStringLiteral(".oldpx"));
        add(records - 4, records);
        t.syncDeferred();
        // Gives the table its .VAL, which WrongValidityCounter then alters.
        ValidityFile::setDefault(t, 1, QStringLiteral("無名"));
    }
    return path;
}

Made damage(const QString &dbPath, Damage damage)
{
    const Layout l = layoutOf(dbPath);
    const QString db = QFileInfo(dbPath).fileName();
    Made made;
    switch (damage) {
    case Damage::FlippedBlockHeader: {
        // The middle block of the chain: with eight blocks this is index 4, the fifth.
        const int which = int(l.chain.size()) / 2;
        const int block = l.chain[which];
        QByteArray bytes = readFile(dbPath);
        const qsizetype at = qsizetype(blockOffset(l, block)) + 5;
        // XOR with 0x40 flips one bit of the byte at offset 5 of the block. Every ID in that block
        // is reported lost.
        bytes[at] = char(bytes[at] ^ 0x40);
        writeFile(dbPath, bytes);
        made = {8962, db, block, QSet<int>(l.idsByBlock[which].begin(), l.idsByBlock[which].end())};
        break;
    }
    case Damage::TruncatedLastBlock: {
        const int block = l.chain.last();
        const QList<int> ids = l.idsByBlock.last();
        const int keep = int(ids.size()) / 2;
        QFile f(dbPath);
        f.open(QIODevice::ReadWrite);
        // Keeps the 6-byte block header, keep whole records and half of the next record. With 9
        // IDs in the last block, keep is 4 and the five IDs from index 4 on are lost.
        f.resize(blockOffset(l, block) + 6 + int64_t(keep) * l.recordSize + l.recordSize / 2);
        made = {8962, db, block, {}};
        for (int i = keep; i < ids.size(); ++i)
            made.lostIds.insert(ids[i]);
        break;
    }
    case Damage::ChainLoop: {
        QByteArray bytes = readFile(dbPath);
        const int last = l.chain.last();
        // Rewrites the first two bytes of the last block to the number of the second block in the
        // chain, so following the chain loops back. The chain needs at least two blocks.
        setLe16(bytes, int(blockOffset(l, last)), l.chain[1]);
        writeFile(dbPath, bytes);
        made = {8962, db, last, {}};
        break;
    }
    case Damage::StaleIndex: {
        const QString px = TableFile::companionPath(dbPath, QStringLiteral("PX"));
        QFile::remove(px);
        // The index saved before the last five inserts replaces the current one; the block is
        // unknown, hence -1.
        QFile::copy(dbPath + QStringLiteral(".oldpx"), px);
        made = {12034, fileName(dbPath, QStringLiteral("PX")), -1, {}};
        break;
    }
    case Damage::MissingIndex:
        // Block 0 marks the file as a whole.
        QFile::remove(TableFile::companionPath(dbPath, QStringLiteral("PX")));
        made = {12034, fileName(dbPath, QStringLiteral("PX")), 0, {}};
        break;
    case Damage::WrongValidityCounter: {
        const QString val = TableFile::companionPath(dbPath, QStringLiteral("VAL"));
        QByteArray bytes = readFile(val);
        // Adds one to the first byte of the .VAL, wrapping 255 to 0 through uint8_t, so it no
        // longer matches the table.
        bytes[0] = char(uint8_t(bytes[0]) + 1);
        writeFile(val, bytes);
        made = {10038, fileName(dbPath, QStringLiteral("VAL")), 0, {}};
        break;
    }
    case Damage::AutoIncrementBelowRecords: {
        QByteArray bytes = readFile(dbPath);
        // Together with the next line, writes 1 as a 32-bit little-endian value at 0x49, below the
        // autoincrement values the records already hold.
        bytes[0x49] = 1;
        bytes[0x4A] = bytes[0x4B] = bytes[0x4C] = 0;
        writeFile(dbPath, bytes);
        made = {8961, db, 0, {}};
        break;
    }
    case Damage::BadMemoReference: {
        // The first record with a memo in the .MB: its locator now names the header block.
        TableFile t;
        t.open(dbPath, TableFile::OpenMode::ReadOnly);
        int index = 0;
        // Finds the first ID that is a multiple of seven, whose memo noteFor made long.
        while (index < t.recordCount() && t.value(index, 0).toInt() % 7 != 0)
            ++index;
        const TableFile::Location at = t.locationOf(index);
        const FieldDef note = t.fields()[2];
        // Closed before the file's bytes are read and rewritten.
        t.close();
        QByteArray bytes = readFile(dbPath);
        // The locator sits in the last 10 bytes of the memo field: the block's offset, plus its
        // 6-byte header, plus slot × recordSize, plus the field's offset, plus its size, minus 10.
        const qsizetype locatorAt = blockOffset(l, at.block) + 6 + int64_t(at.slot) * l.recordSize + note.offset + note.size - 10;
        bytes[locatorAt] = char(0xFF);
        bytes[locatorAt + 1] = 0x10;
        bytes[locatorAt + 2] = 0x7F;
        bytes[locatorAt + 3] = 0;
        writeFile(dbPath, bytes);
        made = {8963, fileName(dbPath, QStringLiteral("MB")), -1, {}};
        break;
    }
    case Damage::Version4Header: {
        QByteArray bytes = readFile(dbPath);
        // Sets the version byte at 0x39 to 4.
        bytes[0x39] = 4;
        writeFile(dbPath, bytes);
        made = {8961, db, 0, {}};
        break;
    }
    }
    return made;
}

} // namespace DamagedTables
