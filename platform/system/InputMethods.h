#pragma once
// Input methods of the desktop, read from IBus over D-Bus.
//
// The IBus bus is found through $IBUS_ADDRESS, then `ibus address`, then the address
// files under ~/.config/ibus/bus/. Every call fails cleanly (nullopt or false), and
// quickly, when no IBus daemon answers.

#include <QString>
#include <QStringList>

#include <optional>

namespace hv::sys {

struct InputMethod {
    QString name;        // engine name, e.g. "chewing"
    QString displayName; // long name shown to users, e.g. "Chewing"
};

// The input methods the user has enabled (IBus' active engines), in IBus' order.
std::optional<QList<InputMethod>> inputMethods();

// Display names of inputMethods().
std::optional<QStringList> inputMethodNames();

// The input method in use now; nullopt when it cannot be read.
std::optional<InputMethod> currentInputMethod();

// Switches to the input method with this engine or display name. False when there is
// no IBus or no such input method.
bool activateInputMethod(const QString &name);

// IBus' keyboard-layout engines ("xkb:us::eng") are plain layouts, not input methods.
bool isKeyboardLayout(const InputMethod &method);

// Switches to the system's default keyboard layout, taken to be the first keyboard
// layout among IBus' engines, or its first engine when it lists no layout. False
// without IBus.
bool activateDefaultKeyboardLayout();

} // namespace hv::sys
