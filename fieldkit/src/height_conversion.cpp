#include "fieldkit/height_conversion.hpp"

#include <cmath>
#include <cstdio>
#include <string>

namespace fieldkit {

FactorSetting readFactorSetting(const Settings& settings, const SettingRow& row, float start)
{
    FactorSetting s{start, 0, {}};
    const std::string fallback = std::to_string(row.defaultValue);
    s.length = settings.text(row.section, row.key, fallback, s.text, sizeof s.text);
    if (s.length > 0)
        if (auto parsed = parseFactorText(s.text))
            s.factor = *parsed;
    return s;
}

bool checkFactor(const SettingRow& row, const FactorSetting& setting)
{
    if (std::isfinite(setting.factor))
        return true;
    std::fprintf(stderr, "Bad setting %s/%s: %s\n", row.section, row.key, setting.text);
    return false;
}

bool checkSampleWidth(const SettingRow& row, std::uint32_t value)
{
    if (value <= row.max)
        return true;
    std::fprintf(
        stderr, "Bad setting %s/%s: %d\n", row.section, row.key, static_cast<int>(static_cast<std::int32_t>(value)));
    return false;
}

std::int64_t scaleSamples(InputFile& in, OutputFile& out, const SampleScaler& scale, std::size_t inBytes,
    std::size_t outBytes, const FlippedGrid* grid)
{
    // With nothing to write, a flipped pass would only count its positions:
    // count them at once, as a header claiming billions of them would
    // otherwise keep the program busy for days without any output.
    if (grid && outBytes == 0)
        return grid->positions();
    std::int64_t count = 0;
    // Runs of whole samples, scaled straight from the input buffer into the
    // output buffer.
    auto run = [&](const std::uint8_t* items, std::size_t n) {
        count += static_cast<std::int64_t>(out.writeItems(items, n, inBytes, outBytes,
            [&](const std::uint8_t* from, std::uint8_t* to, std::size_t k) { scale.scale(from, to, k, outBytes); }));
    };
    if (grid) {
        forEachRunFlipped(in, *grid, run, [&](const std::uint8_t* sample, std::size_t) {
            storeSample(out.claim(outBytes), scale(loadSample(sample, inBytes)), outBytes);
            ++count;
        });
    } else {
        forEachRunPlain(in, inBytes, run);
    }
    return count;
}

} // namespace fieldkit
