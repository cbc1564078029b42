// gridShow on a fuzzed field file behind one byte that picks the options:
// bit 0 --relief, bit 1 a .vrt instead of a .png, bit 2 --legend, bit 3
// --by rotation, bit 4 --by detail, bit 5 --hfd, bit 6 --tfd, bit 7
// --scale 2. A forced kind and a scale are only given for grids of at most
// 4096 cells, as they draw every cell the header claims. Every picture and
// virtual raster it writes must be the one a plain reference makes from the
// whole grid in memory: the exact heights, the relief shaded by its
// formula, the tiles in their palette colours, cells the file lacks as 0 or
// black, and the .vrt text.
#include "fieldkit/field.hpp"
#include "picturetools/colour.hpp"
#include "support.hpp"

#include <spng.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The samples of a PNG as stored (16 bits big-endian), decoded whole.
std::string pngSamples(const std::string& png)
{
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_buffer(ctx.get(), png.data(), png.size());
    std::size_t size = 0;
    if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RAW, &size) != 0)
        std::abort();
    std::string samples(size, '\0');
    if (spng_decode_image(ctx.get(), samples.data(), size, SPNG_FMT_RAW, 0) != 0)
        std::abort();
    return samples;
}

std::string numberText(double v)
{
    char text[32];
    return {text, std::to_chars(std::begin(text), std::end(text), v).ptr};
}

// The virtual raster of the field file "in" beside it.
std::string referenceRaster(const fieldkit::FieldHeader& h, double spacing, bool tiles)
{
    const std::string w = std::to_string(h.width);
    std::string text = "<VRTDataset rasterXSize=\"" + w + "\" rasterYSize=\"" + std::to_string(h.height) + "\">\n" +
                       "  <GeoTransform>0, " + numberText(spacing) + ", 0, " + numberText(spacing * h.height) +
                       ", 0, " + numberText(-spacing) + "</GeoTransform>\n";
    struct Band {
        const char *name, *type;
        int offset;
    };
    const std::vector<Band> bands =
        tiles ? std::vector<Band>{{"tileN", "Int16", 0}, {"rotation", "Int16", 2}, {"detailType", "Byte", 4}}
              : std::vector<Band>{{"height", "UInt16", 0}};
    const std::uint64_t item = tiles ? 12 : 2;
    for (std::size_t i = 0; i < bands.size(); ++i)
        text += "  <VRTRasterBand dataType=\"" + std::string(bands[i].type) + "\" band=\"" + std::to_string(i + 1) +
                "\" subClass=\"VRTRawRasterBand\">\n    <Description>" + bands[i].name +
                "</Description>\n    <SourceFilename relativeToVRT=\"1\">in</SourceFilename>\n    <ImageOffset>" +
                std::to_string(16 + bands[i].offset) + "</ImageOffset>\n    <PixelOffset>" + std::to_string(item) +
                "</PixelOffset>\n    <LineOffset>" + std::to_string(item * static_cast<std::uint64_t>(h.width)) +
                "</LineOffset>\n    <ByteOrder>LSB</ByteOrder>\n  </VRTRasterBand>\n";
    return text + "</VRTDataset>\n";
}

// The relief colour of every cell by the formula: slopes from the central
// difference (one-sided at the edges), light from the north-west 45
// degrees high, brightness 0.35 to 1, tinted between the lowest and the
// highest height of the cells present.
std::string referenceRelief(
    const std::vector<std::uint16_t>& h, std::size_t w, std::size_t rows, std::size_t present, double spacing)
{
    struct Stop {
        double at, r, g, b;
    };
    constexpr Stop tint[] = {
        {0.00, 46, 110, 60}, {0.25, 120, 160, 80}, {0.50, 200, 190, 120}, {0.75, 150, 110, 80}, {1.00, 245, 245, 245}};
    const auto [low, high] = std::minmax_element(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(present));
    const double lowest = present ? *low : 0, highest = present ? *high : 0;
    const double range = highest > lowest ? highest - lowest : 1;
    auto at = [&](std::size_t x, std::size_t y) { return static_cast<double>(h[y * w + x]); };
    auto slope = [&](double rise, std::size_t steps) {
        return std::clamp(steps ? rise / (static_cast<double>(steps) * spacing) : 0.0, -1e9, 1e9);
    };
    std::string rgb;
    for (std::size_t y = 0; y < rows; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t l = x ? x - 1 : x, r = x + 1 < w ? x + 1 : x;
            const std::size_t u = y ? y - 1 : y, d = y + 1 < rows ? y + 1 : y;
            const double sx = slope(at(r, y) - at(l, y), r - l), sy = slope(at(x, d) - at(x, u), d - u);
            const double lit = (0.5 * sx + 0.5 * sy + 0.70710678118654752) / std::sqrt(sx * sx + sy * sy + 1);
            const double light = 0.35 + 0.65 * std::max(lit, 0.0);
            const double t = std::clamp((at(x, y) - lowest) / range, 0.0, 1.0);
            std::size_t i = 1;
            while (i + 1 < std::size(tint) && t > tint[i].at)
                ++i;
            const Stop &a = tint[i - 1], &b = tint[i];
            const double f = (t - a.at) / (b.at - a.at);
            for (const double c : {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f})
                rgb += static_cast<char>(std::lround(std::clamp(c * light, 0.0, 255.0)));
        }
    }
    return rgb;
}

// Every pixel of `picture` (rows of w pixels of `pixel` bytes) n times
// across and every row n times down.
std::string scaled(const std::string& picture, std::size_t w, std::size_t pixel, std::size_t n)
{
    std::string out;
    for (std::size_t at = 0; at < picture.size(); at += w * pixel) {
        std::string row;
        for (std::size_t x = 0; x < w; ++x)
            for (std::size_t k = 0; k < n; ++k)
                row += picture.substr(at + x * pixel, pixel);
        for (std::size_t k = 0; k < n; ++k)
            out += row;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned mode = data[0];
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    fuzz::writeFile("in", file);

    fieldkit::FieldHeader h;
    if (file.size() >= fieldkit::fieldHeaderBytes)
        h = fieldkit::decodeHeader(reinterpret_cast<const std::uint8_t*>(file.data()));
    const std::int64_t cells = std::int64_t{h.width} * h.height;
    const bool small = h.width > 0 && h.height > 0 && cells <= 4096;

    std::vector<const char*> arguments;
    if (mode & 1)
        arguments.push_back("--relief");
    if (mode & 4)
        arguments.push_back("--legend");
    if (mode & 8)
        arguments.insert(arguments.end(), {"--by", "rotation"});
    if (mode & 16)
        arguments.insert(arguments.end(), {"--by", "detail"});
    if (small && (mode & 32))
        arguments.push_back("--hfd");
    if (small && (mode & 64))
        arguments.push_back("--tfd");
    const std::size_t scale = small && (mode & 128) ? 2 : 1;
    if (scale == 2)
        arguments.insert(arguments.end(), {"--scale", "2"});
    const bool raster = mode & 2;
    const char* out = raster ? "out.vrt" : "out.png";
    arguments.insert(arguments.end(), {"in", out});
    if (fuzz::runProgram(arguments).code != 0)
        return 0;

    // The kind as told, else by the body's size.
    const std::string body = file.substr(fieldkit::fieldHeaderBytes);
    const auto count = static_cast<std::size_t>(cells);
    const bool tiles = small && (mode & 96) ? (mode & 64) != 0 : body.size() == 12 * std::uint64_t(count);
    const double spacing = std::isfinite(h.gridSpacing) && h.gridSpacing > 0 ? h.gridSpacing : 1.0;
    if (raster) {
        if (fuzz::readFile(out) != referenceRaster(h, spacing, tiles))
            std::abort();
        return 0;
    }

    const std::size_t item = tiles ? 12 : 2;
    const std::size_t present = std::min(body.size() / item, count);
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(body[at]); };
    std::string expected;
    if (tiles) {
        const int field = mode & 16 ? 4 : mode & 8 ? 2 : 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = i * 12 + static_cast<std::size_t>(field);
            const std::int32_t value = i >= present ? 0
                                       : field == 4 ? byte(at)
                                                    : static_cast<std::int16_t>(byte(at) | byte(at + 1) << 8);
            // The palette entry of the value modulo its size.
            const auto palette = picturetools::valuePalette();
            const auto c =
                i < present ? palette[static_cast<std::uint32_t>(value) % palette.size()] : picturetools::Rgb{0, 0, 0};
            expected.append(c.begin(), c.end());
        }
    } else {
        std::vector<std::uint16_t> heights(count);
        for (std::size_t i = 0; i < present; ++i)
            heights[i] = static_cast<std::uint16_t>(byte(2 * i) | byte(2 * i + 1) << 8);
        if (mode & 1) {
            expected = referenceRelief(
                heights, static_cast<std::size_t>(h.width), static_cast<std::size_t>(h.height), present, spacing);
        } else {
            for (const std::uint16_t v : heights)
                expected += {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
        }
    }
    const std::size_t pixel = tiles || (mode & 1) ? 3 : 2;
    if (pngSamples(fuzz::readFile(out)) != scaled(expected, static_cast<std::size_t>(h.width), pixel, scale))
        std::abort();
    return 0;
}
