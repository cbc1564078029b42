// Hgt2Raw on a fuzzed settings file and input: HGT2RAW.INI, "----", input.
// It must write what the reference conversion writes for the settings that
// the reference reads from the file, or refuse the run where the reference
// does; --settings must end cleanly. A flipped grid of more than 4 Ki samples is written to
// /dev/full, unchecked, as the header may claim billions of them.
#include "support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::splitParts(data, size, 2);
    fuzz::writeFile("HGT2RAW.INI", parts[0]);
    fuzz::writeFile("in", parts[1]);
    const reference::Hgt2RawSettings s = reference::hgt2RawSettings(parts[0]);
    if (s.vflip && fuzz::largeGrid(fuzz::int32At(parts[1], 0), fuzz::int32At(parts[1], 4))) {
        fuzz::runProgram({"in", "/dev/full"});
        return 0;
    }
    const auto run = fuzz::runProgram({"in", "out.raw"});
    fuzz::runProgram({"--settings", "in"});
    if (!fuzz::endedAsExpected(run, "out.raw", reference::hgt2Raw(parts[1], s), " Height entries created\n"))
        std::abort();
    return 0;
}
