// Raw2Tile's settings: the one place that names its settings file, its keys,
// their defaults and meanings (read by the program, printed by --help and
// --settings, checked against the manual pages and the README by the tests).
#pragma once

#include "fieldkit/settings.hpp"

#include <cstddef>
#include <cstdint>

namespace raw2tile {

inline constexpr const char* settingsFile = "RAW2TILE.INI";

// Positions of the settings in their rows, which is also reading order.
enum : std::size_t { width, height, gridSpacing, vflip };

inline constexpr fieldkit::SettingRow settingRows[] = {
    {"TargetHeader", "Width", fieldkit::SettingKind::integer, 256, 0, INT32_MAX, "header width"},
    {"TargetHeader", "Height", fieldkit::SettingKind::integer, 256, 0, INT32_MAX, "header height"},
    {"TargetHeader", "WidthGridSpacingM", fieldkit::SettingKind::integer, 2000, 0, UINT32_MAX, "grid spacing, m"},
    {"TargetDataFormat", "Vflip", fieldkit::SettingKind::integer, 0, INT32_MIN, UINT32_MAX, "nonzero: flip rows"},
};

} // namespace raw2tile
