// The reference conversions: each program's rule in its plainest form, byte
// strings in and out, the whole input in memory, one item at a time, tables
// scanned line by line in table order. The tests, the fuzz targets and the
// benchmark compare the programs with these functions. They are written
// without the fieldkit library, their own text parsing, settings reading and
// scaling included, so that a fault there cannot hide by appearing on both
// sides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

// What a run that completes writes to its output file, the count it reports
// ("... entries created") and, for the height conversions, how many results
// fell outside the output range (a NaN result among them).
struct Outcome {
    std::string output;
    std::int64_t count = 0;
    std::uint64_t outside = 0;
    bool operator==(const Outcome&) const = default;
};

// Nothing when the program refuses the run (a bad setting, a denominator of
// 0 with a value to divide, an empty or too long control table).
using Result = std::optional<Outcome>;

// The decimal integer parse of the suite: blanks (0x09 to 0x0D, 0x20), one
// optional sign, digits up to the first other byte (the end of the view or a
// zero byte included), accumulated modulo 2^32; 0 without digits.
std::int32_t parseDecimalInt(std::string_view text);

// A conversion factor: [blanks][sign](digits[.digits] | .digits)
// [(e|E)[sign]digits], the rest ignored, rounded once to the nearest float.
// Nothing when the text does not begin with a number.
std::optional<float> parseFactor(std::string_view text);

// The sample scaling rule in integers only: the exact product v x f rounded
// once to a float (ties to even), truncated toward zero, modulo 2^64; 0 when
// it rounds to infinity or f is not finite. `tie` tells that the product lay
// exactly halfway between two floats.
struct Scaled {
    std::int64_t value = 0;
    bool tie = false;
};
Scaled scaleExactly(std::uint32_t v, float f);
inline std::int64_t scaleSample(std::uint32_t v, float f) { return scaleExactly(v, f).value; }

// The generalised scaling rule of Raw2Hgt (its input samples) and Hgt2Raw
// (its output samples), step by step.
enum class SampleType { unsignedInt, signedInt, binary32 };
struct SampleFormat {
    std::uint32_t bytes = 4;
    bool bigEndian = false;
    SampleType type = SampleType::unsignedInt;
};

// The value of one raw sample, its bytes in file order.
double sampleValue(std::string_view bytes, const SampleFormat& format);

// s + offset exactly, rounded once to double (ties to even).
double addExactly(double s, double offset);

// x * f exactly, rounded once to a float (ties to even).
float multiplyExactly(double x, float f);

// What a result is stored as: the output sample's bytes in file order, and
// whether the result lay in the output range. A float output is outside only
// for a NaN; an output of 0 bytes never is.
struct Stored {
    std::string bytes;
    bool inRange = true;
};
Stored store(float r, const SampleFormat& out, bool clamp);

// Every step for one sample.
struct SampleRule {
    SampleFormat in;
    SampleFormat out;
    float factor = 1.0f;
    double offset = 0;
    bool clamp = false;
};
Stored convertSample(std::string_view sample, const SampleRule& rule);

// A HeightOffset text: a decimal number in the factor's grammar, the whole
// text (blanks around it trimmed); nothing when it is not one. `exact` tells
// that `value` is the number itself; otherwise it lies outside the reference.
struct Offset {
    double value = 0;
    bool exact = true;
};
std::optional<Offset> parseOffset(std::string_view text);

// The settings that describe the raw samples beyond their width, as texts
// (trimmed and unquoted, as a settings file gives them); the defaults when
// the keys are missing.
struct SampleSettings {
    std::string byteOrder = "little";
    std::string sampleType = "unsigned";
    std::string heightOffset = "0";
    std::string clamp = "0";
};

// The rule of a height conversion whose raw samples are its input
// (rawInput: Raw2Hgt) or its output (Hgt2Raw); the other side is unsigned
// and little-endian. Nothing when a setting is bad; an offset outside the
// reference (covers) throws std::invalid_argument.
std::optional<SampleRule> sampleRule(
    float factor, std::uint32_t inBytes, std::uint32_t outBytes, bool rawInput, const SampleSettings& settings);

// Whether the reference covers these settings: false only when the offset is
// a decimal number whose value is no double, which the conversions below
// must not be given.
bool covers(const SampleSettings& settings);

// A control table cut into lines as the programs read it: up to and
// including a line feed, at most 255 bytes, each line's text ending at its
// first zero byte.
std::vector<std::string> tableLines(std::string_view table);

// Field `index` (from 0) of a table line, split at commas; empty when the
// line has fewer fields.
std::string tableField(std::string_view line, int index);

// The settings each conversion reads, with the programs' defaults. A factor
// is the text the settings read yields: "1" when the key is missing, empty
// when its value is.
struct Raw2HgtSettings {
    std::string factorText = "1";
    std::uint32_t numBytes = 4;
    std::int32_t width = 256;
    std::int32_t height = 256;
    std::uint32_t gridSpacing = 0;
    bool vflip = false;
    SampleSettings samples{}; // of the input
};
struct Hgt2RawSettings {
    std::string factorText = "1";
    std::uint32_t inBytes = 4;
    std::uint32_t outBytes = 2;
    bool vflip = false;
    SampleSettings samples{}; // of the output
};
struct Raw2TileSettings {
    std::int32_t width = 256;
    std::int32_t height = 256;
    std::uint32_t gridSpacing = 2000;
    bool vflip = false;
};

// A settings file's bytes read as the programs read them: a UTF-8 byte
// order mark skipped; lines split at LF, a CR before it dropped; spaces and
// tabs around every line, name and value ignored; lines starting with ';' or
// '#' are comments; "[name]" opens a section (the name ends at the first
// ']'), "key=value" (split at the first '=') gives a value, anything else is
// skipped. Names match without regard to ASCII letter case; only the first
// section of the asked name is read, and in it the first matching key. A
// value in one pair of matching double or single quotes loses them.
// Nothing when the section or the key is missing.
std::optional<std::string> settingsValue(std::string_view file, std::string_view section, std::string_view key);
// The integer read: the value by parseDecimalInt as an unsigned 32-bit
// number, `fallback` when missing.
std::uint32_t settingsInteger(
    std::string_view file, std::string_view section, std::string_view key, std::uint32_t fallback);
// The string read into a buffer of `size` bytes: the value (or `fallback`
// when missing), at most size - 1 bytes of it.
std::string settingsText(
    std::string_view file, std::string_view section, std::string_view key, std::string_view fallback, std::size_t size);
// The settings each conversion reads from its settings file's bytes.
Raw2HgtSettings raw2HgtSettings(std::string_view file);
Hgt2RawSettings hgt2RawSettings(std::string_view file);
Raw2TileSettings raw2TileSettings(std::string_view file);

// One function per program: its input files' bytes (and its factor
// argument, when given) in, its output file's bytes and count out.
Result hgtMake(std::string_view input, std::optional<std::string_view> factor = std::nullopt);
Result raw2Hgt(std::string_view input, const Raw2HgtSettings& settings);
Result hgt2Raw(std::string_view input, const Hgt2RawSettings& settings);
Result raw2Tile(std::string_view input, std::string_view table, const Raw2TileSettings& settings);
Result tile2Raw(std::string_view input, std::string_view table);
Result tileMake(std::string_view table);

// What gridPeek prints on its standard output for a file; nothing when the
// file is shorter than its 16-byte header.
std::optional<std::string> gridPeek(std::string_view file);

} // namespace reference
