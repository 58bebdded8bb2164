#pragma once

#include <QString>
#include <QVariant>

namespace hv::sql {

// The kinds of value that travel between the engine and an SQL connection,
// as parameters and as result columns. They map one to one onto the engine's
// field types; an SQL connection knows nothing else of the engine.
enum class SqlValueType {
    Unknown,
    String,    // QString, size = characters
    Memo,      // QString of any length
    SmallInt,  // int, 16 bits
    Integer,   // int, 32 bits
    LargeInt,  // qlonglong
    Float,     // double
    Currency,  // double
    Bcd,       // double, with precision and scale
    Boolean,   // bool
    Date,      // QDate
    Time,      // QTime
    DateTime,  // QDateTime (local time, no zone)
    Blob,      // QByteArray
};

// A named parameter of an SQL text, bound by type; a null QVariant binds NULL.
struct SqlParam {
    QString name;
    SqlValueType type = SqlValueType::String;
    QVariant value;
};

// A column of a result set.
struct SqlColumn {
    QString name;
    SqlValueType type = SqlValueType::Unknown;
    int size = 0;       // characters for String, bytes for Blob
    int precision = 0;  // digits for Bcd
    int scale = 0;      // decimals for Bcd
    bool nullable = true;
};

QString sqlValueTypeName(SqlValueType type);

} // namespace hv::sql
