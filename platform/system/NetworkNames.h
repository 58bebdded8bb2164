#pragma once
// Names of this computer and of paths as other computers see them.

#include <QString>

namespace hv::sys {

// The universal form of `path`: a path on a network mount (cifs, smb3, smbfs, nfs, nfs4)
// becomes //server/share/rest, taken from the mount table; any other path is made
// absolute and cleaned ("." and ".." resolved, doubled separators removed; symbolic
// links are kept as written).
QString universalName(const QString &path,
                      const QString &mountInfoFile = QStringLiteral("/proc/self/mountinfo"));

// This computer's name (its host name); empty when the system cannot tell.
QString computerName();

} // namespace hv::sys
