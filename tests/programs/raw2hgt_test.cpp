// Raw2Hgt: header and factor from RAW2HGT.INI, plain and flipped row order,
// the scaling rule on every sample.
#include "blackbox/harness.hpp"

#include <gtest/gtest.h>

using namespace blackbox;

namespace {

// Without header settings the output header says 256 x 256 with spacing 0.0.
const std::string defaultHeader = fieldHeader(256, 256, 0.0);

std::string created(int n) { return std::to_string(n) + " Height entries created\n"; }

// Raw2Hgt in -> out.hfd with the given RAW2HGT.INI text.
Case withSettings(const std::string& name, const std::string& settings, const std::string& input, int count,
    const std::string& hfd, const std::string& err = "")
{
    // RAW2HGT.INI is always supplied here, holding `settings`; exit code 0 and `count` created
    // entries are expected.
    return {name, "Raw2Hgt", {"in", "out.hfd"}, {{"in", input}, {"RAW2HGT.INI", settings}}, created(count),
        raw2HgtBanner + err, 0, {{"out.hfd", hfd}}};
}

// A settings file with the given TargetDataFormat lines and header of
// width 2 and height 3.
std::string grid2x3(const std::string& format)
{
    // [TargetHeader] comes first, so the `format` lines fall into [TargetDataFormat].
    return "[TargetHeader]\nWidth=2\nHeight=3\n[TargetDataFormat]\n" + format;
}

} // namespace

// Without RAW2HGT.INI, samples are 4 bytes wide at factor 1 and are written as 16-bit values in
// plain order. 1 to 3 leftover bytes form no sample and are not counted.
TEST(Raw2Hgt, DefaultsWithoutSettingsFile)
{
    const Case cases[] = {
        {"4-byte samples, factor 1", "Raw2Hgt", {"in", "out.hfd"}, {{"in", le32({1, 2, 3, 65535})}}, created(4),
            raw2HgtBanner, 0, {{"out.hfd", defaultHeader + le16({1, 2, 3, 65535})}}},
        {"partial last sample dropped", "Raw2Hgt", {"in", "out.hfd"}, {{"in", le32({7}) + "\x01\x02\x03"}}, created(1),
            raw2HgtBanner, 0, {{"out.hfd", defaultHeader + le16({7})}}},
        {"empty input", "Raw2Hgt", {"in", "out.hfd"}, {{"in", ""}}, created(0), raw2HgtBanner, 0,
            {{"out.hfd", defaultHeader}}},
    };
    for (const auto& c : cases)
        check(c);
}

// Header keys are stored as read: width -2 and height 0 pass through, and a spacing of -1 is taken
// as the unsigned 4294967295. Section and key names match in any case, keys count only in their
// own section, and a lower-case raw2hgt.ini is also read.
TEST(Raw2Hgt, HeaderSettings)
{
    const std::string one = le32({1});
    const Case cases[] = {
        withSettings("width, height and spacing", "[TargetHeader]\nWidth=3\nHeight=5\nHeightGridSpacingM=25\n", one, 1,
            fieldHeader(3, 5, 25.0) + le16({1})),
        withSettings("stored as is, spacing unsigned", "[TargetHeader]\nWidth=-2\nHeight=0\nHeightGridSpacingM=-1\n",
            one, 1, fieldHeader(-2, 0, 4294967295.0) + le16({1})),
        withSettings("names in any case", "[targetheader]\nWIDTH=9\n", one, 1, fieldHeader(9, 256, 0.0) + le16({1})),
        withSettings("keys in the wrong section are ignored",
            "[TargetDataFormat]\nWidth=9\n[TargetHeader]\nNumBytes=1\n", one, 1, defaultHeader + le16({1})),
        {"lower-case file name", "Raw2Hgt", {"in", "out.hfd"},
            {{"in", one}, {"raw2hgt.ini", "[TargetHeader]\nWidth=4\n"}}, created(1), raw2HgtBanner, 0,
            {{"out.hfd", fieldHeader(4, 256, 0.0) + le16({1})}}},
    };
    for (const auto& c : cases)
        check(c);
}

// A 3-byte sample 0x030201 keeps only 01 02 and is reported as wrapped, while the last 2 bytes are
// dropped. 7 bytes at width 2 give three samples. Width 0 writes only the header and counts
// nothing, flipped or not.
TEST(Raw2Hgt, SampleWidths)
{
    const std::string format = "[TargetDataFormat]\nNumBytes=";
    const Case cases[] = {
        withSettings("1 byte", format + "1\n", bytes({1, 255, 0}), 3, defaultHeader + le16({1, 255, 0})),
        withSettings("2 bytes, 7 bytes of input", format + "2\n", hex("01 00 02 00 FF FF 09"), 3,
            defaultHeader + le16({1, 2, 65535})),
        withSettings(
            "3 bytes: low 16 bits", format + "3\n", hex("01 02 03 04 05"), 1, defaultHeader + hex("01 02"), wrapped(1)),
        withSettings("0 converts nothing", format + "0\n", le32({1, 2}), 0, defaultHeader),
        withSettings("0 in flipped order", grid2x3("NumBytes=0\nVflip=1\n"), le32({1, 2}), 0, fieldHeader(2, 3, 0.0)),
    };
    for (const auto& c : cases)
        check(c);
}

// Each sample is multiplied by the factor and truncated toward zero to 16 bits: 3 times 0.5 gives
// 1, and 3 times -1.5 gives -4, or FC FF. Rounding to single precision comes before truncation, so
// 10 times 0.7 yields 7, and 0xFFFFFFFF times 1 reaches 2^32, whose low 16 bits are 0. Text after
// the number is ignored, quotes are dropped (1234 times 0.25 gives 308), an empty or non-numeric
// value means 1.0, and 0x10 reads as 0.
TEST(Raw2Hgt, ConversionFactor)
{
    const std::string key = "[TargetDataFormat]\nConversionFactor=";
    const Case cases[] = {
        withSettings("0.5", key + "0.5\n", le32({1000, 3}), 2, defaultHeader + le16({500, 1})),
        withSettings("0.7: rounded to single precision before truncation", key + "0.7\n", le32({10}), 1,
            defaultHeader + le16({7})),
        withSettings("text after the number ignored", key + "2.5 metres\n", le32({2}), 1, defaultHeader + le16({5})),
        withSettings("not a number: 1.0", key + "abc\n", le32({9}), 1, defaultHeader + le16({9})),
        withSettings("empty: 1.0", key + "\n", le32({9}), 1, defaultHeader + le16({9})),
        withSettings("hexadecimal reads as 0", key + "0x10\n", le32({9}), 1, defaultHeader + le16({0})),
        withSettings("negative", key + "-1.5\n", le32({3}), 1, defaultHeader + hex("FC FF"), wrapped(1)),
        withSettings("wraps to 16 bits", key + "2\n", le32({65535}), 1, defaultHeader + hex("FE FF"), wrapped(1)),
        withSettings("rounds up to 2^32", key + "1\n", le32({0xFFFFFFFF}), 1, defaultHeader + hex("00 00"), wrapped(1)),
        withSettings("beyond 64 bits", key + "1e30\n", le32({1}), 1, defaultHeader + hex("00 00"), wrapped(1)),
        withSettings("quoted", key + "\"0.25\"\n", le32({1234}), 1, defaultHeader + le16({308})),
    };
    for (const auto& c : cases)
        check(c);
}

// A 2 x 3 grid of 1 to 6 holds rows 1 2, 3 4 and 5 6, written as 5 6, 3 4, 1 2, and any nonzero
// Vflip flips. Missing rows come out as zeros but are counted. A final partial 2-byte sample keeps
// its one byte, bytes beyond width x height are never read, and a zero height or a negative width
// writes only the header.
TEST(Raw2Hgt, FlippedRowOrder)
{
    const std::string grid = bytes({1, 2, 3, 4, 5, 6});
    const Case cases[] = {
        withSettings("rows last to first", grid2x3("NumBytes=1\nVflip=1\n"), grid, 6,
            fieldHeader(2, 3, 0.0) + le16({5, 6, 3, 4, 1, 2})),
        withSettings("any nonzero Vflip", grid2x3("NumBytes=1\nVflip=-1\n"), grid, 6,
            fieldHeader(2, 3, 0.0) + le16({5, 6, 3, 4, 1, 2})),
        withSettings("short input: zeros, still counted", grid2x3("NumBytes=1\nVflip=1\n"), grid.substr(0, 4), 6,
            fieldHeader(2, 3, 0.0) + le16({0, 0, 3, 4, 1, 2})),
        withSettings("partial sample keeps the bytes that exist",
            "[TargetHeader]\nWidth=1\nHeight=2\n[TargetDataFormat]\nNumBytes=2\nVflip=1\n", hex("01 02 03"), 2,
            fieldHeader(1, 2, 0.0) + le16({3, 0x0201})),
        withSettings("rows after the last are never read", grid2x3("NumBytes=1\nVflip=1\n"), grid + "\x07\x08", 6,
            fieldHeader(2, 3, 0.0) + le16({5, 6, 3, 4, 1, 2})),
        withSettings("4-byte samples", "[TargetHeader]\nWidth=1\nHeight=2\n[TargetDataFormat]\nVflip=1\n",
            le32({10, 20}), 2, fieldHeader(1, 2, 0.0) + le16({20, 10})),
        withSettings(
            "height 0", "[TargetHeader]\nHeight=0\n[TargetDataFormat]\nVflip=1\n", grid, 0, fieldHeader(256, 0, 0.0)),
        withSettings("negative width", "[TargetHeader]\nWidth=-1\n[TargetDataFormat]\nVflip=1\n", grid, 0,
            fieldHeader(-1, 256, 0.0)),
    };
    for (const auto& c : cases)
        check(c);
}

TEST(Raw2Hgt, BadSettingsStopBeforeWriting)
{
    // Each case stops with exit code 4 and expects nothing besides the banner and the message.
    auto bad = [](const std::string& name, const std::string& settings, const std::string& message) {
        return Case{name, "Raw2Hgt", {"in", "out.hfd"}, {{"in", le32({1})}, {"RAW2HGT.INI", settings}}, "",
            raw2HgtBanner + message, 4, {}};
    };
    // A NumBytes of 2147483648 is reported as -2147483648, as read into a signed 32-bit value.
    // ConversionFactor is checked before NumBytes, so 1e40 is reported even with NumBytes=9 after
    // it. The whole value text, including " m", is echoed.
    const Case cases[] = {
        bad("NumBytes 5", "[TargetDataFormat]\nNumBytes=5\n", "Bad setting TargetDataFormat/NumBytes: 5\n"),
        bad("NumBytes -1", "[TargetDataFormat]\nNumBytes=-1\n", "Bad setting TargetDataFormat/NumBytes: -1\n"),
        bad("NumBytes 2^31", "[TargetDataFormat]\nNumBytes=2147483648\n",
            "Bad setting TargetDataFormat/NumBytes: -2147483648\n"),
        bad("factor 1e39", "[TargetDataFormat]\nConversionFactor=1e39\n",
            "Bad setting TargetDataFormat/ConversionFactor: 1e39\n"),
        bad("factor -1e39 with text after it", "[TargetDataFormat]\nConversionFactor=-1e39 m\n",
            "Bad setting TargetDataFormat/ConversionFactor: -1e39 m\n"),
        bad("factor checked first", "[TargetDataFormat]\nConversionFactor=1e40\nNumBytes=9\n",
            "Bad setting TargetDataFormat/ConversionFactor: 1e40\n"),
    };
    for (const auto& c : cases)
        check(c);
}
