// SampleConverter, the generalised scaling rule of Raw2Hgt and Hgt2Raw,
// against the reference's exact integer form of the rule: every 2-byte
// sample in every byte order and signedness, for factors and offsets where
// rounding is hard, into every kind of output, byte for byte and with the
// count of results outside the output range; and random float, 3- and
// 4-byte samples.
#include "fieldkit/sample_rule.hpp"
#include "reference/reference.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using reference::SampleType;

// Factors with full 24-bit significands (the double-rounding traps: with an
// offset of many bits the exact product has up to 77), negative ones, results
// past every output range, a subnormal and zero.
const float factors[] = {
    1.0f, 0.7f, -0.7f, 0.37f, -1.5f, 1.0f / 3.0f, 1.0000001f, 3.3e-5f, 6430.0f, 65537.0f, 0x1p40f, -0x1p-149f, 0.0f};

// Whole, negative, half and large offsets; 2^52 - 1/2, whose sums with a
// sample tie between two doubles; and two of 53 significant bits, the
// doubles nearest 1000.1 and -1/3, whose products fall next to points
// halfway between two floats.
const char* const offsets[] = {"0", "1000", "-32768", "0.5", "-1000.5", "1152921504606846976", "4503599627370495.5",
    "1000.1000000000000227373675443232059478759765625", "-0.333333333333333314829616256247390992939472198486328125"};

fieldkit::SampleFormat fieldkitFormat(const reference::SampleFormat& f)
{
    const fieldkit::SampleType types[] = {
        fieldkit::SampleType::unsignedInt, fieldkit::SampleType::signedInt, fieldkit::SampleType::binary32};
    return {
        f.bytes, f.bigEndian ? fieldkit::ByteOrder::big : fieldkit::ByteOrder::little, types[static_cast<int>(f.type)]};
}

std::string describe(const reference::SampleFormat& f)
{
    const char* types[] = {"unsigned", "signed", "float"};
    return std::to_string(f.bytes) + "-byte " + (f.bigEndian ? "big-endian " : "little-endian ") +
           types[static_cast<int>(f.type)];
}

// The samples as one block of bytes, in file order.
std::string block(const std::vector<std::string>& samples)
{
    std::string bytes;
    for (const std::string& s : samples)
        bytes += s;
    return bytes;
}

// Converts the samples with SampleConverter and compares every output
// sample and the count of results outside the range with the reference,
// given each sample's product (step 3 of the rule).
void expectSame(const reference::SampleFormat& in, const reference::SampleFormat& out, float factor, const char* offset,
    bool clamp, const std::vector<std::string>& samples, const std::vector<float>& products, bool allowAvx2 = true)
{
    fieldkit::SampleRule rule;
    rule.in = fieldkitFormat(in);
    rule.out = fieldkitFormat(out);
    rule.factor = factor;
    rule.offset = fieldkit::parseExactDecimal(offset).value();
    rule.clamp = clamp;
    const fieldkit::SampleConverter converter(rule, allowAvx2);
    const std::string input = block(samples);
    std::vector<std::uint8_t> output(samples.size() * out.bytes + 1);
    const std::uint64_t outside =
        converter.convert(reinterpret_cast<const std::uint8_t*>(input.data()), output.data(), samples.size());
    std::uint64_t expectedOutside = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const reference::Stored want = reference::store(products[i], out, clamp);
        expectedOutside += want.inRange ? 0 : 1;
        const std::string got(reinterpret_cast<const char*>(&output[i * out.bytes]), out.bytes);
        if (got != want.bytes) {
            ADD_FAILURE() << describe(in) << " sample " << testing::PrintToString(samples[i]) << " + " << offset
                          << " times " << factor << " (bits " << std::hex << std::bit_cast<std::uint32_t>(factor)
                          << ") into " << describe(out) << (clamp ? " clamped" : "")
                          << (allowAvx2 ? "" : " without AVX2") << ": got " << testing::PrintToString(got) << ", want "
                          << testing::PrintToString(want.bytes);
            return;
        }
    }
    EXPECT_EQ(outside, expectedOutside) << describe(in) << " + " << offset << " times " << factor << " into "
                                        << describe(out) << (clamp ? " clamped" : "");
}

// Every 2-byte sample, its bytes in file order.
std::vector<std::string> everyTwoByteSample()
{
    std::vector<std::string> samples;
    for (unsigned v = 0; v < 65536; ++v)
        samples.push_back({static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)});
    return samples;
}

// The reference's product of each sample.
std::vector<float> products(
    const std::vector<std::string>& samples, const reference::SampleFormat& in, const char* offset, float factor)
{
    const double o = reference::parseOffset(offset).value().value;
    std::vector<float> p;
    p.reserve(samples.size());
    for (const std::string& s : samples)
        p.push_back(reference::multiplyExactly(reference::addExactly(reference::sampleValue(s, in), o), factor));
    return p;
}

class EveryTwoByteSample : public testing::TestWithParam<const char*> {};

// Raw2Hgt's input side: 1- and 2-byte raw samples of each order and
// signedness into 16-bit heights, with and without the AVX2 code.
TEST_P(EveryTwoByteSample, IntoHeights)
{
    const auto samples = everyTwoByteSample();
    std::vector<std::string> bytes;
    for (unsigned v = 0; v < 256; ++v)
        bytes.emplace_back(1, static_cast<char>(v));
    const reference::SampleFormat heights{2, false, SampleType::unsignedInt};
    for (float factor : factors)
        for (std::uint32_t width : {1u, 2u})
            for (bool big : {false, true})
                for (SampleType type : {SampleType::unsignedInt, SampleType::signedInt}) {
                    const reference::SampleFormat in{width, big, type};
                    const auto& some = width == 1 ? bytes : samples;
                    const auto p = products(some, in, GetParam(), factor);
                    for (bool clamp : {false, true})
                        for (bool avx2 : {true, false})
                            expectSame(in, heights, factor, GetParam(), clamp, some, p, avx2);
                }
}

// Hgt2Raw's output side: every 16-bit height into raw samples of 0 to 4
// bytes, unsigned, signed or float, in either order.
TEST_P(EveryTwoByteSample, FromHeights)
{
    const auto samples = everyTwoByteSample();
    const reference::SampleFormat heights{2, false, SampleType::unsignedInt};
    const reference::SampleFormat outputs[] = {{0, false, SampleType::unsignedInt}, {1, false, SampleType::unsignedInt},
        {1, false, SampleType::signedInt}, {2, false, SampleType::signedInt}, {2, true, SampleType::unsignedInt},
        {3, true, SampleType::signedInt}, {3, false, SampleType::unsignedInt}, {4, true, SampleType::unsignedInt},
        {4, false, SampleType::signedInt}, {4, false, SampleType::binary32}, {4, true, SampleType::binary32}};
    for (float factor : factors) {
        const auto p = products(samples, heights, GetParam(), factor);
        for (const auto& out : outputs)
            for (bool clamp : {false, true})
                expectSame(heights, out, factor, GetParam(), clamp, samples, p);
    }
}

INSTANTIATE_TEST_SUITE_P(Offsets, EveryTwoByteSample, testing::ValuesIn(offsets),
    [](const testing::TestParamInfo<const char*>& info) { return "offset" + std::to_string(info.index); });

// A float sample's bits: any pattern, subnormals, and the zeros,
// infinities, NaNs and extremes.
std::uint32_t floatBits(std::mt19937_64& rng)
{
    const std::uint32_t specials[] = {0x00000000, 0x80000000, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFFFFFFF,
        0x7F800001, 0x7F7FFFFF, 0xFF7FFFFF, 0x00000001, 0x807FFFFF, 0x00800000, 0x47000000, 0xC7000000};
    const auto bits = static_cast<std::uint32_t>(rng());
    switch (rng() % 4) {
    case 0:
        return bits;
    case 1:
        return bits & 0x807FFFFF; // subnormal
    case 2:
        return specials[rng() % std::size(specials)];
    default: // heights of a few thousand metres
        return (bits & 0x807FFFFF) | static_cast<std::uint32_t>(120 + rng() % 20) << 23;
    }
}

// Random samples of the format, in file order.
std::vector<std::string> randomSamples(std::mt19937_64& rng, const reference::SampleFormat& f, std::size_t n)
{
    std::vector<std::string> samples;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t v = f.type == SampleType::binary32 ? floatBits(rng) : static_cast<std::uint32_t>(rng());
        std::string s;
        for (std::uint32_t b = 0; b < f.bytes; ++b)
            s += static_cast<char>(v >> (8 * b));
        samples.push_back(s);
    }
    return samples;
}

// Float, 3- and 4-byte raw samples into heights, and 3- and 4-byte HFD
// samples into raw samples of every kind.
TEST(SampleConverter, RandomWideAndFloatSamplesMatchTheReference)
{
    std::mt19937_64 rng(18);
    const reference::SampleFormat heights{2, false, SampleType::unsignedInt};
    const reference::SampleFormat raw[] = {{4, false, SampleType::binary32}, {4, true, SampleType::binary32},
        {3, true, SampleType::signedInt}, {3, false, SampleType::unsignedInt}, {4, true, SampleType::signedInt},
        {4, false, SampleType::unsignedInt}};
    const reference::SampleFormat hfd[] = {{3, false, SampleType::unsignedInt}, {4, false, SampleType::unsignedInt}};
    for (const char* offset : offsets)
        for (float factor : factors) {
            for (const auto& in : raw) {
                const auto samples = randomSamples(rng, in, 2000);
                const auto p = products(samples, in, offset, factor);
                for (bool clamp : {false, true})
                    expectSame(in, heights, factor, offset, clamp, samples, p);
            }
            for (const auto& in : hfd) {
                const auto samples = randomSamples(rng, in, 2000);
                const auto p = products(samples, in, offset, factor);
                for (const auto& out : raw)
                    for (bool clamp : {false, true})
                        expectSame(in, out, factor, offset, clamp, samples, p);
            }
        }
}

// 4-byte samples whose products with an odd 24-bit significand lie at or a
// few units beside a point halfway between two floats (the low 32 bits of
// v x significand are 2^31 + d): rounded to double first, they land on it.
// Big-endian or clamped, they take the general path, not the plain one.
TEST(SampleConverter, WideProductsNextToHalfwayPointsRoundOnce)
{
    std::mt19937_64 rng(20);
    for (int trial = 0; trial < 100; ++trial) {
        const auto significand = (static_cast<std::uint32_t>(rng()) | 0x800001u) & 0xFFFFFFu;
        std::uint32_t inverse = significand; // modulo 2^32, by Newton's iteration
        for (int i = 0; i < 5; ++i)
            inverse *= 2 - significand * inverse;
        for (bool big : {false, true}) {
            const reference::SampleFormat in{4, big, SampleType::unsignedInt};
            std::vector<std::string> samples;
            for (std::int32_t d = -7; d <= 7; ++d) {
                const std::uint32_t v = (0x80000000u + static_cast<std::uint32_t>(d)) * inverse;
                std::string s;
                for (int b = 0; b < 4; ++b)
                    s += static_cast<char>(v >> (8 * (big ? 3 - b : b)));
                samples.push_back(s);
            }
            for (int exponent : {-40, -33, -26, -20}) {
                for (float f : {std::ldexp(static_cast<float>(significand), exponent),
                         -std::ldexp(static_cast<float>(significand), exponent)}) {
                    const auto p = products(samples, in, "0", f);
                    for (const reference::SampleFormat& out : {reference::SampleFormat{4, false, SampleType::signedInt},
                             reference::SampleFormat{4, true, SampleType::binary32}})
                        expectSame(in, out, f, "0", !big, samples, p);
                }
            }
        }
    }
}

// With every choice at its default the reference's generalised rule is its
// plain rule, the low bytes of scaleSample.
TEST(SampleConverter, ReferenceDefaultsAreThePlainRule)
{
    std::mt19937_64 rng(19);
    for (int n = 0; n < 200000; ++n) {
        const auto v = static_cast<std::uint32_t>(rng());
        auto f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        if (!std::isfinite(f))
            f = 0.5f;
        const reference::SampleFormat in{4, false, SampleType::unsignedInt};
        const reference::SampleFormat out{4, false, SampleType::unsignedInt};
        const std::string sample{
            static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
        const auto got = reference::convertSample(sample, {in, out, f, 0.0, false});
        const auto plain = static_cast<std::uint32_t>(reference::scaleSample(v, f));
        const std::string want{static_cast<char>(plain), static_cast<char>(plain >> 8), static_cast<char>(plain >> 16),
            static_cast<char>(plain >> 24)};
        ASSERT_EQ(got.bytes, want) << v << " x " << f;
    }
}

} // namespace
