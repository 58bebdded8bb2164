// The registry's built-in list: the one place where the engine's drivers are named. It
// lives in the engine's target, above the driver libraries, so that a program that
// links the engine has every driver and the drivers depend only on their interface.

#include "platform/dbengine/DriverRegistry.h"
#include "platform/dbengine/memory/MemoryDriver.h"
#include "platform/dbengine/paradox/StandardDriver.h"
#include "platform/dbengine/sql/SqlDrivers.h"

namespace hv::db {

DriverRegistry::DriverRegistry()
{
    registerDriver(std::make_shared<MemoryDriver>());
    hv::paradox::registerDriver(*this);
    hv::db::sql::registerDrivers(*this);
}

DriverRegistry &DriverRegistry::instance()
{
    static DriverRegistry registry;
    return registry;
}

} // namespace hv::db
