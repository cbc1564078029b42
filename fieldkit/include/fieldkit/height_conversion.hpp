// The steps Raw2Hgt and Hgt2Raw share around the scaling rule: their
// conversion-factor and sample-width settings, and the loop that scales a
// whole grid from input to output.
#pragma once

#include "fieldkit/field.hpp"
#include "fieldkit/io.hpp"
#include "fieldkit/scale.hpp"
#include "fieldkit/settings.hpp"

#include <cstddef>
#include <cstdint>

namespace fieldkit {

// The conversion factor as a settings file gives it.
struct FactorSetting {
    float factor;       // the parsed text, else the caller's starting value
    std::size_t length; // characters the string read returned
    char text[255];     // the text read, zero-terminated
};

// Reads the factor setting `row` (its default as text when missing) from the
// settings; `start` stays the factor when the value is empty or not a number.
FactorSetting readFactorSetting(const Settings& settings, const SettingRow& row, float start);

// True when the factor of setting `row` can be used; otherwise prints why
// and the program ends with exitIncomplete.
bool checkFactor(const SettingRow& row, const FactorSetting& setting);

// True when a sample-width setting lies in its row's range (0 to 4);
// otherwise prints why.
bool checkSampleWidth(const SettingRow& row, std::uint32_t value);

// Reads samples of `inBytes` bytes in plain order (grid == nullptr) or in
// flipped row order over `grid`, scales each and writes its low `outBytes`
// bytes. Returns the number of samples converted.
std::int64_t scaleSamples(InputFile& in, OutputFile& out, const SampleScaler& scale, std::size_t inBytes,
    std::size_t outBytes, const FlippedGrid* grid);

} // namespace fieldkit
