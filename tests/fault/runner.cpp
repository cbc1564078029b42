#include "fault/runner.hpp"
#include "support/scratch_directory.hpp"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fault {
namespace {

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// Starts the program in `dir`/work, its standard output and error and the
// library's log in files beside work. Runs in the child of a fork.
[[noreturn]] void startChild(const Command& c, const Fault& fault, const fs::path& dir)
{
    const char* binDir = std::getenv("FIELDKIT_BIN_DIR"); // another build of the programs
    const std::string program = std::string(binDir ? binDir : FIELDKIT_DEFAULT_BIN_DIR) + "/" + c.program;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : c.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    if (chdir((dir / "work").c_str()) != 0)
        _exit(127);
    dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
    dup2(open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
    dup2(open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
    setenv("LD_PRELOAD", FIELDKIT_FAULT_LIBRARY, 1);
    // AddressSanitizer wants its runtime first among the libraries; behind
    // this library it works all the same. A failed allocation ends the run
    // at once, and libspng leaves behind what it had allocated when one of
    // its later allocations fails: leaks are for the ordinary test runs to
    // find, not the sweep.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asanOptions ? asanOptions : "") + ":verify_asan_link_order=0" +
                                (fault.kind == "alloc" ? ":detect_leaks=0" : "");
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    setenv("FIELDKIT_FAULT_LOG", (dir / "calls").c_str(), 1);
    if (!fault.kind.empty()) {
        setenv("FIELDKIT_FAULT_KIND", fault.kind.c_str(), 1);
        setenv("FIELDKIT_FAULT_CALL", std::to_string(fault.call).c_str(), 1);
        setenv("FIELDKIT_FAULT_ERRNO", fault.error.c_str(), 1);
        setenv("FIELDKIT_FAULT_SHORT", fault.shortWrite ? "1" : "0", 1);
    }
    if (fault.signal != 0) {
        setenv("FIELDKIT_FAULT_SIGNAL", std::to_string(fault.signal).c_str(), 1);
        setenv("FIELDKIT_FAULT_AT", fault.signalAt.c_str(), 1);
    }
    alarm(60);                 // a program that hangs is ended by SIGALRM and fails its case
    const rlimit noCore{0, 0}; // a run ended by SIGQUIT leaves no core file among its files
    setrlimit(RLIMIT_CORE, &noCore);
    execv(program.c_str(), argv.data());
    _exit(127);
}

} // namespace

std::string describe(const Fault& f)
{
    return f.kind + " #" + std::to_string(f.call) + (f.shortWrite ? " short" : " " + f.error);
}

Outcome run(const Command& c, const Fault& fault)
{
    const ScratchDirectory scratch("fault");
    const fs::path& dir = scratch.path();
    fs::create_directory(dir / "work");
    for (const auto& [name, data] : c.given)
        std::ofstream(dir / "work" / name, std::ios::binary) << data;

    Outcome o;
    const pid_t pid = fork();
    if (pid == 0)
        startChild(c, fault, dir);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status))
            o.code = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            o.signal = WTERMSIG(status);
    }
    o.out = slurp(dir / "stdout");
    o.err = slurp(dir / "stderr");
    o.calls = lines(slurp(dir / "calls"));
    for (const auto& entry : fs::directory_iterator(dir / "work"))
        o.files[entry.path().filename().string()] = slurp(entry.path());
    return o;
}

long countOf(const Outcome& r, const std::string& kind)
{
    return std::count_if(
        r.calls.begin(), r.calls.end(), [&](const std::string& line) { return line.starts_with(kind + " "); });
}

bool faultInjected(const Outcome& r)
{
    return std::any_of(
        r.calls.begin(), r.calls.end(), [](const std::string& line) { return line.ends_with(" fault"); });
}

} // namespace fault
