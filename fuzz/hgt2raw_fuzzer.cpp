// Hgt2Raw on a fuzzed settings file and input: HGT2RAW.INI, "----", input.
#include "support.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::splitParts(data, size, 2);
    fuzz::writeFile("HGT2RAW.INI", parts[0]);
    fuzz::writeFile("in", parts[1]);
    fuzz::runProgram({"in", "/dev/full"});
    return 0;
}
