// Tile2Raw: header line, first-match lookup on (tileN, rotation) with the last
// data line as fall-back, complete records only, the limit of 8192 data lines.
#include "blackbox/harness.hpp"

#include <gtest/gtest.h>

using namespace blackbox;

namespace {

// The TFD header is read and ignored; these bytes announce 256 x 256.
const std::string tfdHeader = fieldHeader(256, 256, 2000.0);

// The "tile types" figure is the data-line count less one: seven data lines print 6, a header line
// alone prints -1, and 8192 data lines print 8191.
std::string counts(int types, int records)
{
    return std::to_string(types) + " tile types\n" + std::to_string(records) + " Tile entries created\n";
}

// Each complete record gives one output byte, so the expected grid's length is also the reported
// entry count.
Case unpack(
    const std::string& name, const std::string& table, const std::string& tfd, int types, const std::string& grid)
{
    return {name, "Tile2Raw", {"in.tfd", "out.mps", "t.csv"}, {{"in.tfd", tfd}, {"t.csv", table}},
        counts(types, static_cast<int>(grid.size())), tile2RawBanner, 0, {{"out.mps", grid}}};
}

} // namespace

TEST(Tile2Raw, FirstMatchingLineElseTheLastDataLine)
{
    const std::string table = "256,256,2000\r\n"
                              "1,0,x,10\r\n"
                              "# 2,0,x,99 is a comment\r\n"
                              "2,0,x,20\r\n"
                              "2,0,x,21\r\n"     // same keys as above: never chosen
                              "-1,-2,x,30\r\n"   // matches the record bytes FF FF FE FF
                              "65535,0,x,31\r\n" // never matches FF FF
                              "3,1,x,300,more,fields\r\n"
                              "9,9,x,-1\r\n"; // the last line: the fall-back
    // Traced by record: (2,0) hits the first 2,0 line and gives 20. (-1,0), (1,1) and (9,9) fall
    // back to the last line, whose -1 is stored as FF. (3,1) gives 300, whose low byte is 2C.
    // tileN 0x10001 is read as 16 bits, so it is 1 and matches 1,0 for 10.
    const std::string tfd = tfdHeader + tileRecord(2, 0, 7) + tileRecord(1, 0) + tileRecord(-1, -2) +
                            tileRecord(-1, 0) + tileRecord(3, 1) + tileRecord(1, 1) + tileRecord(9, 9) +
                            tileRecord(0x10001, 0);
    check(unpack(
        "comments, CRLF, duplicates, sign, fall-back", table, tfd, 6, bytes({20, 10, 30, 0xFF, 0x2C, 0xFF, 0xFF, 10})));
}

TEST(Tile2Raw, ShortTablesAndHeaderLines)
{
    const std::string tfd3 = tfdHeader + tileRecord(1, 0) + tileRecord(2, 0) + tileRecord(3, 0);
    // The first line is always the header and never a data line, even when it begins with '#';
    // only after it does '#' mark a comment. With the header alone every record becomes 0.
    // Otherwise the last data line serves any record left unmatched, so ",,,8" matches (0,0) and
    // "5,5,," gives 0.
    const Case cases[] = {
        unpack("header line only: every record becomes 0", "1,1,1\n", tfd3, -1, bytes({0, 0, 0})),
        unpack("a single data line serves every record", "1,1,1\n2,0,x,7\n", tfd3, 0, bytes({7, 7, 7})),
        unpack("a header line beginning with '#'", "#h,h,h\n1,0,x,5\n3,0,x,6\n", tfd3, 1, bytes({5, 6, 6})),
        unpack("'#' after it still marks a comment", "#h,h,h\n#1,0,x,5\n3,0,x,6\n", tfd3, 0, bytes({6, 6, 6})),
        unpack("empty fields give 0", "h,h,h\n,,,8\n5,5,,\n", tfdHeader + tileRecord(0, 0) + tileRecord(5, 5), 1,
            bytes({8, 0})),
        unpack("last data line without line end", "h,h,h\n1,0,x,5\n3,0,x,6", tfd3, 1, bytes({5, 6, 6})),
    };
    for (const auto& c : cases)
        check(c);
}

TEST(Tile2Raw, OnlyCompleteRecordsCount)
{
    // Records are 12 bytes long after a 16-byte header. A trailing piece shorter than 12 bytes is
    // neither converted nor counted. With 0,0 as the fall-back line, only record (1,0) gives
    // something other than 99.
    std::string ten = tfdHeader;
    for (int i = 0; i < 10; ++i)
        ten += tileRecord(i, 0);
    const std::string table = "h,h,h\n1,0,x,11\n0,0,x,99\n";
    const Case cases[] = {
        unpack("10 records and 5 bytes", table, ten + std::string(5, '\x01'), 1,
            bytes({99, 11, 99, 99, 99, 99, 99, 99, 99, 99})),
        unpack("a header of 16 bytes alone", table, tfdHeader, 1, ""),
        unpack("shorter than a header", table, std::string(15, '\x01'), 1, ""),
        unpack("a header and 11 bytes", table, tfdHeader + tileRecord(1, 0).substr(0, 11), 1, ""),
    };
    for (const auto& c : cases)
        check(c);
}

TEST(Tile2Raw, EmptyTableIsAFailure)
{
    // An empty table leaves no output file and gives exit 4 with the read error after the banner.
    check({"empty control table", "Tile2Raw", {"in.tfd", "out.mps", "t.csv"},
        {{"in.tfd", tfdHeader + tileRecord(1, 0)}, {"t.csv", ""}}, "", tile2RawBanner + "Cannot read input file!", 4,
        {}});
}

TEST(Tile2Raw, AtMost8192DataLines)
{
    // Line i maps (i, 0) to the low byte of i; line 8191 is the fall-back.
    std::string table = "h,h,h\n";
    for (int i = 0; i < 8192; ++i) {
        table += std::to_string(i) + ",0,x," + std::to_string(i) + "\n";
        // Comment lines between data lines do not count toward the limit of 8192.
        if (i % 1000 == 0)
            table += "# comment\n";
    }
    // (8190,0) gives 0xFE. (8191,0) sits on the fall-back line and (1,1) matches nothing, so both
    // give 0xFF.
    const std::string tfd = tfdHeader + tileRecord(8190, 0) + tileRecord(8191, 0) + tileRecord(1, 1);
    check(unpack("8192 data lines are all taken", table + "# after the last\n", tfd, 8191,
        bytes({8190 & 0xFF, 8191 & 0xFF, 8191 & 0xFF})));
    // One more data line makes 8193, and the run is refused with exit 4 and no output file. The
    // trailing comment in the accepted table did not count as a data line.
    check({"an 8193rd data line: no output, exit 4", "Tile2Raw", {"in.tfd", "out.mps", "t.csv"},
        {{"in.tfd", tfd}, {"t.csv", table + "1,1,x,1\n"}}, "", tile2RawBanner + "Too many tiles, max 8192\n", 4, {}});
}
