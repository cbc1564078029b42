#include "support.hpp"

#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

int runProgram(const std::vector<const char*>& arguments)
{
    enterScratchDirectory();
    std::vector<std::string> texts{"program"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(texts.size() + 1);
    for (auto& t : texts)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    const int code = programMain(static_cast<int>(texts.size()), argv.data());
    if (code < 0 || code > 4)
        std::abort();
    return code;
}

} // namespace fuzz
