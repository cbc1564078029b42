#include "fieldkit/table.hpp"

#include "fieldkit/number_text.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace fieldkit {
namespace {

// Cuts off the field at the cursor and moves the cursor past its comma. The
// field ends at the zero byte that replaces that comma or ends the line.
const char* splitField(FieldCursor& cursor)
{
    if (!cursor.at)
        return "";
    char* field = cursor.at;
    char* comma = std::strchr(field, ',');
    if (comma) {
        *comma = '\0';
        cursor.at = comma + 1;
    } else {
        cursor.at = nullptr;
    }
    return field;
}

// The length of the line at p: up to and including its first LF, at most
// `limit` bytes. Copies the line to dst, possibly with bytes after it, up to
// `limit` bytes in all. Eight bytes at a time on little-endian hosts.
std::size_t copyLine(const std::uint8_t* p, std::size_t limit, char* dst)
{
    std::size_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101u;
        for (; n + 8 <= limit; n += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + n, 8);
            std::memcpy(dst + n, &word, 8);
            // A high bit for each byte equal to LF; the lowest one is exact.
            const std::uint64_t x = word ^ (ones * '\n');
            const std::uint64_t lf = (x - ones) & ~x & (ones << 7);
            if (lf)
                return n + static_cast<std::size_t>(std::countr_zero(lf)) / 8 + 1;
        }
    }
    for (; n < limit; ++n) {
        dst[n] = static_cast<char>(p[n]);
        if (p[n] == '\n')
            return n + 1;
    }
    return n;
}

} // namespace

bool readTableLine(InputFile& in, TableLine& line)
{
    // One look at the buffer per line instead of a call per byte.
    auto data = in.buffered(tableLineBytes - 1);
    const std::size_t n = copyLine(data.data(), std::min(data.size(), tableLineBytes - 1), line.bytes.data());
    line.bytes[n] = '\0';
    in.consume(n);
    return n > 0;
}

// The parse stops at the comma that ends the field at the latest (a comma is
// no part of a number), so the field needs no cutting: the search for its
// comma goes on from where the parse stopped.
std::int32_t nextIntField(FieldCursor& cursor)
{
    if (!cursor.at)
        return 0;
    const char* end = nullptr;
    const std::int32_t value = parseDecimalInt(cursor.at, &end);
    while (*end != ',' && *end != '\0')
        ++end;
    cursor.at = *end == ',' ? cursor.at + (end - cursor.at) + 1 : nullptr;
    return value;
}

std::string nextTextField(FieldCursor& cursor) { return splitField(cursor); }

bool readFirstLine(InputFile& in, TableLine& line)
{
    if (readTableLine(in, line))
        return true;
    std::fputs("Cannot read input file!", stderr);
    return false;
}

void reportTooManyLines(std::size_t limit) { std::fprintf(stderr, "Too many tiles, max %zu\n", limit); }

} // namespace fieldkit
