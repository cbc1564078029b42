// The reference conversions on the worked values of each rule, so that the
// yardstick of the fuzz targets and the benchmark is itself checked.
#include "reference/reference.hpp"

#include <gtest/gtest.h>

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

} // namespace

TEST(Reference, TextRules)
{
    EXPECT_EQ(parseDecimalInt("  12"), 12);
    EXPECT_EQ(parseDecimalInt("-3abc"), -3);
    EXPECT_EQ(parseDecimalInt("+7"), 7);
    EXPECT_EQ(parseDecimalInt("-"), 0);
    EXPECT_EQ(parseDecimalInt("4294967297"), 1);
    EXPECT_EQ(parseDecimalInt(std::string("5\0"
                                          "9",
                  3)),
        5);
    EXPECT_EQ(parseFactor(" 2.5 metres"), 2.5f);
    EXPECT_EQ(parseFactor("0.7"), 0.7f);
    EXPECT_EQ(parseFactor(".5e1x"), 5.0f);
    EXPECT_EQ(parseFactor("1e"), 1.0f);
    EXPECT_EQ(parseFactor("abc"), std::nullopt);
    EXPECT_EQ(parseFactor("inf"), std::nullopt);
    EXPECT_EQ(scaleSample(10, 0.7f), 7);
    EXPECT_EQ(scaleSample(3, -1.5f), -4);
    EXPECT_EQ(scaleSample(4294967295u, 1.0f), 4294967296);

    const auto lines = tableLines(std::string(299, 'a') + "\n# c\r\nlast");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].size(), 255u);
    EXPECT_EQ(lines[1].size(), 45u);
    EXPECT_EQ(lines[3], "last");
    EXPECT_EQ(tableField("1, b ,3\r\n", 1), " b ");
    EXPECT_EQ(tableField("1,2", 4), "");
}

TEST(Reference, HeightConversions)
{
    const std::string hgtMakeHeader = bytes({0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x7F, 0x40});
    EXPECT_EQ(hgtMake(bytes({0xF6, 0xFF, 0xFF, 0xFF, 9, 9}), "1/3"), (Outcome{hgtMakeHeader + bytes({0x52, 0x55}), 1}));
    EXPECT_EQ(hgtMake("", "2/0"), (Outcome{hgtMakeHeader, 0}));
    EXPECT_EQ(hgtMake("abcd", "2/0"), std::nullopt);

    Raw2HgtSettings flipped;
    flipped.numBytes = 1;
    flipped.width = 2;
    flipped.height = 3;
    flipped.vflip = true;
    const std::string header = bytes({2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(
        raw2Hgt(bytes({1, 2, 3, 4}), flipped), (Outcome{header + bytes({0, 0, 0, 0, 3, 0, 4, 0, 1, 0, 2, 0}), 6}));
    flipped.factorText = "1e39";
    EXPECT_EQ(raw2Hgt("", flipped), std::nullopt);

    const std::string hfd = std::string(16, '\0') + bytes({1, 0, 2, 0});
    EXPECT_EQ(hgt2Raw(hfd, {}), (Outcome{bytes({1, 0}), 1}));
    EXPECT_EQ(hgt2Raw(hfd, {"", 2, 4, false}), (Outcome{bytes({2, 0, 0, 0, 4, 0, 0, 0}), 2}));
    EXPECT_EQ(hgt2Raw(hfd, {"1", 5, 2, false}), std::nullopt);
}

TEST(Reference, TileConversions)
{
    const std::string types = "# codes\n9,9,9,a,b,3,0\n5,1,3,a,b.tga,7,0\n70000,-1,300,a,b,3,0\n";
    const std::string record5 = bytes({5, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0});
    const std::string record9 = bytes({9, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0});
    const std::string recordLast = bytes({0x70, 0x11, 0xFF, 0xFF, 0x2C, 0, 0, 0, 0, 0, 0, 0});
    // The second row, past the end, comes first: its cells are 0 (no byte
    // read yet), which only the fall-back covers.
    const auto tfd = raw2Tile(bytes({7, 3}), types, {2, 2, 2000, true});
    ASSERT_TRUE(tfd);
    EXPECT_EQ(tfd->output.substr(16), recordLast + recordLast + record5 + record9);
    EXPECT_EQ(tfd->count, 4);
    EXPECT_EQ(raw2Tile("", std::string(1025, '\n'), {}), std::nullopt);

    const std::string table = "1,1,0\n65535,0,x,1\n-1,0,x,2\n#\n0,0,x,300\n";
    const std::string records = std::string(16, '\0') + bytes({0xFF, 0xFF, 0, 0}) + std::string(8, '\0') + "12345";
    EXPECT_EQ(tile2Raw(records, table), (Outcome{bytes({2}), 1}));
    EXPECT_EQ(tile2Raw(records, "1,1,0\n"), (Outcome{bytes({0}), 1}));
    EXPECT_EQ(tile2Raw(records, ""), std::nullopt);

    EXPECT_EQ(
        tileMake("256,256,1\r\n#\n-1,-2\r\n"), (Outcome{bytes({0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0x80, 0x3F, 0, 0x40, 0x9F,
                                                            0x40, 0xFF, 0xFF, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}),
                                                   1}));
    EXPECT_EQ(tileMake(""), std::nullopt);
}

TEST(Reference, GridPeek)
{
    const std::string tfd = bytes({0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0x80, 0x3F, 0, 0x40, 0x9F, 0x40});
    EXPECT_EQ(gridPeek(tfd), "Width: 256, Height: 256\nUnk: 00 00 80 3f, GridSpacing: 00 40 9f 40\n"
                             "Float GridSpacing: 4.976562\n\nDouble Float GridSpacing: 2000.000242/2.000000e+03\n");
    const std::string infinite = std::string(8, '\0') + bytes({0, 0, 0, 0, 0, 0, 0xF0, 0xFF}) +
                                 bytes({1, 0, 2, 0, 3, 0, 2, 1, 5, 0, 0xFF, 0xFF}) + std::string(243, '\0');
    EXPECT_EQ(gridPeek(infinite), "Width: 0, Height: 0\nUnk: 00 00 00 00, GridSpacing: 00 00 f0 ff\n"
                                  "Float GridSpacing: -NAN\n\nDouble Float GridSpacing: -INF/-INF\n"
                                  " 01  00  02  00  03  00  02  01  05  00  ff  ff  00  00  00  00 \n"
                                  "    1       2       3     258       5    65535       0       0   \n");
    EXPECT_EQ(gridPeek(infinite.substr(0, 270)).value_or("").find(" 01 "), std::string::npos);
    EXPECT_EQ(gridPeek(tfd.substr(1)), std::nullopt);
}
