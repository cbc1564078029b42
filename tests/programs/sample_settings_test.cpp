// The settings that describe raw samples (ByteOrder, SampleType,
// HeightOffset, Clamp), the line that counts results outside the output
// range, the options that choose settings per run, and "-" for the
// standard streams.
#include "blackbox/harness.hpp"

#include <gtest/gtest.h>

using namespace blackbox;

namespace {

// Builds the line Raw2Hgt prints on standard output after a run; it is passed the number of
// samples written. For example, created(2) is the expected output for a 2 x 1 grid.
std::string created(int n) { return std::to_string(n) + " Height entries created\n"; }

// A field header of a 2 x 2 grid with spacing 0 and no body. The Hgt2Raw cases use it as their
// input, either alone or followed by heights.
const std::string header2x2 = fieldHeader(2, 2, 0.0);
const std::string raw2HgtUsage = "Usage: {prog} in_file out_file\n";

// Raw2Hgt of a 2 x 1 grid with the given [TargetDataFormat] lines.
Case pack(const std::string& name, const std::string& format, const std::string& input, const std::string& out,
    const std::string& err, int code, const Files& written)
{
    // Width=2 and Height=1 come before the format lines, so each case passes only its
    // [TargetDataFormat] keys. The banner goes ahead of the expected standard error, so `err`
    // holds only what follows it.
    return {name, "Raw2Hgt", {"in", "out.hfd"},
        {{"in", input}, {"RAW2HGT.INI", "[TargetHeader]\nWidth=2\nHeight=1\n[TargetDataFormat]\n" + format}}, out,
        raw2HgtBanner + err, code, written};
}

} // namespace

// Each rejected setting must end the run with code 4, an empty standard output and no output file.
// The last case is the exception: it shows that blanks, quotes and letter case around a valid
// value are accepted.
TEST(SampleSettings, BadSettingsEndTheRunBeforeAnythingIsWritten)
{
    // Two 16-bit little-endian samples fill the 2 x 1 grid, so a run that got past the settings
    // would write a file.
    const std::string in = le16({1, 2});
    // Fixes what every rejected case shares. The message names the key and its value after "Bad
    // setting TargetDataFormat/". For float, the message instead says it needs NumBytes=4.
    auto bad = [&](const std::string& name, const std::string& format, const std::string& message) {
        return pack(name, format, in, "", "Bad setting TargetDataFormat/" + message + "\n", 4, {});
    };
    // In the ordering case, Clamp=2 and ByteOrder=x are both bad, but only the ByteOrder message
    // is expected. In the accepted case, 00 05 read big-endian is 5 and FF FF read signed is -1.
    // The -1 is clamped to 0, so one value is counted and 5, 0 is written.
    const Case cases[] = {
        bad("byte order", "NumBytes=2\nByteOrder=middle\n", "ByteOrder: middle"),
        bad("empty byte order", "NumBytes=2\nByteOrder=\n", "ByteOrder: "),
        bad("sample type", "NumBytes=2\nSampleType=int16\n", "SampleType: int16"),
        bad("float of 2 bytes", "NumBytes=2\nSampleType=float\n", "SampleType: float needs NumBytes=4"),
        bad("float of 0 bytes", "NumBytes=0\nSampleType=Float\n", "SampleType: float needs NumBytes=4"),
        bad("offset with a unit", "NumBytes=2\nHeightOffset=12m\n", "HeightOffset: 12m"),
        bad("offset with a decimal comma", "NumBytes=2\nHeightOffset=1,5\n", "HeightOffset: 1,5"),
        bad("clamp yes", "NumBytes=2\nClamp=yes\n", "Clamp: yes"),
        bad("checked in order: byte order first", "NumBytes=2\nClamp=2\nByteOrder=x\n", "ByteOrder: x"),
        pack("blanks, quotes and letter case are free",
            "NumBytes=2\nByteOrder= \"BIG\" \nSampleType=Signed\nClamp='1'\n", hex("00 05 FF FF"), created(2),
            "1 values outside 0 to 65535 were clamped\n", 0,
            {{"out.hfd", fieldHeader(2, 1, 0.0) + hex("05 00 00 00")}}),
    };
    for (const auto& c : cases)
        check(c);
    // Hgt2Raw prints its "r: ... buff" line on standard output before the format is checked. So
    // unlike the Raw2Hgt cases, standard output is not empty even though the run ends with code 4.
    check({"Hgt2Raw: float output needs 4 bytes", "Hgt2Raw", {"in", "out"},
        {{"in", header2x2}, {"HGT2RAW.INI", "[TargetDataFormat]\nNumBytes=2\nSampleType=float\n"}},
        "r: 1, mfactor:1.000000, buff:1\n",
        hgt2RawBanner + "Bad setting TargetDataFormat/SampleType: float needs NumBytes=4\n", 4, {}});
}

// Results that fall outside the output range are written anyway: wrapped by default, or held at
// the nearest end with Clamp=1. Either way, they are counted in one line on standard error.
TEST(SampleSettings, ValuesOutsideTheRangeAreCounted)
{
    // A 2 x 2 grid turned upside down. The flipped case appends its HeightOffset to these lines.
    const std::string flip = "[TargetHeader]\nWidth=2\nHeight=2\n[TargetDataFormat]\nNumBytes=2\nVflip=1\n";
    // With factor 20, 4000 becomes 80000, which is past 65535 and is written as 80000 % 65536.
    // 3000 becomes 60000, which fits, so one value is counted. Clamped, the 80000 is written as
    // 65535 instead. In the flipped case, 7 - 1 gives 6 and each zero-filled 0 - 1 wraps to FF FF.
    // The flip writes the input's missing second row first. For Hgt2Raw signed 1-byte output, 200
    // lies outside -128 to 127 while 100 fits.
    const Case cases[] = {
        pack("a factor that wraps", "NumBytes=2\nConversionFactor=20\n", le16({4000, 3000}), created(2), wrapped(1), 0,
            {{"out.hfd", fieldHeader(2, 1, 0.0) + le16({(80000 % 65536), 60000})}}),
        pack("clamped", "NumBytes=2\nConversionFactor=20\nClamp=1\n", le16({4000, 3000}), created(2),
            "1 values outside 0 to 65535 were clamped\n", 0,
            {{"out.hfd", fieldHeader(2, 1, 0.0) + le16({65535, 60000})}}),
        pack("nothing outside: no line", "NumBytes=2\n", le16({4000, 3000}), created(2), "", 0,
            {{"out.hfd", fieldHeader(2, 1, 0.0) + le16({4000, 3000})}}),
        // Three positions are missing and read as 0; 0 - 1 is outside.
        {"flipped, the zero-filled positions count", "Raw2Hgt", {"in", "out.hfd"},
            {{"in", le16({7})}, {"RAW2HGT.INI", flip + "HeightOffset=-1\n"}}, created(4), raw2HgtBanner + wrapped(3), 0,
            {{"out.hfd", fieldHeader(2, 2, 0.0) + hex("FF FF FF FF 06 00 FF FF")}}},
        {"Hgt2Raw signed 1-byte output", "Hgt2Raw", {"in", "out"},
            {{"in", header2x2 + le16({100, 200})},
                {"HGT2RAW.INI", "[SourceDataFormat]\nNumBytes=2\n[TargetDataFormat]\nNumBytes=1\nSampleType=signed\n"}},
            "r: 1, mfactor:1.000000, buff:1\n" + created(2), hgt2RawBanner + wrapped(1, "-128 to 127", "256"), 0,
            {{"out", hex("64 C8")}}},
        {"standard output as the output: count, then the line, on stderr", "Raw2Hgt", {"in", "-"},
            {{"in", le16({4000})}, {"RAW2HGT.INI", "[TargetHeader]\nWidth=1\nHeight=1\n[TargetDataFormat]\nNumBytes=2\n"
                                                   "ConversionFactor=20\n"}},
            fieldHeader(1, 1, 0.0) + le16({80000 % 65536}), raw2HgtBanner + created(1) + wrapped(1), 0, {}},
    };
    // check runs each case and compares standard output, standard error, exit code and the files
    // left behind.
    for (const auto& c : cases)
        check(c);
}

// --ini and --set change which settings a run uses without editing the default file. Usage
// mistakes end with code 1 and the usage line, a file that cannot be opened with code 2, and a
// flagged --settings report with code 4.
TEST(Options, SettingsChosenPerRun)
{
    const std::string in = le16({1, 2});
    const std::string twoBytes = "[TargetHeader]\nWidth=2\nHeight=1\n[TargetDataFormat]\nNumBytes=2\n";
    // What a run with `twoBytes` makes of `in`: a 2 x 1 header and the same two 16-bit samples.
    const std::string hfd = fieldHeader(2, 1, 0.0) + le16({1, 2});
    // In the --ini case, RAW2HGT.INI sets NumBytes=1, which would read `in` differently; the
    // expected hfd shows that b.ini was read instead. In the --set case, the key matches in any
    // letter case and '2' with blanks is accepted, giving 1 x 2 and 2 x 2. With /dev/null,
    // NumBytes stays at 4 and Height at 256, so le32 9 becomes a single 16-bit 9 in a 1 x 256
    // grid.
    const Case cases[] = {
        {"--ini names the settings file", "Raw2Hgt", {"--ini", "b.ini", "in", "out.hfd"},
            {{"in", in}, {"b.ini", twoBytes}, {"RAW2HGT.INI", "[TargetDataFormat]\nNumBytes=1\n"}}, created(2),
            raw2HgtBanner, 0, {{"out.hfd", hfd}}},
        {"--set over the file, the later one winning", "Raw2Hgt",
            {"--set", "TargetDataFormat/ConversionFactor=3", "--set", "targetdataformat/conversionfactor= '2' ", "in",
                "out.hfd"},
            {{"in", in}, {"RAW2HGT.INI", twoBytes + "ConversionFactor=5\n"}}, created(2), raw2HgtBanner, 0,
            {{"out.hfd", fieldHeader(2, 1, 0.0) + le16({2, 4})}}},
        {"--ini /dev/null: every default", "Raw2Hgt",
            {"--ini", "/dev/null", "--set", "TargetHeader/Width=1", "in", "o"},
            {{"in", le32({9})}, {"RAW2HGT.INI", twoBytes}}, created(1), raw2HgtBanner, 0,
            {{"o", fieldHeader(1, 256, 0.0) + le16({9})}}},
        {"--ini missing", "Raw2Hgt", {"--ini", "none.ini", "in", "out.hfd"}, {{"in", in}}, "",
            raw2HgtBanner + "Cannot open none.ini\n  No such file or directory\n", 2, {}},
        {"--ini a directory", "Raw2Hgt", {"--ini", ".", "in", "out.hfd"}, {{"in", in}}, "",
            raw2HgtBanner + "Cannot open .\n  Is a directory\n", 2, {}},
        {"a missing input is reported first", "Raw2Hgt", {"--ini", "none.ini", "nothing", "out.hfd"}, {}, "",
            raw2HgtBanner + "Cannot open nothing\n  No such file or directory\n", 2, {}},
        {"--ini is an input: never the output", "Raw2Hgt", {"--ini", "a.ini", "in", "a.ini"},
            {{"in", in}, {"a.ini", twoBytes}}, "", raw2HgtBanner + "Cannot open a.ini: same file as a.ini\n", 2, {}},
        {"with --ini the own settings file may be the output", "Raw2Hgt", {"--ini", "a.ini", "in", "RAW2HGT.INI"},
            {{"in", in}, {"a.ini", twoBytes}, {"RAW2HGT.INI", "old"}}, created(2), raw2HgtBanner, 0,
            {{"RAW2HGT.INI", hfd}}},
        {"unknown setting", "Raw2Hgt", {"--set", "TargetHeader/Depth=3", "in", "o"}, {{"in", in}}, raw2HgtUsage,
            raw2HgtBanner + "Unknown setting TargetHeader/Depth=3\n" + tryHelp, 1, {}},
        {"a setting without a section", "Raw2Hgt", {"--set", "NumBytes=2", "in", "o"}, {{"in", in}}, raw2HgtUsage,
            raw2HgtBanner + "Unknown setting NumBytes=2\n" + tryHelp, 1, {}},
        {"unknown option", "Raw2Hgt", {"--verbose", "in", "o"}, {{"in", in}}, raw2HgtUsage,
            raw2HgtBanner + "Unknown option --verbose\n" + tryHelp, 1, {}},
        {"an option the program lacks", "gridPeek", {"--ini", "x", "in"}, {{"in", in}}, "Usage: {prog} in_file\n",
            gridPeekBanner + "Unknown option --ini\n" + tryHelp, 1, {}},
        {"an option without its value", "Raw2Hgt", {"--ini"}, {}, raw2HgtUsage, raw2HgtBanner + tryHelp, 1, {}},
        {"--help with anything else", "Raw2Hgt", {"--help", "--verbose"}, {}, raw2HgtUsage, raw2HgtBanner, 1, {}},
        {"-- ends the options", "Raw2Hgt", {"--", "--in", "out.hfd"}, {{"--in", in}, {"RAW2HGT.INI", twoBytes}},
            created(2), raw2HgtBanner, 0, {{"out.hfd", hfd}}},
        {"after the first file every argument is a file", "Raw2Hgt", {"in", "--verbose"},
            {{"in", in}, {"RAW2HGT.INI", twoBytes}}, created(2), raw2HgtBanner, 0, {{"--verbose", hfd}}},
        {"--settings shows --ini and --set as sources", "Hgt2Raw",
            {"--settings", "--ini", "h.ini", "--set", "TargetDataFormat/Clamp=on"}, {{"h.ini", "[SourceDataFormat]\n"}},
            "Given by --set: TargetDataFormat/Clamp=on\n"
            "Settings file: h.ini (--ini)\n"
            "  [TargetDataFormat] ConversionFactor = 1 (default)\n"
            "  [SourceDataFormat] NumBytes = 4 (default)\n"
            "  [TargetDataFormat] NumBytes = 2 (default)\n"
            "  [TargetDataFormat] Vflip = 0 (default)\n"
            "  [TargetDataFormat] ByteOrder = little (default)\n"
            "  [TargetDataFormat] SampleType = unsigned (default)\n"
            "  [TargetDataFormat] HeightOffset = 0 (default)\n"
            "  [TargetDataFormat] Clamp = on (--set)\n"
            "--set [TargetDataFormat]: Clamp=on is none of 0 or 1: a run ends with \"Bad setting\"\n"
            "1 finding\n",
            "", 4, {}},
    };
    // Each case must match all five expectations, including that no file beyond those listed is
    // written.
    for (const auto& c : cases)
        check(c);
}

// A lone "-" stands for standard input or standard output. A name that only contains a dash, such
// as ./-, is an ordinary file.
TEST(Options, DashIsAStandardStream)
{
    const std::string twoBytes = "[TargetHeader]\nWidth=2\nHeight=1\n[TargetDataFormat]\nNumBytes=2\n";
    const std::string hfd = fieldHeader(2, 1, 0.0) + le16({1, 2});
    // pipeFrom feeds the file `in` to the program's standard input. When the output is "-", the
    // count line moves to standard error, so that standard output holds only the HFD bytes. Vflip
    // cannot read from standard input and ends with code 4. Tile2Raw rejects a second "-" with
    // code 1, before its banner is printed.
    const Case cases[] = {
        {"standard input in, a file out", "Raw2Hgt", {"-", "out.hfd"},
            {{"in", le16({1, 2})}, {"RAW2HGT.INI", twoBytes}}, created(2), raw2HgtBanner, 0, {{"out.hfd", hfd}},
            {.pipeFrom = "cat in"}},
        {"standard input in, standard output out", "Raw2Hgt", {"-", "-"},
            {{"in", le16({1, 2})}, {"RAW2HGT.INI", twoBytes}}, hfd, raw2HgtBanner + created(2), 0, {},
            {.pipeFrom = "cat in"}},
        {"./- names a file", "Raw2Hgt", {"./-", "out.hfd"}, {{"-", le16({1, 2})}, {"RAW2HGT.INI", twoBytes}},
            created(2), raw2HgtBanner, 0, {{"out.hfd", hfd}}},
        {"flipped order cannot read standard input", "Raw2Hgt", {"-", "out.hfd"},
            {{"in", le16({1, 2})}, {"RAW2HGT.INI", twoBytes + "Vflip=1\n"}}, "", raw2HgtBanner + "Cannot read -\n", 4,
            {}, {.pipeFrom = "cat in"}},
        {"standard input only once", "Tile2Raw", {"-", "out", "-"}, {}, "Usage: {prog} in_file out_file ctrl_file \n",
            "Standard input (-) can be read only once\n" + tryHelp, 1, {}},
    };
    for (const auto& c : cases)
        check(c);
    // gridPeek reads a header from standard input as from a file.
    const Files given{{"in", fieldHeader(3, 4, 0.0)}};
    // Only standard output is compared, so the two runs must print the same header report whether
    // the bytes come from a pipe or a file.
    EXPECT_EQ(run("gridPeek", {"-"}, given, {.pipeFrom = "cat in"}).out, run("gridPeek", {"in"}, given).out);
}
