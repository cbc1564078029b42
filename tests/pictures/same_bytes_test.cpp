// Another build of the picture programs (the Windows programs, run through
// wine by tests/run-under-wine.sh) writes the same bytes as this build's own:
// the same pictures, virtual rasters and raw grids, the same texts and exit
// codes, for a terrain, a tile field and PNGs of every kind Png2Raw takes.
#include "blackbox/harness.hpp"
#include "pictures/png_files.hpp"

#include <gtest/gtest.h>

using namespace blackbox;
using namespace pictures;

namespace {

constexpr std::uint32_t width = 61;
constexpr std::uint32_t height = 47;

// Hills and valleys with some roughness: slopes in every direction for the
// relief, heights over much of the 16-bit range.
std::string terrain()
{
    std::string s;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            s += le16({(x * x * 29 + y * y * 41 + x * y * 13 + (((x * 7919) ^ (y * 104729)) & 1023)) & 0xFFFF});
    return s;
}

std::string tiles()
{
    std::string s;
    for (std::int32_t i = 0; i < 23 * 17; ++i)
        s += tileRecord(i % 11 - 3, i % 4 * 90, i % 5);
    return s;
}

// The terrain as a PNG in the colour types Png2Raw takes: 16-bit gray, and
// its high bytes as 8-bit gray RGB.
std::string grayPng16() { return encodePng({width, height, 16, 0, false, swapPairs(terrain())}); }

std::string grayRgbPng8()
{
    std::string rgb;
    const std::string heights = terrain();
    for (std::size_t i = 1; i < heights.size(); i += 2)
        rgb += std::string(3, heights[i]);
    return encodePng({width, height, 8, 2, false, rgb});
}

struct Step {
    std::string name;
    std::string command; // "{Program}" stands for the program's command line
    std::vector<std::string> outputs;
};

// The command line of a step, its standard streams into files.
std::string commandLine(const std::string& text, bool native)
{
    std::string line = "(";
    std::size_t at = 0;
    for (auto open = text.find('{'); open != std::string::npos; open = text.find('{', at)) {
        const auto close = text.find('}', open);
        const std::string program = text.substr(open + 1, close - open - 1);
        line += text.substr(at, open - at);
        line += native ? Scratch::nativeProgram(program) : Scratch::program(program);
        at = close + 1;
    }
    line += text.substr(at);
    line += ") >stdout 2>stderr";
    return line;
}

} // namespace

TEST(SameBytes, AsThisBuildsOwnPicturePrograms)
{
    if (programPath("gridShow") == std::string(FIELDKIT_DEFAULT_BIN_DIR) + "/gridShow") {
        GTEST_SKIP() << "compares another build's programs with this build's (tests/run-under-wine.sh)";
    }
    const Files given = {{"f.hfd", fieldHeader(width, height, 30.0) + terrain()},
        {"f.tfd", fieldHeader(23, 17, 2000.0) + tiles()}, {"h.png", grayPng16()}, {"rgb.png", grayRgbPng8()},
        {"colour.png", encodePng({2, 1, 8, 6, false, hex("07 07 07 ff 01 02 03 ff")})}};
    const Step steps[] = {
        {"16-bit PNG of an HFD", "{gridShow} f.hfd o.png", {"o.png"}},
        {"relief", "{gridShow} --relief f.hfd o.png", {"o.png"}},
        {"tiles with their legend", "{gridShow} --legend f.tfd o.png", {"o.png"}},
        {"tiles by detail type", "{gridShow} --by detail f.tfd o.png", {"o.png"}},
        {"virtual raster of an HFD", "{gridShow} f.hfd o.vrt", {"o.vrt"}},
        {"virtual raster of a TFD", "{gridShow} f.tfd o.vrt", {"o.vrt"}},
        {"16-bit PNG to raw", "{Png2Raw} h.png o.raw", {"o.raw"}},
        {"gray RGB PNG to raw, for Raw2Tile", "{Png2Raw} --for Raw2Tile rgb.png o.raw", {"o.raw"}},
        {"round trip: HFD, PNG, raw, HFD",
            "{gridShow} f.hfd o.png && {Png2Raw} o.png o.raw >RAW2HGT.INI && {Raw2Hgt} o.raw o.hfd",
            {"o.png", "o.raw", "RAW2HGT.INI", "o.hfd"}},
        {"a colour pixel refused", "{Png2Raw} colour.png o.raw", {}},
        {"a file gridShow cannot draw", "{gridShow} h.png o.png", {}},
    };
    for (const auto& r : steps) {
        SCOPED_TRACE(r.name);
        Scratch native;
        Scratch other;
        for (const auto& [name, bytes] : given) {
            native.put(name, bytes);
            other.put(name, bytes);
        }
        const int nativeCode = native.shell(commandLine(r.command, true));
        EXPECT_EQ(other.shell(commandLine(r.command, false)), nativeCode);
        EXPECT_EQ(other.get("stdout"), native.get("stdout"));
        EXPECT_EQ(other.get("stderr"), native.get("stderr"));
        EXPECT_EQ(nativeCode == 0, !r.outputs.empty()) << native.get("stderr");
        for (const auto& out : r.outputs) {
            EXPECT_FALSE(native.get(out).empty()) << out;
            EXPECT_TRUE(other.get(out) == native.get(out)) << out << " differs";
        }
        if (r.outputs.size() == 4) {
            EXPECT_EQ(native.get("o.raw"), terrain()) << "the round trip gives the heights back";
        }
    }
}
