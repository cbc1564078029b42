// Raw2Hgt's settings: the one place that names its settings file, its keys,
// their defaults and meanings (read by the program, printed by --help and
// --settings, checked against the manual pages and the README by the tests).
#pragma once

#include "fieldkit/height_conversion.hpp"
#include "fieldkit/settings.hpp"

#include <cstddef>
#include <cstdint>

namespace raw2hgt {

inline constexpr const char* settingsFile = "RAW2HGT.INI";

// Positions of the settings in their rows, which is also reading order.
enum : std::size_t { conversionFactor, width, height, gridSpacing, sampleBytes, vflip, sampleChoices };

inline constexpr fieldkit::SettingRow settingRows[] = {
    {"TargetDataFormat", "ConversionFactor", fieldkit::SettingKind::factorText, 1, 0, 0, "sample factor"},
    {"TargetHeader", "Width", fieldkit::SettingKind::integer, 256, 0, INT32_MAX, "header width"},
    {"TargetHeader", "Height", fieldkit::SettingKind::integer, 256, 0, INT32_MAX, "header height"},
    {"TargetHeader", "HeightGridSpacingM", fieldkit::SettingKind::integer, 0, 0, UINT32_MAX, "grid spacing, m"},
    {"TargetDataFormat", "NumBytes", fieldkit::SettingKind::integer, 4, 0, 4, "input bytes, 0 to 4"},
    {"TargetDataFormat", "Vflip", fieldkit::SettingKind::integer, 0, INT32_MIN, UINT32_MAX, "nonzero: flip rows"},
    FIELDKIT_SAMPLE_CHOICE_ROWS("TargetDataFormat"),
};

} // namespace raw2hgt
