// Every file is a byte stream on every host: the bytes a text-mode stream
// would change (CR, LF, and 0x1A, which ends a text file on Windows) pass
// through reads, seeks and writes unchanged, and the settings file is found
// whatever the letter case of its name.
#include "blackbox/harness.hpp"

#include <gtest/gtest.h>

using namespace blackbox;

TEST(ByteStreams, LineEndAndEndOfFileBytesPassUnchanged)
{
    const std::string hgtMakeHeader = fieldHeader(256, 256, 500.0);
    const std::string tileMakeHeader = fieldHeader(1, 2, 2000.0);
    const std::string flippedSettings =
        "[SourceDataFormat]\r\nNumBytes=2\r\n[TargetDataFormat]\r\nNumBytes=2\r\nVflip=1\r\n";
    const std::string hfd2x2 = le32({2, 2}) + std::string(8, '\0') + le16({0x0A0D, 0x1A0A, 0x0D1A, 0x000A});
    const Case cases[] = {
        {"HgtMake: 0x1A inside the input, LF and CR in the output", "HgtMake", {"in", "o.hfd"},
            {{"in", le32({0x0A0D, 0x1A0A, 0x0D1A})}}, "3 Height entries created\n", hgtMakeBanner, 0,
            {{"o.hfd", hgtMakeHeader + le16({0x0A0D, 0x1A0A, 0x0D1A})}}},
        {"TileMake: CR LF table lines, a line holding 0x1A", "TileMake", {"t.csv", "o.tfd"},
            {{"t.csv", "1,2,0\r\n\x1a\r\n10,13\r\n"}}, "Hdr\n2 Tile entries created\n", tileMakeBanner, 0,
            {{"o.tfd", tileMakeHeader + std::string(12, '\0') + le16({10, 13}) + std::string(8, '\0')}}},
        {"Hgt2Raw: flipped rows read by seeking, settings file in lower case", "Hgt2Raw", {"in.hfd", "o.raw"},
            {{"in.hfd", hfd2x2}, {"hgt2raw.ini", flippedSettings}},
            "r: 1, mfactor:1.000000, buff:1\n4 Height entries created\n", hgt2RawBanner, 0,
            {{"o.raw", le16({0x0D1A, 0x000A, 0x0A0D, 0x1A0A})}}},
    };
    for (const auto& c : cases)
        check(c);
}
