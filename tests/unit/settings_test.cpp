/*
 * Covers settings-file reading. readSettings finds a file by name in the current directory,
 * ignoring case, and keeps its parsed lines, and text, integer and value look up a key in a
 * section. The fixture moves into a fresh scratch directory before each test and back after it, so
 * every file written by a bare name lands there and no test sees another's files. The cases cover
 * defaults, line syntax, the byte order mark, line ends, unsigned parsing, buffer cuts, very long
 * lines, case variants of the name, the kept line records and files that are found but cannot be
 * read.
 */
#include "fieldkit/settings.hpp"
#include "support/scratch_directory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace fieldkit;
namespace fs = std::filesystem;

namespace {

// Settings files are looked up in the current directory: every test runs in
// a fresh scratch directory and goes back to where it was afterwards.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the move so TearDown can return; without it, later tests would keep running
        // inside this test's scratch directory.
        home_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override { fs::current_path(home_); }

    static void write(const std::string& name, const std::string& text)
    {
        // Binary mode writes the bytes exactly as given, so "\r\n" stays two bytes and the
        // line-end tests see real CRs.
        std::ofstream(name, std::ios::binary) << text;
    }

    // The string read of `key` in `section` of T.INI with a 255-byte buffer.
    static std::pair<std::string, std::size_t> text(const char* section, const char* key, const char* fallback = "dflt")
    {
        // 255 bytes hold at most 254 characters plus the terminating zero, which is the cut
        // StringReadsAreCutToTheBuffer expects.
        char buf[255];
        // The file is read again on every call, so a file rewritten between two calls within one
        // test is seen.
        std::size_t n = readSettings("T.INI").text(section, key, fallback, buf, sizeof buf);
        // The returned count is kept beside the string so a count that disagrees with the copied
        // text still fails.
        return {buf, n};
    }
    static std::uint32_t number(const char* section, const char* key, std::uint32_t fallback = 77)
    {
        return readSettings("T.INI").integer(section, key, fallback);
    }

private:
    fs::path home_;
    ScratchDirectory dir_{"settings"};
};

using Text = std::pair<std::string, std::size_t>;

} // namespace

TEST_F(SettingsFile, MissingFileSectionOrKeyGivesTheDefault)
{
    // With no file at all, the fallback "dflt" is copied and its length 4 is returned.
    EXPECT_EQ(text("S", "K"), Text("dflt", 4));
    EXPECT_EQ(number("S", "K"), 77u);

    write("T.INI", "[S]\nK=5\n[Other]\nJ=6\n");
    EXPECT_EQ(text("Missing", "K"), Text("dflt", 4));
    EXPECT_EQ(number("Missing", "K"), 77u);
    EXPECT_EQ(text("S", "Missing"), Text("dflt", 4));
    // J exists, but only under [Other], so the lookup in S falls back to 77.
    EXPECT_EQ(number("S", "J"), 77u) << "a key of another section";
    EXPECT_EQ(number("S", "K"), 5u);
}

TEST_F(SettingsFile, EmptyValueIsNotTheDefault)
{
    // Blank is trimmed to nothing, and Quoted's pair of quotes is removed. All three keys are
    // present, so their empty value wins over the fallback and reads as integer 0.
    write("T.INI", "[S]\nK=\nBlank=   \t\nQuoted=\"\"\n");
    for (const char* key : {"K", "Blank", "Quoted"}) {
        EXPECT_EQ(text("S", key), Text("", 0)) << key;
        EXPECT_EQ(number("S", key), 0u) << key;
    }
}

TEST_F(SettingsFile, FileNameMatchesWithoutRegardToCase)
{
    // Only the lower-case file exists, yet a lookup of T.INI finds it.
    write("t.ini", "[S]\nK=lower\n");
    EXPECT_EQ(text("S", "K"), Text("lower", 5));
    write("T.INI", "[S]\nK=exact\n");
    EXPECT_EQ(text("S", "K"), Text("exact", 5)) << "a file of exactly the name is preferred";
}

TEST_F(SettingsFile, DirectoryOfTheNameIsNotASettingsFile)
{
    // A directory carrying exactly the requested name is passed over in favour of the file t.ini.
    fs::create_directory("T.INI");
    write("t.ini", "[S]\nK=1\n");
    EXPECT_EQ(number("S", "K"), 1u);
}

TEST_F(SettingsFile, LineRules)
{
    write("T.INI", "\xEF\xBB\xBF"
                   "stray=1\n"
                   "; comment\n"
                   "[ targetdataformat ]\r\n"
                   "  ;NumBytes=1\n"
                   "  # NumBytes=2\n"
                   "not a key line\n"
                   "\n"
                   "  nUMbYTES \t=  3 \r\n"
                   "numbytes=4\n"
                   "Text =  two  words\t\r\n"
                   "Eq=a=b\n"
                   "Dq=\" kept \"\n"
                   "Sq='x'\n"
                   "Odd=\"x'\n"
                   "Lone=\"\n"
                   "Inner=a\"b\"\n"
                   "[Second]\n"
                   "K=second\n"
                   "[TargetDataFormat]\n"
                   "Late=1\n"
                   "[Second]\n"
                   "K=again\n"
                   "Only=here\n");
    // Gives 3, not 1 or 2: lines whose first non-blank is ';' or '#' are comments, "nUMbYTES"
    // matches without regard to case, and the later numbytes=4 is ignored.
    EXPECT_EQ(number("TargetDataFormat", "NumBytes"), 3u) << "comments skipped, case ignored, first key wins";
    // Blanks, the tab and the CR around the value are trimmed, but the two inner spaces stay: "two
    // words" is 10 bytes.
    EXPECT_EQ(text("TARGETDATAFORMAT", "text"), Text("two  words", 10));
    // Only the first '=' splits the name from the value.
    EXPECT_EQ(text("TargetDataFormat", "Eq"), Text("a=b", 3));
    EXPECT_EQ(text("TargetDataFormat", "Dq"), Text(" kept ", 6));
    EXPECT_EQ(text("TargetDataFormat", "Sq"), Text("x", 1));
    // Quotes are stripped only when the same quote character opens and closes the value; mixed
    // quotes, a lone quote or an inner pair stay as text.
    EXPECT_EQ(text("TargetDataFormat", "Odd"), Text("\"x'", 3));
    EXPECT_EQ(text("TargetDataFormat", "Lone"), Text("\"", 1));
    EXPECT_EQ(text("TargetDataFormat", "Inner"), Text("a\"b\"", 4));
    // Late sits under a second [TargetDataFormat] header, which lookups never reach.
    EXPECT_EQ(number("TargetDataFormat", "Late"), 77u) << "only the first matching section counts";
    EXPECT_EQ(text("Second", "K"), Text("second", 6));
    EXPECT_EQ(text("Second", "Only"), Text("dflt", 4));
    // An empty section name does not reach lines that come before the first header.
    EXPECT_EQ(text("", "stray"), Text("dflt", 4)) << "lines before any section belong to none";
}

TEST_F(SettingsFile, ByteOrderMarkOnlyAtTheStart)
{
    write("T.INI", "\xEF\xBB\xBF[S]\nK=1\n");
    EXPECT_EQ(number("S", "K"), 1u);
    // Here the mark sits in front of the key line, so that line no longer gives the key K.
    write("T.INI", "[S]\n\xEF\xBB\xBFK=1\n");
    EXPECT_EQ(number("S", "K"), 77u);
}

TEST_F(SettingsFile, CrLfFileWithoutFinalLineEnd)
{
    // The last line ends in a lone CR with no LF; the CR is still trimmed from the value.
    write("T.INI", "[S]\r\nA=1\r\nB=x y\r");
    EXPECT_EQ(number("S", "A"), 1u);
    EXPECT_EQ(text("S", "B"), Text("x y", 3));
}

TEST_F(SettingsFile, IntegerReadsAreParsedAsUnsigned32Bit)
{
    struct Row {
        const char* value;
        std::uint32_t expected;
    };
    // Negatives wrap modulo 2^32, so -1 gives 4294967295. Parsing stops at the first non-digit:
    // "2.9" gives 2 and "0x10" gives 0. A value past 32 bits, 4294967296, gives 0. Surrounding
    // quotes are stripped first.
    const Row rows[] = {
        {"-1", 4294967295u},
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {"+5", 5},
        {"2.9", 2},
        {"4294967296", 0},
        {"4294967295", 4294967295u},
        {"-2147483648", 2147483648u},
        {"'9'", 9},
        {"\"-3\"", 4294967293u},
        {"0x10", 0},
    };
    for (const auto& r : rows) {
        write("T.INI", std::string("[S]\nK=") + r.value + "\n");
        EXPECT_EQ(number("S", "K"), r.expected) << r.value;
    }
}

TEST_F(SettingsFile, StringReadsAreCutToTheBuffer)
{
    const std::string longValue(300, 'v');
    write("T.INI",
        "[S]\nLong=" + longValue + "\nFit=" + std::string(254, 'f') + "\nOver=" + std::string(255, 'o') + "\n");
    // A 300-byte value is cut to 254 bytes, and the returned count is the number of bytes copied,
    // not the value's length.
    EXPECT_EQ(text("S", "Long"), Text(std::string(254, 'v'), 254));
    EXPECT_EQ(text("S", "Fit"), Text(std::string(254, 'f'), 254));
    // Over is 255 bytes, one more than the buffer can hold with its terminator.
    EXPECT_EQ(text("S", "Over"), Text(std::string(254, 'o'), 254));

    const Settings settings = readSettings("T.INI");
    char small[4] = "zzz";
    // A 4-byte buffer takes 3 bytes and a zero, overwriting all of "zzz".
    EXPECT_EQ(settings.text("S", "Long", "", small, sizeof small), 3u);
    EXPECT_STREQ(small, "vvv");
    // A fallback longer than the buffer is cut the same way.
    EXPECT_EQ(settings.text("S", "Missing", "default", small, sizeof small), 3u);
    EXPECT_STREQ(small, "def");
    char one[1] = {'z'};
    // A one-byte buffer has room only for the terminating zero, so 0 is returned.
    EXPECT_EQ(settings.text("S", "Long", "", one, sizeof one), 0u);
    EXPECT_EQ(one[0], '\0');
}

TEST_F(SettingsFile, LinesOfAnyLengthAreReadWhole)
{
    const std::string blanks(5000, ' ');
    // After proves that reading resumes correctly on the line after the 70000-byte one.
    write("T.INI", "[S]\nK=" + blanks + "0.5" + blanks + "\r\nLong=" + std::string(70000, 'x') + "\nAfter=1\n");
    EXPECT_EQ(text("S", "K"), Text("0.5", 3));
    // value returns the whole value, with no buffer to cut it.
    EXPECT_EQ(readSettings("T.INI").value("S", "Long"), std::string(70000, 'x'));
    EXPECT_EQ(number("S", "After"), 1u);
}

TEST_F(SettingsFile, LastLineWithoutLineFeedAfterALargeBlock)
{
    // 128 KiB + 1 bytes in all, the last key ending the file without a LF.
    const std::string head = "[TargetHeader]\n;";
    const std::string tail = "\nWidth=7";
    // The filler continues the ';' comment line: 131073 - 16 - 8 = 131049 bytes of 'c'.
    write("T.INI", head + std::string(128 * 1024 + 1 - head.size() - tail.size(), 'c') + tail);
    ASSERT_EQ(fs::file_size("T.INI"), 128u * 1024 + 1);
    // The fallback 256 differs from 7, so a dropped last line would show.
    EXPECT_EQ(readSettings("T.INI").integer("TargetHeader", "Width", 256), 7u);
}

TEST_F(SettingsFile, SeveralCaseVariantsTakeTheSmallestNameInByteOrder)
{
    write("hgt2raw.ini", "[S]\nK=3\n");
    write("Hgt2raw.ini", "[S]\nK=2\n");
    write("HGT2RAW.ini", "[S]\nK=1\n");
    // In byte order 'H' sorts before 'h' and 'I' before 'i', so of the four names this directory
    // is smallest, and HGT2RAW.ini comes next.
    fs::create_directory("HGT2RAW.Ini"); // smaller still, but a directory
    EXPECT_EQ(locateSettingsFile("HGT2RAW.INI"), "HGT2RAW.ini");
    const auto settings = readSettings("HGT2RAW.INI");
    // foundAs records the name the file was actually found under.
    EXPECT_EQ(settings.foundAs, "HGT2RAW.ini");
    EXPECT_EQ(settings.integer("S", "K", 0), 1u);
}

TEST_F(SettingsFile, EachLineIsKeptWithItsNumberAndKind)
{
    using Kind = SettingsLine::Kind;
    // Numbering starts at 1 and the mark does not shift it; " A " is trimmed to A, 'v' loses its
    // quotes, a line with no '=' is other, and the unclosed "[B" at the end of the file still
    // names section B.
    write("T.INI", "\xEF\xBB\xBF[ A ]\r\n\n; c\n\t# K=c\nK = 'v' \nstray\n[B");
    const auto lines = readSettings("T.INI").lines;
    ASSERT_EQ(lines.size(), 7u);
    // The last two fields of each row are not compared by the loop below.
    const SettingsLine expected[] = {
        {1, Kind::section, "A", "", "", false},
        {2, Kind::blank, "", "", "", false},
        {3, Kind::comment, "", "", "", false},
        {4, Kind::comment, "", "", "", false},
        {5, Kind::pair, "K", "v", "", false},
        {6, Kind::other, "", "", "", false},
        {7, Kind::section, "B", "", "", false},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].number, expected[i].number);
        EXPECT_EQ(lines[i].kind, expected[i].kind) << i;
        EXPECT_EQ(lines[i].name, expected[i].name) << i;
        EXPECT_EQ(lines[i].value, expected[i].value) << i;
    }
}

TEST_F(SettingsFile, FoundButNotReadable)
{
    // A missing file leaves unreadable false; its lookups simply give the fallbacks.
    EXPECT_FALSE(readSettings("T.INI").unreadable) << "a missing file is no error";

    // The link's name matches, but its target does not exist, so the file is found yet cannot be
    // opened.
    fs::create_symlink("nowhere", "T.INI");
    auto dangling = readSettings("T.INI");
    EXPECT_TRUE(dangling.unreadable) << "a dangling symbolic link";
    EXPECT_EQ(dangling.foundAs, "T.INI");
    fs::remove("T.INI");

    // Opening a FIFO for reading would wait for a writer, so the check must recognise it without
    // opening it.
    ASSERT_EQ(mkfifo("T.INI", 0600), 0);
    EXPECT_TRUE(readSettings("T.INI").unreadable) << "a FIFO is not opened, so nothing blocks";
}

TEST_F(SettingsFile, WithoutReadPermission)
{
    write("t.ini", "[S]\nK=1\n");
    fs::permissions("t.ini", fs::perms::none);
    // Root reads any file: the read then runs as nobody, in a directory
    // anyone may list.
    const bool root = geteuid() == 0;
    if (root) {
        fs::permissions(".", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        // Only the effective user changes, so the later seteuid(0) can restore root.
        ASSERT_EQ(seteuid(65534), 0);
    }
    auto locked = readSettings("T.INI");
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }
    EXPECT_TRUE(locked.unreadable);
    EXPECT_EQ(locked.foundAs, "t.ini");
    // A file that cannot be read yields no lines at all.
    EXPECT_TRUE(locked.lines.empty());
}
