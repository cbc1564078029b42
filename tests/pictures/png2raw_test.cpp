// Png2Raw: the PNGs it converts and their raw samples and settings lines,
// and the PNGs it refuses, damaged and hostile ones included.
#include "blackbox/harness.hpp"
#include "pictures/png_files.hpp"

#include <gtest/gtest.h>

using namespace blackbox;
using namespace pictures;

namespace {

// The two lines Png2Raw writes to standard error on every run here, success included; each
// expected error text starts with them.
const std::string banner = "Png2Raw 1r0, fieldkit\n\n";
const std::string usage = "Usage: {prog} [--for Raw2Hgt | Raw2Tile] in_file out_file\n";

// The lines Png2Raw prints on standard output for Raw2Hgt, the default: for a 3 x 2 picture of
// 16-bit samples, Width=3, Height=2 and NumBytes=2.
std::string settings(int width, int height, int numBytes)
{
    return "[TargetHeader]\nWidth=" + std::to_string(width) + "\nHeight=" + std::to_string(height) +
           "\n[TargetDataFormat]\nNumBytes=" + std::to_string(numBytes) + "\n";
}

// Height is fixed at 2 and width is 3 unless given, so samples must hold two full rows packed for
// the depth: 6 bytes for 8-bit gray, 12 for 16-bit, one byte a row for 1-bit gray with the last
// bits as padding.
std::string png(
    int bitDepth, int colourType, const std::string& samples, std::uint32_t width = 3, bool interlaced = false)
{
    return encodePng({width, 2, bitDepth, colourType, interlaced, samples});
}

// Samples as a PNG stores them: 16 bits big-endian, 8 bits a byte each.
std::string stored(int bitDepth, std::initializer_list<std::uint32_t> values)
{
    std::string s;
    for (auto v : values) {
        // Sixteen bits give the high byte first, 0x1234 as 12 34; at any other depth only the low
        // 8 bits of a value are kept.
        if (bitDepth == 16)
            s += static_cast<char>(v >> 8);
        s += static_cast<char>(v);
    }
    return s;
}

// The six pixels of a 3 x 2 colour PNG (RGB, gray and alpha, RGBA), each
// the gray value given, fully opaque.
std::string grayPixels(int bitDepth, int colourType, std::initializer_list<std::uint32_t> values)
{
    const std::uint32_t opaque = bitDepth == 16 ? 0xFFFF : 0xFF;
    std::string s;
    for (auto v : values) {
        s += stored(bitDepth, {v});
        // RGB and RGBA repeat the value twice more so red, green and blue agree, and
        // gray-and-alpha and RGBA add an alpha at the depth's maximum: 8-bit RGBA of 7 gives 07 07
        // 07 ff. Any other colour type gets the value alone.
        if (colourType == 2 || colourType == 6)
            s += stored(bitDepth, {v, v});
        if (colourType == 4 || colourType == 6)
            s += stored(bitDepth, {opaque});
    }
    return s;
}

// The bytes of a PNG chunk with a correct checksum.
std::string chunk(const std::string& type, const std::string& data)
{
    // CRC-32 as PNG chunks carry it, over type and data but not the length, taken bit by bit from
    // the low end; 0u - (crc & 1) is all ones when the low bit is set, so the polynomial is XORed
    // in only then.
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
    // The length counts only the data and, like the checksum, which is stored complemented, is
    // written big-endian.
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(~crc);
}

// A PNG of 16-bit gray with the given size and IDAT data.
std::string hostile(std::uint32_t width, std::uint32_t height, const std::string& idat)
{
    const std::string size = hex("00 00 00 00 00 00 00 00");
    std::string ihdr = size;
    // Width and height go big-endian into the first eight IHDR bytes: 1048577 becomes 00 10 00 01.
    for (int i = 0; i < 4; ++i) {
        ihdr[static_cast<std::size_t>(3 - i)] = static_cast<char>(width >> (8 * i));
        ihdr[static_cast<std::size_t>(7 - i)] = static_cast<char>(height >> (8 * i));
    }
    // The five IHDR bytes left: bit depth 16, colour type 0, and compression, filter and interlace
    // methods all 0.
    ihdr += hex("10 00 00 00 00");
    return hex("89 50 4e 47 0d 0a 1a 0a") + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", "");
}

} // namespace

// In the 4-bit case the rows 1f 20 and e0 70 hold the nibbles 1, f, 2 and e, 0, 7, the fourth of
// each row padding; each becomes a byte of its own, unscaled, giving 01 0f 02 0e 00 07. The 2-bit
// and 1-bit cases unpack the same way, from the high bits down.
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
        // Each conversion exits 0, prints the settings lines on standard output and only the
        // banner on standard error, and writes out.raw: 16-bit samples little-endian, every
        // smaller depth one byte a cell.
        check({c.name, "Png2Raw", {"in.png", "out.raw"}, {{"in.png", c.png}}, settings(3, 2, c.numBytes), banner, 0,
            {{"out.raw", c.raw}}});
    }
}

TEST(Png2Raw, RefusesWhatItDoesNotTake)
{
    // All samples 0x0101, the base of two damaged files: dropping the last 20 bytes takes the
    // 12-byte IEND chunk and 8 bytes of IDAT, and byte 29, after the 8-byte signature, IHDR's
    // length and type and its 13 data bytes, is the first byte of the IHDR checksum.
    const std::string gray = png(16, 0, std::string(12, '\x01'));
    const struct {
        std::string name;
        std::string file;
        std::string message;
    } cases[] = {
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
        // Each refusal exits 4 with nothing on standard output. The width limit lies between the
        // two hostile sizes: 1048577 is refused at once, while 1048576 passes and fails only when
        // its data run out.
        const Result r = run("Png2Raw", {"in.png", "out.raw"}, {{"in.png", c.file}});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, banner + c.message);
        EXPECT_EQ(r.code, 4);
    }
}

// A colour PNG whose pixels are all gray and opaque converts as the gray PNG
// of its depth: the samples and lines of ConvertsGrayAndPalettePngs.
TEST(Png2Raw, ConvertsColourPngsWhosePixelsAreGrayAndOpaque)
{
    const std::string gray8 = hex("00 7f ff 01 02 03");
    const std::string gray16 = le16({1, 0x1234, 0xFFFF, 0x8000, 0, 0xABCD});
    const struct {
        std::string name;
        std::string png;
        std::string raw;
        int numBytes;
    } cases[] = {
        {"8-bit RGB", png(8, 2, grayPixels(8, 2, {0, 0x7F, 0xFF, 1, 2, 3})), gray8, 1},
        {"16-bit RGB", png(16, 2, grayPixels(16, 2, {1, 0x1234, 0xFFFF, 0x8000, 0, 0xABCD})), gray16, 2},
        {"8-bit RGBA, opaque", png(8, 6, grayPixels(8, 6, {0, 0x7F, 0xFF, 1, 2, 3})), gray8, 1},
        {"16-bit RGBA, opaque", png(16, 6, grayPixels(16, 6, {1, 0x1234, 0xFFFF, 0x8000, 0, 0xABCD})), gray16, 2},
        {"8-bit gray and alpha, opaque", png(8, 4, grayPixels(8, 4, {0, 0x7F, 0xFF, 1, 2, 3})), gray8, 1},
        {"16-bit gray and alpha, opaque", png(16, 4, grayPixels(16, 4, {1, 0x1234, 0xFFFF, 0x8000, 0, 0xABCD})), gray16,
            2},
    };
    for (const auto& c : cases) {
        check({c.name, "Png2Raw", {"in.png", "out.raw"}, {{"in.png", c.png}}, settings(3, 2, c.numBytes), banner, 0,
            {{"out.raw", c.raw}}});
    }
}

// The first pixel that is not gray, or not opaque, in row order, is named
// (column, row, from 0 at the top left); nothing is written.
TEST(Png2Raw, RefusesAColourOrTranslucentPixel)
{
    const Files old = {{"out.raw", "old"}};
    const struct {
        std::string name;
        std::string png;
        std::string message;
    } cases[] = {
        {"8-bit RGB, a colour pixel", png(8, 2, stored(8, {5, 5, 5, 200, 10, 10, 7, 7, 7, 1, 2, 3, 0, 0, 0, 0, 0, 0})),
            "pixel (1, 0) is not gray: red, green, blue are 200, 10, 10"},
        {"16-bit RGB, blue off by one in the second row",
            png(16, 2, grayPixels(16, 2, {1, 2, 3, 4, 5}) + stored(16, {0x1234, 0x1234, 0x1235})),
            "pixel (2, 1) is not gray: red, green, blue are 4660, 4660, 4661"},
        {"8-bit RGBA, a translucent pixel",
            png(8, 6, grayPixels(8, 6, {1, 2, 3}) + stored(8, {9, 9, 9, 128}) + grayPixels(8, 6, {4, 5})),
            "pixel (0, 1) is not opaque: alpha is 128 of 255"},
        {"16-bit gray and alpha, transparent", png(16, 4, std::string(24, '\0')),
            "pixel (0, 0) is not opaque: alpha is 0 of 65535"},
        {"colour and translucent: the colour is named",
            png(8, 6, stored(8, {1, 2, 3, 0}) + grayPixels(8, 6, {1, 2, 3, 4, 5})),
            "pixel (0, 0) is not gray: red, green, blue are 1, 2, 3"},
    };
    // In the 16-bit case five gray pixels fill row 0 and the first two of row 1, so the odd value
    // is pixel (2, 1), named in decimal: 0x1234 is 4660. Three gray pixels put the translucent one
    // at (0, 1). The last case's first pixel is both coloured and at alpha 0, and the colour is
    // what is reported.
    for (const auto& c : cases) {
        Files given = old;
        given["in.png"] = c.png;
        check({c.name, "Png2Raw", {"in.png", "out.raw"}, given, "",
            banner + "Cannot convert in.png: " + c.message + "\n", 4, {}});
    }
}

// --for Raw2Tile prints the lines of RAW2TILE.INI, which has no NumBytes;
// --for Raw2Hgt, the default, those of RAW2HGT.INI.
TEST(Png2Raw, SettingsLinesForEachProgram)
{
    // Raw2Tile's lines: the header of settings() without its [TargetDataFormat] section.
    const std::string tileLines = "[TargetHeader]\nWidth=3\nHeight=2\n";
    const std::string palette8 = png(8, 3, hex("05 00 ff 09 09 01"));
    // --for may come before or after the file names. An unknown or missing program and an unknown
    // option are argument errors, exit 1 with the usage on standard output and no input needed; a
    // 16-bit PNG for Raw2Tile is a conversion error, exit 4.
    const Case cases[] = {
        {"--for Raw2Tile, palette", "Png2Raw", {"--for", "Raw2Tile", "in.png", "out.raw"}, {{"in.png", palette8}},
            tileLines, banner, 0, {{"out.raw", hex("05 00 ff 09 09 01")}}},
        {"--for Raw2Tile after the files, 8-bit RGB", "Png2Raw", {"in.png", "out.raw", "--for", "Raw2Tile"},
            {{"in.png", png(8, 2, grayPixels(8, 2, {1, 2, 3, 4, 5, 6}))}}, tileLines, banner, 0,
            {{"out.raw", hex("01 02 03 04 05 06")}}},
        {"--for Raw2Hgt", "Png2Raw", {"--for", "Raw2Hgt", "in.png", "out.raw"}, {{"in.png", palette8}},
            settings(3, 2, 1), banner, 0, {{"out.raw", hex("05 00 ff 09 09 01")}}},
        {"--for Raw2Tile, 16 bits: refused", "Png2Raw", {"--for", "Raw2Tile", "in.png", "out.raw"},
            {{"in.png", png(16, 0, std::string(12, '\x01'))}}, "",
            banner + "in.png: a 16-bit PNG gives 2-byte samples; Raw2Tile reads 1 byte per cell\n", 4, {}},
        {"--for another program", "Png2Raw", {"--for", "Tile2Raw", "in.png", "out.raw"}, {}, usage,
            banner + "--for takes Raw2Hgt or Raw2Tile\n" + tryHelp, 1, {}},
        {"--for without a program", "Png2Raw", {"in.png", "out.raw", "--for"}, {}, usage,
            banner + "--for takes Raw2Hgt or Raw2Tile\n" + tryHelp, 1, {}},
        {"unknown option", "Png2Raw", {"--vflip", "in.png", "out.raw"}, {}, usage,
            banner + "Unknown option --vflip\n" + tryHelp, 1, {}},
    };
    for (const auto& c : cases)
        check(c);
}
