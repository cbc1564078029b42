// Hgt2Raw on a fuzzed settings file and input: HGT2RAW.INI, "----", input.
// In plain order every sample must follow the reference scaling rule; the
// flipped order writes to /dev/full, as the header may claim a huge grid.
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
    const fieldkit::Settings settings = fieldkit::readSettings("HGT2RAW.INI");
    if (settings.integer("TargetDataFormat", "Vflip", 0) != 0) {
        fuzz::runProgram({"in", "/dev/full"});
        return 0;
    }
    fuzz::runProgram({"in", "out.raw"});

    const float factor = fieldkit::readFactorSetting(settings, 2.0f).factor;
    const std::uint32_t inBytes = settings.integer("SourceDataFormat", "NumBytes", 4);
    const std::uint32_t outBytes = settings.integer("TargetDataFormat", "NumBytes", 2);
    const bool converted = std::isfinite(factor) && inBytes <= 4 && outBytes <= 4;
    const std::string body = parts[1].size() > 16 ? std::string(parts[1].substr(16)) : "";
    if (fuzz::readFile("out.raw") != (converted ? fuzz::scaledBody(body, inBytes, outBytes, factor) : ""))
        std::abort();
    return 0;
}
