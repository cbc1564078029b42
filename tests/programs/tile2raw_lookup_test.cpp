// Tile2Raw with a full table of 8192 data lines: every key is found, the
// first of two lines with the same keys wins however far apart they are,
// and keys outside 16 bits never match. The expected codes come from the
// reference conversion, a linear scan in table order.
#include "blackbox/harness.hpp"
#include "reference/reference.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace blackbox;

namespace {

struct Line {
    int tileN, rotation, code;
};

std::vector<Line> fullTable()
{
    std::vector<Line> lines;
    for (int i = 0; i < 8191; ++i) {
        if (i >= 8000 && i < 8100)
            lines.push_back({lines[i - 8000].tileN, lines[i - 8000].rotation, 200}); // repeats: never chosen
        else if (i % 1000 == 999)
            lines.push_back({40000 + i, 0, 201}); // beyond int16: never matches
        else
            lines.push_back({i * 7 - 20000, i % 5, i % 199});
    }
    lines.push_back({0, 0, 250}); // the fall-back
    return lines;
}

} // namespace

TEST(Tile2Raw, FullTableFindsTheFirstMatchOfEveryKey)
{
    const std::vector<Line> lines = fullTable();
    std::string table = "4096,4096,2000\n";
    for (const Line& l : lines)
        table += std::to_string(l.tileN) + "," + std::to_string(l.rotation) + ",x," + std::to_string(l.code) + "\n";

    std::string tfd = std::string(16, '\0');
    for (const Line& l : lines)
        tfd += tileRecord(l.tileN, l.rotation);
    for (int i = 0; i < 500; ++i)
        tfd += tileRecord(i * 7 - 19999, i % 5); // keys no line holds

    const reference::Result expected = reference::tile2Raw(tfd, table);
    ASSERT_TRUE(expected);
    check({"8192 data lines", "Tile2Raw", {"in.tfd", "out.mps", "t.csv"}, {{"in.tfd", tfd}, {"t.csv", table}},
        "8191 tile types\n" + std::to_string(expected->count) + " Tile entries created\n", tile2RawBanner, 0,
        {{"out.mps", expected->output}}});
}
