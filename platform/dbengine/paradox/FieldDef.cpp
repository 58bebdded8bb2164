/*
 * Describes the fields of a table record and converts their values between QVariant and the bytes
 * a record stores. FieldDef gives each type its stored width, letter and lowest version, and
 * layoutFields places the fields one after another. FieldCodec encodes and decodes one field's
 * bytes. Integers and doubles are stored big-endian with their sign encoding changed, so comparing
 * the bytes as unsigned follows the order of the values. An all-zero field reads as null.
 */
#include "platform/dbengine/paradox/FieldDef.h"

#include "platform/system/CodePage.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <cstring>

namespace hv::paradox {

// Types of a fixed width take that width whatever s says. For the others s is kept; for Bcd it
// holds the number of decimals rather than a width, and storedSize() gives 17.
FieldDef::FieldDef(const QString &n, FieldType t, int s) : name(n), type(t), size(s)
{
    if (const int fixed = fixedSize(t))
        size = fixed;
}

// Zero marks a type whose width the definition supplies, so the constructor keeps the size it was
// passed.
int FieldDef::fixedSize(FieldType type)
{
    switch (type) {
    case FieldType::Date:
    case FieldType::Long:
    case FieldType::Time:
    case FieldType::AutoInc:
        return 4;
    case FieldType::Short:
        return 2;
    case FieldType::Currency:
    case FieldType::Number:
    case FieldType::Timestamp:
        return 8;
    case FieldType::Logical:
        return 1;
    default:
        return 0;
    }
}

int FieldDef::storedSize() const
{
    // A Bcd value takes one byte of sign and decimals plus 16 bytes holding 32 digits, as
    // encodeBcdText writes it.
    return type == FieldType::Bcd ? 17 : size;
}

bool FieldDef::isBlob() const
{
    switch (type) {
    case FieldType::Memo:
    case FieldType::Binary:
    case FieldType::FormattedMemo:
    case FieldType::Ole:
    case FieldType::Graphic:
        return true;
    default:
        return false;
    }
}

bool FieldDef::isKnownType() const
{
    switch (type) {
    case FieldType::Alpha: case FieldType::Date: case FieldType::Short: case FieldType::Long:
    case FieldType::Currency: case FieldType::Number: case FieldType::Logical:
    case FieldType::Memo: case FieldType::Binary: case FieldType::FormattedMemo:
    case FieldType::Ole: case FieldType::Graphic: case FieldType::Time:
    case FieldType::Timestamp: case FieldType::AutoInc: case FieldType::Bcd:
    case FieldType::Bytes:
        return true;
    }
    return false;
}

QString FieldDef::typeLetter(FieldType type)
{
    switch (type) {
    case FieldType::Alpha: return QStringLiteral("A");
    case FieldType::Date: return QStringLiteral("D");
    case FieldType::Short: return QStringLiteral("S");
    case FieldType::Long: return QStringLiteral("I");
    case FieldType::Currency: return QStringLiteral("$");
    case FieldType::Number: return QStringLiteral("N");
    case FieldType::Logical: return QStringLiteral("L");
    case FieldType::Memo: return QStringLiteral("M");
    case FieldType::Binary: return QStringLiteral("B");
    case FieldType::FormattedMemo: return QStringLiteral("F");
    case FieldType::Ole: return QStringLiteral("O");
    case FieldType::Graphic: return QStringLiteral("G");
    case FieldType::Time: return QStringLiteral("T");
    case FieldType::Timestamp: return QStringLiteral("@");
    case FieldType::AutoInc: return QStringLiteral("+");
    case FieldType::Bcd: return QStringLiteral("#");
    case FieldType::Bytes: return QStringLiteral("Y");
    }
    // A value matching no enumerator is shown as a question mark followed by its number, for
    // example ?99.
    return QStringLiteral("?%1").arg(int(type));
}

int FieldDef::minimumVersion(FieldType type)
{
    switch (type) {
    case FieldType::Alpha: case FieldType::Date: case FieldType::Short:
    case FieldType::Currency: case FieldType::Number:
        return 0x03;
    case FieldType::Memo: case FieldType::Binary: case FieldType::FormattedMemo:
    case FieldType::Ole: case FieldType::Graphic:
        return 0x09;
    // Long, Logical, Time, Timestamp, AutoInc, Bcd and Bytes reach here and get the highest of the
    // three values.
    default:
        return 0x0B;
    }
}

int layoutFields(QList<FieldDef> &fields)
{
    // Offsets run on without gaps in list order, and the sum is the record length: an Alpha of 10,
    // a Short and a Long get offsets 0, 10 and 12 and a length of 16.
    int offset = 0;
    for (FieldDef &f : fields) {
        f.offset = offset;
        offset += f.storedSize();
    }
    return offset;
}

// QDate counts Julian days on the proleptic Gregorian calendar; 0001-01-01 is JD 1721426.
static constexpr int64_t JulianDayOfDayZero = 1721425;

// 0001-01-01 becomes day 1 and the day before it day 0; dateFromDayNumber is the inverse.
int64_t dayNumber(const QDate &date)
{
    return date.toJulianDay() - JulianDayOfDayZero;
}

QDate dateFromDayNumber(int64_t day)
{
    return QDate::fromJulianDay(day + JulianDayOfDayZero);
}

namespace FieldCodec {

bool isBlank(const unsigned char *data, int length)
{
    for (int i = 0; i < length; ++i)
        if (data[i])
            return false;
    return true;
}

// Writes value big-endian in `bytes` bytes, dropping higher bytes, then flips the top bit. In two
// bytes, 1 becomes 80 01, 0 becomes 80 00 and -1 becomes 7F FF, so unsigned byte order matches
// signed order.
void putInt(unsigned char *data, int bytes, int64_t value)
{
    uint64_t v = uint64_t(value);
    for (int i = bytes - 1; i >= 0; --i) {
        data[i] = static_cast<unsigned char>(v & 0xFF);
        v >>= 8;
    }
    data[0] ^= 0x80;
}

int64_t getInt(const unsigned char *data, int bytes)
{
    // Undoes the flip and sign-extends from the field width: 7F FF gives 0xFFFF, which shifted up
    // 48 bits and back arithmetically is -1.
    uint64_t v = data[0] ^ 0x80;
    for (int i = 1; i < bytes; ++i)
        v = v << 8 | data[i];
    const int shift = 64 - 8 * bytes; // sign-extend
    return int64_t(v << shift) >> shift;
}

void putDouble(unsigned char *data, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    // Negative values have every bit inverted, so larger magnitudes sort lower; the rest only gain
    // the sign bit, for example 1.0 (3FF0…) becomes BFF0…. Because -0.0 takes the else branch, it
    // is stored like 0.0.
    if (std::signbit(value) && value != 0.0)
        bits = ~bits;
    else
        bits = (bits & ~(uint64_t(1) << 63)) | (uint64_t(1) << 63);
    for (int i = 7; i >= 0; --i) {
        data[i] = static_cast<unsigned char>(bits & 0xFF);
        bits >>= 8;
    }
}

double getDouble(const unsigned char *data)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = bits << 8 | data[i];
    // A set top bit marks a value stored as non-negative. Otherwise the whole pattern was
    // inverted, and inverting again restores it.
    if (bits & (uint64_t(1) << 63))
        bits &= ~(uint64_t(1) << 63);
    else
        bits = ~bits;
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

QString decodeBcdText(const unsigned char *data, int decimals)
{
    // Byte 0 has its top bit set for a non-negative value. Bytes 1 to 16 hold 32 digits, two per
    // byte with the high nibble first, each stored as 15 minus the digit when negative.
    const bool negative = !(data[0] & 0x80);
    QString digits;
    digits.reserve(32);
    for (int i = 0; i < 32; ++i) {
        int nibble = (i % 2 == 0) ? data[1 + i / 2] >> 4 : data[1 + i / 2] & 0x0F;
        if (negative)
            nibble = 0xF - nibble;
        if (nibble > 9)
            nibble = 9; // noise beyond the significant digits
        digits.append(QChar(u'0' + nibble));
    }
    // With 2 decimals the digits 0…0012345 split into whole 0…00123 and fraction 45, and stripping
    // zeros gives 123.45.
    decimals = qBound(0, decimals, 32);
    QString whole = digits.left(32 - decimals);
    const QString fraction = digits.mid(32 - decimals);
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    QString text = fraction.isEmpty() ? whole : whole + u'.' + fraction;
    // An all-zero value never gets a minus sign.
    bool zero = true;
    for (QChar c : digits)
        if (c != u'0')
            zero = false;
    if (negative && !zero)
        text.prepend(u'-');
    return text;
}

bool encodeBcdText(const QString &text, int decimals, unsigned char *data)
{
    decimals = qBound(0, decimals, 32);
    // After an optional sign, only digits and one optional dot are accepted; an empty text or a
    // lone dot passes and stores zero.
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'-')) {
        negative = true;
        t.remove(0, 1);
    } else if (t.startsWith(u'+')) {
        t.remove(0, 1);
    }
    const qsizetype dot = t.indexOf(u'.');
    QString whole = dot < 0 ? t : t.left(dot);
    QString fraction = dot < 0 ? QString() : t.mid(dot + 1);
    for (QChar c : whole + fraction)
        if (!c.isDigit())
            return false;
    // Extra fraction digits are cut, not rounded: 1.239 with 2 decimals keeps 23.
    fraction = fraction.left(decimals).leftJustified(decimals, u'0');
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    // Fails when the integer digits do not fit beside the decimals in 32.
    if (whole.size() + decimals > 32)
        return false;
    const QString digits = (whole + fraction).rightJustified(32, u'0');
    bool zero = true;
    for (QChar c : digits)
        if (c != u'0')
            zero = false;
    // A negative zero gets the same bytes as 0.
    if (zero)
        negative = false;
    // For -12.5 with 2 decimals the digits end in 1250, byte 0 is 0x42, and each nibble is
    // complemented, so leading zeros become F and the last two bytes are ED AF.
    data[0] = static_cast<unsigned char>((negative ? 0x40 : 0xC0) | decimals);
    for (int i = 0; i < 16; ++i) {
        int hi = digits[2 * i].digitValue(), lo = digits[2 * i + 1].digitValue();
        if (negative) {
            hi = 0xF - hi;
            lo = 0xF - lo;
        }
        data[1 + i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return true;
}

QVariant decode(const FieldDef &field, const unsigned char *data)
{
    const int n = field.storedSize();
    // Every type reads all-zero bytes as null before its own decoding is looked at.
    if (isBlank(data, n))
        return QVariant();
    switch (field.type) {
    case FieldType::Alpha: {
        // Text ends at the first zero byte or at the field's width.
        int len = 0;
        while (len < n && data[len])
            ++len;
        return cp950::decode(reinterpret_cast<const char *>(data), len);
    }
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
        return int(getInt(data, n));
    case FieldType::Date:
        return dateFromDayNumber(getInt(data, 4));
    case FieldType::Time:
        return QTime::fromMSecsSinceStartOfDay(int(getInt(data, 4)));
    case FieldType::Number:
    case FieldType::Currency:
        return getDouble(data);
    case FieldType::Timestamp: {
        const double ms = getDouble(data);
        // Timestamps count milliseconds from day 0, and the adjustment below floors the division
        // so earlier times land on the right day: -1 ms gives day -1 at 86399999 ms.
        const int64_t total = int64_t(std::llround(ms));
        int64_t day = total / 86400000;
        int64_t rest = total % 86400000;
        if (rest < 0) {
            rest += 86400000;
            --day;
        }
        return QDateTime(dateFromDayNumber(day), QTime::fromMSecsSinceStartOfDay(int(rest)));
    }
    case FieldType::Logical:
        // Only the low bit carries the value.
        return bool(data[0] & 0x01);
    case FieldType::Bcd:
        // Bcd values come back as double, so digits beyond a double's precision are lost; size
        // gives the number of decimals.
        return decodeBcdText(data, field.size).toDouble();
    default:
        return QByteArray(reinterpret_cast<const char *>(data), n);
    }
}

bool encode(const FieldDef &field, const QVariant &value, unsigned char *data)
{
    const int n = field.storedSize();
    // Clearing first leaves a null value blank and pads shorter values with zeros.
    std::memset(data, 0, size_t(n));
    if (!value.isValid() || value.isNull())
        return true;
    bool ok = true;
    switch (field.type) {
    case FieldType::Alpha: {
        // A QByteArray is taken as already encoded and cut to n bytes; any other value is
        // converted to a string and encoded with cp950 first.
        const QByteArray bytes = value.typeId() == QMetaType::QByteArray
                                     ? cp950::cut(value.toByteArray(), n)
                                     : cp950::encodeCut(value.toString(), n);
        std::memcpy(data, bytes.constData(), size_t(bytes.size()));
        return true;
    }
    case FieldType::Short: {
        const qlonglong v = value.toLongLong(&ok);
        // -32768 is refused because it would encode as 00 00, the blank that reads back as null.
        if (!ok || v <= -32768 || v > 32767)
            return false;
        putInt(data, 2, v);
        return true;
    }
    case FieldType::Long:
    case FieldType::AutoInc: {
        const qlonglong v = value.toLongLong(&ok);
        // INT32_MIN is refused for the same reason: it would encode as four zero bytes.
        if (!ok || v <= INT32_MIN || v > INT32_MAX)
            return false;
        putInt(data, 4, v);
        return true;
    }
    case FieldType::Date: {
        const QDate d = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date()
                                                               : value.toDate();
        if (!d.isValid())
            return false;
        putInt(data, 4, dayNumber(d));
        return true;
    }
    case FieldType::Time: {
        const QTime t = value.typeId() == QMetaType::QDateTime ? value.toDateTime().time()
                                                               : value.toTime();
        if (!t.isValid())
            return false;
        putInt(data, 4, t.msecsSinceStartOfDay());
        return true;
    }
    case FieldType::Timestamp: {
        QDateTime dt = value.toDateTime();
        if (value.typeId() == QMetaType::QDate)
            dt = QDateTime(value.toDate(), QTime(0, 0));
        if (!dt.isValid())
            return false;
        // Whole days from day 0 in milliseconds plus the time of day: day 1 at 12:00 gives
        // 86400000 + 43200000 = 129600000.
        const double ms = double(dayNumber(dt.date())) * 86400000.0 + dt.time().msecsSinceStartOfDay();
        putDouble(data, ms);
        return true;
    }
    case FieldType::Number:
    case FieldType::Currency: {
        const double v = value.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return false;
        putDouble(data, v);
        return true;
    }
    case FieldType::Logical:
        // False is stored as 0x80 rather than zero, so it does not read back as null.
        data[0] = value.toBool() ? 0x81 : 0x80;
        return true;
    case FieldType::Bcd: {
        QString text;
        if (value.typeId() == QMetaType::QString) {
            text = value.toString();
        } else {
            const double v = value.toDouble(&ok);
            if (!ok || !std::isfinite(v))
                return false;
            // A number is formatted with the field's decimals, so encodeBcdText sees exactly that
            // many fraction digits; a string goes through as given.
            text = QString::number(v, 'f', qBound(0, field.size, 32));
        }
        return encodeBcdText(text, field.size, data);
    }
    default: {
        const QByteArray bytes = value.toByteArray();
        // Bytes beyond the field are dropped, and a shorter value leaves the zeros from the
        // memset.
        std::memcpy(data, bytes.constData(), size_t(qMin<qsizetype>(n, bytes.size())));
        return true;
    }
    }
}

} // namespace FieldCodec

} // namespace hv::paradox
