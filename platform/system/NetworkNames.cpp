#include "platform/system/NetworkNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <unistd.h>

namespace hv::sys {
namespace {

// Fields of /proc/<pid>/mountinfo escape blanks, tabs, new lines and backslashes as
// three octal digits.
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3 && value < 256) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

struct Mount {
    QString root;
    QString mountPoint;
    QString type;
    QString source;
};

QList<Mount> readMounts(const QString &mountInfoFile)
{
    QList<Mount> mounts;
    QFile file(mountInfoFile);
    if (!file.open(QIODevice::ReadOnly))
        return mounts;
    // /proc files report a size of 0; read until the end instead of by size.
    const QByteArray data = file.readAll();
    for (const QByteArray &line : data.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super
        const qsizetype dash = fields.indexOf("-");
        if (dash < 6 || dash + 2 >= fields.size())
            continue;
        Mount m;
        m.root = unescapeMountField(fields[3]);
        m.mountPoint = unescapeMountField(fields[4]);
        m.type = QString::fromLatin1(fields[dash + 1]);
        m.source = unescapeMountField(fields[dash + 2]);
        mounts.append(m);
    }
    return mounts;
}

bool isNetworkType(const QString &type)
{
    return type == QLatin1String("cifs") || type == QLatin1String("smb3") || type == QLatin1String("smbfs")
        || type == QLatin1String("nfs") || type == QLatin1String("nfs4");
}

// //server/share[/path] for the source of a network mount, without a trailing slash;
// empty when the source has no server part.
QString shareOf(const Mount &m)
{
    QString share;
    if (m.type.startsWith(QLatin1String("nfs"))) {
        // server:/export/path; an IPv6 server is written in brackets.
        qsizetype colon = -1;
        if (m.source.startsWith(u'[')) {
            const qsizetype close = m.source.indexOf(u']');
            if (close > 0 && m.source.mid(close + 1).startsWith(u':'))
                colon = close + 1;
        } else {
            colon = m.source.indexOf(u':');
        }
        if (colon <= 0)
            return {};
        QString exported = m.source.mid(colon + 1);
        if (!exported.startsWith(u'/'))
            exported.prepend(u'/');
        share = QStringLiteral("//") + m.source.left(colon) + exported;
    } else {
        QString source = m.source;
        source.replace(u'\\', u'/');
        if (!source.startsWith(QLatin1String("//")))
            return {};
        share = source;
    }
    // A mount of a folder inside the share (a bind mount) names that folder in `root`.
    if (m.root != QLatin1String("/") && !m.root.isEmpty() && !share.endsWith(m.root))
        share += m.root;
    while (share.size() > 2 && share.endsWith(u'/'))
        share.chop(1);
    return share;
}

bool isUnder(const QString &path, const QString &mountPoint)
{
    if (mountPoint == QLatin1String("/"))
        return true;
    return path == mountPoint || path.startsWith(mountPoint + u'/');
}

// The mount in effect for a local path: the last mount of the longest mount point that
// holds it (a later mount on the same point hides the earlier one).
const Mount *mountOf(const QString &path, const QList<Mount> &mounts)
{
    const Mount *best = nullptr;
    for (const Mount &m : mounts)
        if (isUnder(path, m.mountPoint) && (!best || m.mountPoint.size() >= best->mountPoint.size()))
            best = &m;
    return best;
}

bool isSmbType(const QString &type)
{
    return type == QLatin1String("cifs") || type == QLatin1String("smb3") || type == QLatin1String("smbfs");
}

// The components of a universal name after the leading "//", with "." dropped and ".."
// taking back the component before it (never the server or the share).
QStringList universalComponents(const QString &name)
{
    QString path = name;
    path.replace(u'\\', u'/');
    QStringList parts;
    for (const QString &part : path.mid(2).split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (parts.size() > 2)
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return parts;
}

// True when the share of a mount (its components) begins `parts`. Server names ignore
// letter case everywhere; on SMB so do share and folder names, on NFS the exported path
// is taken as written.
bool shareBegins(const QStringList &share, const QStringList &parts, bool smb)
{
    if (share.size() < 2 || share.size() > parts.size())
        return false;
    for (qsizetype i = 0; i < share.size(); ++i) {
        const Qt::CaseSensitivity cs = (i == 0 || smb) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (share.at(i).compare(parts.at(i), cs) != 0)
            return false;
    }
    return true;
}

} // namespace

QString universalName(const QString &path, const QString &mountInfoFile)
{
    const QString cleaned = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    // The mount table names real folders; look through symbolic links for the match,
    // but give back the path as written when it is not on a network share.
    const QString canonical = QFileInfo(cleaned).canonicalFilePath();
    const QString lookup = canonical.isEmpty() ? cleaned : canonical;

    const QList<Mount> mounts = readMounts(mountInfoFile);
    const Mount *best = mountOf(lookup, mounts);
    if (!best || !isNetworkType(best->type))
        return cleaned;
    const QString share = shareOf(*best);
    if (share.isEmpty())
        return cleaned;
    const QString rest = best->mountPoint == QLatin1String("/") ? lookup : lookup.mid(best->mountPoint.size());
    return rest.isEmpty() || rest == QLatin1String("/") ? share : share + (rest.startsWith(u'/') ? rest : u'/' + rest);
}

bool isUniversalName(const QString &path)
{
    if (path.size() < 3)
        return false;
    const auto separator = [](QChar c) { return c == u'/' || c == u'\\'; };
    return separator(path.at(0)) && separator(path.at(1)) && !separator(path.at(2));
}

QString localPath(const QString &path, const QString &mountInfoFile)
{
    if (!isUniversalName(path))
        return path;
    const QStringList parts = universalComponents(path);
    if (parts.size() < 2)
        return path; // a server alone is no folder

    const QList<Mount> mounts = readMounts(mountInfoFile);
    const Mount *chosen = nullptr;
    qsizetype chosenDepth = 0;
    QString chosenPath;
    for (const Mount &m : mounts) {
        if (!isNetworkType(m.type))
            continue;
        const QString share = shareOf(m);
        if (share.isEmpty())
            continue;
        const QStringList shareParts = share.mid(2).split(u'/', Qt::SkipEmptyParts);
        if (!shareBegins(shareParts, parts, isSmbType(m.type)))
            continue;
        QString local = m.mountPoint;
        for (qsizetype i = shareParts.size(); i < parts.size(); ++i)
            local += (local.endsWith(u'/') ? QString() : QStringLiteral("/")) + parts.at(i);
        // A mount point covered by a later mount, or a folder of the share hidden by a
        // mount inside it, does not reach the share.
        if (mountOf(local, mounts) != &m)
            continue;
        if (!chosen || shareParts.size() >= chosenDepth) {
            chosen = &m;
            chosenDepth = shareParts.size();
            chosenPath = local;
        }
    }
    return chosen ? chosenPath : path;
}

QString computerName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

} // namespace hv::sys
