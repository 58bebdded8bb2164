/*
 * Formats a double by taking the shortest round-trip digits from std::to_chars in scientific form
 * and laying the mantissa and exponent out again. Exponents from -6 to 20 become plain decimal
 * notation, and the rest keep the d.ddde±x form. NaN and the infinities become nan, inf and -inf.
 */
#include "platform/dbengine/cli/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace hv::cli {

QString numberText(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("nan") : (value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf"));

    // The shortest digits that read back, in scientific form: d[.ddd]e±x.
    char buffer[64];
    const std::to_chars_result done = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, done.ptr);
    const std::size_t e = scientific.find('e');
    std::string mantissa = scientific.substr(0, e);
    // atoi reads the signed exponent with its leading zeros, so "1.23e-04" gives -4 and "1e+06"
    // gives 6.
    const int exponent = std::atoi(scientific.c_str() + e + 1);

    std::string sign;
    if (!mantissa.empty() && mantissa.front() == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (const char c : mantissa)
        if (c != '.')
            digits += c;

    std::string text;
    // Worked cases: 1.2345e+03 puts 4 digits before the point, giving 1234.5; 1e+06 pads "1" with
    // six zeros to 1000000; 1.23e-04 has point -3, giving 0.000123.
    if (exponent >= -6 && exponent < 21) {
        const int point = exponent + 1; // digits before the decimal point
        if (point <= 0)
            text = "0." + std::string(std::size_t(-point), '0') + digits;
        else if (std::size_t(point) >= digits.size())
            text = digits + std::string(std::size_t(point) - digits.size(), '0');
        else
            text = digits.substr(0, std::size_t(point)) + '.' + digits.substr(std::size_t(point));
    } else {
        // Outside the plain range the digits are written again without leading zeros in the
        // exponent, e.g. "1e+21" stays 1e+21 and 1.5e-07 stays 1.5e-07.
        text = digits.substr(0, 1);
        if (digits.size() > 1)
            text += '.' + digits.substr(1);
        text += 'e';
        text += exponent < 0 ? '-' : '+';
        text += std::to_string(std::abs(exponent));
    }
    // The sign removed earlier goes back in front, so -0.0 prints as -0.
    return QString::fromLatin1(sign + text);
}

} // namespace hv::cli
