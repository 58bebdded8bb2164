/*
 * Converts between the database layer's day counts (TDateTime) and Qt dates, and between those and
 * the year/month/day texts users type and read. timeStamp splits a value into whole days and
 * milliseconds since midnight; toDate, DateToDateText and TimeToText all read values through it.
 * DateTextToDate normalises a typed text, splits it at its slashes, checks month and day, and
 * builds the result through fromDate. FieldDateText picks a date or a time text for a field value,
 * using the shared DateShowStyle.
 */
#include "library/kwdbctrls/DateText.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

QString DateEditStyle = kGregorianDateStyle;
QString DateShowStyle = kGregorianDateStyle;
// Read only by expandTwoDigitYear; DateTextToDate applies its own fixed 50/51 split.
int TwoDigitYearCenturyWindow = 50;

namespace {

constexpr std::int64_t kMSecsPerDay = 86400000;
// Far beyond 9999-12-31 (2958465) and before 0001-01-01 (-693593), small enough
// that the product with kMSecsPerDay stays exact in an int64.
constexpr double kDayLimit = 1.0e7;

// A QDate's Julian day minus this is its TDateTime whole part: 1899-12-31 gives 1.
const qint64 kDayZeroJulian = QDate(1899, 12, 30).toJulianDay();

// The time stamp of a value: whole days (rounded to the millisecond first, truncated
// toward zero) and milliseconds since midnight.
struct TimeStamp {
    std::int64_t days = 0;
    std::int64_t msecs = 0;
};

// Rounds to the millisecond, then splits the magnitude so the fraction always counts forward from
// midnight. Example: -1.25 gives total -108000000, days -1 and msecs 21600000 (06:00). Non-finite
// values and values of 1e7 days or more give nullopt.
std::optional<TimeStamp> timeStamp(TDateTime value)
{
    if (!std::isfinite(value) || std::fabs(value) >= kDayLimit)
        return std::nullopt;
    const std::int64_t total = std::llround(value * double(kMSecsPerDay));
    const std::int64_t magnitude = total < 0 ? -total : total;
    TimeStamp stamp;
    stamp.days = total < 0 ? -(magnitude / kMSecsPerDay) : magnitude / kMSecsPerDay;
    stamp.msecs = magnitude % kMSecsPerDay;
    return stamp;
}

QString twoDigits(int value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

bool isLeapYear(std::int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int daysInMonth(std::int64_t year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must already be 1 to 12; the caller checks it first.
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// A part of a typed date as a number: optional "-", then digits, thousands commas
// ignored, within the range of a 32-bit integer.
std::optional<std::int64_t> partNumber(QStringView part)
{
    // "1,234" reads as 1234. A lone "-" or an empty part gives nullopt.
    QString digits = part.toString();
    digits.remove(QLatin1Char(','));
    qsizetype i = 0;
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative)
        i = 1;
    if (i >= digits.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < digits.size(); ++i) {
        const char16_t c = digits.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // Checked after every digit so the value never grows past the int32 range; the extra 1
        // admits -2147483648.
        if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + (negative ? 1 : 0))
            return std::nullopt;
    }
    return negative ? -value : value;
}

} // namespace

namespace hv::dates {

TDateTime fromDate(const QDate &date)
{
    return TDateTime(date.toJulianDay() - kDayZeroJulian);
}

TDateTime fromDateTime(const QDateTime &dateTime)
{
    const TDateTime days = fromDate(dateTime.date());
    const TDateTime time = dateTime.time().msecsSinceStartOfDay() / double(kMSecsPerDay);
    // Subtracting for negative days keeps the header's convention: 1899-12-29 06:00 gives -1 -
    // 0.25 = -1.25.
    return days < 0 ? days - time : days + time;
}

QDate toDate(TDateTime value)
{
    const std::optional<TimeStamp> stamp = timeStamp(value);
    if (!stamp)
        return {};
    const QDate date = QDate::fromJulianDay(kDayZeroJulian + stamp->days);
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return {};
    return date;
}

bool toDateTime(const QVariant &value, TDateTime &result)
{
    // Null and invalid variants count as no date, so callers show empty text.
    if (!value.isValid() || value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        if (!dateTime.isValid())
            return false;
        result = fromDateTime(dateTime);
        return true;
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        if (!date.isValid())
            return false;
        result = fromDate(date);
        return true;
    }
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        if (!time.isValid())
            return false;
        result = time.msecsSinceStartOfDay() / double(kMSecsPerDay);
        return true;
    }
    default: {
        // Any other variant, numbers included, is taken as a raw day count when it converts to
        // double.
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            return false;
        result = number;
        return true;
    }
    }
}

} // namespace hv::dates

QString DateToDateText(const QString &format, TDateTime date)
{
    // A whole part of 0 means no date, so times alone and 1899-12-30 itself give empty text (0.5
    // gives "").
    if (!std::isfinite(date) || std::trunc(date) == 0)
        return QString();
    const QDate decoded = hv::dates::toDate(date);
    if (!decoded.isValid())
        return QString();
    // 2023 becomes 112 in the Republic style; the year is not padded.
    const int year = format == kRepublicDateStyle ? decoded.year() - 1911 : decoded.year();
    return QString::number(year) + QLatin1Char('/') + twoDigits(decoded.month()) + QLatin1Char('/')
        + twoDigits(decoded.day());
}

QString TimeToText(TDateTime time)
{
    if (time == -1)
        return QString();
    const std::optional<TimeStamp> stamp = timeStamp(time);
    if (!stamp)
        return QString();
    // Only the time of day is used: 1.75 gives "18:00".
    const int hours = int(stamp->msecs / 3600000);
    const int minutes = int(stamp->msecs / 60000 % 60);
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes);
}

bool DateTextToDate(const QString &text, const QString &format, TDateTime &date)
{
    QString s = text;
    s.remove(QLatin1Char(' '));
    // The Gregorian style takes no "-" at all, not even as a separator.
    if (format == kGregorianDateStyle && s.contains(QLatin1Char('-')))
        return false;
    // A "-" after the first character becomes a separator, so "112-01-05" reads as "112/01/05"
    // while a leading "-" stays a sign.
    s.replace(QLatin1Char('.'), QLatin1Char('/'));
    for (qsizetype i = 1; i < s.size(); ++i) {
        if (s.at(i) == QLatin1Char('-'))
            s[i] = QLatin1Char('/');
    }
    for (const QChar c : std::as_const(s)) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || u == u'/' || u == u'-'))
            return false;
    }

    QStringView yearPart;
    QStringView monthPart;
    QStringView dayPart;
    const QStringView view(s);
    const qsizetype slashes = s.count(QLatin1Char('/'));
    bool hasYear = true;
    // Without slashes the last four digits are month and day: "20230105" gives year 2023, "0105"
    // falls back to the current year; three digits or fewer are rejected.
    if (slashes == 0) {
        if (s.size() <= 3)
            return false;
        if (s.size() == 4) {
            hasYear = false;
            monthPart = view.left(2);
            dayPart = view.right(2);
        } else {
            yearPart = view.left(s.size() - 4);
            monthPart = view.mid(s.size() - 4, 2);
            dayPart = view.right(2);
        }
    } else if (slashes == 1) {
        hasYear = false;
        const qsizetype slash = s.indexOf(QLatin1Char('/'));
        monthPart = view.left(slash);
        dayPart = view.mid(slash + 1);
    } else if (slashes == 2) {
        const qsizetype first = s.indexOf(QLatin1Char('/'));
        const qsizetype second = s.indexOf(QLatin1Char('/'), first + 1);
        yearPart = view.left(first);
        monthPart = view.mid(first + 1, second - first - 1);
        dayPart = view.mid(second + 1);
    } else {
        return false;
    }

    std::int64_t year = 0;
    if (!hasYear) {
        year = QDate::currentDate().year();
    } else {
        const std::optional<std::int64_t> number = partNumber(yearPart);
        if (!number)
            return false;
        year = *number;
        // "95/1/5" in the Republic style gives 2006; results of 0 or less are rejected.
        if (format == kRepublicDateStyle) {
            year += 1911;
            if (year <= 0)
                return false;
        }
    }
    const std::optional<std::int64_t> month = partNumber(monthPart);
    const std::optional<std::int64_t> day = partNumber(dayPart);
    if (!month || !day)
        return false;
    if (*month < 1 || *month > 12)
        return false;
    // The day is checked against the year as typed, before the century is added.
    if (*day < 1 || *day > daysInMonth(year, int(*month)))
        return false;

    // Fixed rule: 0 to 50 land in the 2000s, 51 to 99 in the 1900s, so "95/1/5" in the Gregorian
    // style gives 1995.
    if (year < 100)
        year += year <= 50 ? 2000 : 1900;
    // Years the calendar cannot hold are as malformed as a 13th month.
    if (year < 1 || year > 9999)
        return false;
    date = hv::dates::fromDate(QDate(int(year), int(*month), int(*day)));
    return true;
}

QString FieldDateText(const QVariant &value)
{
    TDateTime number = 0;
    // Zero is the empty value, so neither a date nor a time is shown for it.
    if (!hv::dates::toDateTime(value, number) || number == 0)
        return QString();
    // A value with a whole part shows its date; 0.5 has none and shows "12:00".
    if (std::trunc(number) != 0)
        return DateToDateText(DateShowStyle, number);
    return TimeToText(number);
}

int hv::dates::expandTwoDigitYear(int year, int currentYear)
{
    if (year < 0 || year > 99)
        return year;
    // Takes the century that holds start and moves forward a century when the result falls before
    // it. Window 50 in 2026: start 1976, 80 gives 1980, 10 gives 1910, then 2010.
    const int start = currentYear - TwoDigitYearCenturyWindow;
    int result = start - start % 100 + year;
    if (result < start)
        result += 100;
    return result;
}
