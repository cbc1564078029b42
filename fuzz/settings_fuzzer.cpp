// The settings reader on any file, section and key, against the reference
// reading of the same bytes (tests/reference): the value, the integer read
// and the string read into buffers of several sizes must agree. The input
// holds the section name, the key name and the file, separated by "----"
// lines. The file is stored in lower case and asked for in capitals, so the
// search for a name in another letter case runs too.
#include "fieldkit/settings.hpp"
#include "reference/reference.hpp"
#include "support.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::splitParts(data, size, 3);
    const std::string section(parts[0]);
    const std::string key(parts[1]);
    fuzz::writeFile("fuzz.ini", parts[2]);

    const fieldkit::Settings settings = fieldkit::readSettings("FUZZ.INI");
    if (settings.value(section, key) != reference::settingsValue(parts[2], section, key) ||
        settings.integer(section, key, 7) != reference::settingsInteger(parts[2], section, key, 7))
        std::abort();

    // A string read copies at most size - 1 characters of the value (or of
    // the fallback) and ends them with a zero byte.
    const char* fallback = "fallback";
    for (std::size_t bufferSize : {1, 2, 9, 255}) {
        std::array<char, 256> buf;
        buf.fill('\x7f');
        const std::size_t n = settings.text(section, key, fallback, buf.data(), bufferSize);
        if (n >= bufferSize || buf[n] != '\0' || buf[bufferSize] != '\x7f' ||
            std::string(buf.data(), n) != reference::settingsText(parts[2], section, key, fallback, bufferSize))
            std::abort();
    }
    return 0;
}
