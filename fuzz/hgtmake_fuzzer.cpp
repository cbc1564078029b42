// HgtMake on a fuzzed factor argument and input: factor, "----", input.
// Every height it writes must be the low 16 bits of (v x N) / D, taken here
// in plain unsigned 32-bit arithmetic.
#include "fieldkit/field.hpp"
#include "fieldkit/frame.hpp"
#include "fieldkit/number_text.hpp"
#include "support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::splitParts(data, size, 2);
    const std::string factor(parts[0]);
    const std::string input(parts[1]);
    fuzz::writeFile("in", input);
    fuzz::runProgram({"in", "out.hfd", factor.c_str()});

    std::uint32_t n = static_cast<std::uint32_t>(fieldkit::parseDecimalInt(factor.c_str()));
    std::uint32_t d = 1;
    if (const char* slash = std::strchr(factor.c_str(), '/'))
        d = static_cast<std::uint32_t>(fieldkit::parseDecimalInt(slash + 1));
    std::string expected("\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x40\x7F\x40", 16);
    for (std::size_t at = 0; d != 0 && at + 4 <= input.size(); at += 4) {
        const std::uint32_t v = fieldkit::loadSample(reinterpret_cast<const std::uint8_t*>(input.data() + at), 4);
        const std::uint32_t q = v * n / d;
        expected += {static_cast<char>(q), static_cast<char>(q >> 8)};
    }
    if (fuzz::readFile("out.hfd") != expected)
        std::abort();
    return 0;
}
