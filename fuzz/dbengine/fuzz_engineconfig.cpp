// The engine's configuration as another program or a hand edit left it. The launcher's
// alias step (delete and re-add one alias in one transaction) runs on it; afterwards
// the alias reads back as written, every other alias reads as before, and running the
// same step again leaves the file byte for byte as it was.
#include "platform/dbengine/EngineConfig.h"
#include "platform/dbengine/EngineError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void recreate(const QString &path, const hv::db::AliasInfo &alias)
{
    hv::db::EngineConfig config(path);
    hv::db::EngineConfig::Transaction step(config);
    if (config.isAlias(alias.name)) {
        config.deleteAlias(alias.name);
        config.save();
    }
    config.addAlias(alias);
    config.save();
    step.commit();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/fuzz_engineconfig-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/fuzz_engineconfig-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("engine.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    const hv::db::AliasInfo pay{QStringLiteral(" pay "), QStringLiteral("STANDARD"),
                                {QStringLiteral("PATH=/srv/hr/DataBase"), QStringLiteral("DEFAULT DRIVER=PARADOX")}};
    QList<hv::db::AliasInfo> others;
    {
        hv::db::EngineConfig config(path);
        for (const QString &name : config.aliasNames())
            if (name.compare(QStringLiteral("PAY"), Qt::CaseInsensitive) != 0)
                others.append(config.alias(name).value());
    }
    try {
        recreate(path, pay);
    } catch (const EDatabaseError &) {
        __builtin_trap(); // a plain alias can always be re-created in a writable folder
    }

    hv::db::EngineConfig after(path);
    const auto stored = after.alias(QStringLiteral("PAY"));
    if (!stored || stored->name != QLatin1String("pay") || stored->driver != pay.driver || stored->params != pay.params)
        __builtin_trap();
    for (const hv::db::AliasInfo &other : others) {
        const auto now = after.alias(other.name);
        if (!now || now->driver != other.driver || now->params != other.params)
            __builtin_trap();
    }

    const QByteArray once = readAll(path);
    recreate(path, pay);
    if (readAll(path) != once)
        __builtin_trap();
    return 0;
}
