/*
 * Reads and edits the alias file shared by several programs using two ini documents. m_disk holds
 * the file as last read; m_view is m_disk with the pending edit list replayed on it. Every query
 * first calls reloadIfChanged, and every edit is checked against m_view, appended to m_edits and
 * replayed. save() and Transaction::commit() take the lock file and call writeEdits, which rereads
 * the file under the lock, applies the edits, replaces the file only when its bytes change, and
 * drops the written edits. Every path that takes the lock releases it again, on error as well.
 */
#include "platform/dbengine/EngineConfig.h"

#include "platform/dbengine/EngineError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hv::db {

using hv::sys::FileStamp;
using hv::sys::IniDocument;

namespace {

const QString kDriverKey = QStringLiteral("Driver");

// Values are not unquoted, so quotes in a parameter are kept as written and written back
// unchanged.
hv::sys::IniSyntax configSyntax()
{
    hv::sys::IniSyntax syntax;
    syntax.encoding = hv::sys::IniEncoding::Utf8;
    syntax.hashComments = true;
    syntax.unquoteValues = false;
    return syntax;
}

[[noreturn]] void failWrite(const QString &path, int err)
{
    throw EDatabaseError(QStringLiteral("Cannot write the engine configuration %1: %2")
                             .arg(path, QString::fromLocal8Bit(strerror(err))));
}

// "PATH = /srv/hr" gives "PATH"; a line without '=' is its own key, trimmed.
QString keyOf(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return (eq < 0 ? line : line.left(eq)).trimmed();
}

// Splits at the first '=', so "A=b=c" gives "b=c"; a line without '=' has an empty value.
QString valueOf(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1).trimmed();
}

} // namespace

EngineConfig::EngineConfig(const QString &path)
    : m_path(path), m_disk(configSyntax()), m_view(configSyntax())
{
}

EngineConfig::~EngineConfig()
{
    unlock();
}

QString EngineConfig::defaultPath()
{
    const QByteArray env = qgetenv("HALVERN_ENGINE_CONFIG");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    QString base = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/halvern/engine.ini");
}

EngineConfig &EngineConfig::global()
{
    static EngineConfig config;
    return config;
}

void EngineConfig::reloadIfChanged(bool force)
{
    const QByteArray native = QFile::encodeName(m_path);
    // Without force, an unchanged stamp of a file already loaded skips the reread.
    if (!force && m_loaded && m_stamp.unchangedIn(FileStamp::ofPath(native)))
        return;
    // The time is taken before the read and passed to the stamp.
    const qint64 before = hv::sys::currentTimeNs();
    QByteArray data;
    FileStamp stamp = FileStamp::missing(before);
    // A missing file or folder reads as an empty document with a settled "missing" stamp. Any
    // other open error, or a failed read or fstat, leaves the stamp unsettled.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        if (hv::sys::readWholeFile(fd, data) && ::fstat(fd, &st) == 0) {
            stamp = FileStamp::fromStat(st, before);
        } else {
            data.clear();
            stamp.settled = false;
        }
        ::close(fd);
    } else if (errno != ENOENT && errno != ENOTDIR) {
        stamp.settled = false;
    }
    // m_disk is replaced even when reading failed, in which case the data is empty.
    m_disk = IniDocument::fromBytes(data, configSyntax());
    m_stamp = stamp;
    m_loaded = true;
    // Pending edits are replayed on what was just read.
    rebuildView();
}

std::optional<AliasInfo> EngineConfig::aliasIn(const IniDocument &doc, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || !doc.hasSection(trimmed))
        return std::nullopt;
    // With duplicate sections such as [PAY] and [pay], the name comes from the first one listed.
    AliasInfo alias;
    // The spelling of the name as the file has it.
    for (const QString &section : doc.sectionNames()) {
        if (section.compare(trimmed, Qt::CaseInsensitive) == 0) {
            alias.name = section;
            break;
        }
    }
    // Only the first Driver line is taken; later Driver lines are dropped, not turned into
    // parameters.
    bool driverSeen = false;
    for (const auto &[key, value] : doc.entries(trimmed)) {
        if (!driverSeen && key.compare(kDriverKey, Qt::CaseInsensitive) == 0) {
            alias.driver = value;
            driverSeen = true;
        } else if (key.compare(kDriverKey, Qt::CaseInsensitive) != 0) {
            alias.params.append(key + QLatin1Char('=') + value);
        }
    }
    return alias;
}

QList<QByteArray> EngineConfig::sectionBody(const AliasInfo &alias)
{
    QList<QByteArray> body;
    // Parameters are written in the form "KEY = value"; for example "path=/srv" becomes "path =
    // /srv".
    body.append("Driver = " + alias.driver.toUtf8());
    for (const QString &line : alias.params)
        body.append(keyOf(line).toUtf8() + " = " + valueOf(line).toUtf8());
    return body;
}

void EngineConfig::apply(IniDocument &doc, const Edit &edit, ErasedAt &erasedAt)
{
    // The erase place is keyed by the case-folded name, so Delete "Pay" followed by Add "PAY" puts
    // the section back where it was. For a name with no recorded place, value() gives a default
    // Place.
    const QString name = edit.alias.name.trimmed();
    const QString folded = name.toCaseFolded();
    switch (edit.kind) {
    case Edit::Add:
        // An alias deleted earlier in the same save comes back where it was, so that
        // re-creating an unchanged alias leaves the file as it was.
        doc.putSection(name, sectionBody(edit.alias), erasedAt.value(folded), true);
        erasedAt.remove(folded);
        break;
    case Edit::Delete: {
        const IniDocument::Place place = doc.eraseSection(name, IniDocument::TrailingComments::Keep);
        // A negative line means nothing was erased. Only the first place per name is kept.
        if (place.line >= 0 && !erasedAt.contains(folded))
            erasedAt.insert(folded, place);
        break;
    }
    // Each parameter in the edit replaces every line of the same key, duplicates included; keys
    // not yet present are appended. The section is then rewritten under the edit's spelling of the
    // name.
    case Edit::Modify: {
        std::optional<AliasInfo> current = aliasIn(doc, name);
        if (!current)
            break; // deleted by another program meanwhile
        for (const QString &line : edit.alias.params) {
            const QString key = keyOf(line);
            bool replaced = false;
            for (QString &old : current->params) {
                if (keyOf(old).compare(key, Qt::CaseInsensitive) == 0) {
                    old = line;
                    replaced = true;
                }
            }
            if (!replaced)
                current->params.append(line);
        }
        current->name = name;
        doc.putSection(name, sectionBody(*current), IniDocument::Place(), true);
        break;
    }
    }
}

void EngineConfig::rebuildView()
{
    // m_view is always rebuilt from m_disk by replaying all edits in order, never patched in
    // place.
    m_view = m_disk;
    ErasedAt erasedAt;
    for (const Edit &edit : std::as_const(m_edits))
        apply(m_view, edit, erasedAt);
}

bool EngineConfig::isAlias(const QString &name)
{
    reloadIfChanged();
    return aliasIn(m_view, name).has_value();
}

QStringList EngineConfig::aliasNames()
{
    reloadIfChanged();
    QStringList names = m_view.sectionNames();
    // The empty section name is not an alias.
    names.removeAll(QString());
    return names;
}

std::optional<AliasInfo> EngineConfig::alias(const QString &name)
{
    reloadIfChanged();
    return aliasIn(m_view, name);
}

void EngineConfig::addAlias(const AliasInfo &alias)
{
    reloadIfChanged();
    const QString name = alias.name.trimmed();
    // Checks against m_view, so an added but unsaved alias already counts as taken. CR or LF in
    // the driver or a parameter would split it into extra lines of the file.
    if (name.isEmpty() || name.contains(QLatin1Char('[')) || !m_view.isWritableSection(name))
        throw EDatabaseError(QStringLiteral("Invalid alias name '%1'").arg(alias.name));
    if (aliasIn(m_view, name))
        throw EDatabaseError(QStringLiteral("Alias '%1' already exists").arg(name));
    if (alias.driver.contains(QLatin1Char('\n')) || alias.driver.contains(QLatin1Char('\r')))
        throw EDatabaseError(QStringLiteral("Invalid driver name for alias '%1'").arg(name));
    for (const QString &line : alias.params) {
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')) || !m_view.isWritableKey(keyOf(line)))
            throw EDatabaseError(QStringLiteral("Invalid parameter line for alias '%1'").arg(name));
    }
    AliasInfo a = alias;
    a.name = name;
    m_edits.append(Edit{Edit::Add, a});
    rebuildView();
}

void EngineConfig::deleteAlias(const QString &name)
{
    reloadIfChanged();
    if (!aliasIn(m_view, name))
        throw EDatabaseError(QStringLiteral("Alias '%1' not found").arg(name));
    // Only the trimmed name is stored; the erase itself happens on replay.
    m_edits.append(Edit{Edit::Delete, AliasInfo{name.trimmed(), QString(), {}}});
    rebuildView();
}

void EngineConfig::modifyAlias(const QString &name, const QStringList &params)
{
    reloadIfChanged();
    if (!aliasIn(m_view, name))
        throw EDatabaseError(QStringLiteral("Alias '%1' not found").arg(name));
    for (const QString &line : params) {
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')) || !m_view.isWritableKey(keyOf(line)))
            throw EDatabaseError(QStringLiteral("Invalid parameter line for alias '%1'").arg(name));
    }
    m_edits.append(Edit{Edit::Modify, AliasInfo{name.trimmed(), QString(), params}});
    rebuildView();
}

void EngineConfig::lock()
{
    // The lock is not re-entrant: one descriptor per configuration.
    Q_ASSERT(m_lockFd < 0);
    const QString target = hv::sys::resolveSymLinks(m_path);
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Every user of a shared configuration must be able to take the lock: it is opened
    // for reading only (enough for flock) and made with the configuration's own mode.
    mode_t mode = 0666;
    struct stat st {};
    // A 0640 configuration gives a 0640 lock file. Without a configuration the mode is 0666, still
    // subject to the umask.
    if (::stat(QFile::encodeName(target).constData(), &st) == 0)
        mode = st.st_mode & 0666;
    const QByteArray lockName = QFile::encodeName(target + QStringLiteral(".lock"));
    // O_NOFOLLOW refuses a lock path that is itself a symbolic link.
    const int fd = ::open(lockName.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        failWrite(m_path, errno);
    // flock is retried when a signal interrupts it. Any other error closes the descriptor before
    // throwing.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int err = errno;
            ::close(fd);
            failWrite(m_path, err);
        }
    }
    m_lockFd = fd;
}

void EngineConfig::unlock()
{
    if (m_lockFd >= 0) {
        ::close(m_lockFd); // the lock goes with the descriptor
        m_lockFd = -1;
    }
}

void EngineConfig::writeEdits(qsizetype count)
{
    Q_ASSERT(m_lockFd >= 0);
    Q_ASSERT(count >= 0 && count <= m_edits.size());
    // The reread is forced under the lock, so the edits land on what other programs last wrote.
    // With count 0 the file is only reread.
    reloadIfChanged(true);
    if (count == 0)
        return;
    const QByteArray before = m_disk.toBytes();
    IniDocument doc = m_disk;
    ErasedAt erasedAt;
    for (qsizetype i = 0; i < count; ++i)
        apply(doc, m_edits.at(i), erasedAt);
    const QByteArray after = doc.toBytes();

    // Identical bytes, such as a deleted and re-added unchanged alias, skip the write, so the file
    // keeps its stamp.
    if (after != before) {
        const QString target = hv::sys::resolveSymLinks(m_path);
        struct stat st {};
        const bool exists = ::stat(QFile::encodeName(target).constData(), &st) == 0;
        // The alias must be there for the client the launcher starts next, and still be
        // there after a power cut: the folder is synced too.
        if (!hv::sys::replaceFileContent(target, after, exists ? &st : nullptr, hv::sys::FolderSync::Yes))
            failWrite(m_path, errno);
    }
    // On a failed write failWrite throws before this line, so the edits stay pending.
    m_edits.remove(0, count);
    // m_disk now matches the written file and m_view holds only the edits left over.
    reloadIfChanged(true);
}

void EngineConfig::save()
{
    // Inside a transaction only the count of edits is recorded; commit writes them.
    if (m_inTransaction) {
        m_savedEdits = m_edits.size();
        return;
    }
    lock();
    try {
        writeEdits(m_edits.size());
    } catch (...) {
        unlock();
        throw;
    }
    unlock();
}

EngineConfig::Transaction::Transaction(EngineConfig &config) : m_config(config)
{
    Q_ASSERT(!config.m_inTransaction);
    // The lock is taken before the forced reread, so the view starts from the file that no other
    // program can change until commit.
    config.lock();
    config.m_inTransaction = true;
    config.m_savedEdits = 0;
    config.reloadIfChanged(true);
}

EngineConfig::Transaction::~Transaction()
{
    // Uncommitted: the lock is released and all edits stay in m_edits.
    if (m_open) {
        m_config.m_inTransaction = false;
        m_config.m_savedEdits = 0;
        m_config.unlock();
    }
}

void EngineConfig::Transaction::commit()
{
    Q_ASSERT(m_open);
    // Only the edits marked by the last save() are written; later ones stay pending. The
    // transaction state is cleared before writing, so an error leaves the configuration out of the
    // transaction. Setting m_open to false keeps the destructor from unlocking again.
    const qsizetype count = m_config.m_savedEdits;
    m_config.m_inTransaction = false;
    m_config.m_savedEdits = 0;
    m_open = false;
    try {
        m_config.writeEdits(count);
    } catch (...) {
        m_config.unlock();
        throw;
    }
    m_config.unlock();
}

} // namespace hv::db
