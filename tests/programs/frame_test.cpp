// The course every program shares: argument checks, banners, usage texts,
// opening files, and exit codes 1, 2, 3 and 4.
#include "blackbox/harness.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace blackbox;

namespace {

// Usage text for the programs taking an input and an output file.
const std::string twoArgs = "Usage: {prog} in_file out_file\n";
// The space before the newline is part of the expected text.
const std::string tileArgs = "Usage: {prog} in_file out_file ctrl_file \n";

} // namespace

TEST(Frame, WrongArgumentCountPrintsUsageAndExits1)
{
    // Raw2Tile, Tile2Raw and TileMake print no banner before the hint; the others do. In the last
    // case, "--help" beside another argument prints the usage with exit 1 and no hint.
    const Case cases[] = {
        {"Hgt2Raw, one argument", "Hgt2Raw", {"a"}, {}, twoArgs, hgt2RawBanner + tryHelp, 1, {}},
        {"Hgt2Raw, three arguments", "Hgt2Raw", {"a", "b", "c"}, {}, twoArgs, hgt2RawBanner + tryHelp, 1, {}},
        {"Raw2Hgt, none", "Raw2Hgt", {}, {}, twoArgs, raw2HgtBanner + tryHelp, 1, {}},
        {"HgtMake, none", "HgtMake", {}, {}, "Usage: {prog} in_file out_file factor \n", hgtMakeBanner + tryHelp, 1,
            {}},
        {"Raw2Tile, two: no banner", "Raw2Tile", {"a", "b"}, {}, tileArgs, tryHelp, 1, {}},
        {"Tile2Raw, four: no banner", "Tile2Raw", {"a", "b", "c", "d"}, {}, tileArgs, tryHelp, 1, {}},
        {"TileMake, three: no banner", "TileMake", {"a", "b", "c"}, {}, "Usage: {prog} ctrl_file tfd_file\n", tryHelp,
            1, {}},
        {"gridPeek, none", "gridPeek", {}, {}, "Usage: {prog} in_file\n", gridPeekBanner + tryHelp, 1, {}},
        {"gridPeek, two", "gridPeek", {"a", "b"}, {}, "Usage: {prog} in_file\n", gridPeekBanner + tryHelp, 1, {}},
        {"gridPeek, --help and another: --help counts only alone", "gridPeek", {"--help", "x"}, {},
            "Usage: {prog} in_file\n", gridPeekBanner, 1, {}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(Frame, MissingInputIsReportedByNameAndNothingIsCreated)
{
    // HgtMake with its input alone gets as far as opening it. TileMake with no arguments opens
    // in.csv. A directory given as input is refused with "Is a directory". Every case exits 2 and
    // writes nothing.
    const Case cases[] = {
        {"Hgt2Raw", "Hgt2Raw", {"no such.hfd", "out.raw"}, {}, "",
            hgt2RawBanner + "Cannot open no such.hfd\n  No such file or directory\n", 2, {}},
        {"Raw2Hgt", "Raw2Hgt", {"missing", "out.hfd"}, {}, "",
            raw2HgtBanner + "Cannot open missing\n  No such file or directory\n", 2, {}},
        {"HgtMake", "HgtMake", {"missing"}, {}, "",
            hgtMakeBanner + "Cannot open missing\n  No such file or directory\n", 2, {}},
        {"Raw2Tile", "Raw2Tile", {"missing", "o", "t.csv"}, {{"t.csv", "1,2,3,a,b,4,5\n"}}, "",
            raw2TileBanner + "Cannot open missing\n  No such file or directory\n", 2, {}},
        {"Tile2Raw", "Tile2Raw", {"missing", "o", "t.csv"}, {{"t.csv", "h,h,h\n"}}, "",
            tile2RawBanner + "Cannot open missing\n  No such file or directory\n", 2, {}},
        {"TileMake default in.csv", "TileMake", {}, {}, "",
            tileMakeBanner + "Cannot open in.csv\n  No such file or directory\n", 2, {}},
        {"gridPeek", "gridPeek", {"./x"}, {}, "", gridPeekBanner + "Cannot open ./x\n  No such file or directory\n", 2,
            {}},
        {"directory as input", "gridPeek", {"."}, {}, "", gridPeekBanner + "Cannot open .\n  Is a directory\n", 2, {}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(Frame, OutputThatCannotBeCreatedGivesExit2)
{
    // A missing parent directory and a directory as the output both give exit 2 before anything is
    // written.
    const Case cases[] = {
        {"Raw2Hgt", "Raw2Hgt", {"in", "no/dir/out"}, {{"in", ""}}, "",
            raw2HgtBanner + "Cannot open no/dir/out\n  No such file or directory\n", 2, {}},
        {"TileMake", "TileMake", {"in.csv", "."}, {{"in.csv", "1,1,1\n"}}, "",
            tileMakeBanner + "Cannot open .\n  Is a directory\n", 2, {}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(Frame, MissingControlTableGivesExit3AndCreatesNoOutput)
{
    // The input exists here, so exit 3 comes from the control table alone, and the output named in
    // the arguments is not created.
    const Case cases[] = {
        {"Raw2Tile", "Raw2Tile", {"in", "out.tfd", "none.csv"}, {{"in", "x"}}, "",
            raw2TileBanner + "Cannot open none.csv\n  No such file or directory\n", 3, {}},
        {"Tile2Raw", "Tile2Raw", {"in", "out.raw", "none.csv"}, {{"in", "x"}}, "",
            tile2RawBanner + "Cannot open none.csv\n  No such file or directory\n", 3, {}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(Frame, FailedWriteIsReportedWithExit4)
{
    // /dev/full accepts the open and fails every write.
    const std::string hfd = hex("02 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00") + le16({1, 2});
    // Each program prints its count line first, so the error comes from writing, not from reading.
    const Case cases[] = {
        {"HgtMake", "HgtMake", {"in", "/dev/full"}, {{"in", le32({1})}}, "1 Height entries created\n",
            hgtMakeBanner + "Cannot write /dev/full\n", 4, {}},
        {"Raw2Hgt", "Raw2Hgt", {"in", "/dev/full"}, {{"in", le32({1})}}, "1 Height entries created\n",
            raw2HgtBanner + "Cannot write /dev/full\n", 4, {}},
        {"Hgt2Raw", "Hgt2Raw", {"in", "/dev/full"}, {{"in", hfd}},
            "r: 1, mfactor:1.000000, buff:1\n1 Height entries created\n",
            hgt2RawBanner + wrapped(1) + "Cannot write /dev/full\n", 4, {}},
        {"Raw2Tile", "Raw2Tile", {"in", "/dev/full", "t.csv"}, {{"in", "\x01"}, {"t.csv", "1,2,3,a,b,1,0\n"}},
            "1 tile types\n1 Tile entries created\n", raw2TileBanner + "Cannot write /dev/full\n", 4, {}},
        {"Tile2Raw", "Tile2Raw", {"in", "/dev/full", "t.csv"},
            {{"in", std::string(16, '\0') + std::string(12, '\0')}, {"t.csv", "h,h,h\n0,0,x,9\n"}},
            "0 tile types\n1 Tile entries created\n", tile2RawBanner + "Cannot write /dev/full\n", 4, {}},
        {"TileMake", "TileMake", {"t.csv", "/dev/full"}, {{"t.csv", "1,1,0\n1,2\n"}}, "Hdr\n1 Tile entries created\n",
            tileMakeBanner + "Cannot write /dev/full\n", 4, {}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(Frame, HelpAndVersionPrintOnStandardOutputWithoutOpeningFiles)
{
    // Each banner is held by reference; only its first line is compared against the --version
    // output.
    const std::pair<const char*, const std::string&> programs[] = {
        {"HgtMake", hgtMakeBanner},
        {"Raw2Hgt", raw2HgtBanner},
        {"Hgt2Raw", hgt2RawBanner},
        {"Raw2Tile", raw2TileBanner},
        {"Tile2Raw", tile2RawBanner},
        {"TileMake", tileMakeBanner},
        {"gridPeek", gridPeekBanner},
    };
    for (const auto& [program, banner] : programs) {
        SCOPED_TRACE(program);
        // --help must succeed with nothing on standard error and no file written, and its text
        // must start with the usage line naming the program and contain an exit-code section.
        Result help = run(program, {"--help"});
        EXPECT_EQ(help.code, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind("Usage: " + invokedName(program), 0), 0u) << help.out;
        EXPECT_NE(help.out.find("Exit codes:"), std::string::npos);
        EXPECT_TRUE(help.files.empty());

        Result version = run(program, {"--version"});
        EXPECT_EQ(version.code, 0);
        EXPECT_EQ(version.err, "");
        // The banner line, then the suite's version.
        EXPECT_EQ(version.out, banner.substr(0, banner.find('\n')) + "\nfieldkit " FIELDKIT_VERSION "\n");
    }
    // Any other command line is taken as before: "./--help" names a file.
    check({"file named --help", "gridPeek", {"./--help"}, {}, "",
        gridPeekBanner + "Cannot open ./--help\n  No such file or directory\n", 2, {}});
}
