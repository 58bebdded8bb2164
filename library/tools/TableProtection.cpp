/*
 * Derives a stamp for a data folder from the upper-cased last component of its path. It then sets
 * that stamp, behind two spaces, as the only auxiliary password of a table, with full table rights
 * and all 256 field-rights bytes at 0xFF, next to the master password from LastTablePassword.
 */
#include "library/tools/TableProtection.h"

#include "library/kwdbctrls/DataServices.h"

#include "platform/dbengine/Driver.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString stampPrefix = QStringLiteral("K");
const QString stampSuffix = QStringLiteral("W");
} // namespace

QString RescueStructureStamp(const QString &dataFolder)
{
    const QString name = QFileInfo(QDir::cleanPath(dataFolder)).fileName().toUpper();
    if (name == QLatin1String("DATABASE"))
        return stampPrefix + stampSuffix;
    if (name == QLatin1String("NEWTABLELIST"))
        return stampSuffix + stampPrefix;
    // Any other folder gives the prefix, at most 13 characters of its name and the suffix: a
    // folder /data/shop gives KSHOPW.
    return stampPrefix + name.left(13) + stampSuffix;
}

void ProtectRescuedTable(hv::db::Connection &connection, const QString &tableName, const QString &dataFolder)
{
    hv::db::AuxPassword stamp;
    stamp.password = QStringLiteral("  ") + RescueStructureStamp(dataFolder).toUpper();
    stamp.tableRights = 0xFF;
    stamp.familyRights = 0;
    stamp.fieldRights = QByteArray(256, char(0xFF));
    connection.setTablePasswords(tableName, LastTablePassword(), {stamp});
}
