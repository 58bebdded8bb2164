/*
 * Names each SQL value kind in words, with one fixed string per enumerator.
 */
#include "platform/dbengine/sql/SqlValueType.h"

namespace hv::sql {

QString sqlValueTypeName(SqlValueType type)
{
    switch (type) {
    case SqlValueType::Unknown: return QStringLiteral("unknown");
    case SqlValueType::String: return QStringLiteral("string");
    case SqlValueType::Memo: return QStringLiteral("memo");
    case SqlValueType::SmallInt: return QStringLiteral("small integer");
    case SqlValueType::Integer: return QStringLiteral("integer");
    case SqlValueType::LargeInt: return QStringLiteral("large integer");
    case SqlValueType::Float: return QStringLiteral("float");
    case SqlValueType::Currency: return QStringLiteral("currency");
    case SqlValueType::Bcd: return QStringLiteral("BCD");
    case SqlValueType::Boolean: return QStringLiteral("Boolean");
    case SqlValueType::Date: return QStringLiteral("date");
    case SqlValueType::Time: return QStringLiteral("time");
    case SqlValueType::DateTime: return QStringLiteral("date-time");
    case SqlValueType::Blob: return QStringLiteral("blob");
    }
    // A value outside the enumeration falls out of the switch and gets an empty name.
    return QString();
}

} // namespace hv::sql
