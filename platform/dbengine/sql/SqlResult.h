#pragma once

#include "platform/dbengine/sql/SqlValueType.h"

#include <QList>
#include <QVariant>

#include <vector>

namespace hv::sql {

// What one SQL statement gave back: a result set (columns and every row,
// fetched at once so that a query dataset can move freely) or the number of
// rows an INSERT, UPDATE or DELETE changed.
struct SqlResult {
    bool hasResultSet = false;
    QList<SqlColumn> columns;
    std::vector<QVariantList> rows;
    qint64 rowsAffected = -1;
};

} // namespace hv::sql
