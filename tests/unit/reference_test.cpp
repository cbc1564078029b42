// The reference conversions on the worked values of each rule, so that the
// yardstick of the fuzz targets and the benchmark is itself checked.
#include "reference/reference.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

using namespace reference;

namespace {

std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// Bytes written as "6A A3 02 01", and back.
std::string fromHex(std::string_view hex)
{
    std::string s;
    // Takes two hex digits every three characters, so pairs must be split by exactly one
    // character; a lone trailing digit is ignored.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
        s += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return s;
}

std::string toHex(std::string_view bytes)
{
    std::string hex;
    for (char c : bytes) {
        char two[4];
        // Casting through uint8_t stops bytes from 0x80 up from sign-extending into eight digits;
        // two digits and the terminator fit the four-char buffer.
        std::snprintf(two, sizeof two, "%02X", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
        if (!hex.empty())
            hex += ' ';
        hex += two;
    }
    return hex;
}

} // namespace

TEST(Reference, TextRules)
{
    EXPECT_EQ(parseDecimalInt("  12"), 12);
    EXPECT_EQ(parseDecimalInt("-3abc"), -3);
    EXPECT_EQ(parseDecimalInt("+7"), 7);
    EXPECT_EQ(parseDecimalInt("-"), 0);
    EXPECT_EQ(parseDecimalInt("4294967297"), 1);
    // The three-byte string holds 5, a NUL and 9; parsing stops at the NUL, giving 5.
    EXPECT_EQ(parseDecimalInt(std::string("5\0"
                                          "9",
                  3)),
        5);
    // Leading blanks are skipped and trailing text ignored; an exponent with no digits, as in
    // "1e", is left unread.
    EXPECT_EQ(parseFactor(" 2.5 metres"), 2.5f);
    EXPECT_EQ(parseFactor("0.7"), 0.7f);
    EXPECT_EQ(parseFactor(".5e1x"), 5.0f);
    EXPECT_EQ(parseFactor("1e"), 1.0f);
    EXPECT_EQ(parseFactor("abc"), std::nullopt);
    EXPECT_EQ(parseFactor("inf"), std::nullopt);
    EXPECT_EQ(scaleSample(10, 0.7f), 7);
    EXPECT_EQ(scaleSample(3, -1.5f), -4);
    // 4294967295 has no exact float and rounds to 2^32, and the expected 4294967296 shows the
    // result is not cut back to 32 bits.
    EXPECT_EQ(scaleSample(4294967295u, 1.0f), 4294967296);

    // A 299-byte line comes back as a 255-byte piece and a 45-byte one; the comment line and the
    // unterminated "last" still count, making four.
    const auto lines = tableLines(std::string(299, 'a') + "\n# c\r\nlast");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].size(), 255u);
    EXPECT_EQ(lines[1].size(), 45u);
    EXPECT_EQ(lines[3], "last");
    // Fields keep their surrounding blanks, and an index past the last field gives an empty field,
    // not a failure.
    EXPECT_EQ(tableField("1, b ,3\r\n", 1), " b ");
    EXPECT_EQ(tableField("1,2", 4), "");
}

TEST(Reference, HeightConversions)
{
    const std::string hgtMakeHeader = bytes({0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x7F, 0x40});
    // The first four bytes read as 0xFFFFFFF6 = 4294967286; divided by 3 that is 1431655762 =
    // 0x55555552, whose low bytes 52 55 are stored. The two trailing 9s make no item, so the count
    // is 1.
    EXPECT_EQ(hgtMake(bytes({0xF6, 0xFF, 0xFF, 0xFF, 9, 9}), "1/3"), (Outcome{hgtMakeHeader + bytes({0x52, 0x55}), 1}));
    EXPECT_EQ(hgtMake("", "2/0"), (Outcome{hgtMakeHeader, 0}));
    // With divisor 0 an empty body still converts, but one four-byte item makes the conversion
    // fail.
    EXPECT_EQ(hgtMake("abcd", "2/0"), std::nullopt);

    Raw2HgtSettings flipped;
    flipped.numBytes = 1;
    flipped.width = 2;
    flipped.height = 3;
    flipped.vflip = true;
    const std::string header = bytes({2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Rows (1,2) and (3,4) exist and row 2 lies past the end, so the flipped output begins with
    // its two zero heights; each one-byte sample widens to two bytes, six in all.
    EXPECT_EQ(
        raw2Hgt(bytes({1, 2, 3, 4}), flipped), (Outcome{header + bytes({0, 0, 0, 0, 3, 0, 4, 0, 1, 0, 2, 0}), 6}));
    flipped.factorText = "1e39";
    // 1e39 is beyond the float range, so the settings are refused even with nothing to convert.
    EXPECT_EQ(raw2Hgt("", flipped), std::nullopt);

    const std::string hfd = std::string(16, '\0') + bytes({1, 0, 2, 0});
    // The four body bytes 01 00 02 00 form one sample, 0x00020001 = 131073, and two output bytes
    // keep only 01 00.
    EXPECT_EQ(hgt2Raw(hfd, {}), (Outcome{bytes({1, 0}), 1, 1})); // 131073 wraps
    EXPECT_EQ(hgt2Raw(hfd, {"", 2, 4, false}), (Outcome{bytes({2, 0, 0, 0, 4, 0, 0, 0}), 2}));
    EXPECT_EQ(hgt2Raw(hfd, {"1", 5, 2, false}), std::nullopt);
}

TEST(Reference, TileConversions)
{
    const std::string types = "# codes\n9,9,9,a,b,3,0\n5,1,3,a,b.tga,7,0\n70000,-1,300,a,b,3,0\n";
    const std::string record5 = bytes({5, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0});
    const std::string record9 = bytes({9, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0});
    // 70000 keeps its low 16 bits, 0x1170 = 4464; -1 becomes FF FF and 300 its low byte 0x2C.
    const std::string recordLast = bytes({0x70, 0x11, 0xFF, 0xFF, 0x2C, 0, 0, 0, 0, 0, 0, 0});
    // The second row, past the end, comes first: its cells are 0 (no byte
    // read yet), which only the fall-back covers.
    const auto tfd = raw2Tile(bytes({7, 3}), types, {2, 2, 2000, true});
    ASSERT_TRUE(tfd);
    // Raw 7 matches the row whose sixth field is 7, giving record5; raw 3 matches the first row
    // with 3, giving record9; the zero cells of the missing row come first as recordLast.
    EXPECT_EQ(tfd->output.substr(16), recordLast + recordLast + record5 + record9);
    EXPECT_EQ(tfd->count, 4);
    EXPECT_EQ(raw2Tile("", std::string(1025, '\n'), {}), std::nullopt);

    const std::string table = "1,1,0\n65535,0,x,1\n-1,0,x,2\n#\n0,0,x,300\n";
    const std::string records = std::string(16, '\0') + bytes({0xFF, 0xFF, 0, 0}) + std::string(8, '\0') + "12345";
    // tileN FFFF yields 2, the value of the row written -1, not the 1 of the row 65535; "12345" is
    // too short for a record, so the count is 1.
    EXPECT_EQ(tile2Raw(records, table), (Outcome{bytes({2}), 1}));
    EXPECT_EQ(tile2Raw(records, "1,1,0\n"), (Outcome{bytes({0}), 1}));
    EXPECT_EQ(tile2Raw(records, ""), std::nullopt);

    // The third value 1 becomes the float 1.0 (00 00 80 3F) at bytes 8 to 11, the comment line is
    // skipped, and -1,-2 becomes a record starting FF FF FE FF.
    EXPECT_EQ(
        tileMake("256,256,1\r\n#\n-1,-2\r\n"), (Outcome{bytes({0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0x80, 0x3F, 0, 0x40, 0x9F,
                                                            0x40, 0xFF, 0xFF, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}),
                                                   1}));
    EXPECT_EQ(tileMake(""), std::nullopt);
}

TEST(Reference, GridPeek)
{
    const std::string tfd = bytes({0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0x80, 0x3F, 0, 0x40, 0x9F, 0x40});
    // Bytes 8 to 15 print as two lowercase hex groups, bytes 12 to 15 again as a float, and bytes
    // 8 to 15 as the double 0x409F40003F800000, about 2000.000242.
    EXPECT_EQ(gridPeek(tfd), "Width: 256, Height: 256\nUnk: 00 00 80 3f, GridSpacing: 00 40 9f 40\n"
                             "Float GridSpacing: 4.976562\n\nDouble Float GridSpacing: 2000.000242/2.000000e+03\n");
    const std::string infinite = std::string(8, '\0') + bytes({0, 0, 0, 0, 0, 0, 0xF0, 0xFF}) +
                                 bytes({1, 0, 2, 0, 3, 0, 2, 1, 5, 0, 0xFF, 0xFF}) + std::string(243, '\0');
    // Bytes 8 to 15 are the double 0xFFF0000000000000, negative infinity, and bytes 12 to 15 the
    // float bits 0xFFF00000, a NaN with its sign set; the 16 bytes from offset 16 are dumped, then
    // read as 16-bit values such as 02 01 = 258.
    EXPECT_EQ(gridPeek(infinite), "Width: 0, Height: 0\nUnk: 00 00 00 00, GridSpacing: 00 00 f0 ff\n"
                                  "Float GridSpacing: -NAN\n\nDouble Float GridSpacing: -INF/-INF\n"
                                  " 01  00  02  00  03  00  02  01  05  00  ff  ff  00  00  00  00 \n"
                                  "    1       2       3     258       5    65535       0       0   \n");
    EXPECT_EQ(gridPeek(infinite.substr(0, 270)).value_or("").find(" 01 "), std::string::npos);
    EXPECT_EQ(gridPeek(tfd.substr(1)), std::nullopt);
}

// The generalised rule's worked values, through the settings texts as the
// conversions read them: Raw2Hgt's raw input into 16-bit heights, or 16-bit
// heights into Hgt2Raw's raw output.
TEST(Reference, GeneralisedSampleRule)
{
    // These bools hide the reference functions of the same names inside this test, so each row can
    // name its side.
    constexpr bool raw2Hgt = true;
    constexpr bool hgt2Raw = false;
    const char* exactTenth = "1000.1000000000000227373675443232059478759765625"; // the double nearest 1000.1
    struct Row {
        bool side;
        std::uint32_t bytes; // of the raw samples
        SampleSettings settings;
        float factor;
        const char* sample;
        const char* result;
        bool inRange;
    };
    // In the first row, little-endian signed 00 80 is -32768, plus 32768 gives height 0;
    // big-endian signed FF FE is -2, which wraps to FE FF unclamped and becomes 00 00 clamped;
    // "BIG" and "Unsigned" show the texts are matched without regard to case.
    const Row rows[] = {
        {raw2Hgt, 2, {"little", "signed", "32768", "0"}, 1.0f, "00 80", "00 00", true},
        {raw2Hgt, 2, {"big", "signed", "0", "0"}, 1.0f, "7F FF", "FF 7F", true},
        {raw2Hgt, 2, {"big", "signed", "0", "0"}, 1.0f, "FF FE", "FE FF", false},
        {raw2Hgt, 2, {"big", "signed", "0", "1"}, 1.0f, "FF FE", "00 00", false},
        {raw2Hgt, 3, {"BIG", "Unsigned", "0", "1"}, 1.0f, "01 00 00", "FF FF", false},
        {raw2Hgt, 4, {"big", "signed", "0", "0"}, 1.0f, "80 00 00 00", "00 00", false},
        {raw2Hgt, 4, {"little", "float", "0", "0"}, 2.0f, "00 00 C0 3F", "03 00", true},
        {raw2Hgt, 4, {"little", "Float", "0", "0"}, 0x1p127f, "00 00 40 00", "01 00", true}, // 2^-127, subnormal
        {raw2Hgt, 4, {"big", "float", "0", "0"}, -1.0f, "80 00 00 00", "00 00", true},
        {raw2Hgt, 4, {"little", "float", "0", "0"}, 1.0f, "00 00 80 7F", "00 00", false},
        {raw2Hgt, 4, {"little", "float", "0", "1"}, 1.0f, "00 00 80 7F", "FF FF", false},
        {raw2Hgt, 4, {"little", "float", "0", "1"}, 1.0f, "00 00 80 FF", "00 00", false},
        {raw2Hgt, 4, {"little", "float", "0", "1"}, 1.0f, "00 00 C0 7F", "00 00", false}, // NaN
        {raw2Hgt, 4, {"little", "float", "0", "1"}, 0.0f, "00 00 80 7F", "00 00", false}, // infinity x 0
        {raw2Hgt, 2, {"little", "unsigned", "0.75", "0"}, 2.0f, "10 00", "21 00", true},
        {raw2Hgt, 2, {"little", "unsigned", "-0.5", "0"}, 1.0f, "00 00", "00 00", true},
        {raw2Hgt, 2, {"little", "unsigned", " -1e3", "1"}, 1.0f, "00 00", "00 00", false},
        // 2636.1... x 6430 lies just above a point halfway between two
        // floats; rounded to double first it would land on it and round to
        // 16950124.
        {hgt2Raw, 4, {"little", "unsigned", exactTenth, "0"}, 6430.0f, "64 06", "6A A3 02 01", true},
        {hgt2Raw, 4, {"little", "float", exactTenth, "0"}, 6430.0f, "64 06", "B5 51 81 4B", true},
        {hgt2Raw, 1, {"little", "signed", "0", "1"}, 1.0f, "C8 00", "7F", false},
        {hgt2Raw, 1, {"little", "signed", "0", "0"}, 1.0f, "C8 00", "C8", false},
        {hgt2Raw, 3, {"big", "signed", "-65536", "0"}, 1.0f, "00 00", "FF 00 00", true},
        {hgt2Raw, 4, {"big", "float", "0", "0"}, -1.0f, "00 00", "80 00 00 00", true},
        {hgt2Raw, 4, {"little", "signed", "0", "1"}, 0x1p40f, "FF FF", "FF FF FF 7F", false},
        {hgt2Raw, 2, {"little", "unsigned", "0", "0"}, 0x1p40f, "03 00", "00 00", false},
    };
    for (const Row& r : rows) {
        // On the raw2Hgt side the raw samples are the input and the heights the 2-byte output; on
        // the hgt2Raw side the roles swap.
        const auto rule = sampleRule(
            r.factor, r.side == raw2Hgt ? r.bytes : 2, r.side == raw2Hgt ? 2 : r.bytes, r.side == raw2Hgt, r.settings);
        ASSERT_TRUE(rule) << r.sample << " x " << r.factor;
        const Stored got = convertSample(fromHex(r.sample), *rule);
        EXPECT_EQ(toHex(got.bytes), r.result) << r.sample << " x " << r.factor;
        EXPECT_EQ(got.inRange, r.inRange) << r.sample << " x " << r.factor;
    }

    // Settings the programs refuse, and an offset outside the reference.
    const SampleSettings bad[] = {{"middle", "unsigned", "0", "0"}, {"little ", "unsigned", "0", "0"},
        {"little", "", "0", "0"}, {"little", "float", "0", "0"}, {"little", "unsigned", "1e", "0"},
        {"little", "unsigned", "", "0"}, {"little", "unsigned", "5.", "0"}, {"little", "unsigned", "0x10", "0"},
        {"little", "unsigned", "0", "2"}, {"little", "unsigned", "0", ""}};
    // Refused: "middle", a trailing blank, an empty type, float with 2-byte samples, the offsets
    // "1e", "", "5." and "0x10", and clamp texts other than 0 or 1.
    for (const SampleSettings& s : bad)
        EXPECT_EQ(sampleRule(1.0f, 2, 2, true, s), std::nullopt)
            << s.byteOrder << '/' << s.sampleType << '/' << s.heightOffset << '/' << s.clamp;
    // 0.1 is a valid offset the reference cannot take, so covers reports false and sampleRule
    // throws rather than returning nullopt, which marks refused settings.
    const SampleSettings tenth{"little", "unsigned", "0.1", "0"};
    EXPECT_FALSE(covers(tenth));
    EXPECT_THROW(sampleRule(1.0f, 2, 2, true, tenth), std::invalid_argument);
    EXPECT_TRUE(covers({"little", "unsigned", "-.5e-3x", "0"})); // not a number: refused, not uncovered
    // 1e-400 is below the double range, so the offset is not exact; -0.000e99999 is zero whatever
    // its exponent, so it stays exact.
    EXPECT_EQ(parseOffset("1e-400").value_or(Offset{}).exact, false);
    EXPECT_EQ(parseOffset("-0.000e99999").value_or(Offset{1, false}).exact, true);
}
