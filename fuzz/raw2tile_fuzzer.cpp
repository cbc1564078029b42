// Raw2Tile on a fuzzed settings file, control table and input: RAW2TILE.INI,
// "----", table, "----", input. It must write what the reference conversion
// writes for the settings that the reference reads from the file, or refuse
// the run where the reference does; --settings must end cleanly. A flipped
// grid of more than 4 Ki cells is written to /dev/full, unchecked, as its
// settings may claim billions of them.
#include "support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::splitParts(data, size, 3);
    fuzz::writeFile("RAW2TILE.INI", parts[0]);
    fuzz::writeFile("table.csv", parts[1]);
    fuzz::writeFile("in", parts[2]);
    const reference::Raw2TileSettings s = reference::raw2TileSettings(parts[0]);
    if (s.vflip && fuzz::largeGrid(s.width, s.height)) {
        fuzz::runProgram({"in", "/dev/full", "table.csv"});
        return 0;
    }
    const auto run = fuzz::runProgram({"in", "out.tfd", "table.csv"});
    fuzz::runProgram({"--settings", "in"});
    if (!fuzz::endedAsExpected(run, "out.tfd", reference::raw2Tile(parts[2], parts[1], s), " Tile entries created\n"))
        std::abort();
    return 0;
}
