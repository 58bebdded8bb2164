#pragma once
// How halvern-db writes a floating-point number (Number, Currency and BCD values in dump
// and in SQL results): the fewest significant digits that read back as the same double,
// so that a dump loads back without loss. Numbers from 1e-6 up to below 1e21 are written
// without an exponent (1000000, 0.30000000000000004, 9007199254740992), others with one
// (1e+21, 1.7976931348623157e+308), as JavaScript writes numbers.

#include <QString>

namespace hv::cli {

QString numberText(double value);

} // namespace hv::cli
