#include "platform/system/SharedFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace hv::sys {

namespace {

// Time stamps move with the kernel's clock tick, and files on shares carry the time of
// another machine, at a resolution as coarse as two seconds.
constexpr qint64 kSettleNs = 2'000'000'000;

qint64 nanoseconds(const struct timespec &t)
{
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Creates a new file beside `target` with a name of its own. The name keeps within the
// 255-byte limit of a file name whatever the target's length.
int createTemporary(const QByteArray &folder, const QByteArray &name, QByteArray &path)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QByteArray stem = name.left(200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray suffix(8, '\0');
        for (char &c : suffix)
            c = kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
        path = folder + "/." + stem + '.' + suffix;
        // 0666 less the umask, as for any new file; an existing file's mode is set
        // explicitly afterwards.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool rewriteInPlace(const QByteArray &target, const QByteArray &data, struct stat *written)
{
    const int fd = ::open(target.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    if (ok && written)
        ok = ::fstat(fd, written) == 0;
    const int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok)
        return false;
    errno = ok ? 0 : error;
    return ok;
}

} // namespace

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

qint64 currentTimeNs()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

FileStamp FileStamp::fromStat(const struct stat &st, qint64 takenAtNs)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.size = qint64(st.st_size);
    stamp.modifiedNs = nanoseconds(st.st_mtim);
    stamp.changedNs = nanoseconds(st.st_ctim);
    // A change of the content moves the modification time; a change that moves only the
    // change time (permissions, owner) leaves the content as it was read.
    stamp.settled = stamp.modifiedNs < takenAtNs - kSettleNs;
    return stamp;
}

FileStamp FileStamp::missing(qint64 takenAtNs)
{
    Q_UNUSED(takenAtNs);
    FileStamp stamp;
    // A file that is not there cannot change unseen: its creation makes it exist.
    stamp.settled = true;
    return stamp;
}

FileStamp FileStamp::ofPath(const QByteArray &nativePath)
{
    const qint64 now = currentTimeNs();
    struct stat st {};
    if (::stat(nativePath.constData(), &st) != 0)
        return missing(now);
    return fromStat(st, now);
}

bool FileStamp::unchangedIn(const FileStamp &now) const
{
    if (!settled)
        return false;
    if (!exists || !now.exists)
        return exists == now.exists;
    return device == now.device && inode == now.inode && size == now.size
        && modifiedNs == now.modifiedNs && changedNs == now.changedNs;
}

QString resolveSymLinks(const QString &path)
{
    QString current = path;
    // The kernel gives up after 40 links; so do we, and the write then fails there.
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        const QString target = info.symLinkTarget();
        if (target.isEmpty())
            return current;
        current = target;
    }
    return current;
}

bool readWholeFile(int fd, QByteArray &data)
{
    data.clear();
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        data.append(buffer, n);
    }
}

bool replaceFileContent(const QString &target, const QByteArray &data, const struct stat *existing,
                        FolderSync folderSync, struct stat *written)
{
    const QFileInfo info(target);
    const QByteArray path = QFile::encodeName(target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray name = QFile::encodeName(info.fileName());

    QByteArray temporary;
    const int fd = createTemporary(folder, name, temporary);
    if (fd < 0) {
        if (existing && (errno == EACCES || errno == EPERM))
            // The folder does not let us create a file beside it, but the file itself
            // may be writable.
            return rewriteInPlace(path, data, written);
        return false;
    }
    bool ok = writeAll(fd, data);
    if (ok && existing) {
        ok = ::fchmod(fd, existing->st_mode & 07777) == 0;
        if (ok && (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid())
            && ::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
            // Only the administrator may give a file away; the file then belongs to
            // the writer, as when a program rewrites a file it did not create.
        }
    }
    ok = ok && ::fsync(fd) == 0;
    if (ok && written)
        ok = ::fstat(fd, written) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.constData(), path.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        errno = error;
        return false;
    }
    if (folderSync == FolderSync::Yes)
        syncFolder(QFile::decodeName(folder));
    return true;
}

} // namespace hv::sys
