/*
 * Reads values from INI-style text. settingsValue finds a key in the first section with a given
 * name, ignoring case and surrounding blanks. settingsInteger and settingsText fall back to a
 * default when the key is absent. The three builders gather one tool's settings from fixed
 * sections and keys, each with its own default.
 */
#include "reference/reference.hpp"

namespace reference {
namespace {

// Blanks around names and values: spaces and tabs.
bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// Trims only spaces and tabs. A carriage return is removed separately, before trimming.
std::string_view withoutBlanks(std::string_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isSpaceOrTab(text[first]))
        ++first;
    while (last > first && isSpaceOrTab(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

char foldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i]))
            return false;
    return true;
}

} // namespace

// Skips a leading UTF-8 byte order mark, and blank lines or lines starting with ';' or '#'. Lines
// without '=' are ignored. The first matching key in the section wins. Its value is trimmed and
// loses one pair of matching quotes, so " k = 'x' " gives x.
std::optional<std::string> settingsValue(std::string_view file, std::string_view section, std::string_view key)
{
    if (file.substr(0, 3) == "\xEF\xBB\xBF")
        file.remove_prefix(3);
    bool inSection = false;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find('\n', start);
        if (end == std::string_view::npos)
            end = file.size();
        std::string_view line = file.substr(start, end - start);
        // Moving past the newline, or past the end for the last line, ends the loop after the
        // final line.
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = withoutBlanks(line);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Any header after the wanted section has begun ends the search, so a key in a later
            // section of the same name is never found.
            if (inSection)
                return std::nullopt; // only the first section of that name is read
            // The name ends at the first ']', or with the line.
            const std::string_view name = line.substr(1, line.find(']') - 1);
            inSection = sameIgnoringCase(withoutBlanks(name), section);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inSection || equals == std::string_view::npos ||
            !sameIgnoringCase(withoutBlanks(line.substr(0, equals)), key))
            continue;
        std::string_view value = withoutBlanks(line.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}

// A present key always uses parseDecimalInt, so a value with no leading digits gives 0, not the
// fallback. A negative value wraps to a large unsigned number.
std::uint32_t settingsInteger(
    std::string_view file, std::string_view section, std::string_view key, std::uint32_t fallback)
{
    const auto value = settingsValue(file, section, key);
    return value ? static_cast<std::uint32_t>(parseDecimalInt(*value)) : fallback;
}

// Keeps at most size - 1 characters, as a buffer of that size with room for a terminator would. A
// size of 0 gives empty text.
std::string settingsText(
    std::string_view file, std::string_view section, std::string_view key, std::string_view fallback, std::size_t size)
{
    const auto value = settingsValue(file, section, key);
    const std::string text = value ? *value : std::string(fallback);
    return size == 0 ? std::string() : text.substr(0, size - 1);
}

namespace {

// The texts of the sample settings of [TargetDataFormat], their defaults
// where they are missing.
SampleSettings sampleSettings(std::string_view file)
{
    SampleSettings s;
    std::string* texts[] = {&s.byteOrder, &s.sampleType, &s.heightOffset, &s.clamp};
    const char* keys[] = {"ByteOrder", "SampleType", "HeightOffset", "Clamp"};
    for (std::size_t i = 0; i < std::size(texts); ++i)
        if (auto value = settingsValue(file, "TargetDataFormat", keys[i]))
            *texts[i] = *value;
    return s;
}

} // namespace

// Defaults: factor "1", a 256 × 256 grid, spacing 0 taken from HeightGridSpacingM, 4 output bytes
// and no flip.
Raw2HgtSettings raw2HgtSettings(std::string_view file)
{
    Raw2HgtSettings s;
    s.factorText = settingsText(file, "TargetDataFormat", "ConversionFactor", "1", 255);
    s.width = static_cast<std::int32_t>(settingsInteger(file, "TargetHeader", "Width", 256));
    s.height = static_cast<std::int32_t>(settingsInteger(file, "TargetHeader", "Height", 256));
    s.gridSpacing = settingsInteger(file, "TargetHeader", "HeightGridSpacingM", 0);
    s.numBytes = settingsInteger(file, "TargetDataFormat", "NumBytes", 4);
    s.vflip = settingsInteger(file, "TargetDataFormat", "Vflip", 0) != 0;
    s.samples = sampleSettings(file);
    return s;
}

// The input byte count comes from SourceDataFormat (default 4) and the output byte count from
// TargetDataFormat (default 2).
Hgt2RawSettings hgt2RawSettings(std::string_view file)
{
    Hgt2RawSettings s;
    s.factorText = settingsText(file, "TargetDataFormat", "ConversionFactor", "1", 255);
    s.inBytes = settingsInteger(file, "SourceDataFormat", "NumBytes", 4);
    s.outBytes = settingsInteger(file, "TargetDataFormat", "NumBytes", 2);
    s.vflip = settingsInteger(file, "TargetDataFormat", "Vflip", 0) != 0;
    s.samples = sampleSettings(file);
    return s;
}

// Grid spacing is read from WidthGridSpacingM, with a default of 2000.
Raw2TileSettings raw2TileSettings(std::string_view file)
{
    Raw2TileSettings s;
    s.width = static_cast<std::int32_t>(settingsInteger(file, "TargetHeader", "Width", 256));
    s.height = static_cast<std::int32_t>(settingsInteger(file, "TargetHeader", "Height", 256));
    s.gridSpacing = settingsInteger(file, "TargetHeader", "WidthGridSpacingM", 2000);
    s.vflip = settingsInteger(file, "TargetDataFormat", "Vflip", 0) != 0;
    return s;
}

} // namespace reference
