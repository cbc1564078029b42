#include "picturetools/colour.hpp"

#include <algorithm>
#include <cmath>

namespace picturetools {
namespace {

struct TintStop {
    double at;
    double r, g, b;
};

constexpr TintStop tint[] = {
    {0.00, 46, 110, 60},
    {0.25, 120, 160, 80},
    {0.50, 200, 190, 120},
    {0.75, 150, 110, 80},
    {1.00, 245, 245, 245},
};

// Direction towards the light: north-west (up and left in the picture),
// 45 degrees high.
constexpr double lightX = -0.5;
constexpr double lightY = -0.5;
constexpr double lightZ = 0.70710678118654752;

// A grid spacing far below the height steps makes slopes overflow; beyond
// this they are drawn as walls all alike.
double steepest(double slope) { return std::clamp(slope, -1e9, 1e9); }

// Rounded to the nearest byte value, halves up; a value that is not a
// number reads as 0. Adding a half and truncating rounds as lround does for
// these non-negative values, at a fraction of its cost.
std::uint8_t channel(double v)
{
    const double clamped = v > 0 ? std::min(v, 255.0) : 0.0;
    return static_cast<std::uint8_t>(clamped + 0.5); // NOLINT(bugprone-incorrect-roundings): never negative
}

// Chosen for telling values apart: each colour is the one of the sRGB cube
// (channels in steps of 15) farthest in CIELAB from black, which stands for
// a missing cell, and from every colour before it. So neighbours differ
// clearly: the first 64 are at least 24 apart (CIE76, D65), all 256 at least
// 13, and none is nearer than 18 to black.
constexpr Rgb palette[256] = {
    {0, 255, 0}, {0, 0, 255}, {255, 0, 0}, {0, 255, 255}, {255, 165, 255}, {255, 210, 15},
    {0, 105, 0}, {15, 0, 105}, {195, 120, 90}, {0, 120, 180}, {255, 0, 120}, {255, 30, 255},
    {210, 255, 165}, {240, 240, 255}, {105, 0, 60}, {90, 120, 255}, {45, 135, 120}, {150, 210, 0},
    {0, 255, 150}, {255, 135, 15}, {165, 0, 150}, {135, 120, 0}, {150, 0, 0}, {75, 45, 0},
    {165, 120, 150}, {255, 210, 135}, {105, 15, 195}, {0, 45, 0}, {45, 45, 90}, {105, 210, 255},
    {150, 150, 105}, {60, 195, 135}, {255, 135, 165}, {255, 90, 90}, {30, 180, 45}, {120, 75, 165},
    {75, 75, 75}, {150, 165, 255}, {210, 105, 255}, {165, 225, 195}, {255, 0, 180}, {255, 195, 180},
    {240, 255, 0}, {180, 30, 75}, {120, 165, 45}, {165, 90, 0}, {90, 0, 0}, {240, 240, 105},
    {195, 90, 165}, {120, 150, 165}, {210, 150, 15}, {120, 255, 90}, {165, 0, 255}, {255, 255, 210},
    {0, 75, 255}, {255, 195, 240}, {135, 75, 75}, {75, 105, 45}, {15, 90, 180}, {255, 150, 90},
    {195, 0, 120}, {75, 15, 90}, {45, 0, 30}, {225, 75, 15}, {0, 255, 210}, {0, 60, 180},
    {180, 180, 90}, {0, 75, 105}, {120, 225, 120}, {75, 195, 195}, {180, 180, 225}, {255, 105, 225},
    {180, 180, 0}, {195, 195, 180}, {105, 15, 150}, {30, 135, 75}, {120, 105, 165}, {180, 135, 255},
    {0, 165, 255}, {0, 75, 60}, {150, 255, 0}, {180, 0, 210}, {195, 255, 120}, {105, 60, 90},
    {195, 150, 75}, {255, 0, 60}, {75, 30, 30}, {135, 60, 30}, {150, 120, 105}, {105, 90, 30},
    {255, 135, 120}, {135, 90, 240}, {0, 150, 180}, {255, 210, 90}, {0, 0, 60}, {150, 255, 195},
    {135, 180, 120}, {255, 90, 165}, {0, 0, 150}, {135, 0, 105}, {165, 60, 105}, {165, 210, 225},
    {195, 75, 60}, {0, 45, 120}, {0, 165, 75}, {165, 75, 195}, {30, 0, 210}, {60, 60, 30},
    {165, 255, 255}, {105, 120, 105}, {225, 0, 75}, {0, 210, 0}, {195, 150, 210}, {210, 180, 195},
    {90, 90, 120}, {195, 105, 120}, {15, 45, 45}, {225, 45, 210}, {90, 120, 15}, {0, 15, 45},
    {255, 180, 135}, {255, 180, 90}, {60, 135, 240}, {225, 225, 150}, {90, 225, 195}, {240, 90, 120},
    {225, 255, 240}, {135, 75, 135}, {210, 180, 135}, {0, 90, 45}, {225, 150, 180}, {0, 75, 135},
    {180, 210, 90}, {120, 75, 0}, {0, 225, 90}, {105, 165, 225}, {255, 150, 210}, {120, 165, 150},
    {135, 120, 210}, {255, 165, 0}, {210, 30, 30}, {210, 120, 225}, {210, 225, 45}, {0, 105, 120},
    {165, 75, 255}, {0, 225, 255}, {240, 150, 150}, {75, 240, 165}, {135, 135, 60}, {135, 210, 75},
    {135, 0, 30}, {105, 180, 90}, {0, 165, 135}, {90, 195, 0}, {45, 30, 45}, {195, 255, 45},
    {60, 150, 30}, {195, 210, 165}, {165, 60, 0}, {135, 90, 60}, {45, 30, 15}, {60, 60, 210},
    {225, 105, 60}, {135, 30, 60}, {210, 60, 165}, {120, 135, 180}, {120, 90, 210}, {15, 75, 0},
    {45, 60, 0}, {255, 15, 150}, {180, 0, 45}, {210, 105, 15}, {210, 105, 150}, {195, 150, 240},
    {255, 240, 225}, {180, 165, 45}, {150, 60, 150}, {15, 30, 0}, {105, 15, 120}, {0, 255, 90},
    {75, 45, 150}, {60, 105, 75}, {165, 225, 165}, {255, 240, 45}, {210, 60, 120}, {75, 0, 30},
    {210, 30, 255}, {195, 120, 60}, {150, 45, 195}, {165, 210, 120}, {75, 30, 75}, {165, 150, 150},
    {150, 105, 0}, {75, 120, 150}, {150, 255, 120}, {90, 135, 210}, {105, 45, 255}, {255, 105, 255},
    {240, 120, 210}, {30, 210, 105}, {165, 255, 165}, {90, 60, 45}, {255, 105, 0}, {255, 255, 150},
    {150, 60, 60}, {225, 75, 255}, {105, 90, 60}, {120, 90, 105}, {195, 135, 135}, {135, 150, 0},
    {225, 210, 105}, {105, 135, 90}, {180, 135, 90}, {105, 180, 195}, {90, 60, 120}, {30, 15, 90},
    {165, 210, 255}, {75, 90, 0}, {105, 150, 75}, {135, 180, 0}, {120, 15, 0}, {0, 180, 240},
    {240, 150, 45}, {150, 240, 60}, {165, 105, 180}, {255, 225, 180}, {240, 180, 15}, {135, 45, 105},
    {105, 45, 30}, {120, 120, 135}, {255, 60, 45}, {0, 90, 240}, {150, 0, 90}, {105, 255, 45},
    {195, 75, 90}, {210, 255, 210}, {105, 195, 150}, {0, 45, 75}, {210, 180, 30}, {0, 30, 195},
    {255, 195, 210}, {150, 15, 225}, {105, 60, 240}, {165, 150, 180}, {210, 255, 90}, {195, 180, 255},
    {90, 105, 210}, {165, 90, 135}, {195, 60, 195}, {75, 150, 105}, {75, 105, 165}, {255, 75, 135},
    {150, 120, 45}, {210, 0, 90}, {60, 120, 45}, {105, 45, 60},
};

} // namespace

std::span<const Rgb> valuePalette() { return palette; }

Rgb valueColour(std::int32_t value) { return palette[static_cast<std::uint32_t>(value) % std::size(palette)]; }

ReliefShader::ReliefShader(std::uint16_t lowest, std::uint16_t highest, double spacing)
    : lowest_(lowest), range_(highest > lowest ? highest - lowest : 1), spacing_(spacing)
{
}

void ReliefShader::shadeRow(const std::uint16_t* above, const std::uint16_t* row, const std::uint16_t* below,
    std::size_t width, std::uint8_t* rgb) const
{
    // Central differences inside the grid, one-sided ones at its edges.
    const double dy = (above == row || below == row ? 1.0 : 2.0) * spacing_;
    for (std::size_t x = 0; x < width; ++x) {
        const std::size_t left = x > 0 ? x - 1 : x;
        const std::size_t right = x + 1 < width ? x + 1 : x;
        const double dx = static_cast<double>(right - left) * spacing_;
        const double slopeX = steepest(dx > 0 ? (static_cast<double>(row[right]) - row[left]) / dx : 0.0);
        const double slopeY = steepest(above != below ? (static_cast<double>(below[x]) - above[x]) / dy : 0.0);
        // The surface normal (-slopeX, -slopeY, 1), y pointing south.
        const double lit =
            (-slopeX * lightX - slopeY * lightY + lightZ) / std::sqrt(slopeX * slopeX + slopeY * slopeY + 1);
        const double light = 0.35 + 0.65 * std::max(lit, 0.0);

        const double t = std::clamp((row[x] - lowest_) / range_, 0.0, 1.0);
        std::size_t i = 1;
        while (i + 1 < std::size(tint) && t > tint[i].at)
            ++i;
        const TintStop& a = tint[i - 1];
        const TintStop& b = tint[i];
        const double f = (t - a.at) / (b.at - a.at);
        rgb[3 * x] = channel((a.r + (b.r - a.r) * f) * light);
        rgb[3 * x + 1] = channel((a.g + (b.g - a.g) * f) * light);
        rgb[3 * x + 2] = channel((a.b + (b.b - a.b) * f) * light);
    }
}

} // namespace picturetools
