// A user's files survive every mistake and every fault: an output that is
// also an input is refused, a run that fails or is interrupted leaves the
// old output as it was and no temporary file, read errors and seeks a pipe
// refuses are reported, and so is a standard output that cannot be written.
#include "blackbox/harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace blackbox;
namespace fs = std::filesystem;

namespace {

// A program with every file it reads; "OUT" in its arguments stands for the
// output.
struct Program {
    // Program name handed to `check` and used as the prefix of each case label.
    std::string name;
    // Expected first part of standard error; every refusal message built below is this banner
    // followed by the error line.
    std::string banner;
    // Argument list with the placeholder "OUT"; an argument equal to a key of `given` counts as an
    // input in `inputsOf`, so "1" in the HgtMake row does not.
    std::vector<std::string> args;
    // Files placed in the working directory before each run, keyed by name, holding small contents
    // the program accepts.
    Files given;
    std::string settingsFile; // empty: none
};

// One row per converter, each with inputs small enough that a run would succeed if the output name
// were an ordinary new file. A refusal in the tests below can then only come from the same-file
// check.
const std::vector<Program> programs = {
    {"HgtMake", hgtMakeBanner, {"in", "OUT", "1"}, {{"in", le32({7})}}, ""},
    {"Raw2Hgt", raw2HgtBanner, {"in", "OUT"}, {{"in", le32({7})}, {"RAW2HGT.INI", "[TargetHeader]\nWidth=1\n"}},
        "RAW2HGT.INI"},
    {"Hgt2Raw", hgt2RawBanner, {"in", "OUT"},
        {{"in", fieldHeader(1, 1, 0.0) + le16({7})}, {"HGT2RAW.INI", "[TargetDataFormat]\nNumBytes=2\n"}},
        "HGT2RAW.INI"},
    {"Raw2Tile", raw2TileBanner, {"in", "OUT", "t.csv"},
        {{"in", "\x01"}, {"t.csv", "5,1,3,a,b,1,0\n"}, {"RAW2TILE.INI", "[TargetHeader]\nWidth=1\n"}}, "RAW2TILE.INI"},
    {"Tile2Raw", tile2RawBanner, {"in", "OUT", "t.csv"},
        {{"in", fieldHeader(1, 1, 0.0) + tileRecord(5, 1)}, {"t.csv", "h,h,h\n5,1,x,7\n"}}, ""},
    {"TileMake", tileMakeBanner, {"t.csv", "OUT"}, {{"t.csv", "1,1,1\n5,1\n"}}, ""},
};

// Works on a copy, so the shared table is unchanged. Every "OUT" is replaced. For example, HgtMake
// with output "./in" gives {"in", "./in", "1"}.
std::vector<std::string> withOutput(const Program& p, const std::string& out)
{
    auto args = p.args;
    for (auto& a : args)
        if (a == "OUT")
            a = out;
    return args;
}

// The files the output may not be: the inputs in argument order, then the
// settings file.
std::vector<std::string> inputsOf(const Program& p)
{
    // Duplicates are kept. An input named twice in the arguments appears twice, and its cases run
    // twice.
    std::vector<std::string> inputs;
    for (const auto& a : p.args)
        if (p.given.contains(a))
            inputs.push_back(a);
    // The settings file comes last. For Hgt2Raw the result is {"in", "HGT2RAW.INI"}, and for
    // Raw2Tile it is {"in", "t.csv", "RAW2TILE.INI"}.
    if (!p.settingsFile.empty())
        inputs.push_back(p.settingsFile);
    return inputs;
}

// Written into the output before a run, so a later comparison shows whether the run left the old
// output as it was.
const std::string oldBytes = "old output";

// Tests the effective user id, the one that decides file permissions, not the real one.
bool runningAsRoot() { return geteuid() == 0; }

} // namespace

// For every program, every input and every way of naming the same file, the expected result is
// exit 2, the refusal message, and no file changed.
TEST(SameFile, AnOutputThatIsAlsoAnInputIsRefusedAndNothingIsTouched)
{
    struct Kind {
        std::string label;
        std::string out;    // "F" stands for the input's name
        std::string before; // "F" likewise
    };
    // The two link kinds need a shell command run before the program, which creates the link
    // beside the input.
    const Kind kinds[] = {
        {"same name", "F", ""},
        {"./name", "./F", ""},
        {"symbolic link", "link", "ln -s F link"},
        {"hard link", "hard", "ln F hard"},
    };
    // Replaces each 'F' with the name. The search resumes after the inserted name, so an 'F'
    // inside a name is never replaced again. For example, "ln -s F link" with "in" gives "ln -s in
    // link".
    auto put = [](std::string text, const std::string& name) {
        for (auto at = text.find('F'); at != std::string::npos; at = text.find('F', at + name.size()))
            text.replace(at, 1, name);
        return text;
    };
    for (const auto& p : programs) {
        for (const auto& input : inputsOf(p)) {
            for (const auto& k : kinds) {
                const std::string out = put(k.out, input);
                Files written;
                // A link made by `before` is a new file in the directory, so it must be listed as
                // written. It reads as the input's bytes, which shows the input was not touched.
                if (out == "link" || out == "hard")
                    written[out] = p.given.at(input); // the link reads as the file itself
                // For HgtMake with the symbolic link this becomes the banner followed by "Cannot
                // open link: same file as in".
                std::string message = p.banner + "Cannot open ";
                message += out + ": same file as ";
                message += input + "\n";
                check({p.name + ": output is the " + k.label + " of " + input, p.name, withOutput(p, out), p.given, "",
                    message, 2, written, {.before = put(k.before, input)}});
            }
        }
    }
}

TEST(SameFile, OrderOfChecksAndExemptFiles)
{
    // The first case makes the output the settings file, but the missing input is met first and
    // reported as a plain open failure. The second makes x a hard link to t.csv, which is then
    // both output and control table; x is the one reported, because it comes first in argument
    // order. The third shows /dev/null may be input and output at once, and that run succeeds with
    // 0 entries.
    std::vector<Case> cases = {
        {"the input is opened and reported first", "Raw2Hgt", {"missing.raw", "RAW2HGT.INI"},
            {{"RAW2HGT.INI", "[TargetHeader]\nWidth=1\n"}}, "",
            raw2HgtBanner + "Cannot open missing.raw\n  No such file or directory\n", 2, {}},
        {"the first input in argument order is named", "Raw2Tile", {"x", "t.csv", "t.csv"},
            {{"t.csv", "1,2,3,,,4,5\n"}}, "", raw2TileBanner + "Cannot open t.csv: same file as x\n", 2,
            {{"x", "1,2,3,,,4,5\n"}}, {.before = "ln t.csv x"}},
        {"devices are exempt", "Raw2Hgt", {"/dev/null", "/dev/null"}, {}, "0 Height entries created\n", raw2HgtBanner,
            0, {}},
    };
    // The lower-case name differs from HGT2RAW.INI only in case, yet the program treats it as its
    // settings file, so the refusal names it on both sides.
    if (!windowsBuild())
        cases.push_back({"a settings file found without regard to case", "Hgt2Raw", {"in", "hgt2raw.ini"},
            {{"in", ""}, {"hgt2raw.ini", "[TargetDataFormat]\nNumBytes=2\n"}}, "",
            hgt2RawBanner + "Cannot open hgt2raw.ini: same file as hgt2raw.ini\n", 2, {}});
    for (const auto& c : cases)
        check(c);
}

TEST(Replacing, AFailedRunLeavesTheOldOutputAndNoTemporaryFile)
{
    // The output starts out holding `oldBytes`; each failing case below expects no written file,
    // so "out" must still hold those bytes.
    const Files given = {{"in", le32({1, 2})}, {"out", oldBytes}};
    // Adds the shared input and old output to a case's own files.
    auto with = [&](Files more) {
        more.insert(given.begin(), given.end());
        return more;
    };
    // Each way of failing after the output name has been checked is covered: a bad setting, a bad
    // factor, a missing or empty control table, and a standard output that cannot be written. Exit
    // 3 marks the missing control table and 4 the others. The last case shows that a new output
    // name is not left behind as an empty file.
    std::vector<Case> cases = {
        {"bad setting", "Raw2Hgt", {"in", "out"}, with({{"RAW2HGT.INI", "[TargetDataFormat]\nNumBytes=5\n"}}), "",
            raw2HgtBanner + "Bad setting TargetDataFormat/NumBytes: 5\n", 4, {}},
        {"denominator 0", "HgtMake", {"in", "out", "1/0"}, given, "",
            hgtMakeBanner + "Bad factor 1/0: denominator is 0\n", 4, {}},
        {"missing control table", "Raw2Tile", {"in", "out", "none.csv"}, given, "",
            raw2TileBanner + "Cannot open none.csv\n  No such file or directory\n", 3, {}},
        {"empty control table", "Tile2Raw", {"in", "out", "t.csv"}, with({{"t.csv", ""}}), "",
            tile2RawBanner + "Cannot read input file!", 4, {}},
        {"empty control table", "TileMake", {"t.csv", "out"}, with({{"t.csv", ""}}), "",
            tileMakeBanner + "Cannot read input file!", 4, {}},
        {"standard output cannot be written", "Raw2Hgt", {"in", "out"}, given, "",
            raw2HgtBanner + "Cannot write standard output\n", 4, {}, {.stdoutTo = "/dev/full"}},
        {"a new name is not created", "Raw2Tile", {"in", "new", "none.csv"}, given, "",
            raw2TileBanner + "Cannot open none.csv\n  No such file or directory\n", 3, {}},
    };
    // Vflip makes the input be read in flipped order, which a pipe cannot provide. The run ends
    // with exit 4 and the old output is kept.
    if (!windowsBuild())
        cases.push_back({"flipped order from a pipe", "Raw2Hgt", {"/dev/stdin", "out"},
            with({{"RAW2HGT.INI", "[TargetDataFormat]\nVflip=1\n"}}), "", raw2HgtBanner + "Cannot read /dev/stdin\n", 4,
            {}, {.pipeFrom = "cat in"}});
    for (const auto& c : cases)
        check(c);
}

TEST(Replacing, ASuccessfulRunReplacesTheOutputAsItIs)
{
    // The content every successful HgtMake run here must leave in the output.
    const std::string hfd = fieldHeader(256, 256, 500.0) + le16({1, 2});
    const Files given = {{"in", le32({1, 2})}, {"out", oldBytes}};
    // The hard-link case expects "other" to change as well, which holds only if the existing file
    // is written in place rather than replaced by a new one. The symbolic-link case checks with
    // `test -L` that the link is still a link afterwards.
    std::vector<Case> cases = {
        {"an existing output is replaced", "HgtMake", {"in", "out"}, given, "2 Height entries created\n", hgtMakeBanner,
            0, {{"out", hfd}}},
        {"a symbolic link is written through", "HgtMake", {"in", "link"}, given, "2 Height entries created\n",
            hgtMakeBanner, 0, {{"out", hfd}, {"link", hfd}}, {.before = "ln -s out link", .inspect = "test -L link"}},
        {"a hard-linked output is written in place", "HgtMake", {"in", "out"}, given, "2 Height entries created\n",
            hgtMakeBanner, 0, {{"out", hfd}, {"other", hfd}}, {.before = "ln out other"}},
    };
    if (!windowsBuild()) {
        // The link points to a name that does not exist yet. The `ls -A d` output "new\n" shows
        // the file was made at the link's target, with no leftover beside it.
        cases.push_back({"a link to a new name in another directory", "HgtMake", {"in", "link"}, given,
            "2 Height entries created\n", hgtMakeBanner, 0, {{"link", hfd}},
            {.before = "mkdir d && ln -s d/new link", .inspect = "ls -A d"}, "new\n"});
        cases.push_back(
            {"an existing output keeps its mode", "HgtMake", {"in", "out"}, given, "2 Height entries created\n",
                hgtMakeBanner, 0, {{"out", hfd}}, {.before = "chmod 604 out", .inspect = "stat -c %a out"}, "604\n"});
        // 0666 with the umask 027 removed gives 0640, printed by stat as "640".
        cases.push_back(
            {"a new output gets 0666 less the umask", "HgtMake", {"in", "new"}, given, "2 Height entries created\n",
                hgtMakeBanner, 0, {{"new", hfd}}, {.before = "umask 027", .inspect = "stat -c %a new"}, "640\n"});
        // Root may make a file in any directory and write any file: these
        // two run as nobody then.
        cases.push_back({"in a directory that refuses new files, in place", "HgtMake", {"in", "d/out"},
            {{"in", le32({1, 2})}, {"expected", hfd}}, "2 Height entries created\n", hgtMakeBanner, 0, {},
            {.before = "mkdir d && echo old >d/out && chmod 666 d/out && chmod 555 d",
                .runUnder = asUnprivilegedUser(),
                .inspect = "chmod 755 d && ls -A d && cmp d/out expected && echo same"},
            "out\nsame\n"});
        // With mode 444 the open fails with "Permission denied" and exit 2, and no file is
        // written.
        cases.push_back({"a read-only output is refused before anything is made", "HgtMake", {"in", "out"}, given, "",
            hgtMakeBanner + "Cannot open out\n  Permission denied\n", 2, {},
            {.before = "chmod 444 out", .runUnder = asUnprivilegedUser()}});
    }
    for (const auto& c : cases)
        check(c);
}

TEST(OutputNames, ANameThatCannotBeAFileIsRefusedBeforeAnyWork)
{
    if (windowsBuild())
        GTEST_SKIP() << "POSIX name limits and symbolic links";
    const Files given = {{"in", le32({1, 2})}};
    // 300 bytes exceeds the 255-byte limit on a single name in common POSIX file systems.
    const std::string tooLong(300, 'n');
    // Each bad name is refused at open with exit 2 and the system's error text. The empty name
    // gives "Cannot open " followed directly by the newline.
    const Case cases[] = {
        {"empty", "HgtMake", {"in", ""}, given, "", hgtMakeBanner + "Cannot open \n  No such file or directory\n", 2,
            {}},
        {"a name longer than the file system allows", "HgtMake", {"in", tooLong}, given, "",
            hgtMakeBanner + "Cannot open " + tooLong + "\n  File name too long\n", 2, {}},
        {"a loop of symbolic links", "HgtMake", {"in", "loop"}, given, "",
            hgtMakeBanner + "Cannot open loop\n  Too many levels of symbolic links\n", 2, {},
            {.before = "ln -s loop loop", .inspect = "test -L loop && echo link && rm loop"}, "link\n"},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(OutputNames, APathNearTheLongestIsWritten)
{
    if (windowsBuild())
        GTEST_SKIP() << "POSIX path limits";
    // 4,091 bytes: 16 directories of 250 letters, one of 71, and "out".
    std::string dir;
    // Each of the 16 levels is 251 bytes including its slash, 4,016 in all. Adding 71 gives 4,087,
    // and "/out" brings the total to 4,091, just under the common 4,096-byte path limit.
    for (int i = 0; i < 16; ++i)
        dir += std::string(250, static_cast<char>('a' + i)) + "/";
    dir += std::string(71, 'z');
    const std::string path = dir + "/out";
    ASSERT_EQ(path.size(), 4091u);
    const std::string hfd = fieldHeader(256, 256, 500.0) + le16({1, 2});
    // "mkdir -p" creates all 17 levels first. The run must leave only "out" in the deepest
    // directory, with the expected content.
    check({"replaced under a 4,091-byte name", "HgtMake", {"in", path}, {{"in", le32({1, 2})}, {"expected", hfd}},
        "2 Height entries created\n", hgtMakeBanner, 0, {},
        {.before = "mkdir -p " + dir + " && echo old >" + path,
            .inspect = "ls -A " + dir + " && cmp " + path + " expected && echo same"},
        "out\nsame\n"});
}

TEST(ReadErrors, AreReportedAndEndTheRunWithoutAnOutput)
{
    if (windowsBuild())
        GTEST_SKIP() << "reading /proc/self/mem at offset 0 is a Linux way to meet a read error";
    // Every run below names this file where a read happens and expects this exact error line.
    const std::string mem = "/proc/self/mem";
    const std::string cannotRead = "Cannot read " + mem + "\n";
    const Files given = {{"in", le32({1})}, {"t.csv", "h,h,h\n1,2,x,3\n"}};
    // Each converter exits 4, gridPeek exits 2. Hgt2Raw's "r:" line is expected on standard
    // output, so it is printed before the read fails.
    const Case cases[] = {
        {"input", "HgtMake", {mem, "out"}, given, "", hgtMakeBanner + cannotRead, 4, {}},
        {"input", "Raw2Hgt", {mem, "out"}, given, "", raw2HgtBanner + cannotRead, 4, {}},
        {"input", "Hgt2Raw", {mem, "out"}, given, "r: 1, mfactor:1.000000, buff:1\n", hgt2RawBanner + cannotRead, 4,
            {}},
        {"control table", "Raw2Tile", {"in", "out", mem}, given, "", raw2TileBanner + cannotRead, 4, {}},
        {"control table", "Tile2Raw", {"in", "out", mem}, given, "", tile2RawBanner + cannotRead, 4, {}},
        {"control table", "TileMake", {mem, "out"}, given, "", tileMakeBanner + cannotRead, 4, {}},
        {"input", "gridPeek", {mem}, given, "", gridPeekBanner + cannotRead, 2, {}},
    };
    for (const auto& c : cases)
        check(c);
    // --settings reports on the settings first, then meets the error.
    for (const std::string program : {"Raw2Hgt", "Hgt2Raw", "Raw2Tile"}) {
        SCOPED_TRACE(program + " --settings");
        // Only the error text and the exit code are checked. The expected text holds no banner, so
        // --settings runs print none on standard error.
        const Result r = run(program, {"--settings", mem});
        EXPECT_EQ(r.err, cannotRead);
        EXPECT_EQ(r.code, 4);
    }
}

TEST(Pipes, PlainOrderWorksAndFlippedOrderIsACannotRead)
{
    if (windowsBuild())
        GTEST_SKIP() << "/dev/stdin names a pipe on POSIX hosts only";
    // The same flip setting used in the failing Replacing case, here applied to three programs.
    const std::string flip = "[TargetDataFormat]\nVflip=1\n";
    const std::string hfd = fieldHeader(2, 1, 0.0) + le16({1, 2});
    // The plain-order cases must succeed when reading from a pipe. gridPeek must print the header
    // correctly, which holds only if the header bytes are taken from the pipe once. Every
    // flipped-order case ends with exit 4 and "Cannot read /dev/stdin". Raw2Tile first prints its
    // tile count, because the control table is read before the input.
    const Case cases[] = {
        {"plain order", "Raw2Hgt", {"/dev/stdin", "out"}, {{"in", le32({1, 2})}}, "2 Height entries created\n",
            raw2HgtBanner, 0, {{"out", fieldHeader(256, 256, 0.0) + le16({1, 2})}}, {.pipeFrom = "cat in"}},
        {"plain order", "Hgt2Raw", {"/dev/stdin", "out"}, {{"in", hfd}},
            "r: 1, mfactor:1.000000, buff:1\n" + std::string("1 Height entries created\n"), hgt2RawBanner + wrapped(1),
            0, {{"out", le16({1})}}, {.pipeFrom = "cat in"}},
        {"control table from a pipe", "Tile2Raw", {"in", "out", "/dev/stdin"},
            {{"in", fieldHeader(1, 1, 0.0) + tileRecord(1, 2)}, {"t.csv", "h,h,h\n1,2,x,3\n"}},
            "0 tile types\n1 Tile entries created\n", tile2RawBanner, 0, {{"out", "\x03"}}, {.pipeFrom = "cat t.csv"}},
        {"the header read once", "gridPeek", {"/dev/stdin"}, {{"in", hfd}},
            "Width: 2, Height: 1\nUnk: 00 00 00 00, GridSpacing: 00 00 00 00\nFloat GridSpacing: 0.000000\n\n"
            "Double Float GridSpacing: 0.000000/0.000000e+00\n",
            gridPeekBanner, 0, {}, {.pipeFrom = "cat in"}},
        {"flipped order", "Raw2Hgt", {"/dev/stdin", "out"}, {{"in", le32({1, 2})}, {"RAW2HGT.INI", flip}}, "",
            raw2HgtBanner + "Cannot read /dev/stdin\n", 4, {}, {.pipeFrom = "cat in"}},
        {"flipped order", "Hgt2Raw", {"/dev/stdin", "out"}, {{"in", hfd}, {"HGT2RAW.INI", flip + "NumBytes=2\n"}},
            "r: 1, mfactor:1.000000, buff:1\n", hgt2RawBanner + "Cannot read /dev/stdin\n", 4, {},
            {.pipeFrom = "cat in"}},
        {"flipped order", "Raw2Tile", {"/dev/stdin", "out", "t.csv"},
            {{"in", "\x01"}, {"t.csv", "1,2,3,,,1,0\n"}, {"RAW2TILE.INI", flip}}, "1 tile types\n",
            raw2TileBanner + "Cannot read /dev/stdin\n", 4, {}, {.pipeFrom = "cat in"}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(StandardOutput, AFailureIsReportedAtTheEnd)
{
    // The final line of every expected error text below, printed after any other error.
    const std::string lost = "Cannot write standard output\n";
    const Files hfd = {{"in", fieldHeader(1, 1, 0.0) + le16({7})}};
    // "/dev/full" fails every write and "&-" is the closed case, both with exit 4. When a data
    // output also fails, its error comes first. --help and --version print no banner. A lost usage
    // text keeps exit code 1 rather than 4.
    std::vector<Case> cases = {
        {"gridPeek on /dev/full", "gridPeek", {"in"}, hfd, "", gridPeekBanner + lost, 4, {}, {.stdoutTo = "/dev/full"}},
        {"gridPeek closed", "gridPeek", {"in"}, hfd, "", gridPeekBanner + lost, 4, {}, {.stdoutTo = "&-"}},
        {"a converter closed: no data file becomes the standard output", "Raw2Hgt", {"in", "out"}, {{"in", le32({7})}},
            "", raw2HgtBanner + lost, 4, {}, {.stdoutTo = "&-"}},
        {"the output and the standard output both fail: output first", "Raw2Hgt", {"in", "/dev/full"},
            {{"in", le32({7})}}, "", raw2HgtBanner + "Cannot write /dev/full\n" + lost, 4, {}, {.stdoutTo = "&-"}},
        {"--help", "Raw2Tile", {"--help"}, {}, "", lost, 4, {}, {.stdoutTo = "/dev/full"}},
        {"--version", "TileMake", {"--version"}, {}, "", lost, 4, {}, {.stdoutTo = "&-"}},
        {"a usage text that is lost still exits 1", "Hgt2Raw", {}, {}, "", hgt2RawBanner + tryHelp + lost, 1, {},
            {.stdoutTo = "/dev/full"}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(StandardOutput, AnOutputThatIsTheStandardOutputGetsTheDataAlone)
{
    if (windowsBuild())
        GTEST_SKIP() << "/dev/stdout is a POSIX name";
    const std::string hfd = fieldHeader(256, 256, 0.0) + le16({7});
    // When the data goes to standard output, the count line is expected on standard error instead,
    // so the file gets only the data. In the first case, "hdr" written before the run is kept in
    // front of the data. In the second, x is named both as the output and as the target of
    // standard output, and it ends up holding the data once.
    const Case cases[] = {
        {"/dev/stdout, appended to what the file holds", "Raw2Hgt", {"in", "/dev/stdout"}, {{"in", le32({7})}}, "",
            raw2HgtBanner + "1 Height entries created\n", 0, {{"x", "hdr" + hfd}},
            {.before = "printf hdr >x", .stdoutTo = ">x"}},
        {"the file standard output goes to, by name", "Raw2Hgt", {"in", "x"}, {{"in", le32({7})}}, "",
            raw2HgtBanner + "1 Height entries created\n", 0, {{"x", hfd}}, {.stdoutTo = "x"}},
        {"/dev/null is exempt", "Raw2Hgt", {"in", "/dev/null"}, {{"in", le32({7})}}, "", raw2HgtBanner, 0, {},
            {.stdoutTo = "/dev/null"}},
    };
    for (const auto& c : cases)
        check(c);
}

namespace {

// The signals that end a process and can be caught.
constexpr int terminatingSignals[] = {
    SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO};

// Starts a program in `dir` with its standard output on `stdoutFd` (closed
// in this process afterwards) and the given signal ignored, if any.
pid_t start(const fs::path& dir, const std::string& program, const std::vector<std::string>& args, int stdoutFd,
    int ignored = 0)
{
    const std::string path = programPath(program);
    // The program's own path becomes the first argument, followed by `args`.
    std::vector<std::string> texts{path};
    texts.insert(texts.end(), args.begin(), args.end());
    const pid_t pid = fork();
    if (pid == 0) {
        // Signals the test process ignores would stay ignored across execv, so each listed one is
        // set back to default. The one in `ignored` is set to ignore instead; 0 matches no signal,
        // so the default is to ignore none.
        for (int s : terminatingSignals)
            std::signal(s, s == ignored ? SIG_IGN : SIG_DFL);
        const rlimit noCore{0, 0}; // SIGQUIT would leave a core file beside the output
        setrlimit(RLIMIT_CORE, &noCore);
        // 127 is also the code used if execv fails, so a child that never started shows no program
        // exit code.
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        // Only standard output is redirected; standard input and standard error are inherited from
        // the test process.
        dup2(stdoutFd, 1);
        // execv needs a null-terminated array of modifiable strings, so the pointers come from
        // `texts`, which lives until exec.
        std::vector<char*> argv;
        argv.reserve(texts.size() + 1);
        for (auto& t : texts)
            argv.push_back(t.data());
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    // The parent closes its copy so the child alone holds the descriptor, which also keeps pipe
    // ends and /dev/null descriptors from piling up in the test process.
    close(stdoutFd);
    return pid;
}

// The names in a directory, hidden ones included.
std::vector<std::string> namesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // The directory iterator does not list "." or "..". After sorting, a name starting with '.'
    // comes before the letter names used here, which puts the hidden temporary file at index 0.
    std::sort(names.begin(), names.end());
    return names;
}

std::string contents(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ScratchDirectory {
public:
    // The name includes the process id, and any leftover directory with that name is removed
    // first. Each instance therefore starts with only "out", which holds `oldBytes`.
    ScratchDirectory() : path_(fs::temp_directory_path() / ("fieldkit-safety-" + std::to_string(getpid())))
    {
        fs::remove_all(path_);
        fs::create_directories(path_);
        std::ofstream(path_ / "out", std::ios::binary) << oldBytes;
    }
    ~ScratchDirectory() { fs::remove_all(path_); }
    // Copying is deleted so that a single destructor removes the directory.
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Returns a write-only descriptor; `start` closes it in the parent after the fork.
int devNull() { return open("/dev/null", O_WRONLY); }

} // namespace

TEST(Interrupted, ASignalRemovesTheTemporaryFileAndKeepsTheOldOutput)
{
    if (windowsBuild())
        GTEST_SKIP() << "POSIX signals";
    // A fresh scratch directory per signal means each case starts with only "out" and "grid.raw".
    for (int signal : terminatingSignals) {
        if (signal == SIGPIPE)
            continue; // a broken pipe is met below, where it happens
        SCOPED_TRACE(strsignal(signal));
        ScratchDirectory dir;
        // A sparse 4 GiB grid: seconds of work that take no disk space.
        {
            std::ofstream(dir.path() / "grid.raw");
        }
        fs::resize_file(dir.path() / "grid.raw", std::uint64_t{4} << 30);
        const pid_t pid = start(dir.path(), "HgtMake", {"grid.raw", "out"}, devNull());
        // Interrupt once the temporary file has grown past the 8 MiB from
        // which a second thread writes it, while the conversion runs.
        auto written = [&]() -> std::uintmax_t {
            const auto names = namesIn(dir.path());
            std::error_code ec;
            const auto size = names.size() < 3 ? 0 : fs::file_size(dir.path() / names[0], ec);
            return ec ? 0 : size;
        };
        // Polls every 10 ms, up to 3,000 times (30 s), until the temporary file passes 12 MiB,
        // beyond the 8 MiB threshold.
        for (int i = 0; i < 3000 && written() < (std::uintmax_t{12} << 20); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(namesIn(dir.path()).size(), 3u) << "no temporary file appeared";
        // rfind at position 0 returns 0 only if the name begins with the prefix.
        EXPECT_EQ(namesIn(dir.path())[0].rfind(".HgtMake-", 0), 0u) << "hidden, named after the program";
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        // The program must remove its temporary file and still end by the signal rather than by an
        // exit code.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "ended by the signal";
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"grid.raw", "out"}));
        EXPECT_EQ(contents(dir.path() / "out"), oldBytes);
    }
}

TEST(Interrupted, ABrokenPipeOnStandardOutputKeepsTheOldOutput)
{
    if (windowsBuild())
        GTEST_SKIP() << "POSIX signals";
    // Runs twice: once with SIGPIPE at its default, which must kill the program, and once with it
    // ignored, where the failed write must give exit 4.
    for (int ignored : {0, SIGPIPE}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE");
        ScratchDirectory dir;
        std::ofstream(dir.path() / "in", std::ios::binary) << le32({1, 2});
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        close(ends[0]); // nobody reads: the first write to the pipe fails
        // `start` closes the write end in this process, so the child holds the pipe's only open
        // end.
        const pid_t pid = start(dir.path(), "HgtMake", {"in", "out"}, ends[1], ignored);
        int status = 0;
        waitpid(pid, &status, 0);
        if (ignored)
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << "Cannot write standard output, exit 4";
        else
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "ended by the signal";
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"in", "out"}));
        EXPECT_EQ(contents(dir.path() / "out"), oldBytes);
    }
}

TEST(Interrupted, AFileSizeLimitIsAFailedWriteNotASignal)
{
    if (windowsBuild())
        GTEST_SKIP() << "POSIX resource limits";
    // Outputs of 16 + 2,048 bytes against a limit of 1,024.
    std::string in;
    // 1,024 little-endian 32-bit values make 1,024 entries, 2,048 bytes of data after the 16-byte
    // header.
    for (int i = 0; i < 1024; ++i)
        in += le32({static_cast<std::uint32_t>(i)});
    // The count line still appears, so the conversion finishes and the failure comes when writing.
    // The old output is kept.
    check({"SIGXFSZ ignored: Cannot write", "HgtMake", {"in", "out"}, {{"in", in}, {"out", oldBytes}},
        "1024 Height entries created\n", hgtMakeBanner + "Cannot write out\n", 4, {},
        {.runUnder = "prlimit --fsize=1024"}});
    // An output of 16 + 10,485,760 bytes, past the 8 MiB from which the
    // programs hand the writing to a second thread, against a limit of
    // 9,000,000: the write that fails is that thread's.
    std::string large;
    // 5,242,880 values, each kept below 1,024, give 10,485,760 bytes of data.
    for (int i = 0; i < 5242880; ++i)
        large += le32({static_cast<std::uint32_t>(i % 1024)});
    check({"written by the second thread: Cannot write", "HgtMake", {"in", "out"}, {{"in", large}, {"out", oldBytes}},
        "5242880 Height entries created\n", hgtMakeBanner + "Cannot write out\n", 4, {},
        {.runUnder = "prlimit --fsize=9000000"}});
}

TEST(PrivateOutput, AnotherUserReadsNothingWhileItIsWritten)
{
    if (windowsBuild())
        GTEST_SKIP() << "POSIX users";
    if (!runningAsRoot())
        GTEST_SKIP() << "a second user needs root to become one";
    ScratchDirectory dir;
    // Mode 600 leaves the old output unreadable to the other user as well.
    fs::permissions(dir.path() / "out", fs::perms::owner_read | fs::perms::owner_write);
    {
        std::ofstream(dir.path() / "grid.raw");
    }
    fs::resize_file(dir.path() / "grid.raw", std::uint64_t{4} << 30);
    // The 4 GiB sparse grid keeps the program writing its temporary file long enough for the
    // reader below to see it.
    const pid_t program = start(dir.path(), "HgtMake", {"grid.raw", "out"}, devNull());
    // The other user tries to open every temporary file it sees, until the
    // output has been written for a while.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The reader is a child process that drops to user and group 65534 and sends its two counts
    // back through the pipe.
    const pid_t reader = fork();
    if (reader == 0) {
        close(ends[0]);
        // The group must be changed first; after setuid drops root, setgid would be refused.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        int seen = 0;
        int opened = 0;
        // Up to 3,000 passes about 1 ms apart, stopping after 200 sightings.
        for (int i = 0; i < 3000 && seen < 200; ++i) {
            for (const auto& name : namesIn(dir.path())) {
                if (!name.starts_with(".HgtMake-"))
                    continue;
                // Counts sightings across passes, not distinct files.
                ++seen;
                const int fd = open((dir.path() / name).c_str(), O_RDONLY);
                if (fd >= 0) {
                    ++opened;
                    close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const int counts[] = {seen, opened};
        // Exit 0 only if both counts were written in full.
        _exit(write(ends[1], counts, sizeof counts) == sizeof counts ? 0 : 2);
    }
    // With its write end closed, the read below sees end of file if the reader dies without
    // writing, and `reported` is then false.
    close(ends[1]);
    int counts[2] = {0, 0};
    // Blocks until the reader has finished its passes.
    const bool reported = read(ends[0], counts, sizeof counts) == sizeof counts;
    close(ends[0]);
    int status = 0;
    waitpid(reader, &status, 0);
    // The program is still converting the grid; SIGTERM ends it and waitpid reaps it before the
    // checks.
    kill(program, SIGTERM);
    waitpid(program, &status, 0);
    ASSERT_TRUE(reported);
    EXPECT_GT(counts[0], 0) << "the temporary file was never seen";
    EXPECT_EQ(counts[1], 0) << "the other user opened the temporary file";
    // The interrupted run must have left the old output as it was.
    EXPECT_EQ(contents(dir.path() / "out"), oldBytes);
}
