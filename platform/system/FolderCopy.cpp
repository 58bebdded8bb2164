#include "platform/system/FolderCopy.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace hv::sys {
namespace {

constexpr char kTemporaryPrefix[] = ".hvcopy-";
constexpr int kTemporaryRandom = 6;

// Closes a descriptor on every path.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

bool setLock(int fd, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool writeAll(int fd, const char *p, ssize_t left)
{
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

// Copies the whole of `in` to `out`: in the kernel where the file systems allow it,
// else through a buffer. errno is set when it fails.
bool copyContent(int in, int out)
{
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        if (n > 0)
            continue;
        if (n == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP
            || errno == EBADF || errno == ETXTBSY)
            break;
        return false;
    }
    // Whatever copy_file_range wrote stays; go on from the current offsets.
    static constexpr size_t bufferSize = 256 * 1024;
    std::unique_ptr<char[]> buffer(new char[bufferSize]);
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), bufferSize);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!writeAll(out, buffer.get(), n))
            return false;
    }
}

// Opens `path` (relative to `base`) as a folder without leaving `base`: symbolic links
// are followed only while they stay beneath it.
int openBeneath(int base, const QByteArray &path)
{
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, base, path.constData(), &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS)
        return int(fd);
    // A kernel without openat2: take the path apart and follow no link at all.
    int current = ::fcntl(base, F_DUPFD_CLOEXEC, 0);
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            ::close(current);
            errno = EXDEV;
            return -1;
        }
        const int next = ::openat(current, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int e = errno;
        ::close(current);
        if (next < 0) {
            errno = e;
            return -1;
        }
        current = next;
    }
    return current;
}

QByteArray randomTemporaryName()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name(kTemporaryPrefix);
    for (int i = 0; i < kTemporaryRandom; ++i)
        name.append(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return name;
}

// A destination that exists and is read-only gets its owner's write bit, on the file
// itself: never through a symbolic link, and not when another hard link (perhaps
// outside the folder) shares the file. A failure here is not the copy's: the rename
// replaces the file whatever its bits.
void clearReadOnly(int dirFd, const QByteArray &name)
{
    struct stat st {};
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
        || (st.st_mode & S_IWUSR) || st.st_nlink != 1)
        return;
    Fd fd(::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (fd.fd < 0 || ::fstat(fd.fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)
        return;
    ::fchmod(fd.fd, (opened.st_mode | S_IWUSR) & 07777);
}

} // namespace

FolderCopy::FolderCopy(const QString &folder)
{
    m_folderFd = ::open(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0)
        m_openError = errno;
}

FolderCopy::~FolderCopy()
{
    for (Staged &staged : m_staged)
        abandon(staged);
    for (const int fd : std::as_const(m_dirs))
        if (fd != m_folderFd)
            ::close(fd);
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

bool FolderCopy::isTemporaryName(const QByteArray &name)
{
    return name.size() == qsizetype(sizeof kTemporaryPrefix - 1 + kTemporaryRandom)
        && name.startsWith(kTemporaryPrefix);
}

int FolderCopy::subfolder(const QString &relative, int *error)
{
    if (relative.isEmpty())
        return m_folderFd;
    const auto found = m_dirs.constFind(relative);
    if (found != m_dirs.constEnd())
        return *found;
    const int fd = openBeneath(m_folderFd, QFile::encodeName(relative));
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    m_dirs.insert(relative, fd);
    return fd;
}

void FolderCopy::abandon(Staged &staged)
{
    if (staged.fd >= 0) {
        ::unlinkat(staged.dirFd, staged.temporary.constData(), 0);
        ::close(staged.fd);
        staged.fd = -1;
    }
}

bool FolderCopy::stage(const QString &source, const QString &name, bool failIfExists, int id, int *error)
{
    int ignored = 0;
    if (!error)
        error = &ignored;
    const auto fail = [error](int e) {
        *error = e;
        return false;
    };
    if (!isOpen())
        return fail(m_openError);

    // The destination: folder part resolved beneath ours, and a plain last part.
    const qsizetype slash = name.lastIndexOf(u'/');
    const QString folderPart = slash < 0 ? QString() : name.left(slash);
    const QByteArray base = QFile::encodeName(name.mid(slash + 1));
    if (source.isEmpty() || base.isEmpty() || name.startsWith(u'/'))
        return fail(ENOENT);
    if (base == "." || base == ".." || name.split(u'/').contains(QStringLiteral("..")))
        return fail(EINVAL);

    // The source: checked before it is opened, so that a FIFO never blocks the copy and
    // a device is never opened; checked again on the open file, which is what is read.
    const QByteArray sourcePath = QFile::encodeName(source);
    struct stat st {};
    if (::stat(sourcePath.constData(), &st) != 0)
        return fail(errno);
    if (S_ISDIR(st.st_mode))
        return fail(EISDIR);
    if (!S_ISREG(st.st_mode))
        return fail(EINVAL);
    Fd in(::open(sourcePath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (in.fd < 0)
        return fail(errno);
    if (::fstat(in.fd, &st) != 0)
        return fail(errno);
    if (!S_ISREG(st.st_mode))
        return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);

    const int dirFd = subfolder(folderPart, error);
    if (dirFd < 0)
        return false;
    struct stat target {};
    if (::fstatat(dirFd, base.constData(), &target, AT_SYMLINK_NOFOLLOW) == 0) {
        if (failIfExists)
            return fail(EEXIST);
        if (S_ISDIR(target.st_mode))
            return fail(EISDIR);
        clearReadOnly(dirFd, base);
    } else if (errno != ENOENT) {
        return fail(errno);
    }

    Staged staged;
    staged.id = id;
    staged.dirFd = dirFd;
    staged.name = base;
    staged.failIfExists = failIfExists;
    for (int attempt = 0; attempt < 100 && staged.fd < 0; ++attempt) {
        staged.temporary = randomTemporaryName();
        staged.fd = ::openat(dirFd, staged.temporary.constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (staged.fd < 0 && errno != EEXIST)
            return fail(errno);
    }
    if (staged.fd < 0)
        return fail(EEXIST);
    // Locked at once: a program cleaning up interrupted copies leaves this one alone.
    // File systems without such locks leave it unlocked, and cleaning up then leaves
    // every temporary file alone, as it cannot take their locks either.
    setLock(staged.fd, F_WRLCK);

    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!copyContent(in.fd, staged.fd) || ::fchmod(staged.fd, st.st_mode & 0777) != 0
        || ::futimens(staged.fd, times) != 0) {
        const int e = errno;
        abandon(staged);
        return fail(e);
    }
    m_staged.append(staged);
    return true;
}

QList<FolderCopy::Failure> FolderCopy::commit()
{
    QList<Failure> failures;
    QList<Staged> staged;
    staged.swap(m_staged);
    const auto failed = [&](Staged &s, int error) {
        failures.append({s.id, error});
        abandon(s);
    };

    // Sync: one file on its own; several through their file systems in one call each
    // (one journal commit instead of one per file). A file system that cannot say
    // falls back to the files one by one.
    QSet<dev_t> synced;
    bool each = staged.size() == 1;
    if (!each) {
        for (const Staged &s : std::as_const(staged)) {
            struct stat st {};
            if (::fstat(s.fd, &st) != 0 || synced.contains(st.st_dev))
                continue;
            if (::syncfs(s.fd) != 0) {
                each = true;
                break;
            }
            synced.insert(st.st_dev);
        }
    }
    if (each) {
        for (Staged &s : staged)
            if (s.fd >= 0 && ::fdatasync(s.fd) != 0)
                failed(s, errno);
    }

    QSet<int> changedDirs;
    for (Staged &s : staged) {
        if (s.fd < 0)
            continue;
        const int renamed = ::renameat2(s.dirFd, s.temporary.constData(), s.dirFd, s.name.constData(),
                                        s.failIfExists ? RENAME_NOREPLACE : 0);
        if (renamed != 0) {
            failed(s, errno);
            continue;
        }
        ::close(s.fd); // the lock goes with it, after the name did
        s.fd = -1;
        changedDirs.insert(s.dirFd);
    }
    // The renames themselves reach the disk with their folders.
    for (const int dirFd : std::as_const(changedDirs))
        ::fsync(dirFd);
    return failures;
}

int FolderCopy::removeInterruptedCopies(const QString &subfolderName)
{
    int error = 0;
    const int dirFd = subfolder(subfolderName, &error);
    if (dirFd < 0)
        return 0;
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return 0;
    }
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!isTemporaryName(name))
            continue;
        Fd fd(::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A copy still running holds its write lock; ours would conflict with it.
        if (!setLock(fd.fd, F_RDLCK))
            continue;
        if (::unlinkat(dirFd, name.constData(), 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace hv::sys
