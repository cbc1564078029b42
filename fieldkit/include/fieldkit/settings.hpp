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
#include <span>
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
    std::string name;          // section: its name; pair: the key
    std::string value;         // pair: the value, trimmed and unquoted
    std::string after;         // section: what follows its ']', trimmed (not read)
    bool controlBytes = false; // holds bytes below 0x20 other than a tab, or 0x7F
};

enum class SettingKind {
    integer,     // read as a decimal integer, an unsigned 32-bit number
    factorText,  // read as text, then as a real number in single precision
    choice,      // one of the texts in `choices`, strictly
    decimalText, // a decimal number, the whole text, strictly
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
    // choice: the values, separated by '|', the first the default.
    const char* choices = nullptr;
};

// The default of a setting as its file would give it.
std::string defaultText(const SettingRow& row);

// Prints the settings table of --help from the rows.
void printSettingsTable(const char* file, std::span<const SettingRow> rows);

// A value given on the command line, over what the file gives.
struct SettingOverride {
    std::string section;
    SettingsLine line; // its number is 0
};

// Where a run's settings come from besides the program's own file.
struct SettingsSource {
    const char* file = nullptr;    // --ini: this file, as named, instead
    std::vector<const char*> sets; // --set Section/Key=Value, in order
};

// A settings file read whole.
struct Settings {
    std::string foundAs;     // the name it was found under; empty when there is none
    bool unreadable = false; // it exists but cannot be read (no lines then)
    std::vector<SettingsLine> lines;
    std::vector<SettingOverride> overrides; // the later one of a key wins
    // How the file's bytes are written, where that makes it read other than
    // meant: lines ended by CR alone (which a reader takes as one line), and
    // NUL bytes (UTF-16 text, which reads as nothing meant).
    bool crOnlyLineEnds = false;
    bool nulBytes = false;

    // The line that gives `key`: the last override of it, else the first
    // matching key of the first matching section of the file; nullptr when
    // the section or the key is missing.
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

// Reads a settings file named exactly so, from wherever the name leads;
// `opened` is false when it cannot be opened (nor is it read then).
Settings readSettingsFile(const char* name, bool& opened);

// Reads the settings file `file` from the current directory. A name that is
// found but is not a regular file (a FIFO, a device, a dangling symbolic
// link) is not opened, so nothing blocks: it is unreadable, as is a file
// that cannot be opened or read.
Settings readSettings(const char* file);

// The override that `--set Section/Key=Value` gives, with its value read
// as a file's would be; nothing when the text has no '/' before its first
// '='.
std::optional<SettingOverride> parseOverride(std::string_view text);

// The settings of a run: the --ini file, or else the program's own file
// looked up in the current directory, with the --set values over them.
// `opened` is false when the --ini file cannot be opened.
Settings readRunSettings(const char* programFile, const SettingsSource& source, bool& opened);

// True when the settings could be read; otherwise prints "Cannot read" with
// the name as found, and the program ends with exitIncomplete before it
// writes anything.
bool checkReadable(const Settings& settings);

} // namespace fieldkit
