// PNG reading and writing for the picture programs, row by row through the
// suite's own files, on libspng. Samples of 16 bits are big-endian in the
// rows, as a PNG stores them; bit depths below 8 stay packed, high bits first.
#pragma once

#include "fieldkit/io.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

struct spng_ctx;

namespace picturetools {

// Heights (gray16) are kept lossless and compact: zlib's default level,
// which other PNG writers use too. Pictures for looking at (rgb8) are
// written fast: level 1 with the Up filter takes under half the time of
// level 6 unfiltered and gives a smaller file (bench/README.md).
inline constexpr int heightCompressionLevel = 6;
inline constexpr int pictureCompressionLevel = 1;

enum class PngColour { gray16, rgb8 };

// Writes a PNG to an open output file, one row at a time. A failed write
// raises fieldkit::WriteFailure, which the frame reports.
class PngWriter {
public:
    PngWriter(fieldkit::OutputFile& out, std::uint32_t width, std::uint32_t height, PngColour colour);
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    ~PngWriter();

    std::size_t rowBytes() const { return rowBytes_; }
    // Rows in order from the top; the last one also finishes the file.
    void writeRow(const std::uint8_t* row);

private:
    void check(int error) const;

    spng_ctx* ctx_ = nullptr;
    fieldkit::OutputFile& out_;
    std::size_t rowBytes_ = 0;
    bool writeFailed_ = false;
};

// What the header of a PNG says.
struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0; // as stored: 0 gray, 2 RGB, 3 palette, 4 gray and alpha, 6 RGBA
    bool interlaced = false;
};

// The limits a reader sets before it reads a byte: rows wider than this are
// refused (a row is held in memory, with one or two more inside libspng), and
// no ancillary chunk or chunk cache may grow beyond a few MiB, so a hostile
// file cannot make the reader allocate without bound.
inline constexpr std::uint32_t maxPngWidth = std::uint32_t{1} << 20;
inline constexpr std::uint32_t maxPngHeight = 0x7FFFFFFF;
inline constexpr std::size_t maxChunkBytes = std::size_t{4} << 20;
inline constexpr std::size_t maxChunkCacheBytes = std::size_t{16} << 20;

// Reads a PNG from an open input file, one row at a time. Every call that
// can fail returns an error text, empty on success.
class PngReader {
public:
    explicit PngReader(fieldkit::InputFile& in);
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader();

    std::string readHeader(PngHeader& header);
    // Prepares row decoding of a non-interlaced image; rows as stored.
    std::string startRows();
    std::size_t rowBytes() const { return rowBytes_; }
    // The next row into `row` (rowBytes() bytes).
    std::string readRow(std::uint8_t* row);

private:
    spng_ctx* ctx_ = nullptr;
    fieldkit::InputFile& in_;
    std::size_t rowBytes_ = 0;
    std::uint32_t rowsLeft_ = 0;
};

} // namespace picturetools
