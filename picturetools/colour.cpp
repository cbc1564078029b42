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
    {0.00, 46, 110, 60}, {0.25, 120, 160, 80}, {0.50, 200, 190, 120}, {0.75, 150, 110, 80}, {1.00, 245, 245, 245}};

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
// (channels in steps of 15) farthest from black, which stands for a missing
// cell, and from every colour before it, in CIELAB with the chroma counted
// at half weight, so that saturated colours, which CIELAB spreads far apart,
// do not crowd the first places with one hue. So neighbours differ clearly:
// the first 64 are at least 18 apart (CIE76, D65), all 256 at least 9, and
// none is nearer than 15 to black.
constexpr Rgb palette[256] = {{255, 255, 0}, {255, 0, 255}, {0, 210, 255}, {255, 30, 0}, {0, 120, 0}, {0, 0, 150},
    {150, 90, 120}, {0, 240, 135}, {255, 195, 150}, {255, 165, 255}, {0, 120, 255}, {105, 0, 0}, {165, 120, 0},
    {30, 75, 60}, {255, 0, 135}, {105, 0, 255}, {0, 150, 135}, {150, 195, 0}, {165, 15, 165}, {75, 15, 75},
    {180, 255, 225}, {255, 180, 0}, {0, 255, 0}, {240, 120, 120}, {0, 135, 195}, {180, 165, 180}, {0, 75, 150},
    {255, 225, 255}, {180, 60, 45}, {255, 255, 150}, {150, 195, 135}, {105, 75, 15}, {195, 105, 225}, {30, 180, 75},
    {150, 0, 75}, {240, 120, 0}, {135, 165, 255}, {135, 135, 90}, {60, 60, 210}, {180, 255, 90}, {0, 45, 75},
    {120, 150, 30}, {0, 225, 195}, {225, 120, 180}, {75, 105, 120}, {0, 0, 60}, {90, 60, 75}, {0, 210, 30},
    {210, 165, 75}, {165, 75, 255}, {60, 0, 15}, {0, 75, 0}, {60, 45, 15}, {255, 0, 75}, {120, 90, 180},
    {165, 210, 210}, {165, 240, 150}, {90, 30, 135}, {225, 210, 75}, {195, 60, 135}, {255, 165, 180}, {75, 105, 45},
    {240, 45, 195}, {255, 240, 210}, {165, 105, 75}, {195, 195, 255}, {240, 90, 60}, {0, 45, 0}, {0, 15, 210},
    {195, 150, 120}, {105, 150, 165}, {135, 60, 60}, {105, 60, 120}, {165, 135, 195}, {255, 150, 90}, {15, 15, 105},
    {255, 105, 255}, {210, 45, 90}, {75, 165, 105}, {45, 255, 255}, {120, 210, 90}, {60, 195, 195}, {150, 0, 0},
    {195, 90, 0}, {210, 0, 15}, {150, 0, 210}, {135, 120, 120}, {105, 0, 45}, {105, 90, 75}, {165, 180, 75},
    {30, 75, 105}, {225, 195, 195}, {135, 75, 210}, {195, 120, 135}, {195, 225, 0}, {60, 210, 135}, {120, 120, 30},
    {210, 210, 135}, {120, 180, 225}, {90, 255, 195}, {210, 120, 75}, {150, 75, 0}, {0, 105, 195}, {150, 30, 120},
    {0, 120, 90}, {150, 135, 255}, {135, 165, 135}, {0, 150, 0}, {90, 135, 225}, {135, 225, 30}, {75, 135, 60},
    {240, 90, 135}, {75, 90, 255}, {105, 255, 105}, {30, 45, 120}, {195, 240, 255}, {210, 0, 210}, {255, 105, 210},
    {75, 180, 0}, {195, 180, 0}, {120, 45, 0}, {255, 225, 30}, {90, 90, 135}, {165, 150, 0}, {225, 150, 15},
    {45, 30, 30}, {0, 165, 240}, {180, 225, 90}, {120, 0, 165}, {150, 255, 0}, {0, 45, 45}, {255, 195, 255},
    {150, 225, 180}, {195, 150, 240}, {15, 60, 165}, {45, 90, 210}, {195, 90, 90}, {255, 195, 105}, {120, 120, 165},
    {180, 0, 255}, {45, 15, 45}, {180, 75, 180}, {210, 240, 180}, {225, 165, 210}, {45, 60, 0}, {165, 150, 75},
    {195, 180, 135}, {180, 105, 165}, {0, 60, 255}, {165, 0, 45}, {0, 180, 150}, {0, 135, 150}, {240, 75, 165},
    {225, 135, 255}, {240, 255, 90}, {210, 90, 255}, {90, 120, 105}, {255, 225, 135}, {150, 210, 255}, {165, 60, 90},
    {90, 225, 225}, {0, 210, 90}, {255, 90, 15}, {120, 45, 75}, {225, 0, 150}, {60, 45, 90}, {135, 180, 180},
    {120, 105, 60}, {255, 165, 135}, {150, 105, 255}, {120, 180, 90}, {120, 0, 90}, {0, 105, 150}, {210, 255, 30},
    {0, 165, 180}, {120, 60, 165}, {75, 75, 45}, {240, 75, 90}, {210, 255, 135}, {180, 165, 225}, {0, 105, 105},
    {210, 210, 180}, {0, 15, 45}, {120, 105, 225}, {60, 30, 165}, {120, 150, 210}, {0, 105, 45}, {105, 45, 30},
    {150, 120, 210}, {75, 30, 45}, {180, 90, 45}, {15, 150, 60}, {150, 75, 150}, {180, 0, 105}, {90, 90, 0},
    {255, 255, 255}, {120, 150, 75}, {255, 135, 165}, {75, 135, 0}, {75, 15, 0}, {150, 255, 135}, {15, 30, 0},
    {180, 60, 0}, {45, 240, 60}, {90, 165, 45}, {150, 75, 45}, {210, 210, 240}, {165, 135, 150}, {0, 30, 90},
    {135, 0, 135}, {255, 120, 90}, {210, 120, 30}, {120, 195, 165}, {0, 165, 210}, {120, 60, 240}, {210, 120, 210},
    {60, 105, 0}, {210, 150, 165}, {150, 120, 60}, {60, 60, 60}, {150, 210, 120}, {240, 45, 45}, {135, 30, 30},
    {255, 150, 210}, {195, 135, 60}, {105, 0, 210}, {90, 135, 90}, {210, 90, 180}, {120, 75, 90}, {150, 90, 90},
    {195, 0, 45}, {210, 45, 255}, {75, 0, 105}, {45, 0, 60}, {90, 225, 75}, {75, 75, 165}, {180, 180, 165},
    {195, 90, 135}, {135, 180, 45}, {75, 0, 45}, {255, 240, 105}, {225, 165, 150}, {75, 60, 0}, {150, 165, 105},
    {135, 240, 255}, {225, 225, 225}, {135, 90, 30}, {225, 150, 105}, {255, 255, 195}, {255, 0, 105}, {180, 75, 225},
    {135, 105, 0}, {0, 60, 75}, {210, 225, 120}, {165, 255, 195}, {0, 0, 240}};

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
