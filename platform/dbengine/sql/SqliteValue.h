#pragma once

#include "platform/dbengine/DbTypes.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

struct sqlite3_context;
struct sqlite3_value;

namespace hv::sql {

class TextCollation;

// A value as SQLite holds it. A field's value takes this form in local SQL: integers and
// logicals (0/1) as integers; float, currency and BCD as reals; dates as 'yyyy-mm-dd',
// times as 'hh:mm:ss' ('.zzz' added when there are milliseconds), time stamps as
// 'yyyy-mm-dd hh:mm:ss'; strings and memos as UTF-8 text; everything else as a BLOB.
// In that form ISO dates and times sort as text in time order.
class SqliteValue
{
public:
    enum class Kind { Null, Integer, Real, Text, Blob };

    SqliteValue() = default;
    static SqliteValue ofField(const QVariant &value, TFieldType type);
    static SqliteValue of(sqlite3_value *value);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    bool isNumber() const { return m_kind == Kind::Integer || m_kind == Kind::Real; }
    // The kind a field's values take (Null only for a null value).
    static Kind kindOf(TFieldType type);
    // True when the value compares with a field's values without a conversion of type.
    bool comparesWith(TFieldType type) const;

    // Hands the value to SQLite as a function's or column's result.
    void setResult(sqlite3_context *context) const;

    // The type SQLite is told a field's column has, and back: the names carry the
    // engine's type for a result's field definitions (VARCHAR(20), CURRENCYREAL ...), the
    // words INT, TEXT, REAL and BLOB in them give SQLite's affinities.
    static QString declaredType(const TFieldDef &field);
    static TFieldType typeOfDeclaration(const QString &declared, int *size = nullptr);
    // A value SQLite gives for a field, in the form the field keeps (Driver.h); a value
    // that does not fit the field raises EDatabaseError.
    static QVariant fieldValue(sqlite3_value *value, TFieldType type);

    // SQLite's order of values: NULL, numbers (by value), text (by `collation`, or by
    // bytes without one), BLOBs (by bytes).
    static int compare(const SqliteValue &a, const SqliteValue &b, TextCollation *collation);

private:
    Kind m_kind = Kind::Null;
    qint64 m_integer = 0;
    double m_real = 0;
    QByteArray m_bytes; // UTF-8 text or BLOB bytes
};

} // namespace hv::sql
