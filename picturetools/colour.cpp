#include "picturetools/colour.hpp"

#include <algorithm>
#include <cmath>

namespace picturetools {
namespace {

// A 32-bit integer hash whose every input bit reaches every output bit.
std::uint32_t mix(std::uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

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

} // namespace

Rgb valueColour(std::int32_t value)
{
    const std::uint32_t h = mix(static_cast<std::uint32_t>(value) ^ 0x5BD1E995u);
    auto part = [&](int shift) { return static_cast<std::uint8_t>(64 + ((h >> shift) & 0xFF) * 3 / 4); };
    return {part(0), part(8), part(16)};
}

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
