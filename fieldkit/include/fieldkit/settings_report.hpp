// What `--settings [in_file]` prints: the settings a run would use, where
// each comes from, every line of the settings file the program does not use
// or cannot read as meant, and how an input fits the grid the settings
// describe. Nothing is written; a run stays silent about all of this, so
// this is how a user looks before converting.
#pragma once

#include "fieldkit/settings.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace fieldkit {

// The input named by `--settings in_file`: its size (nothing when it is not a
// regular file) and its first bytes. Nothing after printing "Cannot open"
// when it cannot be opened.
struct InputProbe {
    std::optional<std::uint64_t> size;
    std::string head; // up to the first 16 bytes
};
std::optional<InputProbe> probeInput(const char* name);

class SettingsReport {
public:
    // Reads the settings file and prints where it was found, every setting in
    // effect and every finding in the file. `startFactor` is the factor an
    // empty or non-numeric factor text leaves.
    // With --ini and --set in `source`, reports them as the sources.
    SettingsReport(const char* file, const SettingsSource& source, std::span<const SettingRow> rows, float startFactor);

    const Settings& settings() const { return settings_; }
    // False when the file is there but cannot be read.
    bool readable() const { return !settings_.unreadable; }
    // False when the --ini file cannot be opened: nothing is reported then.
    bool opened() const { return opened_; }

    // Prints a line of information.
    static void note(const std::string& text);
    // Prints a finding: something that makes the run other than meant.
    static void flag(const std::string& text);

    // Prints the input's size, or flags that it is unknown (not a regular
    // file).
    static void noteInputSize(const char* name, const InputProbe& probe);

    // Prints how `bytes` of items of `itemBytes` each fit a grid of width x
    // height, flagging any difference. With `widthKey`, names the item width
    // (1 to 4) that would make the bytes exactly one grid, when one does.
    // `gridName` says where width and height come from.
    static void compareWithGrid(std::uint64_t bytes, std::uint32_t itemBytes, const char* items, const char* gridName,
        std::int64_t width, std::int64_t height, const char* widthKey);

private:
    void reportLocation(const char* file, const SettingsSource& source) const;
    void reportValues(float startFactor);
    void reportEncoding() const;
    void reportLines();
    // The values given by --set, as those of the file are checked.
    void reportOverrides();
    // A Key=Value line in `section`, a section the program reads.
    void reportPair(const SettingsLine& line, const std::string& at, const std::string& section);
    void reportUnknownKey(const SettingsLine& line, const std::string& at, const std::string& section);
    void reportValue(const SettingRow& row, const SettingsLine& line, const std::string& at);
    std::string origin(const SettingsLine* line) const;

    std::span<const SettingRow> rows_;
    Settings settings_;
    bool opened_ = true;
};

// A program's own check of the input named by --settings, against its
// settings (with compareWithGrid).
using InputCheck = void (*)(SettingsReport& report, const InputProbe& input);

// The whole of `--settings [in_file]` but its closing count of findings:
// the report on the settings, then, when an input is named and the settings
// could be read, its size and `checkInput`. Returns exitOk, or
// exitCannotOpen when the input or the --ini file cannot be opened.
int reportSettings(const char* file, const SettingsSource& source, std::span<const SettingRow> rows, float startFactor,
    const char* inName, InputCheck checkInput);

} // namespace fieldkit
