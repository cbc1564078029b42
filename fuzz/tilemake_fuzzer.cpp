// TileMake on a fuzzed control table. It must write what the reference
// conversion writes, or refuse the run where the reference does (an empty
// table).
#include "support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view table(reinterpret_cast<const char*>(data), size);
    fuzz::writeFile("table.csv", table);
    const auto run = fuzz::runProgram({"table.csv", "out.tfd"});
    if (!fuzz::endedAsExpected(run, "out.tfd", reference::tileMake(table), " Tile entries created\n"))
        std::abort();
    return 0;
}
