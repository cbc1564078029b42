/*
 * Converts a field header to and from bytes and reads or writes it through the kit's files. Width
 * and height are stored as 4-byte samples at offsets 0 and 4, and the grid spacing's bit pattern
 * as two 4-byte halves at offset 8, low half first.
 */
#include "fieldkit/field.hpp"

#include <bit>

namespace fieldkit {
namespace {

void put32(std::uint8_t* p, std::uint32_t v) { storeSample(p, v, 4); }

void put64(std::uint8_t* p, std::uint64_t v)
{
    // The low half goes first, so get64 rebuilds the value by shifting the second load up 32 bits.
    put32(p, static_cast<std::uint32_t>(v));
    put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

std::uint64_t get64(const std::uint8_t* p)
{
    return loadSample(p, 4) | static_cast<std::uint64_t>(loadSample(p + 4, 4)) << 32;
}

} // namespace

std::array<std::uint8_t, fieldHeaderBytes> encodeHeader(const FieldHeader& h)
{
    std::array<std::uint8_t, fieldHeaderBytes> b{};
    put32(&b[0], static_cast<std::uint32_t>(h.width));
    put32(&b[4], static_cast<std::uint32_t>(h.height));
    put64(&b[8], std::bit_cast<std::uint64_t>(h.gridSpacing));
    return b;
}

FieldHeader decodeHeader(const std::uint8_t* bytes)
{
    return {static_cast<std::int32_t>(loadSample(bytes, 4)), static_cast<std::int32_t>(loadSample(bytes + 4, 4)),
        std::bit_cast<double>(get64(bytes + 8))};
}

void writeHeader(OutputFile& out, const FieldHeader& h)
{
    auto bytes = encodeHeader(h);
    out.write(bytes.data(), bytes.size());
}

bool readHeader(InputFile& in, FieldHeader& h)
{
    std::array<std::uint8_t, fieldHeaderBytes> bytes{};
    // A short read returns false before decoding, leaving h as it was.
    if (in.read(bytes.data(), bytes.size()) != bytes.size())
        return false;
    h = decodeHeader(bytes.data());
    return true;
}

} // namespace fieldkit
