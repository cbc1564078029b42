// HgtMake on a fuzzed factor argument and input: "factor", "----", input.
#include "support.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::splitParts(data, size, 2);
    const std::string factor(parts[0]);
    fuzz::writeFile("in", parts[1]);
    fuzz::runProgram({"in", "/dev/full", factor.c_str()});
    return 0;
}
