// The GDAL virtual raster (.vrt) gridShow writes for a field file: one raw
// band per field of the items, read in place from the field file.
#pragma once

#include "picturetools/field_picture.hpp"

#include <string>
#include <string_view>

namespace picturetools {

// Text with the characters XML gives a meaning (& < > ") escaped.
std::string xmlEscaped(std::string_view text);

// The field file as the virtual raster names it: relative to the raster's
// own folder where there is such a path, else absolute.
std::string sourceElement(const char* fieldName, const char* rasterName);

// The whole raster, `source` being its SourceFilename element; north up,
// the grid's top-left corner at (0, height x spacing).
std::string virtualRaster(const Grid& g, const std::string& source);

} // namespace picturetools
