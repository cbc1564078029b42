/*
 * Prints notes and findings to standard output and counts the findings; finish prints the count
 * and returns 0 when there were none and 4 otherwise. checking reports whether startChecking has
 * been called. printable keeps printable ASCII and whole UTF-8 sequences and writes each other
 * byte as \xHH.
 */
#include "fieldkit/report.hpp"

#include <cstdio>

namespace fieldkit::report {
namespace {

bool checkRun = false;
int findingCount = 0;

// The length of the whole UTF-8 sequence that starts at text[i], or 0.
std::size_t utf8Length(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t n = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    // A sequence cut short by the end of the text gives 0, so its lead byte is escaped.
    if (n == 0 || i + n > text.size())
        return 0;
    // Each continuation byte must have the form 10xxxxxx.
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    return n;
}

} // namespace

bool checking() { return checkRun; }
void startChecking() { checkRun = true; }

void note(const std::string& text) { std::printf("%s\n", text.c_str()); }

void flag(const std::string& text)
{
    note(text);
    ++findingCount;
}

int findings() { return findingCount; }

int finish()
{
    if (findingCount == 0)
        note("No findings");
    else
        note(std::to_string(findingCount) + (findingCount == 1 ? " finding" : " findings"));
    return findingCount == 0 ? 0 : 4;
}

std::string printable(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
        } else if (const std::size_t n = c >= 0x80 ? utf8Length(text, i) : 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            char hex[5];
            // Four characters and the zero fill the buffer: a tab becomes \x09.
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
            ++i;
        }
    }
    return out;
}

} // namespace fieldkit::report
