// Tile2Raw on a fuzzed control table and input: table, "----", input.
#include "support.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::splitParts(data, size, 2);
    fuzz::writeFile("table.csv", parts[0]);
    fuzz::writeFile("in", parts[1]);
    fuzz::runProgram({"in", "/dev/full", "table.csv"});
    return 0;
}
