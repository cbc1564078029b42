// parseDecimalInt on any text: it must give what the reference gives, for
// any number of digits (the value wraps modulo 2^32).
#include "fieldkit/number_text.hpp"
#include "reference/reference.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A C string ends at its first zero byte, which the reference honours too.
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (fieldkit::parseDecimalInt(text.c_str()) != reference::parseDecimalInt(text))
        std::abort();
    return 0;
}
