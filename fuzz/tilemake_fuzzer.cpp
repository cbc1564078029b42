// TileMake on a fuzzed control table.
#include "support.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::writeFile("table.csv", {reinterpret_cast<const char*>(data), size});
    fuzz::runProgram({"table.csv", "/dev/full"});
    return 0;
}
