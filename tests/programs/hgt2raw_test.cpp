// Hgt2Raw: factor line, input and output sample widths, plain and flipped
// row order, and the round trip with Raw2Hgt.
#include "blackbox/harness.hpp"

#include <gtest/gtest.h>

using namespace blackbox;

namespace {

// In plain order only the body after the 16-byte header is converted, so this header's width,
// height and spacing do not affect the unflipped cases.
const std::string anyHeader = fieldHeader(256, 256, 500.0);
// The factor line printed when ConversionFactor is absent. In each expected line, r equals the
// length of the text after buff:, and here the fall-back text 1 gives factor 1.
const std::string missingKey = "r: 1, mfactor:1.000000, buff:1\n";

std::string created(int n) { return std::to_string(n) + " Height entries created\n"; }

// Hgt2Raw in.hfd -> out.raw with the given HGT2RAW.INI text (none if empty).
Case unpack(const std::string& name, const std::string& settings, const std::string& hfd, const std::string& out,
    const std::string& raw, const std::string& err = "")
{
    // The settings file is added only for non-empty text, so an empty string means no HGT2RAW.INI
    // at all rather than an empty one.
    Files given{{"in.hfd", hfd}};
    if (!settings.empty())
        given["HGT2RAW.INI"] = settings;
    // Exit code 0 is expected, and `err` follows the banner, as the wrapped-value reports do.
    return {name, "Hgt2Raw", {"in.hfd", "out.raw"}, given, out, hgt2RawBanner + err, 0, {{"out.raw", raw}}};
}

// `more` lands inside [TargetDataFormat] because that section comes last.
std::string widths(int source, int target, const std::string& more = "")
{
    return "[SourceDataFormat]\nNumBytes=" + std::to_string(source) +
           "\n[TargetDataFormat]\nNumBytes=" + std::to_string(target) + "\n" + more;
}

} // namespace

TEST(Hgt2Raw, FactorLine)
{
    const std::string key = "[TargetDataFormat]\nConversionFactor=";
    // 300 characters in all, so the 254-character cut falls inside the zeros and the value still
    // reads as 0.5.
    const std::string longValue = "0.5" + std::string(297, '0');
    // Under the default 4-byte source width these two 16-bit words form the single sample 1000, so
    // 1000 times the factor fits in one 16-bit output.
    const std::string body = le16({1000, 0});
    const Case cases[] = {
        unpack("no settings file", "", anyHeader + body, missingKey + created(1), le16({1000})),
        unpack("section without the key", "[TargetDataFormat]\nNumBytes=2\n", anyHeader + body, missingKey + created(1),
            le16({1000})),
        unpack("empty value: 2.0", key + "\n", anyHeader + body, "r: 0, mfactor:2.000000, buff:\n" + created(1),
            le16({2000})),
        unpack("abc: 2.0", key + "abc\n", anyHeader + body, "r: 3, mfactor:2.000000, buff:abc\n" + created(1),
            le16({2000})),
        unpack("0.5", key + "0.5\n", anyHeader + body, "r: 3, mfactor:0.500000, buff:0.5\n" + created(1), le16({500})),
        unpack("value cut to 254 characters", key + longValue + "\n", anyHeader + body,
            "r: 254, mfactor:0.500000, buff:" + longValue.substr(0, 254) + "\n" + created(1), le16({500})),
        unpack("trimmed and quoted", key + " ' 0.25 '  \n", anyHeader + body,
            "r: 6, mfactor:0.250000, buff: 0.25 \n" + created(1), le16({250})),
        unpack("negative zero", key + "-0\n", anyHeader + body, "r: 2, mfactor:-0.000000, buff:-0\n" + created(1),
            le16({0})),
        unpack("small negative prints as -0.000000", key + "-4e-7\n", anyHeader + body,
            "r: 5, mfactor:-0.000000, buff:-4e-7\n" + created(1), le16({0})),
        unpack("six decimals rounded", key + "0.0000006\n", anyHeader + body,
            "r: 9, mfactor:0.000001, buff:0.0000006\n" + created(1), le16({0})),
        unpack("large factor in full", key + "3e38\n", anyHeader + le32({0}),
            "r: 4, mfactor:300000000549775575777803994281145270272.000000, buff:3e38\n" + created(1), le16({0})),
    };
    for (const auto& c : cases)
        check(c);
}

// The defaults read 4-byte samples and write 2-byte ones: le16({1, 2}) forms 0x00020001, whose low
// 16 bits 01 00 are written and counted as one wrapped value. 1 times 65536 in 3 bytes is 00 00
// 01. A 5-byte input at width 3 yields one sample and drops two bytes. For 4-byte output
// 0xFFFFFF00 is kept, while 0xFFFFFFFF comes out as zero and is reported. A source width of 0
// converts nothing, even when flipped, and a target width of 0 writes nothing but still counts the
// samples.
TEST(Hgt2Raw, SampleWidths)
{
    const Case cases[] = {
        unpack("defaults read two heights as one sample", "", anyHeader + le16({1, 2}), missingKey + created(1),
            hex("01 00"), wrapped(1)),
        unpack("2 to 4 bytes, factor 0.5", widths(2, 4, "ConversionFactor=0.5\n"), anyHeader + le16({1000}),
            "r: 3, mfactor:0.500000, buff:0.5\n" + created(1), hex("F4 01 00 00")),
        unpack("2 to 1 byte", widths(2, 1), anyHeader + le16({0x1234, 0x00FF}), missingKey + created(2), hex("34 FF"),
            wrapped(1, "0 to 255", "256")),
        unpack("1 to 3 bytes, factor 65536", widths(1, 3, "ConversionFactor=65536\n"), anyHeader + hex("01 02"),
            "r: 5, mfactor:65536.000000, buff:65536\n" + created(2), hex("00 00 01 00 00 02")),
        unpack("3 bytes, partial sample dropped", widths(3, 4), anyHeader + hex("01 02 03 04 05"),
            missingKey + created(1), hex("01 02 03 00")),
        unpack("4-byte output keeps unsigned values", widths(4, 4), anyHeader + le32({0xFFFFFF00, 0xFFFFFFFF}),
            missingKey + created(2), hex("00 FF FF FF 00 00 00 00"), wrapped(1, "0 to 4294967295", "4294967296")),
        unpack("source width 0 converts nothing", widths(0, 2), anyHeader + le32({1, 2}), missingKey + created(0), ""),
        unpack("source width 0, flipped", widths(0, 2, "Vflip=1\n"), fieldHeader(2, 2, 0.0) + le32({1, 2}),
            missingKey + created(0), ""),
        unpack("source and target width 0, flipped", widths(0, 0, "Vflip=1\n"), fieldHeader(2, 2, 0.0) + le16({1, 2}),
            missingKey + created(0), ""),
        unpack("target width 0 writes nothing but counts", widths(2, 0), anyHeader + le16({1, 2, 3}),
            missingKey + created(3), ""),
        unpack("header only", "", anyHeader, missingKey + created(0), ""),
        unpack("input shorter than a header", "", "0123456789", missingKey + created(0), ""),
    };
    for (const auto& c : cases)
        check(c);
}

// Rows are written last to first. When the body ends early, the missing samples are 0 yet still
// counted. A final partial sample keeps its bytes, so 01 02 03 in a 1 x 2 grid gives 0x0201 and 3,
// flipped to 3 then 0x0201. Samples past width x height are never read, and a zero width or
// height, a short header or an empty input produce nothing.
TEST(Hgt2Raw, FlippedRowOrder)
{
    const std::string flipped = widths(2, 2, "Vflip=1\n");
    const std::string grid2x2 = fieldHeader(2, 2, 0.0);
    const Case cases[] = {
        unpack(
            "rows last to first", flipped, grid2x2 + le16({1, 2, 3, 4}), missingKey + created(4), le16({3, 4, 1, 2})),
        unpack("short body: zeros, still counted", flipped, grid2x2 + le16({1, 2}), missingKey + created(4),
            le16({0, 0, 1, 2})),
        unpack("partial sample keeps the bytes that exist", flipped, fieldHeader(1, 2, 0.0) + hex("01 02 03"),
            missingKey + created(2), le16({3, 0x0201})),
        unpack("header only", flipped, grid2x2, missingKey + created(4), le16({0, 0, 0, 0})),
        unpack("rows after the last are never read", flipped, fieldHeader(1, 2, 0.0) + le16({1, 2, 3}),
            missingKey + created(2), le16({2, 1})),
        unpack("height 0", flipped, fieldHeader(2, 0, 0.0) + le16({1, 2}), missingKey + created(0), ""),
        unpack("width 0", flipped, fieldHeader(0, 2, 0.0) + le16({1, 2}), missingKey + created(0), ""),
        unpack("input shorter than a header converts nothing", flipped, grid2x2.substr(0, 15), missingKey + created(0),
            ""),
        unpack("empty input", flipped, "", missingKey + created(0), ""),
    };
    for (const auto& c : cases)
        check(c);
}

// Widths such as 5, 8 or -3 and factors of magnitude 1e39 end the run with exit code 4. The source
// width is reported before the target width. The factor is checked before either width, and only
// after its r: line is printed, where ±1e39 shows as inf because it is beyond single precision.
TEST(Hgt2Raw, BadSettingsStopBeforeWriting)
{
    auto bad = [](const std::string& name, const std::string& settings, const std::string& out,
                   const std::string& message) {
        return Case{name, "Hgt2Raw", {"in.hfd", "out.raw"},
            {{"in.hfd", anyHeader + le16({1, 2})}, {"HGT2RAW.INI", settings}}, out, hgt2RawBanner + message, 4, {}};
    };
    const Case cases[] = {
        bad("source width 5", widths(5, 2), missingKey, "Bad setting SourceDataFormat/NumBytes: 5\n"),
        bad("target width -3", widths(2, -3), missingKey, "Bad setting TargetDataFormat/NumBytes: -3\n"),
        bad("source reported first", widths(8, 9), missingKey, "Bad setting SourceDataFormat/NumBytes: 8\n"),
        bad("factor 1e39 after its line", "[TargetDataFormat]\nConversionFactor=1e39\n",
            "r: 4, mfactor:inf, buff:1e39\n", "Bad setting TargetDataFormat/ConversionFactor: 1e39\n"),
        bad("factor -1e39, before the widths", widths(9, 2, "ConversionFactor=-1e39\n"),
            "r: 5, mfactor:-inf, buff:-1e39\n", "Bad setting TargetDataFormat/ConversionFactor: -1e39\n"),
    };
    for (const auto& c : cases)
        check(c);
}

// Raw2Hgt with Vflip=1 writes the rows of this 4 x 3 grid last to first, so the body after its
// 16-byte header differs from the input. Hgt2Raw with Vflip=1 flips them back, and 65535 and 40000
// survive because 2-byte samples pass through at factor 1.
TEST(Hgt2Raw, RoundTripWithRaw2Hgt)
{
    const std::string grid = le16({0, 1, 2, 65535, 300, 4, 5, 40000, 8, 9, 10, 11});
    const Result packed = run("Raw2Hgt", {"grid.raw", "grid.hfd"},
        {{"grid.raw", grid}, {"RAW2HGT.INI", "[TargetHeader]\nWidth=4\nHeight=3\n"
                                             "[TargetDataFormat]\nNumBytes=2\nVflip=1\n"}});
    ASSERT_EQ(packed.code, 0) << packed.err;
    const std::string hfd = packed.files.at("grid.hfd");
    EXPECT_NE(hfd.substr(16), grid) << "the packed rows are mirrored";
    check(unpack("back to the original grid", widths(2, 2, "Vflip=1\n"), hfd, missingKey + created(12), grid));
}
