// parseFactorText on any text. The number it reads is the longest prefix of
// the form [blanks][sign](digits[.digits] | .digits)[(e|E)[sign]digits];
// the C library's strtof, given that prefix alone, must read all of it and
// give the same single-precision value, bit for bit (both round correctly).
// Without such a prefix parseFactorText reads nothing.
#include "fieldkit/scale.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t digitsAt(const std::string& s, std::size_t i)
{
    std::size_t n = 0;
    while (i + n < s.size() && isDigit(s[i + n]))
        ++n;
    return n;
}

// The length of the number at the start of the text; 0 when there is none.
std::size_t numberLength(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= 0x09 && s[i] <= 0x0D)))
        ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    const std::size_t whole = digitsAt(s, i);
    i += whole;
    const std::size_t fraction = i < s.size() && s[i] == '.' ? digitsAt(s, i + 1) : 0;
    if (fraction > 0)
        i += 1 + fraction;
    if (whole == 0 && fraction == 0)
        return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (const std::size_t exponent = digitsAt(s, j))
            i = j + exponent;
    }
    return i;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    const auto parsed = fieldkit::parseFactorText(text.c_str());
    const std::size_t length = numberLength(text);
    if (parsed.has_value() != (length > 0))
        std::abort();
    if (!parsed)
        return 0;

    const std::string number = text.substr(0, length);
    char* end = nullptr;
    const float expected = std::strtof(number.c_str(), &end);
    if (end != number.c_str() + length ||
        std::bit_cast<std::uint32_t>(*parsed) != std::bit_cast<std::uint32_t>(expected))
        std::abort();
    return 0;
}
