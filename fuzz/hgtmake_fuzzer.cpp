// HgtMake on a fuzzed factor argument and input: factor, "----", input. It
// must write what the reference conversion writes, or refuse the run where
// the reference does (a denominator of 0 with a value to divide).
#include "support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::splitParts(data, size, 2);
    const std::string factor(parts[0]);
    fuzz::writeFile("in", parts[1]);
    const auto run = fuzz::runProgram({"in", "out.hfd", factor.c_str()});
    // The argument ends at its first zero byte, as any C string does.
    if (!fuzz::endedAsExpected(
            run, "out.hfd", reference::hgtMake(parts[1], factor.c_str()), " Height entries created\n"))
        std::abort();
    return 0;
}
