// Opens a Paradox table made of untrusted bytes, read-only and for writing. The input:
//   bytes 0..2   length of the .DB part (little-endian)
//   byte  3      mode: bit 0 protects the table (its key set to the password "秘密"'s check
//                value, so that the blocks are unscrambled), bit 1 opens it for writing
//                (journal recovery, then an insert and a commit through the index),
//                bit 2 gives the rest after the .MB part to a pending journal
//   bytes 4..6   length of the .PX part
//   byte  7      unused
//   bytes 8..11  length of the .MB part
//   then the .DB, .PX and .MB parts; the rest is the .JNL (with bit 2).
// Every record and value is read by the engine and by the tolerant scanner. Any failure
// must be a ParadoxError, never a crash, a hang or an out-of-bounds read.

#include "FuzzTables.h"

#include "platform/dbengine/paradox/Encryption.h"
#include "platform/dbengine/paradox/ParadoxError.h"
#include "platform/dbengine/paradox/TableFile.h"
#include "platform/system/CodePage.h"

#include <QDir>
#include <cstdint>

using namespace hv::paradox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 12)
        return 0;
    const uint32_t dbLength = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16;
    const int mode = data[3];
    const uint32_t pxLength = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16;
    const uint32_t mbLength = uint32_t(data[8]) | uint32_t(data[9]) << 8 | uint32_t(data[10]) << 16;
    const QByteArray all(reinterpret_cast<const char *>(data + 12), qsizetype(size - 12));
    QByteArray db = all.left(dbLength);
    const QByteArray px = all.mid(db.size(), pxLength);
    const QByteArray mb = all.mid(db.size() + px.size(), mbLength);
    const QByteArray rest = all.mid(db.size() + px.size() + mb.size());
    const QByteArray password = hv::cp950::encode(QStringLiteral("秘密"));
    if ((mode & 1) && db.size() >= 0x60) {
        const uint32_t key = Encryption::checkValue(password);
        const int at = uint8_t(db[0x39]) >= 5 ? 0x5C : 0x25;
        for (int i = 0; i < 4; ++i)
            db[at + i] = char(key >> (8 * i));
    }
    const QString path = QDir(FuzzTables::folder()).filePath(QStringLiteral("FUZZ.DB"));
    FuzzTables::removeFamily(path);
    FuzzTables::writeFile(path, db);
    FuzzTables::writeFile(TableFile::companionPath(path, QStringLiteral("PX")), px);
    FuzzTables::writeFile(TableFile::companionPath(path, QStringLiteral("MB")), mb);
    if (mode & 4)
        FuzzTables::writeFile(TableFile::companionPath(path, QStringLiteral("JNL")), rest);

    FuzzTables::readEverything(path, password);
    if (mode & 2) {
        try {
            TableFile t;
            t.open(path, TableFile::OpenMode::Shared, {password});
            QByteArray r = t.blankRecord();
            for (int f = 0; f < t.fields().size(); ++f)
                t.setValue(r, f, QVariant(f + 1));
            t.insert(r);
            if (t.recordCount() > 1)
                t.remove(0);
            t.commit();
        } catch (const ParadoxError &) {
        }
        FuzzTables::readEverything(path, password);
    }
    return 0;
}
