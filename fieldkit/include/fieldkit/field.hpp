// Field files (HFD, TFD) and headerless raw grids: byte layouts, sample
// access and the two orders in which the programs read a grid.
//
// Every multi-byte value on disk is little-endian; values are encoded and
// decoded byte by byte so the files are the same on every host.
#pragma once

#include "fieldkit/io.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace fieldkit {

inline constexpr std::size_t fieldHeaderBytes = 16;
inline constexpr std::size_t tileRecordBytes = 12;

// The 16 bytes at the start of every HFD and TFD file.
struct FieldHeader {
    std::int32_t width = 0;   // cells per row
    std::int32_t height = 0;  // rows
    double gridSpacing = 0.0; // metres between neighbouring cells
};

// One cell of a TFD body; bytes 5 to 11 are reserved and always zero.
struct TileRecord {
    std::int16_t tileN = 0;
    std::int16_t rotation = 0;
    std::uint8_t detailType = 0;
};

// Little-endian sample of 0 to 4 bytes; bytes beyond n are not touched.
inline std::uint32_t loadSample(const std::uint8_t* p, std::size_t n)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

inline void storeSample(std::uint8_t* p, std::uint32_t v, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// loadSample and storeSample for a width known at compile time. On a
// little-endian host a width of 1, 2 or 4 bytes is one plain move, which the
// compiler also vectorises in loops over buffers; elsewhere they work byte
// by byte, with the same results.
template <std::size_t N>
std::uint32_t loadSampleOf(const std::uint8_t* p)
{
    if constexpr (std::endian::native == std::endian::little && (N == 1 || N == 2 || N == 4)) {
        std::conditional_t<N == 4, std::uint32_t, std::conditional_t<N == 2, std::uint16_t, std::uint8_t>> v;
        std::memcpy(&v, p, N);
        return v;
    } else {
        return loadSample(p, N);
    }
}

template <std::size_t N>
void storeSampleOf(std::uint8_t* p, std::uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little && (N == 1 || N == 2 || N == 4)) {
        auto narrow = static_cast<
            std::conditional_t<N == 4, std::uint32_t, std::conditional_t<N == 2, std::uint16_t, std::uint8_t>>>(v);
        std::memcpy(p, &narrow, N);
    } else {
        storeSample(p, v, N);
    }
}

std::array<std::uint8_t, fieldHeaderBytes> encodeHeader(const FieldHeader& h);
FieldHeader decodeHeader(const std::uint8_t* bytes);

// Inline, as tile programs encode or decode a record per cell, and with the
// widths known, so that a record is a few moves. storeRecord writes the
// record's bytes to p, reserved bytes included.
inline void storeRecord(std::uint8_t* p, const TileRecord& r)
{
    storeSampleOf<4>(
        p, static_cast<std::uint16_t>(r.tileN) | std::uint32_t{static_cast<std::uint16_t>(r.rotation)} << 16);
    storeSampleOf<4>(p + 4, r.detailType);
    storeSampleOf<4>(p + 8, 0);
}

inline std::array<std::uint8_t, tileRecordBytes> encodeRecord(const TileRecord& r)
{
    std::array<std::uint8_t, tileRecordBytes> b;
    storeRecord(b.data(), r);
    return b;
}

inline TileRecord decodeRecord(const std::uint8_t* bytes)
{
    return {static_cast<std::int16_t>(loadSampleOf<2>(bytes)), static_cast<std::int16_t>(loadSampleOf<2>(bytes + 2)),
        bytes[4]};
}

void writeHeader(OutputFile& out, const FieldHeader& h);
// Reads 16 bytes; false when fewer arrived (the header is then unchanged).
bool readHeader(InputFile& in, FieldHeader& h);

// Plain order: hands every complete item of `itemBytes` bytes, from the
// current position to the end of the file, to run(const uint8_t* items,
// size_t count), as runs of consecutive items straight from the buffer.
// A partial item at the end is dropped. An item size of 0 reads nothing.
template <class Run>
void forEachRunPlain(InputFile& in, std::size_t itemBytes, Run&& run)
{
    if (itemBytes == 0)
        return;
    for (;;) {
        auto data = in.buffered(itemBytes);
        std::size_t count = data.size() / itemBytes;
        if (count == 0)
            return;
        run(data.data(), count);
        in.consume(count * itemBytes);
    }
}

// Plain order, one item at a time: step(const uint8_t* item).
template <class Step>
void forEachItemPlain(InputFile& in, std::size_t itemBytes, Step&& step)
{
    forEachRunPlain(in, itemBytes, [&](const std::uint8_t* p, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i, p += itemBytes)
            step(p);
    });
}

// Geometry of a flipped-row traversal: rows of `width` items of `itemBytes`
// bytes each, starting `headerBytes` into the file.
struct FlippedGrid {
    // The widest item: a tile record; samples are at most 4 bytes.
    static constexpr std::size_t maxItemBytes = tileRecordBytes;

    std::uint64_t headerBytes = 0;
    std::size_t itemBytes = 1;
    std::int32_t width = 0;
    std::int32_t height = 0;

    // The number of positions a traversal visits: none unless the width, the
    // height and the item size are all positive.
    std::int64_t positions() const
    {
        assert(itemBytes <= maxItemBytes);
        if (width <= 0 || height <= 0 || itemBytes == 0)
            return 0;
        return std::int64_t{width} * height;
    }
};

// Flipped row order: visits rows height-1 down to 0, each from its first item
// to its last. Runs of consecutive positions that the file holds in full go
// to run(const uint8_t* items, size_t count); every other position goes to
// partial(const uint8_t* item, size_t delivered), where `delivered` tells how
// many of the item's bytes exist in the file and the rest read as zero.
// Every position is visited whether the file holds it or not. Offsets are
// computed in 64 bits, so grids past 2 GiB work.
//
// Rows are read in blocks of up to ioBlockBytes, several short rows per read,
// instead of one seek per row.
template <class Run, class Partial>
void forEachRunFlipped(InputFile& in, const FlippedGrid& g, Run&& run, Partial&& partial)
{
    if (g.positions() == 0)
        return;
    const std::size_t n = g.itemBytes;
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(g.width) * n;
    const std::uint64_t pieceBytes = ioBlockBytes / n * n;

    // Visits the items of [begin, begin + len) of a block whose first
    // `got` bytes arrived.
    auto visit = [&](std::span<const std::uint8_t> got, std::uint64_t begin, std::uint64_t len) {
        std::uint64_t full = got.size() > begin ? (got.size() - begin) / n : 0;
        full = std::min(full, len / n);
        if (full > 0)
            run(got.data() + begin, static_cast<std::size_t>(full));
        for (std::uint64_t off = full * n; off < len; off += n) {
            std::array<std::uint8_t, FlippedGrid::maxItemBytes> item{};
            std::uint64_t at = begin + off;
            std::size_t delivered =
                at < got.size() ? static_cast<std::size_t>(std::min<std::uint64_t>(got.size() - at, n)) : 0;
            std::copy_n(got.data() + (delivered ? at : 0), delivered, item.begin());
            partial(item.data(), delivered);
        }
    };

    if (rowBytes <= pieceBytes) {
        const std::uint64_t rowsPerBlock = pieceBytes / rowBytes;
        for (std::uint64_t last = static_cast<std::uint64_t>(g.height); last > 0;) {
            std::uint64_t k = std::min(rowsPerBlock, last);
            std::uint64_t first = last - k;
            auto got = in.readAt(g.headerBytes + first * rowBytes, static_cast<std::size_t>(k * rowBytes));
            for (std::uint64_t r = k; r-- > 0;)
                visit(got, r * rowBytes, rowBytes);
            last = first;
        }
    } else {
        for (std::uint64_t r = static_cast<std::uint64_t>(g.height); r-- > 0;) {
            for (std::uint64_t off = 0; off < rowBytes; off += pieceBytes) {
                std::uint64_t len = std::min(pieceBytes, rowBytes - off);
                auto got = in.readAt(g.headerBytes + r * rowBytes + off, static_cast<std::size_t>(len));
                visit(got, 0, len);
            }
        }
    }
}

// Flipped row order, one position at a time: step(const uint8_t* item,
// size_t delivered), with `delivered` as above.
template <class Step>
void forEachItemFlipped(InputFile& in, const FlippedGrid& g, Step&& step)
{
    forEachRunFlipped(
        in, g,
        [&](const std::uint8_t* p, std::size_t count) {
            for (std::size_t i = 0; i < count; ++i, p += g.itemBytes)
                step(p, g.itemBytes);
        },
        step);
}

} // namespace fieldkit
