/*
 * Makes a new StandardConnection from the given parameters on each connect and registers one
 * shared StandardDriver with the engine's driver registry.
 */
#include "platform/dbengine/paradox/StandardDriver.h"

#include "platform/dbengine/DriverRegistry.h"
#include "platform/dbengine/paradox/StandardConnection.h"

namespace hv::paradox {

std::unique_ptr<hv::db::Connection> StandardDriver::connect(const hv::db::ConnectParams &params)
{
    return std::make_unique<StandardConnection>(params);
}

void registerDriver(hv::db::DriverRegistry &registry)
{
    registry.registerDriver(std::make_shared<StandardDriver>());
}

} // namespace hv::paradox
