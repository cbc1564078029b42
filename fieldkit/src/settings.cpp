/*
 * Reads an INI-style settings file into classified lines and answers lookups against it, with
 * command-line overrides layered on top. readRunSettings picks the source and then parses each
 * --set text with parseOverride. The source is either a file named outright, read by
 * readSettingsFile, or the program's own file name found in any letter case by locateSettingsFile
 * and readSettings. Both paths pass the bytes through takeLines, which also records hints about
 * how the file was saved. Settings::find is the one lookup the typed getters build on: the last
 * matching override first, then the first pair in the first matching section, with names compared
 * without regard to ASCII case.
 */
#include "fieldkit/settings.hpp"

#include "fieldkit/number_text.hpp"
#include "fieldkit/platform.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fieldkit {
namespace {

std::string_view trimBlanks(std::string_view s)
{
    // Only space and tab count as blanks, so a CR left inside a line is kept as text.
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view unquote(std::string_view v)
{
    // Strips one pair of matching outer quotes: 'a b' gives a b, while a lone quote or a
    // mismatched pair such as 'x" is left as written.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// What one line says, its LF and any CR before it already removed.
SettingsLine classifyLine(std::size_t number, std::string_view text)
{
    text = trimBlanks(text);
    if (text.empty())
        return {number, SettingsLine::Kind::blank, {}, {}, {}, false};
    if (text.front() == ';' || text.front() == '#')
        return {number, SettingsLine::Kind::comment, {}, {}, {}, false};
    // Without a closing bracket the whole rest of the line is the name; for [Grid] x, close is 5,
    // the name is Grid and after is x.
    if (text.front() == '[') {
        auto close = text.find(']');
        auto name = text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
        SettingsLine line{number, SettingsLine::Kind::section, std::string(trimBlanks(name)), {}, {}, false};
        if (close != std::string_view::npos)
            line.after = trimBlanks(text.substr(close + 1));
        return line;
    }
    // Splits at the first '=', so k=a=b has name k and value a=b; the value is trimmed before it
    // is unquoted, so quotes preserve inner and outer blanks.
    auto eq = text.find('=');
    if (eq == std::string_view::npos)
        return {number, SettingsLine::Kind::other, {}, {}, {}, false};
    return {number, SettingsLine::Kind::pair, std::string(trimBlanks(text.substr(0, eq))),
        std::string(unquote(trimBlanks(text.substr(eq + 1)))), {}, false};
}

// The rest of an open file into `bytes`, closing it; false if it cannot be
// read, or is larger than settingsFileLimit.
bool readAll(std::FILE* f, std::string& bytes)
{
    char chunk[16384];
    std::size_t n = 0;
    // The size check before each read stops reading once the limit is passed. A file of exactly
    // settingsFileLimit bytes still reads to end-of-file and succeeds, while one with more bytes
    // leaves bytes over the limit and fails below.
    while (bytes.size() <= settingsFileLimit && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.append(chunk, n);
    const bool failed = std::ferror(f) != 0 || bytes.size() > settingsFileLimit;
    // The file is closed on every path, so callers must not close it again.
    std::fclose(f);
    return !failed;
}

// The whole file into `bytes`; false if it cannot be opened or read.
bool readWholeFile(const char* name, std::string& bytes)
{
    std::FILE* f = std::fopen(name, "rb");
    // When fopen fails, readAll is never called, so there is nothing to close.
    return f && readAll(f, bytes);
}

// The lines of a file's bytes, and what the bytes say of how it was saved.
void takeLines(Settings& settings, std::string_view bytes)
{
    settings.lines = parseSettingsLines(bytes);
    // A NUL anywhere marks the whole file; the report then skips its per-line control-byte flags.
    settings.nulBytes = bytes.find('\0') != std::string_view::npos;
    // Any CR not followed by LF, including one as the very last byte, sets crOnlyLineEnds, because
    // the parser splits only at LF and such lines run together.
    for (std::size_t cr = bytes.find('\r'); cr != std::string_view::npos; cr = bytes.find('\r', cr + 1))
        if (cr + 1 == bytes.size() || bytes[cr + 1] != '\n')
            settings.crOnlyLineEnds = true;
}

} // namespace

std::string defaultText(const SettingRow& row)
{
    // For a choice the default is the first alternative: a|b|c gives a, and a list without '|'
    // gives the whole list.
    if (row.kind == SettingKind::choice) {
        const std::string_view choices(row.choices);
        return std::string(choices.substr(0, choices.find('|')));
    }
    return std::to_string(row.defaultValue);
}

std::optional<SettingOverride> parseOverride(std::string_view text)
{
    const auto eq = text.find('=');
    const auto slash = text.find('/');
    // Accepts Section/Key=Value only when a slash comes before the first '='; k=a/b is rejected,
    // and the caller drops rejected texts without a message.
    if (eq == std::string_view::npos || slash == std::string_view::npos || slash > eq)
        return std::nullopt;
    // Line number 0 marks the line as coming from --set, which origin and reportPair rely on. For
    // example, Grid/Width = 5 gives section Grid and a pair Width with value 5.
    SettingsLine line = classifyLine(0, text.substr(slash + 1));
    return SettingOverride{std::string(trimBlanks(text.substr(0, slash))), std::move(line)};
}

bool sameName(std::string_view a, std::string_view b)
{
    // Folds only ASCII A-Z, so bytes outside ASCII must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::optional<std::vector<std::string>> caseVariants(const char* file)
{
    std::vector<std::string> names;
    if (!platform::otherSpellings(file, names))
        return std::nullopt;
    // Sorting makes the pick in locateSettingsFile the first name in byte order, independent of
    // directory order.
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
        // If is_directory itself fails, ec is set and the exact name is still returned.
        if (ec || !std::filesystem::is_directory(file, ec))
            return std::string(file);
    }
    // The programs name their files in capitals; accept any letter case.
    // A directory that cannot be searched so hides whether there is a
    // settings file: the exact name stands for it, which cannot be read.
    const auto variants = caseVariants(file);
    if (!variants)
        return std::string(file);
    // An empty list means there is no file in any spelling, so every setting takes its default.
    if (variants->empty())
        return std::nullopt;
    return variants->front();
}

std::vector<SettingsLine> parseSettingsLines(std::string_view bytes)
{
    // A leading UTF-8 byte order mark is dropped so it does not become part of the first line's
    // text.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    std::vector<SettingsLine> lines;
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        std::string_view text = bytes.substr(0, end);
        // Without a final LF, the rest becomes one last line, and a trailing LF adds no empty
        // line: a\n\nb yields three lines and a\n yields one.
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (text.ends_with('\r'))
            text.remove_suffix(1);
        // Lines are numbered from 1, which leaves 0 free to mark overrides.
        lines.push_back(classifyLine(lines.size() + 1, text));
        lines.back().controlBytes = std::any_of(text.begin(), text.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            // Tab and CR are excluded, so an interior CR from CR-only line ends is reported
            // through crOnlyLineEnds rather than per line; DEL counts as a control byte.
            return (u < 0x20 && u != '\t' && u != '\r') || u == 0x7F;
        });
    }
    return lines;
}

Settings readSettingsFile(const char* name, bool& opened)
{
    Settings settings;
    // foundAs is set before opening so that messages can name the file even when it fails to open.
    settings.foundAs = name;
    std::error_code ec;
    const bool directory = std::filesystem::is_directory(name, ec);
    // A directory is never passed to fopen; opened stays false, and errno is set below so the
    // caller's message gives the reason.
    std::FILE* f = directory ? nullptr : std::fopen(name, "rb");
    opened = f != nullptr;
    if (!f) {
        if (directory)
            errno = EISDIR; // the reason "Cannot open" gives
        return settings;
    }
    std::string bytes;
    if (readAll(f, bytes))
        takeLines(settings, bytes);
    else
        settings.unreadable = true;
    return settings;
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
    // status follows symbolic links, so a link to a regular file is read, while a directory, pipe
    // or device is marked unreadable without being opened.
    if (!std::filesystem::is_regular_file(std::filesystem::status(*found, ec)) ||
        !readWholeFile(found->c_str(), bytes)) {
        settings.unreadable = true;
        return settings;
    }
    takeLines(settings, bytes);
    return settings;
}

void printSettingsTable(const char* file, std::span<const SettingRow> rows)
{
    std::size_t sectionWidth = 0;
    std::size_t keyWidth = 0;
    std::size_t defaultWidth = 0;
    for (const auto& row : rows) {
        // The 2 leaves room for the brackets added around each section name below.
        sectionWidth = std::max(sectionWidth, std::string_view(row.section).size() + 2);
        keyWidth = std::max(keyWidth, std::string_view(row.key).size());
        defaultWidth = std::max(defaultWidth, defaultText(row).size());
    }
    std::printf("\nSettings, from %s in the current directory (all optional; --settings\n"
                "shows those in effect and checks the file):\n",
        file);
    for (const auto& row : rows) {
        const std::string section = std::string("[") + row.section + "]";
        // Each %-*s field is padded to the widest entry found above, with the width cast to int as
        // printf requires.
        std::printf("  %-*s %-*s  %-*s  %s\n", static_cast<int>(sectionWidth), section.c_str(),
            static_cast<int>(keyWidth), row.key, static_cast<int>(defaultWidth), defaultText(row).c_str(), row.meaning);
    }
}

Settings readRunSettings(const char* programFile, const SettingsSource& source, bool& opened)
{
    // readSettings never sets opened, so it is preset to true; only readSettingsFile can report a
    // failed open.
    opened = true;
    Settings settings = source.file ? readSettingsFile(source.file, opened) : readSettings(programFile);
    // Overrides keep their command-line order, and find searches them from the back.
    for (const char* set : source.sets)
        if (auto o = parseOverride(set))
            settings.overrides.push_back(std::move(*o));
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
    // Overrides are searched newest first, so a later --set for the same key replaces an earlier
    // one.
    for (auto o = overrides.rbegin(); o != overrides.rend(); ++o)
        if (sameName(o->section, section) && sameName(o->line.name, key))
            return &o->line;
    bool inSection = false;
    // Pairs before any section header are never matched, and a second section of the same name is
    // never searched.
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
    // The fallback applies only when the key is absent; a value that is present is always parsed
    // and converted to 32 bits unsigned.
    return line ? static_cast<std::uint32_t>(parseDecimalInt(line->value.c_str())) : fallback;
}

std::size_t Settings::text(
    std::string_view section, std::string_view key, std::string_view fallback, char* buf, std::size_t size) const
{
    // A zero-size buffer gets nothing written, not even the terminator.
    if (size == 0)
        return 0;
    const SettingsLine* line = find(section, key);
    std::string_view text = line ? std::string_view(line->value) : fallback;
    // Copies at most size-1 bytes and always terminates: with size 4 and the value abcdef, buf
    // gets abc and 3 is returned.
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return n;
}

} // namespace fieldkit
