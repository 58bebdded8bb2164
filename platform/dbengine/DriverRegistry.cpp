/*
 * Keeps the registered drivers in a list that is searched by name without regard to letter case.
 * It also holds the one local-SQL provider for the whole program in a function-local static.
 */
#include "platform/dbengine/DriverRegistry.h"

namespace hv::db {

namespace {
LocalSqlProvider &localSql()
{
    // The static is built on first use, so setting or reading the provider never depends on the
    // order of static initialisation.
    static LocalSqlProvider provider;
    return provider;
}
} // namespace

// A name already registered in any letter case is replaced in place and keeps its position; a new
// name is appended.
void DriverRegistry::registerDriver(std::shared_ptr<Driver> driver)
{
    const QString name = driver->name();
    for (auto &existing : m_drivers) {
        if (existing->name().compare(name, Qt::CaseInsensitive) == 0) {
            existing = std::move(driver);
            return;
        }
    }
    m_drivers.append(std::move(driver));
}

std::shared_ptr<Driver> DriverRegistry::find(const QString &name) const
{
    for (const auto &driver : m_drivers) {
        if (driver->name().compare(name, Qt::CaseInsensitive) == 0)
            return driver;
    }
    return nullptr;
}

QStringList DriverRegistry::driverNames() const
{
    QStringList names;
    for (const auto &driver : m_drivers)
        names.append(driver->name());
    return names;
}

void DriverRegistry::setLocalSqlProvider(LocalSqlProvider provider)
{
    localSql() = std::move(provider);
}

const LocalSqlProvider &DriverRegistry::localSqlProvider()
{
    return localSql();
}

} // namespace hv::db
