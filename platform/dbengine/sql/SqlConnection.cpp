/*
 * Base of the SQL connections, lining up named parameter values with the positional markers of
 * parsed SQL.
 */
#include "platform/dbengine/sql/SqlConnection.h"

#include "platform/dbengine/sql/SqlError.h"

namespace hv::sql {

SqlConnection::~SqlConnection() = default;

// Each marker gets the first param whose name matches, ignoring case, so a repeated name points at
// one param twice and unused params are skipped. The pointers refer into params.
QList<const SqlParam *> SqlConnection::bindingOrder(const ParameterizedSql &parsed,
                                                    const QList<SqlParam> &params)
{
    QList<const SqlParam *> order;
    order.reserve(parsed.names.size());
    for (const QString &name : parsed.names) {
        const SqlParam *found = nullptr;
        for (const SqlParam &param : params) {
            if (param.name.compare(name, Qt::CaseInsensitive) == 0) {
                found = &param;
                break;
            }
        }
        if (!found)
            throw SqlError(SqlError::Parameter,
                           QStringLiteral("No value for parameter '%1'").arg(name));
        order.append(found);
    }
    return order;
}

} // namespace hv::sql
