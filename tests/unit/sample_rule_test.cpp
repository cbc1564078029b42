// The scaling rule with its sample formats, offset and clamp: worked values,
// each computed by hand or with exact rational arithmetic.
#include "fieldkit/sample_rule.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace fieldkit;

namespace {

struct Worked {
    const char* name;
    SampleFormat in;
    SampleFormat out;
    float factor;
    const char* offset;
    bool clamp;
    std::string sample;   // the raw bytes
    std::string expected; // the stored bytes
    bool outside;         // counted as outside the output range
};

constexpr SampleFormat height{2}; // an HFD sample
constexpr SampleFormat s2le{2, ByteOrder::little, SampleType::signedInt};
constexpr SampleFormat s2be{2, ByteOrder::big, SampleType::signedInt};
constexpr SampleFormat u3be{3, ByteOrder::big, SampleType::unsignedInt};
constexpr SampleFormat s4be{4, ByteOrder::big, SampleType::signedInt};
constexpr SampleFormat f4le{4, ByteOrder::little, SampleType::binary32};
constexpr SampleFormat f4be{4, ByteOrder::big, SampleType::binary32};

// "01 FF" as the bytes 0x01, 0xFF.
std::string bytes(const char* text)
{
    std::string out;
    for (const char* p = text; *p; p += p[2] ? 3 : 2)
        out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    return out;
}

} // namespace

TEST(SampleRule, WorkedValues)
{
    const Worked cases[] = {
        // Signed samples and the clamp at both ends.
        {"lowest signed 2-byte wraps", s2le, height, 1, "0", false, bytes("00 80"), bytes("00 80"), true},
        {"lowest signed 2-byte clamped to 0", s2le, height, 1, "0", true, bytes("00 80"), bytes("00 00"), true},
        {"void plus offset, clamped", s2be, height, 1, "100", true, bytes("80 00"), bytes("00 00"), true},
        {"below zero lifted by the offset", s2be, height, 1, "100", true, bytes("FF FB"), bytes("5F 00"), false},
        {"highest signed plus offset clamped to 65535", s2be, height, 1, "40000", true, bytes("7F FF"), bytes("FF FF"),
            true},
        // Big-endian widths.
        {"3 bytes big-endian wraps", u3be, height, 1, "0", false, bytes("01 02 03"), bytes("03 02"), true},
        {"4 bytes big-endian signed", s4be, height, 1, "10", false, bytes("FF FF FF FE"), bytes("08 00"), false},
        // Floats.
        {"float 1.5 x 3 truncated", f4le, height, 3, "0", false, bytes("00 00 C0 3F"), bytes("04 00"), false},
        {"float big-endian 2.75", f4be, height, 2, "0", false, bytes("40 30 00 00"), bytes("05 00"), false},
        {"float subnormal times 2^127 is below 1", f4le, height, 0x1p127f, "0", false, bytes("01 00 00 00"),
            bytes("00 00"), false},
        {"float -0", f4le, height, 1, "0", false, bytes("00 00 00 80"), bytes("00 00"), false},
        {"float +inf keeps no bytes", f4le, height, 1, "0", false, bytes("00 00 80 7F"), bytes("00 00"), true},
        {"float +inf clamped", f4le, height, 1, "0", true, bytes("00 00 80 7F"), bytes("FF FF"), true},
        {"float -inf clamped", f4le, height, 1, "0", true, bytes("00 00 80 FF"), bytes("00 00"), true},
        {"float NaN writes 0 even clamped", f4le, height, 1, "0", true, bytes("00 00 C0 7F"), bytes("00 00"), true},
        {"float 3e38 times 2 rounds to infinity", f4le, height, 2, "0", true, bytes("E6 B1 61 7F"), bytes("FF FF"),
            true},
        // Offsets with fractions: the exact decimal, rounded once with the sample.
        {"offset 0.1 times 10", height, height, 10, "0.1", false, bytes("03 00"), bytes("1F 00"), false},
        {"offset -2.5 to below zero, clamped", height, height, 1, "-2.5", true, bytes("01 00"), bytes("00 00"), true},
        {"-0.5 truncates to 0, in range", height, height, 1, "-2.5", false, bytes("02 00"), bytes("00 00"), false},
        {"offset with an exponent", height, height, 1, "1.5e1", false, bytes("01 00"), bytes("10 00"), false},
        // x * 3 lies just above the midpoint 2^24 + 1 between two floats and
        // rounds to it in double precision: rounded once it is 2^24 + 2,
        // whose low bytes are 2; rounded twice, 2^24, whose low bytes are 0.
        {"double-rounding trap with an offset", height, height, 3, "5592400.666666666977107524871826171875", false,
            bytes("05 00"), bytes("02 00"), true},
        // Outputs of other kinds.
        {"signed output wraps", height, s2be, 1, "0", false, bytes("40 9C"), bytes("9C 40"), true},
        {"signed output clamped", height, s2be, 1, "0", true, bytes("40 9C"), bytes("7F FF"), true},
        {"signed output below zero", height, s2le, -1, "0", false, bytes("05 00"), bytes("FB FF"), false},
        {"float output keeps the sign of zero", height, f4le, -0.5f, "0", false, bytes("00 00"), bytes("00 00 00 80"),
            false},
        {"float output big-endian", height, f4be, 0.5f, "0", false, bytes("03 00"), bytes("3F C0 00 00"), false},
        {"float output inverts an offset", height, f4le, 0.5f, "-3", false, bytes("01 00"), bytes("00 00 80 BF"),
            false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SampleRule rule;
        rule.in = c.in;
        rule.out = c.out;
        rule.factor = c.factor;
        const auto offset = parseExactDecimal(c.offset);
        ASSERT_TRUE(offset);
        rule.offset = *offset;
        rule.clamp = c.clamp;
        // One sample alone, and the same sample in a run of three, through
        // the table or the per-sample path.
        const SampleConverter convert(rule);
        std::vector<std::uint8_t> out(c.expected.size() * 3);
        const std::string three = c.sample + c.sample + c.sample;
        const auto outside = convert.convert(reinterpret_cast<const std::uint8_t*>(three.data()), out.data(), 3);
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.expected.size())), c.expected);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected + c.expected + c.expected);
        EXPECT_EQ(outside, c.outside ? 3u : 0u);
    }
}

TEST(SampleRule, DefaultsAreThePlainRule)
{
    SampleRule rule;
    rule.in.bytes = 2;
    rule.out.bytes = 2;
    rule.factor = 2;
    EXPECT_TRUE(rule.plain());
    rule.offset = *parseExactDecimal("0.0");
    EXPECT_TRUE(rule.plain());
    rule.clamp = true;
    EXPECT_FALSE(rule.plain());
}

TEST(SampleRule, OffsetTexts)
{
    struct Case {
        const char* text;
        bool valid;
        double nearest;
        bool exact;
    };
    const Case cases[] = {
        {"0", true, 0, true},
        {"-12.5", true, -12.5, true},
        {" 1", true, 1, true},
        {"1 ", false, 0, false},
        {"+.25", true, 0.25, true},
        {"1e3", true, 1000, true},
        {"1E-1", true, 0.1, false},
        {"430.0", true, 430, true},
        {"1e400", true, HUGE_VAL, false},
        {"", false, 0, false},
        {"1,5", false, 0, false},
        {"12m", false, 0, false},
        {"1e", false, 0, false},
        {"-", false, 0, false},
        {"0x10", false, 0, false},
        {"1.", false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto d = parseExactDecimal(c.text);
        ASSERT_EQ(d.has_value(), c.valid);
        if (!d)
            continue;
        EXPECT_EQ(d->nearest, c.nearest);
        EXPECT_EQ(d->exact, c.exact);
    }
}

TEST(SampleRule, AnInexactOffsetIsAddedExactly)
{
    // Doubles near 2^53 are 2 apart. The offset's nearest double is 1, and
    // 2^53 + 1 is a tie that goes to 2^53; the exact sum lies just above
    // the tie and rounds to 2^53 + 2.
    const auto offset = parseExactDecimal("1.000000000000000000001");
    ASSERT_TRUE(offset);
    EXPECT_FALSE(offset->exact);
    EXPECT_EQ(addOffset(0x1p53, *offset), 0x1p53 + 2);
    EXPECT_EQ(addOffset(3, *offset), 4.0);
    EXPECT_EQ(addOffset(-1, *offset), 1e-21);
}
