/*
 * Gives the fuzz targets their file handling and their checks of a run. Fuzz inputs are cut into
 * parts, written into one scratch directory, which every write enters first, and read back from
 * it. Small decoders turn input bytes into integers and into settings lines, which withTargetLines
 * can place into a settings text. The remaining functions compare a ProgramRun with the outcome
 * the reference gives.
 */
#include "support.hpp"

#include "fieldkit/height_conversion.hpp"
#include "support/scratch_directory.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace fuzz {

void enterScratchDirectory()
{
    // Removed when the process ends, as a function-local static.
    static const ScratchDirectory scratch("fuzz");
    // The static is built on the first call only; later calls step back into the directory only
    // when the current one has changed since.
    if (std::filesystem::current_path() != scratch.path())
        std::filesystem::current_path(scratch.path());
}

std::vector<std::string_view> splitParts(const std::uint8_t* data, std::size_t size, std::size_t count)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    // Stops one part short of count, so the last part keeps every remaining byte, further
    // separators included.
    while (parts.size() + 1 < count) {
        auto at = rest.find(partSeparator);
        if (at == std::string_view::npos)
            break;
        parts.push_back(rest.substr(0, at));
        rest.remove_prefix(at + partSeparator.size());
    }
    parts.push_back(rest);
    // Pads with empty views when fewer separators were found, so a caller may index every part up
    // to count - 1.
    parts.resize(count);
    return parts;
}

void writeFile(const char* name, std::string_view bytes)
{
    // Entering first puts every written name inside the scratch directory; trunc replaces what an
    // earlier input left there.
    enterScratchDirectory();
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        std::abort();
}

std::string readFile(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int32_t int32At(std::string_view bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        if (at + i < bytes.size())
            v |= std::uint32_t{static_cast<std::uint8_t>(bytes[at + i])} << (8 * i);
    return static_cast<std::int32_t>(v);
}

bool largeGrid(std::int32_t width, std::int32_t height)
{
    // The product is taken in 64 bits so that two large widths cannot overflow; 64 x 64 = 4096 is
    // not large, while 65 x 64 is.
    return width > 0 && height > 0 && std::int64_t{width} * height > 4096;
}

std::string sampleChoiceLines(std::string_view choices)
{
    if (choices.empty())
        return {};
    // The first four bytes pick a value for each key; nullptr leaves it out.
    std::uint32_t pick = 0;
    for (std::size_t i = 0; i < 4 && i < choices.size(); ++i)
        pick |= std::uint32_t{static_cast<std::uint8_t>(choices[i])} << (8 * i);
    std::string lines;
    // Each key takes pick % n as its index and divides pick by n, so the four bytes are read as
    // digits of a mixed radix. For example, pick 12 gives orders[2] "big" and leaves 2, then
    // types[2] "signed" and leaves 0, so every later key gets index 0, which is nullptr, and adds
    // no line.
    auto add = [&](const char* key, const auto& values) {
        const auto n = static_cast<std::uint32_t>(std::size(values));
        if (const char* value = values[pick % n])
            lines += std::string(key) + "=" + value + "\n";
        pick /= n;
    };
    const char* orders[] = {nullptr, "little", "big", "BIG", "middle"};
    const char* types[] = {nullptr, "unsigned", "signed", "float", "Signed", "'float'", "double"};
    const char* clamps[] = {nullptr, "0", "1", "2"};
    const char* widths[] = {nullptr, "4"};
    add("ByteOrder", orders);
    add("SampleType", types);
    add("Clamp", clamps);
    add("NumBytes", widths);
    if (choices.size() > 4) { // the rest, up to a line end, is the offset text
        // When no line end follows, find_first_of returns npos and substr runs to the end of
        // choices.
        lines += "HeightOffset=" + std::string(choices.substr(4, choices.substr(4).find_first_of("\r\n"))) + "\n";
    } else {
        // Offsets that are doubles exactly or not, fractions, large ones,
        // bad texts.
        const char* offsets[] = {nullptr, "0", "-0", "1000", "-32768", "0.5", "-1000.25", "1e15", "-1.5e3", "0.1",
            "1e400", "4503599627370495.5", "1152921504606846976", "1e", "abc", ""};
        add("HeightOffset", offsets);
    }
    return lines;
}

std::string withTargetLines(std::string_view settings, const std::string& lines)
{
    std::string s(settings);
    const auto section = s.find("[TargetDataFormat]");
    // A header with no newline after it is treated like a missing one.
    const auto lineEnd = section == std::string::npos ? std::string::npos : s.find('\n', section);
    if (lineEnd == std::string::npos)
        return s + "\n[TargetDataFormat]\n" + lines;
    // The lines go right after the header line, before any line already in the section.
    return s.insert(lineEnd + 1, lines);
}

bool saidOutside(
    const ProgramRun& run, const reference::Outcome& expected, const reference::SampleFormat& out, bool clamped)
{
    // Float output and zero-width output have no integer range, so no count of outside values may
    // be printed for them.
    const bool ranged = out.bytes > 0 && out.type != reference::SampleType::binary32;
    if (!ranged || expected.outside == 0)
        return run.err.find(" values outside ") == std::string::npos;
    const int bits = 8 * static_cast<int>(out.bytes);
    const bool isSigned = out.type == reference::SampleType::signedInt;
    const std::int64_t low = isSigned ? -(std::int64_t{1} << (bits - 1)) : 0;
    // For 2 signed bytes this gives -32768 to 32767, stored modulo 65536; for 1 unsigned byte it
    // gives 0 to 255, modulo 256.
    const std::int64_t high = low + (std::int64_t{1} << bits) - 1;
    std::string line =
        std::to_string(expected.outside) + " values outside " + std::to_string(low) + " to " + std::to_string(high);
    if (clamped)
        line += " were clamped\n";
    else
        line += " were stored modulo " + std::to_string(std::int64_t{1} << bits) + "\n";
    // The count line must be the very last text on standard error.
    return run.err.ends_with(line);
}

bool endedAsExpected(
    const ProgramRun& run, const char* output, const reference::Result& expected, const char* countLine)
{
    // When the reference refuses the run, any nonzero exit code passes and no output is compared.
    if (!expected)
        return run.code != 0;
    return run.code == 0 && readFile(output) == expected->output &&
           run.out.ends_with(std::to_string(expected->count) + countLine);
}

} // namespace fuzz
