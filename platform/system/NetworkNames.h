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

// True for a path in universal form: //server/share/... (or \\server\share\...).
bool isUniversalName(const QString &path);

// The reverse of universalName(), from the same mount table: //server/share/rest (either
// separator) becomes the local path under the mount point of that share, so that a name
// stored on one start opens on the next. Server and share names ignore letter case, as
// SMB and host names do; the rest of the path is taken as written. When several mounts
// serve the share, the one that names the longest part of the path wins, and a mount
// hidden below another mount is not used. A universal name whose share is not mounted
// comes back unchanged (it names nothing that exists, so the caller's existence check
// fails as for any missing path); any other path comes back unchanged as well.
QString localPath(const QString &path,
                  const QString &mountInfoFile = QStringLiteral("/proc/self/mountinfo"));

// This computer's name (its host name); empty when the system cannot tell.
QString computerName();

} // namespace hv::sys
