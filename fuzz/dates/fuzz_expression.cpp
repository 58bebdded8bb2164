// The expression evaluator on arbitrary text: it either gives a finite value or throws
// its own error; the index the check returns lies within the tokens as split; the
// value's text reads back as the same number to 15 digits.
#include "library/dialogs/ExpressionEvaluator.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const QStringList split = hv::expr::split(text);
    if (split.join(QString()) != text)
        std::abort();
    QStringList tokens = split;
    const int offending = hv::expr::check(tokens);
    if (offending < -1 || offending >= split.size())
        std::abort();

    try {
        const double value = hv::expr::evaluate(text);
        if (!std::isfinite(value))
            std::abort();
        const QString shown = hv::expr::floatToText(value);
        double back = 0;
        if (!hv::expr::textToFloat(shown, back))
            std::abort();
        if (std::fabs(back - value) > std::fabs(value) * 1e-14)
            std::abort();
    } catch (const hv::expr::EvaluationError &) {
    }
    return 0;
}
