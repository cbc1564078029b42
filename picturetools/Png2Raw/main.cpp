// Png2Raw: turns a grayscale or palette PNG (or a colour PNG whose pixels
// are all gray and opaque) into a headerless raw grid of 1 or 2 bytes per
// sample, little-endian, and prints the settings lines that describe it for
// Raw2Hgt or Raw2Tile.
#include "fieldkit/field.hpp"
#include "fieldkit/frame.hpp"
#include "picturetools/png.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace fieldkit;
using namespace picturetools;

// Positions of the files in the file list, which is also argument order.
enum : std::size_t { inFile, outFile };

constexpr FileRole files[] = {
    {"in_file", nullptr, Access::read, exitCannotOpen},
    {"out_file", nullptr, Access::write, exitCannotOpen},
};

constexpr ProgramRow row = {
    .banner = "Png2Raw 1r0, fieldkit\n\n",
    .bannerAt = BannerAt::beforeArgumentCheck,
    .usage = "Usage: %s [--for Raw2Hgt | Raw2Tile] in_file out_file\n",
    .synopsis = R"(
Synopsis:
  Png2Raw [--for Raw2Hgt | Raw2Tile] in_file out_file
  Png2Raw --help | --version
)",
    .minArguments = 2,
    .maxArguments = 2,
    .files = files,
    .help = R"(
Turns a grayscale PNG (1 to 16 bits) or a palette PNG into a raw grid
without header, row by row: 16-bit samples as 2 bytes, little-endian, all
others as 1 byte (a palette PNG gives its palette indices, the tile codes).
Then prints the settings lines that describe the grid, ready for
RAW2HGT.INI or, with --for Raw2Tile, RAW2TILE.INI.

Arguments:
  in_file   the PNG
  out_file  the raw grid

Options:
  --for Raw2Hgt | Raw2Tile
            the program whose settings lines are printed (default Raw2Hgt);
            Raw2Tile takes 1-byte samples only

An RGB, RGBA or grayscale-with-alpha PNG converts as the grayscale PNG of
its bit depth when every pixel is gray (its colour channels equal) and
opaque (alpha at its highest); the first pixel that is not is named, and
the PNG is refused. Interlaced PNGs are refused.

Exit codes:
  0  converted
  1  wrong arguments
  2  a file cannot be opened
  4  the PNG is damaged, too large or of a kind Png2Raw does not take, a
     pixel is not gray or not opaque, or the output cannot be written
)",
};

enum class For { raw2Hgt, raw2Tile };

// Set from the command line before the frame runs.
For settingsFor = For::raw2Hgt;

constexpr int rgb = 2;
constexpr int grayAlpha = 4;
constexpr int rgba = 6;

// A row as stored in the PNG, as raw samples: 16 bits become 2 bytes
// little-endian, fewer bits one byte each.
void toRawSamples(const std::vector<std::uint8_t>& stored, int bitDepth, std::vector<std::uint8_t>& raw)
{
    if (bitDepth == 16) {
        for (std::size_t i = 0; i < raw.size(); i += 2) {
            raw[i] = stored[i + 1];
            raw[i + 1] = stored[i];
        }
    } else if (bitDepth == 8) {
        raw.assign(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(raw.size()));
    } else {
        // Packed samples, the first in the highest bits of a byte.
        const auto bits = static_cast<std::size_t>(bitDepth);
        const unsigned mask = (1u << bits) - 1;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const std::size_t at = i * bits;
            raw[i] = static_cast<std::uint8_t>((stored[at / 8] >> (8 - bits - at % 8)) & mask);
        }
    }
}

// The channels of a colour PNG's pixel: the colour channels (1 or 3), then
// alpha if there is one. A sample is 8 or 16 bits, as stored.
struct PixelLayout {
    std::size_t colours = 1;
    bool alpha = false;
    std::size_t sampleBytes = 1;
    std::size_t channels() const { return colours + (alpha ? 1 : 0); }
};

PixelLayout layoutOf(const PngHeader& h)
{
    return {h.colourType == rgb || h.colourType == rgba ? std::size_t{3} : std::size_t{1},
        h.colourType == grayAlpha || h.colourType == rgba, h.bitDepth == 16 ? std::size_t{2} : std::size_t{1}};
}

unsigned sampleAt(const std::uint8_t* at, std::size_t sampleBytes)
{
    return sampleBytes == 2 ? (unsigned{at[0]} << 8) | at[1] : at[0];
}

// A colour PNG's row reduced to its gray samples, as a grayscale PNG of the
// same depth stores them; or, for the first pixel that is not gray or not
// opaque, the message that refuses the file.
std::string toGray(const std::vector<std::uint8_t>& stored, const PixelLayout& p, std::uint32_t width,
    std::uint32_t row, const char* name, std::vector<std::uint8_t>& gray)
{
    const std::size_t pixelBytes = p.channels() * p.sampleBytes;
    const unsigned opaque = p.sampleBytes == 2 ? 0xFFFF : 0xFF;
    std::array<unsigned, 4> c{};
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::size_t at = std::size_t{x} * pixelBytes;
        for (std::size_t i = 0; i < p.channels(); ++i)
            c[i] = sampleAt(stored.data() + at + i * p.sampleBytes, p.sampleBytes);
        std::string why;
        if (p.colours == 3 && (c[1] != c[0] || c[2] != c[0]))
            why = "is not gray: red, green, blue are " + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " +
                  std::to_string(c[2]);
        else if (p.alpha && c[p.colours] != opaque)
            why = "is not opaque: alpha is " + std::to_string(c[p.colours]) + " of " + std::to_string(opaque);
        if (!why.empty())
            return "Cannot convert " + std::string(name) + ": pixel (" + std::to_string(x) + ", " +
                   std::to_string(row) + ") " + why;
        std::copy_n(stored.data() + at, p.sampleBytes, gray.data() + std::size_t{x} * p.sampleBytes);
    }
    return {};
}

int convert(Invocation& inv)
{
    const char* name = inv.name(inFile);
    PngReader png(inv.input(inFile));
    PngHeader h;
    std::string error = png.readHeader(h);
    if (error.empty() && h.interlaced) {
        std::fprintf(stderr, "%s is an interlaced PNG; Png2Raw takes PNGs saved without interlacing\n", name);
        return exitIncomplete;
    }
    if (error.empty() && h.bitDepth == 16 && settingsFor == For::raw2Tile) {
        std::fprintf(stderr, "%s: a 16-bit PNG gives 2-byte samples; Raw2Tile reads 1 byte per cell\n", name);
        return exitIncomplete;
    }
    if (error.empty())
        error = png.startRows();

    // A colour PNG (RGB, RGBA, gray and alpha) is taken as the grayscale PNG
    // its pixels make, if they all are gray and opaque.
    const bool colour = h.colourType == rgb || h.colourType == grayAlpha || h.colourType == rgba;
    const PixelLayout layout = layoutOf(h);
    const std::size_t sampleBytes = h.bitDepth == 16 ? 2 : 1;
    std::vector<std::uint8_t> stored(png.rowBytes());
    std::vector<std::uint8_t> gray(colour ? std::size_t{h.width} * sampleBytes : 0);
    std::vector<std::uint8_t> raw(std::size_t{h.width} * sampleBytes);
    for (std::uint32_t r = 0; error.empty() && r < h.height; ++r) {
        error = png.readRow(stored.data());
        if (!error.empty())
            break;
        if (colour) {
            if (std::string refusal = toGray(stored, layout, h.width, r, name, gray); !refusal.empty()) {
                std::fprintf(stderr, "%s\n", refusal.c_str());
                return exitIncomplete;
            }
        }
        toRawSamples(colour ? gray : stored, h.bitDepth, raw);
        inv.output.write(raw.data(), raw.size());
    }
    if (!error.empty()) {
        std::fprintf(stderr, "Cannot read %s as a PNG: %s\n", name, error.c_str());
        return exitIncomplete;
    }
    std::printf(
        "[TargetHeader]\nWidth=%u\nHeight=%u\n", static_cast<unsigned>(h.width), static_cast<unsigned>(h.height));
    if (settingsFor == For::raw2Hgt)
        std::printf("[TargetDataFormat]\nNumBytes=%zu\n", sampleBytes);
    return exitOk;
}

// The options are read here; the file names go on to the frame.
int readOptionsAndRun(int argc, char** argv)
{
    settingsFor = For::raw2Hgt;
    std::vector<char*> kept(argv, argv + std::min(argc, 1));
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--for") {
            const std::string_view program = i + 1 < argc ? argv[++i] : "";
            if (program != "Raw2Hgt" && program != "Raw2Tile")
                return refuseCommandLine(row, argv[0], "--for takes Raw2Hgt or Raw2Tile");
            settingsFor = program == "Raw2Hgt" ? For::raw2Hgt : For::raw2Tile;
        } else if (a.starts_with("--") && a != "--help" && a != "--version") {
            return refuseCommandLine(row, argv[0], "Unknown option " + std::string(a));
        } else {
            kept.push_back(argv[i]);
        }
    }
    return runProgram(row, convert, static_cast<int>(kept.size()), kept.data());
}

} // namespace

int main(int argc, char** argv) { return runGuarded(readOptionsAndRun, argc, argv); }
