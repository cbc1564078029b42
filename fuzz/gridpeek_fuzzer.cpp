// gridPeek on a fuzzed field file.
#include "support.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::writeFile("in", {reinterpret_cast<const char*>(data), size});
    fuzz::runProgram({"in"});
    return 0;
}
