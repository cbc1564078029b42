#include "support.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace fuzz {

namespace {

// A namespace-scope path outlives the exit handler registered after it.
std::filesystem::path scratchDirectory;

void removeScratchDirectory()
{
    std::error_code ec;
    std::filesystem::remove_all(scratchDirectory, ec);
}

} // namespace

void enterScratchDirectory()
{
    if (!scratchDirectory.empty())
        return;
    std::string pattern = (std::filesystem::temp_directory_path() / "fieldkit-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    scratchDirectory = pattern;
    std::filesystem::current_path(scratchDirectory);
    std::atexit(removeScratchDirectory);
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

} // namespace fuzz
