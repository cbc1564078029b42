// Png2Raw: turns a grayscale or palette PNG into a headerless raw grid of 1
// or 2 bytes per sample, little-endian, and prints the settings lines that
// describe it for Raw2Hgt and Raw2Tile.
#include "fieldkit/field.hpp"
#include "fieldkit/frame.hpp"
#include "picturetools/png.hpp"

#include <cstdio>
#include <string>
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
    .usage = "Usage: %s in_file out_file\n",
    .synopsis = R"(
Synopsis:
  Png2Raw in_file out_file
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
RAW2HGT.INI or RAW2TILE.INI.

Arguments:
  in_file   the PNG
  out_file  the raw grid

Colour PNGs, PNGs with an alpha channel and interlaced PNGs are refused.

Exit codes:
  0  converted
  1  wrong number of arguments
  2  a file cannot be opened
  4  the PNG is damaged, too large or of a kind Png2Raw does not take, or
     the output cannot be written
)",
};

constexpr int grayscale = 0;
constexpr int palette = 3;

const char* colourName(int colourType)
{
    switch (colourType) {
    case grayscale:
        return "grayscale";
    case palette:
        return "palette";
    case 2:
        return "RGB";
    case 4:
        return "grayscale with alpha";
    default:
        return "RGBA";
    }
}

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

int convert(Invocation& inv)
{
    const char* name = inv.name(inFile);
    PngReader png(inv.input(inFile));
    PngHeader h;
    std::string error = png.readHeader(h);
    if (error.empty() && h.colourType != grayscale && h.colourType != palette) {
        std::fprintf(stderr,
            "%s: %d-bit %s PNG; Png2Raw takes grayscale (1 to 16 bits) or palette PNGs without alpha\n", name,
            h.bitDepth, colourName(h.colourType));
        return exitIncomplete;
    }
    if (error.empty() && h.interlaced) {
        std::fprintf(stderr, "%s is an interlaced PNG; Png2Raw takes PNGs saved without interlacing\n", name);
        return exitIncomplete;
    }
    if (error.empty())
        error = png.startRows();

    const std::size_t sampleBytes = h.bitDepth == 16 ? 2 : 1;
    std::vector<std::uint8_t> stored(png.rowBytes());
    std::vector<std::uint8_t> raw(std::size_t{h.width} * sampleBytes);
    for (std::uint32_t r = 0; error.empty() && r < h.height; ++r) {
        error = png.readRow(stored.data());
        if (error.empty()) {
            toRawSamples(stored, h.bitDepth, raw);
            inv.output.write(raw.data(), raw.size());
        }
    }
    if (!error.empty()) {
        std::fprintf(stderr, "Cannot read %s as a PNG: %s\n", name, error.c_str());
        return exitIncomplete;
    }
    std::printf("[TargetHeader]\nWidth=%u\nHeight=%u\n[TargetDataFormat]\nNumBytes=%zu\n",
        static_cast<unsigned>(h.width), static_cast<unsigned>(h.height), sampleBytes);
    return exitOk;
}

} // namespace

int main(int argc, char** argv) { return runProgram(row, convert, argc, argv); }
