// The colours of the picture programs: one stable colour per value of a
// tile field, and the shaded relief of a height field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace picturetools {

using Rgb = std::array<std::uint8_t, 3>;

// The colour of a tile field value: the entry of a fixed palette of 256
// colours made to be told apart, indexed by the value modulo 256, so the
// same value has the same colour in every picture and every run, values
// below 256 apart never share one, and none is drawn black like a missing
// cell.
Rgb valueColour(std::int32_t value);
// That palette, in its order.
std::span<const Rgb> valuePalette();

// Hillshade lit from the north-west, 45 degrees above the horizon, tinted
// from green (the lowest height) over tan and brown to white (the highest).
class ReliefShader {
public:
    // `spacing`: metres between cells, in the same unit as the heights.
    ReliefShader(std::uint16_t lowest, std::uint16_t highest, double spacing);

    // One row of `width` RGB pixels from the row and its neighbours above and
    // below (the row itself at the edges of the grid).
    void shadeRow(const std::uint16_t* above, const std::uint16_t* row, const std::uint16_t* below, std::size_t width,
        std::uint8_t* rgb) const;

private:
    double lowest_;
    double range_;
    double spacing_;
};

} // namespace picturetools
