// Animated cursor files come from the program's folder, where anyone may put one.
#include "platform/system/AniCursor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto cursor = hv::sys::readAniCursor(bytes)) {
        // Every step must name a frame and have a rate.
        for (int index : cursor->sequence)
            if (index < 0 || index >= cursor->frames.size())
                __builtin_trap();
        if (cursor->ratesJiffies.size() != cursor->sequence.size())
            __builtin_trap();
    }
    return 0;
}
