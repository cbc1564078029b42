#include "reference/reference.hpp"

#include <array>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>

namespace reference {
namespace {

constexpr std::size_t headerBytes = 16;

// The n low bytes of v, lowest first.
void put(std::string& out, std::uint64_t v, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

// The n bytes at `at`, lowest first; bytes past the end read as 0.
std::uint32_t get(std::string_view in, std::uint64_t at, std::size_t n)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (at + i < in.size())
            v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(in[at + i])) << (8 * i);
    return v;
}

void putHeader(std::string& out, std::int32_t width, std::int32_t height, double gridSpacing)
{
    put(out, static_cast<std::uint32_t>(width), 4);
    put(out, static_cast<std::uint32_t>(height), 4);
    put(out, std::bit_cast<std::uint64_t>(gridSpacing), 8);
}

// The byte offsets of the items a conversion visits: every complete item of
// n bytes from `start` on (plain order), or the rows of a width x height
// grid from the last to the first (flipped order). Items of 0 bytes: none.
std::vector<std::uint64_t> positions(
    std::string_view in, std::uint64_t start, std::size_t n, bool flipped, std::int64_t width, std::int64_t height)
{
    std::vector<std::uint64_t> at;
    if (n == 0)
        return at;
    if (!flipped) {
        for (std::uint64_t p = start; p + n <= in.size(); p += n)
            at.push_back(p);
        return at;
    }
    if (width <= 0) // rows without positions
        return at;
    for (std::int64_t r = height - 1; r >= 0; --r)
        for (std::int64_t c = 0; c < width; ++c)
            at.push_back(start + static_cast<std::uint64_t>(r * width + c) * n);
    return at;
}

// The factor of a height conversion: the text's number, else `start` when
// the text is empty or no number; nothing when it is not finite.
std::optional<float> factorFrom(const std::string& text, float start)
{
    const float f = parseFactor(text).value_or(start);
    if (!std::isfinite(f))
        return std::nullopt;
    return f;
}

// Converts the samples at the given offsets by the rule; the bytes of a
// sample past the end of the input read as 0.
Outcome converted(
    std::string_view in, const std::vector<std::uint64_t>& at, const SampleRule& rule, std::string output = {})
{
    Outcome o{std::move(output), static_cast<std::int64_t>(at.size()), 0};
    for (std::uint64_t p : at) {
        std::string sample(rule.in.bytes, '\0');
        for (std::size_t i = 0; i < sample.size(); ++i)
            if (p + i < in.size())
                sample[i] = in[p + i];
        const Stored stored = convertSample(sample, rule);
        o.output += stored.bytes;
        o.outside += stored.inRange ? 0 : 1;
    }
    return o;
}

std::int32_t intField(std::string_view line, int index) { return parseDecimalInt(tableField(line, index)); }

// The lines of a table after the first `skip`, comments left out.
std::vector<std::string> dataLines(const std::vector<std::string>& lines, std::size_t skip)
{
    std::vector<std::string> data;
    for (std::size_t i = skip; i < lines.size(); ++i)
        if (lines[i].empty() || lines[i][0] != '#')
            data.push_back(lines[i]);
    return data;
}

// The integer fields `columns` (from 0) of every line.
template <std::size_t N>
std::vector<std::array<std::int32_t, N>> intFields(
    const std::vector<std::string>& lines, const std::array<int, N>& columns)
{
    std::vector<std::array<std::int32_t, N>> values;
    for (const std::string& line : lines) {
        auto& v = values.emplace_back();
        for (std::size_t i = 0; i < N; ++i)
            v[i] = intField(line, columns[i]);
    }
    return values;
}

// The first item before the last that `matches`, else the last item: the
// rule by which both tile conversions choose a control-table line.
template <typename Item, typename Matches>
const Item& firstMatchElseLast(const std::vector<Item>& items, Matches matches)
{
    for (std::size_t i = 0; i + 1 < items.size(); ++i)
        if (matches(items[i]))
            return items[i];
    return items.back();
}

// printf in the C locale, whatever the locale of the process.
std::string cFormat(const char* format, double v)
{
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    locale_t previous = uselocale(c);
    const int n = std::snprintf(nullptr, 0, format, v);
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, v);
    uselocale(previous);
    freelocale(c);
    text.pop_back();
    return text;
}

// gridPeek's "%e": infinities and not-a-numbers named with their sign.
std::string scientific(double v)
{
    if (std::isinf(v) || std::isnan(v))
        return std::string(std::signbit(v) ? "-" : "+") + (std::isinf(v) ? "INF" : "NAN");
    return cFormat("%e", v);
}

// gridPeek's "%f", which takes the "%e" form from 1e40 on.
std::string fixed(double v)
{
    if (!std::isfinite(v) || std::fabs(v) >= 1e40)
        return scientific(v);
    return cFormat("%f", v);
}

// An integer in a printf format.
std::string formatted(const char* format, unsigned v)
{
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

} // namespace

Result hgtMake(std::string_view input, std::optional<std::string_view> factor)
{
    std::uint32_t numerator = 1;
    std::uint32_t denominator = 1;
    if (factor) {
        numerator = static_cast<std::uint32_t>(parseDecimalInt(*factor));
        if (const std::size_t slash = factor->find('/'); slash != std::string_view::npos)
            denominator = static_cast<std::uint32_t>(parseDecimalInt(factor->substr(slash + 1)));
    }
    Outcome o;
    putHeader(o.output, 256, 256, 500.0);
    for (std::uint64_t p : positions(input, 0, 4, false, 0, 0)) {
        if (denominator == 0)
            return std::nullopt;
        put(o.output, get(input, p, 4) * numerator / denominator, 2);
        ++o.count;
    }
    return o;
}

Result raw2Hgt(std::string_view input, const Raw2HgtSettings& s)
{
    const auto factor = factorFrom(s.factorText, 1.0f);
    if (!factor || s.numBytes > 4)
        return std::nullopt;
    const auto rule = sampleRule(*factor, s.numBytes, 2, true, s.samples);
    if (!rule)
        return std::nullopt;
    std::string header;
    putHeader(header, s.width, s.height, static_cast<double>(s.gridSpacing));
    return converted(input, positions(input, 0, s.numBytes, s.vflip, s.width, s.height), *rule, header);
}

Result hgt2Raw(std::string_view input, const Hgt2RawSettings& s)
{
    const auto factor = factorFrom(s.factorText, 2.0f);
    if (!factor || s.inBytes > 4 || s.outBytes > 4)
        return std::nullopt;
    const auto rule = sampleRule(*factor, s.inBytes, s.outBytes, false, s.samples);
    if (!rule)
        return std::nullopt;
    // Without a whole header there is no grid to flip: nothing is converted.
    if (s.vflip && input.size() < headerBytes)
        return Outcome{};
    const auto width = static_cast<std::int32_t>(get(input, 0, 4));
    const auto height = static_cast<std::int32_t>(get(input, 4, 4));
    return converted(input, positions(input, headerBytes, s.inBytes, s.vflip, width, height), *rule);
}

Result raw2Tile(std::string_view input, std::string_view table, const Raw2TileSettings& s)
{
    enum { tileN, rotation, detailType, code };
    const auto types = intFields<4>(dataLines(tableLines(table), 0), {0, 1, 2, 5});
    if (types.size() > 1024)
        return std::nullopt;
    Outcome o;
    putHeader(o.output, s.width, s.height, static_cast<double>(s.gridSpacing));
    // A position past the end of the input keeps the last cell byte read.
    std::uint8_t cell = 0;
    for (std::uint64_t p : positions(input, 0, 1, s.vflip, s.width, s.height)) {
        if (p < input.size())
            cell = static_cast<std::uint8_t>(input[p]);
        std::array<std::int32_t, 4> type{};
        if (!types.empty())
            type = firstMatchElseLast(types, [&](const auto& t) { return t[code] == cell; });
        put(o.output, static_cast<std::uint32_t>(type[tileN]), 2);
        put(o.output, static_cast<std::uint32_t>(type[rotation]), 2);
        put(o.output, static_cast<std::uint32_t>(type[detailType]), 1);
        put(o.output, 0, 7);
        ++o.count;
    }
    return o;
}

Result tile2Raw(std::string_view input, std::string_view table)
{
    enum { tileN, rotation, code };
    const std::vector<std::string> lines = tableLines(table);
    if (lines.empty())
        return std::nullopt;
    const auto data = intFields<3>(dataLines(lines, 1), {0, 1, 3});
    if (data.size() > 8192)
        return std::nullopt;
    Outcome o;
    for (std::uint64_t p : positions(input, headerBytes, 12, false, 0, 0)) {
        const auto recordTileN = static_cast<std::int16_t>(get(input, p, 2));
        const auto recordRotation = static_cast<std::int16_t>(get(input, p + 2, 2));
        std::int32_t chosen = 0;
        if (!data.empty()) {
            chosen = firstMatchElseLast(data,
                [&](const auto& line) { return line[tileN] == recordTileN && line[rotation] == recordRotation; })[code];
        }
        put(o.output, static_cast<std::uint32_t>(chosen), 1);
        ++o.count;
    }
    return o;
}

Result tileMake(std::string_view table)
{
    const std::vector<std::string> lines = tableLines(table);
    if (lines.empty())
        return std::nullopt;
    Outcome o;
    put(o.output, static_cast<std::uint32_t>(intField(lines[0], 0)), 4);
    put(o.output, static_cast<std::uint32_t>(intField(lines[0], 1)), 4);
    put(o.output, std::bit_cast<std::uint32_t>(static_cast<float>(intField(lines[0], 2))), 4);
    put(o.output, 0x409F4000, 4); // the high half of the double 2000.0
    for (const std::string& line : dataLines(lines, 1)) {
        put(o.output, static_cast<std::uint32_t>(intField(line, 0)), 2);
        put(o.output, static_cast<std::uint32_t>(intField(line, 1)), 2);
        put(o.output, 0, 8);
        ++o.count;
    }
    return o;
}

std::optional<std::string> gridPeek(std::string_view file)
{
    if (file.size() < headerBytes)
        return std::nullopt;
    auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(file[at]); };
    std::string out = "Width: " + std::to_string(static_cast<std::int32_t>(get(file, 0, 4))) +
                      ", Height: " + std::to_string(static_cast<std::int32_t>(get(file, 4, 4))) + "\nUnk:";
    for (std::size_t i = 8; i < 16; ++i)
        out += formatted(i == 12 ? ", GridSpacing: %02x" : " %02x", byte(i));
    const auto single = std::bit_cast<float>(get(file, 12, 4));
    const auto spacing = std::bit_cast<double>(static_cast<std::uint64_t>(get(file, 12, 4)) << 32 | get(file, 8, 4));
    out += "\nFloat GridSpacing: " + fixed(single) + "\n";
    out += "\nDouble Float GridSpacing: " + fixed(spacing) + "/" + scientific(spacing) + "\n";
    if (file.size() >= headerBytes + 255) {
        for (std::size_t i = 16; i < 32; ++i)
            out += formatted(" %02x ", byte(i));
        out += "\n";
        for (std::size_t i = 16; i < 32; i += 2)
            out += formatted(" %4u   ", get(file, i, 2));
        out += "\n";
    }
    return out;
}

} // namespace reference
