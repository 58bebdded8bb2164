#pragma once

#include "platform/dbengine/DbTypes.h"
#include "platform/dbengine/sql/SqlError.h"
#include "platform/dbengine/sql/SqlValueType.h"

namespace hv::sql {

// The engine's field type for a value of an SQL connection, and back.
TFieldType fieldTypeOf(SqlValueType type);
SqlValueType sqlValueTypeOf(TFieldType type, const QVariant &value);

// A result column as an engine field definition. The definition is fit to
// create a Paradox table from: strings keep 1 to 255 characters and longer
// text becomes a memo.
TFieldDef fieldDefOf(const SqlColumn &column, int fieldNo);

// A value of an SQL result in the form the engine keeps for that field type.
QVariant engineValue(const QVariant &value, TFieldType type);

// Raises the engine's error for a failure of an SQL connection: a server or
// syntax failure becomes an EDBEngineError carrying the driver's message, a
// missing or unfit parameter an EDatabaseError.
[[noreturn]] void raiseEngineError(const SqlError &error);

} // namespace hv::sql
