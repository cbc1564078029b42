// gridPeek: the header in its readings, the data lines of a file of at least
// 271 bytes, and the number texts of the single and double readings.
#include "blackbox/harness.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

using namespace blackbox;

namespace {

// Gives the eight bytes of `v`'s bit pattern as two 32-bit words, low word first, so a case can
// place an exact double (NaN, an infinity or negative zero) at bytes 8 to 15 of a header.
std::string f64(double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return le32({static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)});
}

// Every gridPeek case reads one file named f.tfd. The expected text goes in `out`, only the banner
// is expected beside it, and the exit code is 0.
Case peek(const std::string& name, const std::string& file, const std::string& out)
{
    return {name, "gridPeek", {"f.tfd"}, {{"f.tfd", file}}, out, gridPeekBanner, 0, {}};
}

// The header lines for a 1 x 1 file whose bytes 8 to 15 hold `spacing`.
Case spacing(const std::string& name, double v, const std::string& hexLine, const std::string& single,
    const std::string& fixed, const std::string& scientific)
{
    // Width 1 and height 1 fill bytes 0 to 7 and the double fills bytes 8 to 15, so the file is
    // exactly 16 bytes, the shortest size gridPeek reads.
    return peek(name, le32({1, 1}) + f64(v),
        "Width: 1, Height: 1\nUnk:" + hexLine + "\nFloat GridSpacing: " + single +
            "\n\nDouble Float GridSpacing: " + fixed + "/" + scientific + "\n");
}

// Bytes 12 to 15 read alone as a single give 4.9765625, printed as 4.976562 because the tie at the
// seventh decimal goes to the even digit. All eight bytes read as a double give 2000.
const std::string tileMakeHeader = "Width: 256, Height: 256\n"
                                   "Unk: 00 00 00 00, GridSpacing: 00 40 9f 40\n"
                                   "Float GridSpacing: 4.976562\n"
                                   "\n"
                                   "Double Float GridSpacing: 2000.000000/2.000000e+03\n";

} // namespace

// Bytes 8 to 11 holding the single 1.0 pattern change only low mantissa bits of the double, so its
// fixed text moves to 2000.000242 while the scientific form still rounds to 2.000000e+03. Width
// and height print as signed 32-bit values: 0xFFFFFFFF as -1 and 0x80000000 as -2147483648.
TEST(GridPeek, HeaderLines)
{
    const std::string header256 = hex("00 01 00 00 00 01 00 00");
    const Case cases[] = {
        peek("TileMake header 256,256,0", header256 + hex("00 00 00 00 00 40 9F 40"), tileMakeHeader),
        peek("TileMake header 256,256,1", header256 + hex("00 00 80 3F 00 40 9F 40"),
            "Width: 256, Height: 256\n"
            "Unk: 00 00 80 3f, GridSpacing: 00 40 9f 40\n"
            "Float GridSpacing: 4.976562\n"
            "\n"
            "Double Float GridSpacing: 2000.000242/2.000000e+03\n"),
        peek("negative width and height, HgtMake spacing",
            le32({0xFFFFFFFF, 0x80000000}) + hex("00 00 00 00 00 40 7F 40"),
            "Width: -1, Height: -2147483648\n"
            "Unk: 00 00 00 00, GridSpacing: 00 40 7f 40\n"
            "Float GridSpacing: 3.988281\n"
            "\n"
            "Double Float GridSpacing: 500.000000/5.000000e+02\n"),
    };
    for (const auto& c : cases)
        check(c);
}

TEST(GridPeek, NumberTexts)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // The single reading takes bytes 12 to 15, the double's high word. For +infinity that word is
    // 0x7FF00000, whose nonzero mantissa makes a single NaN, hence +NAN. With 0xFF80000000000000
    // it is the other way round: a single -infinity but a finite double. The fixed text switches
    // to the %e form from magnitude 1e40 on, while a single near 6e37 prints in all its digits.
    // Ties at the sixth digit round to even, as 0.0234375 gives 0.023438 and 0.0078125 gives
    // 0.007812. The smallest subnormal needs a three-digit exponent.
    const Case cases[] = {
        spacing("+infinity", inf, " 00 00 00 00, GridSpacing: 00 00 f0 7f", "+NAN", "+INF", "+INF"),
        spacing("-infinity", -inf, " 00 00 00 00, GridSpacing: 00 00 f0 ff", "-NAN", "-INF", "-INF"),
        spacing("+not-a-number", nan, " 00 00 00 00, GridSpacing: 00 00 f8 7f", "+NAN", "+NAN", "+NAN"),
        spacing("-not-a-number", -nan, " 00 00 00 00, GridSpacing: 00 00 f8 ff", "-NAN", "-NAN", "-NAN"),
        spacing("single infinity", std::bit_cast<double>(std::uint64_t{0xFF80000000000000}),
            " 00 00 00 00, GridSpacing: 00 00 80 ff", "-INF", "-1.404448e+306", "-1.404448e+306"),
        spacing(
            "negative zero", -0.0, " 00 00 00 00, GridSpacing: 00 00 00 80", "-0.000000", "-0.000000", "-0.000000e+00"),
        spacing("1e300: %e form under %f", 1e300, " 9c 75 00 88, GridSpacing: 3c e4 37 7e",
            "61108445964240441135231770507360600064.000000", "1.000000e+300", "1.000000e+300"),
        spacing("-1e40: %e form from 1e40 on", -1e40, " a5 5c c3 f1, GridSpacing: 29 63 3d c8", "-193932.640625",
            "-1.000000e+40", "-1.000000e+40"),
        spacing("just below 1e40: all digits", 9.999999999999999e39, " a4 5c c3 f1, GridSpacing: 29 63 3d 48",
            "193932.640625", "9999999999999999094860208812374492184576.000000", "1.000000e+40"),
        spacing("3/128: a tie rounds to the even 8", 3.0 / 128, " 00 00 00 00, GridSpacing: 00 00 98 3f", "1.187500",
            "0.023438", "2.343750e-02"),
        spacing("1/128: a tie rounds to the even 2", 1.0 / 128, " 00 00 00 00, GridSpacing: 00 00 80 3f", "1.000000",
            "0.007812", "7.812500e-03"),
        spacing("%e tie rounds to even", 1234568.5, " 00 00 00 80, GridSpacing: 88 d6 32 41", "11.177376",
            "1234568.500000", "1.234568e+06"),
        spacing("smallest subnormal: three exponent digits", 5e-324, " 01 00 00 00, GridSpacing: 00 00 00 00",
            "0.000000", "0.000000", "4.940656e-324"),
    };
    for (const auto& c : cases)
        check(c);
}

// A file shorter than 271 bytes prints only the header lines. From 271 bytes on, one line gives
// the 16 bytes after the header in hex, and the next reads them as eight unsigned little-endian
// 16-bit values, so 258 shows as 02 01 and 0xFFFF as 65535.
TEST(GridPeek, DataLinesOnlyFrom271Bytes)
{
    // Places 2000.0 at bytes 8 to 15, giving the same spacing bytes as the TileMake header.
    const std::string header = le32({2, 2}) + f64(2000.0);
    const std::string headerLines = "Width: 2, Height: 2\n"
                                    "Unk: 00 00 00 00, GridSpacing: 00 40 9f 40\n"
                                    "Float GridSpacing: 4.976562\n"
                                    "\n"
                                    "Double Float GridSpacing: 2000.000000/2.000000e+03\n";
    const std::string hfdBody = le16({1, 2, 3, 258, 0xFFFF, 0, 0x1234, 0x8000});
    // Each tile record is 12 bytes, so the two records fill 24 of the 255 body bytes. The data
    // lines show only the first 16 bytes, which end inside the second record at ff ff and 09 00.
    const std::string tfdBody = tileRecord(5, 3, 7) + tileRecord(-1, 9);
    // 16 header bytes, 16 body bytes and 238 filler bytes make 270 bytes, one short of the limit;
    // 239 filler bytes reach 271.
    const Case cases[] = {
        peek("16 bytes: header lines only", header, headerLines),
        peek("270 bytes: header lines only", header + hfdBody + std::string(238, '\x11'), headerLines),
        peek("271 bytes: HFD heights 1, 2, 3, 258", header + hfdBody + std::string(239, '\x11'),
            headerLines + " 01  00  02  00  03  00  02  01  ff  ff  00  00  34  12  00  80 \n"
                          "    1       2       3     258    65535       0    4660    32768   \n"),
        peek("TFD record 5, 3, 7", header + tfdBody + std::string(255 - tfdBody.size(), '\0'),
            headerLines + " 05  00  03  00  07  00  00  00  00  00  00  00  ff  ff  09  00 \n"
                          "    5       3       7       0       0       0    65535       9   \n"),
    };
    for (const auto& c : cases)
        check(c);
}

// Files under 16 bytes, including empty ones, make gridPeek write "Cannot read" followed by the
// path exactly as given on the command line, print nothing else, and exit with code 2.
TEST(GridPeek, ShortFileCannotBeRead)
{
    check({"15 bytes", "gridPeek", {"./f.hfd"}, {{"f.hfd", std::string(15, '\x01')}}, "",
        gridPeekBanner + "Cannot read ./f.hfd\n", 2, {}});
    check({"empty file", "gridPeek", {"f.hfd"}, {{"f.hfd", ""}}, "", gridPeekBanner + "Cannot read f.hfd\n", 2, {}});
}
