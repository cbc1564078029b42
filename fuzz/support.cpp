#include "support.hpp"

#include "fieldkit/io.hpp"
#include "fieldkit/table.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

std::string readFile(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<std::vector<std::vector<std::int32_t>>> tableFields(const char* name, std::size_t fields, bool headerLine)
{
    fieldkit::InputFile in;
    fieldkit::TableLine line;
    if (!in.open(name) || !fieldkit::readTableLine(in, line))
        return std::nullopt;
    std::vector<std::vector<std::int32_t>> lines;
    for (bool first = true; first || fieldkit::readTableLine(in, line); first = false) {
        if ((first && headerLine) || fieldkit::isCommentLine(line))
            continue;
        fieldkit::FieldCursor cursor(line);
        auto& values = lines.emplace_back();
        for (std::size_t i = 0; i < fields; ++i)
            values.push_back(fieldkit::nextIntField(cursor));
    }
    return lines;
}

} // namespace fuzz
