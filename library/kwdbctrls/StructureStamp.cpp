/*
 * Builds a folder's structure stamp from its name or path, and the stored form a table carries.
 */
#include "library/kwdbctrls/StructureStamp.h"

#include <algorithm>

namespace {

constexpr qsizetype kStampNameLength = 13;

} // namespace

QString StructureStampOfName(const QString &DirectoryName)
{
    const QString name = DirectoryName.toUpper();
    if (name == QLatin1String("DATABASE"))
        return QString(StampPrefix) + StampSuffix;
    if (name == QLatin1String("NEWTABLELIST"))
        return QString(StampSuffix) + StampPrefix;
    // Longer names keep 13 characters: "PAYROLL2007SPARE" gives "<PAYROLL2007SP>".
    return StampPrefix + name.left(kStampNameLength) + StampSuffix;
}

QString StructureStamp(const QString &DirectoryPath)
{
    QString path = DirectoryPath;
    // Trailing separators are dropped, so "F:\HR\DATABASE\" still ends in DATABASE. With no
    // separator left, the whole text is the name.
    while (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    const qsizetype separator = std::max(path.lastIndexOf(QLatin1Char('/')),
                                         path.lastIndexOf(QLatin1Char('\\')));
    return StructureStampOfName(path.mid(separator + 1));
}

QString StoredStructureStamp(const QString &Stamp)
{
    return QStringLiteral("  ") + Stamp.toUpper();
}
