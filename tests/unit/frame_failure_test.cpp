// Failures that a conversion raises end the run through the frame: a read
// error or a lack of memory is reported, exits with 4 and leaves the old
// output as it was, without a temporary file.
#include "fieldkit/frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace fieldkit;
namespace fs = std::filesystem;

namespace {

constexpr FileRole files[] = {
    {"in_file", nullptr, Access::read, exitCannotOpen},
    {"out_file", nullptr, Access::write, exitCannotOpen},
};

constexpr ProgramRow row = {
    .banner = "Probe 0r1\n\n",
    .bannerAt = BannerAt::beforeArgumentCheck,
    .usage = "Usage: %s in_file out_file\n",
    .synopsis = "",
    .minArguments = 2,
    .maxArguments = 2,
    .files = files,
    .help = "",
};

int runsOutOfMemory(Invocation& inv)
{
    inv.output.write("new", 3);
    throw std::bad_alloc();
}

int failsToRead(Invocation& inv)
{
    inv.output.write("new", 3);
    throw ReadFailure{"in"};
}

// A fresh directory holding "in" and an old "out", and the run of Probe
// on them: runs `convert` and returns its exit code, its standard error in
// `err`.
int runProbe(const fs::path& dir, Conversion convert, std::string& err)
{
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "in") << "input";
    std::ofstream(dir / "out") << "old";
    std::string in = (dir / "in").string();
    std::string out = (dir / "out").string();
    std::string name = "Probe";
    std::vector<char*> argv{name.data(), in.data(), out.data(), nullptr};
    testing::internal::CaptureStderr();
    const int code = runProgram(row, convert, 3, argv.data());
    err = testing::internal::GetCapturedStderr();
    return code;
}

std::string contents(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(FrameFailures, ReadErrorsAndLackOfMemoryKeepTheOldOutput)
{
    struct Row {
        const char* label;
        Conversion convert;
        std::string message;
    };
    const Row rows[] = {
        {"out of memory", runsOutOfMemory, "Out of memory\n"},
        {"read error", failsToRead, "Cannot read in\n"},
    };
    const fs::path dir = fs::temp_directory_path() / ("fieldkit-frame-" + std::to_string(getpid()));
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        std::string err;
        const int code = runProbe(dir, r.convert, err);
        EXPECT_EQ(err, "Probe 0r1\n\n" + r.message);
        EXPECT_EQ(code, exitIncomplete);
        EXPECT_EQ(contents(dir / "out"), "old");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "no temporary file";
    }
    fs::remove_all(dir);
}

#ifndef _WIN32
namespace {

volatile sig_atomic_t alarms = 0;
extern "C" void countAlarm(int) { alarms = alarms + 1; }

// Leaves an alarm pending for the commit: held back, then raised.
int writesWithAnAlarmPending(Invocation& inv)
{
    inv.output.write("new", 3);
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigprocmask(SIG_BLOCK, &alarm, nullptr);
    std::raise(SIGALRM);
    return exitOk;
}

} // namespace

// A host process that handles a signal itself (a fuzzer's timer) keeps it:
// pending at the commit, it does not stop the run, and it reaches the
// host's handler afterwards.
TEST(FrameFailures, AHostsOwnSignalPendingAtTheCommitEndsNothing)
{
    struct sigaction host {};
    host.sa_handler = countAlarm;
    struct sigaction before {};
    sigaction(SIGALRM, &host, &before);
    const fs::path dir = fs::temp_directory_path() / ("fieldkit-alarm-" + std::to_string(getpid()));
    alarms = 0;
    std::string err;
    const int code = runProbe(dir, writesWithAnAlarmPending, err);
    EXPECT_EQ(err, "Probe 0r1\n\n");
    EXPECT_EQ(code, exitOk);
    EXPECT_EQ(contents(dir / "out"), "new");
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &alarm, nullptr);
    EXPECT_EQ(alarms, 1);
    sigaction(SIGALRM, &before, nullptr);
    fs::remove_all(dir);
}
#endif
