#include "picturetools/png.hpp"

#include <spng.h>

#include <new>

namespace picturetools {
namespace {

spng_ctx* newContext(int flags)
{
    spng_ctx* ctx = spng_ctx_new(flags);
    if (!ctx)
        throw std::bad_alloc();
    return ctx;
}

// Z_DEFAULT_STRATEGY of zlib, whose header libspng does not bring.
constexpr int zlibDefaultStrategy = 0;

// libspng and zlib fail these ways when memory runs out: that is no fault
// of the file, and the run ends with "Out of memory".
void throwIfOutOfMemory(int error)
{
    if (error == SPNG_EMEM || error == SPNG_EZLIB_INIT)
        throw std::bad_alloc();
}

std::string errorText(int error)
{
    throwIfOutOfMemory(error);
    return error == SPNG_IO_EOF ? "the file ends early" : spng_strerror(error);
}

} // namespace

PngWriter::PngWriter(fieldkit::OutputFile& out, std::uint32_t width, std::uint32_t height, PngColour colour)
    : ctx_(newContext(SPNG_CTX_ENCODER)), out_(out)
{
    const bool gray = colour == PngColour::gray16;
    rowBytes_ = std::size_t{width} * (gray ? 2 : 3);
    // libspng is C: a write failure must not unwind through it, so the
    // callback notes it and the writer raises it once libspng has returned.
    auto write = [](spng_ctx*, void* user, void* src, std::size_t length) {
        auto* self = static_cast<PngWriter*>(user);
        try {
            self->out_.write(src, length);
        } catch (const fieldkit::WriteFailure&) {
            self->writeFailed_ = true;
            return static_cast<int>(SPNG_IO_ERROR);
        }
        return 0;
    };
    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = gray ? 16 : 8;
    ihdr.color_type = gray ? SPNG_COLOR_TYPE_GRAYSCALE : SPNG_COLOR_TYPE_TRUECOLOR;
    check(spng_set_png_stream(ctx_, write, this));
    check(spng_set_ihdr(ctx_, &ihdr));
    check(spng_set_option(ctx_, SPNG_IMG_COMPRESSION_LEVEL, gray ? heightCompressionLevel : pictureCompressionLevel));
    // Every row filtered by its difference to the row above, which on
    // heightmaps and their pictures, whose neighbouring rows are close,
    // compresses better than choosing a filter per row and takes half the
    // time. Both with zlib's default strategy.
    check(spng_set_option(ctx_, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP));
    check(spng_set_option(ctx_, SPNG_IMG_COMPRESSION_STRATEGY, zlibDefaultStrategy));
    check(spng_encode_image(ctx_, nullptr, 0, SPNG_FMT_RAW, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));
}

PngWriter::~PngWriter() { spng_ctx_free(ctx_); }

void PngWriter::writeRow(const std::uint8_t* row)
{
    const int error = spng_encode_row(ctx_, row, rowBytes_);
    if (error != SPNG_EOI)
        check(error);
}

// Every encoder error but a lack of memory leaves the PNG unfinished, so it
// is reported as an output that cannot be written.
void PngWriter::check(int error) const
{
    throwIfOutOfMemory(error);
    if (error != 0 || writeFailed_)
        throw fieldkit::WriteFailure{};
}

PngReader::PngReader(fieldkit::InputFile& in) : ctx_(newContext(0)), in_(in)
{
    auto read = [](spng_ctx*, void* user, void* dst, std::size_t length) {
        auto* self = static_cast<PngReader*>(user);
        return self->in_.read(dst, length) == length ? 0 : static_cast<int>(SPNG_IO_EOF);
    };
    spng_set_image_limits(ctx_, maxPngWidth, maxPngHeight);
    spng_set_chunk_limits(ctx_, maxChunkBytes, maxChunkCacheBytes);
    spng_set_png_stream(ctx_, read, this);
}

PngReader::~PngReader() { spng_ctx_free(ctx_); }

std::string PngReader::readHeader(PngHeader& header)
{
    spng_ihdr ihdr{};
    if (int error = spng_get_ihdr(ctx_, &ihdr))
        return errorText(error);
    header = {ihdr.width, ihdr.height, ihdr.bit_depth, ihdr.color_type, ihdr.interlace_method != 0};
    return {};
}

std::string PngReader::startRows()
{
    spng_ihdr ihdr{};
    if (int error = spng_get_ihdr(ctx_, &ihdr))
        return errorText(error);
    std::size_t imageBytes = 0;
    if (int error = spng_decoded_image_size(ctx_, SPNG_FMT_RAW, &imageBytes))
        return errorText(error);
    if (int error = spng_decode_image(ctx_, nullptr, 0, SPNG_FMT_RAW, SPNG_DECODE_PROGRESSIVE))
        return errorText(error);
    rowBytes_ = imageBytes / ihdr.height;
    rowsLeft_ = ihdr.height;
    return {};
}

std::string PngReader::readRow(std::uint8_t* row)
{
    const int error = spng_decode_row(ctx_, row, rowBytes_);
    // The last row comes with SPNG_EOI; before it, that means the data ended.
    if (error == 0 || (error == SPNG_EOI && rowsLeft_ == 1)) {
        --rowsLeft_;
        return {};
    }
    return errorText(error);
}

} // namespace picturetools
