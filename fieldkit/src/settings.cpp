#include "fieldkit/settings.hpp"

#include "fieldkit/number_text.hpp"
#include "fieldkit/platform.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fieldkit {
namespace {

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

// What one line says, its LF and any CR before it already removed.
SettingsLine classifyLine(std::size_t number, std::string_view text)
{
    text = trimBlanks(text);
    if (text.empty())
        return {number, SettingsLine::Kind::blank, {}, {}};
    if (text.front() == ';' || text.front() == '#')
        return {number, SettingsLine::Kind::comment, {}, {}};
    if (text.front() == '[') {
        auto close = text.find(']');
        auto name = text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
        return {number, SettingsLine::Kind::section, std::string(trimBlanks(name)), {}};
    }
    auto eq = text.find('=');
    if (eq == std::string_view::npos)
        return {number, SettingsLine::Kind::other, {}, {}};
    return {number, SettingsLine::Kind::pair, std::string(trimBlanks(text.substr(0, eq))),
        std::string(unquote(trimBlanks(text.substr(eq + 1))))};
}

// The whole file into `bytes`; false if it cannot be opened or read, or is
// larger than settingsFileLimit.
bool readWholeFile(const char* name, std::string& bytes)
{
    std::FILE* f = std::fopen(name, "rb");
    if (!f)
        return false;
    char chunk[16384];
    std::size_t n = 0;
    while (bytes.size() <= settingsFileLimit && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.append(chunk, n);
    const bool failed = std::ferror(f) != 0 || bytes.size() > settingsFileLimit;
    std::fclose(f);
    return !failed;
}

} // namespace

bool sameName(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::optional<std::vector<std::string>> caseVariants(const char* file)
{
    std::vector<std::string> names;
    if (!platform::otherSpellings(file, names))
        return std::nullopt;
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> locateSettingsFile(const char* file)
{
    // A directory is never a settings file; any other kind of file of the
    // exact name is (whether it can be read is the reader's concern).
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(file, ec);
    if (status.type() != std::filesystem::file_type::not_found) {
        if (ec || !std::filesystem::is_directory(file, ec))
            return std::string(file);
    }
    // The programs name their files in capitals; accept any letter case.
    // A directory that cannot be searched so hides whether there is a
    // settings file: the exact name stands for it, which cannot be read.
    const auto variants = caseVariants(file);
    if (!variants)
        return std::string(file);
    if (variants->empty())
        return std::nullopt;
    return variants->front();
}

std::vector<SettingsLine> parseSettingsLines(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    std::vector<SettingsLine> lines;
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        std::string_view text = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (text.ends_with('\r'))
            text.remove_suffix(1);
        lines.push_back(classifyLine(lines.size() + 1, text));
    }
    return lines;
}

Settings readSettings(const char* file)
{
    Settings settings;
    auto found = locateSettingsFile(file);
    if (!found)
        return settings;
    settings.foundAs = *found;
    std::error_code ec;
    std::string bytes;
    if (!std::filesystem::is_regular_file(std::filesystem::status(*found, ec)) ||
        !readWholeFile(found->c_str(), bytes)) {
        settings.unreadable = true;
        return settings;
    }
    settings.lines = parseSettingsLines(bytes);
    return settings;
}

bool checkReadable(const Settings& settings)
{
    if (!settings.unreadable)
        return true;
    std::fprintf(stderr, "Cannot read %s\n", settings.foundAs.c_str());
    return false;
}

const SettingsLine* Settings::find(std::string_view section, std::string_view key) const
{
    bool inSection = false;
    for (const auto& line : lines) {
        if (line.kind == SettingsLine::Kind::section) {
            if (inSection)
                return nullptr; // the first matching section ended without the key
            inSection = sameName(line.name, section);
        } else if (inSection && line.kind == SettingsLine::Kind::pair && sameName(line.name, key)) {
            return &line;
        }
    }
    return nullptr;
}

std::optional<std::string> Settings::value(std::string_view section, std::string_view key) const
{
    const SettingsLine* line = find(section, key);
    if (!line)
        return std::nullopt;
    return line->value;
}

std::uint32_t Settings::integer(std::string_view section, std::string_view key, std::uint32_t fallback) const
{
    const SettingsLine* line = find(section, key);
    return line ? static_cast<std::uint32_t>(parseDecimalInt(line->value.c_str())) : fallback;
}

std::size_t Settings::text(
    std::string_view section, std::string_view key, std::string_view fallback, char* buf, std::size_t size) const
{
    if (size == 0)
        return 0;
    const SettingsLine* line = find(section, key);
    std::string_view text = line ? std::string_view(line->value) : fallback;
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return n;
}

} // namespace fieldkit
