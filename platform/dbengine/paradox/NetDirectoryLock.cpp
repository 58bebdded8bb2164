/*
 * Claims a data folder's control file for one net file folder, using open-file-description locks
 * on two bytes of that file. acquire holds an exclusive lock on byte 1 while it reads the folder
 * name stored in the file and checks whether anyone holds byte 0. It refuses with NetFileConflict
 * when another held name differs. Otherwise it writes its own name when the file is empty or
 * unheld, then takes a shared lock on byte 0 and drops byte 1. The descriptor stays open in m_fd
 * to keep that shared lock until release or destruction closes it.
 */
#include "platform/dbengine/paradox/NetDirectoryLock.h"

#include "platform/dbengine/paradox/ParadoxError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace hv::paradox {

namespace {

// Locks or unlocks one byte at `start`; an open-file-description lock belongs to this descriptor
// rather than to the process. An interrupted wait is retried, and any other failure returns false.
bool ofdLock(int fd, short type, off_t start, bool wait)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = 1;
    while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// A blank folder gives an empty string, which acquire treats as compatible with any. Otherwise the
// canonical path is used, or the absolute path when canonicalFilePath is empty (the folder does
// not exist), so two spellings of one folder compare equal.
QString normalized(const QString &dir)
{
    if (dir.trimmed().isEmpty())
        return QString();
    const QFileInfo fi(dir);
    const QString canonical = fi.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? fi.absoluteFilePath() : canonical);
}

} // namespace

NetDirectoryLock::~NetDirectoryLock()
{
    release();
}

void NetDirectoryLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void NetDirectoryLock::acquire(const QString &dataDir, const QString &netFileDir)
{
    // Drops any earlier claim first, so one object holds at most one control file.
    release();
    QDir dir(dataDir);
    QString path = dir.filePath(controlFileName());
    // Reuses an existing control file whose name matches, even when its letter case on disk
    // differs from controlFileName.
    const QStringList existing = dir.entryList({controlFileName()}, QDir::Files | QDir::Hidden);
    if (!existing.isEmpty())
        path = dir.filePath(existing.first());
    const QString mine = normalized(netFileDir);

    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return; // a read-only folder: nobody can claim it either
    // Byte 1 serialises the check-and-claim; byte 0 is held by every user.
    ofdLock(fd, F_WRLCK, 1, true);
    // Only the first 4096 bytes are read; trimming removes the newline written below.
    char buf[4096];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    const QString named = n > 0 ? QString::fromUtf8(buf, int(n)).trimmed() : QString();
    bool othersHold = false;
    {
        struct flock fl;
        std::memset(&fl, 0, sizeof fl);
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = 1;
        if (::fcntl(fd, F_OFD_GETLK, &fl) == 0)
            othersHold = fl.l_type != F_UNLCK;
    }
    // Byte 1 is released before the throw so that other users' acquire calls are not left blocked.
    if (!named.isEmpty() && !mine.isEmpty() && named != mine && othersHold) {
        ofdLock(fd, F_UNLCK, 1, false);
        ::close(fd);
        throw ParadoxError(ErrorCode::NetFileConflict,
                           QStringLiteral("Directory is controlled by other .NET file. Directory: %1 File: %2")
                               .arg(QDir::toNativeSeparators(dataDir), named));
    }
    // Writes our name when the file names nobody, or names another folder that nobody holds any
    // more (the takeover); an empty net folder never writes. A failed write does not stop the
    // claim.
    if (!mine.isEmpty() && (named.isEmpty() || (named != mine && !othersHold))) {
        const QByteArray text = mine.toUtf8() + '\n';
        if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.constData(), size_t(text.size()), 0) == text.size())
            ::fdatasync(fd);
    }
    // The shared byte-0 lock is taken before byte 1 is released, so no other acquire can see the
    // file unheld in between.
    ofdLock(fd, F_RDLCK, 0, false);
    ofdLock(fd, F_UNLCK, 1, false);
    m_fd = fd;
}

} // namespace hv::paradox
