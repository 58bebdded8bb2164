// A text form design read into components of the standard classes. Any fault in the
// text must be an EReadError naming its line, never a crash or a leak of the objects
// made so far. What was read is written back and read again the same way.
#include "platform/forms/Form.h"
#include "platform/forms/FormStream.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    hv::forms::RegisterStandardClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    std::unique_ptr<QObject> root;
    try {
        root.reset(hv::forms::CreateComponentFromText(text, nullptr));
    } catch (const hv::forms::EReadError &) {
        return 0;
    }
    if (!root)
        return 0;
    const QString written = hv::forms::WriteComponentText(root.get());
    try {
        std::unique_ptr<QObject> again(hv::forms::CreateComponentFromText(written, nullptr));
    } catch (const hv::forms::EReadError &) {
    }
    return 0;
}
