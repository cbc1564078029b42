// Settings files: text files of [Section] headers, each followed by
// Key=Value lines. A program reads its settings file once per run into a
// Settings model and answers every key from it.
//
// A settings file is looked up in the current directory under the name the
// program gives; elsewhere than on Windows, a file whose name differs only in
// letter case is taken when no file of exactly that name exists. Section and
// key names match without regard to ASCII letter case; the first matching
// section and the first matching key in it win. Blanks around names and
// values are trimmed, a CR before the LF is ignored, lines starting with ';'
// or '#' are comments, a UTF-8 byte order mark is skipped, and a value in one
// pair of matching double or single quotes loses them. Lines may be of any
// length; the file holds at most settingsFileLimit bytes. A missing file,
// section or key gives the caller's default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fieldkit {

// One line of a settings file as the reader takes it.
struct SettingsLine {
    enum class Kind {
        blank,   // nothing but blanks
        comment, // starts with ';' or '#'
        section, // [name]
        pair,    // key=value
        other,   // anything else: skipped
    };
    std::size_t number; // counted from 1
    Kind kind;
    std::string name;  // section: its name; pair: the key
    std::string value; // pair: the value, trimmed and unquoted
};

enum class SettingKind {
    integer,    // read as a decimal integer, an unsigned 32-bit number
    factorText, // read as text, then as a real number in single precision
};

// One setting a program reads: the rows of a program are the one source of
// its keys, their defaults and meanings, for reading, --help, --settings and
// the documentation alike.
struct SettingRow {
    const char* section;
    const char* key;
    SettingKind kind;
    std::uint32_t defaultValue; // the factor's default text is this number
    // The values that read as written and that the program can use: a value
    // outside them is reported by --settings (integers only).
    std::int64_t min;
    std::int64_t max;
    const char* meaning; // one short line
};

// A settings file read whole.
struct Settings {
    std::string foundAs;     // the name it was found under; empty when there is none
    bool unreadable = false; // it exists but cannot be read (no lines then)
    std::vector<SettingsLine> lines;

    // The line that gives `key`: the first matching key of the first matching
    // section; nullptr when the section or the key is missing.
    const SettingsLine* find(std::string_view section, std::string_view key) const;
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // The key's value read with parseDecimalInt, as an unsigned 32-bit number;
    // `fallback` when the section or key is missing.
    std::uint32_t integer(std::string_view section, std::string_view key, std::uint32_t fallback) const;
    // Copies the key's value (or `fallback` when it is missing) into buf: at
    // most size - 1 characters and a terminating zero. Returns the characters
    // copied.
    std::size_t text(
        std::string_view section, std::string_view key, std::string_view fallback, char* buf, std::size_t size) const;
    // An integer setting, its default when missing.
    std::uint32_t integer(const SettingRow& row) const { return integer(row.section, row.key, row.defaultValue); }
};

// True when two section or key names match without regard to ASCII letter
// case.
bool sameName(std::string_view a, std::string_view b);

// The regular files in the current directory whose names differ from `file`
// only in letter case, in byte order (empty on Windows, whose file names
// match without regard to case already); nothing when the directory cannot
// be listed.
std::optional<std::vector<std::string>> caseVariants(const char* file);

// The name under which the settings file `file` is found in the current
// directory: the exact name when it exists and is not a directory, else the
// regular file whose name differs only in letter case (the smallest such
// name in byte order). Nothing when there is none. When the lookup fails
// otherwise than by finding no such name (the exact name cannot be examined,
// the directory cannot be listed), the exact name, which then cannot be read.
std::optional<std::string> locateSettingsFile(const char* file);

// The lines of a settings file's bytes.
std::vector<SettingsLine> parseSettingsLines(std::string_view bytes);

// The largest settings file read, in bytes: a larger one cannot be read. It
// bounds the memory a settings file takes, far beyond any real one.
inline constexpr std::size_t settingsFileLimit = std::size_t{1} << 20;

// Reads the settings file `file` from the current directory. A name that is
// found but is not a regular file (a FIFO, a device, a dangling symbolic
// link) is not opened, so nothing blocks: it is unreadable, as is a file
// that cannot be opened or read.
Settings readSettings(const char* file);

// True when the settings could be read; otherwise prints "Cannot read" with
// the name as found, and the program ends with exitIncomplete before it
// writes anything.
bool checkReadable(const Settings& settings);

} // namespace fieldkit
