// The GDAL virtual raster (.vrt) gridShow writes for a field file: one raw
// band per field of the items, read in place from the field file.
#pragma once

#include "picturetools/field_picture.hpp"

#include <string>
#include <string_view>

namespace picturetools {

// Text with the characters XML gives a meaning (& < > " ') escaped, and tab,
// line feed and carriage return as character references, which a parser
// keeps as they are.
std::string xmlEscaped(std::string_view text);

// Why XML cannot hold the text: a control character other than tab, line
// feed and carriage return, or bytes that are not UTF-8. Empty when it can.
std::string notXml(std::string_view text);

// The field file as the virtual raster names it. GDAL finds a relative
// path by joining it to the folder of the raster, links followed, and lets
// the system follow the links in the path; so the path is made from where
// both really lie: relative to the raster's real folder, or absolute where
// no relative path leads there (another drive). Returns the element, or an
// empty text after `why` says why there is none.
std::string sourceElement(const char* fieldName, const char* rasterName, std::string& why);

// The whole raster, `source` being its SourceFilename element; north up,
// the grid's top-left corner at (0, height x spacing).
std::string virtualRaster(const Grid& g, const std::string& source);

} // namespace picturetools
