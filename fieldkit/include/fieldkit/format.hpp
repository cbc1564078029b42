// Locale-free number texts, the same on every host.
#pragma once

#include <string>

namespace fieldkit {

// A finite value with `decimals` digits after the point, from its exact
// binary value (halfway cases round to even): 2000.0 gives "2000.000000".
std::string formatFixed(double value, int decimals);

// A finite value as d.dddddde+XX with at least two exponent digits:
// 2000.0 gives "2.000000e+03".
std::string formatScientific(double value, int decimals);

} // namespace fieldkit
