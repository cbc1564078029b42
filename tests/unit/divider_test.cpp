// Divider, HgtMake's division by a fixed denominator, against the divide
// operator.
#include "fieldkit/divider.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using fieldkit::Divider;

namespace {

// Dividends where a quotient changes: multiples of d and their neighbours,
// and the ends of the range.
std::vector<std::uint32_t> dividendsAround(std::uint32_t d, std::mt19937& rng)
{
    std::vector<std::uint32_t> n = {0, 1, 2, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (int i = 0; i < 200; ++i) {
        const std::uint64_t multiple = (rng() % (0xFFFFFFFFull / d + 1)) * std::uint64_t{d};
        for (std::int64_t delta : {-1, 0, 1})
            if (multiple + delta <= 0xFFFFFFFFu && static_cast<std::int64_t>(multiple) + delta >= 0)
                n.push_back(static_cast<std::uint32_t>(multiple + delta));
        n.push_back(rng());
    }
    return n;
}

TEST(Divider, GivesTheExactQuotient)
{
    std::mt19937 rng(5);
    std::vector<std::uint32_t> divisors = {1, 2, 3, 7, 10, 641, 65535, 65536, 65537, 6700417, 0x7FFFFFFFu, 0x80000000u,
        0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (int i = 0; i < 300; ++i)
        divisors.push_back(rng() >> (rng() % 32) | 1u << (rng() % 32));
    for (std::uint32_t d : divisors) {
        const Divider divide(d);
        for (std::uint32_t n : dividendsAround(d, rng))
            ASSERT_EQ(divide(n), n / d) << n << " / " << d;
    }
}

} // namespace
