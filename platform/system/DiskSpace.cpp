/*
 * Free space is computed from statvfs as the blocks available to unprivileged users times the
 * fragment size.
 */
#include "platform/system/DiskSpace.h"

#include <QFile>

#include <sys/statvfs.h>

namespace hv::sys {

std::optional<quint64> freeBytes(const QString &path)
{
    struct statvfs fs {};
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &fs) != 0)
        return std::nullopt;
    return quint64(fs.f_bavail) * quint64(fs.f_frsize);
}

} // namespace hv::sys
