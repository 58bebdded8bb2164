#include "platform/dbengine/sql/SqliteValue.h"

#include "platform/dbengine/sql/TextCollation.h"

#include <QDateTime>

#include <sqlite3.h>

#include <cstring>

namespace hv::sql {

namespace {

QByteArray timeText(const QTime &time)
{
    return time.toString(time.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss")).toUtf8();
}

int compareBytes(const QByteArray &a, const QByteArray &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    if (n > 0) {
        const int c = std::memcmp(a.constData(), b.constData(), size_t(n));
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

template<typename T>
int order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// NULL < numbers < text < BLOB, as SQLite sorts values of different kinds.
int rank(SqliteValue::Kind kind)
{
    switch (kind) {
    case SqliteValue::Kind::Null: return 0;
    case SqliteValue::Kind::Integer:
    case SqliteValue::Kind::Real: return 1;
    case SqliteValue::Kind::Text: return 2;
    case SqliteValue::Kind::Blob: return 3;
    }
    return 0;
}

} // namespace

SqliteValue::Kind SqliteValue::kindOf(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftBoolean: return Kind::Integer;
    case ftFloat:
    case ftCurrency:
    case ftBCD: return Kind::Real;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftString:
    case ftMemo:
    case ftFmtMemo: return Kind::Text;
    default: return Kind::Blob;
    }
}

bool SqliteValue::comparesWith(TFieldType type) const
{
    const Kind field = kindOf(type);
    if (field == Kind::Integer || field == Kind::Real)
        return isNumber();
    return m_kind == field;
}

SqliteValue SqliteValue::ofField(const QVariant &value, TFieldType type)
{
    SqliteValue v;
    if (!value.isValid() || value.isNull())
        return v;
    v.m_kind = kindOf(type);
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: v.m_integer = value.toLongLong(); break;
    case ftBoolean: v.m_integer = value.toBool() ? 1 : 0; break;
    case ftFloat:
    case ftCurrency:
    case ftBCD: v.m_real = value.toDouble(); break;
    case ftDate: v.m_bytes = value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8(); break;
    case ftTime: v.m_bytes = timeText(value.toTime()); break;
    case ftDateTime: {
        const QDateTime dt = value.toDateTime();
        v.m_bytes = dt.date().toString(QStringLiteral("yyyy-MM-dd")).toUtf8() + ' ' + timeText(dt.time());
        break;
    }
    case ftString:
    case ftMemo:
    case ftFmtMemo: v.m_bytes = value.toString().toUtf8(); break;
    default: v.m_bytes = value.toByteArray(); break;
    }
    return v;
}

SqliteValue SqliteValue::of(sqlite3_value *value)
{
    SqliteValue v;
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        v.m_kind = Kind::Integer;
        v.m_integer = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT:
        v.m_kind = Kind::Real;
        v.m_real = sqlite3_value_double(value);
        break;
    case SQLITE_TEXT:
        v.m_kind = Kind::Text;
        v.m_bytes = QByteArray(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                               sqlite3_value_bytes(value));
        break;
    case SQLITE_BLOB:
        v.m_kind = Kind::Blob;
        v.m_bytes = QByteArray(static_cast<const char *>(sqlite3_value_blob(value)),
                               sqlite3_value_bytes(value));
        break;
    default: break;
    }
    return v;
}

void SqliteValue::setResult(sqlite3_context *context) const
{
    switch (m_kind) {
    case Kind::Null: sqlite3_result_null(context); return;
    case Kind::Integer: sqlite3_result_int64(context, m_integer); return;
    case Kind::Real: sqlite3_result_double(context, m_real); return;
    case Kind::Text:
        sqlite3_result_text(context, m_bytes.constData(), int(m_bytes.size()), SQLITE_TRANSIENT);
        return;
    case Kind::Blob:
        sqlite3_result_blob(context, m_bytes.constData(), int(m_bytes.size()), SQLITE_TRANSIENT);
        return;
    }
}

int SqliteValue::compare(const SqliteValue &a, const SqliteValue &b, TextCollation *collation)
{
    const int ra = rank(a.m_kind), rb = rank(b.m_kind);
    if (ra != rb)
        return order(ra, rb);
    switch (a.m_kind) {
    case Kind::Null: return 0;
    case Kind::Integer:
    case Kind::Real:
        if (a.m_kind == Kind::Integer && b.m_kind == Kind::Integer)
            return order(a.m_integer, b.m_integer);
        // long double holds every 64-bit integer exactly on the platforms we build for.
        return order(a.m_kind == Kind::Integer ? static_cast<long double>(a.m_integer) : a.m_real,
                     b.m_kind == Kind::Integer ? static_cast<long double>(b.m_integer) : b.m_real);
    case Kind::Text:
        return collation ? collation->compare(a.m_bytes, b.m_bytes) : compareBytes(a.m_bytes, b.m_bytes);
    case Kind::Blob: return compareBytes(a.m_bytes, b.m_bytes);
    }
    return 0;
}

} // namespace hv::sql
