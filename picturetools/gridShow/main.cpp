// gridShow: draws an HFD or TFD field file as a PNG picture, or describes it
// as a GDAL virtual raster (.vrt) that GIS programs open where it lies, and
// prints what it found in the file.
#include "fieldkit/field.hpp"
#include "fieldkit/frame.hpp"
#include "picturetools/colour.hpp"
#include "picturetools/png.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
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
    .banner = "gridShow 1r0, fieldkit\n\n",
    .bannerAt = BannerAt::beforeArgumentCheck,
    .usage = "Usage: %s [--hfd | --tfd] [--relief] [--by rotation | detail] [--legend] in_file out_file\n",
    .synopsis = R"(
Synopsis:
  gridShow [--hfd | --tfd] [--relief] [--by rotation | detail] [--legend]
           in_file out_file
  gridShow --help | --version
)",
    .minArguments = 2,
    .maxArguments = 2,
    .files = files,
    .help = R"(
Draws an HFD or TFD field file as a PNG picture, or writes a GDAL virtual
raster (.vrt) that describes the file where it lies, so that GIS programs
open it directly. The kind of field file follows from its size: 16 + 2 bytes
per cell is an HFD, 16 + 12 bytes per cell a TFD.

Arguments:
  in_file   HFD or TFD file
  out_file  the picture (.png) or the virtual raster (.vrt)

Options:
  --hfd, --tfd  read the file as that kind whatever its size; cells the file
                lacks are drawn as 0 (HFD) or black (TFD)
  --relief      HFD: shaded relief, tinted by height, instead of the exact
                16-bit heights
  --by rotation | detail
                TFD: colour the cells by rotation or detailType instead of
                tileN
  --legend      TFD: print the colour of every value present

An HFD becomes a 16-bit grayscale PNG holding the exact heights, a TFD an
RGB picture with one colour per value. The summary goes to the standard
output stream.

Exit codes:
  0  drawn
  1  wrong arguments
  2  a file cannot be opened
  4  the file is no field file gridShow can draw, or the output cannot be
     written
)",
};

enum class Kind { bySize, hfd, tfd };
enum class ColourBy { tileN, rotation, detailType };

// Set from the command line before the frame runs.
struct Options {
    Kind kind = Kind::bySize;
    bool relief = false;
    ColourBy by = ColourBy::tileN;
    bool legend = false;
};
Options options;

// What the header and the size of the file say.
struct Grid {
    FieldHeader header;
    std::uint64_t bodyBytes = 0;
    std::size_t itemBytes = 0;
    std::uint64_t cells() const { return std::uint64_t(header.width) * std::uint64_t(header.height); }
    std::size_t width() const { return static_cast<std::size_t>(header.width); }
    bool spacingUsable() const { return std::isfinite(header.gridSpacing) && header.gridSpacing > 0; }
    double spacing() const { return spacingUsable() ? header.gridSpacing : 1.0; }
};

// What the body holds, gathered as it is read.
struct Summary {
    std::uint16_t lowest = 0xFFFF;
    std::uint16_t highest = 0;
    std::uint64_t items = 0;
    std::vector<bool> tileNs = std::vector<bool>(0x10000);
    std::vector<bool> shown = std::vector<bool>(0x10000); // values of the colouring field

    void addHeights(const std::uint8_t* p, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            const auto h = static_cast<std::uint16_t>(loadSampleOf<2>(p + 2 * i));
            lowest = std::min(lowest, h);
            highest = std::max(highest, h);
        }
        items += count;
    }
    void addRecord(const TileRecord& r, std::int32_t value)
    {
        tileNs[static_cast<std::uint16_t>(r.tileN)] = true;
        shown[static_cast<std::uint16_t>(value)] = true;
        ++items;
    }
};

const char* kindName(std::size_t itemBytes) { return itemBytes == 2 ? "HFD" : "TFD"; }
const char* itemName(std::size_t itemBytes) { return itemBytes == 2 ? "heights" : "records"; }

std::string numberText(double v)
{
    char text[32];
    auto end = std::to_chars(std::begin(text), std::end(text), v).ptr;
    return {text, end};
}

std::int32_t colourValue(const TileRecord& r)
{
    switch (options.by) {
    case ColourBy::rotation:
        return r.rotation;
    case ColourBy::detailType:
        return r.detailType;
    default:
        return r.tileN;
    }
}

const char* colourFieldName()
{
    constexpr const char* names[] = {"tileN", "rotation", "detailType"};
    return names[static_cast<int>(options.by)];
}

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

void summarise(InputFile& in, const Grid& g, Summary& s)
{
    forEachBodyRun(in, g, [&](const std::uint8_t* p, std::size_t count) {
        if (g.itemBytes == 2) {
            s.addHeights(p, count);
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                const TileRecord r = decodeRecord(p + i * tileRecordBytes);
                s.addRecord(r, colourValue(r));
            }
        }
    });
}

void drawHeights(InputFile& in, OutputFile& out, const Grid& g, Summary& s)
{
    PngWriter png(out, g.header.width, g.header.height, PngColour::gray16);
    std::vector<std::uint8_t> samples(png.rowBytes());
    for (std::int32_t r = 0; r < g.header.height; ++r) {
        s.addHeights(samples.data(), readRow(in, samples, 2));
        for (std::size_t x = 0; x < samples.size(); x += 2)
            std::swap(samples[x], samples[x + 1]); // a PNG stores its samples big-endian
        png.writeRow(samples.data());
    }
}

// The relief is tinted between the lowest and the highest height, which
// must be known before the first row is drawn: a first pass over the body
// finds them, then the body is read again for the picture, three rows at a
// time. The other way, holding the whole grid, would make memory grow with
// the grid.
void drawRelief(InputFile& in, OutputFile& out, const Grid& g, Summary& s)
{
    summarise(in, g, s);
    in.readAt(fieldHeaderBytes, ioBlockBytes); // back to the start of the body

    const ReliefShader shader(s.items ? s.lowest : 0, s.highest, g.spacing());
    PngWriter png(out, g.header.width, g.header.height, PngColour::rgb8);
    std::vector<std::uint8_t> bytes(g.width() * 2);
    auto nextHeights = [&](std::vector<std::uint16_t>& heights) {
        readRow(in, bytes, 2);
        for (std::size_t x = 0; x < heights.size(); ++x)
            heights[x] = static_cast<std::uint16_t>(loadSampleOf<2>(&bytes[2 * x]));
    };
    std::vector<std::uint16_t> above(g.width()), current(g.width()), below(g.width());
    std::vector<std::uint8_t> rgb(png.rowBytes());
    nextHeights(current);
    for (std::int32_t r = 0; r < g.header.height; ++r) {
        const bool first = r == 0;
        const bool last = r + 1 == g.header.height;
        if (!last)
            nextHeights(below);
        shader.shadeRow(first ? current.data() : above.data(), current.data(), last ? current.data() : below.data(),
            current.size(), rgb.data());
        png.writeRow(rgb.data());
        std::swap(above, current);
        std::swap(current, below);
    }
}

void drawTiles(InputFile& in, OutputFile& out, const Grid& g, Summary& s)
{
    PngWriter png(out, g.header.width, g.header.height, PngColour::rgb8);
    std::vector<std::uint8_t> records(g.width() * tileRecordBytes);
    std::vector<std::uint8_t> rgb(png.rowBytes());
    for (std::int32_t r = 0; r < g.header.height; ++r) {
        const std::size_t present = readRow(in, records, tileRecordBytes);
        std::fill(rgb.begin(), rgb.end(), 0); // missing cells stay black
        for (std::size_t x = 0; x < present; ++x) {
            const TileRecord record = decodeRecord(&records[x * tileRecordBytes]);
            const std::int32_t value = colourValue(record);
            s.addRecord(record, value);
            const Rgb c = valueColour(value);
            std::copy(c.begin(), c.end(), rgb.begin() + static_cast<std::ptrdiff_t>(3 * x));
        }
        png.writeRow(rgb.data());
    }
}

std::string xmlEscaped(std::string_view text)
{
    std::string s;
    for (char c : text) {
        switch (c) {
        case '&':
            s += "&amp;";
            break;
        case '<':
            s += "&lt;";
            break;
        case '>':
            s += "&gt;";
            break;
        case '"':
            s += "&quot;";
            break;
        default:
            s += c;
        }
    }
    return s;
}

// The field file as the virtual raster names it: relative to the raster's
// own folder where there is such a path, else absolute.
std::string sourceElement(const char* fieldName, const char* rasterName)
{
    namespace fs = std::filesystem;
    const fs::path field = fs::absolute(fieldName).lexically_normal();
    const fs::path folder = fs::absolute(rasterName).lexically_normal().parent_path();
    const fs::path relative = field.lexically_relative(folder);
    const bool isRelative = !relative.empty();
    return "    <SourceFilename relativeToVRT=\"" + std::string(isRelative ? "1" : "0") + "\">" +
           xmlEscaped((isRelative ? relative : field).generic_string()) + "</SourceFilename>\n";
}

struct Band {
    const char* name;
    const char* dataType;
    std::size_t offset; // within the cell's item
};

constexpr Band heightBands[] = {{"height", "UInt16", 0}};
constexpr Band tileBands[] = {{"tileN", "Int16", 0}, {"rotation", "Int16", 2}, {"detailType", "Byte", 4}};

// A GDAL virtual raster with one raw band per field of the items, read in
// place from the field file; north up, the grid's top-left corner at
// (0, height x spacing).
std::string virtualRaster(const Grid& g, const std::string& source)
{
    const double s = g.spacing();
    std::string text = "<VRTDataset rasterXSize=\"" + std::to_string(g.header.width) + "\" rasterYSize=\"" +
                       std::to_string(g.header.height) + "\">\n";
    text += "  <GeoTransform>0, " + numberText(s) + ", 0, " + numberText(s * g.header.height) + ", 0, " +
            numberText(-s) + "</GeoTransform>\n";
    const auto bands = g.itemBytes == 2 ? std::span<const Band>(heightBands) : std::span<const Band>(tileBands);
    int number = 0;
    for (const Band& b : bands) {
        text += "  <VRTRasterBand dataType=\"" + std::string(b.dataType) + "\" band=\"" + std::to_string(++number) +
                "\" subClass=\"VRTRawRasterBand\">\n";
        text += "    <Description>" + std::string(b.name) + "</Description>\n";
        text += source;
        text += "    <ImageOffset>" + std::to_string(fieldHeaderBytes + b.offset) + "</ImageOffset>\n";
        text += "    <PixelOffset>" + std::to_string(g.itemBytes) + "</PixelOffset>\n";
        text += "    <LineOffset>" + std::to_string(std::uint64_t{g.itemBytes} * g.width()) + "</LineOffset>\n";
        text += "    <ByteOrder>LSB</ByteOrder>\n";
        text += "  </VRTRasterBand>\n";
    }
    return text + "</VRTDataset>\n";
}

bool endsWith(std::string_view name, std::string_view suffix)
{
    if (name.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
        [](char s, char n) { return n == s || (s >= 'a' && s <= 'z' && n == s - 'a' + 'A'); });
}

bool bodyFits(const Grid& g, std::size_t itemBytes)
{
    return g.bodyBytes % itemBytes == 0 && g.bodyBytes / itemBytes == g.cells();
}

// The kind of field file, from the option or from the body size; 0 when the
// size fits neither.
std::size_t itemBytesOf(const Grid& g)
{
    if (options.kind != Kind::bySize)
        return options.kind == Kind::hfd ? 2 : tileRecordBytes;
    if (bodyFits(g, 2))
        return 2;
    if (bodyFits(g, tileRecordBytes))
        return tileRecordBytes;
    return 0;
}

void printSummary(const Grid& g, const Summary& s)
{
    const char* item = itemName(g.itemBytes);
    std::printf("Kind: %s (%s)\n", kindName(g.itemBytes), options.kind == Kind::bySize ? "by its size" : "as told");
    std::printf("Size: %d x %d cells\n", static_cast<int>(g.header.width), static_cast<int>(g.header.height));
    std::printf("Spacing: %s m%s\n", numberText(g.header.gridSpacing).c_str(),
        g.spacingUsable() ? "" : " (not a distance: the picture takes 1 m)");
    // Counted in items, as bytes could exceed 64 bits for a header's size;
    // an item cut short counts as missing, or as extra beyond the grid.
    const std::uint64_t whole = g.bodyBytes / g.itemBytes;
    const std::uint64_t cut = g.bodyBytes % g.itemBytes != 0 ? 1 : 0;
    const unsigned long long missing = whole < g.cells() ? g.cells() - whole : 0;
    const unsigned long long extra = whole < g.cells() ? 0 : whole - g.cells() + cut;
    if (missing > 0)
        std::printf("Body: %llu %s missing\n", missing, item);
    else if (extra > 0)
        std::printf("Body: %llu %s extra, not shown\n", extra, item);
    else
        std::printf("Body: complete\n");
    if (g.itemBytes == 2 && s.items > 0)
        std::printf("Heights: %u to %u\n", static_cast<unsigned>(s.lowest), static_cast<unsigned>(s.highest));
    if (g.itemBytes == tileRecordBytes)
        std::printf("Tiles: %zu distinct tileN\n",
            static_cast<std::size_t>(std::count(s.tileNs.begin(), s.tileNs.end(), true)));
}

void printLegend(const Summary& s)
{
    const std::int32_t first = options.by == ColourBy::detailType ? 0 : -0x8000;
    const std::int32_t last = options.by == ColourBy::detailType ? 0xFF : 0x7FFF;
    for (std::int32_t v = first; v <= last; ++v) {
        if (!s.shown[static_cast<std::uint16_t>(v)])
            continue;
        const Rgb c = valueColour(v);
        std::printf("%s %d: #%02x%02x%02x\n", colourFieldName(), static_cast<int>(v), c[0], c[1], c[2]);
    }
}

int show(Invocation& inv)
{
    InputFile& in = inv.input(inFile);
    Grid g;
    std::error_code ec;
    const auto fileBytes = std::filesystem::file_size(inv.name(inFile), ec);
    if (ec || !readHeader(in, g.header)) {
        std::fprintf(stderr, "%s is no field file: it is shorter than the 16-byte header\n", inv.name(inFile));
        return exitIncomplete;
    }
    g.bodyBytes = fileBytes - fieldHeaderBytes;
    if (g.header.width <= 0 || g.header.height <= 0) {
        std::fprintf(stderr, "%s: a grid of %d x %d cells has nothing to show\n", inv.name(inFile),
            static_cast<int>(g.header.width), static_cast<int>(g.header.height));
        return exitIncomplete;
    }
    g.itemBytes = itemBytesOf(g);
    if (g.itemBytes == 0) {
        std::fprintf(stderr,
            "%s fits neither kind: a body of %llu bytes is not 2 (HFD) or 12 (TFD) bytes for each of its %d x %d "
            "cells (--hfd or --tfd reads it as one)\n",
            inv.name(inFile), static_cast<unsigned long long>(g.bodyBytes), static_cast<int>(g.header.width),
            static_cast<int>(g.header.height));
        return exitIncomplete;
    }

    Summary s;
    const bool picture = !endsWith(inv.name(outFile), ".vrt");
    if (picture && g.header.width > static_cast<std::int32_t>(maxPngWidth)) {
        std::fprintf(stderr, "%s: rows of %d cells are wider than gridShow draws (%u)\n", inv.name(inFile),
            static_cast<int>(g.header.width), static_cast<unsigned>(maxPngWidth));
        return exitIncomplete;
    }
    if (!picture) {
        const std::string text = virtualRaster(g, sourceElement(inv.name(inFile), inv.name(outFile)));
        inv.output.write(text.data(), text.size());
        summarise(in, g, s);
    } else if (g.itemBytes == tileRecordBytes) {
        drawTiles(in, inv.output, g, s);
    } else if (options.relief) {
        drawRelief(in, inv.output, g, s);
    } else {
        drawHeights(in, inv.output, g, s);
    }
    printSummary(g, s);
    if (options.legend && g.itemBytes == tileRecordBytes)
        printLegend(s);
    return exitOk;
}

} // namespace

// The options are taken out here; the file names go on to the frame.
int main(int argc, char** argv)
{
    options = Options{};
    std::vector<char*> kept(argv, argv + std::min(argc, 1));
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--hfd" || a == "--tfd") {
            if (options.kind != Kind::bySize)
                return refuseCommandLine(row, argv[0], "Give --hfd or --tfd once");
            options.kind = a == "--hfd" ? Kind::hfd : Kind::tfd;
        } else if (a == "--relief") {
            options.relief = true;
        } else if (a == "--legend") {
            options.legend = true;
        } else if (a == "--by") {
            const std::string_view by = i + 1 < argc ? argv[++i] : "";
            if (by != "rotation" && by != "detail")
                return refuseCommandLine(row, argv[0], "--by takes rotation or detail");
            options.by = by == "rotation" ? ColourBy::rotation : ColourBy::detailType;
        } else if (a.starts_with("--") && a != "--help" && a != "--version") {
            return refuseCommandLine(row, argv[0], "Unknown option " + std::string(a));
        } else {
            kept.push_back(argv[i]);
        }
    }
    if (kept.size() == 3 && !endsWith(kept[2], ".png") && !endsWith(kept[2], ".vrt"))
        return refuseCommandLine(
            row, argv[0], "out_file ends in .png (a picture) or .vrt (a virtual raster): " + std::string(kept[2]));
    return runProgram(row, show, static_cast<int>(kept.size()), kept.data());
}
