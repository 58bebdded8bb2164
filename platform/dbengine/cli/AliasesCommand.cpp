// aliases: the configuration file's aliases with their driver and parameter lines.

#include "platform/dbengine/EngineConfig.h"
#include "platform/dbengine/cli/Commands.h"

#include <cstdio>

namespace hv::cli {

// Prints a "#" line naming the configuration file's path, then each alias as "name (driver)" with
// its parameter lines indented by two spaces; the arguments are not read and the status is always
// 0.
int aliasesCommand(const QStringList &args)
{
    hv::db::EngineConfig config;
    QByteArray out = QStringLiteral("# %1\n").arg(config.path()).toUtf8();
    for (const QString &name : config.aliasNames()) {
        const auto alias = config.alias(name);
        // An alias name for which alias() yields nothing is skipped without output.
        if (!alias)
            continue;
        out += QStringLiteral("%1 (%2)\n").arg(alias->name, alias->driver).toUtf8();
        for (const QString &line : alias->params) {
            // A password parameter is not shown.
            const QString key = line.section(u'=', 0, 0).trimmed();
            // The key is the text before the first '=', trimmed and compared without case, so
            // "Password = x" prints as "Password=********".
            out += (QStringLiteral("  ") + (key.compare(QStringLiteral("PASSWORD"), Qt::CaseInsensitive) == 0
                                                ? key + QStringLiteral("=********")
                                                : line)
                    + u'\n').toUtf8();
        }
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}

} // namespace hv::cli
