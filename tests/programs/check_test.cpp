// --check: the run explained, every misread file flagged with its line and
// a fix, nothing written, and the real run's exit codes for its arguments.
#include "blackbox/harness.hpp"

#include <gtest/gtest.h>

using namespace blackbox;

namespace {

// Declares a 2 by 2 grid of 2-byte samples, so le16({1, 2, 3, 4}) fits it exactly, while three
// samples give the report line "2 x 2 = 4 samples, not 3".
const std::string grid2x2 = "[TargetHeader]\nWidth=2\nHeight=2\n[TargetDataFormat]\nNumBytes=2\n";
// Raw2Tile's grid is the same 2 by 2, matching the four one-byte cells below.
const std::string tileSettings = "[TargetHeader]\nWidth=2\nHeight=2\n";
// Four one-byte codes, 1 and 2 only, both of which the table names, so the clean tile run reports
// nothing; the case with 1, 7, 7, 7 puts the unnamed code 7 in 3 cells.
const std::string cells = "\x01\x02\x02\x01";
// Two data lines of six comma-separated fields; other cases build on it by prefixing a BOM, a
// header row or a comment, or by repeating it.
const std::string table = "10,0,1,a,b,1\n20,0,1,a,b,2\n";

// One --check run and the single report line it must print.
struct Misread {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    Files given;
    // Matched as a whole line, with a newline on each side, so the flagged line is never the first
    // line of the output.
    std::string flagged; // a whole line of the report; empty: nothing is flagged
};

} // namespace

TEST(Check, EveryMisreadFileIsFlaggedWithItsLineAndAFix)
{
    // A name for the program most cases run.
    const std::string raw2hgt = "Raw2Hgt";
    const std::vector<std::string> packArgs = {"--check", "in", "out.hfd"};
    const std::vector<std::string> tileArgs = {"--check", "in", "out.tfd", "t.csv"};
    const Misread cases[] = {
        {"a clean run", raw2hgt, packArgs, {{"in", le16({1, 2, 3, 4})}, {"RAW2HGT.INI", grid2x2}}, ""},
        {"a clean tile run", "Raw2Tile", tileArgs, {{"in", cells}, {"t.csv", table}, {"RAW2TILE.INI", tileSettings}},
            ""},
        {"text after ]", "Hgt2Raw", {"--check", "in", "out"},
            {{"in", fieldHeader(2, 1, 0.0) + le16({1, 2})}, {"HGT2RAW.INI", "[SourceDataFormat] NumBytes=2\n"}},
            "HGT2RAW.INI line 1: the text after ] is not read: NumBytes=2; put it on a line of its own"},
        {"CR-only line ends", raw2hgt, packArgs,
            {{"in", le16({1, 2, 3, 4})}, {"RAW2HGT.INI", "[TargetHeader]\rWidth=2\r"}},
            "RAW2HGT.INI: lines end in CR alone, so they run together into one line; save the file with LF or CR LF "
            "line ends"},
        {"UTF-16", raw2hgt, packArgs,
            {{"in", le16({1, 2, 3, 4})}, {"RAW2HGT.INI", std::string("\xFF\xFE[\0T\0]\0\n\0", 10)}},
            "RAW2HGT.INI: NUL bytes: the file is UTF-16 (\"Unicode\") text, which reads as nothing meant; save it as "
            "UTF-8 or ANSI text"},
        {"bytes that do not print", raw2hgt, packArgs,
            {{"in", le16({1, 2, 3, 4})}, {"RAW2HGT.INI", grid2x2 + "Vflip=\x1b[0m\n"}},
            "RAW2HGT.INI line 6: bytes that do not print (shown as \\xNN): remove them"},
        {"a byte-order mark", "Raw2Tile", tileArgs,
            {{"in", cells}, {"t.csv", "\xEF\xBB\xBF" + table}, {"RAW2TILE.INI", tileSettings}},
            "t.csv line 1: begins with a byte-order mark, which makes its first field read as 0; save the table "
            "without it (UTF-8 without BOM, or ANSI)"},
        {"a header row", "Raw2Tile", tileArgs,
            {{"in", cells}, {"t.csv", "tileN,rotation,detail,a,b,code\n" + table}, {"RAW2TILE.INI", tileSettings}},
            "t.csv line 1: no digit: a header row, read as data with every number 0; remove it or begin it with #"},
        {"semicolons", "Raw2Tile", tileArgs,
            {{"in", cells}, {"t.csv", "10;0;1;a;b;1\n20;0;1;a;b;2\n"}, {"RAW2TILE.INI", tileSettings}},
            "t.csv line 1: fields separated by ';' or tabs: only commas separate fields, so the line is one field; "
            "save the table with commas"},
        {"tabs", "Raw2Tile", tileArgs,
            {{"in", cells}, {"t.csv", "10\t0\t1\ta\tb\t1\n" + table}, {"RAW2TILE.INI", tileSettings}},
            "t.csv line 1: fields separated by ';' or tabs: only commas separate fields, so the line is one field; "
            "save the table with commas"},
        {"a line cut at 255 bytes", "Raw2Tile", tileArgs,
            {{"in", cells}, {"t.csv", "10,0,1,a," + std::string(300, 'b') + ",1\n" + table},
                {"RAW2TILE.INI", tileSettings}},
            "t.csv line 1: longer than 255 bytes: the rest is read as another line; shorten it"},
        {"a key given twice", "Raw2Tile", tileArgs,
            {{"in", cells}, {"t.csv", table + "30,0,1,a,b,1\n" + table}, {"RAW2TILE.INI", tileSettings}},
            "  line 3: code 1 again: line 1, the first, wins; remove one of them"},
        {"codes no line names", "Raw2Tile", tileArgs,
            {{"in", "\x01\x07\x07\x07"}, {"t.csv", table}, {"RAW2TILE.INI", tileSettings}},
            "Input in: code 7 (3 cells) is named by no line of the table: it takes the last data line, line 2; add a "
            "line for it"},
        {"a pair no line names", "Tile2Raw", {"--check", "in", "out", "t.csv"},
            {{"in", fieldHeader(1, 1, 0.0) + tileRecord(5, -90)}, {"t.csv", "header\n10,0,x,1\n20,0,x,2\n"}},
            "Input in: tileN 5, rotation -90 (1 cell) is named by no line of the table: it takes the last data line, "
            "line 3; add a line for it"},
        {"a wrapping factor", raw2hgt, packArgs,
            {{"in", le16({4000, 3000, 2, 1})}, {"RAW2HGT.INI", grid2x2 + "ConversionFactor=20\n"}},
            "Input: 1 values outside 0 to 65535 would be stored modulo 65536; Clamp=1 sets them to the nearer end, a "
            "smaller factor or another offset keeps them in range"},
        {"HgtMake's quotients", "HgtMake", {"--check", "in", "out.hfd", "2"}, {{"in", le32({40000})}},
            "Input: 1 values outside 0 to 65535 would be stored modulo 65536; Clamp=1 sets them to the nearer end, a "
            "smaller factor or another offset keeps them in range"},
        {"a size that does not fit", raw2hgt, packArgs, {{"in", le16({1, 2, 3})}, {"RAW2HGT.INI", grid2x2}},
            "  Width x Height = 2 x 2 = 4 samples, not 3"},
        {"the other program's key name", "Raw2Tile", tileArgs,
            {{"in", cells}, {"t.csv", table}, {"RAW2TILE.INI", tileSettings + "HeightGridSpacingM=10\n"}},
            "RAW2TILE.INI line 4: unknown key HeightGridSpacingM in [TargetHeader]; did you mean WidthGridSpacingM?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.program, c.args, c.given);
        // Equal maps mean the check created, changed and removed no file, so no output file
        // appears either.
        EXPECT_EQ(r.files, c.given) << "a check writes nothing";
        // A clean check exits 0 and ends with "No findings".
        if (c.flagged.empty()) {
            EXPECT_EQ(r.code, 0) << r.out;
            EXPECT_TRUE(r.out.ends_with("No findings\n")) << r.out;
        } else {
            // Any finding raises the exit code to 4, a value the real-run cases below do not use.
            EXPECT_EQ(r.code, 4) << r.out;
            // The surrounding newlines keep a longer line that merely contains the text from
            // passing.
            EXPECT_NE(r.out.find("\n" + c.flagged + "\n"), std::string::npos) << r.out;
        }
    }
}

TEST(Check, ExplainsTheRunAndWritesNothing)
{
    // old.hfd already exists, so the second run below can name an existing output, while new.hfd
    // does not.
    const Files given{{"in", le16({1, 2, 3, 4})}, {"RAW2HGT.INI", grid2x2}, {"old.hfd", "old"}};
    // The first run names a new output.
    const Result fresh = run("Raw2Hgt", {"--check", "in", "new.hfd"}, given);
    // new.hfd is still absent afterwards, because the report only says it would be created.
    EXPECT_EQ(fresh.files, given);
    // Only the tail from "The run prints:" is compared: the count the real run would print, the
    // range of stored values (1 to 4 here), what becomes of the output, and the closing verdict.
    EXPECT_EQ(fresh.out.substr(fresh.out.find("The run prints:")),
        "The run prints:\n"
        "4 Height entries created\n"
        "Values stored: 1 to 4\n"
        "Output new.hfd: a new file, created when the run completes\n"
        "No findings\n");
    // Same input, but the output is the existing old.hfd, which must keep its bytes through the
    // check.
    const Result replacing = run("Raw2Hgt", {"--check", "in", "old.hfd"}, given);
    EXPECT_EQ(replacing.files, given);
    EXPECT_NE(replacing.out.find("\nOutput old.hfd: replaced when the run completes; until then it keeps its bytes\n"),
        std::string::npos)
        << replacing.out;
    // The control table line by line, and where a lookup falls back.
    const Result tiles = run("Raw2Tile", {"--check", "in", "out", "t.csv"},
        {{"in", cells}, {"t.csv", "# codes\n" + table}, {"RAW2TILE.INI", tileSettings}});
    EXPECT_NE(tiles.out.find("t.csv line 1: comment\n"
                             "t.csv line 2: data line 1: 10 | 0 | 1 | a | b | 1\n"
                             "t.csv line 3: data line 2: 20 | 0 | 1 | a | b | 2\n"
                             "t.csv: 3 lines read, 1 comment line, 2 data lines\n"
                             "  a key that no earlier line names takes the last data line, line 3\n"),
        std::string::npos)
        << tiles.out;
}

// Under --check, arguments that stop a real run give that run's exit codes: 1 for usage, 2 for an
// input that cannot be opened, 3 for a control table that cannot be opened.
TEST(Check, TheRealRunsExitCodes)
{
    // gridPeek takes no --check, so it fails as an unknown option. "./in" and "in" name one file,
    // so the output is refused with exit code 2, and the report still prints why.
    const Case cases[] = {
        {"no files", "Raw2Hgt", {"--check"}, {}, "Usage: {prog} in_file out_file\n", raw2HgtBanner + tryHelp, 1, {}},
        {"with --settings", "Raw2Hgt", {"--check", "--settings", "in", "o"}, {}, "Usage: {prog} in_file out_file\n",
            raw2HgtBanner + tryHelp, 1, {}},
        {"gridPeek has none", "gridPeek", {"--check", "in"}, {}, "Usage: {prog} in_file\n",
            gridPeekBanner + "Unknown option --check\n" + tryHelp, 1, {}},
        {"a missing input", "Hgt2Raw", {"--check", "missing", "o"}, {}, "",
            hgt2RawBanner + "Cannot open missing\n  No such file or directory\n", 2, {}},
        {"a missing control table", "Raw2Tile", {"--check", "in", "o", "t.csv"}, {{"in", cells}}, "",
            raw2TileBanner + "Cannot open t.csv\n  No such file or directory\n", 3, {}},
        {"the output is the input", "Raw2Hgt", {"--check", "in", "./in"}, {{"in", le16({1})}},
            "Output ./in: refused: it is the same file as in\n", raw2HgtBanner + "Cannot open ./in: same file as in\n",
            2, {}},
    };
    for (const auto& c : cases)
        check(c);
}
