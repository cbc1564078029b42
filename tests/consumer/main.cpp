// Encodes a field header and parses a decimal integer with the installed
// library, and prints both.
#include <fieldkit/field.hpp>
#include <fieldkit/number_text.hpp>

#include <cstdio>

int main()
{
    for (std::uint8_t byte : fieldkit::encodeHeader({256, 256, 2000.0}))
        std::printf("%02x ", byte);
    std::printf("\n%d\n", static_cast<int>(fieldkit::parseDecimalInt(" -3abc")));
}
