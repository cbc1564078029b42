// Fault sweep: every program runs once clean under the fault-injection
// library, which tells how many file calls of each kind the run makes; then
// once for every one of those calls with that call failing. Whatever fails, a
// run either completes exactly as the clean run did, or it ends with exit 2,
// 3 or 4 and a message, leaving every file in its directory as it was: the
// old output byte for byte (or still absent) and no temporary file.
#include "fault/runner.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

using namespace blackbox;
using namespace fault;

namespace {

struct SweepCase {
    std::string name;
    Command command; // its files: inputs, settings, control tables and the old output
};

// The names of the files that differ between two directory listings.
std::string differingFiles(const Files& expected, const Files& found)
{
    std::set<std::string> names;
    for (const auto& [name, data] : expected)
        if (!found.contains(name) || found.at(name) != data)
            names.insert(name);
    for (const auto& [name, data] : found)
        if (!expected.contains(name))
            names.insert(name);
    std::string text;
    for (const auto& n : names)
        text += " " + n;
    return text;
}

// The last line of a text, for short messages.
std::string lastLine(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.substr(text.rfind('\n') + 1); // npos + 1 is 0
}

// What is wrong with a faulty run, or "" when it keeps the invariant.
std::string breach(const Files& before, const Outcome& clean, const Outcome& r)
{
    if (r.code == 0) {
        if (r.out != clean.out)
            return "exit 0 with other standard output";
        if (r.files != clean.files)
            return "exit 0, files differ:" + differingFiles(clean.files, r.files);
        return "";
    }
    if (r.code < 2 || r.code > 4)
        return "exit code " + std::to_string(r.code);
    if (!r.err.ends_with("\n") || r.err.find("Cannot ") == std::string::npos)
        return "exit " + std::to_string(r.code) + " without a message";
    if (r.files != before)
        return "exit " + std::to_string(r.code) + ", files changed:" + differingFiles(before, r.files);
    return "";
}

// The faults tried on every call of a kind.
const std::vector<Fault> faultsPerCall = {
    {"open", 0, "EIO"},
    {"open", 0, "ENOSPC"},
    {"open", 0, "EACCES"},
    {"read", 0, "EIO"},
    {"write", 0, "ENOSPC"},
    {"write", 0, "ENOSPC", true},
    {"seek", 0, "EIO"},
    {"flush", 0, "EIO"},
    {"close", 0, "EIO"},
    {"rename", 0, "EIO"},
};

const std::string oldOutput = "old output, to be kept by every failed run\n";

// 2 x 2 samples of 4 bytes; a settings file with the given extra lines.
const std::string raw2x2 = le32({1, 2, 3, 70000});
std::string raw2HgtSettings(const std::string& format)
{
    return "[TargetHeader]\nWidth=2\nHeight=2\nHeightGridSpacingM=30\n[TargetDataFormat]\nConversionFactor=0.5\n" +
           format;
}
const std::string hfd2x2 = fieldHeader(2, 2, 30.0) + le16({1, 2, 3, 4});
const std::string tileTable = "# tileN,rotation,detailType,unused,texture,code,unused\n"
                              "5,1,3,a,b.tga,7,0\n"
                              "6,0,2,a,b.tga,9,0\n";
const std::string unpackTable = "h,h,h\n5,1,x,7\n6,0,x,9\n";
const std::string tfd3x2 = le32({3, 2}) + fieldHeader(0, 0, 2000.0).substr(8) + tileRecord(5, 1, 3) +
                           tileRecord(6, 0, 2) + tileRecord(5, 1, 3) + tileRecord(1, 1) + tileRecord(6, 0) +
                           tileRecord(5, 1);

// Inputs of more than one block of reading and writing (128 KiB), so that
// reads and writes fail in the middle of the data too.
std::string repeated(const std::string& unit, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += unit;
    return s;
}
const std::string raw80000 = repeated(le32({1, 2, 3, 70000}), 20000);
const std::string tfd12000 = le32({100, 120}) + fieldHeader(0, 0, 2000.0).substr(8) +
                             repeated(tileRecord(5, 1, 3) + tileRecord(6, 0, 2) + tileRecord(1, 1), 4000);

const std::vector<SweepCase> sweepCases = {
    {"HgtMake", {"HgtMake", {"in", "out.hfd", "3"}, {{"in", raw2x2}, {"out.hfd", oldOutput}}}},
    {"Raw2Hgt",
        {"Raw2Hgt", {"in", "out.hfd"}, {{"in", raw2x2}, {"RAW2HGT.INI", raw2HgtSettings("")}, {"out.hfd", oldOutput}}}},
    {"Raw2Hgt, Vflip=1", {"Raw2Hgt", {"in", "out.hfd"},
                             {{"in", raw2x2}, {"RAW2HGT.INI", raw2HgtSettings("Vflip=1\n")}, {"out.hfd", oldOutput}}}},
    {"Hgt2Raw, Vflip=1, new output",
        {"Hgt2Raw", {"in.hfd", "out.raw"},
            {{"in.hfd", hfd2x2}, {"HGT2RAW.INI", "[SourceDataFormat]\nNumBytes=2\n[TargetDataFormat]\nVflip=1\n"}}}},
    {"Raw2Tile, Vflip=1", {"Raw2Tile", {"in", "out.tfd", "t.csv"},
                              {{"in", bytes({7, 9, 7, 1, 9, 7})}, {"t.csv", tileTable},
                                  {"RAW2TILE.INI", "[TargetHeader]\nWidth=3\nHeight=2\n[TargetDataFormat]\nVflip=1\n"},
                                  {"out.tfd", oldOutput}}}},
    {"Tile2Raw", {"Tile2Raw", {"in.tfd", "out.mps", "t.csv"},
                     {{"in.tfd", tfd3x2}, {"t.csv", unpackTable}, {"out.mps", oldOutput}}}},
    {"TileMake",
        {"TileMake", {"t.csv", "out.tfd"}, {{"t.csv", "3,2,0\n5,1\n# c\n6,0\n1,1\n"}, {"out.tfd", oldOutput}}}},
    {"gridPeek", {"gridPeek", {"f.tfd"}, {{"f.tfd", tfd3x2}}}},
    {"Raw2Hgt, 3 blocks in, 2 out", {"Raw2Hgt", {"in", "out.hfd"}, {{"in", raw80000}, {"out.hfd", oldOutput}}}},
    {"Tile2Raw, 2 blocks in", {"Tile2Raw", {"in.tfd", "out.mps", "t.csv"},
                                  {{"in.tfd", tfd12000}, {"t.csv", unpackTable}, {"out.mps", oldOutput}}}},
};

TEST(FaultSweep, EveryFileCallOfEveryProgramFails)
{
    long runs = 0;
    long faults = 0;
    std::set<std::string> programs;
    for (const auto& c : sweepCases) {
        SCOPED_TRACE(c.name);
        const Outcome clean = run(c.command);
        ++runs;
        ASSERT_EQ(clean.code, 0) << clean.err;
        ASSERT_FALSE(clean.calls.empty()) << "the fault-injection library was not loaded";
        programs.insert(c.command.program);

        std::vector<std::string> breaches;
        for (Fault fault : faultsPerCall) {
            for (fault.call = 1; fault.call <= countOf(clean, fault.kind); ++fault.call) {
                const Outcome r = run(c.command, fault);
                ++runs;
                if (!faultInjected(r))
                    breaches.push_back(describe(fault) + ": not injected");
                else
                    ++faults;
                if (auto what = breach(c.command.given, clean, r); !what.empty())
                    breaches.push_back(describe(fault) + ": " + what + "; stderr: " + lastLine(r.err));
            }
        }
        std::string list;
        for (const auto& b : breaches)
            list += "\n  " + b;
        EXPECT_TRUE(breaches.empty()) << breaches.size() << " runs broke the rule:" << list;
    }
    std::printf("fault sweep: %ld runs, %ld faults injected, %zu programs\n", runs, faults, programs.size());
}

} // namespace
