#pragma once
// Drivers by name.
//
// The registry's built-in list (BuiltinDrivers.cpp, in the engine's own target above the
// driver targets) registers MEMORY, the Paradox driver STANDARD and the SQL drivers when
// the registry is first used; a program or test may register more. The drivers' folders
// are libraries of their own that know only the driver interface, and nothing in them
// registers itself at static initialisation, which a static link would drop.

#include "platform/dbengine/Driver.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace hv::db {

using LocalSqlProvider =
    std::function<std::unique_ptr<Statement>(Connection &connection, const QString &sql)>;

class DriverRegistry {
public:
    static DriverRegistry &instance();

    void registerDriver(std::shared_ptr<Driver> driver);
    // Case-insensitive; null when unknown.
    std::shared_ptr<Driver> find(const QString &name) const;
    QStringList driverNames() const;

    // Local SQL over file-table connections (Connection::prepare's default). One for the
    // whole program: the SQL drivers set it when they are registered.
    static void setLocalSqlProvider(LocalSqlProvider provider);
    static const LocalSqlProvider &localSqlProvider();

private:
    DriverRegistry(); // registers the built-in drivers
    QList<std::shared_ptr<Driver>> m_drivers;
};

} // namespace hv::db
