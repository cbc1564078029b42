// Fault sweep: every program and every entry point (a conversion,
// --settings, --help, --version) runs once clean under the fault-injection
// library, which tells how many library calls of each kind the run makes and
// on which file; then once for every one of those calls with that call
// failing. Whatever fails, a run either completes exactly as the clean run
// did, or it ends with the exit code and the message of what failed
// ("Cannot write out.hfd" for a failed rename, "Out of memory" for an
// allocation), leaving every file in its directory as it was: the old output
// byte for byte (or still absent) and no temporary file.
#include "fault/runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>

using namespace blackbox;
using namespace fault;

namespace {

struct SweepCase {
    std::string name;
    Command command;        // its files: inputs, settings, control tables and the old output
    std::string output{};   // the output's name, if the run writes one
    std::string settings{}; // the settings file it reads, if any
    std::string table{};    // a control table that gives exit 3 when it cannot be opened
    std::string beside{};   // a second output, written beside the first (a legend)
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

// The last message of a run's standard error: its last line, or for
// "Cannot open", which the system's reason follows on an indented line, the
// line before that reason (which must be there).
std::string lastMessage(const std::string& err)
{
    std::string last = lastLine(err);
    if (!last.starts_with("  "))
        return last;
    const std::string message = lastLine(err.substr(0, err.size() - last.size() - 1));
    return message.starts_with("Cannot open ") && last.size() > 2 ? message : last;
}

// What a run that fails says and returns.
struct Failure {
    int code;
    std::string message; // the last line on the standard error stream
};

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The file a logged call worked on, and the call's kind.
struct Call {
    std::string kind;
    std::string file;
};

// The faulty call of a run's log; an allocation stands for the call it was
// made in, whose failure it becomes.
Call faultyCall(const Outcome& r)
{
    for (const auto& line : r.calls) {
        if (!line.ends_with(" fault"))
            continue;
        std::istringstream words(line);
        Call call;
        std::string access;
        words >> call.kind >> access >> call.file;
        if (const auto colon = call.file.find(':'); call.kind == "alloc" && colon != std::string::npos)
            call = {call.file.substr(0, colon), call.file.substr(colon + 1)};
        return call;
    }
    return {};
}

// What a run must say when `call` fails and the run cannot complete.
std::optional<Failure> expectedFailure(const SweepCase& c, const Call& call)
{
    const std::string& program = c.command.program;
    const bool isTemporary = call.file.starts_with("." + program + "-") && call.file.ends_with(".tmp");
    // The settings file, found in any letter case; a directory that cannot
    // be listed hides it under the name the program gives.
    if (!c.settings.empty() && call.kind == "dir")
        return Failure{4, "Cannot read " + c.settings};
    if (!c.settings.empty() && equalIgnoringCase(call.file, c.settings))
        return Failure{4, "Cannot read " + call.file};
    if (call.kind == "alloc")
        return Failure{4, "Out of memory"};
    if (!c.output.empty() && (call.file == c.output || isTemporary || call.file == ".")) {
        if (call.kind == "open" || call.kind == "stat")
            return Failure{2, "Cannot open " + c.output};
        return Failure{4, "Cannot write " + c.output};
    }
    if (call.file == "stdout")
        return Failure{4, "Cannot write standard output"};
    const auto& args = c.command.args;
    if (std::find(args.begin(), args.end(), call.file) == args.end())
        return std::nullopt;
    if (call.kind == "open")
        return Failure{call.file == c.table ? 3 : 2, "Cannot open " + call.file};
    return Failure{program == "gridPeek" ? 2 : 4, "Cannot read " + call.file};
}

// What a run must say when `call` fails and the run cannot complete: one
// of these (a temporary file, or the directory, of either of two outputs
// stands for both).
std::vector<Failure> expectedFailures(const SweepCase& c, const Call& call)
{
    auto ofOutput = [&](const std::string& output) {
        return call.kind == "open" || call.kind == "stat" ? Failure{2, "Cannot open " + output}
                                                          : Failure{4, "Cannot write " + output};
    };
    const bool isTemporary = call.file.starts_with("." + c.command.program + "-") && call.file.ends_with(".tmp");
    if (!c.beside.empty() && call.kind != "alloc") {
        if (call.file == c.beside)
            return {ofOutput(c.beside)};
        if (isTemporary || call.file == ".")
            return {ofOutput(c.output), ofOutput(c.beside)};
    }
    if (const auto one = expectedFailure(c, call))
        return {*one};
    return {};
}

// Two outputs are put in place by exchanging each with its old file, which
// is removed once both are: when that removal fails, the run has completed,
// and the old file stays under the temporary name. True for that outcome.
bool oldFileLeftBeside(const SweepCase& c, const Outcome& clean, const Outcome& r)
{
    if (c.beside.empty() || faultyCall(r).kind != "unlink" || r.files.size() != clean.files.size() + 1)
        return false;
    const Call call = faultyCall(r);
    Files without = r.files;
    const auto left = without.find(call.file);
    if (left == without.end() || !call.file.starts_with("." + c.command.program + "-"))
        return false;
    const bool old = left->second == c.command.given.at(c.output) || left->second == c.command.given.at(c.beside);
    without.erase(left);
    return old && without == clean.files;
}

// What is wrong with a faulty run, or "" when it keeps the invariant.
std::string breach(const SweepCase& c, const Outcome& clean, const Outcome& r)
{
    const Files& before = c.command.given;
    if (r.code == 0) {
        if (r.out != clean.out)
            return "exit 0 with other standard output";
        if (r.files != clean.files && !oldFileLeftBeside(c, clean, r))
            return "exit 0, files differ:" + differingFiles(clean.files, r.files);
        return "";
    }
    if (r.files != before)
        return "exit " + std::to_string(r.code) + ", files changed:" + differingFiles(before, r.files);
    const std::vector<Failure> failures = expectedFailures(c, faultyCall(r));
    if (failures.empty())
        return "exit " + std::to_string(r.code) + " on a call the sweep cannot attribute";
    const auto said = std::find_if(failures.begin(), failures.end(),
        [&](const Failure& f) { return f.code == r.code && f.message == lastMessage(r.err); });
    const auto expected = said != failures.end() ? said : failures.begin();
    // --settings and --check report a settings file they cannot read among
    // their findings.
    const std::string unreadable = expected->message.substr(std::string_view("Cannot read ").size());
    const bool reports = c.command.args[0] == "--settings" || c.command.args[0] == "--check";
    const bool reported = reports && expected->message.starts_with("Cannot read ") &&
                          r.out.find("Settings file: " + unreadable + " cannot be read") != std::string::npos;
    // libspng reports some of its allocations that fail as a stream it
    // cannot decode; the run still ends as it must, with exit 4 and a message.
    const bool decoderSaid = c.command.program == "Png2Raw" && expected->message == "Out of memory" &&
                             lastMessage(r.err).starts_with("Cannot read " + c.command.args[0] + " as a PNG: ");
    if (r.code != expected->code || (lastMessage(r.err) != expected->message && !reported && !decoderSaid))
        return "exit " + std::to_string(r.code) + ", expected exit " + std::to_string(expected->code) + " and \"" +
               expected->message + "\"";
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
    {"chmod", 0, "EIO"},
    {"chown", 0, "EIO"},
    {"stat", 0, "EIO"},
    {"dir", 0, "EIO"},
    {"getcwd", 0, "EIO"},
    {"unlink", 0, "EIO"},
    {"alloc", 0, "ENOMEM"},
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
// A 12 MiB output from a 1 MiB input, past the 8 MiB from which the programs
// hand the writing to a second thread.
const std::string tiles1MiB = repeated(bytes({7, 9, 7, 1}), 262144);
const std::string tfd12000 = le32({100, 120}) + fieldHeader(0, 0, 2000.0).substr(8) +
                             repeated(tileRecord(5, 1, 3) + tileRecord(6, 0, 2) + tileRecord(1, 1), 4000);

const std::string raw2HgtIni = raw2HgtSettings("");
const std::string hgt2RawIni = "[SourceDataFormat]\nNumBytes=2\n[TargetDataFormat]\nVflip=1\n";
const std::string raw2TileIni = "[TargetHeader]\nWidth=3\nHeight=2\n[TargetDataFormat]\nVflip=1\n";

std::vector<SweepCase> sweepCases()
{
    std::vector<SweepCase> cases = {
        {"HgtMake", {"HgtMake", {"in", "out.hfd", "3"}, {{"in", raw2x2}, {"out.hfd", oldOutput}}}, "out.hfd"},
        {"Raw2Hgt",
            {"Raw2Hgt", {"in", "out.hfd"}, {{"in", raw2x2}, {"RAW2HGT.INI", raw2HgtIni}, {"out.hfd", oldOutput}}},
            "out.hfd", "RAW2HGT.INI"},
        {"Raw2Hgt, Vflip=1",
            {"Raw2Hgt", {"in", "out.hfd"},
                {{"in", raw2x2}, {"RAW2HGT.INI", raw2HgtSettings("Vflip=1\n")}, {"out.hfd", oldOutput}}},
            "out.hfd", "RAW2HGT.INI"},
        {"Raw2Hgt, settings file in another letter case",
            {"Raw2Hgt", {"in", "out.hfd"}, {{"in", raw2x2}, {"raw2hgt.ini", raw2HgtIni}, {"out.hfd", oldOutput}}},
            "out.hfd", "RAW2HGT.INI"},
        {"Hgt2Raw, Vflip=1, new output",
            {"Hgt2Raw", {"in.hfd", "out.raw"}, {{"in.hfd", hfd2x2}, {"HGT2RAW.INI", hgt2RawIni}}}, "out.raw",
            "HGT2RAW.INI"},
        {"Raw2Tile, Vflip=1",
            {"Raw2Tile", {"in", "out.tfd", "t.csv"},
                {{"in", bytes({7, 9, 7, 1, 9, 7})}, {"t.csv", tileTable}, {"RAW2TILE.INI", raw2TileIni},
                    {"out.tfd", oldOutput}}},
            "out.tfd", "RAW2TILE.INI", "t.csv"},
        {"Tile2Raw",
            {"Tile2Raw", {"in.tfd", "out.mps", "t.csv"},
                {{"in.tfd", tfd3x2}, {"t.csv", unpackTable}, {"out.mps", oldOutput}}},
            "out.mps", "", "t.csv"},
        {"TileMake",
            {"TileMake", {"t.csv", "out.tfd"}, {{"t.csv", "3,2,0\n5,1\n# c\n6,0\n1,1\n"}, {"out.tfd", oldOutput}}},
            "out.tfd"},
        {"gridPeek", {"gridPeek", {"f.tfd"}, {{"f.tfd", tfd3x2}}}},
        {"Raw2Hgt, 3 blocks in, 2 out, no settings file",
            {"Raw2Hgt", {"in", "out.hfd"}, {{"in", raw80000}, {"out.hfd", oldOutput}}}, "out.hfd", "RAW2HGT.INI"},
        {"Raw2Tile, 12 MiB out, written by a second thread",
            {"Raw2Tile", {"in", "out.tfd", "t.csv"},
                {{"in", tiles1MiB}, {"t.csv", tileTable}, {"RAW2TILE.INI", "[TargetHeader]\nWidth=1024\nHeight=1024\n"},
                    {"out.tfd", oldOutput}}},
            "out.tfd", "RAW2TILE.INI", "t.csv"},
        {"Tile2Raw, 2 blocks in",
            {"Tile2Raw", {"in.tfd", "out.mps", "t.csv"},
                {{"in.tfd", tfd12000}, {"t.csv", unpackTable}, {"out.mps", oldOutput}}},
            "out.mps", "", "t.csv"},
        {"Raw2Hgt --settings in", {"Raw2Hgt", {"--settings", "in"}, {{"in", raw2x2}, {"RAW2HGT.INI", raw2HgtIni}}}, "",
            "RAW2HGT.INI"},
        {"Hgt2Raw --settings in.hfd",
            {"Hgt2Raw", {"--settings", "in.hfd"}, {{"in.hfd", hfd2x2}, {"HGT2RAW.INI", hgt2RawIni}}}, "",
            "HGT2RAW.INI"},
        {"Raw2Tile --settings in",
            {"Raw2Tile", {"--settings", "in"}, {{"in", bytes({7, 9, 7, 1, 9, 7})}, {"RAW2TILE.INI", raw2TileIni}}}, "",
            "RAW2TILE.INI"},
        // A check writes nothing: its output is only looked at.
        {"Raw2Hgt --check",
            {"Raw2Hgt", {"--check", "in", "out.hfd"},
                {{"in", raw2x2}, {"RAW2HGT.INI", raw2HgtIni}, {"out.hfd", oldOutput}}},
            "out.hfd", "RAW2HGT.INI"},
        {"Hgt2Raw --check",
            {"Hgt2Raw", {"--check", "in.hfd", "out.raw"}, {{"in.hfd", hfd2x2}, {"HGT2RAW.INI", hgt2RawIni}}}, "out.raw",
            "HGT2RAW.INI"},
        {"Raw2Tile --check",
            {"Raw2Tile", {"--check", "in", "out.tfd", "t.csv"},
                {{"in", bytes({7, 9, 7, 9, 9, 7})}, {"t.csv", tileTable}, {"RAW2TILE.INI", raw2TileIni}}},
            "out.tfd", "RAW2TILE.INI", "t.csv"},
        {"Raw2Hgt --help", {"Raw2Hgt", {"--help"}, {}}},
        {"Tile2Raw --help", {"Tile2Raw", {"--help"}, {}}},
        {"gridPeek --version", {"gridPeek", {"--version"}, {}}},
    };
    return cases;
}

#ifdef FIELDKIT_PICTURES
// The two picture programs, which read and write PNG through libspng.
std::vector<SweepCase> pictureCases()
{
    const std::string picture = run({"gridShow", {"in.hfd", "out.png"}, {{"in.hfd", hfd2x2}}}).files.at("out.png");
    return {
        {"gridShow, 16-bit picture", {"gridShow", {"in.hfd", "out.png"}, {{"in.hfd", hfd2x2}, {"out.png", oldOutput}}},
            "out.png"},
        {"gridShow --relief", {"gridShow", {"--relief", "in.hfd", "out.png"}, {{"in.hfd", hfd2x2}}}, "out.png"},
        {"gridShow, tiles", {"gridShow", {"in.tfd", "out.png"}, {{"in.tfd", tfd3x2}, {"out.png", oldOutput}}},
            "out.png"},
        // Two outputs, both replaced only when both are written.
        {"gridShow --legend",
            {"gridShow", {"--legend", "in.tfd", "out.png"},
                {{"in.tfd", tfd3x2}, {"out.png", oldOutput}, {"out.legend.png", oldOutput}}},
            "out.png", "", "", "out.legend.png"},
        {"gridShow --help", {"gridShow", {"--help"}, {}}},
        {"Png2Raw", {"Png2Raw", {"in.png", "out.raw"}, {{"in.png", picture}, {"out.raw", oldOutput}}}, "out.raw"},
        {"Png2Raw --help", {"Png2Raw", {"--help"}, {}}},
    };
}
#endif

// Runs every case clean and then once per call with that call failing, and
// prints the figures.
void sweep(const std::vector<SweepCase>& cases)
{
    long runs = 0;
    long faults = 0;
    std::set<std::string> programs;
    std::set<std::string> entryPoints;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome clean = run(c.command);
        ++runs;
        ASSERT_EQ(clean.code, 0) << clean.err;
        ASSERT_FALSE(clean.calls.empty()) << "the fault-injection library was not loaded";
        programs.insert(c.command.program);
        const std::string& first = c.command.args[0];
        entryPoints.insert(
            c.command.program + " " +
            (first.starts_with("--") && first != "--relief" && first != "--legend" ? first : "conversion"));

        std::vector<std::string> breaches;
        for (Fault fault : faultsPerCall) {
            for (fault.call = 1; fault.call <= countOf(clean, fault.kind); ++fault.call) {
                const Outcome r = run(c.command, fault);
                ++runs;
                if (!faultInjected(r))
                    breaches.push_back(describe(fault) + ": not injected");
                else
                    ++faults;
                if (auto what = breach(c, clean, r); !what.empty())
                    breaches.push_back(describe(fault) + ": " + what + "; stderr: " + lastLine(r.err));
            }
        }
        std::string list;
        for (const auto& b : breaches)
            list += "\n  " + b;
        EXPECT_TRUE(breaches.empty()) << breaches.size() << " runs broke the rule:" << list;
    }
    std::printf("fault sweep: %zu programs, %zu entry points, %ld runs, %ld faults injected\n", programs.size(),
        entryPoints.size(), runs, faults);
}

} // namespace

TEST(FaultSweep, EveryCallOfEveryProgramAndEntryPointFails) { sweep(sweepCases()); }

#ifdef FIELDKIT_PICTURES
// Not yet kept by gridShow and Png2Raw: an allocation that fails before the
// frame runs ends them by std::terminate, a failed allocation inside libspng
// reads as "Cannot write"/"Cannot read ... as a PNG", and a failed stat of
// the input reads as a short file. Enabled when the picture programs keep
// the rule.
TEST(FaultSweep, EveryCallOfThePictureProgramsFails) { sweep(pictureCases()); }
#endif
