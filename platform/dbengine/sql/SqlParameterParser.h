#pragma once

#include <QString>
#include <QStringList>

namespace hv::sql {

// SQL text with its ":name" parameters turned into "?" markers. Parameters
// are found only outside string literals, quoted identifiers and comments,
// and a "::" (a PostgreSQL cast) is not a parameter. Values are always bound
// to the markers by the driver; they never become part of the text.
struct ParameterizedSql {
    QString text;       // the SQL with one "?" per parameter occurrence
    QStringList names;  // the parameter name of each "?", in order
};

ParameterizedSql parseSqlParameters(const QString &sql);

// The distinct parameter names of an SQL text, in first-use order.
QStringList sqlParameterNames(const QString &sql);

} // namespace hv::sql
