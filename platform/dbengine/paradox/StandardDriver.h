#pragma once
// The engine's STANDARD driver: a database is a folder of Paradox tables.

#include "platform/dbengine/Driver.h"

namespace hv::db {
class DriverRegistry;
}

namespace hv::paradox {

class StandardDriver : public hv::db::Driver
{
public:
    QString name() const override { return QStringLiteral("STANDARD"); }
    std::unique_ptr<hv::db::Connection> connect(const hv::db::ConnectParams &params) override;
};

void registerDriver(hv::db::DriverRegistry &registry);

} // namespace hv::paradox
