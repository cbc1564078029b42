// --settings [in_file]: the settings a run would use, where each comes from,
// every line of the settings file that does not count as meant, and how the
// input fits the grid; exit 0 when nothing is flagged, 4 when something is.
// Nothing is written.
#include "blackbox/harness.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace blackbox;

namespace {

// Raw2Hgt's settings as --settings lists them with no settings file.
const std::vector<std::string> raw2HgtDefaults = {
    "  [TargetDataFormat] ConversionFactor = 1 (default)\n",
    "  [TargetHeader] Width = 256 (default)\n",
    "  [TargetHeader] Height = 256 (default)\n",
    "  [TargetHeader] HeightGridSpacingM = 0 (default)\n",
    "  [TargetDataFormat] NumBytes = 4 (default)\n",
    "  [TargetDataFormat] Vflip = 0 (default)\n",
    "  [TargetDataFormat] ByteOrder = little (default)\n",
    "  [TargetDataFormat] SampleType = unsigned (default)\n",
    "  [TargetDataFormat] HeightOffset = 0 (default)\n",
    "  [TargetDataFormat] Clamp = 0 (default)\n",
};
// Positions in raw2HgtDefaults, in the order --settings prints them, with ConversionFactor first.
// values() uses them as keys, so they must stay in step with that vector.
enum {
    factorLine,
    widthLine,
    heightLine,
    spacingLine,
    numBytesLine,
    vflipLine,
    byteOrderLine,
    sampleTypeLine,
    offsetLine,
    clampLine
};

// The list of settings with some lines changed.
std::string values(const std::vector<std::string>& defaults, const std::map<int, std::string>& changed = {})
{
    // Each line of `defaults` is copied unless `changed` holds its position. In that case the
    // given text is indented by two blanks and ends with a line feed. A key beyond the list's end
    // is ignored.
    std::string s;
    for (std::size_t i = 0; i < defaults.size(); ++i) {
        auto c = changed.find(static_cast<int>(i));
        s += c == changed.end() ? defaults[i] : "  " + c->second + "\n";
    }
    return s;
}

// A report of Raw2Hgt on the given RAW2HGT.INI without an input.
Case raw2Hgt(const std::string& name, const std::string& ini, const std::map<int, std::string>& changed,
    const std::string& findings, int count)
{
    // With no input argument, the report is the file line, the settings, the findings and a count.
    // For example, count 0 gives "No findings" and exit 0, count 1 gives "1 finding", and 2 gives
    // "2 findings", the last two with exit 4. Nothing goes to standard error and no file is
    // written.
    return {name, "Raw2Hgt", {"--settings"}, {{"RAW2HGT.INI", ini}},
        "Settings file: RAW2HGT.INI\n" + values(raw2HgtDefaults, changed) + findings +
            (count == 0 ? "No findings\n" : std::to_string(count) + (count == 1 ? " finding\n" : " findings\n")),
        "", count == 0 ? 0 : 4, {}};
}

// Each finding begins with this prefix and then the line number of the settings file it is about.
const std::string at = "RAW2HGT.INI line ";

// Raw2Hgt's report on a grid of 4 x 2 samples of n bytes each, read as
// samples of `given` bytes: n is the width that makes the input one grid.
Case widthGuess(std::size_t n, std::size_t given)
{
    // The 8 samples of n bytes make 8n bytes, and reading them `given` bytes at a time makes 8n /
    // given whole samples. The expected text always says "0 bytes left over", so each call must
    // keep 8n divisible by `given`. For example, widthGuess(1, 2) gives 8 bytes and 4 samples, not
    // 8.
    const std::string whole = std::to_string(8 * n / given);
    return {"input of " + std::to_string(n) + "-byte samples", "Raw2Hgt", {"--settings", "in"},
        {{"RAW2HGT.INI",
             "[TargetHeader]\nWidth=4\nHeight=2\n[TargetDataFormat]\nNumBytes=" + std::to_string(given) + "\n"},
            {"in", std::string(8 * n, '\0')}},
        "Settings file: RAW2HGT.INI\n" +
            values(raw2HgtDefaults, {{widthLine, "[TargetHeader] Width = 4 (RAW2HGT.INI line 2)"},
                                        {heightLine, "[TargetHeader] Height = 2 (RAW2HGT.INI line 3)"},
                                        {numBytesLine, "[TargetDataFormat] NumBytes = " + std::to_string(given) +
                                                           " (RAW2HGT.INI line 5)"}}) +
            "Input in: " + std::to_string(8 * n) + " bytes\n  " + whole + " whole samples of " + std::to_string(given) +
            (given == 1 ? " byte" : " bytes") + ", 0 bytes left over\n" + "  Width x Height = 4 x 2 = 8 samples, not " +
            whole + "\n  NumBytes=" + std::to_string(n) + " would make it exactly one grid\n1 finding\n",
        "", 4, {}};
}

} // namespace

// Each case gives one RAW2HGT.INI and the exact report. That report includes the value each line
// produces and every finding, with its line number.
TEST(SettingsReport, EachMistakeNamedWithItsLine)
{
    // A factor of 0.7 is shown as the single-precision value 0.699999988 along with the text it
    // came from. Keys and sections match in any letter case, so height duplicates Height. Widht is
    // two edits from Width and gets a suggestion; Wi is three edits away and gets none. NumBytes
    // accepts 0 to 4 and Width accepts 0 to 2147483647, including both ends. A word reads as 0,
    // "512px" reads as its leading 512, and an empty or non-numeric factor stays at 1.
    const Case cases[] = {
        raw2Hgt("a clean file", "; 512 x 512\n[TargetHeader]\nWidth=512\n\n[TargetDataFormat]\nConversionFactor=0.7\n",
            {{widthLine, "[TargetHeader] Width = 512 (RAW2HGT.INI line 3)"},
                {factorLine, "[TargetDataFormat] ConversionFactor = 0.699999988 from \"0.7\" (RAW2HGT.INI line 6)"}},
            "", 0),
        raw2Hgt("a misspelt key", "[TargetDataFormat]\nNumByte=2\n", {},
            at + "2: unknown key NumByte in [TargetDataFormat]; did you mean NumBytes?\n", 1),
        raw2Hgt("an unknown key far from any", "[TargetDataFormat]\nColour=2\n", {},
            at + "2: unknown key Colour in [TargetDataFormat]\n", 1),
        raw2Hgt("a key in the wrong section", "[TargetDataFormat]\nWidth=2\n", {},
            at + "2: Width is not read in [TargetDataFormat]; it belongs in [TargetHeader]\n", 1),
        raw2Hgt("a misspelt section", "[TargetHeadr]\nWidth=2\n", {},
            at + "1: unknown section [TargetHeadr]; did you mean [TargetHeader]?\n" + at +
                "2: Width is not read: it is in [TargetHeadr]\n",
            2),
        raw2Hgt("a word for a number", "[TargetDataFormat]\nNumBytes=two\n",
            {{numBytesLine, "[TargetDataFormat] NumBytes = 0 (RAW2HGT.INI line 2)"}},
            at + "2: NumBytes=two is not a whole number: reads as 0\n", 1),
        raw2Hgt("yes for a switch", "[TargetDataFormat]\nVflip=yes\n",
            {{vflipLine, "[TargetDataFormat] Vflip = 0 (RAW2HGT.INI line 2)"}},
            at + "2: Vflip=yes is not a whole number: reads as 0\n", 1),
        raw2Hgt("a decimal comma", "[TargetDataFormat]\nConversionFactor=0,5\n",
            {{factorLine, "[TargetDataFormat] ConversionFactor = 0 from \"0,5\" (RAW2HGT.INI line 2)"}},
            at + "2: ConversionFactor=0,5 reads as 0: only its beginning is a number\n", 1),
        raw2Hgt("a factor that is not a number", "[TargetDataFormat]\nConversionFactor=half\n",
            {{factorLine, "[TargetDataFormat] ConversionFactor = 1 from \"half\" (RAW2HGT.INI line 2)"}},
            at + "2: ConversionFactor=half is not a number: the factor stays at its starting value\n", 1),
        raw2Hgt("a factor beyond single precision", "[TargetDataFormat]\nConversionFactor=1e39\n",
            {{factorLine, "[TargetDataFormat] ConversionFactor = inf from \"1e39\" (RAW2HGT.INI line 2)"}},
            at + "2: ConversionFactor=1e39 is beyond single precision: a run ends with \"Bad setting\"\n", 1),
        raw2Hgt("a sample width out of range", "[TargetDataFormat]\nNumBytes=8\n",
            {{numBytesLine, "[TargetDataFormat] NumBytes = 8 (RAW2HGT.INI line 2)"}},
            at + "2: NumBytes=8 is outside 0 to 4\n", 1),
        raw2Hgt("a negative width", "[TargetHeader]\nWidth=-64\n",
            {{widthLine, "[TargetHeader] Width = -64 (RAW2HGT.INI line 2)"}},
            at + "2: Width=-64 is outside 0 to 2147483647\n", 1),
        raw2Hgt("a key given twice", "[TargetHeader]\nHeight=64\nheight=32\n",
            {{heightLine, "[TargetHeader] Height = 64 (RAW2HGT.INI line 2)"}},
            at + "3: Height again: only line 2 counts\n", 1),
        raw2Hgt("a section given twice", "[TargetHeader]\nWidth=64\n[TargetHeader]\nHeight=64\n",
            {{widthLine, "[TargetHeader] Width = 64 (RAW2HGT.INI line 2)"}},
            at + "3: [TargetHeader] again: only the first, on line 1, is read\n" + at +
                "4: Height is not read: it is in a second [TargetHeader]\n",
            2),
        raw2Hgt("a line the reader skips", "[TargetHeader]\nWidth 64\n", {},
            at + "2: neither [Section] nor Key=Value: skipped\n", 1),
        raw2Hgt(
            "a key before any section", "Width=64\n", {}, at + "1: Width comes before any [Section]: not read\n", 1),
        raw2Hgt("a key two edits off", "[TargetHeader]\nWidht=64\n", {},
            at + "2: unknown key Widht in [TargetHeader]; did you mean Width?\n", 1),
        raw2Hgt("a key three edits off is not taken for it", "[TargetHeader]\nWi=64\n", {},
            at + "2: unknown key Wi in [TargetHeader]\n", 1),
        raw2Hgt("a section far from any", "[Colours]\n", {}, at + "1: unknown section [Colours]\n", 1),
        raw2Hgt("a unit after the number", "[TargetHeader]\nWidth=512px\n",
            {{widthLine, "[TargetHeader] Width = 512 (RAW2HGT.INI line 2)"}},
            at + "2: Width=512px is not a whole number: reads as 512\n", 1),
        raw2Hgt("an empty factor", "[TargetDataFormat]\nConversionFactor=\n",
            {{factorLine, "[TargetDataFormat] ConversionFactor = 1 from \"\" (RAW2HGT.INI line 2)"}},
            at + "2: ConversionFactor is empty: the factor stays at its starting value\n", 1),
        raw2Hgt("the ends of a range", "[TargetHeader]\nWidth=0\n[TargetDataFormat]\nNumBytes=4\n",
            {{widthLine, "[TargetHeader] Width = 0 (RAW2HGT.INI line 2)"},
                {numBytesLine, "[TargetDataFormat] NumBytes = 4 (RAW2HGT.INI line 4)"}},
            "", 0),
        raw2Hgt("one past the ends of a range", "[TargetHeader]\nWidth=-1\n[TargetDataFormat]\nNumBytes=5\n",
            {{widthLine, "[TargetHeader] Width = -1 (RAW2HGT.INI line 2)"},
                {numBytesLine, "[TargetDataFormat] NumBytes = 5 (RAW2HGT.INI line 4)"}},
            at + "2: Width=-1 is outside 0 to 2147483647\n" + at + "4: NumBytes=5 is outside 0 to 4\n", 2),
        // A comment, were it read as a line, would be flagged: as a line
        // that is neither kind, or as an unknown key.
        raw2Hgt("comments, starting with ; or #",
            "; one\n# two = 2\n[TargetHeader]\n  #Width=1\n\t;Height=2\nWidth=64\n",
            {{widthLine, "[TargetHeader] Width = 64 (RAW2HGT.INI line 6)"}}, "", 0),
    };
    for (const auto& c : cases)
        check(c);
}

TEST(SettingsReport, WhichFileIsRead)
{
    // The full default list, unchanged, which every case in this test expects.
    const std::string defaults = values(raw2HgtDefaults);
    // Having no settings file at all counts as one finding and gives exit 4, even though every
    // setting simply takes its default.
    check({"none", "Raw2Hgt", {"--settings"}, {},
        "Settings file: none named RAW2HGT.INI in the current directory; every setting takes its default\n" + defaults +
            "1 finding\n",
        "", 4, {}});
    // The remaining cases depend on names that differ only in letter case and on a FIFO, so they
    // run only natively.
    if (std::getenv("FIELDKIT_RUN_PREFIX"))
        GTEST_SKIP() << "Windows names ignore case, and links and FIFOs are native";
    // A single name that differs only in letter case is used without a finding.
    check({"one name in another letter case", "Raw2Hgt", {"--settings"}, {{"raw2hgt.ini", ""}},
        "Settings file: raw2hgt.ini\n" + defaults + "No findings\n", "", 0, {}});
    // Several such names count as one finding. The first in byte order wins: 'R' sorts before 'r',
    // so Raw2Hgt.ini is read ahead of raw2hgt.ini, and both are listed in that order.
    check({"several names in other letter cases", "Raw2Hgt", {"--settings"}, {{"raw2hgt.ini", ""}, {"Raw2Hgt.ini", ""}},
        "Settings file: Raw2Hgt.ini, the first in byte order of 2 names that differ from RAW2HGT.INI only in "
        "letter case: Raw2Hgt.ini raw2hgt.ini\n" +
            defaults + "1 finding\n",
        "", 4, {}});
    // This uses run instead of check because the FIFO has to be made before the program starts.
    Result fifo = run("Raw2Hgt", {"--settings"}, {}, {.before = "mkfifo RAW2HGT.INI"});
    EXPECT_EQ(fifo.out, "Settings file: RAW2HGT.INI cannot be read; a run ends with \"Cannot read RAW2HGT.INI\"\n"
                        "1 finding\n");
    // A settings file that cannot be read is reported on standard output as a finding, so exit 4
    // follows, as for any other finding.
    EXPECT_EQ(fifo.code, 4);
}

TEST(SettingsReport, TheSampleWidthThatMakesTheInputOneGrid)
{
    // Each call tests a different way of misreading the input. For example, widthGuess(3, 1) gives
    // 24 bytes read one at a time as 24 samples against a grid of 8, so the report suggests
    // NumBytes=3.
    const Case cases[] = {widthGuess(1, 2), widthGuess(2, 1), widthGuess(3, 1), widthGuess(4, 1)};
    for (const auto& c : cases)
        check(c);
}

// Compares the input's size with Width x Height and the sample width. A mismatch, leftover bytes,
// a missing header or a width of 0 is reported as a finding.
TEST(SettingsReport, InputAgainstTheGrid)
{
    const std::string ini512 = "[TargetHeader]\nWidth=512\nHeight=512\n";
    // The shared start of the 512 x 512 reports in which NumBytes keeps its default of 4.
    const std::string settings512 =
        "Settings file: RAW2HGT.INI\n" +
        values(raw2HgtDefaults, {{widthLine, "[TargetHeader] Width = 512 (RAW2HGT.INI line 2)"},
                                    {heightLine, "[TargetHeader] Height = 512 (RAW2HGT.INI line 3)"}});
    // Hgt2Raw reads 4-byte source samples and writes 2-byte ones by default. Having no HGT2RAW.INI
    // is itself one finding, which is why the Hgt2Raw cases count two.
    const std::string hgt2RawDefaults = "Settings file: none named HGT2RAW.INI in the current directory; every setting "
                                        "takes its default\n"
                                        "  [TargetDataFormat] ConversionFactor = 1 (default)\n"
                                        "  [SourceDataFormat] NumBytes = 4 (default)\n"
                                        "  [TargetDataFormat] NumBytes = 2 (default)\n"
                                        "  [TargetDataFormat] Vflip = 0 (default)\n"
                                        "  [TargetDataFormat] ByteOrder = little (default)\n"
                                        "  [TargetDataFormat] SampleType = unsigned (default)\n"
                                        "  [TargetDataFormat] HeightOffset = 0 (default)\n"
                                        "  [TargetDataFormat] Clamp = 0 (default)\n";
    // Six 16-bit heights make a 12-byte body. The report gives 28 bytes in all, so the header
    // takes 16, and the body read 4 bytes at a time gives 3 samples against the header's 6.
    const std::string hfd = fieldHeader(2, 3, 25.0) + le16({1, 2, 3, 4, 5, 6});
    // 512 x 512 samples of 2 bytes make 524288 bytes; read as 4-byte samples, that is 131072
    // against 262144. A 9-byte input gives 2 samples of 4 bytes with 1 left over. A 5-byte input
    // is shorter than the 16-byte header. A missing input still prints the settings, then ends
    // with code 2. Tile2Raw has no --settings and treats it as an unknown option.
    const Case cases[] = {
        {"2-byte samples read as 4", "Raw2Hgt", {"--settings", "in"},
            {{"RAW2HGT.INI", ini512}, {"in", std::string(std::size_t{512} * 512 * 2, '\0')}},
            settings512 + "Input in: 524288 bytes\n"
                          "  131072 whole samples of 4 bytes, 0 bytes left over\n"
                          "  Width x Height = 512 x 512 = 262144 samples, not 131072\n"
                          "  NumBytes=2 would make it exactly one grid\n"
                          "1 finding\n",
            "", 4, {}},
        {"exactly one grid", "Raw2Hgt", {"--settings", "in"},
            {{"RAW2HGT.INI", ini512 + "[TargetDataFormat]\nNumBytes=2\n"},
                {"in", std::string(std::size_t{512} * 512 * 2, '\0')}},
            "Settings file: RAW2HGT.INI\n" +
                values(raw2HgtDefaults, {{widthLine, "[TargetHeader] Width = 512 (RAW2HGT.INI line 2)"},
                                            {heightLine, "[TargetHeader] Height = 512 (RAW2HGT.INI line 3)"},
                                            {numBytesLine, "[TargetDataFormat] NumBytes = 2 (RAW2HGT.INI line 5)"}}) +
                "Input in: 524288 bytes\n"
                "  262144 whole samples of 2 bytes, 0 bytes left over\n"
                "  Width x Height = 512 x 512 = 262144 samples: exactly one grid\n"
                "No findings\n",
            "", 0, {}},
        {"bytes left over", "Raw2Hgt", {"--settings", "in"}, {{"RAW2HGT.INI", ""}, {"in", std::string(9, '\0')}},
            "Settings file: RAW2HGT.INI\n" + values(raw2HgtDefaults) +
                "Input in: 9 bytes\n"
                "  2 whole samples of 4 bytes, 1 byte left over\n"
                "  Width x Height = 256 x 256 = 65536 samples, not 2\n"
                "1 finding\n",
            "", 4, {}},
        {"an HFD of 2-byte heights read 4 bytes at a time", "Hgt2Raw", {"--settings", "in"}, {{"in", hfd}},
            hgt2RawDefaults + "Input in: 28 bytes\n"
                              "  header: width 2, height 3, spacing 25.000000\n"
                              "  body: 12 bytes\n"
                              "  3 whole samples of 4 bytes, 0 bytes left over\n"
                              "  width x height = 2 x 3 = 6 samples, not 3\n"
                              "  SourceDataFormat/NumBytes=2 would make it exactly one grid\n"
                              "2 findings\n",
            "", 4, {}},
        {"an input shorter than a header", "Hgt2Raw", {"--settings", "in"}, {{"in", "short"}},
            hgt2RawDefaults + "Input in: 5 bytes\n"
                              "  no whole header: nothing is converted\n"
                              "2 findings\n",
            "", 4, {}},
        {"a tile grid, no control table needed", "Raw2Tile", {"--settings", "in"},
            {{"RAW2TILE.INI", "[TargetHeader]\nWidth=2\nHeight=3\n"}, {"in", "123456"}},
            "Settings file: RAW2TILE.INI\n"
            "  [TargetHeader] Width = 2 (RAW2TILE.INI line 2)\n"
            "  [TargetHeader] Height = 3 (RAW2TILE.INI line 3)\n"
            "  [TargetHeader] WidthGridSpacingM = 2000 (default)\n"
            "  [TargetDataFormat] Vflip = 0 (default)\n"
            "Input in: 6 bytes\n"
            "  6 whole cells of 1 byte, 0 bytes left over\n"
            "  Width x Height = 2 x 3 = 6 cells: exactly one grid\n"
            "No findings\n",
            "", 0, {}},
        {"samples of 0 bytes", "Raw2Hgt", {"--settings", "in"},
            {{"RAW2HGT.INI", "[TargetDataFormat]\nNumBytes=0\n"}, {"in", std::string(24, '\0')}},
            "Settings file: RAW2HGT.INI\n" +
                values(raw2HgtDefaults, {{numBytesLine, "[TargetDataFormat] NumBytes = 0 (RAW2HGT.INI line 2)"}}) +
                "Input in: 24 bytes\n"
                "  no samples: their width is 0 bytes, so nothing is converted\n"
                "1 finding\n",
            "", 4, {}},
        {"a negative width", "Raw2Hgt", {"--settings", "in"},
            {{"RAW2HGT.INI", "[TargetHeader]\nWidth=-1\n"}, {"in", std::string(24, '\0')}},
            "Settings file: RAW2HGT.INI\n" +
                values(raw2HgtDefaults, {{widthLine, "[TargetHeader] Width = -1 (RAW2HGT.INI line 2)"}}) + at +
                "2: Width=-1 is outside 0 to 2147483647\n" +
                "Input in: 24 bytes\n"
                "  6 whole samples of 4 bytes, 0 bytes left over\n"
                "  Width x Height = -1 x 256: no grid\n"
                "2 findings\n",
            "", 4, {}},
        {"an input that cannot be opened", "Raw2Tile", {"--settings", "missing"}, {{"RAW2TILE.INI", ""}},
            "Settings file: RAW2TILE.INI\n"
            "  [TargetHeader] Width = 256 (default)\n"
            "  [TargetHeader] Height = 256 (default)\n"
            "  [TargetHeader] WidthGridSpacingM = 2000 (default)\n"
            "  [TargetDataFormat] Vflip = 0 (default)\n",
            "Cannot open missing\n  No such file or directory\n", 2, {}},
        {"more than one argument after it: usage", "Raw2Hgt", {"--settings", "a", "b"}, {},
            "Usage: {prog} in_file out_file\n", tryHelp, 1, {}},
        {"a program without settings does not know it", "Tile2Raw", {"--settings"}, {},
            "Usage: {prog} in_file out_file ctrl_file \n", "Unknown option --settings\n" + tryHelp, 1, {}},
    };
    for (const auto& c : cases)
        check(c);
    // The remaining case relies on /dev/null existing, which only POSIX systems provide.
    if (windowsBuild())
        return; // /dev/null is a POSIX name
    // An input that exists but is not a regular file has no size to compare with the grid. That
    // counts as one finding and gives exit 4.
    check({"an input that is not a regular file", "Raw2Hgt", {"--settings", "/dev/null"}, {{"RAW2HGT.INI", ""}},
        "Settings file: RAW2HGT.INI\n" + values(raw2HgtDefaults) +
            "Input /dev/null: not a regular file, so its size is unknown\n"
            "1 finding\n",
        "", 4, {}});
}
