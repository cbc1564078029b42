#include "support.hpp"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzz {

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

    // The standard output goes to a file for the run.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int file = open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (saved < 0 || file < 0 || dup2(file, STDOUT_FILENO) < 0)
        std::abort();
    close(file);
    ProgramRun run;
    run.code = programMain(static_cast<int>(texts.size()), argv.data());
    std::fflush(stdout);
    if (dup2(saved, STDOUT_FILENO) < 0)
        std::abort();
    close(saved);
    if (run.code < 0 || run.code > 4)
        std::abort();
    run.out = readFile("stdout");
    return run;
}

} // namespace fuzz
