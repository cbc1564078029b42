// The settings file as the three programs that read one find it: read once
// and whole, in any letter case of its name, and a file that is there but
// cannot be read ends the run before anything is written.
#include "blackbox/harness.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace blackbox;

namespace {

// A program that reads a settings file, set up for a run on "in".
struct Reader {
    std::string program;
    std::string banner;
    std::string settingsFile;
    std::vector<std::string> args;
    Files given;
};

const Reader readers[] = {
    {"Raw2Hgt", raw2HgtBanner, "RAW2HGT.INI", {"in", "out"}, {{"in", "1234"}}},
    {"Hgt2Raw", hgt2RawBanner, "HGT2RAW.INI", {"in", "out"}, {{"in", fieldHeader(1, 1, 0.0) + "1234"}}},
    {"Raw2Tile", raw2TileBanner, "RAW2TILE.INI", {"in", "out", "t.csv"},
        {{"in", "1234"}, {"t.csv", "5,1,3,a,b,7,0\n"}}},
};

// Wine finds names in its own way (without regard to case, links and FIFOs
// as Windows sees them): these cases are for the native programs.
bool underWine() { return std::getenv("FIELDKIT_RUN_PREFIX") != nullptr; }

} // namespace

TEST(ReadingSettings, FoundButUnreadableEndsTheRunBeforeAnythingIsWritten)
{
    if (underWine())
        GTEST_SKIP() << "native file kinds";
    struct Kind {
        std::string label;
        std::string make; // the command that makes the settings file, named last
        std::string runUnder;
    };
    const Kind kinds[] = {
        {"dangling symbolic link", "ln -s nowhere", ""},
        {"FIFO", "mkfifo", ""},
        // Root reads any file: the program then runs as nobody, in a
        // directory where it may make its output.
        {"no read permission", "chmod 777 . && install -m 000 /dev/null", asUnprivilegedUser()},
    };
    for (const auto& reader : readers) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(reader.program + ", " + kind.label);
            Result r = run(reader.program, reader.args, reader.given,
                {.before = kind.make + " " + reader.settingsFile, .runUnder = kind.runUnder});
            EXPECT_EQ(r.err, reader.banner + "Cannot read " + reader.settingsFile + "\n");
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.code, 4);
            EXPECT_TRUE(!r.files.contains("out") || r.files["out"].empty()) << "nothing written";
        }
    }
}

TEST(ReadingSettings, SeveralCaseVariantsTakeTheSmallestName)
{
    if (underWine())
        GTEST_SKIP() << "Windows names ignore case";
    check({"RAW2HGT.ini before Raw2hgt.INI before raw2hgt.ini", "Raw2Hgt", {"in", "out"},
        {{"in", ""}, {"raw2hgt.ini", "[TargetHeader]\nWidth=3\n"}, {"Raw2hgt.INI", "[TargetHeader]\nWidth=2\n"},
            {"RAW2HGT.ini", "[TargetHeader]\nWidth=1\n"}},
        "0 Height entries created\n", raw2HgtBanner, 0, {{"out", fieldHeader(1, 256, 0.0)}}});
}

TEST(ReadingSettings, LongFilesAndLinesAreReadWhole)
{
    // 128 KiB + 1 bytes, the last line without a line feed.
    const std::string head = "[TargetHeader]\n;";
    const std::string tail = "\nWidth=7";
    const std::string large = head + std::string(128 * 1024 + 1 - head.size() - tail.size(), 'c') + tail;
    const std::string blanks = "[TargetDataFormat]\nNumBytes=2\nConversionFactor=" + std::string(4077, ' ') + "0.5\n";
    const Case cases[] = {
        {"Width=7 at the end of 128 KiB + 1 bytes", "Raw2Tile", {"in", "out", "t.csv"},
            {{"in", ""}, {"t.csv", ""}, {"RAW2TILE.INI", large}}, "0 tile types\n0 Tile entries created\n",
            raw2TileBanner, 0, {{"out", fieldHeader(7, 256, 2000.0)}}},
        {"a factor after 4077 blanks", "Raw2Hgt", {"in", "out"}, {{"in", le16({1000})}, {"RAW2HGT.INI", blanks}},
            "1 Height entries created\n", raw2HgtBanner, 0, {{"out", fieldHeader(256, 256, 0.0) + le16({500})}}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(ReadingSettings, ALookupThatFailsIsACannotRead)
{
    if (underWine())
        GTEST_SKIP() << "POSIX directory permissions";
    // A directory this user may enter but not list hides whether a settings
    // file of another letter case is there. Root lists any directory: the
    // program then runs as nobody.
    const std::string asNobody = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.program);
        Result r = run(reader.program, reader.args, reader.given, {.before = "chmod 733 .", .runUnder = asNobody});
        EXPECT_EQ(r.err, reader.banner + "Cannot read " + reader.settingsFile + "\n");
        EXPECT_EQ(r.code, 4);
        EXPECT_FALSE(r.files.contains("out")) << "nothing written";
    }
}

TEST(ReadingSettings, AFileOverTheLimitIsACannotRead)
{
    const std::string head = "[TargetHeader]\nWidth=1\n;";
    auto settingsOf = [&](std::size_t bytes) { return head + std::string(bytes - head.size(), 'c'); };
    const Case cases[] = {
        {"1 MiB, the limit", "Raw2Hgt", {"in", "out"}, {{"in", ""}, {"RAW2HGT.INI", settingsOf(1 << 20)}},
            "0 Height entries created\n", raw2HgtBanner, 0, {{"out", fieldHeader(1, 256, 0.0)}}},
        {"1 MiB + 1", "Raw2Hgt", {"in", "out"}, {{"in", ""}, {"RAW2HGT.INI", settingsOf((1 << 20) + 1)}}, "",
            raw2HgtBanner + "Cannot read RAW2HGT.INI\n", 4, {}},
    };
    for (const auto& c : cases)
        check(c);
}
