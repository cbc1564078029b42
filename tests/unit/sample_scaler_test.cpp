// SampleScaler, the fast form of scaleSample that the programs use, against
// scaleSample itself. The on-demand tool bench/scale_exhaustive runs the same
// comparison over every 32-bit sample.
#include "fieldkit/field.hpp"
#include "fieldkit/scale.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using fieldkit::SampleScaler;
using fieldkit::scaleSample;

namespace {

std::uint32_t reference(std::uint32_t v, float f) { return static_cast<std::uint32_t>(scaleSample(v, f)); }

// Scales the samples as one block, with 4- and 2-byte results, and one at a
// time, with and without AVX2 (where the processor has it); all must match
// the reference for every sample.
void expectExact(float f, std::size_t width, const std::vector<std::uint32_t>& samples)
{
    const std::size_t n = samples.size();
    std::vector<std::uint8_t> in(n * width + 1);
    for (std::size_t i = 0; i < n; ++i)
        fieldkit::storeSample(&in[i * width], samples[i], width);
    for (bool allowAvx2 : {true, false}) {
        const SampleScaler scale(f, width, allowAvx2);
        std::vector<std::uint8_t> out4(4 * n + 1), out2(2 * n + 1);
        scale.scale(in.data(), out4.data(), n, 4);
        scale.scale(in.data(), out2.data(), n, 2);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t want = reference(samples[i], f);
            ASSERT_EQ(fieldkit::loadSample(&out4[4 * i], 4), want)
                << "factor " << f << " (bits " << std::hex << std::bit_cast<std::uint32_t>(f) << ") sample "
                << samples[i] << (allowAvx2 ? "" : " without AVX2");
            ASSERT_EQ(fieldkit::loadSample(&out2[2 * i], 2), want & 0xFFFF);
            ASSERT_EQ(scale(samples[i]), want);
        }
    }
}

// Factors that reach every branch of the rule: exact and inexact products,
// results past 2^31 and past 2^64, tiny and subnormal factors, signs, zeros,
// and the largest finite factor.
const float edgeFactors[] = {1.0f, 0.5f, 0.7f, 0.0153f, 0.37f, 2.5f, -1.5f, -0.7f, 0.0f, -0.0f, 1.0f / 3.0f,
    0.99999994f, 1.0000001f, 65535.0f, 3.0e9f, 1.0e20f, 1.8e19f, 1.0e30f, FLT_MAX, -FLT_MAX, 1.0e-5f, 0x1p-24f,
    0x1p-32f, 1.0e-30f, FLT_MIN, 0x1p-149f, 0x1.fffffep-127f};

// Samples around powers of two and the ends of the range, where rounding
// carries into a new binade.
std::vector<std::uint32_t> structuredSamples()
{
    std::vector<std::uint32_t> s;
    for (int b = 0; b < 32; ++b)
        for (std::int64_t d = -3; d <= 3; ++d)
            s.push_back(static_cast<std::uint32_t>((std::int64_t{1} << b) + d));
    for (std::uint32_t d = 0; d < 300; ++d)
        s.push_back(0xFFFFFFFFu - d);
    return s;
}

std::vector<std::uint32_t> randomSamples(std::mt19937_64& rng, std::size_t n, std::size_t width)
{
    std::vector<std::uint32_t> s(n);
    const std::uint64_t mask = (std::uint64_t{1} << (8 * width)) - 1;
    for (auto& v : s)
        v = static_cast<std::uint32_t>(rng() & mask);
    return s;
}

TEST(SampleScaler, WideSamplesMatchScaleSampleForEdgeFactors)
{
    std::mt19937_64 rng(1);
    for (float f : edgeFactors) {
        for (std::size_t width : {3u, 4u}) {
            std::vector<std::uint32_t> samples = structuredSamples();
            const std::uint32_t limit = width == 3 ? 0xFFFFFFu : 0xFFFFFFFFu;
            for (auto& v : samples)
                v = std::min(v, limit);
            auto random = randomSamples(rng, 20000, width);
            samples.insert(samples.end(), random.begin(), random.end());
            expectExact(f, width, samples);
        }
    }
}

TEST(SampleScaler, NarrowSamplesMatchScaleSampleForEverySample)
{
    for (float f : edgeFactors) {
        for (std::size_t width : {1u, 2u}) {
            std::vector<std::uint32_t> samples(std::size_t{1} << (8 * width));
            for (std::size_t v = 0; v < samples.size(); ++v)
                samples[v] = static_cast<std::uint32_t>(v);
            expectExact(f, width, samples);
        }
    }
}

TEST(SampleScaler, NonFiniteFactorsGiveZero)
{
    for (float f : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
             std::numeric_limits<float>::quiet_NaN()})
        for (std::size_t width : {2u, 4u})
            expectExact(f, width, {0, 1, 12345, 0xFFFFu});
}

// Samples whose products with an odd 24-bit significand lie 1 to 7 units
// beyond, or exactly at, a point halfway between two floats, with up to 56
// significant bits: rounding such a product to double first lands on the
// halfway point, where a single rounding and a double rounding differ.
// v = (2^31 + d) / s modulo 2^32 makes the low 32 bits of v * s equal to
// 2^31 + d.
std::vector<std::uint32_t> halfwayTraps(std::uint32_t significand)
{
    std::uint32_t inverse = significand; // modulo 2^32, by Newton's iteration
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - significand * inverse;
    std::vector<std::uint32_t> samples;
    for (std::int32_t d = -7; d <= 7; ++d)
        samples.push_back((0x80000000u + static_cast<std::uint32_t>(d)) * inverse);
    return samples;
}

TEST(SampleScaler, ProductsNearHalfwayPointsRoundOnce)
{
    std::mt19937_64 rng(2);
    for (int trial = 0; trial < 200; ++trial) {
        const auto significand = static_cast<std::uint32_t>(rng() | 0x800001u) & 0xFFFFFFu;
        const auto samples = halfwayTraps(significand);
        // Results in the range the fast path settles directly, and past it.
        for (int exponent : {-40, -33, -26, -20}) {
            const float f = std::ldexp(static_cast<float>(significand), exponent);
            expectExact(f, 4, samples);
            expectExact(-f, 4, samples);
        }
    }
}

TEST(SampleScaler, RandomFactorsMatchScaleSample)
{
    std::mt19937_64 rng(3);
    for (int trial = 0; trial < 300; ++trial) {
        // Any bit pattern, or a factor whose results mostly fit in 32 bits.
        auto f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        if (trial % 2)
            f = std::ldexp(1.0f + static_cast<float>(rng() & 0x7FFFFF) * 0x1p-23f, static_cast<int>(rng() % 48) - 40);
        const std::size_t width = 1 + trial % 4;
        expectExact(f, width, randomSamples(rng, 2000, width));
    }
}

TEST(SampleScaler, BlocksOfEveryLengthMatch)
{
    std::mt19937_64 rng(4);
    const std::uint32_t significand = 0xB504F3;
    const std::uint32_t trap = halfwayTraps(significand)[8]; // d = +1
    for (std::size_t n = 0; n < 70; ++n) {
        auto samples = randomSamples(rng, n, 4);
        if (n > 0)
            samples[n / 2] = trap;
        expectExact(std::ldexp(static_cast<float>(significand), -40), 4, samples);
    }
}

} // namespace
