// Tile2Raw on a fuzzed control table and input: table, "----", input. Every
// code it writes must be the one a linear scan of the table's data lines
// gives: the first line before the last whose tileN and rotation match the
// record's, else the last line (0 without data lines).
#include "fieldkit/field.hpp"
#include "support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::splitParts(data, size, 2);
    fuzz::writeFile("table.csv", parts[0]);
    fuzz::writeFile("in", parts[1]);
    fuzz::runProgram({"in", "out.raw", "table.csv"});

    const auto lines = fuzz::tableFields("table.csv", 4, true);
    std::string expected;
    for (std::size_t at = 16; lines && lines->size() <= 8192 && at + 12 <= parts[1].size(); at += 12) {
        const auto r = fieldkit::decodeRecord(reinterpret_cast<const std::uint8_t*>(parts[1].data() + at));
        std::int32_t code = lines->empty() ? 0 : lines->back()[3];
        for (std::size_t i = 0; i + 1 < lines->size(); ++i) {
            if ((*lines)[i][0] == r.tileN && (*lines)[i][1] == r.rotation) {
                code = (*lines)[i][3];
                break;
            }
        }
        expected += static_cast<char>(code);
    }
    if (fuzz::readFile("out.raw") != expected)
        std::abort();
    return 0;
}
