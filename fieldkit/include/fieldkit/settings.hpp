// Settings files: text files of [Section] headers, each followed by
// Key=Value lines, read afresh by every call.
//
// A settings file is looked up in the current directory under the name the
// program gives; elsewhere than on Windows, a file whose name differs only in
// letter case is taken when no file of exactly that name exists. Section and
// key names match without regard to ASCII letter case; the first matching
// section and the first matching key in it win. Blanks around names and
// values are trimmed, a CR before the LF is ignored, lines starting with ';'
// or '#' are comments, a UTF-8 byte order mark is skipped, and a value in one
// pair of matching double or single quotes loses them. A missing file,
// section or key gives the caller's default; nothing is ever reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace fieldkit {

// The name under which the settings file `file` is found in the current
// directory: the exact name when it exists, else the regular file whose name
// differs only in letter case (the smallest such name in byte order).
// Nothing when there is none.
std::optional<std::string> locateSettingsFile(const char* file);

// The value of a key, or nothing when the file, section or key is missing.
std::optional<std::string> findSetting(const char* file, const char* section, const char* key);

// The key's value read with parseDecimalInt, as an unsigned 32-bit number;
// `fallback` when the file, section or key is missing.
std::uint32_t readSettingInt(const char* file, const char* section, const char* key, std::uint32_t fallback);

// Copies the key's value (or `fallback` when it is missing) into buf: at most
// size - 1 characters and a terminating zero. Returns the characters copied.
std::size_t readSettingString(
    const char* file, const char* section, const char* key, const char* fallback, char* buf, std::size_t size);

} // namespace fieldkit
