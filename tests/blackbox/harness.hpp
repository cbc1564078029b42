// Black-box harness: runs a built program in a fresh scratch directory that
// holds the given files, and captures what it printed, its exit code and
// every file left in the directory afterwards.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace blackbox {

// File name -> contents, for the files given to a run and those left after.
using Files = std::map<std::string, std::string>;

struct Result {
    std::string out;
    std::string err;
    int code = -1;         // -1 when the program was ended by a signal
    Files files;           // every regular file in the scratch directory afterwards (links followed)
    std::string inspected; // what Setup::inspect printed
};

// Shell text that changes the course of a run (POSIX shell syntax).
struct Setup {
    std::string before{};   // commands run first in the scratch directory (ln -s, chmod, ...)
    std::string pipeFrom{}; // a command whose output is piped into the program; else input is empty
    std::string runUnder{}; // a command the program is run by (setpriv ...)
    std::string stdoutTo{}; // where standard output goes, after ">" ("/dev/full", "&-", ">x"); else captured
    std::string inspect{};  // commands run afterwards in the directory; their output is Result::inspected
};

// Runs `program` (HgtMake, Raw2Hgt, ...) with `args` in a new directory
// holding `given`, changed by `setup`. The program's standard input is
// empty unless the setup pipes into it.
Result run(
    const std::string& program, const std::vector<std::string>& args, const Files& given = {}, const Setup& setup = {});

// Whether the programs under test are the Windows build (run through wine).
bool windowsBuild();

// The path a program is run by.
std::string programPath(const std::string& program);

// A Setup::runUnder that runs the program as an unprivileged user (nobody)
// when the tests run as root, as CI does: root may read and write any file,
// so a case about permissions would pass without reaching its code. Empty
// for any other user. The files such a run must write need write permission
// for others.
std::string asUnprivilegedUser();

// The name the program is invoked as, which its usage text repeats: the path
// it is run by, or FIELDKIT_INVOKED_NAME when a runner changes it.
std::string invokedName(const std::string& program);

// One row of a table of cases.
struct Case {
    std::string name;
    std::string program;
    std::vector<std::string> args;
    Files given;
    std::string out; // "{prog}" stands for invokedName(program), here and in err
    std::string err;
    int code = 0;
    Files written; // files expected besides the given ones (or replacing them)
    Setup setup{};
    std::string inspected{}; // what setup.inspect should print
};

// Runs the case and checks output, errors, exit code and the exact set of
// files left afterwards.
void check(const Case& c);

// Bytes from a list of values 0 to 255.
std::string bytes(std::initializer_list<int> values);
// Bytes from hexadecimal text such as "00 01 ff".
std::string hex(const std::string& text);
// Little-endian 16- and 32-bit values.
std::string le16(std::initializer_list<std::uint32_t> values);
std::string le32(std::initializer_list<std::uint32_t> values);
// A 12-byte TFD tile record: low 16 bits of tileN and rotation, low 8 bits
// of detailType, then seven zero bytes.
std::string tileRecord(std::int32_t tileN, std::int32_t rotation, std::int32_t detailType = 0);
// The 16-byte header of a field file.
std::string fieldHeader(std::int32_t width, std::int32_t height, double gridSpacing);

// The banners, as every program prints them.
// The line a run prints after its count when n results fell outside the
// output range and kept their low bytes.
inline std::string wrapped(int n, const std::string& range = "0 to 65535", const std::string& modulus = "65536")
{
    return std::to_string(n) + " values outside " + range + " were stored modulo " + modulus + "\n";
}

// What a wrong command line prints on the standard error after the usage
// text on the standard output.
inline const std::string tryHelp = "Try '{prog} --help' for more information.\n";

inline const std::string hgtMakeBanner = "HgtMake 0r1, Quenlow May 2003\n\n";
inline const std::string raw2HgtBanner = "Raw2Hgt 0r2, Quenlow June 2003\n\n";
inline const std::string hgt2RawBanner = "Hgt2Raw 0r1, Quenlow June 2003\n\n";
inline const std::string raw2TileBanner = "Raw2Tile 0r4, Quenlow June 2003\n\n";
inline const std::string tile2RawBanner = "Tile2Raw 0r1, Quenlow May 2003\n\n";
inline const std::string tileMakeBanner = "TileMake 0r1, Quenlow May 2003\n\n";
inline const std::string gridPeekBanner = "gridPeek 0r1, Quenlow June 2003\n\n";

} // namespace blackbox
