// The table utility's verify on arbitrary table bytes. The input: bytes 0..2 the length
// of the .DB part (little-endian), then the .DB part, then the .PX. The verifier must
// answer (rows or a failure with an engine code), never crash or hang, and it must
// leave both files byte for byte as they were.
#include "platform/dbengine/TableUtility.h"
#include "platform/dbengine/VerifyCodes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    static QTemporaryDir folder;
    static QTemporaryDir privateFolder;
    const uint32_t dbLength = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16;
    const QByteArray all(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3));
    const QByteArray db = all.left(dbLength);
    const QByteArray px = all.mid(db.size());
    const QString path = QDir(folder.path()).filePath(QStringLiteral("FUZZ.DB"));
    const QString pxPath = QDir(folder.path()).filePath(QStringLiteral("FUZZ.PX"));
    writeFile(path, db);
    writeFile(pxPath, px);

    hv::db::SessionContext session;
    session.privateDir = privateFolder.path();
    session.passwords = [] { return QStringList(); };
    hv::db::TableUtility utility(session);
    const auto v = utility.verifyTable(path);
    if (!v.verified && v.failureCode == 0)
        std::abort();
    for (const hv::db::VerifyRow &r : v.rows)
        if (r.code <= 0)
            std::abort();
    if (readFile(path) != db || readFile(pxPath) != px)
        std::abort();
    return 0;
}
