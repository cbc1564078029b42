// The legend of a tile picture as a picture of its own: under the name of
// the colouring field, a swatch of every value's colour beside the value.
#pragma once

#include "fieldkit/io.hpp"

#include <cstdint>
#include <vector>

namespace picturetools {

// Draws the legend of `values` (in ascending order, at least one) as an RGB
// PNG, black on white, in columns of up to 32 values.
void drawLegend(fieldkit::OutputFile& out, const char* fieldName, const std::vector<std::int32_t>& values);

} // namespace picturetools
