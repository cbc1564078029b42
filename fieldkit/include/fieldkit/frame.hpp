// The tool frame: the one course every program runs from entry to exit.
//
// A program describes itself once, in a ProgramRow (arguments, banner,
// usage text, files), and hands runProgram its conversion. The frame prints
// the banner, checks the arguments, opens the files in order, runs the
// conversion, closes the files and returns the exit code.
#pragma once

#include "fieldkit/io.hpp"

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fieldkit {

enum ExitCode : int {
    exitOk = 0,         // the conversion ran
    exitUsage = 1,      // wrong number of arguments
    exitCannotOpen = 2, // an input or output cannot be opened (gridPeek: header unreadable)
    exitNoTable = 3,    // the control table cannot be opened
    exitIncomplete = 4, // the output is incomplete or missing: a problem the conversion found
};

enum class BannerAt { beforeArgumentCheck, afterArgumentCheck };
enum class Access { read, write };

struct FileRole {
    const char* argument;    // its name in the usage text
    const char* defaultName; // taken when the argument is absent; nullptr: required
    Access access;
    ExitCode cannotOpen; // exit code when it cannot be opened
};

inline constexpr std::size_t maxFiles = 3;
inline constexpr int anyNumber = INT_MAX;

// One program's row of the program table.
struct ProgramRow {
    const char* banner;
    BannerAt bannerAt;
    const char* usage; // "%s" stands for the program name as invoked
    int minArguments;
    int maxArguments; // anyNumber: further arguments are ignored
    // Positional arguments that name files, in argument order, which is also
    // the order of opening; files are closed in the reverse order.
    std::span<const FileRole> files;
    const char* help; // printed after the usage line by --help
};

// Program-wide state of one run: file names and open streams, owned by the
// frame for the whole run and used by the conversion.
struct Run {
    std::array<const char*, maxFiles> names{};
    std::array<InputFile, maxFiles> inputs; // by position in the row's file list
    OutputFile output;                      // the program's one output, if any
    std::span<char* const> arguments;       // all positional arguments

    // The positional argument i, or nullptr when it was not given.
    const char* argument(std::size_t i) const { return i < arguments.size() ? arguments[i] : nullptr; }
};

// A conversion returns exitOk, or exitIncomplete after printing why its
// output is incomplete (gridPeek also returns exitCannotOpen).
using Conversion = int (*)(Run&);

int runProgram(const ProgramRow& row, Conversion convert, int argc, char** argv);

// The suite's one decimal integer parse: optional white space (bytes 0x09 to
// 0x0D and 0x20), an optional sign, then digits up to the first non-digit.
// Accumulates modulo 2^32; no digits give 0. Never fails.
std::int32_t parseDecimalInt(const char* text);

// The same, also telling where the parse stopped; inline, as control tables
// parse a field or two per line.
inline std::int32_t parseDecimalInt(const char* text, const char** end)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p == ' ' || (*p >= 0x09 && *p <= 0x0D))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    std::uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    if (negative)
        value = 0u - value;
    *end = reinterpret_cast<const char*>(p);
    return static_cast<std::int32_t>(value);
}

} // namespace fieldkit
