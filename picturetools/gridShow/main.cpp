// gridShow: draws an HFD or TFD field file as a PNG picture, or describes it
// as a GDAL virtual raster (.vrt) that GIS programs open where it lies, and
// prints what it found in the file.
#include "fieldkit/field.hpp"
#include "fieldkit/frame.hpp"
#include "picturetools/colour.hpp"
#include "picturetools/field_picture.hpp"
#include "picturetools/legend.hpp"
#include "picturetools/png.hpp"
#include "picturetools/virtual_raster.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

using namespace fieldkit;
using namespace picturetools;

// Positions of the files in the file list, which is also argument order.
enum : std::size_t { inFile, outFile };

// One role per file, indexed by inFile and outFile: the input is opened for reading and the output
// for writing, and a file that cannot be opened ends the run with exitCannotOpen.
constexpr FileRole files[] = {
    {"in_file", nullptr, Access::read, exitCannotOpen},
    {"out_file", nullptr, Access::write, exitCannotOpen},
};

// The frame's description of gridShow, used by runProgram, refuseCommandLine and writeBeside. The
// usage and help texts are printed as they stand. minArguments and maxArguments count only the two
// file names, because readOptionsAndRun removes every option before the frame sees the arguments.
constexpr ProgramRow row = {
    .banner = "gridShow 1r0, fieldkit\n\n",
    .bannerAt = BannerAt::beforeArgumentCheck,
    .usage = "Usage: %s [--hfd | --tfd] [--relief] [--by rotation | detail] [--legend] [--legend-png file]\n"
             "       [--scale N] in_file out_file\n",
    .synopsis = R"(
Synopsis:
  gridShow [--hfd | --tfd] [--relief] [--by rotation | detail] [--legend]
           [--legend-png file] [--scale N] in_file out_file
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
  --legend      TFD: print the colour of every value present, and draw
                them beside a picture as out_file's name with .legend.png
                in place of .png
  --legend-png file
                TFD: --legend, the drawn legend written as file
  --scale N     draw every cell as N x N pixels (1 to 1048576)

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

// bySize lets itemBytesOf choose the kind from the body size; hfd and tfd come from --hfd and
// --tfd and override the size.
enum class Kind { bySize, hfd, tfd };

// Set from the command line before the frame runs.
struct Options {
    Kind kind = Kind::bySize;
    bool relief = false;
    ColourBy by = ColourBy::tileN;
    bool legend = false;
    const char* legendPng = nullptr; // the legend picture's name, when one is drawn
    std::uint32_t scale = 1;
};
// Shared by show and its helpers. readOptionsAndRun resets it before parsing, so each run starts
// from these defaults.
Options options;

// The values of the legend picture, found by the run that draws the field.
std::vector<std::int32_t> legendValues;

// The writeBeside callback. It reads legendValues, so show must fill legendValues before it calls
// writeBeside.
int writeLegend(Invocation& inv)
{
    drawLegend(inv.output, colourFieldName(options.by), legendValues);
    return exitOk;
}

// Once show has accepted the grid, itemBytes is 2 or tileRecordBytes, so any value other than 2 is
// named a TFD.
const char* kindName(std::size_t itemBytes) { return itemBytes == 2 ? "HFD" : "TFD"; }
const char* itemName(std::size_t itemBytes) { return itemBytes == 2 ? "heights" : "records"; }

// std::to_chars without a precision gives the shortest text that reads back as the same double,
// which fits well within 32 chars.
std::string numberText(double v)
{
    char text[32];
    auto end = std::to_chars(std::begin(text), std::end(text), v).ptr;
    return {text, end};
}

bool endsWith(std::string_view name, std::string_view suffix)
{
    if (name.size() < suffix.size())
        return false;
    // Only the name's side is case-folded: a lowercase letter in the suffix also matches its
    // uppercase form. So "MAP.PNG" ends with ".png", while an uppercase suffix letter must match
    // exactly.
    return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
        [](char s, char n) { return n == s || (s >= 'a' && s <= 'z' && n == s - 'a' + 'A'); });
}

bool bodyFits(const Grid& g, std::size_t itemBytes)
{
    // The body must split into whole items, one per cell. For a 4 x 3 grid, 24 bytes fit 2-byte
    // heights and 144 bytes fit 12-byte records. With at least one cell, no body can fit both
    // kinds.
    return g.bodyBytes % itemBytes == 0 && g.bodyBytes / itemBytes == g.cells();
}

// The kind of field file, from the option or from the body size; 0 when the
// size fits neither.
std::size_t itemBytesOf(const Grid& g)
{
    // A forced kind skips the size test; printSummary then reports any shortfall or surplus of the
    // body.
    if (options.kind != Kind::bySize)
        return options.kind == Kind::hfd ? 2 : tileRecordBytes;
    if (bodyFits(g, 2))
        return 2;
    if (bodyFits(g, tileRecordBytes))
        return tileRecordBytes;
    // show turns 0 into the "fits neither kind" error.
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
    // A trailing partial item. For an HFD of 3 cells, a 5-byte body gives whole 2 and cut 1,
    // reported as 1 missing; a 7-byte body gives whole 3, reported as 1 extra.
    const std::uint64_t cut = g.bodyBytes % g.itemBytes != 0 ? 1 : 0;
    const unsigned long long missing = whole < g.cells() ? g.cells() - whole : 0;
    const unsigned long long extra = whole < g.cells() ? 0 : whole - g.cells() + cut;
    if (missing > 0)
        std::printf("Body: %llu %s missing\n", missing, item);
    else if (extra > 0)
        std::printf("Body: %llu %s extra, not shown\n", extra, item);
    else
        std::printf("Body: complete\n");
    // A range is printed only when the summary saw at least one height.
    if (g.itemBytes == 2 && s.items > 0)
        std::printf("Heights: %u to %u\n", static_cast<unsigned>(s.lowest), static_cast<unsigned>(s.highest));
    // s.tileNs is used as a presence set, so counting its true entries gives the number of
    // distinct tileN values.
    if (g.itemBytes == tileRecordBytes)
        std::printf("Tiles: %zu distinct tileN\n",
            static_cast<std::size_t>(std::count(s.tileNs.begin(), s.tileNs.end(), true)));
}

// The values of the colouring field present, in ascending order.
std::vector<std::int32_t> shownValues(const Summary& s)
{
    // detailType covers 0 to 255; tileN and rotation cover the signed 16-bit range. s.shown is
    // indexed by the 16-bit pattern, so -1 reads entry 0xFFFF.
    const std::int32_t first = options.by == ColourBy::detailType ? 0 : -0x8000;
    const std::int32_t last = options.by == ColourBy::detailType ? 0xFF : 0x7FFF;
    std::vector<std::int32_t> values;
    for (std::int32_t v = first; v <= last; ++v)
        if (s.shown[static_cast<std::uint16_t>(v)])
            values.push_back(v);
    return values;
}

void printLegend(const std::vector<std::int32_t>& values)
{
    for (const std::int32_t v : values) {
        const Rgb c = valueColour(v);
        // One line per value, for example "tileN 5: #rrggbb", in the colour the picture uses.
        std::printf("%s %d: #%02x%02x%02x\n", colourFieldName(options.by), static_cast<int>(v), c[0], c[1], c[2]);
    }
}

// Whether two names lead to one file, or would once written.
bool sameFile(const char* a, const char* b)
{
    namespace fs = std::filesystem;
    // Errors land in ec and are never thrown. equivalent fails when a name does not exist yet, so
    // the code falls back to comparing weakly_canonical forms, which resolve the existing part of
    // a path that is not yet written.
    std::error_code ec;
    if (fs::equivalent(a, b, ec))
        return true;
    const fs::path pa = fs::weakly_canonical(a, ec);
    if (ec)
        return false;
    const fs::path pb = fs::weakly_canonical(b, ec);
    return !ec && pa == pb;
}

// Whether the picture of the grid fits the rows gridShow holds and the size
// a PNG may have; says why not.
bool pictureFits(const char* name, const Grid& g)
{
    // The products are taken in 64 bits, because a width near 2^31 times a scale up to 2^20
    // overflows 32 bits.
    const std::uint64_t columns = std::uint64_t{g.width()} * options.scale;
    const std::uint64_t rows = std::uint64_t(g.header.height) * options.scale;
    if (columns > maxPngWidth) {
        // Two messages: in pixels only when scaling made the row too wide.
        if (options.scale == 1)
            std::fprintf(stderr, "%s: rows of %d cells are wider than gridShow draws (%u)\n", name,
                static_cast<int>(g.header.width), static_cast<unsigned>(maxPngWidth));
        else
            std::fprintf(stderr, "%s: rows of %d cells at --scale %u are wider than gridShow draws (%u pixels)\n", name,
                static_cast<int>(g.header.width), static_cast<unsigned>(options.scale),
                static_cast<unsigned>(maxPngWidth));
        return false;
    }
    if (rows > maxPngHeight) {
        std::fprintf(stderr,
            "%s: a picture of %llu x %llu pixels is larger than a PNG may be (%u rows or columns); the file holds "
            "%llu cells\n",
            name, static_cast<unsigned long long>(columns), static_cast<unsigned long long>(rows),
            static_cast<unsigned>(maxPngHeight), static_cast<unsigned long long>(g.bodyBytes / g.itemBytes));
        return false;
    }
    // A header that claims far more cells than the body holds would have
    // gridShow draw missing cells for days: a body that is not whole is
    // drawn only while the picture stays within 2^31 - 1 pixels.
    const std::uint64_t held = g.bodyBytes / g.itemBytes;
    // Only an incomplete body is limited in total pixels. For example, a header claiming 1048576 x
    // 4096 cells while holding 10 gives 2^32 pixels and is refused; a complete body passes with
    // any pixel count inside the per-side limits.
    if (const std::uint64_t pixels = columns * rows; held < g.cells() && pixels > maxPngHeight) {
        std::fprintf(stderr,
            "%s: the header claims %d x %d cells, the file holds %llu; a picture of %llu pixels, nearly all of them "
            "missing cells, is not drawn\n",
            name, static_cast<int>(g.header.width), static_cast<int>(g.header.height),
            static_cast<unsigned long long>(held), static_cast<unsigned long long>(pixels));
        return false;
    }
    return true;
}

// The checks run in order: header, positive size, body size, kind, and legend name. Only then does
// show write the raster or picture, and it prints the summary and legend afterwards, because
// drawing is what fills the Summary.
int show(Invocation& inv)
{
    InputFile& in = inv.input(inFile);
    Grid g;
    // If fewer than the header's bytes are read, the file cannot be a field file at all.
    if (const std::size_t got = readGridHeader(in, g); got < fieldHeaderBytes) {
        std::fprintf(
            stderr, "%s is no field file: it ends after %zu bytes, before the 16-byte header\n", inv.name(inFile), got);
        return exitIncomplete;
    }
    // The header fields are signed, so zero and negative sizes are both refused. This also ensures
    // cells() is at least 1 for the later tests.
    if (g.header.width <= 0 || g.header.height <= 0) {
        std::fprintf(stderr, "%s: a grid of %d x %d cells has nothing to show\n", inv.name(inFile),
            static_cast<int>(g.header.width), static_cast<int>(g.header.height));
        return exitIncomplete;
    }
    try {
        // Reading a stream may require copying it to a temporary file so its body size can be
        // found; if that copy fails, show reports it and stops.
        findBodySize(in, inv.name(inFile), g);
    } catch (const CopyFailure&) {
        std::fprintf(
            stderr, "Cannot copy %s into a temporary file, which gridShow reads a stream from\n", inv.name(inFile));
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

    // The legend name is compared with both files before anything is written, so the legend can
    // overwrite neither the field nor the picture. The check runs only for a TFD, the only kind
    // that gets a legend.
    if (options.legendPng && g.itemBytes == tileRecordBytes) {
        for (const std::size_t other : {inFile, outFile}) {
            if (sameFile(options.legendPng, inv.name(other))) {
                std::fprintf(stderr, "Cannot open %s: same file as %s\n", options.legendPng, inv.name(other));
                return exitCannotOpen;
            }
        }
    }

    Summary s;
    // readOptionsAndRun has already refused names ending in neither .png nor .vrt, so every name
    // that is not .vrt here is a picture.
    const bool picture = !endsWith(inv.name(outFile), ".vrt");
    if (picture && !pictureFits(inv.name(inFile), g))
        return exitIncomplete;
    if (!picture) {
        std::string why;
        // An empty result means failure, with the reason left in why.
        const std::string source = sourceElement(inv.name(inFile), inv.name(outFile), why);
        if (source.empty()) {
            std::fprintf(stderr, "%s: %s\n", inv.name(outFile), why.c_str());
            return exitIncomplete;
        }
        const std::string text = virtualRaster(g, source);
        inv.output.write(text.data(), text.size());
        // A virtual raster needs none of the cells, but summarise still reads them to fill s for
        // the summary and legend.
        summarise(in, g, options.by, s);
    } else if (g.itemBytes == tileRecordBytes) {
        drawTiles(in, inv.output, g, options.by, options.scale, s);
    } else if (options.relief) {
        drawRelief(in, inv.output, g, options.scale, s);
    } else {
        drawHeights(in, inv.output, g, options.scale, s);
    }
    printSummary(g, s);
    if (options.legend && g.itemBytes == tileRecordBytes) {
        const std::vector<std::int32_t> values = shownValues(s);
        printLegend(values);
        // drawLegend needs at least one value, so a field with no values gets the printed legend
        // only.
        if (options.legendPng && !values.empty()) {
            legendValues = values;
            // A name the frame would take for standard output is a file here.
            const std::string name = std::strcmp(options.legendPng, "-") == 0 ? "./-" : options.legendPng;
            // writeBeside's result becomes gridShow's exit code.
            return writeBeside(row, name.c_str(), writeLegend);
        }
    }
    return exitOk;
}

// The options are read here; the file names go on to the frame.
int readOptionsAndRun(int argc, char** argv)
{
    options = Options{};
    // kept starts with the program name, when there is one, so the frame receives an argv-shaped
    // list of only the program and its files.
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
        } else if (a == "--scale") {
            // A missing value becomes an empty string, which from_chars rejects.
            const std::string_view n = i + 1 < argc ? argv[++i] : "";
            const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), options.scale);
            // The whole text must be a number from 1 to maxPngWidth (1048576), parsed directly
            // into the 32-bit scale. For example, "3x" leaves end short of the text's end and is
            // refused.
            if (error != std::errc{} || end != n.data() + n.size() || options.scale == 0 || options.scale > maxPngWidth)
                return refuseCommandLine(row, argv[0], "--scale takes a whole number of pixels from 1 to 1048576");
        } else if (a == "--legend-png") {
            if (i + 1 == argc)
                return refuseCommandLine(row, argv[0], "--legend-png takes the name of the legend picture");
            // --legend-png implies --legend.
            options.legend = true;
            options.legendPng = argv[++i];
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
    // Only an exact pair of files is checked here; other counts are left to the frame's argument
    // check.
    if (kept.size() == 3 && !endsWith(kept[2], ".png") && !endsWith(kept[2], ".vrt"))
        return refuseCommandLine(
            row, argv[0], "out_file ends in .png (a picture) or .vrt (a virtual raster): " + std::string(kept[2]));
    // The legend picture beside the picture: its name with .legend.png.
    std::string besidePicture;
    // The name drops its last four characters and gains ".legend.png", so "map.png" becomes
    // "map.legend.png". besidePicture stays alive until runProgram returns, because
    // options.legendPng points into it.
    if (options.legend && !options.legendPng && kept.size() == 3 && endsWith(kept[2], ".png")) {
        besidePicture = std::string(kept[2], std::strlen(kept[2]) - 4) + ".legend.png";
        options.legendPng = besidePicture.c_str();
    }
    return runProgram(row, show, static_cast<int>(kept.size()), kept.data());
}

} // namespace

// runGuarded wraps the whole run, including option parsing.
int main(int argc, char** argv) { return runGuarded(readOptionsAndRun, argc, argv); }
