// Raw2Tile on a fuzzed settings file, control table and input: RAW2TILE.INI,
// "----", table, "----", input. In plain order every record must be the one
// a linear scan of the table gives: the first tile type before the last whose
// code equals the cell byte, else the last (zeros without tile types). The
// flipped order writes to /dev/full, as its settings may claim a huge grid.
#include "../tiletools/Raw2Tile/settings_rows.hpp"
#include "fieldkit/field.hpp"
#include "fieldkit/settings.hpp"
#include "support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::splitParts(data, size, 3);
    fuzz::writeFile("RAW2TILE.INI", parts[0]);
    fuzz::writeFile("table.csv", parts[1]);
    fuzz::writeFile("in", parts[2]);
    if (fieldkit::readSettings(raw2tile::settingsFile).integer(raw2tile::settingRows[raw2tile::vflip]) != 0) {
        fuzz::runProgram({"in", "/dev/full", "table.csv"});
        return 0;
    }
    fuzz::runProgram({"in", "out.tfd", "table.csv"});
    fuzz::runProgram({"--settings", "in"});

    const auto types = fuzz::tableFields("table.csv", 6, false).value_or(std::vector<std::vector<std::int32_t>>{});
    std::string expected;
    for (std::size_t at = 0; types.size() <= 1024 && at < parts[2].size(); ++at) {
        const auto cell = static_cast<std::uint8_t>(parts[2][at]);
        std::vector<std::int32_t> chosen = types.empty() ? std::vector<std::int32_t>(6) : types.back();
        for (std::size_t i = 0; i + 1 < types.size(); ++i) {
            if (types[i][5] == cell) {
                chosen = types[i];
                break;
            }
        }
        const auto record = fieldkit::encodeRecord({static_cast<std::int16_t>(chosen[0]),
            static_cast<std::int16_t>(chosen[1]), static_cast<std::uint8_t>(chosen[2])});
        expected.append(record.begin(), record.end());
    }
    const std::string out = fuzz::readFile("out.tfd");
    if (out.size() < 16 || out.substr(16) != expected)
        std::abort();
    return 0;
}
