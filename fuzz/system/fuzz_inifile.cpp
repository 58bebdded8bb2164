// Profile files are written by hand and by other programs. The input is split into a
// file and a value to write: the part before the first zero byte is the file.
#include "platform/system/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Every write is synced; on a memory file system that costs nothing.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/fuzz_inifile-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/fuzz_inifile-XXXXXX"));
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype zero = input.indexOf('\0');
    const QByteArray content = zero < 0 ? input : input.left(zero);
    const QString value = zero < 0 ? QString() : QString::fromUtf8(input.mid(zero + 1));

    const QString path = dir.filePath(QStringLiteral("fuzz.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(content);
    }
    TIniFile ini(path);
    const QStringList sections = ini.ReadSections();
    for (const QString &section : sections) {
        for (const QString &key : ini.ReadSection(section))
            ini.ReadString(section, key, QString());
        ini.ReadSectionValues(section);
    }
    const QString section = QStringLiteral("S");
    const bool had = ini.SectionExists(section);
    if (ini.WriteString(section, QStringLiteral("FuzzKey"), value)) {
        // The value adds no section, whatever it holds, and can be read back.
        if (ini.ReadSections().size() != sections.size() + (had ? 0 : 1))
            __builtin_trap();
        if (!ini.ValueExists(section, QStringLiteral("FuzzKey")))
            __builtin_trap();
    } else {
        __builtin_trap(); // a plain section and key can always be written here
    }
    if (!sections.isEmpty())
        ini.EraseSection(sections.last());
    return 0;
}
