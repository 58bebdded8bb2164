// A server's UpdateList.ini as the launcher reads it: its section names are the files
// to keep current. Whatever the list holds, every entry that IsSafeEntry() accepts
// names a file inside the folder, and the client program comes last.
#include "netlink/LinkUpdate.h"

#include "FuzzFolder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTemporaryDir &dir = fuzzFolder("fuzz_updatelist");
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!writeFuzzFile(dir.filePath(QStringLiteral("UpdateList.ini")), bytes))
        return 0;
    const QStringList entries = hv::link::UpdateEntries(dir.path(), QStringLiteral("PayClient"));
    if (entries.isEmpty() || entries.last() != QLatin1String("PayClient"))
        __builtin_trap();
    for (const QString &entry : entries) {
        if (!hv::link::IsSafeEntry(entry))
            continue;
        // A safe entry stays inside the folder once joined to it.
        const QString joined = QDir::cleanPath(dir.path() + QLatin1Char('/')
                                               + QString(entry).replace(QLatin1Char('\\'), QLatin1Char('/')));
        if (!joined.startsWith(dir.path() + QLatin1Char('/')) && joined != dir.path())
            __builtin_trap();
    }
    return 0;
}
