/*
 * Finds, removes and copies the files that share a .DB file's base name in its folder.
 * companionPath resolves one companion, matching an existing file without regard to case and
 * otherwise taking the case of the .DB extension. files lists the family, and remove and copy both
 * work from that list.
 */
#include "platform/dbengine/paradox/TableFamily.h"

#include "platform/dbengine/paradox/ParadoxError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace hv::paradox::TableFamily {

QString companionPath(const QString &dbPath, const QString &extension)
{
    const QFileInfo fi(dbPath);
    const QString base = fi.completeBaseName();
    const QDir dir = fi.absoluteDir();
    const QString wanted = base + u'.' + extension;
    // A file that differs from the wanted name only in case is missed by exists() but still found
    // by the listing, because the name filter matches without regard to case unless
    // QDir::CaseSensitive is set.
    if (!dir.exists(wanted)) {
        const QStringList found = dir.entryList({wanted}, QDir::Files | QDir::Hidden);
        if (!found.isEmpty())
            return dir.filePath(found.first());
        // "T.db" gives "T.px"; "T.DB" or a path with no suffix gives "T.PX".
        const bool lower = fi.suffix() == fi.suffix().toLower() && !fi.suffix().isEmpty();
        return dir.filePath(base + u'.' + (lower ? extension.toLower() : extension.toUpper()));
    }
    return dir.filePath(wanted);
}

QStringList files(const QString &dbPath)
{
    const QFileInfo fi(dbPath);
    const QDir dir = fi.absoluteDir();
    QStringList found;
    const QString base = fi.completeBaseName();
    // The glob alone also matches "T.X.DB" for base "T", but that file's complete base name is
    // "T.X", so the comparison drops it.
    for (const QString &name : dir.entryList({base + QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
        if (QFileInfo(name).completeBaseName().compare(base, Qt::CaseInsensitive) == 0)
            found.append(dir.filePath(name));
    return found;
}

void remove(const QString &dbPath)
{
    // A file that cannot be removed is passed over without an error.
    for (const QString &f : files(dbPath))
        QFile::remove(f);
}

void copy(const QString &fromDbPath, const QString &toDbPath)
{
    const QFileInfo to(toDbPath);
    const QString toBase = to.completeBaseName();
    // The lock file and the journal are left out, so the copy starts with neither the source's
    // locks nor its journal.
    for (const QString &f : files(fromDbPath)) {
        const QFileInfo fi(f);
        if (fi.suffix().compare(QStringLiteral("LCK"), Qt::CaseInsensitive) == 0
            || fi.suffix().compare(QStringLiteral("JNL"), Qt::CaseInsensitive) == 0)
            continue;
        // Each target keeps the source file's extension, in its own case, under the new base name.
        const QString target = to.absoluteDir().filePath(toBase + u'.' + fi.suffix());
        // QFile::copy does not overwrite an existing file, so the old target is removed first.
        QFile::remove(target);
        if (!QFile::copy(f, target))
            throw ParadoxError(ErrorCode::WriteFailure, QStringLiteral("Cannot copy %1 to %2").arg(f, target));
    }
}

} // namespace hv::paradox::TableFamily
