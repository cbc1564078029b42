// benchtime: times commands in interleaved rounds and prints, per command, the
// median wall time and the peak resident set size.
//
//   benchtime RUNS NAME STDOUT REMOVE PROGRAM ARGS... [-- NAME STDOUT REMOVE PROGRAM ARGS...]...
//
// Every round runs each command once, in order, after one warm-up round, so
// load from other processes on a shared machine falls on all commands alike
// and their ratios stay fair. Before each run the file REMOVE is deleted, so
// every output is a new file; STDOUT receives the command's standard output
// ("-" for /dev/null). Prints "NAME MEDIAN_SECONDS PEAK_RSS_KIB" per command;
// exits 1 when a command fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Command {
    std::string name;
    std::string stdoutFile;
    std::string removeFile;
    std::vector<char*> argv;
    std::vector<double> seconds;
    long peakKiB = 0;
};

// Runs the command once; false when it could not run or exited nonzero.
bool runOnce(Command& c)
{
    unlink(c.removeFile.c_str());
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        const char* out = c.stdoutFile == "-" ? "/dev/null" : c.stdoutFile.c_str();
        int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_WRONLY);
        if (fd < 0 || null < 0 || dup2(fd, 1) < 0 || dup2(null, 2) < 0)
            _exit(127);
        execv(c.argv[0], c.argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return false;
    c.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    c.peakKiB = std::max(c.peakKiB, usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fputs(
            "usage: benchtime RUNS NAME STDOUT REMOVE PROGRAM ARGS... [-- NAME STDOUT REMOVE PROGRAM ARGS...]...\n",
            stderr);
        return 1;
    }
    const int runs = std::atoi(argv[1]);
    if (runs < 1) {
        std::fputs("benchtime: RUNS must be at least 1\n", stderr);
        return 1;
    }
    std::vector<Command> commands;
    for (int i = 2; i < argc;) {
        if (argc - i < 4) {
            std::fputs("benchtime: incomplete command\n", stderr);
            return 1;
        }
        Command c{argv[i], argv[i + 1], argv[i + 2], {}, {}, 0};
        for (i += 3; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
            c.argv.push_back(argv[i]);
        c.argv.push_back(nullptr);
        commands.push_back(c);
        ++i;
    }
    for (int round = 0; round <= runs; ++round) {
        for (Command& c : commands) {
            if (!runOnce(c)) {
                std::fprintf(stderr, "benchtime: %s failed\n", c.name.c_str());
                return 1;
            }
            if (round == 0)
                c.seconds.clear(); // the warm-up round
        }
    }
    for (const Command& c : commands)
        std::printf("%s %.6f %ld\n", c.name.c_str(), median(c.seconds), c.peakKiB);
    return 0;
}
