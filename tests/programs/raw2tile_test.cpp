// Raw2Tile: tile-type table lookup, header settings, plain and flipped order,
// the limit of 1024 tile types.
#include "blackbox/harness.hpp"

#include <gtest/gtest.h>

using namespace blackbox;

namespace {

// 256 x 256, grid spacing 2000.0: the header without a settings file.
const std::string defaultHeader = hex("00 01 00 00 00 01 00 00 00 00 00 00 00 40 9F 40");

// The table's data lines are counted as tile types, and one record is counted per cell written.
std::string counts(int types, int records)
{
    return std::to_string(types) + " tile types\n" + std::to_string(records) + " Tile entries created\n";
}

// Vflip is written even when it is 0, so each use sets all three keys.
std::string settings(int width, int height, int vflip)
{
    return "[TargetHeader]\nWidth=" + std::to_string(width) + "\nHeight=" + std::to_string(height) +
           "\n[TargetDataFormat]\nVflip=" + std::to_string(vflip) + "\n";
}

// A table that maps each code 0 to 8 to tileN 100 + code; code 255 is the
// last line and the fall-back.
std::string codeTable()
{
    std::string t;
    // Ten data lines in all, codes 0 to 8 and 255, which is why gridCase always expects 10 tile
    // types.
    for (int code = 0; code <= 8; ++code)
        t += std::to_string(100 + code) + ",0,0,,t.tga," + std::to_string(code) + ",0\n";
    return t + "255,0,0,,t.tga,255,0\n";
}

// The records that codeTable() gives the cells.
std::string recordsFor(std::initializer_list<int> codes)
{
    std::string s;
    for (int code : codes)
        s += tileRecord(100 + code, 0);
    return s;
}

// Raw2Tile over `grid` with codeTable() and the given settings, expecting
// the records for `codes` under the header `header`.
Case gridCase(const std::string& name, const std::string& ini, const std::string& grid, const std::string& header,
    std::initializer_list<int> codes)
{
    // One record is expected per entry of `codes`, in the order given, after `header`.
    return {name, "Raw2Tile", {"in.mps", "out.tfd", "t.csv"},
        {{"in.mps", grid}, {"t.csv", codeTable()}, {"RAW2TILE.INI", ini}}, counts(10, static_cast<int>(codes.size())),
        raw2TileBanner, 0, {{"out.tfd", header + recordsFor(codes)}}};
}

std::string header(int width, int height)
{
    // Negative widths and heights are written as their 32-bit two's-complement patterns. The
    // spacing bytes are the same 2000.0 as defaultHeader.
    return le32({static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}) +
           hex("00 00 00 00 00 40 9F 40");
}

} // namespace

// Each cell takes the first data line whose code equals the cell byte, else the last data line.
// Lines starting with '#' are comments and are not counted, while " #1" with a blank first is a
// data line whose tileN reads as 0. Traced: 7 takes 5,1,3 from the first line, 2 takes 0,2,4, 8
// takes 4,2,1, and 3, 9, 0 and 255 take 6,0,2 from the last line, giving 5 tile types and 7
// records. CRLF and LF both work, and fields past the seventh are ignored.
TEST(Raw2Tile, FirstMatchingTileTypeElseTheLastLine)
{
    const std::string table = "# tileN,rotation,detailType,unused,texture,code,unused\r\n"
                              "5,1,3,a,b.tga,7,0\r\n"
                              "9,9,9,a,b.tga,7,0\r\n"         // same code as above: never chosen
                              " #1,2,4,a,b.tga,2,0\r\n"       // a blank before '#': a data line, tileN 0
                              "#6,6,6,a,b.tga,3,0\n"          // a comment: code 3 falls back
                              "4,2,1,a,b.tga,8,0,extra,,\r\n" // fields past the seventh are ignored
                              "6,0,2,a,b.tga,9,0\r\n";        // the last line: the fall-back
    const std::string grid = bytes({7, 2, 8, 3, 9, 0, 255});
    const std::string records = hex("05 00 01 00 03 00 00 00 00 00 00 00") + tileRecord(0, 2, 4) + tileRecord(4, 2, 1) +
                                tileRecord(6, 0, 2) + tileRecord(6, 0, 2) + tileRecord(6, 0, 2) + tileRecord(6, 0, 2);
    check({"comments, CRLF, duplicates, fall-back", "Raw2Tile", {"in", "out.tfd", "t.csv"},
        {{"in", grid}, {"t.csv", table}}, counts(5, 7), raw2TileBanner, 0, {{"out.tfd", defaultHeader + records}}});
}

// Each field keeps its low bits in the record: 70000 becomes 70 11, -1 becomes FF FF, and 300
// keeps only its low byte 2C. Codes are compared as whole integers, so 256 and -1 match neither 0
// nor 255, and those cells fall back to the last line. With no data lines every cell still gets a
// 12-byte record of zeros, and an empty grid gives no records.
TEST(Raw2Tile, TileTypeValuesAndCodes)
{
    auto one = [](const std::string& name, const std::string& table, const std::string& grid, int types,
                   const std::string& records) {
        return Case{name, "Raw2Tile", {"in", "out.tfd", "t.csv"}, {{"in", grid}, {"t.csv", table}},
            counts(types, static_cast<int>(grid.size())), raw2TileBanner, 0, {{"out.tfd", defaultHeader + records}}};
    };
    // One all-zero 12-byte record, as written for a cell when the table holds no data lines.
    const std::string zero(12, '\0');
    const Case cases[] = {
        one("values wider than the record keep their low bits", "70000,-1,300,a,b,1,0\n", bytes({1}), 1,
            hex("70 11 FF FF 2C 00 00 00 00 00 00 00")),
        one("a single tile type serves every code", "3,4,5,,,200,0", bytes({0, 200, 17}), 1,
            tileRecord(3, 4, 5) + tileRecord(3, 4, 5) + tileRecord(3, 4, 5)),
        // 256 and -1 would match 00 and FF if the code were cut to a byte.
        one("codes 256 and -1 never match a cell", "1,0,0,,,256,0\n2,0,0,,,-1,0\n3,0,0,,,5,0\n", bytes({0, 255}), 3,
            tileRecord(3, 0) + tileRecord(3, 0)),
        one("a code carried only by the last line", "1,0,0,,,1,0\n2,0,0,,,2,0\n", bytes({2, 1}), 2,
            tileRecord(2, 0) + tileRecord(1, 0)),
        one("empty table: zero records", "", bytes({1, 0}), 0, zero + zero),
        one("only comments: zero records", "#1,1,1,,,1,0\n#\n", bytes({1}), 0, zero),
        one("empty input", "1,1,1,,,1,0\n", "", 1, ""),
    };
    for (const auto& c : cases)
        check(c);
}

// With Vflip 0, width and height only go into the header: all 10 grid bytes become records for 3 x
// -2 and for the default 256 x 256 alike. CRLF lines are read, and WidthGridSpacingM 3000000000 is
// stored as that double. Keys left out keep their defaults of 256 and 2000.0.
TEST(Raw2Tile, HeaderFromSettingsAndPlainOrderIgnoresTheGeometry)
{
    const std::string ini = "[TargetHeader]\r\nWidth=3\r\nHeight=-2\r\nWidthGridSpacingM=3000000000\r\n"
                            "[TargetDataFormat]\r\nVflip=0\r\n";
    const std::string spacing3e9 = hex("00 00 00 C0 0B 5A E6 41");
    const std::string grid = bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 1});
    const Case cases[] = {
        gridCase("3 x -2, spacing 3000000000.0", ini, grid, le32({3, 0xFFFFFFFE}) + spacing3e9,
            {0, 1, 2, 3, 4, 5, 6, 7, 8, 1}),
        gridCase("no settings file: 256 x 256, 10 bytes give 10 records", "", grid, defaultHeader,
            {0, 1, 2, 3, 4, 5, 6, 7, 8, 1}),
        gridCase("missing keys keep their defaults", "[TargetHeader]\nHeight=4\n", bytes({2}), header(256, 4), {2}),
    };
    for (const auto& c : cases)
        check(c);
}

// With a nonzero Vflip the rows are written last to first, and bytes past width x height are not
// read. Once the input ends, each remaining cell repeats the last byte read, so 2 x 2 over 1 2 3
// gives 3 3 1 2. Cells reached before any byte is read carry 0, so 2 x 3 over 1 2 gives 0 0 0 0 1
// 2. A zero or negative height, or a zero width, writes no records.
TEST(Raw2Tile, FlippedOrderOnShortAndLongInputs)
{
    const Case cases[] = {
        gridCase("2 x 3: rows from last to first", settings(2, 3, 1), bytes({1, 2, 3, 4, 5, 6}), header(2, 3),
            {5, 6, 3, 4, 1, 2}),
        gridCase("bytes past width x height are not read", settings(2, 2, 7), bytes({1, 2, 3, 4, 5, 6}), header(2, 2),
            {3, 4, 1, 2}),
        gridCase(
            "past the end keeps the last byte read", settings(2, 2, 1), bytes({1, 2, 3}), header(2, 2), {3, 3, 1, 2}),
        gridCase("3 x 2, one byte of the last row", settings(3, 2, 1), bytes({1, 2, 3, 4}), header(3, 2),
            {4, 4, 4, 1, 2, 3}),
        gridCase("3 x 2, two bytes of the last row", settings(3, 2, 1), bytes({1, 2, 3, 4, 5}), header(3, 2),
            {4, 5, 5, 1, 2, 3}),
        gridCase("rows wholly past the end before any byte carry 0", settings(2, 3, 1), bytes({1, 2}), header(2, 3),
            {0, 0, 0, 0, 1, 2}),
        gridCase("empty input: every position carries 0", settings(2, 1, -1), "", header(2, 1), {0, 0}),
        gridCase("height 0", settings(2, 0, 1), bytes({1, 2}), header(2, 0), {}),
        gridCase("height -1", settings(2, -1, 1), bytes({1, 2}), header(2, -1), {}),
        gridCase("width 0", settings(0, 2, 1), bytes({1, 2}), header(0, 2), {}),
    };
    for (const auto& c : cases)
        check(c);
}

TEST(Raw2Tile, AtMost1024TileTypes)
{
    // Lines 0 to 1021 carry codes that no cell has; line 1022 carries code 5,
    // line 1023 is the fall-back. Comments take no position.
    std::string table;
    for (int i = 0; i < 1024; ++i) {
        table += std::to_string(i) + ",0,0,,t.tga," + std::to_string(i == 1022 ? 5 : 1000 + i) + ",0\n";
        if (i % 100 == 0)
            table += "# comment\n";
    }
    check({"1024 data lines are all taken", "Raw2Tile", {"in", "out.tfd", "t.csv"},
        {{"in", bytes({5, 6})}, {"t.csv", table + "# after the last\n"}}, counts(1024, 2), raw2TileBanner, 0,
        {{"out.tfd", defaultHeader + tileRecord(1022, 0) + tileRecord(1023, 0)}}});
    // A 1025th data line makes Raw2Tile stop with exit code 4, and nothing is expected beyond the
    // banner and the error.
    check({"a 1025th data line: no output, exit 4", "Raw2Tile", {"in", "out.tfd", "t.csv"},
        {{"in", bytes({5, 6})}, {"t.csv", table + "9,9,9,,,9,9\n"}}, "", raw2TileBanner + "Too many tiles, max 1024\n",
        4, {}});
}

// The pack table maps codes 1, 2, 3 and 9 to tiles 10 to 13, and the unpack table maps the tiles
// back, so plain order returns the 4 x 3 grid byte for byte. With Vflip 1 the rows 1 2 3 9, 9 3 2
// 1 and 1 1 2 3 come back last to first.
TEST(Raw2Tile, RoundTripThroughTile2RawGivesTheGridBack)
{
    const std::string packTable = "# tileN,rotation,detailType,unused,texture,code,unused\n"
                                  "10,0,1,,grass.tga,1,0\n11,1,2,,rock.tga,2,0\n12,-1,3,,sand.tga,3,0\n"
                                  "13,3,0,,water.tga,9,0\n";
    const std::string unpackTable = "4,3,2000\n10,0,x,1\n11,1,x,2\n12,-1,x,3\n13,3,x,9\n";
    const std::string grid = bytes({1, 2, 3, 9, 9, 3, 2, 1, 1, 1, 2, 3});
    const std::string ini = settings(4, 3, 0);

    // Run directly so the packed file can feed the Tile2Raw case; its exit code must be 0 before
    // the file is used.
    Result packed = run("Raw2Tile", {"grid.mps", "grid.tfd", "pack.csv"},
        {{"grid.mps", grid}, {"pack.csv", packTable}, {"RAW2TILE.INI", ini}});
    ASSERT_EQ(packed.code, 0) << packed.err;
    EXPECT_EQ(packed.out, counts(4, 12));
    check({"Tile2Raw unpacks what Raw2Tile packed", "Tile2Raw", {"grid.tfd", "back.mps", "unpack.csv"},
        {{"grid.tfd", packed.files["grid.tfd"]}, {"unpack.csv", unpackTable}},
        "3 tile types\n12 Tile entries created\n", tile2RawBanner, 0, {{"back.mps", grid}}});

    // Packed with rows flipped, the grid comes back mirrored top to bottom.
    Result flipped = run("Raw2Tile", {"grid.mps", "grid.tfd", "pack.csv"},
        {{"grid.mps", grid}, {"pack.csv", packTable}, {"RAW2TILE.INI", settings(4, 3, 1)}});
    ASSERT_EQ(flipped.code, 0) << flipped.err;
    check({"flipped rows come back mirrored", "Tile2Raw", {"grid.tfd", "back.mps", "unpack.csv"},
        {{"grid.tfd", flipped.files["grid.tfd"]}, {"unpack.csv", unpackTable}},
        "3 tile types\n12 Tile entries created\n", tile2RawBanner, 0,
        {{"back.mps", bytes({1, 1, 2, 3, 9, 3, 2, 1, 1, 2, 3, 9})}}});
}
