// DateTextToDate on arbitrary text in each year convention. Beyond not crashing: a
// date it accepts lies in the years 1 to 9999, and reading back its own text in the
// same convention gives the same date (years from 100 on, where no century is added).
#include "library/kwdbctrls/DateText.h"

#include <QDate>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const QString formats[] = {kGregorianDateStyle, kRepublicDateStyle, QStringLiteral("yyyy/mm/dd")};
    const QString &format = formats[data[0] % 3];
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    TDateTime date = 0;
    if (!DateTextToDate(text, format, date))
        return 0;
    const QDate decoded = hv::dates::toDate(date);
    if (!decoded.isValid())
        std::abort();
    if (decoded.year() >= 100) {
        TDateTime back = 0;
        if (!DateTextToDate(DateToDateText(format, date), format, back) || back != date)
            std::abort();
    }
    TimeToText(date);
    return 0;
}
