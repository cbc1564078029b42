/*
 * Builds the text of a GDAL virtual raster that reads an HFD or TFD body in place as raw bands.
 * sourceElement runs first. It names the field file relative to the folder the raster is written
 * to, falling back to an absolute path, and checks that the name can appear in XML; an empty
 * result means it failed, with the reason in why. virtualRaster then repeats that element in each
 * band, setting the band's data type and byte offsets within the little-endian items.
 */
#include "picturetools/virtual_raster.hpp"

#include "fieldkit/platform.hpp"

#include <charconv>
#include <cstdio>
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

// An HFD has one band: a 16-bit height at the start of each 2-byte item.
constexpr Band heightBands[] = {{"height", "UInt16", 0}};
// Each TFD record yields three bands, at byte offsets 0, 2 and 4; any later bytes of a record are
// not described.
constexpr Band tileBands[] = {{"tileN", "Int16", 0}, {"rotation", "Int16", 2}, {"detailType", "Byte", 4}};

std::string numberText(double v)
{
    char text[32];
    auto end = std::to_chars(std::begin(text), std::end(text), v).ptr;
    return {text, end};
}

} // namespace

// Replaces the five markup characters, plus tab, newline and carriage return, with references. The
// last three then survive even inside an attribute value, where XML would turn them into spaces.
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
        case '\'':
            s += "&apos;";
            break;
        case '\t':
            s += "&#9;";
            break;
        case '\n':
            s += "&#10;";
            break;
        case '\r':
            s += "&#13;";
            break;
        default:
            s += c;
        }
    }
    return s;
}

// Returns an empty string when text is well-formed UTF-8 made only of characters XML 1.0 allows;
// otherwise it returns the reason.
std::string notXml(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
            char why[64];
            std::snprintf(why, sizeof why, "it holds the byte 0x%02x, which XML does not allow", b);
            return why;
        }
        // The length of the UTF-8 sequence that b starts, and the lowest
        // code point of that length (a longer form than needed is invalid).
        const std::size_t length = b < 0x80                ? 1
                                   : b >= 0xC2 && b < 0xE0 ? 2
                                   : b >= 0xE0 && b < 0xF0 ? 3
                                   : b >= 0xF0 && b < 0xF5 ? 4
                                                           : 0;
        // Continuation bytes, the overlong leads C0 and C1, bytes from F5 up, and sequences cut
        // off by the end of the text all fail here.
        if (length == 0 || i + length > text.size())
            return "it is not UTF-8 text, which XML requires";
        // 0x7F >> length keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07. For C3 A9, code
        // goes from 0x03 to 0x03 << 6 | 0x29 = 0xE9.
        std::uint32_t code = length == 1 ? b : b & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return "it is not UTF-8 text, which XML requires";
            code = code << 6 | (next & 0x3F);
        }
        constexpr std::uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
        // This refuses overlong forms (E0 80 80 decodes to 0, below 0x800), code points above
        // 0x10FFFF, surrogates, and U+FFFE and U+FFFF.
        if (code < lowest[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000) || code == 0xFFFE ||
            code == 0xFFFF)
            return "it is not UTF-8 text, which XML requires";
        i += length;
    }
    return {};
}

std::string sourceElement(const char* fieldName, const char* rasterName, std::string& why)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The field file exists: it was opened. Where it cannot be followed to
    // its real place (a pipe), its absolute name stands.
    fs::path field = fs::canonical(fieldName, ec);
    if (ec)
        field = fs::absolute(fieldName, ec).lexically_normal();
    // The folder GDAL joins the path to: that of the file the raster's name
    // leads to through links, where the frame writes the raster.
    fs::path folder;
    if (!ec)
        folder = fs::absolute(fieldkit::platform::linkTarget(rasterName), ec).parent_path();
    if (!ec)
        folder = fs::canonical(folder, ec);
    if (ec) {
        why = "cannot tell where " + std::string(fieldName) + " and " + rasterName + " lie: " + ec.message();
        return {};
    }
    // If field is /data/a.hfd and folder is /data/out, relative is "../a.hfd". An empty result
    // means no relative path exists, so the absolute name is used with relativeToVRT set to 0.
    const fs::path relative = field.lexically_relative(folder);
    const bool isRelative = !relative.empty();
    // generic_string writes '/' separators whatever the platform.
    const std::string path = (isRelative ? relative : field).generic_string();
    if (const std::string bad = notXml(path); !bad.empty()) {
        why = "a virtual raster cannot name " + path + ": " + bad;
        return {};
    }
    return "    <SourceFilename relativeToVRT=\"" + std::string(isRelative ? "1" : "0") + "\">" + xmlEscaped(path) +
           "</SourceFilename>\n";
}

std::string virtualRaster(const Grid& g, const std::string& source)
{
    const double s = g.spacing();
    std::string text = "<VRTDataset rasterXSize=\"" + std::to_string(g.header.width) + "\" rasterYSize=\"" +
                       std::to_string(g.header.height) + "\">\n";
    // Row 0 is at the top. For a spacing of 2 and a height of 100, the transform is "0, 2, 0, 200,
    // 0, -2".
    text += "  <GeoTransform>0, " + numberText(s) + ", 0, " + numberText(s * g.header.height) + ", 0, " +
            numberText(-s) + "</GeoTransform>\n";
    // Items of 2 bytes give the height band; any other size gives the three tile bands.
    const auto bands = g.itemBytes == 2 ? std::span<const Band>(heightBands) : std::span<const Band>(tileBands);
    int number = 0;
    for (const Band& b : bands) {
        text += "  <VRTRasterBand dataType=\"" + std::string(b.dataType) + "\" band=\"" + std::to_string(++number) +
                "\" subClass=\"VRTRawRasterBand\">\n";
        text += "    <Description>" + std::string(b.name) + "</Description>\n";
        text += source;
        // Each band starts past the header at its own offset within the first item. Items follow
        // each other by PixelOffset, and rows by itemBytes times the width, computed in 64 bits.
        text += "    <ImageOffset>" + std::to_string(fieldkit::fieldHeaderBytes + b.offset) + "</ImageOffset>\n";
        text += "    <PixelOffset>" + std::to_string(g.itemBytes) + "</PixelOffset>\n";
        text += "    <LineOffset>" + std::to_string(std::uint64_t{g.itemBytes} * g.width()) + "</LineOffset>\n";
        text += "    <ByteOrder>LSB</ByteOrder>\n";
        text += "  </VRTRasterBand>\n";
    }
    return text + "</VRTDataset>\n";
}

} // namespace picturetools
