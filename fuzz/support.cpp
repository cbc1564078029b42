#include "support.hpp"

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
    if (std::filesystem::current_path() != scratch.path())
        std::filesystem::current_path(scratch.path());
}

std::vector<std::string_view> splitParts(const std::uint8_t* data, std::size_t size, std::size_t count)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < count) {
        auto at = rest.find(partSeparator);
        if (at == std::string_view::npos)
            break;
        parts.push_back(rest.substr(0, at));
        rest.remove_prefix(at + partSeparator.size());
    }
    parts.push_back(rest);
    parts.resize(count);
    return parts;
}

void writeFile(const char* name, std::string_view bytes)
{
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
    return width > 0 && height > 0 && std::int64_t{width} * height > 4096;
}

bool endedAsExpected(
    const ProgramRun& run, const char* output, const reference::Result& expected, const char* countLine)
{
    if (!expected)
        return run.code != 0;
    return run.code == 0 && readFile(output) == expected->output &&
           run.out.ends_with(std::to_string(expected->count) + countLine);
}

} // namespace fuzz
