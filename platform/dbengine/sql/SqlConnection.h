#pragma once

#include "platform/dbengine/sql/SqlParameterParser.h"
#include "platform/dbengine/sql/SqlResult.h"

#include <QList>

namespace hv::sql {

// One open connection to an SQL engine: a server reached through ODBC, or
// SQLite over a folder of Paradox tables. Failures are thrown as SqlError.
class SqlConnection
{
public:
    virtual ~SqlConnection();

    // Runs one statement. Its ":name" parameters are bound from params,
    // matched by name without regard to case; a parameter without a value is
    // an error. A SELECT gives its whole result set.
    virtual SqlResult execute(const QString &sql, const QList<SqlParam> &params = {}) = 0;

protected:
    // The parameter for each marker of parsed, in marker order.
    static QList<const SqlParam *> bindingOrder(const ParameterizedSql &parsed,
                                                const QList<SqlParam> &params);
};

} // namespace hv::sql
