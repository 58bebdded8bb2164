#pragma once

#include "platform/dbengine/Driver.h"
#include "platform/dbengine/sql/SqlConnection.h"

#include <memory>

namespace hv::sql {

// A query's statement on an SQL connection: the SQL text with its ":name"
// parameters, values bound by name and type, and the result after execute().
class SqlStatement : public hv::db::Statement
{
public:
    SqlStatement(std::shared_ptr<SqlConnection> connection, const QString &sql);

    QStringList paramNames() const override;
    void bind(const QString &name, const QVariant &value, TFieldType type) override;
    void execute() override;
    bool hasResultSet() const override { return m_result.hasResultSet; }
    TFieldDefs fieldDefs() const override { return m_fieldDefs; }
    bool fetch(hv::db::Record &row) override;
    qint64 rowsAffected() const override { return m_result.rowsAffected; }

private:
    std::shared_ptr<SqlConnection> m_connection;
    QString m_sql;
    QStringList m_names;
    QList<SqlParam> m_params;
    SqlResult m_result;
    TFieldDefs m_fieldDefs;
    size_t m_next = 0;
};

} // namespace hv::sql
