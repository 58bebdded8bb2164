#include "platform/dbengine/EngineConfig.h"

#include "platform/dbengine/EngineError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hv::db {

static const QLatin1String kDriverKey("Driver");

EngineConfig::EngineConfig(const QString &path) : m_path(path) {}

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

int EngineConfig::find(const QString &name) const
{
    for (int i = 0; i < m_view.size(); ++i) {
        if (m_view.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QList<AliasInfo> EngineConfig::readFile() const
{
    QList<AliasInfo> aliases;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return aliases;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    AliasInfo *current = nullptr;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            aliases.append(AliasInfo{line.mid(1, line.size() - 2).trimmed(), QString(), {}});
            current = &aliases.last();
            continue;
        }
        if (!current)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        if (key.compare(kDriverKey, Qt::CaseInsensitive) == 0)
            current->driver = value;
        else
            current->params.append(key + QLatin1Char('=') + value);
    }
    return aliases;
}

void EngineConfig::reloadIfChanged()
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(m_path);
    const bool exists = ::stat(native.constData(), &st) == 0;
    const qint64 size = exists ? qint64(st.st_size) : -1;
    const quint64 inode = exists ? quint64(st.st_ino) : 0;
    const QDateTime time = exists ? QDateTime::fromMSecsSinceEpoch(
                                        qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000)
                                  : QDateTime();
    // A save renames a new file into place, so the inode changes even when the size and
    // the time stamp do not.
    if (m_loaded && size == m_stampSize && inode == m_stampInode && time == m_stampTime)
        return;
    m_disk = readFile();
    m_stampSize = size;
    m_stampInode = inode;
    m_stampTime = time;
    m_loaded = true;
    rebuildView();
}

void EngineConfig::apply(QList<AliasInfo> &aliases, const Edit &edit)
{
    int at = -1;
    for (int i = 0; i < aliases.size(); ++i) {
        if (aliases.at(i).name.compare(edit.alias.name, Qt::CaseInsensitive) == 0)
            at = i;
    }
    switch (edit.kind) {
    case Edit::Add:
        if (at >= 0)
            aliases[at] = edit.alias;
        else
            aliases.append(edit.alias);
        break;
    case Edit::Delete:
        if (at >= 0)
            aliases.removeAt(at);
        break;
    case Edit::Modify:
        if (at >= 0)
            aliases[at].params = edit.alias.params;
        break;
    }
}

void EngineConfig::rebuildView()
{
    m_view = m_disk;
    for (const Edit &edit : std::as_const(m_edits))
        apply(m_view, edit);
}

bool EngineConfig::isAlias(const QString &name)
{
    reloadIfChanged();
    return find(name) >= 0;
}

QStringList EngineConfig::aliasNames()
{
    reloadIfChanged();
    QStringList names;
    for (const AliasInfo &a : std::as_const(m_view))
        names.append(a.name);
    return names;
}

std::optional<AliasInfo> EngineConfig::alias(const QString &name)
{
    reloadIfChanged();
    const int i = find(name);
    if (i < 0)
        return std::nullopt;
    return m_view.at(i);
}

void EngineConfig::addAlias(const AliasInfo &alias)
{
    reloadIfChanged();
    const QString name = alias.name.trimmed();
    if (name.isEmpty() || name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']'))
        || name.contains(QLatin1Char('\n')))
        throw EDatabaseError(QStringLiteral("Invalid alias name '%1'").arg(alias.name));
    if (find(name) >= 0)
        throw EDatabaseError(QStringLiteral("Alias '%1' already exists").arg(name));
    for (const QString &line : alias.params) {
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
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
    const int i = find(name);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Alias '%1' not found").arg(name));
    m_edits.append(Edit{Edit::Delete, AliasInfo{m_view.at(i).name, QString(), {}}});
    rebuildView();
}

void EngineConfig::modifyAlias(const QString &name, const QStringList &params)
{
    reloadIfChanged();
    const int i = find(name);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Alias '%1' not found").arg(name));
    // Parameters named in `params` replace those of the same name; others stay.
    QStringList merged = m_view.at(i).params;
    for (const QString &line : params) {
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        bool replaced = false;
        for (QString &old : merged) {
            if (old.section(QLatin1Char('='), 0, 0).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
                old = line;
                replaced = true;
            }
        }
        if (!replaced)
            merged.append(line);
    }
    m_edits.append(Edit{Edit::Modify, AliasInfo{m_view.at(i).name, QString(), merged}});
    rebuildView();
}

static void failWrite(const QString &path, int err)
{
    throw EDatabaseError(QStringLiteral("Cannot write the engine configuration %1: %2")
                             .arg(path, QString::fromLocal8Bit(strerror(err))));
}

void EngineConfig::save()
{
    const QFileInfo info(m_path);
    QDir().mkpath(info.absolutePath());

    // Serialise savers of all programs; the lock goes with the descriptor.
    const QByteArray lockName = QFile::encodeName(m_path + QStringLiteral(".lock"));
    const int lockFd = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd < 0)
        failWrite(m_path, errno);
    ::flock(lockFd, LOCK_EX);
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lockFd};

    m_loaded = false;
    reloadIfChanged();

    QByteArray text;
    for (const AliasInfo &a : std::as_const(m_view)) {
        text += '[' + a.name.toUtf8() + "]\n";
        text += "Driver = " + a.driver.toUtf8() + '\n';
        for (const QString &line : a.params) {
            const int eq = line.indexOf(QLatin1Char('='));
            const QString key = (eq < 0 ? line : line.left(eq)).trimmed();
            const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
            text += key.toUtf8() + " = " + value.toUtf8() + '\n';
        }
        text += '\n';
    }

    const QByteArray target = QFile::encodeName(m_path);
    const QByteArray temp = target + ".tmp." + QByteArray::number(qint64(::getpid()));
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        failWrite(m_path, errno);
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            ::unlink(temp.constData());
            failWrite(m_path, err);
        }
        done += n;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        failWrite(m_path, err);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        failWrite(m_path, err);
    }
    const QByteArray dir = QFile::encodeName(info.absolutePath());
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }

    m_edits.clear();
    m_loaded = false;
    reloadIfChanged();
}

} // namespace hv::db
