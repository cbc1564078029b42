#include "picturetools/field_picture.hpp"

#include "picturetools/colour.hpp"
#include "picturetools/png.hpp"

#include "fieldkit/platform.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace picturetools {

using namespace fieldkit;

namespace {

// Reads the next row; what the file does not hold in whole items reads as
// zero. Returns the number of whole items that arrived.
std::size_t readRow(InputFile& in, std::vector<std::uint8_t>& row, std::size_t itemBytes)
{
    const std::size_t items = in.read(row.data(), row.size()) / itemBytes;
    std::fill(row.begin() + static_cast<std::ptrdiff_t>(items * itemBytes), row.end(), 0);
    return items;
}

// Hands the body's whole items within the grid to run(items, count).
template <class Run>
void forEachBodyRun(InputFile& in, const Grid& g, Run&& run)
{
    for (std::uint64_t left = g.cells(); left > 0;) {
        auto data = in.buffered(g.itemBytes);
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(data.size() / g.itemBytes, left));
        if (count == 0)
            return;
        run(data.data(), count);
        in.consume(count * g.itemBytes);
        left -= count;
    }
}

// The picture of a grid, a row of cells at a time, every cell drawn as
// scale x scale pixels: each pixel repeated across, the row repeated down.
class ScaledPicture {
public:
    ScaledPicture(OutputFile& out, const Grid& g, PngColour colour, std::uint32_t scale)
        : png_(out, static_cast<std::uint32_t>(std::uint64_t{g.width()} * scale),
              static_cast<std::uint32_t>(std::uint64_t(g.header.height) * scale), colour),
          pixelBytes_(colour == PngColour::gray16 ? 2 : 3), scale_(scale), wide_(scale > 1 ? png_.rowBytes() : 0)
    {
    }

    // The bytes of a row of cells, one pixel each.
    std::size_t cellRowBytes() const { return png_.rowBytes() / scale_; }

    void writeCells(const std::uint8_t* cells)
    {
        if (scale_ == 1) {
            png_.writeRow(cells);
            return;
        }
        std::uint8_t* to = wide_.data();
        for (std::size_t at = 0; at < cellRowBytes(); at += pixelBytes_)
            for (std::uint32_t k = 0; k < scale_; ++k, to += pixelBytes_)
                std::memcpy(to, cells + at, pixelBytes_);
        for (std::uint32_t k = 0; k < scale_; ++k)
            png_.writeRow(wide_.data());
    }

private:
    PngWriter png_;
    std::size_t pixelBytes_;
    std::uint32_t scale_;
    std::vector<std::uint8_t> wide_;
};

// Copies the header and the rest of a stream into an unnamed temporary file
// (removed when it is closed, or when the process ends) and reads that copy
// in the stream's place, at the start of the body; returns the body's size.
std::uint64_t copyStream(InputFile& in, const char* name, const std::uint8_t* header)
{
    std::FILE* copy = platform::scratchFile();
    if (!copy)
        throw CopyFailure{};
    bool written = std::fwrite(header, 1, fieldHeaderBytes, copy) == fieldHeaderBytes;
    std::uint64_t body = 0;
    for (auto data = in.buffered(1); written && !data.empty(); data = in.buffered(1)) {
        written = std::fwrite(data.data(), 1, data.size(), copy) == data.size();
        body += data.size();
        in.consume(data.size());
    }
    if (!written || std::fflush(copy) != 0) {
        std::fclose(copy);
        throw CopyFailure{};
    }
    in.attach(copy, name);
    in.readAt(fieldHeaderBytes, ioBlockBytes);
    return body;
}

} // namespace

std::size_t readGridHeader(InputFile& in, Grid& g)
{
    std::uint8_t header[fieldHeaderBytes];
    const std::size_t got = in.read(header, fieldHeaderBytes);
    if (got == fieldHeaderBytes)
        g.header = decodeHeader(header);
    return got;
}

void findBodySize(InputFile& in, const char* name, Grid& g)
{
    std::error_code ec;
    const bool regular = std::filesystem::is_regular_file(name, ec);
    const std::uint64_t size = regular ? std::filesystem::file_size(name, ec) : 0;
    if (regular && !ec)
        g.bodyBytes = size > fieldHeaderBytes ? size - fieldHeaderBytes : 0;
    else
        g.bodyBytes = copyStream(in, name, encodeHeader(g.header).data());
}

std::int32_t colourValue(const TileRecord& r, ColourBy by)
{
    switch (by) {
    case ColourBy::rotation:
        return r.rotation;
    case ColourBy::detailType:
        return r.detailType;
    default:
        return r.tileN;
    }
}

const char* colourFieldName(ColourBy by)
{
    constexpr const char* names[] = {"tileN", "rotation", "detailType"};
    return names[static_cast<int>(by)];
}

void Summary::addHeights(const std::uint8_t* p, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const auto h = static_cast<std::uint16_t>(loadSampleOf<2>(p + 2 * i));
        lowest = std::min(lowest, h);
        highest = std::max(highest, h);
    }
    items += count;
}

void Summary::addRecord(const TileRecord& r, std::int32_t value)
{
    tileNs[static_cast<std::uint16_t>(r.tileN)] = true;
    shown[static_cast<std::uint16_t>(value)] = true;
    ++items;
}

void summarise(InputFile& in, const Grid& g, ColourBy by, Summary& s)
{
    forEachBodyRun(in, g, [&](const std::uint8_t* p, std::size_t count) {
        if (g.itemBytes == 2) {
            s.addHeights(p, count);
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                const TileRecord r = decodeRecord(p + i * tileRecordBytes);
                s.addRecord(r, colourValue(r, by));
            }
        }
    });
}

void drawHeights(InputFile& in, OutputFile& out, const Grid& g, std::uint32_t scale, Summary& s)
{
    ScaledPicture png(out, g, PngColour::gray16, scale);
    std::vector<std::uint8_t> samples(png.cellRowBytes());
    for (std::int32_t r = 0; r < g.header.height; ++r) {
        s.addHeights(samples.data(), readRow(in, samples, 2));
        for (std::size_t x = 0; x < samples.size(); x += 2)
            std::swap(samples[x], samples[x + 1]); // a PNG stores its samples big-endian
        png.writeCells(samples.data());
    }
}

// The relief is tinted between the lowest and the highest height, which
// must be known before the first row is drawn: a first pass over the body
// finds them, then the body is read again for the picture, three rows at a
// time. The other way, holding the whole grid, would make memory grow with
// the grid.
void drawRelief(InputFile& in, OutputFile& out, const Grid& g, std::uint32_t scale, Summary& s)
{
    summarise(in, g, ColourBy::tileN, s);
    in.readAt(fieldHeaderBytes, ioBlockBytes); // back to the start of the body

    const ReliefShader shader(s.items ? s.lowest : 0, s.highest, g.spacing());
    ScaledPicture png(out, g, PngColour::rgb8, scale);
    std::vector<std::uint8_t> bytes(g.width() * 2);
    auto nextHeights = [&](std::vector<std::uint16_t>& heights) {
        readRow(in, bytes, 2);
        for (std::size_t x = 0; x < heights.size(); ++x)
            heights[x] = static_cast<std::uint16_t>(loadSampleOf<2>(&bytes[2 * x]));
    };
    std::vector<std::uint16_t> above(g.width()), current(g.width()), below(g.width());
    std::vector<std::uint8_t> rgb(png.cellRowBytes());
    nextHeights(current);
    for (std::int32_t r = 0; r < g.header.height; ++r) {
        const bool first = r == 0;
        const bool last = r + 1 == g.header.height;
        if (!last)
            nextHeights(below);
        shader.shadeRow(first ? current.data() : above.data(), current.data(), last ? current.data() : below.data(),
            current.size(), rgb.data());
        png.writeCells(rgb.data());
        std::swap(above, current);
        std::swap(current, below);
    }
}

void drawTiles(InputFile& in, OutputFile& out, const Grid& g, ColourBy by, std::uint32_t scale, Summary& s)
{
    ScaledPicture png(out, g, PngColour::rgb8, scale);
    std::vector<std::uint8_t> records(g.width() * tileRecordBytes);
    std::vector<std::uint8_t> rgb(png.cellRowBytes());
    for (std::int32_t r = 0; r < g.header.height; ++r) {
        const std::size_t present = readRow(in, records, tileRecordBytes);
        std::fill(rgb.begin(), rgb.end(), 0); // missing cells stay black
        for (std::size_t x = 0; x < present; ++x) {
            const TileRecord record = decodeRecord(&records[x * tileRecordBytes]);
            const std::int32_t value = colourValue(record, by);
            s.addRecord(record, value);
            const Rgb c = valueColour(value);
            std::copy(c.begin(), c.end(), rgb.begin() + static_cast<std::ptrdiff_t>(3 * x));
        }
        png.writeCells(rgb.data());
    }
}

} // namespace picturetools
