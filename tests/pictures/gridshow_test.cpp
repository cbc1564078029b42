// gridShow: kinds by size and by option, the pictures and virtual rasters it
// writes, its summary, and the command lines and files it refuses.
#include "blackbox/harness.hpp"
#include "pictures/png_files.hpp"
#include "picturetools/colour.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <tuple>

using namespace blackbox;
using namespace pictures;

namespace {

// Every run in these tests puts this banner first on standard error, the successful ones too:
// there the whole of stderr is just the banner.
const std::string banner = "gridShow 1r0, fieldkit\n\n";
// Refused command lines print this text on standard output, not on standard error. expect swaps
// its {prog} for the name the harness reports for gridShow.
const std::string usage =
    "Usage: {prog} [--hfd | --tfd] [--relief] [--by rotation | detail] [--legend] [--legend-png file]\n"
    "       [--scale N] in_file out_file\n";

// A 3 x 2 HFD, 10 m apart.
const std::string heights = le16({1, 2, 300, 65535, 0, 4660});
// The body holds two bytes for each of the 3 x 2 cells, 12 bytes in all, row by row: 1, 2, 300 and
// then 65535, 0, 4660. That size is what makes the kind "HFD (by its size)". Forced to TFD, the
// same 12 bytes make one 12-byte record.
const std::string hfd = fieldHeader(3, 2, 10.0) + heights;
// A 2 x 2 TFD.
const std::string tfd = fieldHeader(2, 2, 2000.0) + tileRecord(5, 90, 3) + tileRecord(-1, -90, 0) +
                        tileRecord(5, 180, 3) + tileRecord(7, 0, 1);

// The heights line gives the lowest and the highest of the six samples: 0 and 65535.
const std::string hfdSummary = "Kind: HFD (by its size)\nSize: 3 x 2 cells\nSpacing: 10 m\nBody: complete\n"
                               "Heights: 0 to 65535\n";
// The tileN values are 5, -1, 5 and 7, so three of them are distinct.
const std::string tfdSummary =
    "Kind: TFD (by its size)\nSize: 2 x 2 cells\nSpacing: 2000 m\nBody: complete\nTiles: 3 distinct tileN\n";

// A run whose output, messages and exit code are checked; files are not.
struct Outcome {
    // Goes into SCOPED_TRACE, so a failing case names itself.
    std::string name;
    std::vector<std::string> args;
    // The files the run starts with, handed to run as they are.
    Files given;
    // The expected standard output and standard error, each holding at most one {prog}.
    std::string out;
    std::string err;
    int code = 0;
};

// Runs gridShow once and compares its stdout, stderr and exit code with the case. The files it
// leaves behind are not looked at.
void expect(const Outcome& c)
{
    SCOPED_TRACE(c.name);
    const Result r = run("gridShow", c.args, c.given);
    auto named = [](std::string text) {
        // Only the first {prog} is replaced. Each expected text here holds no more than one.
        if (auto at = text.find("{prog}"); at != std::string::npos)
            text.replace(at, 6, invokedName("gridShow"));
        return text;
    };
    EXPECT_EQ(r.out, named(c.out));
    EXPECT_EQ(r.err, named(c.err));
    EXPECT_EQ(r.code, c.code);
}

std::string colourOf(std::int32_t value)
{
    // The three channel bytes of the colour valueColour gives a value, in the order of an 8-bit
    // RGB PNG pixel. Tile pictures and legends can then be compared byte for byte.
    const auto c = picturetools::valueColour(value);
    return {static_cast<char>(c[0]), static_cast<char>(c[1]), static_cast<char>(c[2])};
}

} // namespace

TEST(GridShow, CommandLinesItRefuses)
{
    // Exit 1 with usage on stdout means the command line is wrong. Exit 2 means the input cannot
    // be opened: the system's reason follows on an indented line and no usage is printed. An
    // unrecognised extension on the output counts as a command-line error.
    const Outcome cases[] = {
        {"no arguments", {}, {}, usage, banner + tryHelp, 1},
        {"three files", {"a", "b.png", "c"}, {}, usage, banner + tryHelp, 1},
        {"unknown option", {"--flip", "a", "b.png"}, {}, usage, banner + "Unknown option --flip\n" + tryHelp, 1},
        {"both kinds", {"--hfd", "--tfd", "a", "b.png"}, {}, usage, banner + "Give --hfd or --tfd once\n" + tryHelp, 1},
        {"--by without a field", {"a", "b.png", "--by"}, {}, usage,
            banner + "--by takes rotation or detail\n" + tryHelp, 1},
        {"--by tileN", {"--by", "tileN", "a", "b.png"}, {}, usage, banner + "--by takes rotation or detail\n" + tryHelp,
            1},
        {"--legend-png without a name", {"a", "b.png", "--legend-png"}, {}, usage,
            banner + "--legend-png takes the name of the legend picture\n" + tryHelp, 1},
        {"--scale 0", {"--scale", "0", "a", "b.png"}, {}, usage,
            banner + "--scale takes a whole number of pixels from 1 to 1048576\n" + tryHelp, 1},
        {"--scale with a unit", {"--scale", "4px", "a", "b.png"}, {}, usage,
            banner + "--scale takes a whole number of pixels from 1 to 1048576\n" + tryHelp, 1},
        {"--scale without a number", {"a", "b.png", "--scale"}, {}, usage,
            banner + "--scale takes a whole number of pixels from 1 to 1048576\n" + tryHelp, 1},
        {"other picture type", {"a", "b.jpg"}, {}, usage,
            banner + "out_file ends in .png (a picture) or .vrt (a virtual raster): b.jpg\n" + tryHelp, 1},
        {"missing input", {"nothing.hfd", "b.png"}, {}, "",
            banner + "Cannot open nothing.hfd\n  No such file or directory\n", 2},
    };
    // Each case is a separate run of gridShow with its own files.
    for (const auto& c : cases)
        expect(c);
}

TEST(GridShow, FilesItCannotDraw)
{
    // All of these exit 4. Worked numbers: 524289 cells at --scale 2 make 1048578 pixels, two more
    // than the limit. 2147483647 rows at scale 2 make 4294967294 rows. The 30-byte body holds 2
    // whole 12-byte TFD records. 1048576 x 2147483647 is 2^51 - 2^20 = 2251799812636672 pixels,
    // and the 4-byte body holds 2 heights. Exactly 1048576 cells across passes the width check.
    const Outcome cases[] = {
        {"shorter than a header", {"f", "o.png"}, {{"f", std::string(15, '\0')}}, "",
            banner + "f is no field file: it ends after 15 bytes, before the 16-byte header\n", 4},
        {"empty", {"f", "o.vrt"}, {{"f", ""}}, "",
            banner + "f is no field file: it ends after 0 bytes, before the 16-byte header\n", 4},
        {"fits neither kind", {"f", "o.png"}, {{"f", hfd + "x"}}, "",
            banner + "f fits neither kind: a body of 13 bytes is not 2 (HFD) or 12 (TFD) bytes for each of its 3 x 2 "
                     "cells (--hfd or --tfd reads it as one)\n",
            4},
        {"no cells", {"--hfd", "f", "o.png"}, {{"f", fieldHeader(0, 5, 1.0)}}, "",
            banner + "f: a grid of 0 x 5 cells has nothing to show\n", 4},
        {"negative height", {"f", "o.vrt"}, {{"f", fieldHeader(2, -1, 1.0)}}, "",
            banner + "f: a grid of 2 x -1 cells has nothing to show\n", 4},
        {"too wide to draw", {"--hfd", "f", "o.png"}, {{"f", fieldHeader(1048577, 1, 1.0)}}, "",
            banner + "f: rows of 1048577 cells are wider than gridShow draws (1048576)\n", 4},
        {"too wide at a scale", {"--hfd", "--scale", "2", "f", "o.png"}, {{"f", fieldHeader(524289, 1, 1.0) + "x"}}, "",
            banner + "f: rows of 524289 cells at --scale 2 are wider than gridShow draws (1048576 pixels)\n", 4},
        {"more rows than a PNG holds", {"--tfd", "--scale", "2", "f", "o.png"},
            {{"f", fieldHeader(4, 0x7FFFFFFF, 1.0) + std::string(30, 'x')}}, "",
            banner + "f: a picture of 8 x 4294967294 pixels is larger than a PNG may be (2147483647 rows or columns); "
                     "the file holds 2 cells\n",
            4},
        {"a header claiming 2^51 cells", {"--hfd", "f", "o.png"},
            {{"f", fieldHeader(1048576, 0x7FFFFFFF, 1.0) + le16({1, 2})}}, "",
            banner + "f: the header claims 1048576 x 2147483647 cells, the file holds 2; a picture of "
                     "2251799812636672 pixels, nearly all of them missing cells, is not drawn\n",
            4},
    };
    // The same checks as above, now for files whose content gridShow refuses rather than for
    // command lines.
    for (const auto& c : cases)
        expect(c);
}

TEST(GridShow, SummaryLines)
{
    // The forced TFD reads the 12 bytes as one record, so 6 - 1 = 5 records are missing. The 3
    // extra bytes on the forced HFD are reported as 2 heights, the half height counting as one,
    // and the range stays 0 to 65535. 2147483647^2 = 4611686014132420609 heights are missing; with
    // no heights at all, no Heights line is printed. The legend lines come in ascending order: -1,
    // 5, 7, and 0, 1, 3.
    const Outcome cases[] = {
        {"HFD", {"f.hfd", "o.png"}, {{"f.hfd", hfd}}, hfdSummary, banner, 0},
        {"HFD, relief", {"--relief", "f.hfd", "o.png"}, {{"f.hfd", hfd}}, hfdSummary, banner, 0},
        {"TFD with legend", {"--legend", "f.tfd", "o.png"}, {{"f.tfd", tfd}},
            tfdSummary + "tileN -1: #0000f0\ntileN 5: #000096\ntileN 7: #00f087\n", banner, 0},
        {"TFD by detail type", {"--by", "detail", "--legend", "f.tfd", "o.vrt"}, {{"f.tfd", tfd}},
            tfdSummary + "detailType 0: #ffff00\ndetailType 1: #ff00ff\ndetailType 3: #ff1e00\n", banner, 0},
        {"forced TFD: records missing", {"--tfd", "f", "o.png"}, {{"f", hfd}},
            "Kind: TFD (as told)\nSize: 3 x 2 cells\nSpacing: 10 m\nBody: 5 records missing\nTiles: 1 distinct tileN\n",
            banner, 0},
        {"forced HFD: heights extra", {"--hfd", "f", "o.png"}, {{"f", hfd + "abc"}},
            "Kind: HFD (as told)\nSize: 3 x 2 cells\nSpacing: 10 m\nBody: 2 heights extra, not shown\n"
            "Heights: 0 to 65535\n",
            banner, 0},
        {"forced HFD, the largest grid a header holds", {"--hfd", "f", "o.vrt"},
            {{"f", fieldHeader(0x7FFFFFFF, 0x7FFFFFFF, 1.0)}},
            "Kind: HFD (as told)\nSize: 2147483647 x 2147483647 cells\nSpacing: 1 m\n"
            "Body: 4611686014132420609 heights missing\n",
            banner, 0},
        {"spacing 0", {"f", "o.vrt"}, {{"f", fieldHeader(1, 1, 0.0) + le16({7})}},
            "Kind: HFD (by its size)\nSize: 1 x 1 cells\nSpacing: 0 m (not a distance: the picture takes 1 m)\n"
            "Body: complete\nHeights: 7 to 7\n",
            banner, 0},
    };
    // Each case is checked by expect; the pictures written are not.
    for (const auto& c : cases)
        expect(c);
}

TEST(GridShow, HeightPictureHoldsTheExactHeights)
{
    const Result r = run("gridShow", {"f.hfd", "o.png"}, {{"f.hfd", hfd}});
    // r.files holds what the run left in its directory; at() fails the test if the picture is
    // missing.
    const Image png = decodePng(r.files.at("o.png"));
    EXPECT_EQ(png.width, 3u);
    EXPECT_EQ(png.height, 2u);
    EXPECT_EQ(png.bitDepth, 16);
    // Colour type 0 is greyscale: one 16-bit sample per cell, with no scaling.
    EXPECT_EQ(png.colourType, 0);
    // A 16-bit PNG stores its samples big-endian. Swapping each byte pair gives back the
    // little-endian body of the field file.
    EXPECT_EQ(swapPairs(png.samples), heights);
}

TEST(GridShow, ForcedKindDrawsMissingCellsAsZero)
{
    // The body holds the height 9 and one stray byte. Only the first of the four cells has a whole
    // height.
    const Result hfdRun =
        run("gridShow", {"--hfd", "f", "o.png"}, {{"f", fieldHeader(2, 2, 1.0) + le16({9}) + "\x01"}});
    // The stray byte does not become part of a height: cell 1 is zero like the cells with nothing.
    EXPECT_EQ(swapPairs(decodePng(hfdRun.files.at("o.png")).samples), le16({9, 0, 0, 0}));

    const Result tfdRun = run("gridShow", {"--tfd", "f", "o.png"}, {{"f", fieldHeader(2, 1, 1.0) + tileRecord(4, 0)}});
    // The missing second cell is three zero bytes, not the colour of the value 0.
    EXPECT_EQ(decodePng(tfdRun.files.at("o.png")).samples, colourOf(4) + std::string(3, '\0'));
}

TEST(GridShow, TilePictureColoursEveryCellByItsValue)
{
    // The picture is the same for every case; only the field that picks the colours changes.
    struct {
        std::vector<std::string> options;
        std::string expected;
    } const cases[] = {
        {{}, colourOf(5) + colourOf(-1) + colourOf(5) + colourOf(7)},
        {{"--by", "rotation"}, colourOf(90) + colourOf(-90) + colourOf(180) + colourOf(0)},
        {{"--by", "detail"}, colourOf(3) + colourOf(0) + colourOf(3) + colourOf(1)},
    };
    // Cells are read in record order, so each expected string is four colours, one per record.
    for (const auto& c : cases) {
        auto args = c.options;
        args.insert(args.end(), {"f.tfd", "o.png"});
        const Image png = decodePng(run("gridShow", args, {{"f.tfd", tfd}}).files.at("o.png"));
        // Colour type 2 is 8-bit RGB, three bytes per pixel, which pixel and colourOf rely on.
        EXPECT_EQ(png.colourType, 2);
        EXPECT_EQ(png.samples, c.expected);
    }
}

// The colour of cell i of a tile picture, and of entry i of a legend
// picture: the middle of its swatch (6 pixels in, entries 20 pixels apart
// under a title line).
std::string pixel(const Image& png, std::size_t x, std::size_t y)
{
    // The offset 3 * (y * width + x) holds only for 8-bit RGB images. For example, cell (1, 2) of
    // a 3-wide picture starts at byte 21.
    return png.samples.substr(3 * (y * png.width + x), 3);
}
// Entry 0 is sampled at row 38 and each later entry 20 rows lower: entry 2 at row 78.
std::string swatch(const Image& legend, std::size_t i) { return pixel(legend, 14, 38 + 20 * i); }

// --legend draws beside the picture what it prints: every value present,
// in ascending order, in the colour the picture gives it, negative
// rotations included.
TEST(GridShow, LegendPictureShowsTheColoursOfThePicture)
{
    // The rotations are -90, 270 and 0 in cells 0, 1 and 2. Sorted ascending they are -90, 0, 270,
    // so legend entry 1 matches cell 2 and entry 2 matches cell 1.
    const std::string turns = fieldHeader(3, 1, 1.0) + tileRecord(1, -90) + tileRecord(1, 270) + tileRecord(1, 0);
    const Result r = run("gridShow", {"--by", "rotation", "--legend", "f.tfd", "o.png"}, {{"f.tfd", turns}});
    ASSERT_EQ(r.code, 0) << r.err;
    const Image picture = decodePng(r.files.at("o.png"));
    // The legend was not named with --legend-png, so it is written beside o.png under its derived
    // name.
    const Image legend = decodePng(r.files.at("o.legend.png"));
    // The top-left pixel of the legend is expected to be white.
    EXPECT_EQ(pixel(legend, 0, 0), "\xff\xff\xff");
    // -90, 0 and 270 in this order, each in the colour of its cells.
    for (const auto& [entry, cell, value] : {std::tuple{0, 0, -90}, {1, 2, 0}, {2, 1, 270}}) {
        EXPECT_EQ(swatch(legend, entry), pixel(picture, cell, 0)) << value;
        EXPECT_EQ(swatch(legend, entry), colourOf(value)) << value;
        // 40 bytes hold the longest line checked here, "rotation -90: #rrggbb" with its newline
        // and the closing null.
        char line[40];
        const auto c = picturetools::valueColour(value);
        std::snprintf(line, sizeof line, "rotation %d: #%02x%02x%02x\n", value, c[0], c[1], c[2]);
        // Only whether each line is present is checked here; their order is checked by
        // SummaryLines.
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    }
}

TEST(GridShow, LegendPictureNamesAndRefusals)
{
    struct {
        std::string name;
        std::vector<std::string> args;
        std::string input;
        // Compared in the order r.files yields its names, so each list is written in that order:
        // "o.PNG" comes before "o.legend.png".
        std::vector<std::string> written; // besides the input
        std::string err;
        int code;
    } const cases[] = {
        {"beside the picture", {"--legend", "f", "o.PNG"}, tfd, {"o.PNG", "o.legend.png"}, banner, 0},
        {"named", {"--legend-png", "key.png", "f", "o.png"}, tfd, {"key.png", "o.png"}, banner, 0},
        {"named, for a virtual raster", {"--legend-png", "key.png", "f", "o.vrt"}, tfd, {"key.png", "o.vrt"}, banner,
            0},
        {"none for a virtual raster", {"--legend", "f", "o.vrt"}, tfd, {"o.vrt"}, banner, 0},
        {"none for an HFD", {"--legend-png", "key.png", "f", "o.png"}, hfd, {"o.png"}, banner, 0},
        {"the input", {"--legend-png", "./f", "f", "o.png"}, tfd, {}, banner + "Cannot open ./f: same file as f\n", 2},
        {"the picture", {"--legend-png", "o.png", "f", "o.png"}, tfd, {},
            banner + "Cannot open o.png: same file as o.png\n", 2},
    };
    // Every case starts from a single input named f. The kind comes from its size, since no case
    // passes --hfd or --tfd.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A legend that is the input or the picture itself is refused with exit 2 before anything
        // is written, not even the picture.
        const Result r = run("gridShow", c.args, {{"f", c.input}});
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.code, c.code);
        std::vector<std::string> names;
        for (const auto& [name, bytes] : r.files)
            if (name != "f")
                names.push_back(name);
        EXPECT_EQ(names, c.written);
    }
}

// A legend that cannot be written ends the run with its name, and the
// picture is not put in place either: a new one is not made, an old one
// keeps its bytes.
TEST(GridShow, LegendThatCannotBeWrittenKeepsThePicture)
{
    // One run starts with no picture and one starts with an old o.png holding "old". In both, the
    // files after the run must equal the files before it.
    for (const Files& given : {Files{{"f", tfd}}, Files{{"f", tfd}, {"o.png", "old"}}}) {
        // Writes to /dev/full fail with no space left on the device, so the legend cannot be
        // written.
        const Result r = run("gridShow", {"--legend-png", "/dev/full", "f", "o.png"}, given);
        EXPECT_EQ(r.err, banner + "Cannot write /dev/full\n");
        EXPECT_EQ(r.code, 4);
        EXPECT_EQ(r.files, given);
    }
}

TEST(GridShow, ReliefIsLitFromTheNorthWestAndTintedByHeight)
{
    // Each call draws a 3 x 3 grid, 1 m apart, with --relief and decodes the picture.
    auto picture = [](const std::string& body) {
        return decodePng(
            run("gridShow", {"--relief", "f", "o.png"}, {{"f", fieldHeader(3, 3, 1.0) + body}}).files.at("o.png"));
    };
    const Image flat = picture(le16({0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const Image east = picture(le16({0, 1, 2, 0, 1, 2, 0, 1, 2}));
    const Image west = picture(le16({2, 1, 0, 2, 1, 0, 2, 1, 0}));
    EXPECT_EQ(flat.bitDepth, 8);
    // Relief pictures are 8-bit RGB, even though the heights are 16-bit.
    EXPECT_EQ(flat.colourType, 2);
    // A flat grid is one colour.
    std::string oneColour;
    for (int i = 0; i < 9; ++i)
        oneColour += flat.samples.substr(0, 3);
    EXPECT_EQ(flat.samples, oneColour);
    // The middle cell: a slope rising to the east faces the light and is
    // brighter than one rising to the west; its green channel tells.
    const auto green = [](const Image& i) { return static_cast<unsigned char>(i.samples[3 * 4 + 1]); };
    EXPECT_GT(green(east), green(west));
}

// Relief colours worked out by hand. Light from the north-west, 45 degrees
// high: l = (0.5 sx + 0.5 sy + 0.7071) / sqrt(sx^2 + sy^2 + 1) for the slopes
// sx (rising east) and sy (rising south), brightness 0.35 + 0.65 l; the tint
// at the height's place t between the lowest and the highest: (46, 110, 60)
// at 0, (200, 190, 120) at 0.5, (245, 245, 245) at 1; each channel rounded.
// Flat: l = 0.7071, brightness 0.80962. A slope of 1 facing the light:
// l = 0.85355, brightness 0.90481; facing away: l = 0.14645, 0.44519.
TEST(GridShow, ReliefColoursAsWorkedOutByHand)
{
    // 3 x 3 grids 1 m apart; slopes from the central difference inside,
    // the one-sided difference on the edge rows.
    const std::string east = le16({0, 1, 2, 0, 1, 2, 0, 1, 2});
    const std::string west = le16({2, 1, 0, 2, 1, 0, 2, 1, 0});
    const std::string south = le16({0, 0, 0, 1, 1, 1, 2, 2, 2});
    const std::string north = le16({2, 2, 2, 1, 1, 1, 0, 0, 0});
    // Example, "rising east": the middle cell has sx = (2 - 0) / 2 = 1 and sy = 0. That gives l =
    // 0.85355 and brightness 0.90481. At height 1, t = 0.5, so the tint (200, 190, 120) becomes
    // 181, 172 and 109. In the flat 500 grid the lowest and highest heights are equal; the
    // expected colour, 0.80962 times (46, 110, 60), is the tint at t = 0.
    const struct {
        const char* name;
        std::int32_t width, height;
        std::string body;
        std::size_t x, y;
        std::string rgb;
    } cases[] = {
        {"flat, 2 rows of 500", 3, 2, le16({500, 500, 500, 500, 500, 500}), 2, 1, bytes({37, 89, 49})},
        {"rising east", 3, 3, east, 1, 1, bytes({181, 172, 109})},
        {"rising west", 3, 3, west, 1, 1, bytes({89, 85, 53})},
        {"rising south", 3, 3, south, 1, 1, bytes({181, 172, 109})},
        {"rising north", 3, 3, north, 1, 1, bytes({89, 85, 53})},
        {"rising south, top row", 3, 3, south, 0, 0, bytes({42, 100, 54})},
        {"rising south, bottom row", 3, 3, south, 2, 2, bytes({222, 222, 222})},
        {"rising north, bottom row", 3, 3, north, 1, 2, bytes({20, 49, 27})},
        {"rising north, top row", 3, 3, north, 1, 0, bytes({109, 109, 109})},
    };
    // Each case reads one pixel and compares it with the colour worked out by hand.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r =
            run("gridShow", {"--relief", "f", "o.png"}, {{"f", fieldHeader(c.width, c.height, 1.0) + c.body}});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(pixel(decodePng(r.files.at("o.png")), c.x, c.y), c.rgb);
    }
}

TEST(GridShow, VirtualRasterDescribesTheFileInPlace)
{
    const Result r = run("gridShow", {"f.hfd", "o.vrt"}, {{"f.hfd", hfd}});
    // The GeoTransform puts the top edge at 2 rows x 10 m = 20, with steps of 10 east and -10
    // south. The samples start after the 16-byte header: 2 bytes apart, and 3 x 2 = 6 bytes
    // between rows.
    EXPECT_EQ(r.files.at("o.vrt"), "<VRTDataset rasterXSize=\"3\" rasterYSize=\"2\">\n"
                                   "  <GeoTransform>0, 10, 0, 20, 0, -10</GeoTransform>\n"
                                   "  <VRTRasterBand dataType=\"UInt16\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
                                   "    <Description>height</Description>\n"
                                   "    <SourceFilename relativeToVRT=\"1\">f.hfd</SourceFilename>\n"
                                   "    <ImageOffset>16</ImageOffset>\n"
                                   "    <PixelOffset>2</PixelOffset>\n"
                                   "    <LineOffset>6</LineOffset>\n"
                                   "    <ByteOrder>LSB</ByteOrder>\n"
                                   "  </VRTRasterBand>\n"
                                   "</VRTDataset>\n");

    // A TFD record is 12 bytes, so rows of 2 cells are 24 bytes apart. One band starts 4 bytes
    // into the record, at offset 20. The & in the input name must appear as &amp; for the XML to
    // stay well formed.
    const Result tiles = run("gridShow", {"a&b.tfd", "o.VRT"}, {{"a&b.tfd", tfd}});
    const std::string& text = tiles.files.at("o.VRT");
    for (const char* part : {"<Description>tileN</Description>", "<Description>rotation</Description>",
             "<Description>detailType</Description>", "dataType=\"Int16\" band=\"2\"", "dataType=\"Byte\" band=\"3\"",
             "<ImageOffset>20</ImageOffset>", "<PixelOffset>12</PixelOffset>", "<LineOffset>24</LineOffset>",
             "<SourceFilename relativeToVRT=\"1\">a&amp;b.tfd</SourceFilename>"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

// --scale N draws every cell as N x N pixels: the picture at scale 1 with
// every pixel repeated N times across and every row N times down.
TEST(GridShow, ScaleRepeatsEveryCell)
{
    auto scaled = [](const Image& one, std::size_t n) {
        // Bytes per pixel come from the samples and the size. For the 16-bit HFD picture this is
        // 12 / (3 x 2) = 2; for RGB pictures it is 3.
        const std::size_t pixel = one.samples.size() / (std::size_t{one.width} * one.height);
        std::string rows;
        for (std::size_t y = 0; y < one.height; ++y) {
            std::string row;
            for (std::size_t x = 0; x < one.width; ++x)
                for (std::size_t k = 0; k < n; ++k)
                    row += one.samples.substr((y * one.width + x) * pixel, pixel);
            for (std::size_t k = 0; k < n; ++k)
                rows += row;
        }
        return rows;
    };
    // The cases cover the height picture, the relief and two tile colourings, so every kind of
    // pixel gets scaled.
    for (const auto& [options, file] : {std::pair<std::vector<std::string>, std::string>{{}, hfd}, {{"--relief"}, hfd},
             {{}, tfd}, {{"--by", "rotation"}, tfd}}) {
        SCOPED_TRACE(file == hfd ? "HFD" : "TFD");
        auto args = options;
        args.insert(args.end(), {"f", "one.png"});
        const Image one = decodePng(run("gridShow", args, {{"f", file}}).files.at("one.png"));
        // --scale 3 goes in front and only the picture name changes, so the two runs differ only
        // in scale.
        args.insert(args.begin(), {"--scale", "3"});
        args.back() = "three.png";
        const Image three = decodePng(run("gridShow", args, {{"f", file}}).files.at("three.png"));
        EXPECT_EQ(three.width, 3 * one.width);
        EXPECT_EQ(three.height, 3 * one.height);
        EXPECT_EQ(three.samples, scaled(one, 3));
    }
}

// A pipe, a FIFO or a device is read like a file: the kind by its size, the
// relief with its two passes over the body.
TEST(GridShow, ReadsStreamsAsItReadsFiles)
{
    // The check needs mkfifo, /dev/stdin and /dev/zero.
    if (windowsBuild())
        GTEST_SKIP() << "FIFOs and devices of this host, which a Windows program does not open";
    Scratch s;
    s.put("f.hfd", hfd);
    s.put("f.tfd", tfd);
    const std::string gridShow = Scratch::program("gridShow");
    // A command line of these words.
    auto line = [](std::initializer_list<std::string_view> words) {
        std::string text;
        for (const std::string_view w : words)
            text.append(w).append(" ");
        return text;
    };
    // The three runs of each option share one scratch directory.
    for (const std::string options : {"--relief", "", "--legend"}) {
        SCOPED_TRACE(options);
        // --legend prints its lines only for a TFD, so that case reads f.tfd.
        const std::string file = options == "--legend" ? "f.tfd" : "f.hfd";
        ASSERT_EQ(s.shell(line({gridShow, options, file, "file.png >file.txt"})), 0) << s.get("log");
        ASSERT_EQ(s.shell(line({"cat", file, "|", gridShow, options, "/dev/stdin pipe.png >pipe.txt"})), 0)
            << s.get("log");
        // The FIFO from an earlier option is removed first. cat writes in the background so that
        // gridShow can open the FIFO's reading end.
        ASSERT_EQ(s.shell(line({"rm -f fifo && mkfifo fifo && (cat", file, ">fifo &) &&", gridShow, options,
                      "fifo fifo.png >fifo.txt"})),
            0)
            << s.get("log");
        // Pictures and printed summaries must match byte for byte with those from the plain file.
        EXPECT_EQ(s.get("pipe.png"), s.get("file.png"));
        EXPECT_EQ(s.get("fifo.png"), s.get("file.png"));
        EXPECT_EQ(s.get("pipe.txt"), s.get("file.txt"));
        EXPECT_EQ(s.get("fifo.txt"), s.get("file.txt"));
    }
    // Five bytes end before the 16-byte header, the same refusal as for a short file.
    EXPECT_EQ(s.shell("head -c 5 f.hfd | " + gridShow + " /dev/stdin o.png 2>err.txt"), 4);
    EXPECT_EQ(
        s.get("err.txt"), banner + "/dev/stdin is no field file: it ends after 5 bytes, before the 16-byte header\n");
    // /dev/zero never ends. The run must still stop, with a header of zeros that describes a grid
    // of 0 x 0 cells.
    EXPECT_EQ(s.shell(gridShow + " /dev/zero o.png 2>err.txt"), 4);
    EXPECT_EQ(s.get("err.txt"), banner + "/dev/zero: a grid of 0 x 0 cells has nothing to show\n");
}

TEST(GridShow, OutputThatCannotBeWrittenGivesExit4)
{
    // A file size limit of 1 KiB makes the writes of a larger picture fail.
    Scratch s;
    std::string body;
    // Heights spread over the 16-bit range, different in each of the 4096 cells, for a body of
    // 8192 bytes.
    for (std::uint32_t i = 0; i < 64 * 64; ++i)
        body += le16({i * 2654435761u >> 16});
    s.put("f.hfd", fieldHeader(64, 64, 1.0) + body);
    // trap '' XFSZ ignores the signal raised when the limit is passed. The failing write then
    // reaches gridShow as an error and does not end the process.
    EXPECT_EQ(s.shell("trap '' XFSZ; ulimit -f 1; " + Scratch::program("gridShow") + " f.hfd o.png"), 4);
    const std::string log = s.get("log");
    // Only the line naming the picture is looked for: the rest of the log is not fixed.
    EXPECT_NE(log.find("Cannot write o.png\n"), std::string::npos) << log;
}
