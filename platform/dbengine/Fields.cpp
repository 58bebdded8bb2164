/*
 * Implements the two conversions of the typed fields. ConvertValue turns an incoming value into
 * the type the field stores, throwing EDatabaseError when it cannot; FormatValue turns a stored
 * value back into display text for grids or edit text for editors. Several subclasses differ only
 * in constructor arguments such as range limits, default sizes, the currency flag or the data type
 * passed to TField. Numbers, money, dates and times fall back to the shared formatSettings() when
 * a field has no format of its own, and formatNumber applies patterns such as "#,##0.00".
 * createField picks the class for a column type.
 */
#include "platform/dbengine/Fields.h"

#include "platform/dbengine/EngineError.h"
#include "platform/system/CodePage.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace hv::db {

// Creates one instance on the first call, and every field shares it. Fields read it on each call,
// so a change made at start-up affects all later default formatting.
FormatSettings &formatSettings()
{
    static FormatSettings settings;
    return settings;
}

QString formatNumber(double value, const QString &pattern)
{
    // Split the pattern into text before the number, the number pattern, text after.
    int first = -1, last = -1;
    // The number part runs from the first to the last of '#', '0', ',' and '.'. For example,
    // "NT$#,##0.00" splits into the prefix "NT$", the number "#,##0.00" and an empty suffix.
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('#') || c == QLatin1Char('0') || c == QLatin1Char(',')
            || c == QLatin1Char('.')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // A pattern with none of these characters is returned unchanged, whatever the value.
    if (first < 0)
        return pattern;
    const QStringView number = QStringView(pattern).mid(first, last - first + 1);
    const qsizetype point = number.indexOf(QLatin1Char('.'));
    // The decimals are the characters after the point, so "#,##0.00" gives 2 and "0" gives 0.
    const int decimals = point < 0 ? 0 : int(number.size() - point - 1);
    const bool group = number.contains(QLatin1Char(','));
    // Grids format a number per cell: the two locales are made once.
    static const QLocale grouping = [] {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::NumberOptions());
        return c;
    }();
    static const QLocale plain = [] {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::OmitGroupSeparator);
        return c;
    }();
    // The absolute value is formatted here, and the sign is decided below. For example, 1234 with
    // "#,##0" gives "1,234".
    QString digits = (group ? grouping : plain).toString(std::fabs(value), 'f', decimals);
    // A minus is added only when some digit is nonzero after rounding, so -0.004 with "0.00" gives
    // "0.00", not "-0.00".
    if (value < 0 && std::any_of(digits.cbegin(), digits.cend(), [](QChar c) {
            return c >= QLatin1Char('1') && c <= QLatin1Char('9');
        }))
        digits.prepend(QLatin1Char('-'));
    // When the pattern is all number, the digits are returned without building a new string.
    if (first == 0 && last == pattern.size() - 1)
        return digits;
    return pattern.left(first) + digits + pattern.mid(last + 1);
}

// Both memo kinds share TMemoField, and the binary kinds share TBlobField. Each gets its exact
// type through SetDataTypeInternal, which FormatValue's caption depends on. Any type not listed
// becomes a string field that still records the requested type.
TField *createField(TFieldType type, QObject *owner)
{
    switch (type) {
    case ftString: return new TStringField(owner);
    case ftSmallint: return new TSmallintField(owner);
    case ftInteger: return new TIntegerField(owner);
    case ftWord: return new TWordField(owner);
    case ftAutoInc: return new TAutoIncField(owner);
    case ftBoolean: return new TBooleanField(owner);
    case ftFloat: return new TFloatField(owner);
    case ftCurrency: return new TCurrencyField(owner);
    case ftBCD: return new TBCDField(owner);
    case ftDate: return new TDateField(owner);
    case ftTime: return new TTimeField(owner);
    case ftDateTime: return new TDateTimeField(owner);
    case ftBytes: return new TBytesField(owner);
    case ftVarBytes: return new TVarBytesField(owner);
    case ftMemo:
    case ftFmtMemo: {
        auto *f = new TMemoField(owner);
        f->SetDataTypeInternal(type);
        return f;
    }
    case ftGraphic: return new TGraphicField(owner);
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: {
        auto *f = new TBlobField(owner);
        f->SetDataTypeInternal(type);
        return f;
    }
    default: {
        auto *f = new TStringField(owner);
        f->SetDataTypeInternal(type);
        return f;
    }
    }
}

} // namespace hv::db

using hv::db::formatSettings;

// A value counts as null when it is invalid (no value at all) or holds a typed null. Every
// formatter returns empty text for both.
static bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// ---- strings

TStringField::TStringField(QObject *owner) : TField(ftString, owner)
{
    // The default length is 20, counted in bytes as ConvertValue counts it.
    m_size = 20;
}

QVariant TStringField::ConvertValue(const QVariant &value) const
{
    // Dates are written in the short date format of formatSettings(). Every other type goes
    // through QVariant's string conversion.
    QString text = value.typeId() == QMetaType::QDate
        ? value.toDate().toString(formatSettings().shortDateFormat)
        : value.toString();
    // Sizes count bytes of the system code page, as the tables store them.
    if (m_size > 0 && text.size() * 2 > m_size) {
        // Encoding happens only when the text has more than half as many characters as the size.
        // With size 20, a 10-character text is kept as it is. An 11-character text is encoded, and
        // if it comes to more than 20 bytes it is cut by hv::cp950::cut and decoded back.
        const QByteArray bytes = hv::cp950::encode(text);
        if (bytes.size() > m_size)
            text = hv::cp950::decode(hv::cp950::cut(bytes, m_size));
    }
    return text;
}

// ---- numbers

TNumericField::TNumericField(TFieldType type, QObject *owner) : TField(type, owner)
{
    // All numeric fields default to right alignment.
    m_alignment = hv::db::alignRightJustify;
}

// A plain integer field accepts the full int range.
TIntegerField::TIntegerField(QObject *owner)
    : TIntegerField(ftInteger, owner, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
{
}

TIntegerField::TIntegerField(TFieldType type, QObject *owner, int minValue, int maxValue)
    : TNumericField(type, owner), m_min(minValue), m_max(maxValue)
{
}

// Strings are trimmed and must parse as a whole number, so "1.5" throws. Doubles are rounded to
// the nearest integer (2.5 becomes 3), and other types use QVariant's conversion. The result is
// then checked against m_min..m_max, so a TSmallintField given 40000 throws an error naming the
// field and the range.
QVariant TIntegerField::ConvertValue(const QVariant &value) const
{
    qlonglong n = 0;
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        n = value.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw EDatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
    } else if (value.typeId() == QMetaType::Double) {
        n = std::llround(value.toDouble());
    } else {
        bool ok = false;
        n = value.toLongLong(&ok);
        if (!ok)
            throw EDatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
    }
    if (n < m_min || n > m_max)
        throw EDatabaseError(QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                                 .arg(n).arg(m_fieldName).arg(m_min).arg(m_max));
    // The range check has already ensured the value fits in an int.
    return int(n);
}

// With a format, the value goes through formatNumber as a double. Without one, it is the plain
// decimal number. The display format serves grids and the edit format serves editors.
QString TIntegerField::FormatValue(const QVariant &value, bool displayText) const
{
    if (isNullValue(value))
        return QString();
    const QString &format = displayText ? m_displayFormat : m_editFormat;
    if (!format.isEmpty())
        return hv::db::formatNumber(value.toDouble(), format);
    return QString::number(value.toLongLong());
}

TSmallintField::TSmallintField(QObject *owner) : TIntegerField(ftSmallint, owner, -32768, 32767) {}
TWordField::TWordField(QObject *owner) : TIntegerField(ftWord, owner, 0, 65535) {}
// Marked read-only, with the same full int range as a plain integer field.
TAutoIncField::TAutoIncField(QObject *owner)
    : TIntegerField(ftAutoInc, owner, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
{
    m_readOnly = true;
}

TFloatField::TFloatField(QObject *owner) : TFloatField(ftFloat, owner) {}

TFloatField::TFloatField(TFieldType type, QObject *owner) : TNumericField(type, owner) {}

// Text is trimmed, its commas are removed and a leading currency string is stripped, so
// "NT$1,234.50" becomes 1234.5. Infinities and NaN are refused in the same way as text that does
// not parse.
QVariant TFloatField::ConvertValue(const QVariant &value) const
{
    bool ok = false;
    double d;
    if (value.typeId() == QMetaType::QString) {
        QString text = value.toString().trimmed();
        text.remove(QLatin1Char(','));
        if (text.startsWith(formatSettings().currencyString))
            text = text.mid(formatSettings().currencyString.size());
        d = text.toDouble(&ok);
    } else {
        d = value.toDouble(&ok);
    }
    if (!ok || !std::isfinite(d))
        throw EDatabaseError(QStringLiteral("'%1' is not a valid floating point value").arg(value.toString()));
    return d;
}

// An explicit format comes first. Otherwise currency fields use currencyDecimals: plain in the
// edit text, and grouped with the currency string in the display text. Other floats print with up
// to m_precision significant digits.
QString TFloatField::FormatValue(const QVariant &value, bool displayText) const
{
    if (isNullValue(value))
        return QString();
    const double d = value.toDouble();
    const QString &format = displayText ? m_displayFormat : m_editFormat;
    if (!format.isEmpty())
        return hv::db::formatNumber(d, format);
    if (m_currency) {
        const int decimals = formatSettings().currencyDecimals;
        if (!displayText)
            return QString::number(d, 'f', decimals);
        QString pattern = QStringLiteral("#,##0");
        if (decimals > 0)
            pattern += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
        // The magnitude is formatted, and the sign goes before the currency string. With 2
        // decimals, -1234.5 shows as "-NT$1,234.50".
        const QString text = hv::db::formatNumber(std::fabs(d), pattern);
        return (d < 0 ? QStringLiteral("-") : QString()) + formatSettings().currencyString + text;
    }
    // With the default precision of 15, 0.1 prints as "0.1" and not with the noise of its binary
    // form.
    return QString::number(d, 'g', m_precision);
}

TCurrencyField::TCurrencyField(QObject *owner) : TFloatField(ftCurrency, owner)
{
    m_currency = true;
}

TBCDField::TBCDField(QObject *owner) : TFloatField(ftBCD, owner)
{
    // For a BCD field, the size is the number of decimals kept.
    m_size = 4;
}

// Parses like a float field, then rounds to m_size decimals: with size 4, 1.23456 gives 1.2346.
QVariant TBCDField::ConvertValue(const QVariant &value) const
{
    const double d = TFloatField::ConvertValue(value).toDouble();
    const double scale = std::pow(10.0, m_size);
    return std::round(d * scale) / scale;
}

// ---- Boolean

TBooleanField::TBooleanField(QObject *owner) : TField(ftBoolean, owner) {}

// Non-text values use QVariant's bool conversion. Text is matched without regard to case against
// the field's own true or false name from DisplayValues, or against "T"/"True" and "F"/"False". So
// with DisplayValues "Yes;No", both "yes" and "true" give true.
QVariant TBooleanField::ConvertValue(const QVariant &value) const
{
    if (value.typeId() != QMetaType::QString)
        return value.toBool();
    const QString text = value.toString().trimmed();
    const QStringList names = m_displayValues.split(QLatin1Char(';'));
    if (text.compare(names.value(0), Qt::CaseInsensitive) == 0
        || text.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0
        || text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(names.value(1), Qt::CaseInsensitive) == 0
        || text.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0
        || text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    throw EDatabaseError(QStringLiteral("'%1' is not a valid boolean value for field '%2'")
                             .arg(text, m_fieldName));
}

// Shows the first DisplayValues name for true and the second for false, in display and edit text
// alike.
QString TBooleanField::FormatValue(const QVariant &value, bool) const
{
    if (isNullValue(value))
        return QString();
    const QStringList names = m_displayValues.split(QLatin1Char(';'));
    return value.toBool() ? names.value(0) : names.value(1);
}

// ---- dates and times

TDateTimeField::TDateTimeField(QObject *owner) : TDateTimeField(ftDateTime, owner) {}

TDateTimeField::TDateTimeField(TFieldType type, QObject *owner) : TField(type, owner) {}

// Tries full date-and-time patterns first, then dates alone (at midnight), then times alone (on
// TField::ZeroDate()). Each group starts with the configured formats, then fixed numeric ones. The
// first pattern that parses wins, and an invalid QDateTime means none did.
static QDateTime parseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    const auto &fs = formatSettings();
    const QStringList formats{fs.shortDateFormat + QLatin1Char(' ') + fs.longTimeFormat,
                              fs.shortDateFormat + QStringLiteral(" hh:mm"),
                              QStringLiteral("yyyy/M/d H:m:s"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
                              QStringLiteral("yyyy-MM-ddTHH:mm:ss")};
    for (const QString &f : formats) {
        const QDateTime dt = QDateTime::fromString(t, f);
        if (dt.isValid())
            return dt;
    }
    for (const QString &f : {fs.shortDateFormat, QStringLiteral("yyyy/M/d"), QStringLiteral("yyyy-MM-dd")}) {
        const QDate d = QDate::fromString(t, f);
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    for (const QString &f : {fs.longTimeFormat, QStringLiteral("H:m:s"), QStringLiteral("H:m")}) {
        const QTime tm = QTime::fromString(t, f);
        if (tm.isValid())
            return QDateTime(TField::ZeroDate(), tm);
    }
    return QDateTime();
}

// Only date, time and text values are accepted; any other type, such as a number, ends in the
// invalid-value error. The result is then cut down to the field's kind: a TDateField keeps only
// the date and a TTimeField only the time.
QVariant TDateTimeField::ConvertValue(const QVariant &value) const
{
    QDateTime dt;
    switch (value.typeId()) {
    case QMetaType::QDateTime: dt = value.toDateTime(); break;
    case QMetaType::QDate: dt = QDateTime(value.toDate(), QTime(0, 0)); break;
    case QMetaType::QTime: dt = QDateTime(ZeroDate(), value.toTime()); break;
    case QMetaType::QString: dt = parseDateTime(value.toString()); break;
    default: break;
    }
    if (!dt.isValid())
        throw EDatabaseError(QStringLiteral("'%1' is not a valid date and time").arg(value.toString()));
    switch (m_dataType) {
    case ftDate: return dt.date();
    case ftTime: return dt.time();
    default: return dt;
    }
}

// DisplayFormat applies only to display text. Edit text always uses formatSettings(), so an editor
// gets text whose patterns parseDateTime tries first when it reads the text back.
QString TDateTimeField::FormatValue(const QVariant &value, bool displayText) const
{
    if (isNullValue(value))
        return QString();
    const auto &fs = formatSettings();
    if (displayText && !m_displayFormat.isEmpty()) {
        switch (value.typeId()) {
        case QMetaType::QDate: return value.toDate().toString(m_displayFormat);
        case QMetaType::QTime: return value.toTime().toString(m_displayFormat);
        default: return value.toDateTime().toString(m_displayFormat);
        }
    }
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate().toString(fs.shortDateFormat);
    case QMetaType::QTime: return value.toTime().toString(fs.longTimeFormat);
    default: {
        const QDateTime dt = value.toDateTime();
        // A date-time at exactly midnight shows only its date, as a value set from a plain date
        // does.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(fs.shortDateFormat);
        return dt.toString(fs.shortDateFormat + QLatin1Char(' ') + fs.longTimeFormat);
    }
    }
}

TDateField::TDateField(QObject *owner) : TDateTimeField(ftDate, owner) {}
TTimeField::TTimeField(QObject *owner) : TDateTimeField(ftTime, owner) {}

// ---- bytes and blobs

TBytesField::TBytesField(QObject *owner) : TBytesField(ftBytes, owner) {}

TBytesField::TBytesField(TFieldType type, QObject *owner) : TField(type, owner)
{
    // Fixed byte fields default to 16 bytes, and ConvertValue truncates longer values to this
    // size.
    m_size = 16;
}

QVariant TBytesField::ConvertValue(const QVariant &value) const
{
    // Text becomes one byte per character by Latin-1, the same mapping FormatValue uses for edit
    // text.
    QByteArray bytes = value.typeId() == QMetaType::QString ? value.toString().toLatin1()
                                                            : value.toByteArray();
    if (m_size > 0 && bytes.size() > m_size)
        bytes.truncate(m_size);
    return bytes;
}

QString TBytesField::FormatValue(const QVariant &value, bool displayText) const
{
    if (isNullValue(value))
        return QString();
    // Grids show only the placeholder "(Bytes)", while the edit text maps each byte to one
    // character.
    return displayText ? QStringLiteral("(Bytes)") : QString::fromLatin1(value.toByteArray());
}

TVarBytesField::TVarBytesField(QObject *owner) : TBytesField(ftVarBytes, owner) {}

TBlobField::TBlobField(QObject *owner) : TBlobField(ftBlob, owner) {}

TBlobField::TBlobField(TFieldType type, QObject *owner) : TField(type, owner) {}

// A memo holds a QString, so its text is returned as UTF-8 bytes; other blobs return their bytes.
QByteArray TBlobField::AsBytes() const
{
    const QVariant v = Value();
    return v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
}

void TBlobField::SetAsBytes(const QByteArray &v)
{
    SetValue(v);
}

void TBlobField::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    // Throws when the file cannot be opened; otherwise the whole content replaces the value.
    if (!file.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("Cannot open file %1").arg(fileName));
    SetAsBytes(file.readAll());
}

void TBlobField::SaveToFile(const QString &fileName) const
{
    QFile file(fileName);
    // Throws the same error whether opening or writing fails. An existing file is truncated first.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(AsBytes()) < 0)
        throw EDatabaseError(QStringLiteral("Cannot write file %1").arg(fileName));
}

QVariant TBlobField::ConvertValue(const QVariant &value) const
{
    // Text is stored as its UTF-8 bytes, so this conversion always yields a QByteArray.
    return value.typeId() == QMetaType::QString ? QVariant(value.toString().toUtf8())
                                                : QVariant(value.toByteArray());
}

// Both OLE kinds share one caption, and any type not listed, including a plain blob, reads "Blob".
static QString blobCaption(TFieldType type)
{
    switch (type) {
    case ftMemo: return QStringLiteral("Memo");
    case ftFmtMemo: return QStringLiteral("FmtMemo");
    case ftGraphic: return QStringLiteral("Graphic");
    case ftParadoxOle:
    case ftDBaseOle: return QStringLiteral("OLE");
    default: return QStringLiteral("Blob");
    }
}

QString TBlobField::FormatValue(const QVariant &value, bool displayText) const
{
    // Grids show the kind of a blob, in capitals when it holds something.
    const QString caption = blobCaption(m_dataType);
    // Edit text is the raw bytes read as Latin-1. A null value falls through to the empty string
    // below.
    if (!displayText && !isNullValue(value))
        return QString::fromLatin1(value.toByteArray());
    // A value is filled only when it is non-null and its text or bytes are non-empty. An empty
    // memo shows "(Memo)" and one with text shows "(MEMO)".
    const bool filled = !isNullValue(value)
        && (value.typeId() == QMetaType::QString ? !value.toString().isEmpty()
                                                 : !value.toByteArray().isEmpty());
    if (!displayText)
        return QString();
    return QLatin1Char('(') + (filled ? caption.toUpper() : caption) + QLatin1Char(')');
}

TMemoField::TMemoField(QObject *owner) : TBlobField(ftMemo, owner) {}

QVariant TMemoField::ConvertValue(const QVariant &value) const
{
    // Bytes are decoded as UTF-8, the inverse of TBlobField::AsBytes; every other value is stored
    // as its text.
    return value.typeId() == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray())
                                                   : value.toString();
}

QString TMemoField::FormatValue(const QVariant &value, bool displayText) const
{
    // Display text is the blob caption; edit text is the memo's own text.
    if (displayText)
        return TBlobField::FormatValue(value, true);
    return isNullValue(value) ? QString() : value.toString();
}

TGraphicField::TGraphicField(QObject *owner) : TBlobField(ftGraphic, owner) {}
