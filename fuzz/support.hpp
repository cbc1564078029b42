// Helpers shared by the fuzz targets: cutting one fuzz input into the files
// a program reads, and running a program's own main on them.
#pragma once

#include "fieldkit/settings.hpp"
#include "reference/reference.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The line that separates the parts of a fuzz input.
inline constexpr std::string_view partSeparator = "\n----\n";

// Cuts the input into `count` parts at the first count - 1 separators; parts
// that the input does not reach are empty.
std::vector<std::string_view> splitParts(const std::uint8_t* data, std::size_t size, std::size_t count);

// Makes a fresh scratch directory the current one, on first use; it is
// removed when the process ends.
void enterScratchDirectory();

// Writes a file into the scratch directory.
void writeFile(const char* name, std::string_view bytes);

// The contents of a file in the scratch directory (empty when it is missing).
std::string readFile(const char* name);

// The little-endian 32-bit integer at `at`; bytes past the end read as 0.
std::int32_t int32At(std::string_view bytes, std::size_t at);

// Whether a flipped pass over a width x height grid visits more than 4 Ki
// positions, too many to check against the reference.
bool largeGrid(std::int32_t width, std::int32_t height);

// What a program run printed on its standard output and error, and its
// exit code.
struct ProgramRun {
    int code = 0;
    std::string out;
    std::string err;
};

// Runs the program linked into this target as its main would run with these
// arguments, in the scratch directory, and aborts on an exit code outside 0
// to 4 (program.cpp; linked only into the program targets). Where settings
// may claim a huge grid, the output should be /dev/full: a run then stops at
// its first flushed block and stays fast.
ProgramRun runProgram(const std::vector<const char*>& arguments);

// Settings lines for the sample choices of the height conversions
// (ByteOrder, SampleType, HeightOffset, Clamp, and NumBytes=4 for a float),
// chosen by the bytes of `choices`: its first byte picks each key's value
// among good and bad ones, the rest, when there is any, is the offset text.
// Empty for no choices.
std::string sampleChoiceLines(std::string_view choices);

// The settings file with `lines` first in its [TargetDataFormat] section,
// which it gains at the end when it has none.
std::string withTargetLines(std::string_view settings, const std::string& lines);

// Whether a height conversion that completed said on standard error how
// many of its results fell outside the range of `out`, and nothing when
// none did or the output has no range.
bool saidOutside(
    const ProgramRun& run, const reference::Outcome& expected, const reference::SampleFormat& out, bool clamped);

// Whether a run ended as the reference says: with exit code 0, the expected
// output file and `countLine` printed last, when the reference gives an
// outcome; with a nonzero exit code when it refuses the run.
bool endedAsExpected(
    const ProgramRun& run, const char* output, const reference::Result& expected, const char* countLine);

} // namespace fuzz

// The program's main, renamed by the build so that a target can call it.
int programMain(int argc, char** argv);
