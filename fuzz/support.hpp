// Helpers shared by the fuzz targets: cutting one fuzz input into the files
// a program reads, and running a program's own main on them.
#pragma once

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

// The contents of a file in the scratch directory.
std::string readFile(const char* name);

// The data lines of a control table as the library reads them: `fields`
// integer fields of every line that is not a comment, after the first line
// when `headerLine`. Nothing when the table holds no line at all.
std::optional<std::vector<std::vector<std::int32_t>>> tableFields(
    const char* name, std::size_t fields, bool headerLine);

// Runs the program linked into this target as its main would run with these
// arguments, in the scratch directory, and aborts on an exit code outside 0
// to 4, else returns it (program.cpp; linked only into the program targets). The output should be /dev/full: a run then
// stops at its first flushed block, so a header that claims a huge grid stays fast.
int runProgram(const std::vector<const char*>& arguments);

} // namespace fuzz

// The program's main, renamed by the build so that a target can call it.
int programMain(int argc, char** argv);
