/*
 * Runs a built program through the shell in a scratch directory and gathers what it printed, its
 * exit code and the files it left, then compares all of it with a table row. run stores the given
 * files in a work folder, builds one shell command around the program from the Setup pieces, runs
 * it with std::system and reads back the captured streams and every regular file in the folder.
 * check fills in "{prog}", compares text in escaped form so stray bytes show, and demands the
 * exact set of files. The remaining helpers build binary input files byte by byte.
 */
#include "blackbox/harness.hpp"
#include "support/scratch_directory.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace blackbox {
namespace {

std::string envOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

// Wraps the text in single quotes; each quote inside closes the quoting, adds an escaped quote and
// reopens, so it's becomes 'it'\''s'.
std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void store(const fs::path& p, const std::string& data)
{
    std::ofstream out(p, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Every byte outside printable ASCII, and the backslash itself, becomes \xNN, so a line feed shows
// as \x0a and a real backslash cannot be mistaken for an escape.
std::string printable(const std::string& s)
{
    std::string r;
    char buf[8];
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            r += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            r += buf;
        }
    }
    return r;
}

} // namespace

std::string programPath(const std::string& program)
{
    // The folder comes from FIELDKIT_BIN_DIR or the built-in default, and the suffix is ".exe" for
    // a Windows build.
    return envOr("FIELDKIT_BIN_DIR", FIELDKIT_DEFAULT_BIN_DIR) + "/" + program + envOr("FIELDKIT_EXE_SUFFIX", "");
}

std::string invokedName(const std::string& program)
{
    // A runner such as wine hands the program another name for the same path
    // (Z:\...\HgtMake.exe); FIELDKIT_INVOKED_NAME then gives that name, with
    // "{program}" standing for the program.
    const char* pattern = std::getenv("FIELDKIT_INVOKED_NAME");
    if (!pattern)
        return programPath(program);
    std::string name = pattern;
    // Only the first "{program}" is replaced; 9 is its length.
    if (auto at = name.find("{program}"); at != std::string::npos)
        name.replace(at, 9, program);
    return name;
}

bool windowsBuild() { return envOr("FIELDKIT_EXE_SUFFIX", "") == ".exe"; }

std::string asUnprivilegedUser() { return geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : ""; }

Result run(const std::string& program, const std::vector<std::string>& args, const Files& given, const Setup& setup)
{
    const ScratchDirectory scratch("tests");
    const fs::path& dir = scratch.path();
    const fs::path work = dir / "work";
    fs::create_directory(work);
    for (const auto& [name, data] : given)
        store(work / name, data);

    // Standard output and error are captured in the scratch folder outside work, so the file scan
    // afterwards sees only what the program left there.
    std::string command = "cd " + quote(work.string()) + " && ";
    if (!setup.before.empty()) {
        command += "{ ";
        command += setup.before;
        command += "; } && ";
    }
    if (!setup.pipeFrom.empty()) {
        command += setup.pipeFrom;
        command += " | ";
    }
    command += "timeout 300 ";
    command += setup.runUnder;
    command += ' ';
    command += envOr("FIELDKIT_RUN_PREFIX", "");
    command += ' ';
    command += quote(programPath(program));
    for (const auto& a : args) {
        command += ' ';
        command += quote(a);
    }
    // Without a pipe the input is /dev/null, so a program that reads its input sees an empty one
    // at once.
    if (setup.pipeFrom.empty())
        command += " </dev/null";
    command += " >";
    if (setup.stdoutTo.empty())
        command += quote((dir / "stdout").string());
    else
        command += setup.stdoutTo;
    command += " 2>";
    command += quote((dir / "stderr").string());
    // The exit code of the program, not of the command that fed it.
    command += "; code=$?";
    // Runs after the program's code is saved, so these commands cannot change the result; their
    // errors go into the same capture.
    if (!setup.inspect.empty()) {
        command += "; { ";
        command += setup.inspect;
        command += "; } >";
        command += quote((dir / "inspected").string());
        command += " 2>&1";
    }
    command += "; exit $code";

    Result r;
    int status = std::system(command.c_str());
    // timeout and the shell report a program ended by a signal as 128 + the signal.
    r.code = WIFEXITED(status) && WEXITSTATUS(status) < 128 ? WEXITSTATUS(status) : -1;
    // A file that was never made, such as inspected without an inspect step, reads as empty.
    r.out = slurp(dir / "stdout");
    r.err = slurp(dir / "stderr");
    r.inspected = slurp(dir / "inspected");
    // Only the work folder is scanned, one level deep.
    for (const auto& entry : fs::directory_iterator(work))
        if (entry.is_regular_file())
            r.files[entry.path().filename().string()] = slurp(entry.path());
    return r;
}

void check(const Case& c)
{
    SCOPED_TRACE(c.name);
    Result r = run(c.program, c.args, c.given, c.setup);
    // Only the first "{prog}" in each text is replaced; 6 is its length.
    auto named = [&](std::string text) {
        if (auto at = text.find("{prog}"); at != std::string::npos)
            text.replace(at, 6, invokedName(c.program));
        return text;
    };
    EXPECT_EQ(printable(r.out), printable(named(c.out))) << "standard output";
    EXPECT_EQ(printable(r.err), printable(named(c.err))) << "standard error";
    EXPECT_EQ(r.code, c.code) << "exit code";
    EXPECT_EQ(r.inspected, c.inspected) << "inspected";
    // A written entry replaces the given contents of the same name, so a rewritten input is
    // checked against its new bytes.
    Files expected = c.given;
    for (const auto& [name, data] : c.written)
        expected[name] = data;
    for (const auto& [name, data] : expected) {
        auto found = r.files.find(name);
        if (found == r.files.end())
            ADD_FAILURE() << "missing file " << name;
        else
            EXPECT_EQ(printable(found->second), printable(data)) << "file " << name;
    }
    // Any file beyond the expected set, such as a leftover temporary file, fails the case.
    for (const auto& [name, data] : r.files)
        if (!expected.contains(name))
            ADD_FAILURE() << "unexpected file " << name;
}

std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

std::string hex(const std::string& text)
{
    std::string s;
    std::istringstream in(text);
    std::string word;
    // Each word is read as base 16, so "00 01 ff" gives three bytes; std::stoi throws on a word
    // that is not hexadecimal.
    while (in >> word)
        s += static_cast<char>(std::stoi(word, nullptr, 16));
    return s;
}

std::string le16(std::initializer_list<std::uint32_t> values)
{
    std::string s;
    for (auto v : values)
        s += {static_cast<char>(v), static_cast<char>(v >> 8)};
    return s;
}

std::string le32(std::initializer_list<std::uint32_t> values)
{
    std::string s;
    for (auto v : values)
        s += {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    return s;
}

std::string tileRecord(std::int32_t tileN, std::int32_t rotation, std::int32_t detailType)
{
    // Two 16-bit values, one byte and seven zeros make 12 bytes; the mask keeps a negative
    // number's low bits, so -1 gives ff ff.
    return le16({static_cast<std::uint32_t>(tileN) & 0xFFFF, static_cast<std::uint32_t>(rotation) & 0xFFFF}) +
           static_cast<char>(detailType) + std::string(7, '\0');
}

std::string fieldHeader(std::int32_t width, std::int32_t height, double gridSpacing)
{
    // The double's bit pattern goes out as two 32-bit halves, low half first, so the header is
    // width, height and the little-endian double, 16 bytes in all.
    const auto spacing = std::bit_cast<std::uint64_t>(gridSpacing);
    return le32({static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
        static_cast<std::uint32_t>(spacing), static_cast<std::uint32_t>(spacing >> 32)});
}

} // namespace blackbox
