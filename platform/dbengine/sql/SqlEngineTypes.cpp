/*
 * Translates between the SQL layer and the engine: value kinds to field types and back, result
 * columns to field definitions, result values to engine values, and SQL errors to engine errors.
 * SqlStatement calls these when binding, executing and fetching.
 */
#include "platform/dbengine/sql/SqlEngineTypes.h"

#include "platform/dbengine/EngineError.h"

#include <QDateTime>

namespace hv::sql {

// Unknown falls back to a string field, so a column of unrecognised type still appears as text.
TFieldType fieldTypeOf(SqlValueType type)
{
    switch (type) {
    case SqlValueType::String: return ftString;
    case SqlValueType::Memo: return ftMemo;
    case SqlValueType::SmallInt: return ftSmallint;
    case SqlValueType::Integer: return ftInteger;
    case SqlValueType::LargeInt: return ftFloat; // the engine has no 64-bit integer field
    case SqlValueType::Float: return ftFloat;
    case SqlValueType::Currency: return ftCurrency;
    case SqlValueType::Bcd: return ftBCD;
    case SqlValueType::Boolean: return ftBoolean;
    case SqlValueType::Date: return ftDate;
    case SqlValueType::Time: return ftTime;
    case SqlValueType::DateTime: return ftDateTime;
    case SqlValueType::Blob: return ftBlob;
    case SqlValueType::Unknown: return ftString;
    }
    return ftString;
}

// ftUnknown, and any type the first switch does not name, falls through to the value's own type.
SqlValueType sqlValueTypeOf(TFieldType type, const QVariant &value)
{
    switch (type) {
    case ftString: return SqlValueType::String;
    case ftSmallint: return SqlValueType::SmallInt;
    case ftInteger:
    case ftWord:
    case ftAutoInc: return SqlValueType::Integer;
    case ftBoolean: return SqlValueType::Boolean;
    case ftFloat: return SqlValueType::Float;
    case ftCurrency: return SqlValueType::Currency;
    case ftBCD: return SqlValueType::Bcd;
    case ftDate: return SqlValueType::Date;
    case ftTime: return SqlValueType::Time;
    case ftDateTime: return SqlValueType::DateTime;
    case ftMemo:
    case ftFmtMemo: return SqlValueType::Memo;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: return SqlValueType::Blob;
    case ftUnknown: break;
    }
    // A parameter given no type takes the type of its value.
    switch (value.typeId()) {
    // Example: a qint64 value gives LargeInt, while a QString, or a null QVariant with no type,
    // falls to the default and gives String.
    case QMetaType::Bool: return SqlValueType::Boolean;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt: return SqlValueType::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return SqlValueType::LargeInt;
    case QMetaType::Float:
    case QMetaType::Double: return SqlValueType::Float;
    case QMetaType::QDate: return SqlValueType::Date;
    case QMetaType::QTime: return SqlValueType::Time;
    case QMetaType::QDateTime: return SqlValueType::DateTime;
    case QMetaType::QByteArray: return SqlValueType::Blob;
    default: return SqlValueType::String;
    }
}

// Example: a String column of size 300 becomes a memo of size 0, one of size 0 a string of size 1,
// and one of size 40 a string of size 40. An Unknown column becomes a string of size 1.
TFieldDef fieldDefOf(const SqlColumn &column, int fieldNo)
{
    TFieldType type = fieldTypeOf(column.type);
    int size = 0;
    if (type == ftString) {
        if (column.size > 255)
            type = ftMemo;
        else
            size = qMax(1, column.size);
    }
    // A memo keeps no size, whether it came from a Memo column or from a long string.
    if (type == ftMemo)
        size = 0;
    // A BCD field carries its scale as its size, and its precision is set apart below.
    if (type == ftBCD)
        size = column.scale;
    TFieldDef def(column.name, type, size);
    if (type == ftBCD)
        def.SetPrecision(column.precision);
    def.SetFieldNo(fieldNo);
    return def;
}

QVariant engineValue(const QVariant &value, TFieldType type)
{
    // A null SQL value stays an invalid QVariant whatever the field type, so the engine sees a
    // null field.
    if (value.isNull())
        return QVariant();
    switch (type) {
    case ftString:
    case ftMemo:
    case ftFmtMemo: return value.toString();
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: return value.toInt();
    case ftFloat:
    case ftCurrency:
    case ftBCD: return value.toDouble();
    case ftBoolean: return value.toBool();
    case ftDate: return value.toDate();
    case ftTime: return value.toTime();
    case ftDateTime: return value.toDateTime();
    // Every other type, the binary ones among them, is kept as bytes.
    default: return value.toByteArray();
    }
}

void raiseEngineError(const SqlError &error)
{
    using namespace hv::db;
    // A constraint failure puts a key-violation entry first and keeps the driver's message and
    // native code in the second entry.
    switch (error.kind()) {
    case SqlError::Parameter:
        throw EDatabaseError(error.message());
    case SqlError::Constraint:
        throw EDBEngineError({TDBError(errKeyViolation, EDBEngineError::EngineMessage(errKeyViolation)),
                              TDBError(errSqlError, error.message(), error.nativeCode())});
    case SqlError::ConnectionFailed:
    case SqlError::Syntax:
    case SqlError::Other:
        break;
    }
    // Connection, syntax and other failures all end here as one SQL error entry carrying the
    // driver's message and code.
    throw EDBEngineError(errSqlError, error.message(), error.nativeCode());
}

} // namespace hv::sql
