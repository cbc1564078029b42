// The pictures gridShow draws of a field file, row by row: the exact 16-bit
// heights, the shaded relief and the tiles in colour; and the summary of
// what the body holds, gathered as it is read.
#pragma once

#include "fieldkit/field.hpp"
#include "fieldkit/io.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace picturetools {

// What the header and the size of the file say.
struct Grid {
    fieldkit::FieldHeader header;
    std::uint64_t bodyBytes = 0;
    std::size_t itemBytes = 0; // 2 (HFD) or 12 (TFD)
    std::uint64_t cells() const { return std::uint64_t(header.width) * std::uint64_t(header.height); }
    std::size_t width() const { return static_cast<std::size_t>(header.width); }
    bool spacingUsable() const { return std::isfinite(header.gridSpacing) && header.gridSpacing > 0; }
    double spacing() const { return spacingUsable() ? header.gridSpacing : 1.0; }
};

// Reads the header into g; returns how many bytes of it there were:
// fieldHeaderBytes, or fewer when the input ends before.
std::size_t readGridHeader(fieldkit::InputFile& in, Grid& g);

// Finds the size of the body that follows the header. An input whose size
// is not known beforehand (a FIFO, a device, a pipe) is read to its end into
// an unnamed temporary file, counted as it goes, and `in` reads that copy
// from then on: the kind follows from the size, and the relief reads the
// body twice. A copy that cannot be made raises CopyFailure.
void findBodySize(fieldkit::InputFile& in, const char* name, Grid& g);

struct CopyFailure {};

// The field of a tile record that picks a cell's colour.
enum class ColourBy { tileN, rotation, detailType };

std::int32_t colourValue(const fieldkit::TileRecord& r, ColourBy by);
const char* colourFieldName(ColourBy by);

// What the body holds, gathered as it is read.
struct Summary {
    std::uint16_t lowest = 0xFFFF;
    std::uint16_t highest = 0;
    std::uint64_t items = 0;
    std::vector<bool> tileNs = std::vector<bool>(0x10000);
    std::vector<bool> shown = std::vector<bool>(0x10000); // values of the colouring field

    void addHeights(const std::uint8_t* p, std::size_t count);
    void addRecord(const fieldkit::TileRecord& r, std::int32_t value);
};

// Reads the whole items of the body within the grid into the summary.
void summarise(fieldkit::InputFile& in, const Grid& g, ColourBy by, Summary& s);

// The pictures, each read from the start of the body, every cell drawn as
// scale x scale pixels (the caller sees that the picture fits a PNG); cells
// the file lacks are drawn as height 0, or black.
void drawHeights(fieldkit::InputFile& in, fieldkit::OutputFile& out, const Grid& g, std::uint32_t scale, Summary& s);
void drawRelief(fieldkit::InputFile& in, fieldkit::OutputFile& out, const Grid& g, std::uint32_t scale, Summary& s);
void drawTiles(
    fieldkit::InputFile& in, fieldkit::OutputFile& out, const Grid& g, ColourBy by, std::uint32_t scale, Summary& s);

} // namespace picturetools
