#include "fieldkit/settings.hpp"

#include "fieldkit/io.hpp"
#include "fieldkit/number_text.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace fieldkit {
namespace {

// Longer lines are cut here; no name or value the programs read comes near.
constexpr std::size_t maxLineBytes = 4096;

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimBlanks(std::string_view s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view unquote(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

bool openSettingsFile(InputFile& in, const char* file)
{
    auto found = locateSettingsFile(file);
    return found && in.open(found->c_str());
}

// Reads one line without its LF (and without a CR before it); false at the
// end of the file.
bool readLine(InputFile& in, std::string& line)
{
    line.clear();
    int c = in.getByte();
    if (c < 0)
        return false;
    for (; c >= 0 && c != '\n'; c = in.getByte())
        if (line.size() < maxLineBytes)
            line.push_back(static_cast<char>(c));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

} // namespace

std::optional<std::string> locateSettingsFile(const char* file)
{
#ifdef _WIN32
    return std::string(".\\") + file;
#else
    // A directory is never a settings file; any other kind of file of the
    // exact name is (whether it can be read is the reader's concern).
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, ec)) && !std::filesystem::is_directory(file, ec))
        return std::string(file);
    // The programs name their files in capitals; accept any letter case.
    std::filesystem::directory_iterator dir(".", ec);
    std::string best;
    for (; !ec && dir != std::filesystem::directory_iterator(); dir.increment(ec)) {
        std::string name = dir->path().filename().string();
        std::error_code kindError; // an entry that cannot be examined is skipped, not the rest
        if (sameIgnoringCase(name, file) && dir->is_regular_file(kindError) && (best.empty() || name < best))
            best = name;
    }
    if (best.empty())
        return std::nullopt;
    return best;
#endif
}

std::optional<std::string> findSetting(const char* file, const char* section, const char* key)
{
    InputFile in;
    if (!openSettingsFile(in, file))
        return std::nullopt;
    std::string line;
    bool first = true;
    bool inSection = false;
    while (readLine(in, line)) {
        std::string_view text(line);
        if (first && text.starts_with("\xEF\xBB\xBF"))
            text.remove_prefix(3);
        first = false;
        text = trimBlanks(text);
        if (text.empty() || text.front() == ';' || text.front() == '#')
            continue;
        if (text.front() == '[') {
            if (inSection)
                return std::nullopt; // the first matching section ended without the key
            auto close = text.find(']');
            inSection = sameIgnoringCase(
                trimBlanks(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)),
                section);
            continue;
        }
        auto eq = text.find('=');
        if (inSection && eq != std::string_view::npos && sameIgnoringCase(trimBlanks(text.substr(0, eq)), key))
            return std::string(unquote(trimBlanks(text.substr(eq + 1))));
    }
    return std::nullopt;
}

std::uint32_t readSettingInt(const char* file, const char* section, const char* key, std::uint32_t fallback)
{
    auto value = findSetting(file, section, key);
    return value ? static_cast<std::uint32_t>(parseDecimalInt(value->c_str())) : fallback;
}

std::size_t readSettingString(
    const char* file, const char* section, const char* key, const char* fallback, char* buf, std::size_t size)
{
    if (size == 0)
        return 0;
    auto value = findSetting(file, section, key);
    std::string_view text = value ? std::string_view(*value) : std::string_view(fallback);
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return n;
}

} // namespace fieldkit
