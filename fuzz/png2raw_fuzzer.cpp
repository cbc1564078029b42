// Png2Raw on a fuzzed PNG. Whatever it converts must be the grid a plain
// reference takes from the whole image decoded at once: every pixel's
// sample (a palette PNG's index) as 1 byte, or 2 little-endian at 16 bits;
// a PNG with colour or alpha channels only where every pixel is gray and
// opaque, its gray as the sample; never an interlaced PNG.
#include "support.hpp"

#include <spng.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

// The raw grid the PNG stands for, or nothing where it stands for none.
std::optional<std::string> referenceGrid(const std::uint8_t* data, std::size_t size)
{
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_buffer(ctx.get(), data, size);
    spng_ihdr ihdr{};
    std::size_t bytes = 0;
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0 || ihdr.interlace_method != 0 ||
        spng_decoded_image_size(ctx.get(), SPNG_FMT_RAW, &bytes) != 0)
        return std::nullopt;
    std::string image(bytes, '\0');
    if (spng_decode_image(ctx.get(), image.data(), bytes, SPNG_FMT_RAW, 0) != 0)
        return std::nullopt;

    const unsigned channels[] = {1, 0, 3, 1, 2, 0, 4};
    const unsigned perPixel = channels[ihdr.color_type];
    const unsigned depth = ihdr.bit_depth;
    const std::size_t rowBytes = bytes / ihdr.height;
    // Sample c of pixel x in row y, unpacked: the first of a byte's samples
    // in its highest bits, 16 bits big-endian.
    auto sample = [&](std::size_t y, std::size_t x, unsigned c) -> unsigned {
        const std::size_t bit = (x * perPixel + c) * depth;
        const auto* row = reinterpret_cast<const std::uint8_t*>(image.data()) + y * rowBytes;
        if (depth == 16)
            return unsigned{row[bit / 8]} << 8 | row[bit / 8 + 1];
        return row[bit / 8] >> (8 - depth - bit % 8) & ((1u << depth) - 1);
    };
    std::string grid;
    for (std::size_t y = 0; y < ihdr.height; ++y) {
        for (std::size_t x = 0; x < ihdr.width; ++x) {
            const unsigned v = sample(y, x, 0);
            const bool colour = ihdr.color_type == 2 || ihdr.color_type == 6;
            if (colour && (sample(y, x, 1) != v || sample(y, x, 2) != v))
                return std::nullopt;
            const bool alpha = ihdr.color_type == 4 || ihdr.color_type == 6;
            if (alpha && sample(y, x, perPixel - 1) != (1u << depth) - 1)
                return std::nullopt;
            grid += static_cast<char>(v & 0xFF);
            if (depth == 16)
                grid += static_cast<char>(v >> 8);
        }
    }
    return grid;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::writeFile("in.png", {reinterpret_cast<const char*>(data), size});
    if (fuzz::runProgram({"in.png", "out.raw"}).code != 0)
        return 0;
    const std::optional<std::string> expected = referenceGrid(data, size);
    if (!expected || fuzz::readFile("out.raw") != *expected)
        std::abort();
    return 0;
}
