// Number texts, the same on every host and in every locale: the suite's one
// integer parse, and the fixed and scientific forms gridPeek prints.
#pragma once

#include <cstdint>
#include <string>

namespace fieldkit {

// The suite's one decimal integer parse: optional white space (bytes 0x09 to
// 0x0D and 0x20), an optional sign, then digits up to the first non-digit.
// Accumulates modulo 2^32; no digits give 0. Never fails.
std::int32_t parseDecimalInt(const char* text);

// The same, also telling where the parse stopped; inline, as control tables
// parse a field or two per line.
inline std::int32_t parseDecimalInt(const char* text, const char** end)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p == ' ' || (*p >= 0x09 && *p <= 0x0D))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    std::uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    if (negative)
        value = 0u - value;
    *end = reinterpret_cast<const char*>(p);
    return static_cast<std::int32_t>(value);
}

// A finite value with `decimals` digits after the point, from its exact
// binary value (halfway cases round to even): 2000.0 gives "2000.000000".
std::string formatFixed(double value, int decimals);

// A finite value as d.dddddde+XX with at least two exponent digits:
// 2000.0 gives "2.000000e+03".
std::string formatScientific(double value, int decimals);

} // namespace fieldkit
