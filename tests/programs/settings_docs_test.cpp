// The settings tables of the manual pages and the README say what --help
// prints from each program's settings rows: the same keys in the same order,
// with the same defaults and meanings.
#include "blackbox/harness.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace blackbox;

namespace {

// Section, key, default, meaning.
using Table = std::vector<std::vector<std::string>>;

std::string readSource(const std::string& path)
{
    std::ifstream in(std::string(FIELDKIT_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The rows of the first table after `from` in `text`: the lines that `line`
// matches, up to the first line after them that it does not.
Table tableAfter(const std::string& text, const std::string& from, const std::regex& line)
{
    Table rows;
    std::istringstream in(text.substr(std::min(text.find(from), text.size())));
    std::string l;
    std::smatch m;
    while (std::getline(in, l)) {
        if (std::regex_match(l, m, line) && m[1] != "Section") // the heading row is no setting
            rows.push_back({m[1], m[2], m[3], m[4]});
        else if (!rows.empty())
            break;
    }
    return rows;
}

const std::regex helpLine(R"(  \[(\w+)\] +(\w+) +(\S+) +(.+))");
const std::regex manLine("(\\w+)\t(\\w+)\t([^\t]+)\t(.+)");
const std::regex readmeLine(R"(\| `(\w+)` \| `(\w+)` \| ([^|]+) \| ([^|]+) \|)");

} // namespace

TEST(SettingsDocs, ManualPagesAndReadmeAgreeWithTheProgramRows)
{
    struct Program {
        std::string name;
        std::string settingsFile;
    };
    const Program programs[] = {{"Raw2Hgt", "RAW2HGT.INI"}, {"Hgt2Raw", "HGT2RAW.INI"}, {"Raw2Tile", "RAW2TILE.INI"}};
    const std::string readme = readSource("README.md");
    const std::string overview = readSource("docs/fieldkit.7");
    for (const auto& p : programs) {
        SCOPED_TRACE(p.name);
        const Table rows = tableAfter(run(p.name, {"--help"}).out, "\nSettings, from", helpLine);
        EXPECT_FALSE(rows.empty());
        EXPECT_EQ(tableAfter(readSource("docs/" + p.name + ".1"), ".SH SETTINGS", manLine), rows) << "manual page";
        EXPECT_EQ(tableAfter(overview, ".B " + p.settingsFile + "\n.TS", manLine), rows) << "fieldkit(7)";
        EXPECT_EQ(tableAfter(readme, "### " + p.name + ":", readmeLine), rows) << "README";
    }
}
