#include "reference/reference.hpp"

#include <algorithm>
#include <bit>

namespace reference {

// The factor is (-1)^sign x significand x 2^exponent exactly, so the exact
// product is v x significand x 2^exponent with v x significand below 2^56.
// Rounding that integer to 24 significant bits is the float rounding: a
// product of 25 or more bits is at least 2^-125, in the normal range.
Scaled scaleExactly(std::uint32_t v, float f)
{
    const auto bits = std::bit_cast<std::uint32_t>(f);
    const std::uint32_t exponentField = (bits >> 23) & 0xFF;
    if (exponentField == 0xFF)
        return {};
    std::uint64_t significand = bits & 0x7FFFFF;
    int exponent = -149;
    if (exponentField != 0) {
        significand |= 0x800000;
        exponent = static_cast<int>(exponentField) - 150;
    }
    const std::uint64_t p = v * significand;
    const int dropped = std::max(0, static_cast<int>(std::bit_width(p)) - 24);
    std::uint64_t q = p >> dropped;
    bool tie = false;
    if (dropped > 0) {
        const std::uint64_t rest = p & ((std::uint64_t{1} << dropped) - 1);
        const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
        tie = rest == half;
        if (rest > half || (tie && (q & 1)))
            ++q;
    }
    const int scale = dropped + exponent; // the rounded value is q x 2^scale
    if (static_cast<int>(std::bit_width(q)) + scale > 128)
        return {0, tie};         // rounds to infinity
    std::uint64_t magnitude = 0; // truncated toward zero, modulo 2^64
    if (scale >= 0 && scale < 64)
        magnitude = q << scale;
    else if (scale < 0 && scale > -64)
        magnitude = q >> -scale;
    if (bits >> 31)
        magnitude = 0 - magnitude;
    return {static_cast<std::int64_t>(magnitude), tie};
}

} // namespace reference
