/*
 * Draws a legend as an RGB PNG, one pixel row at a time, because the PNG writer takes rows in
 * order. drawLegend lays out a title and value entries in columns of up to 32. For each output row
 * it fills the row white, then paints whatever title glyphs, framed swatches and labels cross that
 * row. drawText and ink render text from a 5 x 7 bitmap table, each pixel enlarged 2 x 2; a
 * character missing from the table leaves a blank glyph cell.
 */
#include "picturetools/legend.hpp"

#include "picturetools/colour.hpp"
#include "picturetools/png.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace picturetools {
namespace {

// Glyphs of 5 x 7 pixels, a row in the low five bits of a byte (the leftmost
// pixel the highest), for the characters of values and field names.
struct Glyph {
    char c;
    std::uint8_t rows[7];
};

// Looked up by a linear search on c.
constexpr Glyph glyphs[] = {{'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}}, {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}}, {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}}, {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}}, {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}}, {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}},
    {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}}, {'p', {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}},
    {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}}, {'t', {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}},
    {'y', {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E}}};

constexpr std::size_t zoom = 2;              // every glyph pixel is 2 x 2
constexpr std::size_t glyphWidth = 6 * zoom; // five pixels and a space
constexpr std::size_t textHeight = 7 * zoom;
constexpr std::size_t margin = 6;
constexpr std::size_t swatch = 16;
constexpr std::size_t entryHeight = 20;
// 6 + 16 + 8 = 30 pixels from a column's left edge to its label.
constexpr std::size_t textLeft = margin + swatch + 8; // of an entry, within its column
constexpr std::size_t perColumn = 32;
// 6 + 14 + 8 = 28: the first entry starts below the title and an 8-pixel gap.
constexpr std::size_t firstEntryTop = margin + textHeight + 8;

// Whether the pixel (x, y) of a text's box is ink.
bool ink(const std::string& text, std::size_t x, std::size_t y)
{
    // at selects the character and column selects the glyph pixel. x = 25 gives character 2 and
    // pixel column (25 % 12) / 2 = 0. Columns 5 and up are the gap between glyphs.
    const std::size_t at = x / glyphWidth;
    const std::size_t column = x % glyphWidth / zoom;
    if (at >= text.size() || column >= 5)
        return false;
    const Glyph* g =
        std::find_if(std::begin(glyphs), std::end(glyphs), [&](const Glyph& g) { return g.c == text[at]; });
    // y / zoom maps the 14 box rows onto the 7 glyph rows; bit 4 - column reads the leftmost pixel
    // from the highest of the five bits.
    return g != std::end(glyphs) && (g->rows[y / zoom] >> (4 - column) & 1) != 0;
}

void put(std::uint8_t* rgb, std::size_t x, const Rgb& c) { std::memcpy(rgb + 3 * x, c.data(), 3); }

// Draws the row `y` of a text whose box starts at (left, top), if it crosses it.
void drawText(std::uint8_t* rgb, const std::string& text, std::size_t left, std::size_t top, std::size_t y)
{
    // A row outside the 14-row text box draws nothing.
    if (y < top || y >= top + textHeight)
        return;
    for (std::size_t x = 0; x < text.size() * glyphWidth; ++x)
        if (ink(text, x, y - top))
            put(rgb, left + x, {0, 0, 0});
}

} // namespace

// For values {-3, 0, 12}, the longest label has 2 characters. columnWidth is 30 + 24 + 6 = 60,
// with one column. A 5-character title needs 12 + 60 = 72, so the width is 72 and the height is 28
// + 3 * 20 + 6 = 94.
void drawLegend(fieldkit::OutputFile& out, const char* fieldName, const std::vector<std::int32_t>& values)
{
    std::vector<std::string> labels;
    std::size_t longest = 0;
    for (std::int32_t v : values) {
        labels.push_back(std::to_string(v));
        longest = std::max(longest, labels.back().size());
    }
    const std::string title = fieldName;
    const std::size_t columnWidth = textLeft + longest * glyphWidth + margin;
    // This rounds up, so 33 values take 2 columns.
    const std::size_t columns = (values.size() + perColumn - 1) / perColumn;
    const std::size_t width = std::max(columns * columnWidth, 2 * margin + title.size() * glyphWidth);
    const std::size_t height = firstEntryTop + std::min(values.size(), perColumn) * entryHeight + margin;

    PngWriter png(out, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), PngColour::rgb8);
    std::vector<std::uint8_t> rgb(png.rowBytes());
    for (std::size_t y = 0; y < height; ++y) {
        std::fill(rgb.begin(), rgb.end(), 255);
        drawText(rgb.data(), title, margin, margin, y);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::size_t left = i / perColumn * columnWidth;
            const std::size_t top = firstEntryTop + i % perColumn * entryHeight;
            if (y < top || y >= top + entryHeight)
                continue;
            // The swatch has a black frame, so a light colour shows on white.
            const std::size_t dy = y - top - 2;
            if (y >= top + 2 && dy < swatch) {
                const bool frame = dy == 0 || dy + 1 == swatch;
                for (std::size_t dx = 0; dx < swatch; ++dx)
                    put(rgb.data(), left + margin + dx,
                        frame || dx == 0 || dx + 1 == swatch ? Rgb{0, 0, 0} : valueColour(values[i]));
            }
            // Starting at top + 3 keeps the 14-row label inside the 20-row entry, beside the
            // swatch.
            drawText(rgb.data(), labels[i], left + textLeft, top + 3, y);
        }
        png.writeRow(rgb.data());
    }
}

} // namespace picturetools
