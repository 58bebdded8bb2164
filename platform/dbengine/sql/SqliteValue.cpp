/*
 * Moves values between engine fields and SQLite. ofField and of build a SqliteValue from an engine
 * value or a sqlite3_value, setResult hands it back to SQLite, and compare orders two of them the
 * way SQLite orders mixed kinds, with an optional text collation. declaredType writes a column
 * declaration for a field type and typeOfDeclaration reads one back, so a table's schema records
 * each field's engine type. fieldValue turns a stored value into the QVariant the engine expects,
 * throwing EDatabaseError when text cannot be read as that type. Dates and times are stored as
 * yyyy-MM-dd and HH:mm:ss text.
 */
#include "platform/dbengine/sql/SqliteValue.h"

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/sql/TextCollation.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cstring>

namespace hv::sql {

namespace {

QByteArray timeText(const QTime &time)
{
    // Milliseconds are written only when non-zero, so a whole second stays in HH:mm:ss form, and
    // parseTime reads either form.
    return time.toString(time.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss")).toUtf8();
}

int compareBytes(const QByteArray &a, const QByteArray &b)
{
    // The common prefix is compared with memcmp; if it is equal, the shorter array sorts first, so
    // "ab" comes before "abc".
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

// Throws the engine's error naming the rejected text and the field's type as declaredType spells
// it.
[[noreturn]] void unfit(sqlite3_value *value, TFieldType type)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)));
    throw EDatabaseError(QStringLiteral("'%1' is not a valid value for a field of type %2")
                             .arg(text, SqliteValue::declaredType(TFieldDef(QString(), type, 1))));
}

QDate parseDate(const QString &text)
{
    // Only the first ten characters are read, so a date-time text also yields its date.
    return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
}

QTime parseTime(QString text)
{
    if (parseDate(text).isValid() && text.size() == 10)
        return QTime(0, 0); // a time stamp at midnight travels as its date alone
    // The text after the first space or T is the time part, so both separators are read; a bare
    // time is used as it stands.
    const qsizetype split = text.indexOf(QRegularExpression(QStringLiteral("[ T]")));
    if (split >= 0)
        text = text.mid(split + 1);
    // Formats are tried from the most detailed down, so 12:30 fails the first two and parses as
    // HH:mm.
    for (const QString &format : {QStringLiteral("HH:mm:ss.zzz"), QStringLiteral("HH:mm:ss"),
                                  QStringLiteral("HH:mm")}) {
        const QTime time = QTime::fromString(text, format);
        if (time.isValid())
            return time;
    }
    return QTime();
}

} // namespace

// Whole numbers and Boolean are stored as integers, fractional numbers as reals, and dates, times
// and text as text. Any other type is stored as a BLOB.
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

// A numeric field accepts both integer and real values, since compare orders them by value; other
// fields need the exact kind.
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
    // Invalid and null values become an SQLite NULL regardless of the field type.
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
        // Example: a date-time at midnight is written as its date, a space and 00:00:00.
        v.m_bytes = dt.date().toString(QStringLiteral("yyyy-MM-dd")).toUtf8() + ' ' + timeText(dt.time());
        break;
    }
    case ftString:
    case ftMemo:
    case ftFmtMemo: v.m_bytes = value.toString().toUtf8(); break;
    // Any other type keeps its bytes.
    default: v.m_bytes = value.toByteArray(); break;
    }
    return v;
}

SqliteValue SqliteValue::of(sqlite3_value *value)
{
    SqliteValue v;
    // SQLITE_NULL, and any other type code, leave the value as constructed, which is the same
    // value ofField gives for null.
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
        // Text and BLOB bytes are copied with their length from sqlite3_value_bytes, so embedded
        // zero bytes are kept and the copy outlives SQLite's buffer.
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
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so this value may be destroyed once the
        // call returns.
        sqlite3_result_text(context, m_bytes.constData(), int(m_bytes.size()), SQLITE_TRANSIENT);
        return;
    case Kind::Blob:
        sqlite3_result_blob(context, m_bytes.constData(), int(m_bytes.size()), SQLITE_TRANSIENT);
        return;
    }
}

int SqliteValue::compare(const SqliteValue &a, const SqliteValue &b, TextCollation *collation)
{
    // Values of different ranks order by rank alone, so any number sorts before any text whatever
    // their contents.
    const int ra = rank(a.m_kind), rb = rank(b.m_kind);
    if (ra != rb)
        return order(ra, rb);
    switch (a.m_kind) {
    case Kind::Null: return 0;
    case Kind::Integer:
    case Kind::Real:
        // Two integers compare exactly; when a real is involved, both sides are compared as long
        // double.
        if (a.m_kind == Kind::Integer && b.m_kind == Kind::Integer)
            return order(a.m_integer, b.m_integer);
        // long double holds every 64-bit integer exactly on the platforms we build for.
        return order(a.m_kind == Kind::Integer ? static_cast<long double>(a.m_integer) : a.m_real,
                     b.m_kind == Kind::Integer ? static_cast<long double>(b.m_integer) : b.m_real);
    case Kind::Text:
        // Without a collation, text is ordered by its UTF-8 bytes.
        return collation ? collation->compare(a.m_bytes, b.m_bytes) : compareBytes(a.m_bytes, b.m_bytes);
    case Kind::Blob: return compareBytes(a.m_bytes, b.m_bytes);
    }
    return 0;
}

QString SqliteValue::declaredType(const TFieldDef &field)
{
    switch (field.DataType()) {
    // Each name ends in INT, REAL, TEXT or BLOB, or contains CHAR, so SQLite's affinity rules give
    // the column the kind kindOf picks, while the full word tells typeOfDeclaration the engine
    // type.
    case ftString: return QStringLiteral("VARCHAR(%1)").arg(field.Size());
    case ftSmallint: return QStringLiteral("SMALLINT");
    case ftInteger: return QStringLiteral("INTEGER");
    case ftWord: return QStringLiteral("WORDINT");
    case ftAutoInc: return QStringLiteral("AUTOINCINT");
    case ftBoolean: return QStringLiteral("LOGICALINT");
    case ftFloat: return QStringLiteral("FLOATREAL");
    case ftCurrency: return QStringLiteral("CURRENCYREAL");
    // BCD writes its precision and then its scale, which is the field's size: precision 10 and
    // size 2 give BCDREAL(10,2).
    case ftBCD: return QStringLiteral("BCDREAL(%1,%2)").arg(field.Precision()).arg(field.Size());
    case ftDate: return QStringLiteral("DATETEXT");
    case ftTime: return QStringLiteral("TIMETEXT");
    case ftDateTime: return QStringLiteral("TIMESTAMPTEXT");
    case ftMemo: return QStringLiteral("MEMOTEXT");
    case ftFmtMemo: return QStringLiteral("FMTMEMOTEXT");
    case ftGraphic: return QStringLiteral("GRAPHICBLOB");
    case ftBytes: return QStringLiteral("BYTESBLOB(%1)").arg(field.Size());
    case ftVarBytes: return QStringLiteral("VARBYTESBLOB(%1)").arg(field.Size());
    case ftParadoxOle: return QStringLiteral("OLEBLOB");
    case ftTypedBinary: return QStringLiteral("BINARYBLOB");
    // These share the plain BLOB declaration, so they read back as ftBlob.
    case ftDBaseOle:
    case ftBlob:
    case ftUnknown: break;
    }
    return QStringLiteral("BLOB");
}

TFieldType SqliteValue::typeOfDeclaration(const QString &declared, int *size)
{
    // The declaration is upper-cased and must be one word with up to two numbers in parentheses
    // and no spaces. Anything else gives ftUnknown and leaves size untouched.
    static const QRegularExpression form(QStringLiteral("^([A-Z]+)(?:\\((\\d+)(?:,(\\d+))?\\))?$"));
    const QRegularExpressionMatch match = form.match(declared.toUpper());
    if (!match.hasMatch())
        return ftUnknown;
    const QString word = match.captured(1);
    if (size)
        *size = match.captured(3).isEmpty() ? match.captured(2).toInt() : match.captured(3).toInt();
    static const QHash<QString, TFieldType> types{
        {QStringLiteral("VARCHAR"), ftString},       {QStringLiteral("SMALLINT"), ftSmallint},
        {QStringLiteral("INTEGER"), ftInteger},      {QStringLiteral("WORDINT"), ftWord},
        {QStringLiteral("AUTOINCINT"), ftAutoInc},   {QStringLiteral("LOGICALINT"), ftBoolean},
        {QStringLiteral("FLOATREAL"), ftFloat},      {QStringLiteral("CURRENCYREAL"), ftCurrency},
        {QStringLiteral("BCDREAL"), ftBCD},          {QStringLiteral("DATETEXT"), ftDate},
        {QStringLiteral("TIMETEXT"), ftTime},        {QStringLiteral("TIMESTAMPTEXT"), ftDateTime},
        {QStringLiteral("MEMOTEXT"), ftMemo},        {QStringLiteral("FMTMEMOTEXT"), ftFmtMemo},
        {QStringLiteral("GRAPHICBLOB"), ftGraphic},  {QStringLiteral("BYTESBLOB"), ftBytes},
        {QStringLiteral("VARBYTESBLOB"), ftVarBytes}, {QStringLiteral("OLEBLOB"), ftParadoxOle},
        {QStringLiteral("BINARYBLOB"), ftTypedBinary}, {QStringLiteral("BLOB"), ftBlob},
    };
    return types.value(word, ftUnknown);
}

QVariant SqliteValue::fieldValue(sqlite3_value *value, TFieldType type)
{
    const int kind = sqlite3_value_type(value);
    // A NULL is null for every field type.
    if (kind == SQLITE_NULL)
        return QVariant();
    // A BLOB is returned as its bytes only for a binary field; any other combination is read
    // through its text form below.
    if (kind == SQLITE_BLOB && (type == ftBlob || type == ftGraphic || type == ftBytes
                                || type == ftVarBytes || type == ftParadoxOle
                                || type == ftTypedBinary || type == ftDBaseOle))
        return QByteArray(static_cast<const char *>(sqlite3_value_blob(value)),
                          sqlite3_value_bytes(value));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                                           sqlite3_value_bytes(value));
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: {
        // Example: 3000000000 does not survive the round trip through int, so it is returned as a
        // qlonglong, while 42 returns as an int. A stored real is read through
        // sqlite3_value_int64, which drops its fraction.
        if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT) {
            // A number beyond an int goes on whole, for the driver to refuse as out of
            // its field's range, never wrapped into another value.
            const qint64 v = sqlite3_value_int64(value);
            return v == qint64(int(v)) ? QVariant(int(v)) : QVariant(qlonglong(v));
        }
        bool ok = false;
        // Text is trimmed before parsing, so ' 12 ' reads as 12. Anything toInt rejects, such as
        // 12.5 or an empty text, is unfit.
        const int v = text.trimmed().toInt(&ok);
        if (!ok)
            unfit(value, type);
        return v;
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
        if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT)
            return sqlite3_value_double(value);
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok)
            unfit(value, type);
        return v;
    }
    case ftBoolean: {
        // A number is true when its integer value is non-zero. Text, after trimming, accepts T,
        // TRUE, 1, F, FALSE or 0 in any case.
        if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT)
            return sqlite3_value_int64(value) != 0;
        const QString t = text.trimmed().toUpper();
        if (t == u"T" || t == u"TRUE" || t == u"1")
            return true;
        if (t == u"F" || t == u"FALSE" || t == u"0")
            return false;
        unfit(value, type);
    }
    case ftDate: {
        // Dates are read from text whatever kind SQLite stored, matching the yyyy-MM-dd form
        // ofField writes.
        const QDate date = parseDate(text);
        if (!date.isValid())
            unfit(value, type);
        return date;
    }
    case ftTime: {
        const QTime time = parseTime(text);
        if (!time.isValid())
            unfit(value, type);
        return time;
    }
    case ftDateTime: {
        const QDate date = parseDate(text);
        if (!date.isValid())
            unfit(value, type);
        // A text of only ten characters is a date at midnight; a longer one must also carry a
        // readable time.
        const QTime time = text.size() > 10 ? parseTime(text) : QTime(0, 0);
        if (!time.isValid())
            unfit(value, type);
        return QDateTime(date, time);
    }
    case ftString:
    case ftMemo:
    case ftFmtMemo:
        // Text fields take the text as stored, numbers included, since SQLite renders any kind as
        // text.
        return text;
    default:
        // Any other type, such as a binary field holding text or a number, gets the UTF-8 bytes of
        // its text.
        return text.toUtf8();
    }
}

} // namespace hv::sql
