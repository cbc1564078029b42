// Raw2Hgt on a fuzzed settings file and input: RAW2HGT.INI, "----", input, and
// optionally "----" and bytes that choose sample settings for the first
// [TargetDataFormat] section (support.hpp).
// It must write what the reference conversion writes for the settings the
// file holds, with the count of results outside the output range on
// standard error, or refuse the run where the reference does; --settings must
// end cleanly. A flipped grid of more than 4 Ki samples is written to
// /dev/full, unchecked, as its settings may claim billions of them.
#include "support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::splitParts(data, size, 3);
    const std::string settings = fuzz::withTargetLines(parts[0], fuzz::sampleChoiceLines(parts[2]));
    fuzz::writeFile("RAW2HGT.INI", settings);
    fuzz::writeFile("in", parts[1]);
    const reference::Raw2HgtSettings s = reference::raw2HgtSettings(settings);
    if (s.vflip && fuzz::largeGrid(s.width, s.height)) {
        fuzz::runProgram({"in", "/dev/full"});
        return 0;
    }
    const auto run = fuzz::runProgram({"in", "out.hfd"});
    fuzz::runProgram({"--settings", "in"});
    // An offset that is no double lies outside the reference.
    if (!reference::covers(s.samples))
        return 0;
    const reference::Result expected = reference::raw2Hgt(parts[1], s);
    if (!fuzz::endedAsExpected(run, "out.hfd", expected, " Height entries created\n"))
        std::abort();
    const auto rule = reference::sampleRule(1.0f, s.numBytes, 2, true, s.samples);
    if (expected && !fuzz::saidOutside(run, *expected, rule->out, rule->clamp))
        std::abort();
    return 0;
}
