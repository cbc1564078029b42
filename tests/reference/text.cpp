/*
 * Holds text parsers that each stop at the first NUL. parseDecimalInt reads a leading integer, and
 * parseFactor passes only a matched decimal number to strtof in the C locale. tableLines splits
 * text into pieces of at most 255 characters, and tableField picks a comma-separated field from
 * one of them.
 */
#include "reference/reference.hpp"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace reference {
namespace {

// A blank is a space or any character from tab through carriage return.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the run of digits at `at`.
std::size_t digitsAt(std::string_view text, std::size_t at)
{
    std::size_t n = 0;
    while (at + n < text.size() && isDigit(text[at + n]))
        ++n;
    return n;
}

// strtof in the C locale, whatever the locale of the process.
float readFloat(const std::string& number)
{
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    locale_t previous = uselocale(c);
    const float value = std::strtof(number.c_str(), nullptr);
    uselocale(previous);
    freelocale(c);
    return value;
}

} // namespace

// Skips blanks, reads an optional sign, then reads digits up to the first non-digit, so "-12x"
// gives -12. Digits accumulate modulo 2^32, and no digits gives 0.
std::int32_t parseDecimalInt(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    std::size_t at = 0;
    while (at < text.size() && isBlank(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    std::uint32_t value = 0;
    for (; at < text.size() && isDigit(text[at]); ++at)
        value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
    return static_cast<std::int32_t>(negative ? 0 - value : value);
}

// Trailing text is ignored, so "2e" gives 2. A point is consumed only with digits after it, so
// "5." reads as 5, while ".5" is accepted. A sign with no digits gives nullopt.
std::optional<float> parseFactor(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    std::size_t begin = 0;
    while (begin < text.size() && isBlank(text[begin]))
        ++begin;
    std::size_t end = begin;
    if (end < text.size() && (text[end] == '+' || text[end] == '-'))
        ++end;
    const std::size_t whole = digitsAt(text, end);
    end += whole;
    std::size_t fraction = 0;
    if (end < text.size() && text[end] == '.')
        fraction = digitsAt(text, end + 1);
    if (fraction > 0)
        end += 1 + fraction;
    if (whole == 0 && fraction == 0)
        return std::nullopt;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t sign = end + 1 < text.size() && (text[end + 1] == '+' || text[end + 1] == '-') ? 1 : 0;
        const std::size_t exponent = digitsAt(text, end + 1 + sign);
        if (exponent > 0)
            end += 1 + sign + exponent;
    }
    // Only the matched text reaches strtof, so none of its other forms
    // (hexadecimal, inf, nan) can take part.
    return readFloat(std::string(text.substr(begin, end - begin)));
}

// Each piece ends after a '\n', which is kept, or on reaching 255 characters. A 300-character line
// without a newline therefore gives pieces of 255 and 45.
std::vector<std::string> tableLines(std::string_view table)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : table) {
        line.push_back(c);
        if (c == '\n' || line.size() == 255) {
            lines.push_back(line.substr(0, line.find('\0')));
            line.clear();
        }
    }
    if (!line.empty())
        lines.push_back(line.substr(0, line.find('\0')));
    return lines;
}

// Returns empty text when the line has fewer commas than index. The last field runs to the end of
// the line, including any newline. An index of 0 or below gives the first field.
std::string tableField(std::string_view line, int index)
{
    std::size_t begin = 0;
    for (; index > 0; --index) {
        begin = line.find(',', begin);
        if (begin == std::string_view::npos)
            return "";
        ++begin;
    }
    return std::string(line.substr(begin, line.find(',', begin) - begin));
}

} // namespace reference
