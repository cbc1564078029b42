// TileMake: the header from the first line (column 3 as a single-precision
// number under the high half of 2000.0), one record per data line.
#include "blackbox/harness.hpp"

#include <gtest/gtest.h>

using namespace blackbox;

namespace {

// The count line is expected after a "Hdr" line.
std::string created(int n) { return "Hdr\n" + std::to_string(n) + " Tile entries created\n"; }

Case make(const std::string& name, const std::string& table, int records, const std::string& tfd)
{
    return {name, "TileMake", {"t.csv", "out.tfd"}, {{"t.csv", table}}, created(records), tileMakeBanner, 0,
        {{"out.tfd", tfd}}};
}

} // namespace

TEST(TileMake, HeaderBytesFromTheFirstLine)
{
    // Width and height are stored as little-endian 32-bit integers, here 256 and 256.
    const std::string w256h256 = hex("00 01 00 00 00 01 00 00");
    // Bytes 12 to 15 are fixed at 0x409F4000 and bytes 8 to 11 hold column 3 as a float's bits.
    // Only a 0 in column 3 therefore makes the eight bytes the double 2000.0.
    const std::string high = hex("00 40 9F 40");
    // Worked values: 1 is 0x3F800000 and 7 is 0x40E00000. 2^24 + 3 lies halfway between 2^24 + 2
    // and 2^24 + 4, so it rounds to the even mantissa, 2^24 + 4, stored as 0x4B800002. A header
    // beginning with '#' is still read as the header: "#1" parses as 0 and -2 as 0xFFFFFFFE.
    const Case cases[] = {
        make("column 3 is 0: grid spacing 2000.0", "256,256,0\n", 0, w256h256 + hex("00 00 00 00") + high),
        make("column 3 is 1", "256,256,1\n", 0, w256h256 + hex("00 00 80 3F") + high),
        make("column 3 empty", "256,256,\n", 0, w256h256 + hex("00 00 00 00") + high),
        make("column 3 is 2^24 + 1: rounds to 2^24", "256,256,16777217\n", 0, w256h256 + hex("00 00 80 4B") + high),
        make("column 3 is 2^24 + 3: ties to even", "256,256,16777219\n", 0, w256h256 + hex("02 00 80 4B") + high),
        make("column 3 is -1", "256,256,-1\n", 0, w256h256 + hex("00 00 80 BF") + high),
        make("columns after the third are not used", "256,256,7,9\r\n", 0, w256h256 + hex("00 00 E0 40") + high),
        make("CRLF ends column 3", "2,3,1\r\n", 0, le32({2, 3}) + hex("00 00 80 3F") + high),
        make("a header line beginning with '#'", "#1,-2,0\n#x\n", 0, le32({0, 0xFFFFFFFE}) + hex("00 00 00 00") + high),
        make("a header line without commas", "12\n", 0, le32({12, 0}) + hex("00 00 00 00") + high),
    };
    for (const auto& c : cases)
        check(c);
}

TEST(TileMake, OneRecordPerDataLine)
{
    const std::string head = "3,2,0\r\n";
    const std::string header = fieldHeader(3, 2, 2000.0);
    const std::string table = head + "5,\r\n"
                                     "# a comment, neither counted nor written\r\n"
                                     "65541,1\r\n"
                                     "-1,-2\r\n"
                                     " #4,1\r\n" // a blank before '#': a data line
                                     "3,4,99\r\n"
                                     "7,8"; // the last line needs no line end
    // 65541 keeps only its low 16 bits, which are 5. " #4" has no digits after its blank and gives
    // 0. Every record ends with 8 zero bytes. The comment line is neither counted nor written,
    // which leaves 6 records.
    const std::string records = tileRecord(5, 0) + hex("05 00 01 00") + std::string(8, '\0') +
                                hex("FF FF FE FF 00 00 00 00 00 00 00 00") + tileRecord(0, 1) + tileRecord(3, 4) +
                                tileRecord(7, 8);
    // The header's width x height does not limit the number of records. An empty line is a data
    // line and gives (0,0).
    const Case cases[] = {
        make("values, comments and CRLF", table, 6, header + records),
        make("more records than width x height", "1,1,0\n1,1\n2,2\n", 2,
            fieldHeader(1, 1, 2000.0) + tileRecord(1, 1) + tileRecord(2, 2)),
        make("header line only", "256,256,0", 0, hex("00 01 00 00 00 01 00 00 00 00 00 00 00 40 9F 40")),
        make("a blank line gives a zero record", "1,1,0\n\n", 1, fieldHeader(1, 1, 2000.0) + tileRecord(0, 0)),
    };
    for (const auto& c : cases)
        check(c);
}

TEST(TileMake, ReservedBytesStayZeroAcrossOutputBlocks)
{
    // 11,000 records fill more than one 128 KiB output block.
    std::string table = "1,1,1\n";
    std::string body;
    // The header "1,1,1" gives the float 1.0, stored as 00 00 80 3F. Each -i is stored as its low
    // 16 bits.
    for (int i = 0; i < 11000; ++i) {
        table += std::to_string(i) + "," + std::to_string(-i) + "\n";
        body += tileRecord(i, -i);
    }
    check(make("11000 data lines", table, 11000, hex("01 00 00 00 01 00 00 00 00 00 80 3F 00 40 9F 40") + body));
}

TEST(TileMake, DefaultFileNames)
{
    // With no arguments the program reads in.csv and writes out.tfd.
    check({"in.csv to out.tfd", "TileMake", {}, {{"in.csv", "1,2,0\n3,4\n"}}, created(1), tileMakeBanner, 0,
        {{"out.tfd", fieldHeader(1, 2, 2000.0) + tileRecord(3, 4)}}});
}

TEST(TileMake, EmptyTableIsAFailure)
{
    // An empty table gives exit 4 and no output file.
    check({"empty control table", "TileMake", {"t.csv", "out.tfd"}, {{"t.csv", ""}}, "",
        tileMakeBanner + "Cannot read input file!", 4, {}});
}
