// Raw2Hgt on a fuzzed settings file and input: RAW2HGT.INI, "----", input.
// In plain order every height must follow the reference scaling rule; the
// flipped order writes to /dev/full, as its settings may claim a huge grid.
#include "../heighttools/Raw2Hgt/settings_rows.hpp"
#include "fieldkit/height_conversion.hpp"
#include "fieldkit/settings.hpp"
#include "scaled.hpp"
#include "support.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::splitParts(data, size, 2);
    fuzz::writeFile("RAW2HGT.INI", parts[0]);
    fuzz::writeFile("in", parts[1]);
    using namespace raw2hgt;
    const fieldkit::Settings settings = fieldkit::readSettings(settingsFile);
    if (settings.integer(settingRows[vflip]) != 0) {
        fuzz::runProgram({"in", "/dev/full"});
        return 0;
    }
    fuzz::runProgram({"in", "out.hfd"});
    fuzz::runProgram({"--settings", "in"});

    const float factor = fieldkit::readFactorSetting(settings, settingRows[conversionFactor], 1.0f).factor;
    const std::uint32_t inBytes = settings.integer(settingRows[sampleBytes]);
    const std::string out = fuzz::readFile("out.hfd");
    const bool converted = std::isfinite(factor) && inBytes <= 4;
    if (converted ? out.size() < 16 || out.substr(16) != fuzz::scaledBody(parts[1], inBytes, 2, factor) : !out.empty())
        std::abort();
    return 0;
}
