// The tool frame: the one course every program runs from entry to exit.
//
// A program describes itself once, in a ProgramRow (arguments, banner,
// usage text, files), and hands runProgram its conversion. The frame prints
// the banner, checks the arguments, opens the files in order, runs the
// conversion, closes the files and returns the exit code.
#pragma once

#include "fieldkit/io.hpp"
#include "fieldkit/settings.hpp"

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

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
    const char* usage;    // "%s" stands for the program name as invoked
    const char* synopsis; // printed after the usage line by --help: which
                          // arguments are optional, and their defaults
    int minArguments;
    int maxArguments; // anyNumber: further arguments are ignored
    // Positional arguments that name files, in argument order, which is also
    // the order of opening; files are closed in the reverse order.
    std::span<const FileRole> files;
    const char* help;                          // printed after the usage line by --help
    const char* settingsFile = nullptr;        // the settings file the program reads, if any
    std::span<const SettingRow> settings = {}; // its settings, in the order they are read
    // Prints what `--settings [in_file]` shows (in_file nullptr when not
    // given) and returns the exit code; nullptr: no such option (nor --ini
    // and --set).
    int (*settingsReport)(const SettingsSource& source, const char* inFile) = nullptr;
    // `--check`: the run explained, its conversion run with nothing written.
    bool checkable = false;
};

// Program-wide state of one invocation: file names and open streams, owned
// by the frame for the whole run and used by the conversion. Files are
// reached by their position in the row's file list, which each program
// names (inFile, outFile, ctrlFile, ...).
struct Invocation {
    std::array<const char*, maxFiles> names{};
    std::array<InputFile, maxFiles> inputs; // by position in the row's file list
    OutputFile output;                      // the program's one output, if any
    std::span<char* const> arguments;       // all positional arguments
    const char* settingsFile = nullptr;     // the program's own settings file
    SettingsSource settingsSource;          // --ini and --set

    InputFile& input(std::size_t position) { return inputs[position]; }
    const char* name(std::size_t position) const { return names[position]; }
    // The positional argument i, or nullptr when it was not given.
    const char* argument(std::size_t i) const { return i < arguments.size() ? arguments[i] : nullptr; }
};

// A conversion returns exitOk, or exitIncomplete after printing why its
// output is incomplete (gridPeek also returns exitCannotOpen).
using Conversion = int (*)(Invocation&);

// Prints "Cannot open <name>" and, on a line of its own, the system's reason
// for the error number (none for 0), so that a missing file, a missing
// directory and a permission problem can be told apart.
void reportCannotOpen(const char* name, int error);

// Reads the settings of the run into `settings`: exitOk, or the exit code
// after printing why they cannot be had ("Cannot open" for an --ini file
// that cannot be opened, "Cannot read" for a file that cannot be read).
int loadSettings(const Invocation& inv, Settings& settings);

int runProgram(const ProgramRow& row, Conversion convert, int argc, char** argv);

// Writes a second output of the running conversion (a picture's legend),
// named `name`, by the rules of the run's own output: a file it replaces is
// put in place together with the run's output when the run completes, so
// that a run that fails keeps both old files. `write` writes it to the
// invocation's output. Returns exitOk, or the exit code after the message
// ("Cannot open", exit 2; "Cannot write", exit 4). The caller checks it
// against the run's files.
int writeBeside(const ProgramRow& row, const char* name, Conversion write);

// Runs a program's main that reads its own options before it hands the
// files to runProgram: a lack of memory or a read failure there ends with
// its message and exit code 4, never by an exception.
int runGuarded(int (*body)(int argc, char** argv), int argc, char** argv);

// Ends a run whose command line a program's own options refused: the banner
// where the program prints it first, the reason, the usage text and a
// pointer to --help. Returns exitUsage.
int refuseCommandLine(const ProgramRow& row, const char* invokedAs, const std::string& reason);

} // namespace fieldkit
