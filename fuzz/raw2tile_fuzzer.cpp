// Raw2Tile on a fuzzed settings file, control table and input: RAW2TILE.INI,
// "----", table, "----", input.
#include "support.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::splitParts(data, size, 3);
    fuzz::writeFile("RAW2TILE.INI", parts[0]);
    fuzz::writeFile("table.csv", parts[1]);
    fuzz::writeFile("in", parts[2]);
    fuzz::runProgram({"in", "/dev/full", "table.csv"});
    return 0;
}
