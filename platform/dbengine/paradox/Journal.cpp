#include "platform/dbengine/paradox/Journal.h"

#include "platform/dbengine/paradox/ParadoxError.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace hv::paradox {

namespace {

const char Magic[8] = {'H', 'V', 'P', 'X', 'J', 'N', 'L', '1'};

void append64(QByteArray &out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.append(char(v >> (8 * i)));
}

void append32(QByteArray &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char(v >> (8 * i)));
}

uint64_t read64(const char *p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | uint8_t(p[i]);
    return v;
}

uint32_t read32(const char *p)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(p[i]);
    return v;
}

uint32_t checksum(const char *p, qsizetype n)
{
    uint32_t h = 2166136261u;
    for (qsizetype i = 0; i < n; ++i) {
        h ^= uint8_t(p[i]);
        h *= 16777619u;
    }
    return h;
}

[[noreturn]] void fail(const QString &what)
{
    throw ParadoxError(ErrorCode::WriteFailure,
                       QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno))));
}

void writeAll(int fd, const char *data, qsizetype length, int64_t offset)
{
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(length), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("Write failed"));
        }
        data += n;
        length -= n;
        offset += n;
    }
}

int64_t fileSize(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        fail(QStringLiteral("Cannot stat file"));
    return int64_t(st.st_size);
}

QByteArray readJournal(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool valid(const QByteArray &j)
{
    if (j.size() < 16 || std::memcmp(j.constData(), Magic, 8) != 0)
        return false;
    return read32(j.constData() + j.size() - 4) == checksum(j.constData(), j.size() - 4);
}

} // namespace

void Journal::commit(const QString &journalPath, const std::vector<int> &fds,
                     const std::vector<Write> &writes, bool sync)
{
    if (writes.empty())
        return;
    // Old lengths of every touched file, and the old bytes under each write.
    std::map<int, int64_t> oldSizes;
    for (const Write &w : writes)
        if (!oldSizes.count(w.file))
            oldSizes[w.file] = fileSize(fds[size_t(w.file)]);

    QByteArray j(Magic, 8);
    append32(j, uint32_t(writes.size()));
    for (const Write &w : writes) {
        const int64_t old = oldSizes[w.file];
        QByteArray before;
        if (w.offset < old) {
            before.resize(qsizetype(qMin<int64_t>(w.bytes.size(), old - w.offset)));
            const ssize_t n = ::pread(fds[size_t(w.file)], before.data(), size_t(before.size()), off_t(w.offset));
            if (n < 0)
                fail(QStringLiteral("Read failed"));
            before.resize(n);
        }
        j.append(char(w.file));
        append64(j, uint64_t(old));
        append64(j, uint64_t(w.offset));
        append32(j, uint32_t(before.size()));
        j.append(before);
    }
    append32(j, checksum(j.constData(), j.size()));

    const QByteArray native = QFile::encodeName(journalPath);
    const int jfd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (jfd < 0)
        fail(QStringLiteral("Cannot open journal %1").arg(journalPath));
    try {
        if (::ftruncate(jfd, 0) != 0)
            fail(QStringLiteral("Cannot empty journal"));
        writeAll(jfd, j.constData(), j.size(), 0);
        if (sync && ::fdatasync(jfd) != 0)
            fail(QStringLiteral("Cannot sync journal"));

        std::map<int, bool> touched;
        for (const Write &w : writes) {
            writeAll(fds[size_t(w.file)], w.bytes.constData(), w.bytes.size(), w.offset);
            touched[w.file] = true;
        }
        if (sync)
            for (const auto &t : touched)
                if (::fdatasync(fds[size_t(t.first)]) != 0)
                    fail(QStringLiteral("Cannot sync table file"));

        if (::ftruncate(jfd, 0) != 0)
            fail(QStringLiteral("Cannot empty journal"));
        if (sync)
            ::fdatasync(jfd);
    } catch (...) {
        ::close(jfd);
        throw;
    }
    ::close(jfd);
}

bool Journal::pending(const QString &journalPath)
{
    return valid(readJournal(journalPath));
}

bool Journal::recover(const QString &journalPath, const std::vector<int> &fds)
{
    const QByteArray j = readJournal(journalPath);
    if (!valid(j)) {
        if (!j.isEmpty())
            QFile::resize(journalPath, 0); // never completed: the files were not touched
        return false;
    }
    const char *p = j.constData() + 8;
    const char *end = j.constData() + j.size() - 4;
    const uint32_t count = read32(p);
    p += 4;
    std::map<int, int64_t> oldSizes;
    for (uint32_t i = 0; i < count && p + 21 <= end; ++i) {
        const int file = uint8_t(p[0]);
        const int64_t oldSize = int64_t(read64(p + 1));
        const int64_t offset = int64_t(read64(p + 9));
        const uint32_t len = read32(p + 17);
        p += 21;
        if (p + len > end || file >= int(fds.size()))
            break;
        writeAll(fds[size_t(file)], p, len, offset);
        p += len;
        oldSizes[file] = oldSize;
    }
    for (const auto &s : oldSizes) {
        if (::ftruncate(fds[size_t(s.first)], off_t(s.second)) != 0)
            fail(QStringLiteral("Cannot restore file length"));
        ::fdatasync(fds[size_t(s.first)]);
    }
    QFile::resize(journalPath, 0);
    return true;
}

} // namespace hv::paradox
