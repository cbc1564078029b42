/*
 * Checks fieldkit's field-file helpers against bytes worked out by hand: header and tile-record
 * encoding, loading and storing samples, and the plain and flipped reading orders. The two helpers
 * write the test bytes to a ScratchFile, open it as an InputFile and record what forEachItemPlain
 * or forEachItemFlipped passes to the callback, each item decoded with loadSample. A FlippedGrid
 * is written as {header offset, item bytes, width, height}, as the FlippedOrder cases show.
 */
#include "fieldkit/field.hpp"

#include "scratch_file.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace fieldkit;

namespace {

// Each int is narrowed to one byte, so a list can be written as hex literals up to 0xFF.
std::vector<std::uint8_t> hexBytes(std::initializer_list<int> v) { return {v.begin(), v.end()}; }

// Visits a file in flipped row order; each position as (value, delivered).
std::vector<std::pair<std::uint32_t, std::size_t>> flipped(const std::vector<std::uint8_t>& data, FlippedGrid g)
{
    ScratchFile f(data);
    InputFile in;
    EXPECT_TRUE(in.open(f.name().c_str()));
    std::vector<std::pair<std::uint32_t, std::size_t>> seen;
    // got is the number of bytes that arrived for that position; a position past the end of the
    // file comes with 0 and the value 0.
    forEachItemFlipped(in, g,
        [&](const std::uint8_t* item, std::size_t got) { seen.emplace_back(loadSample(item, g.itemBytes), got); });
    return seen;
}

std::vector<std::uint32_t> plain(const std::vector<std::uint8_t>& data, std::size_t skip, std::size_t itemBytes)
{
    ScratchFile f(data);
    InputFile in;
    EXPECT_TRUE(in.open(f.name().c_str()));
    std::vector<std::uint8_t> header(skip);
    // Reads and discards the header so the plain walk starts at the body; with skip 0 nothing is
    // read.
    in.read(header.data(), skip);
    std::vector<std::uint32_t> seen;
    // At most four bytes of an item are decoded, the most loadSample takes, so a 12-byte tile
    // record is seen as its first four bytes.
    forEachItemPlain(in, itemBytes,
        [&](const std::uint8_t* item) { seen.push_back(loadSample(item, std::min<std::size_t>(itemBytes, 4))); });
    return seen;
}

} // namespace

TEST(FieldHeader, EncodesLittleEndianByteByByte)
{
    // 256 is 00 01 00 00 in each int32, and 500.0 is the double 0x407F400000000000, both written
    // lowest byte first.
    auto b = encodeHeader({256, 256, 500.0});
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.end()),
        hexBytes({0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x7F, 0x40}));
    FieldHeader h = decodeHeader(b.data());
    EXPECT_EQ(h.width, 256);
    EXPECT_EQ(h.height, 256);
    EXPECT_EQ(h.gridSpacing, 500.0);

    // -0.0 compares equal to 0.0, so signbit is what proves the sign survived; byte 0 is the low
    // byte of -2 (FE FF FF FF), byte 7 the top byte of INT32_MIN and byte 15 the double's sign
    // byte.
    auto neg = encodeHeader({-2, INT32_MIN, -0.0});
    FieldHeader back = decodeHeader(neg.data());
    EXPECT_EQ(back.width, -2);
    EXPECT_EQ(back.height, INT32_MIN);
    EXPECT_TRUE(std::signbit(back.gridSpacing));
    EXPECT_EQ(neg[0], 0xFE);
    EXPECT_EQ(neg[7], 0x80);
    EXPECT_EQ(neg[15], 0x80);
}

TEST(TileRecord, EncodesTwelveBytesWithZeroReserve)
{
    // 5 and -1 take two bytes each (05 00, FF FF), 3 follows, and the rest of the twelve bytes is
    // zero.
    auto b = encodeRecord({5, -1, 3});
    EXPECT_EQ(
        std::vector<std::uint8_t>(b.begin(), b.end()), hexBytes({0x05, 0x00, 0xFF, 0xFF, 0x03, 0, 0, 0, 0, 0, 0, 0}));
    TileRecord r = decodeRecord(b.data());
    EXPECT_EQ(r.tileN, 5);
    EXPECT_EQ(r.rotation, -1);
    EXPECT_EQ(r.detailType, 3);
}

TEST(Samples, LoadAndStoreOneToFourBytesLowestFirst)
{
    const std::uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(loadSample(bytes, 1), 0x01u);
    EXPECT_EQ(loadSample(bytes, 2), 0x0201u);
    EXPECT_EQ(loadSample(bytes, 3), 0x030201u);
    EXPECT_EQ(loadSample(bytes, 4), 0x04030201u);
    EXPECT_EQ(loadSample(bytes, 0), 0u);

    std::uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    // Only three bytes are stored; the fourth keeps its 0xAA.
    storeSample(out, 0x04030201u, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), hexBytes({0x01, 0x02, 0x03, 0xAA}));
}

TEST(PlainOrder, HandsOnCompleteItemsAndDropsAPartialLastOne)
{
    EXPECT_TRUE(plain(std::vector<std::uint8_t>(16), 16, 2).empty()) << "empty body";
    // The lone 9 after three whole items is dropped, not padded.
    EXPECT_EQ(plain({1, 0, 2, 0, 3, 0, 9}, 0, 2), (std::vector<std::uint32_t>{1, 2, 3})) << "7 bytes, N = 2";
    EXPECT_EQ(plain({1, 2, 3}, 0, 2), (std::vector<std::uint32_t>{0x0201})) << "N = 3 bytes read with N = 2";
    EXPECT_EQ(plain({1, 2, 3}, 0, 3), (std::vector<std::uint32_t>{0x030201}));
    EXPECT_TRUE(plain({1, 2, 3}, 0, 0).empty()) << "item size 0 reads nothing";

    // A 16-byte header, four 12-byte records and a 5-byte stub: the stub yields no record.
    std::vector<std::uint8_t> tfd(16 + 12 * 4 + 5);
    EXPECT_EQ(plain(tfd, 16, 12).size(), 4u) << "TFD with a partial record";

    // Items straddling the buffer's block boundary arrive whole.
    std::vector<std::uint8_t> big(ioBlockBytes * 2 + 5);
    // Byte i holds i / 3, so all three bytes of item k equal the low byte of k, and an item torn
    // at a block edge would show mixed bytes.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i / 3);
    auto items = plain(big, 0, 3);
    ASSERT_EQ(items.size(), big.size() / 3);
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto b = static_cast<std::uint32_t>(static_cast<std::uint8_t>(i));
        ASSERT_EQ(items[i], b | b << 8 | b << 16) << "item " << i;
    }
}

TEST(FlippedOrder, VisitsRowsFromLastToFirst)
{
    using Seen = std::vector<std::pair<std::uint32_t, std::size_t>>;
    // Width 2, height 3, one-byte items: rows (1,2), (3,4), (5,6) come back last row first, each
    // sample with one byte delivered.
    EXPECT_EQ(flipped({1, 2, 3, 4, 5, 6}, {0, 1, 2, 3}), (Seen{{5, 1}, {6, 1}, {3, 1}, {4, 1}, {1, 1}, {2, 1}}));
    // Rows beyond height - 1 are never read.
    EXPECT_EQ(flipped({1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3}), (Seen{{5, 1}, {6, 1}, {3, 1}, {4, 1}, {1, 1}, {2, 1}}));
    // A header is skipped: rows start at offset 16 + r * rowBytes.
    std::vector<std::uint8_t> hfd(16, 0xEE);
    for (int v : {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0})
        hfd.push_back(static_cast<std::uint8_t>(v));
    // Offset 16, 2-byte items, width 3, height 2: row 1 is 4, 5, 6 and row 0 is 1, 2, 3.
    EXPECT_EQ(flipped(hfd, {16, 2, 3, 2}), (Seen{{4, 2}, {5, 2}, {6, 2}, {1, 2}, {2, 2}, {3, 2}}));
}

TEST(FlippedOrder, ShortInputGivesZeroFilledPositions)
{
    using Seen = std::vector<std::pair<std::uint32_t, std::size_t>>;
    // Row 2 would start at byte 4, past the end, so its two positions come first as (0, 0); in the
    // next case row 1 starts at byte 4 where only the 3 remains.
    EXPECT_EQ(flipped({1, 2, 3, 4}, {0, 1, 2, 3}), (Seen{{0, 0}, {0, 0}, {3, 1}, {4, 1}, {1, 1}, {2, 1}}));
    // A sample cut by the end keeps the bytes that arrived.
    EXPECT_EQ(flipped({1, 0, 2, 0, 3}, {0, 2, 2, 2}), (Seen{{3, 1}, {0, 0}, {1, 2}, {2, 2}}));
    EXPECT_EQ(flipped({}, {16, 2, 2, 1}), (Seen{{0, 0}, {0, 0}}));
}

TEST(FlippedOrder, VisitsNothingWithoutRowsOrColumns)
{
    for (auto g : {FlippedGrid{0, 1, 2, 0}, FlippedGrid{0, 1, 2, -1}, FlippedGrid{0, 1, 0, 3}, FlippedGrid{0, 1, -4, 3},
             FlippedGrid{0, 0, 2, 3}})
        EXPECT_TRUE(flipped({1, 2, 3, 4, 5, 6}, g).empty()) << g.width << "x" << g.height << " N " << g.itemBytes;
}

TEST(FlippedOrder, RowsLongerThanABlockAndManyRowsPerBlock)
{
    // Rows wider than the I/O block are read in pieces; short rows many to a
    // block. Both must give exactly the rows reversed.
    for (std::int32_t width : {7, static_cast<std::int32_t>(ioBlockBytes / 2 + 3)}) {
        // Width 7 packs many 14-byte rows into one block; ioBlockBytes / 2 + 3 two-byte items make
        // a row of ioBlockBytes + 6 bytes, longer than a block.
        const std::int32_t height = width == 7 ? 50000 : 5;
        std::vector<std::uint8_t> data(static_cast<std::size_t>(width) * height * 2);
        for (std::size_t i = 0; i < data.size(); i += 2) {
            // Item k holds the low 16 bits of k * 7919; 7919 is odd, so items fewer than 65536
            // apart never share a value.
            auto v = static_cast<std::uint16_t>(i / 2 * 7919);
            data[i] = static_cast<std::uint8_t>(v);
            data[i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        auto seen = flipped(data, {0, 2, width, height});
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(width) * height);
        std::size_t k = 0;
        for (std::int32_t r = height - 1; r >= 0; --r)
            for (std::int32_t c = 0; c < width; ++c, ++k)
                ASSERT_EQ(seen[k].first, static_cast<std::uint16_t>((static_cast<std::size_t>(r) * width + c) * 7919))
                    << "row " << r << " col " << c;
    }
}
