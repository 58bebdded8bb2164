/*
 * Finds the engine library through a registry value and patches one byte of it in place.
 * RepairEngineFile refuses the file when another process has it open or mapped (FileOpenElsewhere
 * scans /proc) or holds a conflicting lock. Otherwise it reads the whole file, looks for
 * kEngineFaultSequence, and writes kEngineFaultPatchByte at kEngineFaultPatchOffset past the
 * match. It keeps the access and modification times, and the returned TEngineRepair says which
 * step ended it.
 */
#include "library/tarn/EngineFileRepair.h"

#include "platform/system/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace hv::tarn {

namespace {

// Closes a descriptor on every path.
struct FileHandle {
    int fd = -1;
    ~FileHandle()
    {
        // A value of -1 means no descriptor, so a failed open closes nothing.
        if (fd >= 0)
            ::close(fd);
    }
};

bool sameFile(const struct stat &a, dev_t dev, ino_t ino)
{
    return a.st_dev == dev && a.st_ino == ino;
}

// A line of /proc/<pid>/maps names the device as "major:minor" (hex) and the inode.
bool mapsName(const QByteArray &maps, dev_t dev, ino_t ino)
{
    // Device 8:1 becomes "08:01" and inode 1234 becomes "1234"; simplified collapses the runs of
    // spaces so field positions are stable.
    const QByteArray wanted = QByteArray::number(major(dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(minor(dev), 16).rightJustified(2, '0');
    const QByteArray inode = QByteArray::number(quint64(ino));
    for (const QByteArray &line : maps.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Field 3 is the device and field 4 the inode; anonymous mappings carry inode 0.
        if (fields.size() >= 5 && fields.at(3) == wanted && fields.at(4) == inode)
            return true;
    }
    return false;
}

} // namespace

QString EngineFilePath()
{
    std::optional<QString> dllPath = hv::sys::registryString(
        QStringLiteral("HKEY_LOCAL_MACHINE"), QStringLiteral("Software\\Borland\\Database Engine"),
        QStringLiteral("DLLPATH"));
    // A missing or empty value gives an empty path, which RepairEngineFile reports as NoEngine.
    if (!dllPath || dllPath->isEmpty())
        return QString();
    QString folder = *dllPath;
    // "C:\BDE\" becomes "C:\BDE" before the file name is appended.
    if (folder.endsWith(u'\\') || folder.endsWith(u'/'))
        folder.chop(1);
    return folder + QStringLiteral("/IDAPI32.DLL");
}

bool FileOpenElsewhere(const QString &file)
{
    struct stat target {};
    // A file that cannot be stat'ed is reported as not open elsewhere.
    if (::stat(QFile::encodeName(file).constData(), &target) != 0)
        return false;
    const QString self = QString::number(::getpid());
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // This skips this process and non-numeric entries such as "self".
        if (pid == self || pid.isEmpty() || !pid.front().isDigit())
            continue;
        // Another user's processes cannot be looked into; their files are theirs.
        const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
        // Each entry is a link, and stat follows it; device and inode are compared rather than
        // paths, so a renamed or hard-linked file still matches.
        for (const QString &fd : QDir(fdDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat open {};
            if (::stat(QFile::encodeName(fdDir + u'/' + fd).constData(), &open) == 0
                && sameFile(open, target.st_dev, target.st_ino))
                return true;
        }
        // The maps file catches a file that is mapped but has no descriptor open for it.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        if (maps.open(QIODevice::ReadOnly) && mapsName(maps.readAll(), target.st_dev, target.st_ino))
            return true;
    }
    return false;
}

TEngineRepair RepairEngineFile(const QString &file)
{
    const QByteArray name = QFile::encodeName(file);
    struct stat before {};
    // NoEngine covers an empty path, a missing file and anything that is not a regular file.
    if (file.isEmpty() || ::stat(name.constData(), &before) != 0 || !S_ISREG(before.st_mode))
        return TEngineRepair::NoEngine;
    if (FileOpenElsewhere(file))
        return TEngineRepair::InUse;

    // Reading must not move the last-access time of a file that stays as it is.
    FileHandle handle;
    handle.fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOATIME);
    // O_NOATIME fails with EPERM on a file the caller does not own, so the open is retried without
    // it.
    if (handle.fd < 0 && errno == EPERM)
        handle.fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (handle.fd < 0)
        return TEngineRepair::Unreadable;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // A zero start and length lock the whole file without waiting; a conflicting lock means InUse.
    // The lock belongs to this open description and ends when the handle closes.
    if (::fcntl(handle.fd, F_OFD_SETLK, &lock) != 0)
        return errno == EAGAIN || errno == EACCES ? TEngineRepair::InUse : TEngineRepair::Unreadable;
    // Taken under the lock, this gives the size to read and the times to restore.
    struct stat times {};
    if (::fstat(handle.fd, &times) != 0)
        return TEngineRepair::Unreadable;

    QByteArray content;
    content.resize(times.st_size);
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t got = ::pread(handle.fd, content.data() + done, size_t(content.size() - done), done);
        // EINTR is retried; a zero read before the end means the file shrank, which is reported as
        // Unreadable.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return TEngineRepair::Unreadable;
        done += got;
    }

    // Index 0 is the access time and index 1 the modification time, as futimens expects.
    const struct timespec kept[2] = {times.st_atim, times.st_mtim};
    const qsizetype at = content.indexOf(kEngineFaultSequence);
    if (at < 0) {
        // Without O_NOATIME (a file of another owner) the read may have moved it.
        struct stat after {};
        if (::fstat(handle.fd, &after) == 0
            && (after.st_atim.tv_sec != kept[0].tv_sec || after.st_atim.tv_nsec != kept[0].tv_nsec))
            ::futimens(handle.fd, kept);
        return TEngineRepair::NotFound;
    }
    const char patch = kEngineFaultPatchByte;
    // The byte is forced to disk with fsync before Patched is reported.
    if (::pwrite(handle.fd, &patch, 1, off_t(at + kEngineFaultPatchOffset)) != 1
        || ::fsync(handle.fd) != 0)
        return TEngineRepair::Unreadable;
    // Both times are put back, so the patch leaves no new modification time.
    if (::futimens(handle.fd, kept) != 0)
        return TEngineRepair::Unreadable;
    return TEngineRepair::Patched;
}

} // namespace hv::tarn
