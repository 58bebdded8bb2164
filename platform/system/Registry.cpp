/*
 * Reads string values from a profile file that stands in for the registry, whose sections are
 * named "<root>\<key>". The file comes from $HALVERN_REGISTRY, else the user configuration folder.
 * Roots may be written short (HKCU) or long.
 */
#include "platform/system/Registry.h"

#include "platform/system/IniFile.h"

#include <QStandardPaths>

namespace hv::sys {
namespace {

// Maps a short root name to its long form without regard to case, e.g. "hkcu" to
// "HKEY_CURRENT_USER"; any other text comes back as given.
QString longRootName(const QString &root)
{
    static const struct { const char *shortName; const char *longName; } roots[] = {
        {"HKLM", "HKEY_LOCAL_MACHINE"}, {"HKCU", "HKEY_CURRENT_USER"},
        {"HKCR", "HKEY_CLASSES_ROOT"},  {"HKU", "HKEY_USERS"},
        {"HKCC", "HKEY_CURRENT_CONFIG"},
    };
    for (const auto &r : roots)
        if (root.compare(QLatin1String(r.shortName), Qt::CaseInsensitive) == 0)
            return QLatin1String(r.longName);
    return root;
}

// For example, "\Software\Halvern\" becomes "Software\Halvern".
QString trimSlashes(QString text)
{
    while (text.startsWith(u'\\'))
        text.remove(0, 1);
    while (text.endsWith(u'\\'))
        text.chop(1);
    return text;
}

} // namespace

QString registryFilePath()
{
    const QString fromEnv = qEnvironmentVariable("HALVERN_REGISTRY");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/halvern/registry.ini");
}

std::optional<QString> registryString(const QString &root, const QString &key, const QString &valueName)
{
    const TIniFile file(registryFilePath(), TIniFile::Encoding::Utf8);
    const QString k = trimSlashes(key.trimmed());
    const QString longRoot = longRootName(root.trimmed());
    // The file may spell the root either way.
    QStringList candidates{longRoot + u'\\' + k};
    // Other sections match when their root and key agree after the same normalising, ignoring
    // case.
    for (const QString &section : file.ReadSections()) {
        const qsizetype slash = section.indexOf(u'\\');
        if (slash > 0 && longRootName(section.left(slash)).compare(longRoot, Qt::CaseInsensitive) == 0
            && trimSlashes(section.mid(slash + 1)).compare(k, Qt::CaseInsensitive) == 0)
            candidates.append(section);
    }
    // The first candidate holding the value wins. ValueExists keeps an empty stored string apart
    // from a missing value.
    for (const QString &section : candidates)
        if (file.ValueExists(section, valueName))
            return file.ReadString(section, valueName, QString());
    return std::nullopt;
}

} // namespace hv::sys
