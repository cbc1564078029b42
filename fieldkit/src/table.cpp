#include "fieldkit/table.hpp"

#include "fieldkit/number_text.hpp"
#include "fieldkit/report.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace fieldkit {
namespace {

// Cuts off the field at the cursor and moves the cursor past its comma. The
// field ends at the zero byte that replaces that comma or ends the line.
const char* splitField(FieldCursor& cursor)
{
    if (!cursor.at)
        return "";
    char* field = cursor.at;
    char* comma = std::strchr(field, ',');
    if (comma) {
        *comma = '\0';
        cursor.at = comma + 1;
    } else {
        cursor.at = nullptr;
    }
    return field;
}

// The length of the line at p: up to and including its first LF, at most
// `limit` bytes. Copies the line to dst, possibly with bytes after it, up to
// `limit` bytes in all. Eight bytes at a time on little-endian hosts.
std::size_t copyLine(const std::uint8_t* p, std::size_t limit, char* dst)
{
    std::size_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101u;
        for (; n + 8 <= limit; n += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + n, 8);
            std::memcpy(dst + n, &word, 8);
            // A high bit for each byte equal to LF; the lowest one is exact.
            const std::uint64_t x = word ^ (ones * '\n');
            const std::uint64_t lf = (x - ones) & ~x & (ones << 7);
            if (lf)
                return n + static_cast<std::size_t>(std::countr_zero(lf)) / 8 + 1;
        }
    }
    for (; n < limit; ++n) {
        dst[n] = static_cast<char>(p[n]);
        if (p[n] == '\n')
            return n + 1;
    }
    return n;
}

} // namespace

bool readTableLine(InputFile& in, TableLine& line)
{
    // One look at the buffer per line instead of a call per byte.
    auto data = in.buffered(tableLineBytes - 1);
    const std::size_t n = copyLine(data.data(), std::min(data.size(), tableLineBytes - 1), line.bytes.data());
    line.bytes[n] = '\0';
    in.consume(n);
    return n > 0;
}

// The parse stops at the comma that ends the field at the latest (a comma is
// no part of a number), so the field needs no cutting: the search for its
// comma goes on from where the parse stopped.
std::int32_t nextIntField(FieldCursor& cursor)
{
    if (!cursor.at)
        return 0;
    const char* end = nullptr;
    const std::int32_t value = parseDecimalInt(cursor.at, &end);
    while (*end != ',' && *end != '\0')
        ++end;
    cursor.at = *end == ',' ? cursor.at + (end - cursor.at) + 1 : nullptr;
    return value;
}

std::string nextTextField(FieldCursor& cursor) { return splitField(cursor); }

bool readFirstLine(InputFile& in, TableLine& line)
{
    if (readTableLine(in, line)) {
        if (report::checking())
            checkTableLine(in, line, false);
        return true;
    }
    std::fputs("Cannot read input file!", stderr);
    return false;
}

namespace {

// What a check has seen of the control table so far.
struct TableSeen {
    std::size_t lines = 0;     // lines of the file begun
    std::size_t comments = 0;  // comment lines
    std::size_t dataLines = 0; // data lines
    std::size_t lastData = 0;  // the line number of the last data line
    bool lineOpen = false;     // the last piece did not end its line
};
TableSeen seen;

bool hasDigit(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::size_t tableLineNumber() { return seen.lines; }

void checkTableLine(const InputFile& in, const TableLine& line, bool data)
{
    const std::string_view text(line.bytes.data());
    const bool continued = seen.lineOpen;
    if (!continued)
        ++seen.lines;
    seen.lineOpen = !text.ends_with('\n');
    const std::string at = in.name() + " line " + std::to_string(seen.lines) + ": ";
    if (seen.lineOpen && text.size() == tableLineBytes - 1)
        report::flag(at + "longer than 255 bytes: the rest is read as another line; shorten it");
    if (!data) {
        seen.comments += isCommentLine(line) && !continued;
        report::note(at + (isCommentLine(line) ? "comment" : "header line"));
        return;
    }
    std::string_view fields = text;
    while (!fields.empty() && (fields.back() == '\n' || fields.back() == '\r'))
        fields.remove_suffix(1);
    if (seen.lines == 1 && fields.starts_with("\xEF\xBB\xBF"))
        report::flag(at + "begins with a byte-order mark, which makes its first field read as 0; save the table "
                          "without it (UTF-8 without BOM, or ANSI)");
    seen.lastData = seen.lines;
    if (++seen.dataLines == 1 && !hasDigit(fields))
        report::flag(at + "no digit: a header row, read as data with every number 0; remove it or begin it with #");
    if (fields.find(',') == std::string_view::npos && fields.find_first_of(";\t") != std::string_view::npos)
        report::flag(at + "fields separated by ';' or tabs: only commas separate fields, so the line is one field; "
                          "save the table with commas");
    std::string shown;
    for (std::size_t from = 0;;) {
        const auto comma = fields.find(',', from);
        shown += (from ? " | " : "") + report::printable(fields.substr(from, comma - from));
        if (comma == std::string_view::npos)
            break;
        from = comma + 1;
    }
    report::note(at + "data line " + std::to_string(seen.dataLines) + ": " + shown);
}

void checkTableEnd(const InputFile& in)
{
    auto count = [](std::size_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); };
    report::note(in.name() + ": " + count(seen.lines, "line") + " read, " + count(seen.comments, "comment line") +
                 ", " + count(seen.dataLines, "data line"));
    if (seen.dataLines > 0)
        report::note(
            "  a key that no earlier line names takes the last data line, line " + std::to_string(seen.lastData));
}

void TableKeys::add(std::int64_t key, const std::string& text)
{
    lastLine_ = seen.lines;
    const auto [first, added] = lines_.emplace(key, lastLine_);
    if (!added)
        report::flag("  line " + std::to_string(lastLine_) + ": " + text + " again: line " +
                     std::to_string(first->second) + ", the first, wins; remove one of them");
}

void TableKeys::flagUnnamed(const InputFile& in, const std::string& key, std::uint64_t cells) const
{
    report::flag("Input " + in.name() + ": " + key + " (" + std::to_string(cells) + (cells == 1 ? " cell" : " cells") +
                 ") is named by no line of the table: it takes the last data line, line " + std::to_string(lastLine_) +
                 "; add a line for it");
}

void reportTooManyLines(std::size_t limit) { std::fprintf(stderr, "Too many tiles, max %zu\n", limit); }

} // namespace fieldkit
