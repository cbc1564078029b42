// What --settings and --check print on standard output: notes, and
// findings (things that make a run other than meant), which are counted and
// make the exit code 4. A check runs the conversion itself with nothing
// written; the steps that have something to explain ask checking() and
// report here instead of acting.
#pragma once

#include <string>
#include <string_view>

namespace fieldkit::report {

// True during a --check run.
bool checking();
void startChecking();

void note(const std::string& text);
void flag(const std::string& text);
int findings();

// Prints "No findings" or the number of findings; returns exitOk when there
// are none, else exitIncomplete.
int finish();

// Text fit for a terminal: a byte below 0x20, 0x7F and a byte of a UTF-8
// sequence that is not whole shown as \xNN.
std::string printable(std::string_view text);

} // namespace fieldkit::report
