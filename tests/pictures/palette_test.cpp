// The colours of tile values: far apart in CIELAB where it counts, and the
// same colour for a value in every picture.
#include "picturetools/colour.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using Lab = std::array<double, 3>;

// sRGB (D65) to CIELAB, the textbook way.
Lab lab(const picturetools::Rgb& c)
{
    auto linear = [](std::uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    const double r = linear(c[0]), g = linear(c[1]), b = linear(c[2]);
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// CIE76: the distance in CIELAB.
double deltaE(const picturetools::Rgb& a, const picturetools::Rgb& b)
{
    const Lab p = lab(a), q = lab(b);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

} // namespace

TEST(Palette, NoTwoOfTheFirst64ColoursAreCloserThan15)
{
    const auto palette = picturetools::valuePalette();
    ASSERT_GE(palette.size(), 64u);
    for (std::size_t i = 0; i < 64; ++i)
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_GE(deltaE(palette[i], palette[j]), 15.0) << "colours " << j << " and " << i;
}

// Black is a missing cell: no value comes near it.
TEST(Palette, NoValueLooksLikeAMissingCell)
{
    for (const auto& c : picturetools::valuePalette())
        EXPECT_GE(deltaE(c, {0, 0, 0}), 15.0);
}

// Values that tile maps put side by side (tileN in tens, rotations in
// quarter turns either way, detail types) have colours far apart, and a
// value has its palette entry whatever its sign.
TEST(Palette, ValuesOfOneMapAreToldApart)
{
    const std::int32_t groups[][8] = {
        {10, 20, 30, 40, 50, 60, 70, 80},
        {0, 90, 180, 270, -90, -180, -270, 360},
        {0, 1, 2, 3, 4, 5, 6, 7},
    };
    for (const auto& values : groups)
        for (std::size_t i = 0; i < std::size(values); ++i)
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_GE(deltaE(picturetools::valueColour(values[i]), picturetools::valueColour(values[j])), 15.0)
                    << values[j] << " and " << values[i];
    const auto palette = picturetools::valuePalette();
    EXPECT_EQ(picturetools::valueColour(-1), palette[palette.size() - 1]);
    EXPECT_EQ(picturetools::valueColour(-32768), palette[0]);
    EXPECT_EQ(picturetools::valueColour(300), palette[300 % palette.size()]);
}
