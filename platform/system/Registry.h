#pragma once
// A read-only stand-in for the system registry, for the few string values programs
// look up there.
//
// The values live in a UTF-8 profile file: the file named by the environment variable
// HALVERN_REGISTRY, else <user configuration folder>/halvern/registry.ini (for example
// ~/.config/halvern/registry.ini). Each section is a root and key path written with
// backslashes, each entry a value name:
//
//   [HKEY_LOCAL_MACHINE\Software\Borland\Database Engine]
//   DLLPATH=/opt/bde
//
// Section and value names ignore letter case. The root may also be written in its short
// form (HKLM, HKCU, HKCR, HKU, HKCC); either spelling finds the same section.

#include <QString>

#include <optional>

namespace hv::sys {

// The registry file in use (see above).
QString registryFilePath();

// The string value `valueName` of `key` under `root` ("HKEY_LOCAL_MACHINE" ...);
// nullopt when the file, the key or the value does not exist.
std::optional<QString> registryString(const QString &root, const QString &key, const QString &valueName);

} // namespace hv::sys
