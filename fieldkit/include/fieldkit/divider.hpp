// Unsigned 32-bit division by a divisor fixed for a whole run, as HgtMake
// needs it for every value: one multiplication and one correction instead
// of a divide instruction, with the exact quotient.
#pragma once

#include <cstdint>

namespace fieldkit {

class Divider {
public:
    // d must not be 0.
    explicit Divider(std::uint32_t d) : d_(d), m_(0xFFFFFFFFu / d) {}

    // floor(n / d). With m = floor((2^32 - 1) / d), 2^32 - d * m lies in
    // [1, d], so n * m / 2^32 falls short of n / d by less than n / 2^32 < 1:
    // its floor is the quotient or one less, and the remainder tells which.
    [[gnu::always_inline]] std::uint32_t operator()(std::uint32_t n) const
    {
        auto q = static_cast<std::uint32_t>((static_cast<std::uint64_t>(n) * m_) >> 32);
        return q + static_cast<std::uint32_t>(n - q * d_ >= d_);
    }

private:
    std::uint32_t d_;
    std::uint32_t m_;
};

} // namespace fieldkit
