// The access code's file: whatever it holds, reading it gives a code or nothing, never
// a crash, and a file that is not a record as the tool writes it matches nothing.
#include "netlink/AccessCode.h"

#include "FuzzFolder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace hv::netlink;
    QTemporaryDir &dir = fuzzFolder("fuzz_accesscode");
    const QString path = dir.filePath(QStringLiteral("HalvernNetLink.access"));
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!writeFuzzFile(path, bytes))
        return 0;
    const TAccessCode code = TAccessCode::Load(path);
    if (!code.IsValid() && code.Matches(QString()))
        __builtin_trap();
    if (code.IsValid() && !bytes.trimmed().startsWith("pbkdf2-sha256$"))
        __builtin_trap();
    return 0;
}
