#include "picturetools/virtual_raster.hpp"

#include <charconv>
#include <filesystem>
#include <iterator>
#include <span>

namespace picturetools {
namespace {

struct Band {
    const char* name;
    const char* dataType;
    std::size_t offset; // within the cell's item
};

constexpr Band heightBands[] = {{"height", "UInt16", 0}};
constexpr Band tileBands[] = {{"tileN", "Int16", 0}, {"rotation", "Int16", 2}, {"detailType", "Byte", 4}};

std::string numberText(double v)
{
    char text[32];
    auto end = std::to_chars(std::begin(text), std::end(text), v).ptr;
    return {text, end};
}

} // namespace

std::string xmlEscaped(std::string_view text)
{
    std::string s;
    for (char c : text) {
        switch (c) {
        case '&':
            s += "&amp;";
            break;
        case '<':
            s += "&lt;";
            break;
        case '>':
            s += "&gt;";
            break;
        case '"':
            s += "&quot;";
            break;
        default:
            s += c;
        }
    }
    return s;
}

std::string sourceElement(const char* fieldName, const char* rasterName)
{
    namespace fs = std::filesystem;
    const fs::path field = fs::absolute(fieldName).lexically_normal();
    const fs::path folder = fs::absolute(rasterName).lexically_normal().parent_path();
    const fs::path relative = field.lexically_relative(folder);
    const bool isRelative = !relative.empty();
    return "    <SourceFilename relativeToVRT=\"" + std::string(isRelative ? "1" : "0") + "\">" +
           xmlEscaped((isRelative ? relative : field).generic_string()) + "</SourceFilename>\n";
}

std::string virtualRaster(const Grid& g, const std::string& source)
{
    const double s = g.spacing();
    std::string text = "<VRTDataset rasterXSize=\"" + std::to_string(g.header.width) + "\" rasterYSize=\"" +
                       std::to_string(g.header.height) + "\">\n";
    text += "  <GeoTransform>0, " + numberText(s) + ", 0, " + numberText(s * g.header.height) + ", 0, " +
            numberText(-s) + "</GeoTransform>\n";
    const auto bands = g.itemBytes == 2 ? std::span<const Band>(heightBands) : std::span<const Band>(tileBands);
    int number = 0;
    for (const Band& b : bands) {
        text += "  <VRTRasterBand dataType=\"" + std::string(b.dataType) + "\" band=\"" + std::to_string(++number) +
                "\" subClass=\"VRTRawRasterBand\">\n";
        text += "    <Description>" + std::string(b.name) + "</Description>\n";
        text += source;
        text += "    <ImageOffset>" + std::to_string(fieldkit::fieldHeaderBytes + b.offset) + "</ImageOffset>\n";
        text += "    <PixelOffset>" + std::to_string(g.itemBytes) + "</PixelOffset>\n";
        text += "    <LineOffset>" + std::to_string(std::uint64_t{g.itemBytes} * g.width()) + "</LineOffset>\n";
        text += "    <ByteOrder>LSB</ByteOrder>\n";
        text += "  </VRTRasterBand>\n";
    }
    return text + "</VRTDataset>\n";
}

} // namespace picturetools
