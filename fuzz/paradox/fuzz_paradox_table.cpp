// Opens a Paradox table made of untrusted bytes: the input is split into a .DB, a .PX
// and a .MB file (two 4-byte little-endian lengths, then the three parts); the table is
// opened, every record and value read, and with the .PX checked. Any failure must be a
// ParadoxError, never a crash or an out-of-bounds read.

#include "platform/dbengine/paradox/ParadoxError.h"
#include "platform/dbengine/paradox/TableFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

using namespace hv::paradox;

static void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    if (size < 8)
        return 0;
    const uint32_t dbLength = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16;
    const uint32_t pxLength = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16;
    const QByteArray all(reinterpret_cast<const char *>(data + 8), qsizetype(size - 8));
    const QByteArray db = all.left(dbLength);
    const QByteArray px = all.mid(db.size(), pxLength);
    const QByteArray mb = all.mid(db.size() + px.size());
    const QString path = QDir(dir.path()).filePath(QStringLiteral("FUZZ.DB"));
    writeFile(path, db);
    writeFile(QDir(dir.path()).filePath(QStringLiteral("FUZZ.PX")), px);
    writeFile(QDir(dir.path()).filePath(QStringLiteral("FUZZ.MB")), mb);
    try {
        TableFile t;
        t.open(path, TableFile::OpenMode::Inspect);
        for (int r = 0; r < t.recordCount(); ++r)
            for (int f = 0; f < t.fields().size(); ++f) {
                try {
                    t.value(r, f);
                } catch (const ParadoxError &) {
                }
            }
        t.primaryIndexMatches();
    } catch (const ParadoxError &) {
    }
    return 0;
}
