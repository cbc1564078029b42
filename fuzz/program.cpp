#include "support.hpp"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzz {
namespace {

// Points the descriptor at a new file; returns a copy of what it was.
int redirect(int fd, const char* file)
{
    const int saved = dup(fd);
    const int to = open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (saved < 0 || to < 0 || dup2(to, fd) < 0)
        std::abort();
    close(to);
    return saved;
}

void restore(int fd, int saved)
{
    if (dup2(saved, fd) < 0)
        std::abort();
    close(saved);
}

} // namespace

ProgramRun runProgram(const std::vector<const char*>& arguments)
{
    enterScratchDirectory();
    std::vector<std::string> texts{"program"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(texts.size() + 1);
    for (auto& t : texts)
        argv.push_back(t.data());
    argv.push_back(nullptr);

    // The standard output and error go to files for the run.
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = redirect(STDOUT_FILENO, "stdout");
    const int savedErr = redirect(STDERR_FILENO, "stderr");
    ProgramRun run;
    run.code = programMain(static_cast<int>(texts.size()), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    restore(STDOUT_FILENO, savedOut);
    restore(STDERR_FILENO, savedErr);
    if (run.code < 0 || run.code > 4)
        std::abort();
    run.out = readFile("stdout");
    run.err = readFile("stderr");
    return run;
}

} // namespace fuzz
