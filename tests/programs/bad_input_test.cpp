// Bad input of every kind, given to every program: empty and 1-byte files,
// files of the other kind, random bytes, headers that claim huge grids, a
// directory or an unreadable file as a name, and random settings files and
// control tables. Every run must end with an exit code from 0 to 4, print
// only the lines and messages its program defines, and leave no file but
// its output.
#include "blackbox/harness.hpp"
#include "support/scratch_directory.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

using namespace blackbox;

namespace {

// A program set up to read one bad file, "in", beside whatever else it needs.
struct Program {
    std::string name;
    std::string banner;
    std::vector<std::string> args; // "in" is the bad file, "out" the output
    Files companions;
    std::string printed;     // what the standard output may hold, a regular expression
    std::size_t headerBytes; // the output's length is headerBytes + entryBytes x the count printed
    std::size_t entryBytes;
};

const std::string tileTable = "5,1,3,a,b.tga,7,0\n";
const std::string tile2RawTable = "h,h,h\n5,1,x,7\n";
const std::string countLine = R"(\d+ Height entries created\n)";
const std::string tileCounts = R"((-?\d+ tile types\n(\d+ Tile entries created\n)?)?)";

const std::vector<Program> programs = {
    {"HgtMake", hgtMakeBanner, {"in", "out", "3/2"}, {}, "(" + countLine + ")?", 16, 2},
    {"Raw2Hgt", raw2HgtBanner, {"in", "out"}, {}, "(" + countLine + ")?", 16, 2},
    {"Hgt2Raw", hgt2RawBanner, {"in", "out"}, {}, R"(r: \d+, mfactor:[-\d.inf]+, buff:[^\n]*\n()" + countLine + ")?", 0,
        2},
    {"Raw2Tile", raw2TileBanner, {"in", "out", "t.csv"}, {{"t.csv", tileTable}}, tileCounts, 16, 12},
    {"Tile2Raw", tile2RawBanner, {"in", "out", "t.csv"}, {{"t.csv", tile2RawTable}}, tileCounts, 0, 1},
    {"TileMake", tileMakeBanner, {"in", "out"}, {}, R"((Hdr\n(\d+ Tile entries created\n)?)?)", 16, 12},
    {"gridPeek", gridPeekBanner, {"in"}, {},
        R"((Width: -?\d+, Height: -?\d+\nUnk:( [0-9a-f]{2}){4}, GridSpacing:( [0-9a-f]{2}){4}\n)"
        R"(Float GridSpacing: \S+\n\nDouble Float GridSpacing: \S+/\S+\n)"
        R"((( [0-9a-f]{2} ){16}\n( [ \d]{3}\d+   ){8}\n)?)?)",
        0, 0},
};

// The messages any program may end with, after its banner.
const std::regex messages(R"(((Cannot (open|read|write) [^\n]*|Too many tiles, max \d+|Bad (setting|factor) [^\n]*)\n)"
                          R"(|\d+ values outside -?\d+ to \d+ were (stored modulo \d+|clamped)\n)"
                          R"(|Cannot read input file!)*)");

std::string randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(byte(generator));
    return s;
}

std::string header(std::uint32_t width, std::uint32_t height) { return le32({width, height}) + std::string(8, '\0'); }

// Runs the program on `in` (and any other files) and checks that it ended
// as its rules allow; returns the result for further checks.
Result runSane(const Program& p, const std::string& label, const std::string& in, const Files& others = {})
{
    SCOPED_TRACE(p.name + ": " + label);
    Files given = p.companions;
    given["in"] = in;
    for (const auto& [name, data] : others)
        given[name] = data;
    Result r = run(p.name, p.args, given);

    EXPECT_GE(r.code, 0) << "ended by a signal";
    EXPECT_LE(r.code, 4);
    EXPECT_EQ(r.err.rfind(p.banner, 0), 0u) << r.err;
    EXPECT_TRUE(std::regex_match(r.err.substr(std::min(p.banner.size(), r.err.size())), messages)) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex(p.printed))) << r.out;

    for (const auto& [name, data] : r.files)
        if (name != "out") {
            EXPECT_TRUE(given.contains(name) && given[name] == data) << "file " << name;
        }
    std::smatch count;
    const std::regex lastCount(R"((\d+) (Height|Tile) entries created\n$)");
    if (p.entryBytes > 0 && r.code == 0 && std::regex_search(r.out, count, lastCount)) {
        EXPECT_EQ(r.files["out"].size(), p.headerBytes + p.entryBytes * std::stoull(count[1])) << "output length";
    }
    return r;
}

// A file outside the scratch directory that cannot be read, in a directory
// anyone may pass through; readable() when this user can read it anyway
// (root).
class UnreadableFile {
public:
    UnreadableFile()
    {
        std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all |
                                                      std::filesystem::perms::group_exec |
                                                      std::filesystem::perms::others_exec);
        std::ofstream(name()) << "1,2,3\n";
        std::filesystem::permissions(name(), std::filesystem::perms::none);
        if (std::FILE* f = std::fopen(name().c_str(), "rb")) {
            std::fclose(f);
            readable_ = true;
        }
    }
    bool readable() const { return readable_; }
    std::string name() const { return (dir_.path() / "unreadable").string(); }

private:
    ScratchDirectory dir_{"unreadable"};
    bool readable_ = false;
};

} // namespace

TEST(BadInput, EveryProgramEndsCleanlyOnFilesOfEveryKind)
{
    const std::string hfd = header(4, 2) + le16({1, 2, 3, 258, 9, 8, 7, 6});
    const std::string tfd =
        header(2, 1) + hex("05 00 01 00 03 00 00 00 00 00 00 00 FF FF FF FF 00 00 00 00 00 00 00 00");
    const std::string random = randomBytes(4096, 2003);
    for (const auto& p : programs) {
        runSane(p, "empty file", "");
        runSane(p, "1-byte file", "\x01");
        runSane(p, "HFD", hfd);
        runSane(p, "TFD", tfd);
        runSane(p, "raw tile grid", "\x07\x05\x07\x07\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d");
        EXPECT_EQ(runSane(p, "random bytes", random).code, 0) << p.name;
        runSane(p, "a header of 2^31 - 1 by 2^31 - 1", header(0x7FFFFFFF, 0x7FFFFFFF) + le16({1, 2}));
    }
}

TEST(BadInput, RandomSettingsFilesAndControlTablesEndCleanly)
{
    const std::string settings = randomBytes(2048, 2004);
    const std::string input = randomBytes(300, 2005);
    for (const auto& p : programs) {
        if (p.name == "Raw2Hgt" || p.name == "Hgt2Raw" || p.name == "Raw2Tile") {
            // Random bytes hold no section: every setting keeps its default.
            const std::string file = p.name == "Raw2Hgt"   ? "RAW2HGT.INI"
                                     : p.name == "Hgt2Raw" ? "HGT2RAW.INI"
                                                           : "RAW2TILE.INI";
            Result withSettings = runSane(p, "random settings file", input, {{file, settings}});
            Result without = runSane(p, "no settings file", input);
            EXPECT_EQ(withSettings.out, without.out) << p.name;
            EXPECT_EQ(withSettings.files["out"], without.files["out"]) << p.name;
        }
        if (p.companions.contains("t.csv")) {
            EXPECT_EQ(runSane(p, "random control table", input, {{"t.csv", randomBytes(4096, 2006)}}).code, 0);
        }
    }
}

TEST(BadInput, DirectoryAsANameCannotBeOpened)
{
    for (const auto& p : programs) {
        auto args = p.args;
        args[0] = ".";
        check({p.name, p.name, args, p.companions, "", p.banner + "Cannot open .\n  Is a directory\n", 2, {}});
    }
    for (const std::string& program : {std::string("Raw2Tile"), std::string("Tile2Raw")})
        check({program + " with a directory as control table", program, {"in", "out", "."}, {{"in", ""}}, "",
            (program == "Raw2Tile" ? raw2TileBanner : tile2RawBanner) + "Cannot open .\n  Is a directory\n", 3, {}});
}

TEST(BadInput, UnreadableFileCannotBeOpened)
{
    const UnreadableFile unreadable;
    // Root reads any file: the programs then run as nobody, except under
    // wine, whose prefix is root's.
    const std::string runUnder = windowsBuild() ? "" : asUnprivilegedUser();
    if (unreadable.readable() && runUnder.empty())
        GTEST_SKIP() << "files without read permission are readable for this user (root)";
    for (const auto& p : programs) {
        auto args = p.args;
        args[0] = unreadable.name();
        check({p.name, p.name, args, p.companions, "",
            p.banner + "Cannot open " + unreadable.name() + "\n  Permission denied\n", 2, {}, {.runUnder = runUnder}});
    }
}

TEST(BadInput, HeadersClaimingHugeGridsInBothOrders)
{
    const std::string huge = header(0x7FFFFFFF, 0x7FFFFFFF);
    const std::string flip = "[TargetDataFormat]\nVflip=1\n";
    const std::string hugeSettings = "[TargetHeader]\nWidth=2147483647\nHeight=2147483647\n";
    const std::string cannotWrite = "Cannot write /dev/full\n";
    const std::string r1 = "r: 1, mfactor:1.000000, buff:1\n";
    const Case cases[] = {
        // Flipped order visits all width x height positions, past the end of
        // the input too: a full disk ends the run.
        {"Hgt2Raw flipped", "Hgt2Raw", {"in", "/dev/full"}, {{"in", huge + le16({1, 2})}, {"HGT2RAW.INI", flip}}, r1,
            hgt2RawBanner + cannotWrite, 4, {}},
        {"Raw2Hgt flipped", "Raw2Hgt", {"in", "/dev/full"}, {{"in", le32({1})}, {"RAW2HGT.INI", hugeSettings + flip}},
            "", raw2HgtBanner + cannotWrite, 4, {}},
        {"Raw2Tile flipped", "Raw2Tile", {"in", "/dev/full", "t.csv"},
            {{"in", "\x07"}, {"t.csv", tileTable}, {"RAW2TILE.INI", hugeSettings + flip}}, "1 tile types\n",
            raw2TileBanner + cannotWrite, 4, {}},
        // Nothing to write: the positions are counted at once.
        {"Hgt2Raw flipped, 0-byte output samples", "Hgt2Raw", {"in", "out"},
            {{"in", huge}, {"HGT2RAW.INI", flip + "NumBytes=0\n"}}, r1 + "4611686014132420609 Height entries created\n",
            hgt2RawBanner, 0, {{"out", ""}}},
        // No positions at all when one side is negative.
        {"Raw2Hgt flipped, width -1", "Raw2Hgt", {"in", "out"},
            {{"in", le32({1})}, {"RAW2HGT.INI", "[TargetHeader]\nWidth=-1\nHeight=2147483647\n" + flip}},
            "0 Height entries created\n", raw2HgtBanner, 0,
            {{"out", hex("FF FF FF FF FF FF FF 7F 00 00 00 00 00 00 00 00")}}},
        // Plain order reads what the file holds, whatever the header says.
        {"Hgt2Raw plain", "Hgt2Raw", {"in", "out"}, {{"in", huge + le16({1, 2})}}, r1 + "1 Height entries created\n",
            hgt2RawBanner + wrapped(1), 0, {{"out", le16({1})}}},
        {"Raw2Tile plain", "Raw2Tile", {"in", "out", "t.csv"},
            {{"in", "\x07"}, {"t.csv", tileTable}, {"RAW2TILE.INI", hugeSettings}},
            "1 tile types\n1 Tile entries created\n", raw2TileBanner, 0,
            {{"out", hex("FF FF FF 7F FF FF FF 7F 00 00 00 00 00 40 9F 40 05 00 01 00 03 00 00 00 00 00 00 00")}}},
        {"Tile2Raw", "Tile2Raw", {"in", "out", "t.csv"},
            {{"in", huge + hex("05 00 01 00 00 00 00 00 00 00 00 00")}, {"t.csv", tile2RawTable}},
            "0 tile types\n1 Tile entries created\n", tile2RawBanner, 0, {{"out", "\x07"}}},
        {"TileMake", "TileMake", {"t.csv", "out"}, {{"t.csv", "2147483647,-2147483648,0\n"}},
            "Hdr\n0 Tile entries created\n", tileMakeBanner, 0,
            {{"out", hex("FF FF FF 7F 00 00 00 80 00 00 00 00 00 40 9F 40")}}},
        {"gridPeek", "gridPeek", {"in"}, {{"in", huge}},
            "Width: 2147483647, Height: 2147483647\nUnk: 00 00 00 00, GridSpacing: 00 00 00 00\n"
            "Float GridSpacing: 0.000000\n\nDouble Float GridSpacing: 0.000000/0.000000e+00\n",
            gridPeekBanner, 0, {}},
    };
    for (const auto& c : cases)
        check(c);
}
