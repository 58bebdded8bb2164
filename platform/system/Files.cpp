/*
 * Provides POSIX-backed file checks, attributes, copying, listing and deletion. Failures return
 * false or an empty result and record the errno in a per-thread slot that lastError() reads. That
 * slot is never cleared on success, so it only describes the latest failure on the same thread. An
 * empty path is reported as ENOENT. copyFile goes through FolderCopy, staging the file and then
 * committing it.
 */
#include "platform/system/Files.h"

#include "platform/system/FolderCopy.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace hv::sys {
namespace {

// Per thread, so a failure on one thread does not overwrite the code another thread reads.
thread_local int t_lastError = 0;

bool fail(int error)
{
    t_lastError = error;
    return false;
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Greedy match that returns to the most recent `*` on a mismatch; that is enough for
// masks made only of `*` and `?` and needs no recursion.
bool wildcardMatch(const QString &name, const QString &mask)
{
    // Example: "abc.txt" against "*.t?t": the star absorbs "abc", then ".t", "x" through '?' and
    // "t" match, and the mask is used up, so the result is true. The comparison is
    // case-insensitive through case folding.
    qsizetype n = 0, m = 0, starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || (mask[m] != u'*' && mask[m].toCaseFolded() == name[n].toCaseFolded()))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (starM >= 0) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of a name, so "a*" matches "a".
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

} // namespace

bool fileExists(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(native(path).constData(), &st) != 0)
        return fail(path.isEmpty() ? ENOENT : errno);
    // A directory gives false without recording an error, since the stat call succeeded.
    return !S_ISDIR(st.st_mode);
}

bool pathExists(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(native(path).constData(), &st) != 0)
        return fail(path.isEmpty() ? ENOENT : errno);
    return true;
}

FileAttributes attributes(const QString &path)
{
    FileAttributes a;
    struct stat st {};
    if (path.isEmpty() || ::stat(native(path).constData(), &st) != 0) {
        fail(path.isEmpty() ? ENOENT : errno);
        return a;
    }
    a.exists = true;
    // A file counts as read-only only when no write bit is set for anyone.
    a.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    // Hidden means the name starts with a dot.
    a.hidden = QFileInfo(path).fileName().startsWith(u'.');
    a.directory = S_ISDIR(st.st_mode);
    return a;
}

bool setReadOnly(const QString &path, bool readOnly)
{
    struct stat st {};
    const QByteArray p = native(path);
    if (::stat(p.constData(), &st) != 0)
        return fail(errno);
    // Making a file read-only clears every write bit, but making it writable adds only the
    // owner's; the 07777 mask keeps the file-type bits out of chmod.
    const mode_t mode = readOnly ? (st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
    if (::chmod(p.constData(), mode & 07777) != 0)
        return fail(errno);
    return true;
}

bool copyFile(const QString &from, const QString &to, bool failIfExists)
{
    if (from.isEmpty() || to.isEmpty())
        return fail(ENOENT);
    const QFileInfo toInfo(to);
    // The copy is staged into the destination folder and only then committed; the error of the
    // first commit failure is reported.
    FolderCopy copy(toInfo.absolutePath());
    int error = 0;
    if (!copy.stage(from, toInfo.fileName(), failIfExists, 0, &error))
        return fail(error);
    const QList<FolderCopy::Failure> failures = copy.commit();
    if (!failures.isEmpty())
        return fail(failures.constFirst().error);
    return true;
}

bool matchesMask(const QString &name, const QString &mask)
{
    // "*.*" matches every name, including names without a dot.
    if (mask == QLatin1String("*.*") || mask == QLatin1String("*"))
        return true;
    return wildcardMatch(name, mask);
}

QStringList listFiles(const QString &folder, const QString &mask, ListEntries entries)
{
    QStringList names;
    // An empty folder means the current directory.
    const QByteArray dirPath = native(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR *dir = ::opendir(dirPath.constData());
    if (!dir) {
        fail(errno);
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const char *raw = entry->d_name;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0)
            continue;
        const QString name = QFile::decodeName(raw);
        if (!matchesMask(name, mask))
            continue;
        if (entries == ListEntries::FilesOnly) {
            struct stat st {};
            // fstatat follows symbolic links, so a link to a directory is skipped; entries that
            // cannot be examined are skipped too.
            if (::fstatat(::dirfd(dir), raw, &st, 0) != 0 || S_ISDIR(st.st_mode))
                continue;
        }
        names.append(name);
    }
    ::closedir(dir);
    // readdir gives no fixed order, so names are sorted by QString comparison, which is
    // case-sensitive.
    std::sort(names.begin(), names.end());
    return names;
}

bool deleteFile(const QString &path)
{
    if (::unlink(native(path).constData()) != 0)
        return fail(errno);
    return true;
}

int lastError()
{
    return t_lastError;
}

} // namespace hv::sys
