// Raw2Hgt on a fuzzed settings file and input: RAW2HGT.INI, "----", input.
#include "support.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::splitParts(data, size, 2);
    fuzz::writeFile("RAW2HGT.INI", parts[0]);
    fuzz::writeFile("in", parts[1]);
    fuzz::runProgram({"in", "/dev/full"});
    return 0;
}
