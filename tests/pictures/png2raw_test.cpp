// Png2Raw: the PNGs it converts and their raw samples and settings lines,
// and the PNGs it refuses, damaged and hostile ones included.
#include "blackbox/harness.hpp"
#include "pictures/png_files.hpp"

#include <gtest/gtest.h>

using namespace blackbox;
using namespace pictures;

namespace {

const std::string banner = "Png2Raw 1r0, fieldkit\n\n";

std::string settings(int width, int height, int numBytes)
{
    return "[TargetHeader]\nWidth=" + std::to_string(width) + "\nHeight=" + std::to_string(height) +
           "\n[TargetDataFormat]\nNumBytes=" + std::to_string(numBytes) + "\n";
}

std::string png(
    int bitDepth, int colourType, const std::string& samples, std::uint32_t width = 3, bool interlaced = false)
{
    return encodePng({width, 2, bitDepth, colourType, interlaced, samples});
}

// The bytes of a PNG chunk with a correct checksum.
std::string chunk(const std::string& type, const std::string& data)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : type + data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    auto be32 = [](std::uint32_t v) {
        return std::string{
            static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(~crc);
}

// A PNG of 16-bit gray with the given size and IDAT data.
std::string hostile(std::uint32_t width, std::uint32_t height, const std::string& idat)
{
    const std::string size = hex("00 00 00 00 00 00 00 00");
    std::string ihdr = size;
    for (int i = 0; i < 4; ++i) {
        ihdr[static_cast<std::size_t>(3 - i)] = static_cast<char>(width >> (8 * i));
        ihdr[static_cast<std::size_t>(7 - i)] = static_cast<char>(height >> (8 * i));
    }
    ihdr += hex("10 00 00 00 00");
    return hex("89 50 4e 47 0d 0a 1a 0a") + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", "");
}

} // namespace

TEST(Png2Raw, ConvertsGrayAndPalettePngs)
{
    const struct {
        std::string name;
        std::string png;
        std::string raw;
        int numBytes;
    } cases[] = {
        {"16-bit gray: little-endian pairs", png(16, 0, hex("00 01 12 34 ff ff  80 00 00 00 ab cd")),
            le16({1, 0x1234, 0xFFFF, 0x8000, 0, 0xABCD}), 2},
        {"8-bit gray", png(8, 0, hex("00 7f ff 01 02 03")), hex("00 7f ff 01 02 03"), 1},
        {"8-bit palette: the indices", png(8, 3, hex("05 00 ff 09 09 01")), hex("05 00 ff 09 09 01"), 1},
        {"4-bit gray, unscaled", png(4, 0, hex("1f 20  e0 70")), hex("01 0f 02 0e 00 07"), 1},
        {"2-bit palette", png(2, 3, hex("1c 80")), hex("00 01 03 02 00 00"), 1},
        {"1-bit gray", png(1, 0, hex("a0 40"), 3), hex("01 00 01 00 01 00"), 1},
    };
    for (const auto& c : cases) {
        check({c.name, "Png2Raw", {"in.png", "out.raw"}, {{"in.png", c.png}}, settings(3, 2, c.numBytes), banner, 0,
            {{"out.raw", c.raw}}});
    }
}

TEST(Png2Raw, RefusesWhatItDoesNotTake)
{
    const std::string rgb = png(8, 2, std::string(18, '\x40'));
    const std::string gray = png(16, 0, std::string(12, '\x01'));
    const struct {
        std::string name;
        std::string file;
        std::string message;
    } cases[] = {
        {"RGB", rgb, "in.png: 8-bit RGB PNG; Png2Raw takes grayscale (1 to 16 bits) or palette PNGs without alpha\n"},
        {"gray with alpha", png(16, 4, std::string(24, '\0')),
            "in.png: 16-bit grayscale with alpha PNG; Png2Raw takes grayscale (1 to 16 bits) or palette PNGs without "
            "alpha\n"},
        {"interlaced", png(8, 0, std::string(6, '\0'), 3, true),
            "in.png is an interlaced PNG; Png2Raw takes PNGs saved without interlacing\n"},
        {"not a PNG", "GIF89a" + std::string(40, '\0'), "Cannot read in.png as a PNG: invalid signature\n"},
        {"empty", "", "Cannot read in.png as a PNG: the file ends early\n"},
        {"cut in the image data", gray.substr(0, gray.size() - 20),
            "Cannot read in.png as a PNG: the file ends early\n"},
        {"bad chunk checksum", gray.substr(0, 29) + "\x01" + gray.substr(30),
            "Cannot read in.png as a PNG: invalid chunk checksum\n"},
        {"wider than the limit", hostile(1048577, 1, ""),
            "Cannot read in.png as a PNG: image width exceeds user limit\n"},
        // A million rows a million samples wide promised by a few bytes of
        // image data: memory stays at one row, the missing data is reported.
        {"decompression bomb", hostile(1048576, 1048576, hex("78 9c 63 00 00 00 01 00 01")),
            "Cannot read in.png as a PNG: IDAT stream too short\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run("Png2Raw", {"in.png", "out.raw"}, {{"in.png", c.file}});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, banner + c.message);
        EXPECT_EQ(r.code, 4);
    }
}
