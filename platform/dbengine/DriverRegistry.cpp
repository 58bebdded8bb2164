#include "platform/dbengine/DriverRegistry.h"

#include "platform/dbengine/MemoryDriver.h"

// The driver folders register their drivers through these functions. A folder that is
// not built yet is simply left out.
#if __has_include("platform/dbengine/paradox/StandardDriver.h")
#include "platform/dbengine/paradox/StandardDriver.h"
#define HV_HAVE_STANDARD_DRIVER 1
#endif
#if __has_include("platform/dbengine/sql/SqlDrivers.h")
#include "platform/dbengine/sql/SqlDrivers.h"
#define HV_HAVE_SQL_DRIVERS 1
#endif

namespace hv::db {

DriverRegistry::DriverRegistry()
{
    registerDriver(std::make_shared<MemoryDriver>());
#ifdef HV_HAVE_STANDARD_DRIVER
    paradox::registerDriver(*this);
#endif
#ifdef HV_HAVE_SQL_DRIVERS
    sql::registerDrivers(*this);
#endif
}

DriverRegistry &DriverRegistry::instance()
{
    static DriverRegistry registry;
    return registry;
}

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

} // namespace hv::db
