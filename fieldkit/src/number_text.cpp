#include "fieldkit/number_text.hpp"

#include <charconv>

namespace fieldkit {

std::int32_t parseDecimalInt(const char* text)
{
    const char* end = nullptr;
    return parseDecimalInt(text, &end);
}

namespace {

std::string format(double value, std::chars_format how, int decimals)
{
    // Enough for the longest fixed expansion of a double (about 310 digits).
    char buf[400];
    auto result = std::to_chars(buf, buf + sizeof buf, value, how, decimals);
    return {buf, result.ptr};
}

} // namespace

std::string formatFixed(double value, int decimals) { return format(value, std::chars_format::fixed, decimals); }

std::string formatScientific(double value, int decimals)
{
    return format(value, std::chars_format::scientific, decimals);
}

} // namespace fieldkit
