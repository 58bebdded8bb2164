#pragma once
// Date and time texts of the library: dates are typed and shown as year/month/day,
// either with the Gregorian year or with the year of the Republic of China era
// (Gregorian year - 1911). Every control and table field that shows or reads a date
// goes through these routines.

#include "platform/dbengine/TField.h"

#include <QString>
#include <QVariant>

class QDate;
class QDateTime;

// A date and time as the database layer stores it: days since 30 December 1899 in
// the whole part, the time of day in the fraction. A date before 1899-12-30 is
// negative and its fraction still counts forward from midnight (-1.25 is
// 1899-12-29 06:00).
using TDateTime = double;

// The two formats the library knows. Only the exact text "eee/mm/dd" selects the
// Republic-of-China year; the letters of any other format are not interpreted.
inline const QString kGregorianDateStyle = QStringLiteral("yyy/mm/dd");
inline const QString kRepublicDateStyle = QStringLiteral("eee/mm/dd");

// Library-wide formats. DateShowStyle is used for every field's date text and for
// reading what the user types into a date edit; both start as "yyy/mm/dd".
extern QString DateEditStyle;
extern QString DateShowStyle;

// Two-digit years read through hv::dates::expandTwoDigitYear fall into the hundred
// years that begin this many years before the current year. 50 until the library's
// start-up sets 20. DateTextToDate keeps its own fixed rule (see there) and does not
// read it.
extern int TwoDigitYearCenturyWindow;

// "2023/01/05" (or "112/01/05" with "eee/mm/dd"); empty for a date whose whole part
// is 0. The year is not padded: before 1912 the Republic-of-China year is 0 or less.
QString DateToDateText(const QString &format, TDateTime date);

// Reads a typed date: "2023/1/5", "2023.01.05", "20230105", "95/1/5", "0105" (month
// and day of the current year), "112-01-05" with "eee/mm/dd". Returns false, without
// any message and leaving `date` as it was, for every text it cannot read.
bool DateTextToDate(const QString &text, const QString &format, TDateTime &date);

// "hh:mm"; empty for exactly -1, the value that means "no time".
QString TimeToText(TDateTime time);

// The text a date, time or date-time field shows: empty for null or 0, the date in
// DateShowStyle when there is a date part, otherwise the time. Accepts a TDateTime
// number, a QDateTime, a QDate or a QTime.
QString FieldDateText(const QVariant &value);

// The text hook that the table and query components install as OnGetText of their
// date, time and date-time fields.
inline void DateFieldGetText(TField *Sender, QString &Text, bool DisplayText)
{
    Q_UNUSED(DisplayText);
    Text = FieldDateText(Sender->Value());
}

namespace hv::dates {

// Days between 1899-12-30 and `date`; the date must be valid.
TDateTime fromDate(const QDate &date);
// Date and time of day together, as the database layer counts them.
TDateTime fromDateTime(const QDateTime &dateTime);
// The calendar date of the whole part (with the time rounded to the millisecond as
// the database layer does); invalid when out of the years 1 to 9999.
QDate toDate(TDateTime value);
// Any value a field can hold, as a TDateTime; false for null and non-date values.
bool toDateTime(const QVariant &value, TDateTime &result);
// A year of 0 to 99 placed by TwoDigitYearCenturyWindow relative to `currentYear`
// (with a window of 20 in 2026: 6 to 99 give 2006 to 2099, 0 to 5 give 2100 to 2105);
// other years are returned unchanged.
int expandTwoDigitYear(int year, int currentYear);

} // namespace hv::dates
