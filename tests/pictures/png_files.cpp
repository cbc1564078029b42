/*
 * Makes and reads PNG bytes with libspng for the picture tests, and runs shell command lines in a
 * scratch folder. encodePng and decodePng each hold an spng context in a unique_ptr that frees it
 * on every return, and both use SPNG_FMT_RAW, so samples stay as PNG stores them: 16 bits
 * big-endian, smaller depths packed. A libspng error fails the running test rather than throwing,
 * and the function still returns what it has. All Scratch methods act in the one directory dir_,
 * so files put there are what shell's commands see, and their results come back through get.
 */
#include "pictures/png_files.hpp"

#include <gtest/gtest.h>
#include <spng.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/wait.h>

namespace pictures {
namespace {

using Context = std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)>;

} // namespace

std::string encodePng(const Image& image)
{
    Context ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    // The encoder collects the file in memory; spng_get_png_buffer then hands over a buffer the
    // caller frees, hence std::free below.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = image.width;
    ihdr.height = image.height;
    ihdr.bit_depth = static_cast<std::uint8_t>(image.bitDepth);
    ihdr.color_type = static_cast<std::uint8_t>(image.colourType);
    ihdr.interlace_method = image.interlaced ? 1 : 0;
    spng_set_ihdr(ctx.get(), &ihdr);
    if (image.colourType == 3) {
        spng_plte plte{};
        // A full palette of 2 to the depth entries, entry i gray (i, i, i) and opaque: 16 entries
        // at depth 4, so every index has an entry.
        plte.n_entries = 1u << image.bitDepth;
        for (std::uint32_t i = 0; i < plte.n_entries; ++i)
            plte.entries[i] = {
                static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 255};
        spng_set_plte(ctx.get(), &plte);
    }
    const int error =
        spng_encode_image(ctx.get(), image.samples.data(), image.samples.size(), SPNG_FMT_RAW, SPNG_ENCODE_FINALIZE);
    EXPECT_EQ(error, 0) << spng_strerror(error);
    std::size_t length = 0;
    int bufferError = 0;
    void* buffer = spng_get_png_buffer(ctx.get(), &length, &bufferError);
    std::string png(static_cast<const char*>(buffer), length);
    std::free(buffer);
    return png;
}

Image decodePng(const std::string& png)
{
    Context ctx(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_buffer(ctx.get(), png.data(), png.size());
    spng_ihdr ihdr{};
    Image image;
    if (int error = spng_get_ihdr(ctx.get(), &ihdr)) {
        ADD_FAILURE() << "not a PNG: " << spng_strerror(error);
        // On a bad header the result is a default Image, 0 x 0 with no samples.
        return image;
    }
    image = {ihdr.width, ihdr.height, ihdr.bit_depth, ihdr.color_type, ihdr.interlace_method != 0, {}};
    std::size_t length = 0;
    spng_decoded_image_size(ctx.get(), SPNG_FMT_RAW, &length);
    image.samples.resize(length);
    if (int error = spng_decode_image(ctx.get(), image.samples.data(), length, SPNG_FMT_RAW, 0))
        ADD_FAILURE() << "PNG does not decode: " << spng_strerror(error);
    return image;
}

std::string swapPairs(std::string bytes)
{
    // An odd last byte is left where it is.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

void Scratch::put(const std::string& name, const std::string& bytes) const
{
    std::ofstream out(dir_.path() / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Scratch::get(const std::string& name) const
{
    std::ifstream in(dir_.path() / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int Scratch::shell(const std::string& command) const
{
    const std::string line = "cd '" + dir_.path().string() + "' && (" + command + ") >>log 2>&1";
    const int status = std::system(line.c_str());
    // -1 when the shell did not exit normally, as when a signal ended it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Scratch::program(const std::string& name)
{
    const char* runner = std::getenv("FIELDKIT_RUN_PREFIX");
    // An unset FIELDKIT_RUN_PREFIX gives just the quoted path.
    return std::string(runner ? runner : "") + " '" + blackbox::programPath(name) + "'";
}

std::string Scratch::nativeProgram(const std::string& name)
{
    // Ignores FIELDKIT_RUN_PREFIX: always the build's default bin directory.
    return "'" + std::string(FIELDKIT_DEFAULT_BIN_DIR) + "/" + name + "'";
}

std::string gdalTranslate() { return FIELDKIT_GDAL_TRANSLATE; }

} // namespace pictures
