/*
 * Tests scaleSample, which multiplies an unsigned sample by a float factor, rounds the product to
 * a float, truncates it and returns a signed 64-bit result; SampleScaler, which must match it; and
 * parseFactorText, which reads a factor from text. Worked rows check results and their low bytes.
 * A random run checks scaleSample against reference::scaleExactly and counts ties and
 * double-rounding disagreements, which shows the hard inputs were reached. The parser tests cover
 * its grammar, halfway rounding, overflow, underflow and the locale.
 */
#include "fieldkit/scale.hpp"
#include "reference/reference.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace {

using namespace fieldkit;

// A factor that fails to parse records a test failure and becomes 0, so the remaining rows still
// run.
float factorOf(const char* text)
{
    auto f = parseFactorText(text);
    EXPECT_TRUE(f.has_value()) << text;
    return f.value_or(0.0f);
}

// The low m bytes of a result, little-endian, as "F4 01".
std::string lowBytes(std::int64_t i, std::size_t m)
{
    // Each byte takes "XX " and the last takes "XX", so m bytes need 3m chars including the NUL;
    // 16 fits up to five bytes. Example: 500 with m = 2 gives "F4 01".
    char buf[16] = {};
    for (std::size_t b = 0; b < m; ++b)
        std::snprintf(buf + 3 * b, sizeof buf - 3 * b, b + 1 < m ? "%02X " : "%02X",
            static_cast<unsigned>(static_cast<std::uint64_t>(i) >> (8 * b)) & 0xFF);
    return buf;
}

// The inverse of an odd number modulo 2^64.
std::uint64_t inverseOf(std::uint64_t odd)
{
    // Any odd number is its own inverse modulo 8, so x starts with 3 correct bits. Each step
    // doubles them: 6, 12, 24, 48, then 96, which covers all 64.
    std::uint64_t x = odd;
    for (int i = 0; i < 5; ++i)
        x *= 2 - odd * x;
    return x;
}

} // namespace

TEST(ScaleSample, WorkedValues)
{
    struct Row {
        std::uint32_t v;
        const char* factor;
        std::size_t m;
        std::int64_t i;
        const char* bytes;
    };
    // The product is rounded to a float before truncation. So 4294967295 becomes 2^32, whose low
    // two bytes are 0, and 16777217 ties down to the even 2^24.
    const Row rows[] = {
        {1000, "0.5", 2, 500, "F4 01"},
        {10, "0.7", 2, 7, "07 00"}, // the exact product 6.99999988... rounds to 7 first
        {1234, "0.25", 2, 308, "34 01"},
        {3, "-1.5", 2, -4, "FC FF"},
        {65535, "2", 2, 131070, "FE FF"},
        {4294967295u, "1", 2, 4294967296, "00 00"},
        {16777217, "1", 4, 16777216, "00 00 00 01"},
    };
    // Checks both the integer and its low m bytes as they would be stored little-endian.
    for (const auto& r : rows) {
        const std::int64_t i = scaleSample(r.v, factorOf(r.factor));
        EXPECT_EQ(i, r.i) << r.v << " * " << r.factor;
        EXPECT_EQ(lowBytes(i, r.m), r.bytes) << r.v << " * " << r.factor;
    }
}

TEST(ScaleSample, SignsWrapAndHugeResults)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Row {
        std::uint32_t v;
        float f;
        std::int64_t i;
    };
    const Row rows[] = {
        {1, -0.5f, 0}, // truncated toward zero, not down
        {7, -0.0f, 0},
        {65535, -2.0f, -131070},    // written as 02 00
        {4294967295u, 0x1p-32f, 1}, // 2^32 - 1 rounds to 2^32 before truncation
        {4294967295u, -0x1p-32f, -1},
        {0xFFFFFF00u, 0x1p31f, 0x7FFFFF8000000000}, // largest float below 2^63
        {0xFFFFFF00u, -0x1p31f, -0x7FFFFF8000000000},
        {1, -0x1p63f, std::numeric_limits<std::int64_t>::min()},
        // Beyond the signed 64-bit range: the exact value modulo 2^64.
        {1, 0x1p63f, std::numeric_limits<std::int64_t>::min()},
        {4294967295u, 0x1p31f, std::numeric_limits<std::int64_t>::min()}, // rounds to 2^63
        {3, 0x1p62f, static_cast<std::int64_t>(0xC000000000000000u)},
        {4294967295u, 0x1p40f, 0},
        {1, 0x1.fffffep127f, 0},
        {2, 0x1.fffffep127f, 0}, // rounds to infinity
        {5, inf, 0},
        {5, -inf, 0},
        {0, inf, 0},
        {0, -1.0f, 0},
        {3, 0x1p-149f, 0},
    };
    // Each row must also match the reference implementation, not just the hand-worked value.
    for (const auto& r : rows) {
        const std::int64_t i = scaleSample(r.v, r.f);
        EXPECT_EQ(i, r.i) << r.v << " * " << r.f;
        EXPECT_EQ(i, reference::scaleSample(r.v, r.f)) << r.v << " * " << r.f;
    }
}

TEST(ScaleSample, AgreesWithIntegerReferenceOnMillionsOfSamples)
{
    // A fixed seed makes a failing pair reproducible from the printed sample and factor bits.
    std::mt19937_64 rng(20030601);
    // Takes the top n bits of one draw, for n from 1 to 32.
    auto bitsIn = [&](int n) { return static_cast<std::uint32_t>(rng() >> (64 - n)); };
    const std::uint32_t specials[] = {0x00000000, 0x80000000, 0x7F800000, 0xFF800000, 0x7F7FFFFF, 0xFF7FFFFF,
        0x00800000, 0x00000001, 0x807FFFFF, 0x3F800000, 0x5F000000, 0xDF000000, 0x4F000000, 0x3F000000, 0x3F333333,
        0x2F800000};
    long ties = 0;
    long doubleRoundingWrong = 0;
    constexpr long samples = 4'000'000;
    for (long n = 0; n < samples; ++n) {
        // Samples are 1 to 4 bytes wide.
        std::uint32_t v = bitsIn(8 * static_cast<int>(1 + rng() % 4));
        std::uint32_t bits = 0;
        const std::uint32_t sign = bitsIn(1) << 31;
        switch (rng() % 6) {
        case 0: // anything but a NaN
            bits = bitsIn(32);
            // An all-ones exponent field would be infinity or NaN; clearing the fraction keeps
            // only the infinities.
            if ((bits & 0x7F800000) == 0x7F800000)
                bits &= 0xFF800000;
            break;
        case 1: // subnormal
            bits = sign | bitsIn(23);
            break;
        case 2: // products around and beyond 2^63
            // With exponent field 150, the factor equals its 24-bit significand as an integer.
            // Fields 170 to 254 scale that by at least 2^20 more.
            bits = sign | (static_cast<std::uint32_t>(150 + 20 + rng() % 85) << 23) | bitsIn(23);
            break;
        case 3: // ordinary factors
            bits = sign | (static_cast<std::uint32_t>(100 + rng() % 60) << 23) | bitsIn(23);
            break;
        case 4:
            bits = specials[rng() % std::size(specials)];
            break;
        default: { // products at or next to halfway between two floats
            // Setting bit 0 makes the significand odd, so it has an inverse modulo 2^64.
            const std::uint32_t significand = 0x800000 | bitsIn(23) | 1;
            const int dropped = 1 + static_cast<int>(rng() % 32);
            const std::uint64_t mask = (std::uint64_t{1} << dropped) - 1;
            const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
            const std::uint64_t offsets[] = {0, 1, mask, 2, mask - 1};
            // The low dropped bits of significand * v become half, half + 1, half - 1, half + 2 or
            // half - 2. Example: dropped = 3 gives rest 4, 5, 3, 6 or 2.
            const std::uint64_t rest = (half + offsets[rng() % 5]) & mask;
            // Multiplying by the inverse makes significand * v equal rest modulo 2^dropped.
            v = static_cast<std::uint32_t>((rest * inverseOf(significand)) & mask);
            // An optional higher bit varies the product above the trap bits without changing them.
            if (dropped < 32 && bitsIn(1))
                v |= std::uint32_t{1} << dropped;
            // Scale so the rounded value lands near small integers and near 2^63.
            const int scale = -3 + static_cast<int>(rng() % 70);
            // The factor is significand * 2^(scale - dropped), clamped to a normal finite exponent
            // field.
            const int exponentField = std::clamp(scale - dropped + 150, 1, 254);
            bits = sign | (static_cast<std::uint32_t>(exponentField) << 23) | (significand & 0x7FFFFF);
        }
        }
        const float f = std::bit_cast<float>(bits);
        const reference::Scaled expected = reference::scaleExactly(v, f);
        ASSERT_EQ(scaleSample(v, f), expected.value) << "v " << v << ", factor bits 0x" << std::hex << bits;
        ties += expected.tie;
        // Rounding through double first gives a different float for some of
        // these products; count them to show the hard cases are exercised.
        const double viaDouble = static_cast<double>(static_cast<float>(static_cast<double>(v) * f));
        // The 2^62 bound keeps the conversion to int64 in range.
        if (std::abs(viaDouble) < 0x1p62 && static_cast<std::int64_t>(viaDouble) != expected.value)
            ++doubleRoundingWrong;
    }
    // Out of four million draws, more than 1% must be ties and more than 100 must trip double
    // rounding.
    EXPECT_GT(ties, samples / 100);
    EXPECT_GT(doubleRoundingWrong, 100);
}

TEST(SampleScaler, EveryNarrowSampleEqualsTheRule)
{
    for (float f : {1.0f, 0.7f, -1.5f, 3.3e-5f, 65537.0f, 0x1p40f, -0x1p-149f, 0.0f}) {
        for (std::size_t width : {1u, 2u}) {
            const SampleScaler scale(f, width);
            // Widths 1 and 2 are checked on every sample; width 4 is checked only on the four
            // values below.
            for (std::uint32_t v = 0; v < (std::uint32_t{1} << (8 * width)); ++v)
                ASSERT_EQ(scale(v), static_cast<std::uint32_t>(scaleSample(v, f))) << f << ' ' << width << ' ' << v;
        }
        const SampleScaler wide(f, 4);
        for (std::uint32_t v : {0u, 1u, 16777217u, 4294967295u})
            EXPECT_EQ(wide(v), static_cast<std::uint32_t>(scaleSample(v, f))) << f << ' ' << v;
    }
}

TEST(ParseFactorText, GrammarAndCorrectRounding)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const std::optional<float> none;
    // tinyOne is 10^-401 times 10^401 and longOne is 10^400 times 10^-400. Both are exactly 1,
    // with more digits than a fixed buffer would keep.
    const std::string zeros(400, '0');
    const std::string tinyOne = "0." + zeros + "1e401";
    const std::string longOne = "1" + zeros + "e-400";
    struct Row {
        const char* text;
        std::optional<float> value;
    };
    // Leading blanks are skipped and parsing stops at the first character that cannot continue. An
    // exponent marker with no digits is ignored, and inf, nan and hex are not read. Among the
    // halfway rows, an exact tie goes to the even neighbour and any digit past it decides. At the
    // halfway point above the largest float the result is infinity; below it, the largest float.
    const Row rows[] = {
        {"0.5", 0.5f},
        {"2.5 metres", 2.5f},
        {"abc", none},
        {"", none},
        {" \t-1.5", -1.5f},
        {"+2", 2.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"5.e3", 5.0f},
        {".", none},
        {"-", none},
        {"+-5", none},
        {"- 5", none},
        {"+.5e1", 5.0f},
        {"1e", 1.0f},
        {"1e+", 1.0f},
        {"1e-", 1.0f},
        {"1E2", 100.0f},
        {"1e+2x", 100.0f},
        {"2.5e-1", 0.25f},
        {"1.5.5", 1.5f},
        {"5e1.5", 50.0f},
        {"1,5", 1.0f},
        {"inf", none},
        {"INF", none},
        {"infinity", none},
        {"nan", none},
        {"-inf", none},
        {"0x10", 0.0f},
        {"0x1p3", 0.0f},
        {"0.7", 0.7f},
        {"-0", -0.0f},
        {"1e39", inf},
        {"-1e39", -inf},
        {"1e999999999999999999", inf},
        {"1e-50", 0.0f},
        {"-1e-50", -0.0f},
        {"1e-999999999999999999", 0.0f},
        {"0e999999999", 0.0f},
        {"0.0000e99999", 0.0f},
        {"1e-45", 0x1p-149f},
        {"1e-40", 1e-40f},
        {tinyOne.c_str(), 1.0f},
        {longOne.c_str(), 1.0f},
        // Halfway between two floats, and just beside it.
        {"1.000000059604644775390625", 1.0f},
        {"1.000000059604644775390625000000000000001", 0x1.000002p0f},
        {"1.000000059604644775390624999999999999999", 1.0f},
        {"1.000000178813934326171875", 0x1.000004p0f},
        {"1.000000178813934326171874999999999999999", 0x1.000002p0f},
        {"16777217", 16777216.0f},
        {"16777219", 16777220.0f},
        {"16777217.00000000000000000001", 16777218.0f},
        {"7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094181060791015625e-"
         "46",
            0.0f},
        {"7.006492321624085354618647916449580656401309709382578858785341419448955413429303007433190941810607910157e-46",
            0x1p-149f},
        {"2.101947696487225606385594374934874196920392912814773657635602425834686624028790902229957282543182373046875e-"
         "45",
            0x1p-148f},
        {"340282356779733661637539395458142568448", inf},
        {"340282356779733661637539395458142568447.99", 0x1.fffffep127f},
        {"3.4028234663852886e38", 0x1.fffffep127f},
    };
    for (const auto& r : rows) {
        const auto got = parseFactorText(r.text);
        ASSERT_EQ(got.has_value(), r.value.has_value()) << '"' << r.text << '"';
        if (got) {
            // Bit patterns are compared so that -0 and +0 count as different.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(*got), std::bit_cast<std::uint32_t>(*r.value))
                << '"' << r.text << "\" gave " << *got;
        }
    }
}

TEST(ParseFactorText, IgnoresTheLocale)
{
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"};
    const char* chosen = nullptr;
    for (const char* name : commaLocales) {
        // setlocale returns null when a locale is not installed; only a locale whose decimal point
        // is a comma is used.
        if (std::setlocale(LC_ALL, name) && *std::localeconv()->decimal_point == ',') {
            chosen = name;
            break;
        }
    }
    if (!chosen) {
        std::setlocale(LC_ALL, "C");
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    const auto point = parseFactorText("2.5");
    const auto comma = parseFactorText("2,5");
    // The C locale is restored before the checks, so later tests are unaffected.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(point, 2.5f) << chosen;
    // The comma ends the number whatever the locale, giving 2.
    EXPECT_EQ(comma, 2.0f) << chosen;
}
