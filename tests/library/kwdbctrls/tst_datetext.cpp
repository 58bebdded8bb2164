/*
 * Tests the library's date and time text routines. DateTextToDate reads what a user types under a
 * style, either Gregorian (yyy) or Republic-of-China years (eee). DateToDateText and TimeToText
 * format TDateTime values, which count days from 1899-12-30 with the time of day as the fraction.
 * FieldDateText and the DateFieldGetText hook format field values. DateEditStyle and DateShowStyle
 * are shared global styles, so init puts both back to yyy before every test function.
 */
#include "library/kwdbctrls/DateText.h"

#include "platform/dbengine/TMemoryTable.h"

#include <QDate>
#include <QDateTime>
#include <QTest>
#include <QTime>

namespace {

// yyy gives Gregorian years and eee gives Republic-of-China years. Both are used as styles and as
// parse formats.
const QString yyy = QStringLiteral("yyy/mm/dd");
const QString eee = QStringLiteral("eee/mm/dd");

// Read at call time, because text with no year takes the current year.
int thisYear()
{
    return QDate::currentDate().year();
}

} // namespace

class TestDateText : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Runs before any test changes them.
        QCOMPARE(DateEditStyle, QStringLiteral("yyy/mm/dd"));
        QCOMPARE(DateShowStyle, QStringLiteral("yyy/mm/dd"));
    }

    void init()
    {
        DateEditStyle = yyy;
        DateShowStyle = yyy;
    }

    void dateTextToDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QDate>("expected"); // invalid: the parse fails

        const QDate none;
        // The forms a user types.
        QTest::newRow("8 digits") << "20230105" << yyy << QDate(2023, 1, 5);
        QTest::newRow("slashes") << "2023/1/5" << yyy << QDate(2023, 1, 5);
        QTest::newRow("dots") << "2023.01.05" << yyy << QDate(2023, 1, 5);
        QTest::newRow("blanks removed") << " 2023 / 1 / 5 " << yyy << QDate(2023, 1, 5);
        // With four digits the text is month and day, and the year is the current one.
        QTest::newRow("4 digits: month and day") << "0105" << yyy << QDate(thisYear(), 1, 5);
        QTest::newRow("4 digits: 31 December") << "1231" << yyy << QDate(thisYear(), 12, 31);
        QTest::newRow("one slash: month/day") << "1/5" << yyy << QDate(thisYear(), 1, 5);
        QTest::newRow("two-digit year") << "95/1/5" << yyy << QDate(1995, 1, 5);
        // Five digits are a one-digit year and then mmdd, so "10105" is year 1, which becomes 2001
        // by the century rule.
        QTest::newRow("5 digits: one-digit year") << "10105" << yyy << QDate(2001, 1, 5);
        QTest::newRow("6 digits") << "990105" << yyy << QDate(1999, 1, 5);
        QTest::newRow("dash refused with yyy") << "2023-01-05" << yyy << none;
        QTest::newRow("leading dash refused with yyy") << "-5/1/5" << yyy << none;
        // The century rule works on the year as typed.
        QTest::newRow("year 0") << "0/1/1" << yyy << QDate(2000, 1, 1);
        QTest::newRow("year 49") << "49/1/1" << yyy << QDate(2049, 1, 1);
        QTest::newRow("year 50") << "50/1/1" << yyy << QDate(2050, 1, 1);
        QTest::newRow("year 51") << "51/1/1" << yyy << QDate(1951, 1, 1);
        QTest::newRow("year 99") << "99/1/1" << yyy << QDate(1999, 1, 1);
        QTest::newRow("year 100 kept") << "100/1/1" << yyy << QDate(100, 1, 1);
        QTest::newRow("year 1911") << "1911/1/1" << yyy << QDate(1911, 1, 1);
        QTest::newRow("year 1912") << "1912/1/1" << yyy << QDate(1912, 1, 1);
        QTest::newRow("6 digits year 50") << "500105" << yyy << QDate(2050, 1, 5);
        QTest::newRow("6 digits year 51") << "510105" << yyy << QDate(1951, 1, 5);
        QTest::newRow("year 9999") << "9999/12/31" << yyy << QDate(9999, 12, 31);
        QTest::newRow("year 10000") << "10000/1/1" << yyy << none;
        // A year too large for an int fails instead of wrapping.
        QTest::newRow("year beyond int") << "99999999999/1/1" << yyy << none;
        // Leap years, judged on the year before the century is added.
        QTest::newRow("28/2/29") << "28/2/29" << yyy << QDate(2028, 2, 29);
        QTest::newRow("29/2/29") << "29/2/29" << yyy << none;
        QTest::newRow("2024 leap") << "2024/2/29" << yyy << QDate(2024, 2, 29);
        QTest::newRow("2023 not leap") << "2023/2/29" << yyy << none;
        QTest::newRow("1900 not leap") << "1900/2/29" << yyy << none;
        QTest::newRow("2000 leap") << "2000/2/29" << yyy << QDate(2000, 2, 29);
        // Year 0 is a multiple of 400, so 0/2/29 is valid before it becomes 2000. Year 100 is not
        // a leap year and is kept as 100.
        QTest::newRow("year 0 leap") << "0/2/29" << yyy << QDate(2000, 2, 29);
        QTest::newRow("year 100 not leap") << "100/2/29" << yyy << none;
        QTest::newRow("2023/2/28") << "2023/2/28" << yyy << QDate(2023, 2, 28);
        // Out of range and malformed.
        QTest::newRow("3 slashes") << "2023/1/5/7" << yyy << none;
        QTest::newRow("month 13") << "2023/13/1" << yyy << none;
        QTest::newRow("month 0") << "2023/0/5" << yyy << none;
        QTest::newRow("day 0") << "2023/1/0" << yyy << none;
        QTest::newRow("30 February") << "2023/2/30" << yyy << none;
        QTest::newRow("31 April") << "2023/4/31" << yyy << none;
        QTest::newRow("32 January") << "2023/1/32" << yyy << none;
        QTest::newRow("empty") << "" << yyy << none;
        QTest::newRow("blanks only") << "   " << yyy << none;
        QTest::newRow("3 digits") << "123" << yyy << none;
        QTest::newRow("empty part") << "2023//5" << yyy << none;
        QTest::newRow("trailing slash") << "2023/1/" << yyy << none;
        QTest::newRow("slash alone") << "/" << yyy << none;
        QTest::newRow("letter") << "2023/1/5a" << yyy << none;
        QTest::newRow("comma") << "2,023/1/5" << yyy << none;
        // Only ASCII digits count.
        QTest::newRow("full-width digits") << QStringLiteral("２０２３/1/5") << yyy << none;
        QTest::newRow("tab") << "2023/1/5\t" << yyy << none;
        QTest::newRow("4 digits month 13") << "1301" << yyy << none;
        // Another format: a dash after the first character separates, a leading one
        // makes a negative year, which the century rule then moves.
        QTest::newRow("other format, dashes") << "2023-01-05" << "yyyy/mm/dd" << QDate(2023, 1, 5);
        QTest::newRow("other format, negative year") << "-5/1/1" << "yyyy/mm/dd" << QDate(1995, 1, 1);
        QTest::newRow("other format, year -3000") << "-3000/1/1" << "yyyy/mm/dd" << none;
        // Republic-of-China years.
        QTest::newRow("roc slashes") << "112/1/5" << eee << QDate(2023, 1, 5);
        QTest::newRow("roc 7 digits") << "1120105" << eee << QDate(2023, 1, 5);
        QTest::newRow("roc dashes") << "112-01-05" << eee << QDate(2023, 1, 5);
        QTest::newRow("roc dots") << "112.1.5" << eee << QDate(2023, 1, 5);
        QTest::newRow("roc year 1") << "1/1/1" << eee << QDate(1912, 1, 1);
        QTest::newRow("roc year 0") << "0/1/1" << eee << QDate(1911, 1, 1);
        QTest::newRow("roc 5 digits year 0") << "00105" << eee << QDate(1911, 1, 5);
        QTest::newRow("roc year -10") << "-10/1/1" << eee << QDate(1901, 1, 1);
        QTest::newRow("roc year -1911 gives 0") << "-1911/1/1" << eee << none;
        QTest::newRow("roc year -1912") << "-1912/1/1" << eee << none;
        QTest::newRow("roc 4 digits: current year") << "0105" << eee << QDate(thisYear(), 1, 5);
        QTest::newRow("roc one slash") << "1/5" << eee << QDate(thisYear(), 1, 5);
        // Under eee, leap years are judged after adding 1911: 89 gives 2000, a leap year, and 88
        // gives 1999, which is not.
        QTest::newRow("roc 89 is leap 2000") << "89/2/29" << eee << QDate(2000, 2, 29);
        QTest::newRow("roc 88 is 1999") << "88/2/29" << eee << none;
        QTest::newRow("roc 113 leap") << "113/2/29" << eee << QDate(2024, 2, 29);
    }
    void dateTextToDate()
    {
        QFETCH(QString, text);
        QFETCH(QString, format);
        QFETCH(QDate, expected);
        // A non-integer sentinel shows that a failed parse leaves the output untouched.
        const TDateTime untouched = 12345.5;
        TDateTime date = untouched;
        const bool ok = DateTextToDate(text, format, date);
        QCOMPARE(ok, expected.isValid());
        if (ok)
            QCOMPARE(hv::dates::toDate(date), expected);
        else
            QCOMPARE(date, untouched);
    }

    void dateToDateText_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        const double jan5 = hv::dates::fromDate(QDate(2023, 1, 5));
        QTest::newRow("roc") << eee << jan5 << "112/01/05";
        QTest::newRow("gregorian") << yyy << jan5 << "2023/01/05";
        // A style that merely contains eee is formatted as Gregorian.
        QTest::newRow("other format is gregorian") << "民國eee/mm/dd" << jan5 << "2023/01/05";
        QTest::newRow("time part ignored") << yyy << jan5 + 0.99 << "2023/01/05";
        // The ROC year is printed unpadded and may be 0 or negative: 1911 prints as 0 and 1900
        // prints as -11.
        QTest::newRow("roc 1911 is year 0") << eee << hv::dates::fromDate(QDate(1911, 1, 1)) << "0/01/01";
        QTest::newRow("roc 1912") << eee << hv::dates::fromDate(QDate(1912, 12, 31)) << "1/12/31";
        QTest::newRow("roc before 1911") << eee << hv::dates::fromDate(QDate(1900, 3, 1)) << "-11/03/01";
        QTest::newRow("zero") << yyy << 0.0 << "";
        // Only the whole part counts. 0.75 and -0.5 both have a whole part of 0, which means no
        // date, so the text is empty.
        QTest::newRow("whole part zero") << yyy << 0.75 << "";
        QTest::newRow("negative whole part zero") << yyy << -0.5 << "";
        // -1.25 has a whole part of -1, the day before day zero.
        QTest::newRow("day before day zero") << yyy << -1.25 << "1899/12/29";
        QTest::newRow("year 1") << yyy << hv::dates::fromDate(QDate(1, 1, 1)) << "1/01/01";
        // 1e7 days lies past year 9999, and NaN is no day at all; both give empty text.
        QTest::newRow("beyond 9999") << yyy << 1.0e7 << "";
        QTest::newRow("not a number") << yyy << std::nan("") << "";
    }
    void dateToDateText()
    {
        QFETCH(QString, format);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(DateToDateText(format, value), expected);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("yyy") << yyy;
        QTest::newRow("eee") << eee;
    }
    void roundTrip()
    {
        QFETCH(QString, format);
        for (const QDate &date : {QDate(1912, 1, 1), QDate(1999, 12, 31), QDate(2000, 2, 29), QDate(2023, 1, 5)}) {
            const TDateTime value = hv::dates::fromDate(date);
            // Whole days survive formatting and parsing exactly, so the comparison is exact.
            TDateTime back = 0;
            QVERIFY(DateTextToDate(DateToDateText(format, value), format, back));
            QCOMPARE(back, value);
        }
    }

    void timeToText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // Only -1 means no time. Midnight prints as 00:00 here, unlike FieldDateText, where a
        // midnight time alone prints as empty.
        QTest::newRow("minus one means none") << -1.0 << "";
        QTest::newRow("midnight") << 0.0 << "00:00";
        QTest::newRow("10:30") << 10.5 / 24 << "10:30";
        // The date is ignored: a fraction of .75 of a day is 18:00.
        QTest::newRow("with a date") << 45000.75 << "18:00";
        QTest::newRow("seconds dropped") << (23 * 3600 + 59 * 60 + 59) / 86400.0 << "23:59";
        // The fraction lies within rounding of a full day, so it wraps to 00:00 instead of
        // printing 23:59.
        QTest::newRow("rounds to next midnight") << 0.9999999999999 << "00:00";
        // -1.25 is 1899-12-29 at 06:00, so the time is counted forward from the start of that day,
        // not taken from the -0.25 fraction. Likewise -0.5 gives 12:00.
        QTest::newRow("before day zero counts forward") << -1.25 << "06:00";
        QTest::newRow("minus a half") << -0.5 << "12:00";
    }
    void timeToText()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(TimeToText(value), expected);
    }

    void fieldDateText_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        const QDateTime jan5(QDate(2023, 1, 5), QTime(10, 30));
        QTest::newRow("null") << yyy << QVariant() << "";
        // A null date, a zero and a midnight time alone are all day zero with no time, so they
        // show empty.
        QTest::newRow("null date") << yyy << QVariant(QMetaType(QMetaType::QDate)) << "";
        QTest::newRow("zero") << yyy << QVariant(0.0) << "";
        QTest::newRow("date-time") << yyy << QVariant(jan5) << "2023/01/05";
        QTest::newRow("date-time roc") << eee << QVariant(jan5) << "112/01/05";
        QTest::newRow("date") << yyy << QVariant(QDate(2023, 1, 5)) << "2023/01/05";
        QTest::newRow("number") << eee << QVariant(hv::dates::fromDate(QDate(2023, 1, 5))) << "112/01/05";
        QTest::newRow("time only") << yyy << QVariant(QTime(10, 30)) << "10:30";
        // On day zero only the time is shown; a date-time on any other day shows just the date.
        QTest::newRow("zero date with time") << yyy << QVariant(QDateTime(QDate(1899, 12, 30), QTime(10, 30)))
                                             << "10:30";
        QTest::newRow("midnight time is zero") << yyy << QVariant(QTime(0, 0)) << "";
    }
    void fieldDateText()
    {
        QFETCH(QString, style);
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        DateShowStyle = style;
        QCOMPARE(FieldDateText(value), expected);
    }

    // The hook on real fields of a table: date, time and date-time columns.
    void fieldHook()
    {
        DateShowStyle = eee;
        TMemoryTable table;
        table.FieldDefs().Add(QStringLiteral("D"), ftDate);
        table.FieldDefs().Add(QStringLiteral("T"), ftTime);
        table.FieldDefs().Add(QStringLiteral("DT"), ftDateTime);
        table.CreateTable();
        table.Open();
        // Installs the same hook on the date, time and date-time columns.
        for (const char *name : {"D", "T", "DT"})
            table.FieldByName(QLatin1String(name))->OnGetText = DateFieldGetText;
        table.AppendRecord({QDate(2023, 1, 5), QTime(10, 30), QDateTime(QDate(1899, 12, 30), QTime(8, 5))});
        table.AppendRecord({QVariant(), QVariant(), QDateTime(QDate(2024, 2, 29), QTime(23, 0))});
        table.First();
        QCOMPARE(table.FieldByName(QStringLiteral("D"))->DisplayText(), QStringLiteral("112/01/05"));
        QCOMPARE(table.FieldByName(QStringLiteral("T"))->DisplayText(), QStringLiteral("10:30"));
        // Day zero with a time shows the time. The second row's date-time on another day shows the
        // ROC date instead.
        QCOMPARE(table.FieldByName(QStringLiteral("DT"))->DisplayText(), QStringLiteral("08:05"));
        table.Next();
        QCOMPARE(table.FieldByName(QStringLiteral("D"))->DisplayText(), QString());
        // A null time gives empty text through Text as well as through DisplayText.
        QCOMPARE(table.FieldByName(QStringLiteral("T"))->Text(), QString());
        QCOMPARE(table.FieldByName(QStringLiteral("DT"))->DisplayText(), QStringLiteral("113/02/29"));
    }

    void dateTimeBeforeDayZeroKeepsTimeForward()
    {
        // 06:00 on the day before day zero is stored as -1.25, not as -0.75.
        const TDateTime value = hv::dates::fromDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
        QCOMPARE(value, -1.25);
        QCOMPARE(DateToDateText(yyy, value), QStringLiteral("1899/12/29"));
        QCOMPARE(TimeToText(value), QStringLiteral("06:00"));
    }
};

QTEST_GUILESS_MAIN(TestDateText)
#include "tst_datetext.moc"
