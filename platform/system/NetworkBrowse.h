#pragma once
// Browsing the local network for the server picker: workgroups (domains) and the
// servers in them, through SMB browsing (libsmbclient).
//
// Each call waits at most `timeoutMs`; a lookup still running then is left to finish in
// the background and the call fails. Browsing uses the user's Samba client settings
// (/etc/samba/smb.conf and ~/.smb/smb.conf) and logs in anonymously.

#include <QString>
#include <QStringList>

#include <optional>

namespace hv::sys {

// Workgroups seen on the network; nullopt when there is no network to browse (no
// master browser answers) or the time ran out.
std::optional<QStringList> networkDomains(int timeoutMs = 8000);

// Servers of one workgroup, without leading slashes; nullopt as above.
std::optional<QStringList> networkServers(const QString &domain, int timeoutMs = 8000);

} // namespace hv::sys
