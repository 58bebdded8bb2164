#pragma once
// Drivers by name. The built-in ones (MEMORY, and those of the driver folders that are
// present) are registered on first use.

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

    void setLocalSqlProvider(LocalSqlProvider provider) { m_localSql = std::move(provider); }
    const LocalSqlProvider &localSqlProvider() const { return m_localSql; }

private:
    DriverRegistry();
    QList<std::shared_ptr<Driver>> m_drivers;
    LocalSqlProvider m_localSql;
};

} // namespace hv::db
