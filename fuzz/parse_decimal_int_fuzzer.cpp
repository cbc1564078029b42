// parseDecimalInt on any text. Up to 19 digits fit in 64 bits, so there the
// result must equal the low 32 bits of the C library's strtoull, which reads
// the same white space, sign and digits.
#include "fieldkit/number_text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::int32_t value = fieldkit::parseDecimalInt(text.c_str());

    const char* p = text.c_str();
    while (*p == ' ' || (*p >= 0x09 && *p <= 0x0D))
        ++p;
    if (*p == '+' || *p == '-')
        ++p;
    std::size_t digits = 0;
    while (p[digits] >= '0' && p[digits] <= '9')
        ++digits;
    if (digits <= 19) {
        const auto expected = static_cast<std::uint32_t>(std::strtoull(text.c_str(), nullptr, 10));
        if (static_cast<std::uint32_t>(value) != expected)
            std::abort();
    }
    return 0;
}
