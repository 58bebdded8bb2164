#include "platform/dbengine/paradox/LockFile.h"

#include "platform/dbengine/paradox/ParadoxError.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace hv::paradox {

namespace {

struct flock makeLock(short type, int64_t offset, int64_t length)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(length);
    fl.l_pid = 0; // required for OFD locks
    return fl;
}

} // namespace

LockFile::~LockFile()
{
    close();
}

void LockFile::open(const QString &path)
{
    close();
    const QByteArray native = QFile::encodeName(path);
    m_fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0)
        throw ParadoxError(ErrorCode::WriteFailure,
                           QStringLiteral("Cannot open lock file %1: %2")
                               .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    m_path = path;
}

void LockFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases every lock of this description
    m_fd = -1;
}

bool LockFile::tryLock(int64_t offset, Mode mode, int64_t length)
{
    struct flock fl = makeLock(mode == Mode::Shared ? F_RDLCK : F_WRLCK, offset, length);
    if (::fcntl(m_fd, F_OFD_SETLK, &fl) == 0)
        return true;
    if (errno == EAGAIN || errno == EACCES)
        return false;
    throw ParadoxError(ErrorCode::WriteFailure,
                       QStringLiteral("Lock on %1 failed: %2")
                           .arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
}

void LockFile::lock(int64_t offset, Mode mode, int64_t length)
{
    struct flock fl = makeLock(mode == Mode::Shared ? F_RDLCK : F_WRLCK, offset, length);
    while (::fcntl(m_fd, F_OFD_SETLKW, &fl) != 0) {
        if (errno != EINTR)
            throw ParadoxError(ErrorCode::WriteFailure,
                               QStringLiteral("Lock on %1 failed: %2")
                                   .arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

void LockFile::unlock(int64_t offset, int64_t length)
{
    struct flock fl = makeLock(F_UNLCK, offset, length);
    ::fcntl(m_fd, F_OFD_SETLK, &fl);
}

bool LockFile::isLockedElsewhere(int64_t offset, Mode mode, int64_t length) const
{
    struct flock fl = makeLock(mode == Mode::Shared ? F_RDLCK : F_WRLCK, offset, length);
    if (::fcntl(m_fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

uint64_t LockFile::generation() const
{
    unsigned char b[8] = {};
    if (::pread(m_fd, b, 8, GenerationOffset) != 8)
        return 0;
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | b[i];
    return v;
}

void LockFile::setGeneration(uint64_t value)
{
    unsigned char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<unsigned char>(value >> (8 * i));
    if (::pwrite(m_fd, b, 8, GenerationOffset) != 8)
        throw ParadoxError(ErrorCode::WriteFailure,
                           QStringLiteral("Cannot write lock file %1").arg(m_path));
}

} // namespace hv::paradox
