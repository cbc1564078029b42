// Hgt2Raw's settings: the one place that names its settings file, its keys,
// their defaults and meanings (read by the program, printed by --help and
// --settings, checked against the manual pages and the README by the tests).
#pragma once

#include "fieldkit/height_conversion.hpp"
#include "fieldkit/settings.hpp"

#include <cstddef>
#include <cstdint>

namespace hgt2raw {

inline constexpr const char* settingsFile = "HGT2RAW.INI";

// Positions of the settings in their rows, which is also reading order.
enum : std::size_t { conversionFactor, sourceBytes, targetBytes, vflip, sampleChoices };

inline constexpr fieldkit::SettingRow settingRows[] = {
    {"TargetDataFormat", "ConversionFactor", fieldkit::SettingKind::factorText, 1, 0, 0, "sample factor"},
    {"SourceDataFormat", "NumBytes", fieldkit::SettingKind::integer, 4, 0, 4, "HFD bytes, 0 to 4"},
    {"TargetDataFormat", "NumBytes", fieldkit::SettingKind::integer, 2, 0, 4, "output bytes, 0 to 4"},
    {"TargetDataFormat", "Vflip", fieldkit::SettingKind::integer, 0, INT32_MIN, UINT32_MAX, "nonzero: flip rows"},
    FIELDKIT_SAMPLE_CHOICE_ROWS("TargetDataFormat"),
};

// The factor before the settings are read: it stays when the factor text is
// empty or not a number.
inline constexpr float startFactor = 2.0f;

} // namespace hgt2raw
