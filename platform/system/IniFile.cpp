/*
 * TIniFile turns each public read or write into work on a parsed IniDocument. A read goes through
 * view(). view() calls refresh(), which parses the file again only when its FileStamp no longer
 * matches, and while edits are held back it returns a cached copy with those edits replayed on
 * top. A write becomes an Edit passed to change(), which either queues it (deferred mode) or hands
 * it to commit(). commit() locks the resolved target file, reads it again when it changed, applies
 * the edits to a copy and replaces the file only when the bytes differ. The public methods take
 * m_mutex, and refresh(), view() and commit() rely on it being held.
 */
#include "platform/system/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using hv::sys::FileStamp;
using hv::sys::IniDocument;

namespace {

// Only the encoding is chosen; the other fields keep their defaults, so ';' alone starts a comment
// and surrounding quotes are removed from values.
hv::sys::IniSyntax syntaxFor(TIniFile::Encoding encoding)
{
    hv::sys::IniSyntax syntax;
    syntax.encoding = encoding;
    return syntax;
}

// Text up to the first line break: what a single line of the file can hold.
QString firstLine(const QString &text)
{
    // Stops at CR, LF, U+2028, U+2029 or U+0085, so "a\r\nb" gives "a" and text without any of
    // them comes back whole.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85))
            return text.left(i);
    }
    return text;
}

// Accepts "$1F" or "0x1F" as hexadecimal, "-$1F" as negative hexadecimal and anything else as
// decimal, all after trimming; "-0x10" falls to the decimal branch and fails.
bool parseInteger(const QString &text, int &result)
{
    const QString t = text.trimmed();
    bool ok = false;
    qlonglong v = 0;
    if (t.startsWith(u'$'))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("-$")))
        v = -t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    // The upper bound is quint32 rather than int, so "$FFFFFFFF" (4294967295) passes and becomes
    // -1, while "4294967296" or an unparsable text leaves result untouched and returns false.
    if (!ok || v < qlonglong(std::numeric_limits<int>::min()) || v > qlonglong(std::numeric_limits<quint32>::max()))
        return false;
    result = int(v); // hexadecimal values above 0x7FFFFFFF wrap, as in the Pascal conversion
    return true;
}

// An exclusive lock across programs on the file a write is about to replace. The lock
// is on the file itself, so no lock file is left beside it. A writer that waited may
// wake up holding the lock of a file another writer has meanwhile replaced: it then
// locks the new one.
class FileWriteLock {
public:
    // O_CREAT makes a missing file exist (empty) so there is something to lock, and O_NOFOLLOW
    // makes the open fail when the path is a symbolic link; on any failure m_fd stays -1 and
    // locked() is false.
    explicit FileWriteLock(const QByteArray &path)
    {
        for (;;) {
            m_fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (m_fd < 0)
                return;
            // A wait broken by a signal is retried; any other flock error gives up unlocked.
            while (::flock(m_fd, LOCK_EX) != 0) {
                if (errno != EINTR) {
                    close();
                    return;
                }
            }
            // Device and inode of the locked descriptor must equal what the path names now; if
            // they differ, or the path cannot be stat'ed, the descriptor is closed and the loop
            // opens the path again.
            struct stat atPath {};
            if (::fstat(m_fd, &m_stat) == 0 && ::stat(path.constData(), &atPath) == 0
                && atPath.st_dev == m_stat.st_dev && atPath.st_ino == m_stat.st_ino)
                return;
            ::close(m_fd);
        }
    }
    ~FileWriteLock() { close(); }
    FileWriteLock(const FileWriteLock &) = delete;
    FileWriteLock &operator=(const FileWriteLock &) = delete;

    bool locked() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const struct stat &fileStat() const { return m_stat; }

private:
    // errno is restored around close() so it still shows the error of the failed open or flock.
    void close()
    {
        if (m_fd >= 0) {
            const int saved = errno;
            ::close(m_fd);
            errno = saved;
            m_fd = -1;
        }
    }
    int m_fd = -1;
    struct stat m_stat {};
};

} // namespace

TIniFile::TIniFile(const QString &fileName, Encoding encoding)
    : m_fileName(fileName), m_encoding(encoding), m_disk(syntaxFor(encoding)), m_view(syntaxFor(encoding))
{
}

// The mutex is not copied; each object gets its own, and operator= fills in the remaining state
// under the other object's lock.
TIniFile::TIniFile(const TIniFile &other)
    : m_fileName(other.m_fileName), m_encoding(other.m_encoding)
{
    *this = other;
}

TIniFile &TIniFile::operator=(const TIniFile &other)
{
    if (this == &other)
        return *this;
    QMutexLocker theirs(&other.m_mutex);
    QMutexLocker mine(&m_mutex);
    m_fileName = other.m_fileName;
    m_encoding = other.m_encoding;
    m_deferred = other.m_deferred;
    m_pending = other.m_pending;
    m_disk = other.m_disk;
    m_stamp = other.m_stamp;
    m_loaded = other.m_loaded;
    m_view = other.m_view;
    m_viewValid = other.m_viewValid;
    return *this;
}

TIniFile::~TIniFile() = default;

void TIniFile::refresh() const
{
    const QByteArray path = QFile::encodeName(m_fileName);
    // A loaded document whose stamp still matches the file is used as it is, without reading.
    if (m_loaded && m_stamp.unchangedIn(FileStamp::ofPath(path)))
        return;
    const qint64 before = hv::sys::currentTimeNs();
    QByteArray data;
    // A file that is absent (ENOENT or ENOTDIR) parses as an empty document with a settled stamp,
    // so missing keys read as their defaults.
    FileStamp stamp = FileStamp::missing(before);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        if (hv::sys::readWholeFile(fd, data) && ::fstat(fd, &st) == 0) {
            stamp = FileStamp::fromStat(st, before);
        } else {
            data.clear();
            stamp.settled = false; // try again at the next call
        }
        ::close(fd);
    } else if (errno != ENOENT && errno != ENOTDIR) {
        stamp.settled = false;
    }
    m_disk = IniDocument::fromBytes(data, syntaxFor(m_encoding));
    m_stamp = stamp;
    m_loaded = true;
    // The cached view was built from the previous m_disk, so it must be rebuilt.
    m_viewValid = false;
}

const IniDocument &TIniFile::view() const
{
    refresh();
    // With nothing pending, m_disk itself is the view; otherwise m_view is built once by replaying
    // every pending edit in order and then reused.
    if (m_pending.isEmpty())
        return m_disk;
    if (!m_viewValid) {
        m_view = m_disk;
        for (const Edit &edit : m_pending)
            apply(m_view, edit);
        m_viewValid = true;
    }
    return m_view;
}

void TIniFile::apply(IniDocument &doc, const Edit &edit)
{
    switch (edit.kind) {
    case Edit::Write:
        doc.setValue(edit.section, edit.key, edit.value);
        break;
    case Edit::DeleteKey:
        doc.deleteKey(edit.section, edit.key);
        break;
    case Edit::EraseSection:
        // Remove means the comment lines at the end of an erased section go with it.
        doc.eraseSection(edit.section, IniDocument::TrailingComments::Remove);
        break;
    }
}

bool TIniFile::commit(const QList<Edit> &edits)
{
    const QString target = hv::sys::resolveSymLinks(m_fileName);
    const QByteArray native = QFile::encodeName(target);

    // An empty edit list also counts as only removals.
    bool onlyRemovals = true;
    for (const Edit &edit : edits)
        onlyRemovals = onlyRemovals && edit.kind != Edit::Write;
    struct stat st {};
    if (onlyRemovals && ::stat(native.constData(), &st) != 0 && errno == ENOENT) {
        // Nothing to remove from a file that is not there; do not create it.
        m_loaded = false;
        m_viewValid = false;
        return true;
    }

    const FileWriteLock lock(native);
    if (!lock.locked())
        return false;
    const qint64 before = hv::sys::currentTimeNs();
    const FileStamp current = FileStamp::fromStat(lock.fileStat(), before);
    // The lock stands on the file at the real path; m_stamp describes the file read
    // through the name the object was given, which is the same file.
    if (!m_loaded || !m_stamp.unchangedIn(current)) {
        // The text is read through the locked descriptor, so the edits apply to exactly the file
        // that is locked.
        QByteArray data;
        if (!hv::sys::readWholeFile(lock.fd(), data))
            return false;
        m_disk = IniDocument::fromBytes(data, syntaxFor(m_encoding));
        m_stamp = current;
        m_loaded = true;
        m_viewValid = false;
    }
    const QByteArray old = m_disk.toBytes();
    IniDocument doc = m_disk;
    for (const Edit &edit : edits)
        apply(doc, edit);
    const QByteArray data = doc.toBytes();
    // Edits that change nothing, such as writing the same value or deleting a missing key, write
    // nothing, and the stamp stays as it was.
    if (data == old)
        return true;

    struct stat written {};
    const qint64 writing = hv::sys::currentTimeNs();
    // The stat of the locked file is handed over along with the data, and `written` receives the
    // stat of the new file.
    if (!hv::sys::replaceFileContent(target, data, &lock.fileStat(), hv::sys::FolderSync::No, &written))
        return false;
    // m_disk and m_stamp move to the new text only after the replacement succeeded, so on failure
    // they still describe the file as last read.
    m_disk = std::move(doc);
    m_stamp = FileStamp::fromStat(written, writing);
    m_viewValid = false;
    return true;
}

bool TIniFile::change(const Edit &edit)
{
    QMutexLocker locker(&m_mutex);
    if (m_deferred) {
        m_pending.append(edit);
        // A valid cached view gets the same edit directly, which keeps it equal to m_disk with
        // m_pending applied without a rebuild.
        if (m_viewValid)
            apply(m_view, edit);
        return true;
    }
    return commit({edit});
}

bool TIniFile::writePendingEdits()
{
    QMutexLocker locker(&m_mutex);
    if (m_pending.isEmpty())
        return true;
    // All pending edits go into one commit, under one lock and one replacement; on failure they
    // stay queued so a later call can try again.
    if (!commit(m_pending))
        return false;
    m_pending.clear();
    m_viewValid = false;
    return true;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    QMutexLocker locker(&m_mutex);
    // The default is used only when the section or key is absent; a key with an empty value
    // returns the empty string.
    return view().value(section, key).value_or(defaultValue);
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    int value = defaultValue;
    // A missing key reads as an empty string, which fails to parse, so " 42 " gives 42 while a
    // missing key or "abc" gives defaultValue.
    if (!parseInteger(ReadString(section, key, QString()), value))
        return defaultValue;
    return value;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    // Any nonzero integer is true, so "2" is true, while "yes" fails to parse and gives the
    // default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // Names are cut at the first line break and trimmed; the value is only cut, so its blanks are
    // written as given.
    const Edit edit{Edit::Write, firstLine(section).trimmed(), firstLine(key).trimmed(), firstLine(value)};
    // A document with no lines is made only to check the names under this encoding's syntax; a
    // rejected name returns false before the file is touched.
    const IniDocument rules(syntaxFor(m_encoding));
    if (!rules.isWritableSection(edit.section) || !rules.isWritableKey(edit.key))
        return false;
    return change(edit);
}

bool TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TIniFile::ReadSections() const
{
    QMutexLocker locker(&m_mutex);
    return view().sectionNames();
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    QMutexLocker locker(&m_mutex);
    return view().keyNames(section);
}

QStringList TIniFile::ReadSectionValues(const QString &section) const
{
    QMutexLocker locker(&m_mutex);
    QStringList values;
    QSet<QString> seen; // case-folded keys
    // entries() includes repeated keys, so only the first line of each case-folded key is kept, as
    // value() reads it: "A=1" followed by "a=2" gives just "A=1".
    for (const auto &[key, value] : view().entries(section)) {
        if (seen.contains(key.toCaseFolded()))
            continue;
        seen.insert(key.toCaseFolded());
        values.append(key + u'=' + value);
    }
    return values;
}

bool TIniFile::SectionExists(const QString &section) const
{
    QMutexLocker locker(&m_mutex);
    return view().hasSection(section);
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    return view().value(section, key).has_value();
}

bool TIniFile::EraseSection(const QString &section)
{
    // The section name is only trimmed here; it is neither cut at a line break nor checked with
    // the isWritable*() rules.
    return change(Edit{Edit::EraseSection, section.trimmed(), QString(), QString()});
}

bool TIniFile::DeleteKey(const QString &section, const QString &key)
{
    return change(Edit{Edit::DeleteKey, section.trimmed(), key.trimmed(), QString()});
}
