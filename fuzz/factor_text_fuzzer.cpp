// parseFactorText on any text: it must read the number the reference reads,
// bit for bit, and nothing where the reference finds no number. The
// reference matches the number's form itself and leaves the rounding to the
// C library's strtof; both round correctly.
#include "fieldkit/scale.hpp"
#include "reference/reference.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A C string ends at its first zero byte.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto parsed = fieldkit::parseFactorText(text.c_str());
    const auto expected = reference::parseFactor(text);
    if (parsed.has_value() != expected.has_value() ||
        (parsed && std::bit_cast<std::uint32_t>(*parsed) != std::bit_cast<std::uint32_t>(*expected)))
        std::abort();
    return 0;
}
