// Runs a program under the fault-injection library (fault_shim.cpp).
#pragma once

#include "blackbox/harness.hpp"

#include <string>
#include <vector>

namespace fault {

// A fault to inject: the `call`th call of `kind` fails with `error`, or
// writes only half its bytes. An empty kind injects nothing. With a signal,
// no call fails: the signal is sent at the commit point `signalAt`
// ("before-rename" or "after-rename").
struct Fault {
    std::string kind{};
    long call = 0;
    std::string error = "EIO";
    bool shortWrite = false;
    int signal = 0;
    std::string signalAt{};
};

// "write #3 ENOSPC", for messages.
std::string describe(const Fault& f);

// A command: a program, its arguments and the files its directory holds.
struct Command {
    std::string program;
    std::vector<std::string> args;
    blackbox::Files given;
};

struct Outcome {
    int code = -1;  // the exit code; -1 when ended by a signal
    int signal = 0; // the signal that ended it
    std::string out;
    std::string err;
    blackbox::Files files;          // every entry of the directory afterwards, hidden ones too
    std::vector<std::string> calls; // the library's log: "<kind> <r|w>", " fault" after the failed call
};

// Runs the program in a fresh directory holding the given files, standard
// input empty, with the library loaded and `fault` injected.
Outcome run(const Command& c, const Fault& fault = {});

// How many calls of `kind` the run made.
long countOf(const Outcome& r, const std::string& kind);

// Whether the fault was injected.
bool faultInjected(const Outcome& r);

} // namespace fault
