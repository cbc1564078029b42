// Hgt2Raw on a fuzzed settings file and input: HGT2RAW.INI, "----", input.
// In plain order every sample must follow the reference scaling rule; the
// flipped order writes to /dev/full, as the header may claim a huge grid.
#include "../heighttools/Hgt2Raw/settings_rows.hpp"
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
    fuzz::writeFile("HGT2RAW.INI", parts[0]);
    fuzz::writeFile("in", parts[1]);
    using namespace hgt2raw;
    const fieldkit::Settings settings = fieldkit::readSettings(settingsFile);
    if (settings.integer(settingRows[vflip]) != 0) {
        fuzz::runProgram({"in", "/dev/full"});
        return 0;
    }
    fuzz::runProgram({"in", "out.raw"});
    fuzz::runProgram({"--settings", "in"});

    const float factor = fieldkit::readFactorSetting(settings, settingRows[conversionFactor], startFactor).factor;
    const std::uint32_t inBytes = settings.integer(settingRows[sourceBytes]);
    const std::uint32_t outBytes = settings.integer(settingRows[targetBytes]);
    const bool converted = std::isfinite(factor) && inBytes <= 4 && outBytes <= 4;
    const std::string body = parts[1].size() > 16 ? std::string(parts[1].substr(16)) : "";
    if (fuzz::readFile("out.raw") != (converted ? fuzz::scaledBody(body, inBytes, outBytes, factor) : ""))
        std::abort();
    return 0;
}
