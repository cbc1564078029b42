// Tile2Raw on a fuzzed control table and input: table, "----", input. It
// must write what the reference conversion writes, or refuse the run where
// the reference does.
#include "support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::splitParts(data, size, 2);
    fuzz::writeFile("table.csv", parts[0]);
    fuzz::writeFile("in", parts[1]);
    const auto run = fuzz::runProgram({"in", "out.raw", "table.csv"});
    if (!fuzz::endedAsExpected(run, "out.raw", reference::tile2Raw(parts[1], parts[0]), " Tile entries created\n"))
        std::abort();
    return 0;
}
