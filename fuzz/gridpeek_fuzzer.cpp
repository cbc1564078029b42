// gridPeek on a fuzzed field file. It must print what the reference prints,
// or refuse a file shorter than a header where the reference does.
#include "support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    fuzz::writeFile("in", file);
    const auto run = fuzz::runProgram({"in"});
    const auto expected = reference::gridPeek(file);
    if (expected ? run.code != 0 || run.out != *expected : run.code == 0)
        std::abort();
    return 0;
}
