#pragma once

#include <QString>

#include <optional>

namespace hv::sys {

// Bytes free for the calling user on the file system that holds `path`; nullopt when
// the system cannot tell (for example, the path does not exist).
std::optional<quint64> freeBytes(const QString &path);

} // namespace hv::sys
